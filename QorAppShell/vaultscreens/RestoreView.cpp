/*
 * Asks for the secret of the backup the session has chosen and passes it on to restore(). The
 * archive's name, the message and the working state are read from the session in follow(), which
 * runs at the end of construction, on each edit and on each change of the session. The view keeps
 * no result of its own and never calls accept(): a failure shows up as the session's message, with
 * the field empty for another try.
 */
#include "vaultscreens/RestoreView.h"

#include "appearance/AppStyle.h"
#include "sheets/SheetFooter.h"
#include "sheets/VaultFields.h"
#include "vaultscreens/VaultSessionModel.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qor {

RestoreView::RestoreView(VaultSessionModel& s, QWidget* parent)
    : VaultSheet(440, parent), session(s), title(makeVaultTitle({}, this, true)),
      secret(makeSecretField(QStringLiteral("Password or recovery key"), QStringLiteral("restore.secret"), this)),
      problem(makeProblemLabel(QStringLiteral("restore.problem"), this)),
      progress(makeProgressLine(QStringLiteral("Unpacking and checking the backup\u2026"), this)),
      footer(new SheetFooter(QStringLiteral("Restore"), QStringLiteral("restore.submit"), this)) {
    setObjectName(QStringLiteral("restore.sheet"));
    setWindowTitle(QStringLiteral("Restore"));
    title->setObjectName(QStringLiteral("restore.title"));
    keepOutOfSelection(secret);
    auto* show = new QCheckBox(QStringLiteral("Show what I typed"), this);
    show->setObjectName(QStringLiteral("restore.show"));
    content()->addWidget(title);
    // Only a library that is here is set aside: at the first set-up there is none.
    const bool libraryHere = session.state() != VaultSessionModel::State::setUp || session.existingLibrary();
    // Decided once, when the sheet is built. Any state but setUp counts as having a library, and
    // so does setUp when the session reports an existing one; only setUp without one drops the
    // second sentence.
    content()->addWidget(makeVaultText(
        QStringLiteral("Enter the password this library had when it was backed up, or its recovery key.") +
            (libraryHere ? QStringLiteral(" The library on this computer is kept and set aside, not deleted.")
                         : QString()),
        this, false));
    content()->addWidget(secret);
    content()->addWidget(show);
    content()->addWidget(problem);
    content()->addWidget(progress);
    content()->addWidget(footer);
    connect(show, &QCheckBox::toggled, this, &RestoreView::showTyped);
    connect(secret, &QLineEdit::textChanged, this, &RestoreView::follow);
    connect(footer, &SheetFooter::confirmed, this, &RestoreView::submit);
    connect(footer, &SheetFooter::cancelled, this, &RestoreView::reject);
    connect(&session, &VaultSessionModel::changed, this, &RestoreView::follow);
    secret->setFocus();
    follow();
}

bool RestoreView::closable() const { return !session.working(); }

void RestoreView::follow() {
    // Just the file name goes into the title: /backups/May.zip shows as May.zip. It is read afresh
    // each time, since the title label starts out empty.
    const QString name = QFileInfo(session.restoreArchive()).fileName();
    title->setText(QStringLiteral("Restore \u201C%1\u201D").arg(name));
    const bool working = session.working();
    secret->setEnabled(!working);
    showProblem(problem, session.message());
    progress->setVisible(working);
    footer->update(working, secret->text().isEmpty());
}

// The typed text stays; only its look changes.
void RestoreView::showTyped(bool on) {
    secret->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password);
    secret->setFont(on ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : appBodyFont());
    // Clicking the check box can take the focus away; this puts it back so typing can go on.
    secret->setFocus();
}

// No look at the button is needed here, because submit() itself turns away an empty field and a
// session at work.
void RestoreView::returnPressed() { submit(); }

void RestoreView::submit() {
    if (secret->text().isEmpty() || session.working()) return;
    // The field empties once read, whatever the outcome.
    const QString typed = secret->text();
    // The copy in typed outlives the clearing. Clearing comes before restore(), so a change
    // signalled during the call already finds the field empty.
    secret->clear();
    session.restore(typed);
}

} // namespace qor

#include "moc_RestoreView.cpp"
