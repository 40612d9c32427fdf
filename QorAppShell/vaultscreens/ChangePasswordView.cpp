/*
 * Changes the library's password from a sheet with three secret fields. Confirming runs save,
 * which checks the new pair, empties the fields and hands the texts to the session; its callback
 * shows a failure and leaves the sheet open, or announces success and accepts. The saving flag
 * marks the time between, and follow sets the fields, progress line and footer from it, so it has
 * to run after each change of the flag.
 */
#include "vaultscreens/ChangePasswordView.h"

#include "appearance/Announce.h"
#include "sheets/SheetFooter.h"
#include "sheets/VaultFields.h"
#include "vaultscreens/VaultSessionModel.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace qor {

ChangePasswordView::ChangePasswordView(VaultSessionModel& s, QWidget* parent)
    : VaultSheet(420, parent), session(s),
      current(makeSecretField(QStringLiteral("Current password"), QStringLiteral("password.current"), this)),
      password(makeSecretField(QStringLiteral("New password"), QStringLiteral("password.new"), this)),
      confirm(makeSecretField(QStringLiteral("Confirm new password"), QStringLiteral("password.confirm"), this)),
      problem(makeProblemLabel(QStringLiteral("password.problem"), this)),
      progress(makeProgressLine(QStringLiteral("Changing the password\u2026"), this)),
      footer(new SheetFooter(QStringLiteral("Change Password"), QStringLiteral("password.submit"), this)) {
    setObjectName(QStringLiteral("password.sheet"));
    setWindowTitle(QStringLiteral("Change Password"));
    content()->addWidget(makeVaultTitle(QStringLiteral("Change Password"), this, true));
    content()->addWidget(current);
    content()->addWidget(password);
    content()->addWidget(confirm);
    content()->addWidget(problem);
    content()->addWidget(makeVaultText(QStringLiteral("Your recovery key keeps working."), this));
    content()->addWidget(progress);
    content()->addWidget(footer);
    // Only the current password is watched, since follow reads no other text; the new pair is
    // checked in save.
    connect(current, &QLineEdit::textChanged, this, &ChangePasswordView::follow);
    connect(footer, &SheetFooter::confirmed, this, &ChangePasswordView::save);
    connect(footer, &SheetFooter::cancelled, this, &ChangePasswordView::reject);
    current->setFocus();
    follow();
}

void ChangePasswordView::follow() {
    for (QLineEdit* field : {current, password, confirm}) field->setEnabled(!saving);
    progress->setVisible(saving);
    footer->update(saving, current->text().isEmpty());
}

void ChangePasswordView::returnPressed() {
    // The test belongs here because save itself doesn't look for an empty current password.
    if (!current->text().isEmpty()) save();
}

void ChangePasswordView::save() {
    if (saving) return;
    // Checked before the fields are cleared, so a refused pair can be put right in place.
    const QString invalid = newPasswordProblem(password->text(), confirm->text());
    showProblem(problem, invalid);
    if (!invalid.isEmpty()) return;
    // The fields empty once read, whatever the outcome: after a failure all three are typed again.
    const QString typed = current->text();
    const QString chosen = password->text();
    for (QLineEdit* field : {current, password, confirm}) field->clear();
    // From here until the answer closable gives false, and a second save returns at once.
    saving = true;
    follow();
    // The answer may come after the sheet is gone; the pointer is null by then and the callback
    // does nothing.
    QPointer<ChangePasswordView> self(this);
    session.changePassword(typed, chosen, [self](const QString& failure) {
        if (!self) return;
        // Lowered on success and failure alike, before follow, which would otherwise leave the
        // fields disabled.
        self->saving = false;
        showProblem(self->problem, failure);
        self->follow();
        if (!failure.isEmpty()) return;
        announce(self, QStringLiteral("Password changed"));
        self->accept();
    });
}

} // namespace qor

#include "moc_ChangePasswordView.cpp"
