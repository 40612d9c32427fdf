#include "shell/MainWindow.h"

#include "appcore/AppInfo.h"
#include "appearance/AppStyle.h"
#include "shell/LibraryRootView.h"
#include "appcore/QuorrelAppDelegate.h"
#include "helpers/WindowRoom.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QUndoStack>

namespace qor {

MainWindow::MainWindow(std::shared_ptr<const PaletteStore> store, LibraryView::Hooks hooks,
                       AppCommands::AppActions actions, QWidget* parent)
    : QMainWindow(parent), undo(new QUndoStack(this)) {
    setObjectName(QStringLiteral("main"));
    setWindowTitle(appName());
    resizeWithinScreen(this, QSize(1280, 860), true);
    // The screen it opens on is shown, and so polished, before the window is: the window takes the
    // sheet then, rather than that screen reading it for itself and the window once more at its show.
    AppAppearances::markSheetWhileBuilt(this);
    FocusedValues::of(this);
    rootView = new LibraryRootView(std::move(store), std::move(hooks), this);
    setCentralWidget(rootView);
    menus = new AppCommands(menuBar(), FocusedValues::of(this), std::move(actions), this);
    connect(undo, &QUndoStack::indexChanged, menus, &AppCommands::update);
}

// The menus go first, so that nothing torn down after them asks them to update.
MainWindow::~MainWindow() {
    disconnect(undo, nullptr, menus, nullptr);
    delete menus;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!QuorrelAppDelegate::shared().shouldTerminate()) {
        event->ignore();
        return;
    }
    event->accept();
    qApp->quit();
}

} // namespace qor

#include "moc_MainWindow.cpp"
