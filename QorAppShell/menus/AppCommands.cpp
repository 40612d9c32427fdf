/*
 * Fills one window's menu bar in the constructor and gives each command an object name that serves
 * both its shortcuts and its lookup through action(). The closures read the focused values when an
 * item is chosen, not when it is built, so the page in front decides what runs. update() reads
 * those values, the lock state and the settings again to set titles and enabled states, and ends
 * in updateEditItems(), which judges the widget with the keyboard focus. followFocus() moves the
 * signal connections from one text field to the next, so that judgement stays current between
 * updates.
 */
#include "menus/AppCommands.h"

#include "appcore/AppInfo.h"
#include "appcore/AppSettings.h"
#include "controls/CopyBanner.h"
#include "menus/DocumentCommands.h"
#include "appcore/LibraryLock.h"
#include "appcore/CommandKeys.h"
#include "appearance/TextHelpers.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QUndoStack>

namespace qor {

namespace {

// The item's keys are its command's, named by its id.
QAction* addItem(QMenu* menu, const QString& id, const QString& title, std::function<void()> run) {
    // The object name is what action() finds the item by, so an id must be unique within the bar.
    // Window context lets the keys fire only while this window is active, which keeps the same
    // keys in two windows' bars apart. The action is the context of its own connection, so the
    // closure goes when the action does.
    auto* action = menu->addAction(escapeMnemonics(title));
    action->setObjectName(id);
    action->setShortcuts(CommandKeys::keys(id));
    action->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(action, &QAction::triggered, action, [run = std::move(run)] { run(); });
    return action;
}

// Runs the value's closure as it is at the moment of the choice; an absent one is skipped.
template <typename Get>
std::function<void()> runPage(FocusedValues* values, Get get) {
    // The closure holds a bare pointer, so the values object must outlive the menu item. The
    // getters passed in spell out a reference return type, which spares a copy of the optional on
    // each choice.
    return [values, get] {
        const std::optional<PageAction>& action = get(values);
        if (action && action->run) action->run();
    };
}

// What the edit commands can do for the widget with the keyboard focus.
struct EditAbility {
    // All four start false, so a default EditAbility turns the text items off. The brace
    // initialisers below fill the fields by position: cut, copy, paste, select all.
    bool cut = false;
    bool copy = false;
    bool paste = false;
    bool selectAll = false;
};

// mimeData() can be null, which counts as no text. This asks the window system, so the caller
// tests askClipboard first.
bool clipboardHasText() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasText();
}

// A template because QTextEdit and QPlainTextEdit offer the same calls but share no base class
// that declares them.
template <typename Editor>
EditAbility textEditorAbility(const Editor* editor, bool askClipboard) {
    const bool selected = editor->textCursor().hasSelection();
    const bool writable = !editor->isReadOnly();
    // The order inside the paste term matters: canPaste() consults the clipboard, and a false
    // askClipboard stops before it. A read-only editor with selected text gives cut false, copy
    // true, paste false, select all true.
    return {selected && writable, selected, writable && askClipboard && editor->canPaste(),
            !editor->document()->isEmpty()};
}

// Views that allow one selected row or none answer false. Rows are counted under the root index,
// since a view may show just a branch of its model; no model or no rows there also answers false.
bool selectsMany(const QAbstractItemView* view) {
    const auto mode = view->selectionMode();
    const bool many = mode == QAbstractItemView::ExtendedSelection || mode == QAbstractItemView::MultiSelection ||
                      mode == QAbstractItemView::ContiguousSelection;
    return many && view->model() && view->model()->rowCount(view->rootIndex()) > 0;
}

// The first matching type decides, and a widget of another type keeps all four false at this
// point. The caller passes a widget that is not null.
EditAbility editAbility(QWidget* focus, bool askClipboard) {
    EditAbility can;
    if (auto* field = qobject_cast<QLineEdit*>(focus)) {
        // A hidden text (a password) is never cut or copied.
        const bool selected = field->hasSelectedText() && field->echoMode() == QLineEdit::Normal;
        const bool writable = !field->isReadOnly();
        // Select All needs only some text, so it stays on in a password field. An editable one
        // with characters selected, and text on a clipboard that may be asked, gives {false,
        // false, true, true}.
        can = {selected && writable, selected, writable && askClipboard && clipboardHasText(),
               !field->text().isEmpty()};
    } else if (auto* text = qobject_cast<QTextEdit*>(focus)) {
        can = textEditorAbility(text, askClipboard);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) {
        can = textEditorAbility(plain, askClipboard);
    } else if (auto* view = qobject_cast<QAbstractItemView*>(focus)) {
        can.selectAll = selectsMany(view);
    }
    // A select-all scope can turn the item on for a widget of another type or an empty field, but
    // never off. The edit.selectAll closure tries the scope first to match.
    can.selectAll = can.selectAll || selectAllScopeOn(focus);
    return can;
}

} // namespace

QUrl AppCommands::supportPage() { return QUrl(QStringLiteral(QOR_SUPPORT_URL)); }

// Order matters throughout: menus and named items first, then the signal connections, then one
// update(). An update that came earlier would dereference a null action().
AppCommands::AppCommands(QMenuBar* menuBar, FocusedValues* v, AppActions actions, QObject* parent)
    : QObject(parent), bar(menuBar), values(v), app(std::move(actions)) {
    // Hands out a copy of the optional, so a closure taken from it stays alive while it runs, even
    // if other library actions are published meanwhile.
    auto library = [this] { return values->libraryActions; };

    // File
    fileMenu = bar->addMenu(QStringLiteral("&File"));
    newItem =
        addItem(fileMenu, QStringLiteral("file.new"), QStringLiteral("New"),
                runPage(values, [](FocusedValues* f) -> const std::optional<PageAction>& { return f->newAction; }));
    // This separator is never shown and serves as a bookmark: update() inserts the page's File
    // items in front of it, which keeps them between New and Import Documents.
    fileItemsAnchor = fileMenu->addSeparator();
    fileItemsAnchor->setVisible(false);
    addItem(fileMenu, QStringLiteral("file.import"), QStringLiteral("Import Documents\u2026"), [library] {
        // The handler repeats the test update() uses for enabling, so a choice made on an outdated
        // state does nothing while a modal is up.
        if (auto l = library(); l && !l->modal && l->importDocuments) l->importDocuments();
    });
    addItem(fileMenu, QStringLiteral("file.openInWindow"), QStringLiteral("Open in New Window"), [this] {
        if (values->documentToOpen && app.openDocumentWindow) app.openDocumentWindow(*values->documentToOpen);
    });
    fileMenu->addSeparator();
    addItem(fileMenu, QStringLiteral("file.backUp"), QStringLiteral("Back Up Library\u2026"), [this] {
        // The callbacks in app may be empty, and calling an empty std::function throws, so each
        // handler tests its own first.
        if (app.backUp) app.backUp();
    });
    addItem(fileMenu, QStringLiteral("file.restore"), QStringLiteral("Restore Library from Backup\u2026"), [this] {
        if (app.restore) app.restore();
    });
    fileMenu->addSeparator();
    // The pointer to member picks the closure when the item is chosen, so one helper serves the
    // export, reading and print items and still follows the focused document.
    auto documentItem = [this](const QString& id, const QString& title,
                               std::function<void()> DocumentActions::*member) {
        addItem(fileMenu, id, title, [this, member] {
            if (values->documentActions && (*values->documentActions).*member) ((*values->documentActions).*member)();
        });
    };
    documentItem(QStringLiteral("file.exportArchive"), QStringLiteral("Export Archive Copy (PDF/A)\u2026"),
                 &DocumentActions::exportArchive);
    documentItem(QStringLiteral("file.exportSearchable"), QStringLiteral("Export Searchable Copy\u2026"),
                 &DocumentActions::exportSearchable);
    documentItem(QStringLiteral("file.exportCopy"), QStringLiteral("Export a Copy\u2026"),
                 &DocumentActions::exportCopy);
    documentItem(QStringLiteral("file.readAgain"), QStringLiteral("Read Again"), &DocumentActions::readAgain);
    fileMenu->addSeparator();
    documentItem(QStringLiteral("file.print"), QStringLiteral("Print\u2026"), &DocumentActions::printDocument);
    fileMenu->addSeparator();
    addItem(fileMenu, QStringLiteral("app.lock"), QStringLiteral("Lock ") + appName(),
            [] { LibraryLock::shared().lock(QStringLiteral("command")); });
    addItem(fileMenu, QStringLiteral("app.settings"), QStringLiteral("Settings\u2026"), [this] {
        if (app.openSettings) app.openSettings();
    });
    addItem(fileMenu, QStringLiteral("app.panel"), QStringLiteral("Show Status Panel"), [this] {
        if (app.showMenuBarPanel) app.showMenuBarPanel();
    });
    fileMenu->addSeparator();
    addItem(fileMenu, QStringLiteral("app.quit"), QStringLiteral("Quit"), [this] {
        if (app.quit) app.quit();
    });

    // Edit: the text commands go to the focused field; the find group reads the page.
    editMenu = bar->addMenu(QStringLiteral("&Edit"));
    // Undo and Redo work on the first QUndoStack found beneath the window, not on the focused
    // field's own history. The stack is looked up at each choice, so one created after this
    // constructor is found too, and without one nothing happens.
    addItem(editMenu, QStringLiteral("edit.undo"), QStringLiteral("Undo"), [this] {
        if (auto* stack = bar->window()->findChild<QUndoStack*>()) stack->undo();
    });
    addItem(editMenu, QStringLiteral("edit.redo"), QStringLiteral("Redo"), [this] {
        if (auto* stack = bar->window()->findChild<QUndoStack*>()) stack->redo();
    });
    editMenu->addSeparator();
    // The text commands go to whatever has the keyboard focus.
    auto textCommand = [](const char* slot) {
        // invokeMethod() finds the slot by name, so Qt's text fields need no cast here. Only the
        // pointer is captured, so the name must outlive the item, as the string literals passed
        // below do.
        return [slot] {
            if (QWidget* focus = QApplication::focusWidget()) QMetaObject::invokeMethod(focus, slot);
        };
    };
    addItem(editMenu, QStringLiteral("edit.cut"), QStringLiteral("Cut"), textCommand("cut"));
    addItem(editMenu, QStringLiteral("edit.copy"), QStringLiteral("Copy"), textCommand("copy"));
    addItem(editMenu, QStringLiteral("edit.paste"), QStringLiteral("Paste"), textCommand("paste"));
    addItem(editMenu, QStringLiteral("edit.selectAll"), QStringLiteral("Select All"), [] {
        QWidget* focus = QApplication::focusWidget();
        // A scope around the focus gets the command first and ends it by returning true. Otherwise
        // the widget's own selectAll slot runs, which Qt's item views have as well as its text
        // widgets.
        if (!focus || runSelectAllScope(focus)) return;
        QMetaObject::invokeMethod(focus, "selectAll");
    });
    editMenu->addSeparator();
    addItem(editMenu, QStringLiteral("edit.find"), QStringLiteral("Find"),
            runPage(values, [](FocusedValues* f) -> const std::optional<PageAction>& { return f->findAction; }));
    addItem(editMenu, QStringLiteral("edit.findNext"), QStringLiteral("Find Next"),
            runPage(values, [](FocusedValues* f) -> const std::optional<PageAction>& { return f->findNextAction; }));
    addItem(
        editMenu, QStringLiteral("edit.findPrevious"), QStringLiteral("Find Previous"),
        runPage(values, [](FocusedValues* f) -> const std::optional<PageAction>& { return f->findPreviousAction; }));
    addItem(editMenu, QStringLiteral("edit.search"), QStringLiteral("Search"), [library] {
        // While a modal is up, Search works only if palette is set, so the command that toggles
        // the palette is still there to close it.
        if (auto l = library(); l && (!l->modal || l->palette) && l->togglePalette) l->togglePalette();
    });

    // View
    viewMenu = bar->addMenu(QStringLiteral("&View"));
    addItem(viewMenu, QStringLiteral("view.sidebar"), QStringLiteral("Hide Sidebar"), [library] {
        if (!library()) return;
        // Records the opposite of the present setting and leaves the title alone; update() reads
        // the setting again to choose between Show and Hide.
        recordSidebarCollapsed(!AppSettings::shared().boolValue(SettingKeys::sidebarCollapsed));
    });
    viewItemsAnchor = viewMenu->addSeparator();
    viewItemsAnchor->setVisible(false);
    // Owned by this object through the parent argument. It adds its own items to the View menu and
    // refreshes them itself, which is why update() here leaves the tab and zoom items alone.
    new DocumentCommands(viewMenu, values, this);

    // Go
    goMenu = bar->addMenu(QStringLiteral("&Go"));
    addItem(goMenu, QStringLiteral("go.back"), QStringLiteral("Back"),
            runPage(values, [](FocusedValues* f) -> const std::optional<PageAction>& { return f->backAction; }));
    addItem(goMenu, QStringLiteral("go.previous"), QStringLiteral("Previous"), [this] {
        // The page's own step wins: with both present the return keeps the document's from running
        // as well. A page action with an empty closure falls through to the document.
        if (values->previousAction && values->previousAction->run) return values->previousAction->run();
        if (values->documentActions && values->documentActions->previous) values->documentActions->previous();
    });
    addItem(goMenu, QStringLiteral("go.next"), QStringLiteral("Next"), [this] {
        if (values->nextAction && values->nextAction->run) return values->nextAction->run();
        if (values->documentActions && values->documentActions->next) values->documentActions->next();
    });
    addItem(goMenu, QStringLiteral("go.page"), QStringLiteral("Go to Page\u2026"), [this] {
        if (values->documentActions && values->documentActions->focusPageField)
            values->documentActions->focusPageField();
    });
    QList<ShellPage> pages = ShellPages::enabledInOrder();
    // Help has its own menu, so no item named go.help is created. update() has to allow for that
    // when it walks the same list.
    pages.removeAll(ShellPage::help);
    for (int i = 0; i < pages.size(); ++i) {
        const ShellPage page = pages[i];
        // A separator opens the list and marks each change of group: pages in groups A, A, B get
        // one before the first and one before the third. Pages of one group must be neighbours in
        // the list, or the group is split.
        if (i == 0 || ShellPages::group(page) != ShellPages::group(pages[i - 1])) goMenu->addSeparator();
        addItem(goMenu, QStringLiteral("go.") + ShellPages::caseName(page), ShellPages::title(page), [library, page] {
            if (auto l = library(); l && !l->modal && l->go) l->go(page);
        });
    }

    // Help
    helpMenu = bar->addMenu(QStringLiteral("&Help"));
    addItem(helpMenu, QStringLiteral("help.help"), appName() + QStringLiteral(" Help"), [library] {
        // Without library actions, with a modal up or with no help closure, the support page opens
        // instead. The item therefore always has something to do, and update() never disables it.
        if (auto l = library(); l && !l->modal && l->showHelp) return l->showHelp();
        QDesktopServices::openUrl(supportPage());
    });

    // The focused values, the lock and the settings each change what the items may do. With this
    // object as the receiver, the connections to the shared ones end when it is destroyed.
    connect(values, &FocusedValues::changed, this, &AppCommands::update);
    connect(&LibraryLock::shared(), &LibraryLock::stateChanged, this, &AppCommands::update);
    connect(&AppSettings::shared(), &AppSettings::changed, this, &AppCommands::update);
    // The window system's clipboard answers over a round trip, and its first question loads the
    // plugin of every picture format: it is asked once Paste can be seen or the clipboard changes,
    // never for the first frame.
    auto clipboardNow = [this] {
        // Set before update(), whose last step reads it; the other order would leave Paste off for
        // this showing.
        clipboardInPlay = true;
        update();
    };
    // Opening a menu reads again what has no signal connected here, such as whether the undo stack
    // can undo. Edit does so through clipboardNow, the other menus directly.
    connect(editMenu, &QMenu::aboutToShow, this, clipboardNow);
    for (QMenu* menu : {fileMenu, viewMenu, goMenu, helpMenu})
        connect(menu, &QMenu::aboutToShow, this, &AppCommands::update);
    // The widget that lost the focus can be ignored, because followFocus() remembers the
    // connections it made and drops them itself.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { followFocus(now); });
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
        // A clipboard change affects only the text items, so the full update, which rebuilds the
        // page's items, is not run.
        clipboardInPlay = true;
        updateEditItems();
    });
    // This first pass runs with clipboardInPlay false, so Paste starts disabled and the clipboard
    // is not asked.
    update();
}

// Dropping the old connections first keeps a field that lost the focus from causing refreshes, and
// keeps repeated visits from stacking duplicates. With no focus, or a widget of another type, the
// list stays empty and the items are judged just once, below.
void AppCommands::followFocus(QWidget* focus) {
    for (const auto& connection : std::as_const(editSignals)) disconnect(connection);
    editSignals.clear();
    // Both signals are needed: a change of selection drives Cut and Copy, while a change of text
    // drives Select All, which turns on with the first character typed into an empty field.
    auto refresh = [this] { updateEditItems(); };
    if (auto* field = qobject_cast<QLineEdit*>(focus))
        editSignals = {connect(field, &QLineEdit::selectionChanged, this, refresh),
                       connect(field, &QLineEdit::textChanged, this, refresh)};
    else if (auto* text = qobject_cast<QTextEdit*>(focus))
        editSignals = {connect(text, &QTextEdit::selectionChanged, this, refresh),
                       connect(text, &QTextEdit::textChanged, this, refresh)};
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(focus))
        editSignals = {connect(plain, &QPlainTextEdit::selectionChanged, this, refresh),
                       connect(plain, &QPlainTextEdit::textChanged, this, refresh)};
    updateEditItems();
}

void AppCommands::updateEditItems() {
    // Only a widget of this menu bar's own window is edited by its items.
    QWidget* focus = QApplication::focusWidget();
    // The application has one focus widget across its windows, hence the comparison. Focus in a
    // dialog, or none at all, gives the all-false value and turns the four items off.
    const EditAbility can =
        focus && focus->window() == bar->window() ? editAbility(focus, clipboardInPlay) : EditAbility{};
    action(QStringLiteral("edit.cut"))->setEnabled(can.cut);
    action(QStringLiteral("edit.copy"))->setEnabled(can.copy);
    action(QStringLiteral("edit.paste"))->setEnabled(can.paste);
    action(QStringLiteral("edit.selectAll"))->setEnabled(can.selectAll);
}

// The search is recursive: the actions are children of the menus, which are children of the bar.
// An unknown name gives null, so a caller must test the result unless the constructor is sure to
// have created the item.
QAction* AppCommands::action(const QString& objectName) const { return bar->findChild<QAction*>(objectName); }

// May run as often as needed, since it sets states from scratch and rebuilds the page's items
// instead of comparing them. Most enabling tests mirror those in the click handlers, so a change
// on one side usually needs the same change on the other.
void AppCommands::update() {
    const auto& library = values->libraryActions;
    const auto& documents = values->documentActions;
    const bool pageable = library && !library->modal;
    const bool supported = isSupportedMachine();
    const auto state = LibraryLock::shared().state();

    // Without a new action the title goes back to New, so one set by an earlier page does not
    // linger.
    newItem->setText(values->newAction ? escapeMnemonics(values->newAction->title) : QStringLiteral("New"));
    newItem->setEnabled(values->newAction.has_value());
    // The page's own File items sit under New, in list order.
    for (QAction* a : fileItemActions) {
        // The item leaves the menu at once, while its deletion waits for the event loop. Its
        // closure may change the focused values and so lead back here while the item is still
        // emitting triggered; a direct delete would destroy the sender in the middle of its
        // signal.
        fileMenu->removeAction(a);
        a->deleteLater();
    }
    fileItemActions.clear();
    for (const PageAction& item : values->fileItems.value_or(QList<PageAction>{})) {
        auto* a = new QAction(escapeMnemonics(item.title), fileMenu);
        if (item.shortcut) a->setShortcut(*item.shortcut);
        // The closure is copied into the connection, so it does not depend on the page's list
        // after this loop.
        connect(a, &QAction::triggered, a, [run = item.run] {
            if (run) run();
        });
        // Inserting before the same anchor each time preserves the order: items A and B read New,
        // A, B.
        fileMenu->insertAction(fileItemsAnchor, a);
        fileItemActions.append(a);
    }
    for (QAction* a : viewItemActions) {
        viewMenu->removeAction(a);
        a->deleteLater();
    }
    viewItemActions.clear();
    viewItemsAnchor->setVisible(values->viewItems && !values->viewItems->isEmpty());
    for (const PageAction& item : values->viewItems.value_or(QList<PageAction>{})) {
        auto* a = viewMenu->addAction(escapeMnemonics(item.title));
        if (item.shortcut) a->setShortcut(*item.shortcut);
        connect(a, &QAction::triggered, a, [run = item.run] {
            if (run) run();
        });
        viewItemActions.append(a);
    }

    action(QStringLiteral("file.import"))->setEnabled(pageable);
    action(QStringLiteral("file.openInWindow"))->setEnabled(values->documentToOpen.has_value());
    // Back Up needs an unlocked library and Restore does not, so Restore stays available while it
    // is locked. In the veiled state Back Up is off but Lock is on.
    action(QStringLiteral("file.backUp"))->setEnabled(supported && state == LibraryLock::State::unlocked && app.backUp);
    action(QStringLiteral("file.restore"))->setEnabled(supported && app.restore);
    action(QStringLiteral("file.exportArchive"))->setEnabled(documents && documents->exportArchive);
    action(QStringLiteral("file.exportSearchable"))->setEnabled(documents && documents->exportSearchable);
    action(QStringLiteral("file.exportCopy"))->setEnabled(documents && documents->exportCopy);
    action(QStringLiteral("file.readAgain"))->setEnabled(documents && documents->readAgain);
    action(QStringLiteral("file.print"))->setEnabled(documents && documents->printDocument);
    action(QStringLiteral("app.lock"))
        ->setEnabled(supported && (state == LibraryLock::State::veiled || state == LibraryLock::State::unlocked));
    action(QStringLiteral("app.panel"))->setEnabled(supported && static_cast<bool>(app.showMenuBarPanel));

    action(QStringLiteral("edit.find"))->setEnabled(values->findAction.has_value());
    action(QStringLiteral("edit.findNext"))->setEnabled(values->findNextAction.has_value());
    action(QStringLiteral("edit.findPrevious"))->setEnabled(values->findPreviousAction.has_value());
    action(QStringLiteral("edit.search"))->setEnabled(library && (!library->modal || library->palette));
    auto* stack = bar->window()->findChild<QUndoStack*>();
    action(QStringLiteral("edit.undo"))->setEnabled(stack && stack->canUndo());
    // An undoText() of Rename gives Undo Rename; with nothing to undo the bare word returns.
    action(QStringLiteral("edit.undo"))
        ->setText(stack && stack->canUndo() ? QStringLiteral("Undo ") + escapeMnemonics(stack->undoText())
                                            : QStringLiteral("Undo"));
    action(QStringLiteral("edit.redo"))->setEnabled(stack && stack->canRedo());
    action(QStringLiteral("edit.redo"))
        ->setText(stack && stack->canRedo() ? QStringLiteral("Redo ") + escapeMnemonics(stack->redoText())
                                            : QStringLiteral("Redo"));

    const bool collapsed = AppSettings::shared().boolValue(SettingKeys::sidebarCollapsed);
    // The title names what choosing the item will do, so a collapsed sidebar reads Show Sidebar.
    action(QStringLiteral("view.sidebar"))
        ->setText(collapsed ? QStringLiteral("Show Sidebar") : QStringLiteral("Hide Sidebar"));
    action(QStringLiteral("view.sidebar"))->setEnabled(library.has_value());

    action(QStringLiteral("go.back"))->setEnabled(values->backAction.has_value());
    auto* previous = action(QStringLiteral("go.previous"));
    auto* next = action(QStringLiteral("go.next"));
    // The title follows the handler's precedence: the page's own, then Previous Document if the
    // document has such a step, then a plain Previous, which is disabled.
    if (values->previousAction)
        previous->setText(escapeMnemonics(values->previousAction->title));
    else
        previous->setText(documents && documents->previous ? QStringLiteral("Previous Document")
                                                           : QStringLiteral("Previous"));
    previous->setEnabled(values->previousAction.has_value() || (documents && documents->previous));
    if (values->nextAction)
        next->setText(escapeMnemonics(values->nextAction->title));
    else
        next->setText(documents && documents->next ? QStringLiteral("Next Document") : QStringLiteral("Next"));
    next->setEnabled(values->nextAction.has_value() || (documents && documents->next));
    action(QStringLiteral("go.page"))->setEnabled(documents && documents->focusPageField);
    // The list can still hold help, which has no item in the Go menu, so the lookup may give null
    // here.
    for (ShellPage page : ShellPages::enabledInOrder())
        if (auto* a = action(QStringLiteral("go.") + ShellPages::caseName(page))) a->setEnabled(pageable);
    updateEditItems();
}

} // namespace qor

#include "moc_AppCommands.cpp"
