// The menu bar: items follow what the front page publishes and act on it.
#include "menus/AppCommands.h"
#include "appcore/AppSettings.h"
#include "shell/AppShell.h"
#include "controls/CopyBanner.h"
#include "appcore/LibraryLock.h"
#include "controls/PageAction.h"
#include "shell/LibraryRootView.h"
#include "shell/LibraryView.h"
#include "shell/MainWindow.h"
#include "appcore/QuorrelAppDelegate.h"
#include "shell/QuorrelScenes.h"
#include "guitesting/TestSupport.h"
#include "appcore/Undo.h"

#include <QAccessible>
#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QClipboard>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QUndoStack>
#include <gtest/gtest.h>

using namespace qor;

namespace {

// Gives each test a main window of its own. The helpers look things up anew at each call, so they
// still answer correctly after a page has changed.
class MenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset has to come before the scenes are made, so that the window starts from the
        // reset state and not from what an earlier test left.
        test::resetShellState();
        scenes = std::make_unique<QuorrelScenes>();
        scenes->mainWindow()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(scenes->mainWindow()));
        // A widget gets the keyboard focus only in an active window, and several tests below
        // depend on where the focus is.
        scenes->mainWindow()->activateWindow();
    }
    QAction* action(const char* name) { return scenes->mainWindow()->commands()->action(QString::fromLatin1(name)); }
    LibraryView* library() { return scenes->mainWindow()->root()->library(); }
    FocusedValues* values() { return FocusedValues::of(scenes->mainWindow()); }
    std::unique_ptr<QuorrelScenes> scenes;
};

} // namespace

TEST_F(MenuTest, GoItemsSwitchPagesWithTheirShortcuts) {
    EXPECT_EQ(action("go.home")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_1));
    EXPECT_EQ(action("go.chat")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_8));
    EXPECT_TRUE(action("go.triggers")->shortcut().isEmpty());
    // An unknown name gives null rather than a new action.
    EXPECT_EQ(action("go.help"), nullptr);
    action("go.chat")->trigger();
    EXPECT_EQ(library()->model()->page(), ShellPage::chat);
    // The key goes to the window, not to the action, so this shows that the shortcut really
    // reaches the Go item.
    QTest::keyClick(scenes->mainWindow(), Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(library()->model()->page(), ShellPage::documents);
}

TEST_F(MenuTest, ItemsFollowThePagesPublishedActions) {
    for (const char* page : {"go.chat", "go.notebooks"}) {
        action(page)->trigger(); // these pages cannot make anything yet
        EXPECT_EQ(action("file.new")->text(), QStringLiteral("New")) << page;
        EXPECT_FALSE(action("file.new")->isEnabled()) << page;
    }
    int made = 0;
    PageActionSet chat;
    // The counter is captured by reference, so the published closure must not be run after this
    // test has returned.
    chat.newAction = PageAction{QStringLiteral("New Chat"), [&made] { ++made; }, std::nullopt, false};
    values()->pageActions(chat);
    EXPECT_EQ(action("file.new")->text(), QStringLiteral("New Chat"));
    action("file.new")->trigger();
    EXPECT_EQ(made, 1);
    // The published set holds a new action but nothing to find, so Find stays off.
    EXPECT_FALSE(action("edit.find")->isEnabled());
    // Leaving Chat takes its published "New Chat" away again; the item falls back to its plain
    // title and is disabled.
    action("go.documents")->trigger();
    EXPECT_EQ(action("file.new")->text(), QStringLiteral("New"));
    EXPECT_FALSE(action("file.new")->isEnabled());
    ASSERT_TRUE(action("edit.find")->isEnabled());
    // Find and Find Next are enabled separately: a page with a search field turns on the first
    // without the second.
    EXPECT_FALSE(action("edit.findNext")->isEnabled());
    action("edit.find")->trigger();
    // Looked up after the switch to Documents, since the search field belongs to the page then
    // shown.
    auto* field = library()->shell()->currentPageView()->findChild<QLineEdit*>(QStringLiteral("page.search"));
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->hasFocus());
}

TEST_F(MenuTest, FileItemsAndStepActionsAndDocumentFallbacks) {
    bool exported = false;
    PageActionSet set;
    set.file = QList<PageAction>{{QStringLiteral("Import Bank File\u2026"), [] {}, std::nullopt, false},
                                 {QStringLiteral("Export\u2026"), [&exported] { exported = true; },
                                  QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E), false}};
    values()->pageActions(set);
    auto* fileMenu = scenes->mainWindow()->menuBar()->actions().first()->menu();
    QStringList titles;
    for (QAction* a : fileMenu->actions()) titles.append(a->text());
    // The page's file items stand right after the menu's first item, at indexes 1 and 2. So the
    // action at index 2 below is Export.
    EXPECT_EQ(titles.mid(1, 2), (QStringList{"Import Bank File\u2026", "Export\u2026"}));
    fileMenu->actions()[2]->trigger();
    EXPECT_TRUE(exported);
    EXPECT_EQ(fileMenu->actions()[2]->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));

    DocumentActions document;
    int steps = 0;
    // Just the step forward is given; the step back stays empty, which is why Previous is disabled
    // below.
    document.next = [&steps] { ++steps; };
    values()->setDocumentActions(document);
    EXPECT_EQ(action("go.next")->text(), QStringLiteral("Next Document"));
    EXPECT_FALSE(action("go.previous")->isEnabled());
    // The page's own step goes before the document's. Both are set now, and one trigger adds 10
    // and not 1, so the document's step doesn't run as well.
    PageActionSet month;
    month.next = PageAction{QStringLiteral("Next Month"), [&steps] { steps += 10; }, std::nullopt, true};
    values()->pageActions(month);
    EXPECT_EQ(action("go.next")->text(), QStringLiteral("Next Month"));
    action("go.next")->trigger();
    EXPECT_EQ(steps, 10);
    EXPECT_FALSE(action("file.print")->isEnabled());
}

TEST_F(MenuTest, SearchTogglesThePaletteAndModalDisablesPageItems) {
    // Documents is opened first because its search field turns Find on. Without that, Find being
    // off behind the palette would prove nothing.
    action("go.documents")->trigger();
    ASSERT_TRUE(action("edit.find")->isEnabled());
    action("edit.search")->trigger();
    ASSERT_TRUE(library()->palette());
    // Search has to stay on while the palette is open, because the same item closes it again.
    EXPECT_TRUE(action("edit.search")->isEnabled());
    EXPECT_FALSE(action("file.import")->isEnabled());
    EXPECT_FALSE(action("go.home")->isEnabled());
    EXPECT_FALSE(action("edit.find")->isEnabled()) << "the page's search field lies behind the palette";
    action("edit.search")->trigger();
    // The palette may still exist just after the trigger, so both its end and the return of the
    // page items are waited for.
    EXPECT_TRUE(test::waitFor([this] { return !library()->palette(); }));
    EXPECT_TRUE(test::waitFor([this] { return action("go.home")->isEnabled(); }));
}

TEST_F(MenuTest, LockedLibraryDisablesLibraryItems) {
    EXPECT_TRUE(action("app.lock")->isEnabled());
    EXPECT_EQ(action("app.lock")->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
    // The state is read straight after the trigger, so locking must take effect before the action
    // returns.
    action("app.lock")->trigger();
    EXPECT_EQ(LibraryLock::shared().state(), LibraryLock::State::locked);
    EXPECT_FALSE(action("app.lock")->isEnabled());
    EXPECT_FALSE(action("file.import")->isEnabled());
    EXPECT_FALSE(action("edit.search")->isEnabled());
    EXPECT_FALSE(action("view.sidebar")->isEnabled());
    EXPECT_FALSE(action("file.backUp")->isEnabled());
    // A veiled library, unlike a locked one, can still be locked, so Lock comes back on.
    LibraryLock::shared().setState(LibraryLock::State::veiled);
    EXPECT_TRUE(action("app.lock")->isEnabled());
}

// The title names what the next click will do: with the sidebar shown it reads Hide, and once the
// stored setting says it is folded it reads Show.
TEST_F(MenuTest, SidebarToggleTitleFollowsTheStoredFold) {
    EXPECT_EQ(action("view.sidebar")->text(), QStringLiteral("Hide Sidebar"));
    action("view.sidebar")->trigger();
    EXPECT_TRUE(AppSettings::shared().boolValue(SettingKeys::sidebarCollapsed));
    EXPECT_EQ(action("view.sidebar")->text(), QStringLiteral("Show Sidebar"));
    EXPECT_FALSE(library()->shell()->sidebar()->isVisible());
}

TEST_F(MenuTest, UndoAndRedoAStep) {
    QStringList log;
    UndoStep::registerStep(
        QStringLiteral("Rename"), [&log] { log.append("undo"); }, [&log] { log.append("redo"); },
        scenes->mainWindow()->undoStack());
    // QUndoStack calls redo() on a command as it is pushed, so a step has to let that first call
    // pass without running its own redo.
    EXPECT_TRUE(log.isEmpty()); // registering runs neither
    EXPECT_EQ(action("edit.undo")->text(), QStringLiteral("Undo Rename"));
    action("edit.undo")->trigger();
    EXPECT_EQ(action("edit.redo")->text(), QStringLiteral("Redo Rename"));
    action("edit.redo")->trigger();
    action("edit.undo")->trigger();
    EXPECT_EQ(log, (QStringList{"undo", "redo", "undo"}));
    // Registering with no undo stack must be harmless; the test passes if this call returns.
    UndoStep::registerStep(
        QStringLiteral("x"), [] {}, [] {}, nullptr);
}

TEST_F(MenuTest, SelectAllGoesToAnEnabledScopeOtherwiseToTheField) {
    int selected = 0;
    // The scope asks this flag through the closure at the moment of the trigger, so changing the
    // variable is enough to switch it off.
    bool enabled = true;
    auto* page = library()->shell()->currentPageView();
    auto* list = new QWidget(page);
    selectAllScope(
        list, [&enabled] { return enabled; }, [&selected] { ++selected; });
    list->show();
    // The focus decides who gets Select All, so the list needs it before the trigger.
    list->setFocus();
    action("edit.selectAll")->trigger();
    EXPECT_EQ(selected, 1);
    enabled = false;
    // With the scope switched off its handler isn't run: the count stays at 1.
    action("edit.selectAll")->trigger();
    EXPECT_EQ(selected, 1);
    action("go.documents")->trigger();
    auto* field = library()->shell()->currentPageView()->findChild<QLineEdit*>(QStringLiteral("page.search"));
    field->setText(QStringLiteral("bank"));
    field->setFocus();
    // Clears any selection first, so the text found selected afterwards comes from the action.
    field->deselect();
    action("edit.selectAll")->trigger();
    EXPECT_EQ(field->selectedText(), QStringLiteral("bank"));
}

TEST_F(MenuTest, OpenInNewWindowOpensOneWindowPerDocument) {
    EXPECT_FALSE(action("file.openInWindow")->isEnabled());
    // A plain field, so setting it tells nobody. The menu item turns on after publish().
    values()->documentToOpen = 12;
    values()->publish();
    ASSERT_TRUE(action("file.openInWindow")->isEnabled());
    action("file.openInWindow")->trigger();
    QMainWindow* first = scenes->documentWindow(12);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Document"));
    EXPECT_EQ(first->size(), QSize(900, 860));
    // Opening the same document again must give back the window already there, not a second one
    // with its own undo history.
    action("file.openInWindow")->trigger();
    EXPECT_EQ(scenes->documentWindow(12), first);
    // A document window keeps the changes of its info tab apart from the library window's.
    ASSERT_NE(undoManager(first), nullptr);
    EXPECT_NE(undoManager(first), scenes->mainWindow()->undoStack());
    // Asked of a widget inside the main window, undoManager finds that window's own stack.
    EXPECT_EQ(undoManager(library()), scenes->mainWindow()->undoStack());
}

TEST_F(MenuTest, CancellingImportGivesThePageItemsBack) {
    action("file.import")->trigger();
    auto* dialog = scenes->mainWindow()->findChild<QFileDialog*>();
    ASSERT_TRUE(dialog);
    // While the dialog is open the page items are off. They must be back as soon as reject()
    // returns, with no wait in between.
    EXPECT_FALSE(action("go.home")->isEnabled());
    dialog->reject();
    for (const char* name : {"go.home", "go.chat", "edit.search", "file.import"})
        EXPECT_TRUE(action(name)->isEnabled()) << name;
}

TEST_F(MenuTest, ImportStartsInTheHomeFolderThenInTheLastOneUsed) {
    // An earlier dialog may still be a child of the window after it was closed, so the visible one
    // is picked. The cast gives both returns the same pointer type, which a lambda needs.
    auto shownDialog = [this] {
        for (auto* dialog : scenes->mainWindow()->findChildren<QFileDialog*>())
            if (dialog->isVisible()) return dialog;
        return static_cast<QFileDialog*>(nullptr);
    };
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Kontoauszug März.pdf"));
    // Leaves an empty file on the disk, so that the name chosen in the dialog exists.
    QFile(file).open(QIODevice::WriteOnly);
    action("file.import")->trigger();
    ASSERT_TRUE(shownDialog());
    // Canonical paths resolve symbolic links, so a folder reached through a link still compares
    // equal.
    EXPECT_EQ(shownDialog()->directory().canonicalPath().toStdString(), QDir::home().canonicalPath().toStdString());
    shownDialog()->selectFile(file);
    // QFileDialog makes accept() protected while QDialog has it public; the call through the base
    // still reaches the override.
    static_cast<QDialog*>(shownDialog())->accept();
    ASSERT_TRUE(test::waitFor([] { return OpenedFiles::shared().pending().size() == 1; }));
    // Takes the file out of the shared queue, so it isn't left for later tests.
    OpenedFiles::shared().take();
    action("file.import")->trigger();
    ASSERT_TRUE(shownDialog());
    EXPECT_EQ(shownDialog()->directory().canonicalPath().toStdString(), QDir(dir.path()).canonicalPath().toStdString());
    shownDialog()->reject();
    // A remembered folder that no longer exists must not be used: the dialog falls back to the
    // home folder.
    AppSettings::shared().setValue(SettingKeys::importFolder, dir.filePath(QStringLiteral("removed since")));
    action("file.import")->trigger();
    ASSERT_TRUE(shownDialog());
    EXPECT_EQ(shownDialog()->directory().canonicalPath().toStdString(), QDir::home().canonicalPath().toStdString());
    shownDialog()->reject();
}

TEST_F(MenuTest, AmpersandsInTitlesShowAndAreSpokenAsWritten) {
    PageActionSet set;
    set.newAction = PageAction{QStringLiteral("New Q&A Note\u2026"), [] {}, std::nullopt, false};
    set.file = QList<PageAction>{{QStringLiteral("Import Bank & Card File\u2026"), [] {}, std::nullopt, false}};
    values()->pageActions(set);
    QStringList spoken;
    // The parents of these two actions are the menus holding them. What a screen reader gets is
    // read from their accessible children, where an ampersand must appear once.
    for (QObject* menu : {action("go.entities")->parent(), action("file.new")->parent()}) {
        QAccessibleInterface* items = QAccessible::queryAccessibleInterface(menu);
        for (int i = 0; i < items->childCount(); ++i) spoken.append(items->child(i)->text(QAccessible::Name));
    }
    for (const QString& title : {QStringLiteral("People & Organizations"), QStringLiteral("New Q&A Note\u2026"),
                                 QStringLiteral("Import Bank & Card File\u2026")})
        EXPECT_TRUE(spoken.contains(title)) << title.toStdString();
    // In the action's own text the ampersand is doubled, since Qt takes a single one as the mark
    // of a mnemonic.
    EXPECT_EQ(action("go.entities")->text(), QStringLiteral("People && Organizations"));
}

TEST_F(MenuTest, BackupAndRestoreNeedTheirOperations) {
    EXPECT_FALSE(action("file.backUp")->isEnabled()) << "this window has no way to back up";
    EXPECT_FALSE(action("file.restore")->isEnabled());
    // A second, bare window with its own commands, because the operations are handed over when
    // AppCommands is made. The fixture's window has none, so its items stay off.
    QMainWindow window;
    int backups = 0;
    AppCommands::AppActions app;
    app.backUp = [&backups] { ++backups; };
    app.restore = [] {};
    AppCommands commands(window.menuBar(), FocusedValues::of(&window), app);
    ASSERT_TRUE(commands.action(QStringLiteral("file.backUp"))->isEnabled());
    commands.action(QStringLiteral("file.backUp"))->trigger();
    EXPECT_EQ(backups, 1);
    // Backing up needs an open library, but restoring must remain possible while it is locked.
    LibraryLock::shared().setState(LibraryLock::State::locked);
    EXPECT_FALSE(commands.action(QStringLiteral("file.backUp"))->isEnabled());
    EXPECT_TRUE(commands.action(QStringLiteral("file.restore"))->isEnabled());
}

// Paste is not asked of the clipboard before it can be seen: text copied before the window was made
// turns it on as the Edit menu opens, and a cleared clipboard turns it off again.
TEST_F(MenuTest, PasteAsksTheClipboardAsTheEditMenuOpens) {
    QGuiApplication::clipboard()->setText(QStringLiteral("Rechnung Nr. 12"));
    QMainWindow window;
    auto* field = new QLineEdit(&window);
    window.setCentralWidget(field);
    AppCommands commands(window.menuBar(), FocusedValues::of(&window), {});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    field->setFocus();
    // The window system grants the focus in its own time, so it is waited for, up to ten seconds.
    // Paste can't be on before the field has it.
    ASSERT_TRUE(QTest::qWaitFor([field] { return QApplication::focusWidget() == field; }, 10000))
        << "the field never took the focus";
    QMenu* edit = window.menuBar()->actions().at(1)->menu();
    ASSERT_EQ(edit->title(), QStringLiteral("&Edit"));
    // popup() shows the menu and returns at once, where exec() would block the test.
    edit->popup(QPoint());
    EXPECT_TRUE(commands.action(QStringLiteral("edit.paste"))->isEnabled());
    edit->hide();
    // The menu is closed by now, so Paste has to turn off without being opened again.
    QGuiApplication::clipboard()->clear();
    EXPECT_FALSE(commands.action(QStringLiteral("edit.paste"))->isEnabled());
}

TEST_F(MenuTest, EditItemsFollowWhatTheFocusedWidgetCanDo) {
    // Lists the enabled ones of four Edit items by short name: mid(5) cuts the five characters of
    // "edit.", so "edit.cut" becomes "cut".
    auto enabled = [this] {
        QStringList names;
        for (const char* name : {"edit.cut", "edit.copy", "edit.paste", "edit.selectAll"})
            if (action(name)->isEnabled()) names.append(QString::fromLatin1(name).mid(5));
        return names;
    };
    QGuiApplication::clipboard()->setText(QStringLiteral("Rechnung Nr. 12"));
    // A button takes no text, so even with text on the clipboard Paste is off.
    scenes->mainWindow()->findChild<QPushButton*>(QStringLiteral("sidebar.home"))->setFocus();
    EXPECT_EQ(enabled(), QStringList{});
    action("go.documents")->trigger();
    auto* field = library()->shell()->currentPageView()->findChild<QLineEdit*>(QStringLiteral("page.search"));
    field->setFocus();
    // The field is still empty: there is something to paste but nothing to select.
    EXPECT_EQ(enabled(), QStringList{"paste"});
    field->setText(QStringLiteral("Stromrechnung"));
    EXPECT_EQ(enabled(), (QStringList{"paste", "selectAll"}));
    field->setSelection(0, 5);
    EXPECT_EQ(enabled(), (QStringList{"cut", "copy", "paste", "selectAll"}));
    QGuiApplication::clipboard()->clear();
    EXPECT_EQ(enabled(), (QStringList{"cut", "copy", "selectAll"}));
    field->setReadOnly(true);
    // One character more than the selection before, since QLineEdit reports no change for an
    // unchanged selection. The items are then worked out again for the read-only field.
    field->setSelection(0, 6);
    EXPECT_EQ(enabled(), (QStringList{"copy", "selectAll"}));
    field->setEchoMode(QLineEdit::Password);
    field->setSelection(0, 7);
    EXPECT_EQ(enabled(), (QStringList{"selectAll"})) << "a hidden text is not copied";

    auto* scoped = new QWidget(library()->shell()->currentPageView());
    bool scopeOn = false;
    selectAllScope(
        scoped, [&scopeOn] { return scopeOn; }, [] {});
    scoped->show();
    scoped->setFocus();
    EXPECT_EQ(enabled(), QStringList{});
    scopeOn = true;
    // Nothing announces that scopeOn has changed. The focus leaves and comes back so that the
    // scope is asked again.
    scoped->clearFocus();
    scoped->setFocus();
    EXPECT_EQ(enabled(), QStringList{"selectAll"});
}
