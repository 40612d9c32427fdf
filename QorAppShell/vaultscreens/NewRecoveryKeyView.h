#pragma once

// Replaces the library's recovery key: the current password first, then the new key shown once.
// The change is prepared in memory and written only at "Use New Key"; until then the current key
// keeps working, and leaving any other way changes nothing.

#include "vaultscreens/VaultSessionModel.h"
#include "sheets/VaultSheet.h"

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qor {

class RecoveryKeyPanel;

class NewRecoveryKeyView : public VaultSheet {
    Q_OBJECT
public:
    NewRecoveryKeyView(VaultSessionModel& session, QWidget* parent);
    void proceed();
    void use();
    void cancel();
    RecoveryKeyPanel* keyPanel() const { return panel; }

protected:
    bool closable() const override { return !working && !made; }
    void returnPressed() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void follow();

    VaultSessionModel& session;
    QWidget* passwordStep;
    QWidget* keyStep;
    QLineEdit* password;
    QCheckBox* saved;
    QLabel* problem;
    QWidget* spinner;
    QPushButton* cancelButton;
    QPushButton* proceedButton;
    QPushButton* useButton;
    RecoveryKeyPanel* panel = nullptr;
    bool working = false;
    std::optional<VaultSessionModel::NewRecoveryKey> made;
};

} // namespace qor
