#pragma once

// The screen in place of the library while it is locked or veiled: the password, the session's
// failure text and the way to the password reset. It hands every attempt to the session.

#include "controls/GateCard.h"

#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qor {

class RecoverView;
class VaultSessionModel;

class UnlockView : public GateCard {
    Q_OBJECT
public:
    explicit UnlockView(VaultSessionModel& session, QWidget* parent = nullptr);
    void submit();
    void openRecovery();
    RecoverView* recoverySheet() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void follow();

    VaultSessionModel& session;
    QLabel* subtitle;
    QLineEdit* password;
    QLabel* problem;
    QWidget* spinner;
    QPushButton* unlockButton;
    QPushButton* cancelButton;
    QPointer<RecoverView> recovering;
};

} // namespace qor
