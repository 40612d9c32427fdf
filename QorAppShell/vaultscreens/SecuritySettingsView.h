#pragma once

// The settings window's security section: when the library locks, whether imports finish behind
// the lock screen, the password and the recovery key, and erasing everything on this computer.
// Every change of the library is the session's; this only chooses texts and enabled states.

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace qor {

class LockTriggers;
class VaultSessionModel;

class SecuritySettingsView : public QWidget {
    Q_OBJECT
public:
    // triggers, when given, tells which of the desktop's lock triggers this computer offers.
    SecuritySettingsView(VaultSessionModel& session, const LockTriggers* triggers, QWidget* parent = nullptr);
    void askToErase();
    QWidget* eraseQuestion() const { return question; }

private:
    void follow();

    VaultSessionModel& session;
    QCheckBox* touchID;
    QPushButton* changeButton;
    QPushButton* newRecoveryButton;
    QPushButton* eraseButton;
    QLabel* unlockingFooter;
    QLabel* eraseDetail;
    QPointer<QWidget> question;
};

} // namespace qor
