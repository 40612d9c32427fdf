// The calendar's model on a real library: loads, changes with their problem text and undo
// record, and writes of the same value that notify nobody.
#include "calendarpage/CalendarPageModel.h"

#include "guitesting/OpenedLibraryTest.h"
#include "guitesting/TestSupport.h"

#include <calendar/CalendarReminderList.h>
#include <cards/DocumentCard.h>
#include <store/money/DueEventStore.h>
#include <store/records/ManualEventStore.h>
#include <store/records/TodoStore.h>

#include <QSignalSpy>
#include <QTest>

namespace qor::test {
namespace {

// Each test starts with two manual events in the opened library and a new model over the shared
// AppTasks, so results from one test don't carry into the next. The tests rely on the dates: Rent
// on the 1st sorts before Gym on the 5th, which makes Rent value[0] and Gym value[1].
class CalendarPageModelTest : public OpenedLibraryTest {
protected:
    // The base runs first because it opens the library that store writes to here. Both events are
    // written before the model exists, so its first load finds them.
    void SetUp() override {
        OpenedLibraryTest::SetUp();
        gym = store->manualEvents().addManualEvent({0, "Gym", "2026-03-05", std::nullopt, ""});
        rent = store->manualEvents().addManualEvent({0, "Rent", "2026-03-01", 120000, ""});
        model = std::make_unique<CalendarPageModel>(AppTasks::shared());
    }
    // The model goes before the library it reads from. The base's own teardown runs only while
    // AppTasks still has a library.
    void TearDown() override {
        model.reset();
        if (AppTasks::shared().hasLibrary()) OpenedLibraryTest::TearDown();
    }
    // The spy is attached before load() so the signal can't slip by between the call and the wait.
    // A failed ASSERT returns from this helper only, and the test body carries on.
    void loaded() {
        QSignalSpy changed(model.get(), &CalendarPageModel::eventsChanged);
        model->load();
        ASSERT_TRUE(changed.wait(10000));
    }
    // Waits for the reload a change starts.
    void changedBy(const std::function<void()>& change) {
        QSignalSpy changed(model.get(), &CalendarPageModel::eventsChanged);
        change();
        ASSERT_TRUE(changed.wait(10000));
    }

    std::unique_ptr<CalendarPageModel> model;
    std::int64_t gym = 0, rent = 0;
};

TEST_F(CalendarPageModelTest, ACompletionOffersItsUndoAndTheUndoTakesItBack) {
    loaded();
    ASSERT_TRUE(model->events().loaded());
    ASSERT_EQ(model->events().value.size(), 2u);
    // By day: Rent on the 1st first.
    EXPECT_EQ(model->events().value[0].title, "Rent");
    // A copy, since each change below reloads the list it came from. It keeps the pending status
    // it had here.
    const CalendarEvent event = model->events().value[0];
    changedBy([&] { model->setStatus(EventStatus::completed, {event}); });
    ASSERT_TRUE(model->undoable());
    EXPECT_EQ(model->undoable()->text, "Completed \u201CRent\u201D.");
    EXPECT_EQ(model->events().value[0].status(), EventStatus::completed);
    // Copied out first, because applying the undo empties undoable().
    const CalendarUndo undo = *model->undoable();
    changedBy([&] { model->apply(undo); });
    EXPECT_FALSE(model->undoable());
    EXPECT_EQ(model->events().value[0].status(), EventStatus::pending);
    // Reopening makes no record.
    changedBy([&] { model->setStatus(EventStatus::pending, {event}); });
    // The event was already pending again after the undo, yet the call above still reloads, as
    // changedBy waits for that signal.
    EXPECT_FALSE(model->undoable());
}

TEST_F(CalendarPageModelTest, AFailedChangeShowsItsProblemAndOffersNoUndo) {
    loaded();
    const CalendarEvent event = model->events().value[0];
    // The store fails under the task layer: the write meets "The library is locked.".
    store->close();
    changedBy([&] { model->setStatus(EventStatus::completed, {event}); });
    // The store's errors speak for themselves: a locked library says so rather than the fallback.
    EXPECT_EQ(model->problem(), "The library is locked.");
    EXPECT_FALSE(model->undoable());
    // The reload that follows the failed write meets the closed store too, so the events end in
    // the failed phase with the same text.
    EXPECT_EQ(model->events().phase, CalendarLoad<std::vector<CalendarEvent>>::Phase::failed);
    EXPECT_EQ(model->events().failure, "The library is locked.");
}

TEST_F(CalendarPageModelTest, ASuccessfulChangeClearsAnEarlierProblemAndSameValuesNotifyNobody) {
    loaded();
    QSignalSpy problems(model.get(), &CalendarPageModel::problemChanged);
    model->setProblem(QStringLiteral("Older"));
    model->setProblem(QStringLiteral("Older"));
    EXPECT_EQ(problems.size(), 1);
    // value[1] is Gym, due on the 5th and snoozed to the 4th. The success also clears "Older".
    changedBy([&] { model->snooze(model->events().value[1], std::string("2026-03-04")); });
    EXPECT_FALSE(model->problem());
    // The state of a manual event is kept under its negated id together with its due day, hence
    // -gym.
    EXPECT_EQ(store->dueEvents().eventStates().at({-gym, "2026-03-05"}).snoozedUntil, "2026-03-04");

    const std::int64_t id = store->todos().addTodo("Call", std::nullopt, Todo::Priority::p2, "2026-03-03", "");
    QSignalSpy todos(model.get(), &CalendarPageModel::todosChanged);
    model->loadTodos();
    ASSERT_TRUE(todos.wait(10000));
    const Todo todo = model->todos().value.todos.at(0);
    EXPECT_EQ(todo.id, id);
    QSignalSpy editing(model.get(), &CalendarPageModel::editingChanged);
    model->setEditing(todo);
    model->setEditing(todo);
    EXPECT_EQ(editing.size(), 1);
    model->setTodoPriority(todo, Todo::Priority::p2);
    QTest::qWait(200);
    EXPECT_EQ(todos.size(), 1);
    model->toggleTodo(todo);
    ASSERT_TRUE(todos.wait(10000));
    EXPECT_TRUE(model->todos().value.todos.at(0).isDone());
    EXPECT_EQ(model->todos().value.todos.at(0).title, "Call");
}

TEST_F(CalendarPageModelTest, RemindersArePlannedOnceBothLoadsAreIn) {
    int planned = 0;
    // Records how many events the plan was handed; planned stays 0 until the callback runs.
    model->scheduleReminders = [&](const std::vector<CalendarEvent>& events, const std::vector<Todo>&) {
        planned = int(events.size());
    };
    loaded();
    EXPECT_EQ(planned, 0);
    QSignalSpy todos(model.get(), &CalendarPageModel::todosChanged);
    model->loadTodos();
    ASSERT_TRUE(todos.wait(10000));
    EXPECT_EQ(planned, 2);
}

} // namespace
} // namespace qor::test
