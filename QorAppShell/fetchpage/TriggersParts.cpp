/*
 * Builds two widgets that other code shares: a question box that opens over its window and answers
 * through callbacks, and a card whose column already starts with a heading. Qt parents own
 * everything created here.
 */
#include "fetchpage/TriggersParts.h"

#include "appearance/AccessibleHeading.h"
#include "appearance/AppStyle.h"
#include "controls/QorCard.h"
#include "controls/ToneLabel.h"

#include <theme/Theme.h>

#include <QPushButton>
#include <QVBoxLayout>

namespace qor {

QMessageBox* openConfirmation(QWidget* parent, const QString& objectName, const QString& title, const QString& message,
                              const QString& button, std::function<void()> confirmed, std::function<void()> closed) {
    // The caller gets this pointer while the question is still unanswered, and the box deletes
    // itself once closed. Keep it in a QPointer if it is needed later.
    auto* box = new QMessageBox(QMessageBox::Warning, title, message, QMessageBox::Cancel, parent);
    box->setObjectName(objectName);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* destructive = box->addButton(button, QMessageBox::DestructiveRole);
    box->setDefaultButton(QMessageBox::Cancel);
    QObject::connect(destructive, &QPushButton::clicked, box, [confirmed = std::move(confirmed)] { confirmed(); });
    // closed may be left empty, since calling an empty std::function throws; confirmed has no such
    // check, so pass a real one.
    if (closed) QObject::connect(box, &QMessageBox::finished, box, [closed = std::move(closed)] { closed(); });
    box->open();
    return box;
}

// host must not have a layout yet, because a widget takes only one.
QVBoxLayout* headedCard(QWidget* host, const QString& heading) {
    auto* outer = new QVBoxLayout(host);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new QorCard(24, host);
    outer->addWidget(card);
    QVBoxLayout* column = card->content();
    column->setSpacing(12);
    auto* title = new ToneLabel(heading, appFont(16, QFont::DemiBold), Theme::foreground, card);
    markAccessibleHeading(title);
    column->addWidget(title);
    return column;
}

} // namespace qor
