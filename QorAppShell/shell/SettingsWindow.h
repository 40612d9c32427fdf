#pragma once

#include <QWidget>

namespace qor {

class LockTriggers;
class VaultSessionModel;

// The settings window: the appearance and whether the application shows in the system tray.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    // With a session, the security settings follow the general ones.
    explicit SettingsWindow(VaultSessionModel* session = nullptr, const LockTriggers* triggers = nullptr);
};

} // namespace qor
