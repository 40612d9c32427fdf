/*
 * Replaces the recovery key in two steps on one sheet. First proceed hands the password to the
 * session, which prepares a key; made then holds it and the sheet shows it. After the box is
 * ticked, use passes the prepared file back to the session and the sheet closes on success. The
 * field made tells which step is on and working whether the session is busy, and follow sets the
 * controls from both, so it has to run after either changes.
 */
#include "vaultscreens/NewRecoveryKeyView.h"

#include "appearance/Announce.h"
#include "appearance/QorButtonStyle.h"
#include "vaultscreens/RecoveryKeyPanel.h"
#include "sheets/VaultFields.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace qor {

NewRecoveryKeyView::NewRecoveryKeyView(VaultSessionModel& s, QWidget* parent)
    : VaultSheet(480, parent), session(s), passwordStep(new QWidget(this)), keyStep(new QWidget(this)),
      password(makeSecretField(QStringLiteral("Password"), QStringLiteral("newRecovery.password"), passwordStep)),
      saved(new QCheckBox(QStringLiteral("I saved my new recovery key somewhere safe"), keyStep)),
      problem(makeProblemLabel(QStringLiteral("newRecovery.problem"), this)), spinner(makeProgressLine({}, this)),
      cancelButton(makeButton(QStringLiteral("Cancel"), ButtonVariant::outline, false, this)),
      proceedButton(makeButton(QStringLiteral("Continue"), ButtonVariant::primary, false, this)),
      useButton(makeButton(QStringLiteral("Use New Key"), ButtonVariant::primary, false, this)) {
    setObjectName(QStringLiteral("newRecovery.sheet"));
    setWindowTitle(QStringLiteral("Make a New Recovery Key"));
    auto* first = new QVBoxLayout(passwordStep);
    first->setContentsMargins(0, 0, 0, 0);
    first->setSpacing(14);
    first->addWidget(makeVaultText(QStringLiteral("Your current recovery key will stop opening this library. Backups "
                                                  "you already saved still open with the old key or their password."),
                                   passwordStep));
    first->addWidget(password);
    auto* second = new QVBoxLayout(keyStep);
    second->setContentsMargins(0, 0, 0, 0);
    second->setSpacing(14);
    second->addWidget(
        makeVaultText(QStringLiteral("This key is shown only now. Write it down or save it somewhere safe."), keyStep));
    saved->setObjectName(QStringLiteral("newRecovery.saved"));
    second->addWidget(saved);
    // Both steps exist from the start with the second one hidden; proceed swaps them once there is
    // a key.
    keyStep->hide();
    proceedButton->setObjectName(QStringLiteral("newRecovery.continue"));
    useButton->setObjectName(QStringLiteral("newRecovery.use"));
    cancelButton->setObjectName(QStringLiteral("newRecovery.cancel"));
    useButton->hide();
    // A button with auto default could take the Return key for itself; what Return does is decided
    // in returnPressed.
    for (QPushButton* button : {cancelButton, proceedButton, useButton}) button->setAutoDefault(false);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(cancelButton);
    row->addStretch();
    row->addWidget(spinner);
    row->addWidget(proceedButton);
    row->addWidget(useButton);
    content()->addWidget(makeVaultTitle(QStringLiteral("Make a New Recovery Key"), this, true));
    content()->addWidget(passwordStep);
    content()->addWidget(keyStep);
    content()->addWidget(problem);
    content()->addLayout(row);
    // Typing and ticking change what the buttons allow, so each runs follow again.
    connect(password, &QLineEdit::textChanged, this, &NewRecoveryKeyView::follow);
    connect(saved, &QCheckBox::toggled, this, &NewRecoveryKeyView::follow);
    connect(cancelButton, &QPushButton::clicked, this, &NewRecoveryKeyView::cancel);
    connect(proceedButton, &QPushButton::clicked, this, &NewRecoveryKeyView::proceed);
    connect(useButton, &QPushButton::clicked, this, &NewRecoveryKeyView::use);
    password->setFocus();
    follow();
}

void NewRecoveryKeyView::follow() {
    password->setEnabled(!working);
    spinner->setVisible(working);
    cancelButton->setEnabled(!working);
    // Continue and Use New Key take turns: made shows one and hides the other.
    proceedButton->setVisible(!made);
    proceedButton->setEnabled(!working && !password->text().isEmpty());
    useButton->setVisible(made.has_value());
    // The key can't be put to use before the box is ticked; the tooltip below says why the button
    // is off.
    useButton->setEnabled(!working && saved->isChecked());
    useButton->setToolTip(saved->isChecked() ? QString() : QStringLiteral("Tick the box above first"));
}

void NewRecoveryKeyView::returnPressed() {
    // In the first step proceed makes its own checks, so an empty password just does nothing.
    if (!made) return proceed();
    if (useButton->isEnabled()) use();
}

void NewRecoveryKeyView::keyPressEvent(QKeyEvent* event) {
    // Escape goes through cancel, so a key on show isn't lost without the question. While the
    // session works the key press is swallowed and the sheet stays.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        if (!working) cancel();
        return;
    }
    VaultSheet::keyPressEvent(event);
}

void NewRecoveryKeyView::proceed() {
    // The test of made keeps a second key from being prepared over the one on show.
    if (password->text().isEmpty() || working || made) return;
    working = true;
    showProblem(problem, {});
    follow();
    QPointer<NewRecoveryKeyView> self(this);
    session.prepareNewRecoveryKey(
        password->text(), [self](std::optional<VaultSessionModel::NewRecoveryKey> change, QString failure) {
            // The sheet may be gone when the answer comes; the pointer is null then and the
            // prepared key is dropped with the callback's argument.
            if (!self) return;
            self->working = false;
            // Without a key the first step stays on show with the password still in its field, so
            // it can be corrected and tried again.
            if (!change) {
                showProblem(self->problem, failure);
                return self->follow();
            }
            self->made = std::move(change);
            // Clearing the text runs follow through textChanged, so made and working must already
            // hold their new values here.
            self->password->clear();
            self->panel = new RecoveryKeyPanel(self->made->code, self->session, self->keyStep);
            // Index 1 puts the panel between the text at 0 and the tick box, which moves from 1 to
            // 2.
            static_cast<QVBoxLayout*>(self->keyStep->layout())->insertWidget(1, self->panel);
            self->passwordStep->hide();
            self->keyStep->show();
            self->follow();
        });
}

void NewRecoveryKeyView::use() {
    // The same conditions as for the button, checked again so that the rule doesn't hang on the
    // button's state alone.
    if (!made || !saved->isChecked() || working) return;
    working = true;
    follow();
    QPointer<NewRecoveryKeyView> self(this);
    // Until success made is kept, so after a failure the key stays on show and can be tried again.
    session.makeNewRecoveryKey(made->file, [self](QString failure) {
        if (!self) return;
        self->working = false;
        self->follow();
        showProblem(self->problem, failure);
        if (!failure.isEmpty()) return;
        announce(self, QStringLiteral("New recovery key saved"));
        // Dropped only now that the session has taken the file; with made empty, cancel has
        // nothing left to ask about.
        self->made.reset();
        self->accept();
    });
}

// With a key on show, leaving asks first: it is shown only once.
void NewRecoveryKeyView::cancel() {
    if (working) return;
    // Before a key is made there is nothing to lose, so the sheet closes without a question.
    if (!made) return QDialog::reject();
    auto* ask = new QMessageBox(QMessageBox::Warning, QStringLiteral("Discard the new recovery key?"),
                                QStringLiteral("It is shown only once. Your current key keeps working."),
                                QMessageBox::NoButton, this);
    ask->setObjectName(QStringLiteral("newRecovery.discard"));
    ask->setAttribute(Qt::WA_DeleteOnClose);
    auto* discard = ask->addButton(QStringLiteral("Discard Key"), QMessageBox::DestructiveRole);
    // Keep Key is the default, so a Return pressed out of habit doesn't throw the key away.
    ask->setDefaultButton(ask->addButton(QStringLiteral("Keep Key"), QMessageBox::RejectRole));
    connect(ask, &QMessageBox::buttonClicked, this, [this, discard](QAbstractButton* clicked) {
        // Any other answer closes only the question and leaves the key and the tick box as they
        // were.
        if (clicked != discard) return;
        made.reset();
        QDialog::reject();
    });
    // Returns at once; the answer comes later through buttonClicked, so nothing after this call
    // may count on it.
    ask->open();
}

} // namespace qor

#include "moc_NewRecoveryKeyView.cpp"
