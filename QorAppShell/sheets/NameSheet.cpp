/*
 * Asks for one name and hands the text to a callback. The footer's confirm button and Return both
 * end in save(), while Cancel goes to reject(), which closes the sheet since closable() is true
 * here.
 */
#include "sheets/NameSheet.h"

#include "sheets/SheetFooter.h"
#include "sheets/VaultFields.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace qor {

NameSheet::NameSheet(const QString& title, const QString& action, std::function<void(const QString&)> d,
                     QWidget* parent)
    : VaultSheet(360, parent), name(new QLineEdit(this)),
      footer(new SheetFooter(action, QStringLiteral("nameSheet.save"), this)), done(std::move(d)) {
    setObjectName(QStringLiteral("nameSheet"));
    setWindowTitle(title);
    name->setObjectName(QStringLiteral("nameSheet.name"));
    name->setAccessibleName(QStringLiteral("Name"));
    name->setPlaceholderText(QStringLiteral("Name"));
    content()->addWidget(makeVaultTitle(title, this, true));
    content()->addWidget(name);
    content()->addWidget(footer);
    connect(footer, &SheetFooter::confirmed, this, &NameSheet::save);
    connect(footer, &SheetFooter::cancelled, this, &NameSheet::reject);
    name->setFocus();
}

void NameSheet::save() {
    // The text is read before accept() closes the sheet. WA_DeleteOnClose deletes the sheet later,
    // from the event loop, so done can still be called here.
    const QString typed = name->text();
    accept();
    if (done) done(typed);
}

} // namespace qor

#include "moc_NameSheet.cpp"
