#pragma once

#include "AppCommands.h"
#include "CommandPalette.h"
#include "PageAction.h"
#include "ShellPage.h"

#include <QMainWindow>
#include <QHash>
#include <QPointer>
#include <QStackedWidget>
#include <memory>

class QSystemTrayIcon;
class QUndoStack;

namespace qor {

class AppShell;
class ShellModel;

QString appName();
// Whether this computer has the memory the models need; computed once.
bool isSupportedMachine();

// A page as the shell shows it until its own issue builds it: the page frame with
// its empty state, publishing the page's commands while shown.
class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    PlaceholderPage(ShellPage page, std::function<void()> importDocuments, QWidget* parent = nullptr);
    ShellPage page() const { return shown; }
    PageActionSet actions() const { return published; }

private:
    ShellPage shown;
    PageActionSet published;
};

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
    int importedCount() const { return imported; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void go(ShellPage page);
    void drainOpenedFiles();
    ShellModel* shellModel;
    AppShell* appShell;
    QPointer<CommandPalette> openPalette;
    std::shared_ptr<const PaletteStore> store;
    Hooks hooks;
    int imported = 0;
};

// What the main window shows by the library's state.
class LibraryRootView : public QStackedWidget {
    Q_OBJECT
public:
    LibraryRootView(std::shared_ptr<const PaletteStore> store, LibraryView::Hooks hooks, QWidget* parent = nullptr);
    LibraryView* library() const { return libraryView; }

private:
    void follow();
    QWidget* unsupported;
    QWidget* gate;
    LibraryView* libraryView;
};

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(std::shared_ptr<const PaletteStore> store, LibraryView::Hooks hooks, AppCommands::AppActions actions,
               QWidget* parent = nullptr);
    ~MainWindow() override;
    LibraryRootView* root() const { return rootView; }
    QUndoStack* undoStack() const { return undo; }
    AppCommands* commands() const { return menus; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    LibraryRootView* rootView;
    QUndoStack* undo;
    AppCommands* menus = nullptr;
};

// The application's windows: the main window, the document windows, the settings
// window and the optional tray panel.
class QuorrelScenes : public QObject {
    Q_OBJECT
public:
    explicit QuorrelScenes(std::shared_ptr<const PaletteStore> store = std::make_shared<PaletteStore>(),
                           QObject* parent = nullptr);
    ~QuorrelScenes() override;

    MainWindow* mainWindow() const { return main; }
    void openSettings();
    void openDocumentWindow(qint64 id);
    QMainWindow* documentWindow(qint64 id) const;
    void showMenuBarPanel();
    QWidget* settingsWindow() const { return settings; }

private:
    void updateTray();
    std::shared_ptr<const PaletteStore> store;
    MainWindow* main;
    QPointer<QWidget> settings;
    QPointer<QWidget> panel;
    QHash<qint64, QPointer<QMainWindow>> documents;
    QSystemTrayIcon* tray = nullptr;
};

} // namespace qor
