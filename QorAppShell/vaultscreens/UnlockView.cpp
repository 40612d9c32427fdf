/*
 * Passes typed passwords to the session and mirrors the session's state in its widgets. submit()
 * starts an attempt and gets no result itself: the session emits changed, and follow() rereads
 * state, message and progress from it. The same follow() runs on each edit of the field, so the
 * Unlock button keeps up with both. openRecovery() opens the password reset as a child of this
 * screen, at most one at a time.
 */
#include "vaultscreens/UnlockView.h"

#include "appcore/AppInfo.h"
#include "appearance/QorButtonStyle.h"
#include "vaultscreens/RecoverView.h"
#include "sheets/VaultFields.h"
#include "vaultscreens/VaultSessionModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qor {

// Cancel is wired straight to the session, which drops the attempt and reports the change back to
// follow().
UnlockView::UnlockView(VaultSessionModel& s, QWidget* parent)
    : GateCard(440, parent), session(s), subtitle(makeVaultText({}, this)),
      password(makeSecretField(QStringLiteral("Password"), QStringLiteral("unlock.password"), this)),
      problem(makeProblemLabel(QStringLiteral("unlock.message"), this)), spinner(makeProgressLine({}, this)),
      unlockButton(makeButton(QStringLiteral("Unlock"), ButtonVariant::primary, false, this)),
      cancelButton(makeButton(QStringLiteral("Cancel"), ButtonVariant::outline, false, this)) {
    setObjectName(QStringLiteral("unlock.view"));
    auto* forgot = new QPushButton(QStringLiteral("Forgot your password?"), this);
    forgot->setObjectName(QStringLiteral("unlock.forgot"));
    forgot->setProperty("role", QStringLiteral("link"));
    forgot->setCursor(Qt::PointingHandCursor);
    forgot->setMinimumHeight(28);
    unlockButton->setObjectName(QStringLiteral("unlock.submit"));
    cancelButton->setObjectName(QStringLiteral("unlock.cancel"));
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch();
    row->addWidget(spinner);
    row->addWidget(cancelButton);
    row->addWidget(unlockButton);
    content()->addWidget(makeVaultTitle(appName() + QStringLiteral(" is locked"), this));
    content()->addWidget(subtitle);
    content()->addWidget(password);
    content()->addWidget(problem);
    content()->addWidget(forgot, 0, Qt::AlignLeft);
    content()->addLayout(row);
    setFocusProxy(password);
    connect(password, &QLineEdit::returnPressed, this, &UnlockView::submit);
    connect(password, &QLineEdit::textChanged, this, &UnlockView::follow);
    connect(unlockButton, &QPushButton::clicked, this, &UnlockView::submit);
    connect(forgot, &QPushButton::clicked, this, &UnlockView::openRecovery);
    connect(cancelButton, &QPushButton::clicked, &session, &VaultSessionModel::cancelUnlock);
    connect(&session, &VaultSessionModel::changed, this, &UnlockView::follow);
    // No signal has come yet, so the texts, the spinner and the buttons get their first state
    // here.
    follow();
}

// Null before the first openRecovery() and again once the sheet has been deleted, as the QPointer
// clears itself.
RecoverView* UnlockView::recoverySheet() const { return recovering; }

void UnlockView::follow() {
    subtitle->setText(session.state() == VaultSessionModel::State::veiled
                          ? QStringLiteral("Importing continues while locked.")
                          : QStringLiteral("Enter your password to open your library."));
    // Typing leaves an earlier failure standing, because the text stays until the session changes
    // it.
    showProblem(problem, session.message());
    const bool working = session.working();
    spinner->setVisible(working);
    // A slow key derivation can be left at once; the library stays locked.
    cancelButton->setVisible(session.derivingKey());
    unlockButton->setText(working ? QStringLiteral("Unlocking\u2026") : QStringLiteral("Unlock"));
    unlockButton->setEnabled(!working && !password->text().isEmpty());
}

// The field empties at once, whatever the outcome; the result comes back through the session.
void UnlockView::submit() {
    const QString typed = password->text();
    // Return in the field gets here even while the Unlock button is disabled, so the empty case is
    // tested again.
    if (typed.isEmpty()) return;
    // typed was read beforehand and keeps its text. Clearing emits textChanged, so follow()
    // disables the button before the session is asked.
    password->clear();
    session.unlock(typed);
}

void UnlockView::openRecovery() {
    // Takes a failed password's message away before the reset opens; the session's changed signal
    // then clears the label through follow().
    session.setMessage({});
    if (recovering) return recovering->raise();
    recovering = new RecoverView(session, this);
    recovering->open();
}

void UnlockView::showEvent(QShowEvent* event) {
    GateCard::showEvent(event);
    // Each time the screen is shown the caret is back in the field, ready for typing.
    password->setFocus();
}

} // namespace qor

#include "moc_UnlockView.cpp"
