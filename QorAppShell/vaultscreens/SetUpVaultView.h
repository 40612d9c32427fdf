#pragma once

// The first run: a password chosen twice, then the recovery key to save. Nothing is written until
// "Create Library"; until then the password and the key live only here.

#include "controls/GateCard.h"

#include <vault/RecoveryCode.h>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qor {

class RecoveryKeyPanel;
class VaultSessionModel;

class SetUpVaultView : public GateCard {
    Q_OBJECT
public:
    SetUpVaultView(VaultSessionModel& session, bool existingLibrary, QWidget* parent = nullptr);
    void proceed();
    void back();
    void create();
    RecoveryKeyPanel* keyPanel() const { return panel; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void follow();

    VaultSessionModel& session;
    QWidget* passwordStep;
    QWidget* keyStep;
    QLineEdit* password;
    QLineEdit* confirm;
    QLabel* passwordProblem;
    QLabel* keyProblem;
    QCheckBox* saved;
    QWidget* spinner;
    QPushButton* backButton;
    QPushButton* createButton;
    RecoveryKeyPanel* panel = nullptr;
    std::optional<RecoveryCode> shown;
};

} // namespace qor
