// The Todos tab on a real library: a completion undone and redone on the window's undo stack; a
// board drop on another column, on its own and with text that names no todo; a project deleted
// with its todos and their bell rows; a bulk delete that fails halfway; the add sheet and the
// widening that shows what it added; a reminder's request opening a todo's sheet.
#include "todos/CalendarScopeRow.h"
#include "todos/CalendarTodoBoard.h"
#include "todos/CalendarTodoRows.h"
#include "todos/CalendarTodoSheets.h"
#include "todos/CalendarTodosTab.h"

#include "appcore/AppNotifications.h"
#include "appearance/AppStyle.h"
#include "helpers/CalendarLogic.h"
#include "calendarkit/CalendarControls.h"
#include "calendarpage/CalendarEventsTab.h"
#include "calendarpage/CalendarFormFields.h"
#include "calendarpage/CalendarMonthGrid.h"
#include "calendarpage/CalendarPage.h"
#include "guitesting/OpenedLibraryTest.h"
#include "guitesting/PageScreens.h"
#include "guitesting/TestSupport.h"
#include "guitesting/WholeControls.h"

#include <store/ImportStore.h>
#include <store/records/NotificationStore.h>
#include <store/records/TodoStore.h>

#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUndoStack>
#include <QVBoxLayout>

namespace qor::test {
namespace {

std::string ahead(int offset) { return QDate::currentDate().addDays(offset).toString(Qt::ISODate).toStdString(); }

class CalendarTodosTabTest : public OpenedLibraryTest {
protected:
    // The layout makes the window the page's Qt parent, so the page has to go first: a window
    // destroyed earlier would delete the page and leave its unique_ptr to delete it again. The
    // pending link is shared by the whole process and would otherwise carry over into the next
    // test. The base teardown runs only while a library is still open.
    void TearDown() override {
        page.reset();
        window.reset();
        AppNotifications::shared().pendingCalendarLink.reset();
        if (AppTasks::shared().hasLibrary()) OpenedLibraryTest::TearDown();
    }
    // The page on its Todos tab in a window with its own undo stack, shown, with the todos in.
    CalendarTodosTab& opened(const std::optional<QString>& link = QStringLiteral("Todos")) {
        window = std::make_unique<QWidget>();
        // The window owns the stack, so this raw pointer is good only until the window is reset.
        // The page's undo steps land here, where the tests read their names and run them.
        stack = new QUndoStack(window.get());
        auto* layout = new QVBoxLayout(window.get());
        page = std::make_unique<CalendarPage>(
            AppTasks::shared(), [](std::int64_t) {}, link);
        // This factory makes the object that the unchecked cast in the return below relies on.
        page->setTodosTab(makeCalendarTodosTab);
        layout->addWidget(page.get());
        window->resize(1100, 760);
        window->show();
        EXPECT_TRUE(waitFor([this] { return page->model()->todos().loaded(); }, 10000));
        return *static_cast<CalendarTodosTab*>(page->todosTab());
    }
    std::optional<Todo> stored(std::int64_t id) const {
        for (const Todo& todo : store->todos().todos())
            if (todo.id == id) return todo;
        return std::nullopt;
    }
    std::optional<Todo> shown(std::int64_t id) const {
        for (const Todo& todo : page->model()->todos().value.todos)
            if (todo.id == id) return todo;
        return std::nullopt;
    }
    // Waits for the model's reload to show what the store holds.
    bool settled(const std::function<bool()>& condition) { return waitFor(condition, 10000); }
    std::int64_t add(const std::string& title, std::optional<std::string> due = std::nullopt,
                     Todo::Priority priority = Todo::Priority::p3, std::optional<std::int64_t> project = std::nullopt) {
        return store->todos().addTodo(title, project, priority, due, "");
    }
    std::int64_t bellRows() {
        return store->database().withConnection([](const SQLConnection& c) {
            return c.query("SELECT count(*) FROM notifications")[0][0].intValue().value_or(-1);
        });
    }

    // Declared before page because members are destroyed in reverse order: the page also goes
    // before its window when no teardown has reset them.
    std::unique_ptr<QWidget> window;
    QUndoStack* stack = nullptr;
    std::unique_ptr<CalendarPage> page;
};

// The tab's search and the project name being typed keep their whole frames.
TEST_F(CalendarTodosTabTest, ItsFieldsKeepTheirWholeFrames) {
    add("Renew passport");
    CalendarTodosTab& tab = opened();
    tab.sidebar()->startNaming();
    QStringList cut;
    EXPECT_TRUE(waitFor(
        [&] {
            // Measured afresh on each poll, since the layout may still be settling. The last list
            // is kept outside the lambda so that a timeout names the controls that were still cut.
            cut = cutControls(window.get());
            return tab.isVisible() && cut.isEmpty();
        },
        20000))
        << cut.join(QStringLiteral("; ")).toStdString();
}

// The board's priority dots, made in light, take each switch of appearance.
TEST_F(CalendarTodosTabTest, TheBoardsDotsTakeEachAppearance) {
    AppAppearances::apply(AppAppearance::light);
    add("Pay the fine");
    CalendarTodosTab& tab = opened();
    tab.setKanban(true);
    const auto dots = tab.board()->findChildren<QLabel*>(QStringLiteral("todos.priorityDot"));
    // An ASSERT, as the loop below indexes dots[0] to dots[3], one for each priority level from 1
    // to 4.
    ASSERT_EQ(dots.size(), 4);
    std::vector<ThemedSheet> sheets;
    // In the board's order, the highest priority first.
    for (int level = 1; level <= 4; ++level)
        sheets.push_back({"a priority's dot", dots[level - 1], [level] { return todoPriorityColor(level).name(); }});
    expectSheetsFollowEachSwitch(sheets);
}

TEST_F(CalendarTodosTabTest, ACompletionIsUndoneAndRedoneOnTheWindowsStack) {
    const std::int64_t id = add("Renew the passport", ahead(2));
    CalendarTodosTab& tab = opened();
    ASSERT_EQ(tab.list()->rowOf(id), 1) << "under its heading";
    emit tab.list()->toggleRequested(*shown(id));
    ASSERT_TRUE(settled([&] { return shown(id) && shown(id)->isDone(); }));
    EXPECT_EQ(stack->undoText(), "Complete Todo");
    // Saved now because the undo clears completedAt in the store.
    const double first = *stored(id)->completedAt;
    stack->undo();
    ASSERT_TRUE(settled([&] { return shown(id) && !shown(id)->isDone(); }));
    EXPECT_FALSE(stored(id)->completedAt);
    stack->redo();
    ASSERT_TRUE(settled([&] { return shown(id) && shown(id)->isDone(); }));
    // Equality is allowed because the redo can fall within the same clock reading as the first
    // completion.
    EXPECT_GE(*stored(id)->completedAt, first) << "a redone completion carries the time of the redo";

    // Reopening a done todo and undoing it brings back the completion time it had.
    const double done = *stored(id)->completedAt;
    emit tab.list()->toggleRequested(*shown(id));
    ASSERT_TRUE(settled([&] { return shown(id) && !shown(id)->isDone(); }));
    EXPECT_EQ(stack->undoText(), "Reopen Todo");
    stack->undo();
    ASSERT_TRUE(settled([&] { return shown(id) && shown(id)->isDone(); }));
    // An exact comparison of doubles is right here: undoing a reopening must write back the saved
    // time, while a redo of a completion takes a new one.
    EXPECT_EQ(stored(id)->completedAt, done);
}

TEST_F(CalendarTodosTabTest, ABoardDropWritesTheColumnsPriorityAndRefusesOtherText) {
    const std::int64_t low = add("Sort the receipts", std::nullopt, Todo::Priority::p4);
    const std::int64_t high = add("Pay the fine", ahead(-1), Todo::Priority::p1);
    CalendarTodosTab& tab = opened();
    tab.setKanban(true);
    CalendarTodoBoard* board = tab.board();
    ASSERT_EQ(board->column(Todo::Priority::p4)->cards()->rowCount(), 1);
    EXPECT_EQ(board->countLabel(Todo::Priority::p2)->text(), "0");
    EXPECT_EQ(board->column(Todo::Priority::p2)->emptyText(), "Drop here");

    // Sends a hand-made enter and drop to the column's viewport, with no real drag running. The
    // events only point to the mime data, which therefore has to outlive both. The result tells
    // whether the column accepted the drop, which doesn't mean that anything was written.
    const auto dropOn = [](CalendarBoardColumn* column, const QString& text) {
        QMimeData data;
        data.setText(text);
        const QPointF at(20, 20);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(column->viewport(), &enter);
        QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(column->viewport(), &drop);
        return drop.isAccepted();
    };
    EXPECT_TRUE(dropOn(board->column(Todo::Priority::p2), QString::number(low)));
    ASSERT_TRUE(settled([&] { return shown(low) && shown(low)->priority == Todo::Priority::p2; }));
    EXPECT_EQ(stored(low)->priority, Todo::Priority::p2);
    EXPECT_EQ(board->column(Todo::Priority::p2)->cards()->rowCount(), 1);
    EXPECT_EQ(board->countLabel(Todo::Priority::p4)->text(), "0");

    // Made only after the first drop has been reloaded, so the count covers just the three drops
    // that follow.
    QSignalSpy reloads(page->model(), &CalendarPageModel::todosChanged);
    EXPECT_TRUE(dropOn(board->column(Todo::Priority::p1), QString::number(high))) << "its own column takes it";
    EXPECT_FALSE(dropOn(board->column(Todo::Priority::p1), QStringLiteral("Pay the fine"))) << "no id in it";
    EXPECT_TRUE(dropOn(board->column(Todo::Priority::p3), QStringLiteral("987654"))) << "an id of no card";
    // A reload arrives through the event loop some time after the drop. Without this wait the
    // count would be zero even if a drop had written something.
    QTest::qWait(300);
    EXPECT_EQ(reloads.count(), 0) << "nothing was written";
    EXPECT_EQ(stored(high)->priority, Todo::Priority::p1);

    // A drag starts from a card with its id as plain text.
    QMimeData* dragged =
        board->column(Todo::Priority::p2)->cards()->mimeData({board->column(Todo::Priority::p2)->cards()->index(0)});
    EXPECT_EQ(dragged->text(), QString::number(low));
    // mimeData() hands its object to the caller. In a real drag a QDrag would take it over; here
    // the test has to delete it.
    delete dragged;
}

TEST_F(CalendarTodosTabTest, DeletingAProjectTakesItsTodosAndTheirBellRows) {
    const std::int64_t home = store->todos().createTodoProject("Home");
    const std::int64_t work = store->todos().createTodoProject("Work");
    const std::int64_t fix = add("Fix the tap", ahead(1), Todo::Priority::p2, home);
    const std::int64_t paint = add("Paint the fence", std::nullopt, Todo::Priority::p3, home);
    const std::int64_t report = add("Send the report", ahead(3), Todo::Priority::p3, work);
    for (std::int64_t id : {fix, paint, report})
        store->bell().notify(BellNotification::Kind::reminder, "Due", "soon", std::nullopt,
                             "reminder:calendar.todo." + std::to_string(id));
    ASSERT_EQ(bellRows(), 3);
    CalendarTodosTab& tab = opened();
    CalendarProjectSidebar* sidebar = tab.sidebar();
    ASSERT_EQ(sidebar->rows().size(), 4u) << "All Todos, Inbox and two projects";
    emit sidebar->rows()[2]->clicked();
    ASSERT_EQ(tab.filter().scope, CalendarTodoScope::project(home));
    EXPECT_EQ(tab.titleLabel()->text(), "Home");
    EXPECT_EQ(tab.openCountLabel()->text(), "2 open");

    sidebar->deleteProject({home, "Home", 2});
    EXPECT_EQ(tab.filter().scope, CalendarTodoScope::all()) << "the deleted project was the scope";
    ASSERT_TRUE(settled([&] { return !shown(fix) && !shown(paint); }));
    EXPECT_FALSE(stored(fix));
    EXPECT_FALSE(stored(paint));
    EXPECT_TRUE(stored(report));
    EXPECT_EQ(bellRows(), 1) << "only the other project's reminder is left";
    EXPECT_FALSE(page->model()->problem());
    // The sidebar follows in its own time, so its drop from four rows to three gets a wait of its
    // own.
    ASSERT_TRUE(settled([&] { return sidebar->rows().size() == 3u; }));
}

TEST_F(CalendarTodosTabTest, ABulkDeleteThatFailsHalfwayKeepsWhatItDidAndSaysSo) {
    const std::int64_t first = add("First");
    const std::int64_t second = add("Second, guarded");
    const std::int64_t third = add("Third");
    // The trigger makes the delete of one row fail with an SQL error and lets the other rows go.
    // RAISE(ABORT) undoes only the failing statement, so a delete that was already finished stays.
    // A temporary trigger belongs to the connection that made it and vanishes with it, leaving
    // nothing in the library file.
    store->database().withConnection([](const SQLConnection& c) {
        c.execute("CREATE TEMP TRIGGER guard BEFORE DELETE ON todos WHEN old.title = 'Second, guarded' "
                  "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    });
    CalendarTodosTab& tab = opened();
    tab.toggleSelecting();
    tab.selectAll();
    EXPECT_EQ(tab.selectedCountLabel()->text(), "3 selected");
    // The order of the ids matters: first is deleted, second hits the trigger and third is never
    // tried.
    tab.askDelete({first, second, third});
    // askDelete() returns with its box still open, so the test can read the box and press its
    // button.
    auto* box = qobject_cast<QMessageBox*>(tab.confirmation());
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), "This can't be undone.");
    EXPECT_EQ(box->windowTitle(), "Delete 3 Todos?");
    for (QAbstractButton* button : box->buttons())
        if (button->text() == "Delete") button->click();
    ASSERT_TRUE(settled([&] { return page->model()->problem().has_value() && !shown(first); }));
    EXPECT_EQ(*page->model()->problem(), CalendarPageModel::changeFailed);
    EXPECT_TRUE(stored(second));
    EXPECT_TRUE(stored(third)) << "the loop stops at the failure";
    EXPECT_TRUE(tab.selectedIDs().empty()) << "every id asked for leaves the selection";
    EXPECT_TRUE(tab.selecting());
}

TEST_F(CalendarTodosTabTest, TheAddSheetStoresAndTheFilterWidensToShowIt) {
    const std::int64_t home = store->todos().createTodoProject("Home");
    add("Existing", std::nullopt, Todo::Priority::p1, home);
    CalendarTodosTab& tab = opened(QStringLiteral("New Todo"));
    ASSERT_TRUE(waitFor([&] { return tab.sheet() != nullptr; }));
    auto* sheet = qobject_cast<CalendarAddTodo*>(tab.sheet());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->priorityField()->selection(), "3");
    EXPECT_EQ(sheet->projectField()->currentTitle(), "Inbox");
    // Spaces and a line break alone count as no title, so the button stays off.
    sheet->titleField()->setText(QStringLiteral(" \n "));
    EXPECT_FALSE(sheet->addButton()->isEnabled());
    sheet->close();
    // The tab lets go of a closed sheet a little later. Without this wait the openAdd() below
    // could meet the old sheet.
    ASSERT_TRUE(waitFor([&] { return tab.sheet() == nullptr; }));

    tab.setFilter({CalendarTodoScope::project(home), QStringLiteral("complete"), QStringLiteral("P1"), "Existing"});
    tab.openAdd();
    sheet = qobject_cast<CalendarAddTodo*>(tab.sheet());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->projectField()->currentTitle(), "Home") << "the scoped project is preselected";
    sheet->projectField()->setSelection(QString());
    // The title is stored without its outer spaces, while the detail keeps them exactly as typed.
    sheet->titleField()->setText(QStringLiteral("  Call the plumber  "));
    sheet->detailField()->setPlainText(QStringLiteral("  before noon "));
    sheet->add();
    const auto listed = [&]() -> std::optional<Todo> {
        for (const Todo& todo : tab.visibleTodos())
            if (todo.title != "Existing") return todo;
        return std::nullopt;
    };
    ASSERT_TRUE(settled([&] { return listed().has_value(); }));
    const Todo made = *listed();
    EXPECT_EQ(made.title, "Call the plumber");
    EXPECT_EQ(made.detail, "  before noon ");
    EXPECT_EQ(made.priority, Todo::Priority::p3);
    EXPECT_FALSE(made.projectID);
    EXPECT_FALSE(made.dueDate);
    EXPECT_EQ(tab.filter(), CalendarTodoFilter{}) << "another project and a search: every todo, unrestricted";
}

TEST_F(CalendarTodosTabTest, ARequestOpensTheTodosSheetOnceTheTodosAreIn) {
    const std::int64_t id = add("Book the dentist", ahead(-3));
    AppNotifications::shared().pendingCalendarLink = QStringLiteral("calendar.todo.") + QString::number(id);
    CalendarTodosTab& tab = opened();
    ASSERT_TRUE(waitFor([&] { return tab.detailSheet() != nullptr; }));
    EXPECT_FALSE(AppNotifications::shared().pendingCalendarLink);
    auto* detail = qobject_cast<CalendarTodoDetail*>(tab.detailSheet());
    ASSERT_TRUE(detail);
    detail->titleField()->setText(QStringLiteral("   "));
    EXPECT_EQ(detail->draft(), *shown(id)) << "a blank title keeps the old one and nothing else changed";
    detail->flipDone();
    detail->flipDone();
    EXPECT_EQ(detail->draft(), *shown(id)) << "flipped twice, an open todo is as it was";
    detail->priorityField()->setSelection(QStringLiteral("1"));
    detail->done();
    ASSERT_TRUE(settled([&] { return shown(id) && shown(id)->priority == Todo::Priority::p1; }));
    EXPECT_FALSE(page->model()->editing());

    // The prefix alone makes a link this tab's to take. "nine" is no id, so nothing can be opened,
    // yet the link must not stay pending; one with the event prefix must.
    AppNotifications::shared().pendingCalendarLink = QStringLiteral("calendar.todo.nine");
    tab.takeRequest();
    EXPECT_FALSE(AppNotifications::shared().pendingCalendarLink) << "taken and dropped";
    AppNotifications::shared().pendingCalendarLink = QStringLiteral("calendar.event.3");
    tab.takeRequest();
    EXPECT_TRUE(AppNotifications::shared().pendingCalendarLink) << "left for the events tab";
}

// The events tab draws dated todos as chips; a click on one opens the todos' sheet while the
// events stay in view.
TEST_F(CalendarTodosTabTest, AClickOnATodoChipInTheMonthGridOpensItsSheet) {
    const std::int64_t id = add("Zählerstand melden", ahead(0));
    CalendarTodosTab& tab = opened(QStringLiteral("Events"));
    CalendarEventsTab* events = page->eventsTab();
    events->setMonthView(true);
    CalendarDayGrid* grid = events->monthGrid()->grid();
    ASSERT_TRUE(waitFor([&] { return !grid->entriesOf(QDate::currentDate()).empty(); }, 10000));
    const std::vector<QDate>& cells = grid->cells();
    const auto today = std::find(cells.begin(), cells.end(), QDate::currentDate());
    ASSERT_NE(today, cells.end());
    const QRect chip = grid->chipRect(int(today - cells.begin()), 0);
    // An empty rectangle has no usable centre, and the click would then miss the chip.
    ASSERT_FALSE(chip.isEmpty());
    QTest::mouseClick(grid, Qt::LeftButton, {}, chip.center());
    ASSERT_TRUE(waitFor([&] { return tab.detailSheet() != nullptr; }));
    auto* detail = qobject_cast<CalendarTodoDetail*>(tab.detailSheet());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->draft().id, id);
    EXPECT_TRUE(detail->isVisible());
    EXPECT_TRUE(events->isVisible()) << "the page stays on its events";
}

TEST_F(CalendarTodosTabTest, FiltersPickTheEmptyStateAndTheHeaderCountsTheScope) {
    CalendarTodosTab& tab = opened();
    EXPECT_TRUE(tab.emptyState());
    EXPECT_TRUE(tab.emptyState()->findChild<QLabel*>()) << "No todos yet.";
    add("Water the plants", ahead(0));
    add("Old chore", ahead(-9), Todo::Priority::p4);
    page->refresh();
    ASSERT_TRUE(settled([&] { return tab.visibleTodos().size() == 2; }));
    EXPECT_EQ(tab.openCountLabel()->text(), "2 open");
    tab.setFilter({CalendarTodoScope::all(), QStringLiteral("complete"), {}, {}});
    EXPECT_EQ(tab.openCountLabel()->text(), "2 open") << "the header counts open todos whatever the filter";
    ASSERT_TRUE(tab.emptyState());
    // Without this flag the test would pass the loop silently if the button were missing.
    bool sawClear = false;
    for (QPushButton* button : tab.emptyState()->findChildren<QPushButton*>())
        if (button->text() == "Clear Filters") {
            sawClear = true;
            button->click();
        }
    EXPECT_TRUE(sawClear);
    EXPECT_EQ(tab.filter(), CalendarTodoFilter{});
    tab.setKanban(true);
    tab.setFilter({CalendarTodoScope::all(), {}, QStringLiteral("P2"), {}});
    EXPECT_FALSE(tab.emptyState()) << "the board stays with nothing to show";
}

using CalendarTodosScreens = PageScreens<CalendarTodosTabTest>;

TEST_F(CalendarTodosScreens, TheTodosTab) {
    const std::int64_t home = store->todos().createTodoProject("Home");
    const std::int64_t taxes = store->todos().createTodoProject("Taxes 2026");
    add("Pay the parking fine", ahead(-2), Todo::Priority::p1);
    add("Renew the car insurance", ahead(0), Todo::Priority::p2, home);
    add("Fix the dripping tap in the kitchen", ahead(4), Todo::Priority::p3, home);
    add("Collect the donation receipts for the return", ahead(20), Todo::Priority::p2, taxes);
    add("Ask the bank for the year-end statement", ahead(45), Todo::Priority::p3, taxes);
    add("Sort the photo albums", std::nullopt, Todo::Priority::p4);
    const std::int64_t done = add("Cancel the gym membership", ahead(-6), Todo::Priority::p3);
    Todo finished = *stored(done);
    finished.completedAt = 1.0e9;
    store->todos().updateTodo(finished);
    CalendarTodosTab& tab = opened();
    shootThree(window.get(), QStringLiteral("todos-list"));
    tab.toggleSelecting();
    // Picks by position in the filtered list, so the pictures depend on its order but not on any
    // id.
    tab.toggleSelected(tab.visibleTodos()[0].id);
    tab.toggleSelected(tab.visibleTodos()[1].id);
    shoot(window.get(), QStringLiteral("todos-selecting"));
    tab.toggleSelecting();
    tab.setKanban(true);
    shootThree(window.get(), QStringLiteral("todos-board"));
    tab.setKanban(false);
    tab.setFilter({CalendarTodoScope::inbox(), QStringLiteral("overdue"), QStringLiteral("P4"), {}});
    shoot(window.get(), QStringLiteral("todos-no-match"));
    // The list has to be full again, as visibleTodos()[2] below needs at least three entries.
    tab.setFilter({});
    tab.openAdd();
    shoot(tab.sheet(), QStringLiteral("todos-add-sheet"));
    tab.sheet()->close();
    page->model()->setEditing(tab.visibleTodos()[2]);
    ASSERT_TRUE(waitFor([&] { return tab.detailSheet() != nullptr; }));
    shoot(tab.detailSheet(), QStringLiteral("todos-detail-sheet"));
    tab.detailSheet()->close();
    tab.setSidebarCollapsed(true);
    shoot(window.get(), QStringLiteral("todos-sidebar-hidden"));
}

} // namespace
} // namespace qor::test
