#pragma once

#include "menus/AppCommands.h"
#include "shell/CommandPalette.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <memory>

class QMainWindow;
class QSystemTrayIcon;
class QWidget;

namespace qor {

class LockTriggers;
class MainWindow;
class VaultSessionModel;

// The vault session whose state the windows follow, and the desktop's lock triggers it watches.
struct SceneVault {
    VaultSessionModel* session = nullptr;
    const LockTriggers* triggers = nullptr;
};

// The application's windows: the main window, the document windows, the settings
// window and the optional tray panel.
class QuorrelScenes : public QObject {
    Q_OBJECT
public:
    explicit QuorrelScenes(std::shared_ptr<const PaletteStore> store = std::make_shared<PaletteStore>(),
                           SceneVault vault = SceneVault(), QObject* parent = nullptr);
    ~QuorrelScenes() override;

    MainWindow* mainWindow() const { return main; }
    void openSettings();
    void openDocumentWindow(qint64 id);
    QMainWindow* documentWindow(qint64 id) const;
    void showMenuBarPanel();
    QWidget* settingsWindow() const { return settings; }

private:
    void updateTray();
    void followModels(VaultSessionModel& session);
    std::shared_ptr<const PaletteStore> store;
    SceneVault vault;
    AppCommands::AppActions menuActions;
    MainWindow* main;
    QPointer<QWidget> settings;
    QPointer<QWidget> panel;
    QHash<qint64, QPointer<QMainWindow>> documents;
    QSystemTrayIcon* tray = nullptr;
};

} // namespace qor
