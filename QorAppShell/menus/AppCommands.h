#pragma once

#include "controls/PageAction.h"

#include <QList>
#include <QObject>
#include <QUrl>
#include <functional>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace qor {

// The application's menu bar for one window. Items hold no page logic: they read
// the window's focused values and the library's lock state, enable themselves and
// run what they find.
class AppCommands : public QObject {
    Q_OBJECT
public:
    struct AppActions {
        std::function<void()> openSettings;
        std::function<void()> backUp;
        std::function<void()> restore;
        std::function<void(qint64)> openDocumentWindow;
        std::function<void()> showMenuBarPanel;
        std::function<void()> quit;
    };

    AppCommands(QMenuBar* menuBar, FocusedValues* values, AppActions actions, QObject* parent = nullptr);

    // Re-reads every value and sets titles and enabled states.
    void update();
    QAction* action(const QString& objectName) const;
    static QUrl supportPage();

private:
    // Cut, Copy, Paste and Select All follow what the focused widget can do now.
    void followFocus(QWidget* focus);
    void updateEditItems();
    QMenu* fileMenu;
    QMenu* editMenu;
    QMenu* viewMenu;
    QMenu* goMenu;
    QMenu* helpMenu;
    QAction* newItem;
    QAction* fileItemsAnchor;
    QList<QAction*> fileItemActions;
    QList<QAction*> viewItemActions;
    QAction* viewItemsAnchor;
    QMenuBar* bar;
    FocusedValues* values;
    AppActions app;
    QList<QMetaObject::Connection> editSignals;
    // Whether Paste may ask the clipboard: from the Edit menu's first showing or the clipboard's first
    // change on. Until then Paste stays off unseen, and a field's own Ctrl+V still pastes.
    bool clipboardInPlay = false;
};

} // namespace qor
