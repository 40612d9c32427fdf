#pragma once

// The first run: a password chosen twice, then the recovery key to save. Nothing is written until
// "Create Library"; until then the password and the key live only here.

#include "controls/GateCard.h"

#include <vault/RecoveryCode.h>

#include <initializer_list>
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
    void makeKeyStep();
    static void clickOnReturn(std::initializer_list<QPushButton*> buttons);

    VaultSessionModel& session;
    QWidget* passwordStep;
    QLineEdit* password;
    QLineEdit* confirm;
    QLabel* passwordProblem;
    // The key's step, made the first time the password is accepted.
    QWidget* keyStep = nullptr;
    QLabel* keyProblem = nullptr;
    QCheckBox* saved = nullptr;
    QWidget* spinner = nullptr;
    QPushButton* backButton = nullptr;
    QPushButton* createButton = nullptr;
    RecoveryKeyPanel* panel = nullptr;
    std::optional<RecoveryCode> shown;
};

} // namespace qor
