#pragma once

// A new password in place of the current one. The new one is checked here before anything is
// sent; whether the current one is right is the session's answer. The recovery key keeps working.

#include "sheets/VaultSheet.h"

class QLabel;
class QLineEdit;

namespace qor {

class SheetFooter;
class VaultSessionModel;

class ChangePasswordView : public VaultSheet {
    Q_OBJECT
public:
    ChangePasswordView(VaultSessionModel& session, QWidget* parent);
    void save();

protected:
    bool closable() const override { return !saving; }
    void returnPressed() override;

private:
    void follow();

    VaultSessionModel& session;
    QLineEdit* current;
    QLineEdit* password;
    QLineEdit* confirm;
    QLabel* problem;
    QWidget* progress;
    SheetFooter* footer;
    bool saving = false;
};

} // namespace qor
