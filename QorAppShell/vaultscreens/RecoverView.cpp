/*
 * Checks a recovery key and a new password typed twice, then hands them to the session and watches
 * how it fares. Field edits and the session's changed signal both lead to follow(), which redraws
 * the whole sheet from the current state, so no other method sets the enabled state or the
 * message. submit() is the one way to the session, and the footer button, Return in the sheet and
 * Return in the confirmation field end there. A mismatch found here stays in ownProblem and never
 * reaches the session.
 */
#include "vaultscreens/RecoverView.h"

#include "sheets/SheetFooter.h"
#include "sheets/VaultFields.h"
#include "vaultscreens/VaultSessionModel.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qor {

RecoverView::RecoverView(VaultSessionModel& s, QWidget* parent)
    : VaultSheet(440, parent), session(s), code(new QLineEdit(this)),
      password(makeSecretField(QStringLiteral("New password"), QStringLiteral("recover.password"), this)),
      confirm(makeSecretField(QStringLiteral("Confirm new password"), QStringLiteral("recover.confirm"), this)),
      problem(makeProblemLabel(QStringLiteral("recover.problem"), this)),
      progress(makeProgressLine(QStringLiteral("Opening the library\u2026"), this)),
      footer(new SheetFooter(QStringLiteral("Reset Password"), QStringLiteral("recover.submit"), this)) {
    setObjectName(QStringLiteral("recover.sheet"));
    setWindowTitle(QStringLiteral("Reset Your Password"));
    code->setObjectName(QStringLiteral("recover.code"));
    code->setPlaceholderText(QStringLiteral("XXXX-XXXX-\u2026"));
    code->setAccessibleName(QStringLiteral("Recovery key"));
    code->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    code->setFixedHeight(40);
    keepOutOfSelection(code);
    // Only the confirmation field is filtered; Return in the other two takes the sheet's usual way
    // to returnPressed().
    confirm->installEventFilter(this);
    content()->addWidget(makeVaultTitle(QStringLiteral("Reset Your Password"), this, true));
    content()->addWidget(makeVaultText(QStringLiteral("Enter the recovery key you saved when you set up the library, "
                                                      "then choose a new password."),
                                       this, false));
    content()->addWidget(makeVaultText(QStringLiteral("Recovery key"), this, false));
    content()->addWidget(code);
    content()->addWidget(password);
    content()->addWidget(confirm);
    content()->addWidget(problem);
    content()->addWidget(progress);
    content()->addWidget(footer);
    for (QLineEdit* field : {code, password, confirm})
        connect(field, &QLineEdit::textChanged, this, &RecoverView::follow);
    connect(footer, &SheetFooter::confirmed, this, &RecoverView::submit);
    connect(footer, &SheetFooter::cancelled, this, &RecoverView::reject);
    connect(&session, &VaultSessionModel::changed, this, &RecoverView::follow);
    code->setFocus();
    follow();
}

bool RecoverView::closable() const { return !session.working(); }

void RecoverView::follow() {
    const bool working = session.working();
    // The submitted flag ties the closing to an attempt made here, so a library that is unlocked
    // for another reason doesn't close the sheet. It is reset before accept(), so a further change
    // can't accept twice.
    if (submitted && !working && session.state() == VaultSessionModel::State::unlocked) {
        submitted = false;
        accept();
        return;
    }
    for (QLineEdit* field : {code, password, confirm}) field->setEnabled(!working);
    // A problem found by submit() hides the session's message and stays until the next submit,
    // even while the fields are edited.
    showProblem(problem, ownProblem.isEmpty() ? session.message() : ownProblem);
    progress->setVisible(working);
    footer->update(working, code->text().isEmpty() || password->text().isEmpty() || confirm->text().isEmpty());
}

void RecoverView::returnPressed() {
    if (footer->confirmButton()->isEnabled()) submit();
}

// Return in the confirmation field checks even an incomplete form; elsewhere it is the button's.
bool RecoverView::eventFilter(QObject* watched, QEvent* event) {
    if (watched != confirm || event->type() != QEvent::KeyPress) return VaultSheet::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Returning false lets other keys reach the field as usual; the true below ends Return here,
    // so the sheet doesn't handle the same key press again.
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    submit();
    return true;
}

void RecoverView::submit() {
    // An empty confirmation is let through on purpose: newPasswordProblem() then judges it against
    // the password. Without a key or a password there is nothing to check yet.
    if (code->text().isEmpty() || password->text().isEmpty() || session.working()) return;
    ownProblem = newPasswordProblem(password->text(), confirm->text());
    follow();
    if (!ownProblem.isEmpty()) return;
    // The new password's fields empty once read; the key stays to be corrected after a failure.
    const QString chosen = password->text();
    // The copy in chosen is unaffected by clearing the field. Each clear emits textChanged and so
    // runs follow(), while submitted is not yet set for this first attempt.
    password->clear();
    confirm->clear();
    // Set before the call, so that a change signalled from within recover() already counts as this
    // sheet's own.
    submitted = true;
    session.recover(code->text(), chosen);
    follow();
}

} // namespace qor

#include "moc_RecoverView.cpp"
