#pragma once

#include <QWidget>

namespace qor {

// The settings window: the appearance and whether the application shows in the system tray.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    SettingsWindow();
};

} // namespace qor
