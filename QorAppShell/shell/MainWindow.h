/*
 * Frames the library's root view with a menu bar and owns the undo stack, whose index changes
 * update the menu commands; closing the window quits the application, unless the app delegate
 * refuses to terminate and the close is ignored.
 */
#pragma once

#include "menus/AppCommands.h"
#include "shell/LibraryView.h"

#include <QMainWindow>
#include <memory>

class QUndoStack;

namespace qor {

class LibraryRootView;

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

} // namespace qor
