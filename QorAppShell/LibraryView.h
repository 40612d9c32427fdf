#pragma once

#include "CommandPalette.h"
#include "ShellControls.h"
#include "ShellPage.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QFileDialog;

namespace qor {

class AppShell;
class Banner;
class ShellModel;

// The library window's content: the shell with its pages, the command palette and
// the library's actions for the menus.
class LibraryView : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void()> openSettings;
        std::function<void(qint64)> openDocument;
        std::function<void(const QString&)> openEntity;
    };
    LibraryView(std::shared_ptr<const PaletteStore> store, Hooks hooks, QWidget* parent = nullptr);
    ~LibraryView() override;

    ShellModel* model() const { return shellModel; }
    AppShell* shell() const { return appShell; }
    CommandPalette* palette() const { return openPalette; }
    void togglePalette();
    void importDocuments();
    void publishActions();
    // The notice about handed-over files that wait; hidden while none wait.
    Banner* openedFilesBanner() const { return openedBanner; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void go(ShellPage page);
    void openNotification(const NotificationBell::Item& notification);
    void showOpenedFiles();
    ShellModel* shellModel;
    AppShell* appShell;
    Banner* openedBanner;
    QPointer<CommandPalette> openPalette;
    QPointer<QFileDialog> importDialog;
    std::shared_ptr<const PaletteStore> store;
    Hooks hooks;
};

} // namespace qor
