#include "testing/DocumentStoreTestSupport.h"
#include "base/StoreTime.h"
#include "store/records/NotificationStore.h"
#include "store/records/TodoStore.h"

namespace qor::test {
namespace {

using P = Todo::Priority;

class TodoTest : public DocumentStoreTest {
protected:
    // Takes priority, due day and project in another order than addTodo() and leaves the detail
    // empty. Returns the new id.
    std::int64_t add(const std::string& title, P priority = P::p4, std::optional<std::string> due = std::nullopt,
                     std::optional<std::int64_t> project = std::nullopt) {
        return store->todos().addTodo(title, project, priority, due, "");
    }
    void remind(std::int64_t todo, const std::string& suffix = "") {
        ASSERT_TRUE(store->bell().notify(BellNotification::Kind::reminder, "Reminder", "", std::nullopt,
                                         "reminder:calendar.todo." + std::to_string(todo) + suffix));
    }
    std::vector<std::string> titles() {
        std::vector<std::string> list;
        for (const Todo& todo : store->todos().todos()) list.push_back(todo.title);
        return list;
    }
};

TEST_F(TodoTest, IdsAreNeverGivenOutTwice) {
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(add("t"), i);
    store->todos().deleteTodo(3);
    EXPECT_EQ(add("t"), 4);
    for (std::int64_t id : {1, 2, 4}) store->todos().deleteTodo(id);
    EXPECT_EQ(add("t"), 5);

    const auto project = store->todos().createTodoProject("Move");
    for (int i = 0; i < 3; ++i) add("p", P::p4, std::nullopt, project);
    store->todos().deleteTodoProject(project);
    EXPECT_EQ(value("SELECT count(*) FROM todos WHERE title = 'p'"), 0);
    // The three project to-dos took 6, 7 and 8, and deleting them with their project does not free
    // those ids.
    EXPECT_EQ(add("t"), 9);
}

TEST_F(TodoTest, ALibraryFromBeforeTheIdTableContinuesAfterItsHighestTodo) {
    // The schema step seeded todo_ids with the highest id present then; the todo went later.
    execute("INSERT INTO todos (id, title, created_at) VALUES (12, 'old', 0)");
    execute("UPDATE todo_ids SET last = 12");
    execute("DROP TRIGGER todos_keep_last_id");
    execute("DELETE FROM todos");
    EXPECT_EQ(add("new"), 13);
}

TEST_F(TodoTest, OpenTodosByPriorityAndDayThenDoneOnesNewestFirst) {
    const double now = secondsSince1970();
    add("open p2 due 04-01", P::p2, "2025-04-01");
    add("open p1 without day", P::p1);
    add("open p1 due 05-01", P::p1, "2025-05-01");
    // The done rows have priority 1 and still come after the open p2 one, so being open outranks
    // priority. The two from yesterday share one completion time and b is inserted first, which
    // shows that the tie is not settled by title.
    for (auto [title, at] : std::vector<std::pair<std::string, double>>{
             {"done last week", now - 7 * 86400}, {"done yesterday b", now - 86400}, {"done yesterday a", now - 86400}})
        execute("INSERT INTO todos (title, priority, completed_at, created_at) VALUES (?1, 1, ?2, 0)", {title, at});
    EXPECT_EQ(titles(), (std::vector<std::string>{"open p1 due 05-01", "open p1 without day", "open p2 due 04-01",
                                                  "done yesterday b", "done yesterday a", "done last week"}));
}

TEST_F(TodoTest, StoredPrioritiesOutsideOneToThreeReadAsP4) {
    // SQLite stores the text 'high' and 'x' in these columns, so reading has to cope with wrong
    // types as well as wrong numbers. Row e shows that a bad created_at does not spoil a valid
    // priority.
    execute("INSERT INTO todos (id, title, priority, created_at) VALUES (1, 'a', 0, 0), (2, 'b', 7, 0),\n"
            "(3, 'c', -1, 0), (4, 'd', 'high', 0), (5, 'e', 3, 'x')");
    std::map<std::string, P> read;
    for (const Todo& todo : store->todos().todos()) read[todo.title] = todo.priority;
    EXPECT_EQ(read, (std::map<std::string, P>{{"a", P::p4}, {"b", P::p4}, {"c", P::p4}, {"d", P::p4}, {"e", P::p3}}));
    // The conversion itself reports an unknown number as nullopt; falling back to p4 happens when
    // a row is read.
    EXPECT_EQ(todoPriority(0), std::nullopt);
    EXPECT_EQ(todoPriority(5), std::nullopt);
    EXPECT_EQ(todoPriority(2), P::p2);
}

TEST_F(TodoTest, DeletingATodoTakesItsRemindersAndNoOtherTodos) {
    // With 41 to-dos both 4 and 41 exist. The source for 41 starts with the one for 4, so deleting
    // by a bare prefix would take the wrong reminders too.
    for (int i = 0; i < 41; ++i) add("t");
    remind(4);
    remind(4, "@2025-05-01");
    remind(41);
    remind(41, "@2025-05-01");
    store->todos().deleteTodo(4);
    EXPECT_EQ(rows("SELECT source FROM notifications ORDER BY source"),
              (SQLRows{{"reminder:calendar.todo.41"}, {"reminder:calendar.todo.41@2025-05-01"}}));

    const auto project = store->todos().createTodoProject("Zeta");
    const auto a = add("a", P::p4, std::nullopt, project);
    const auto b = add("b", P::p4, std::nullopt, project);
    remind(a);
    remind(b, "@2025-06-01");
    store->todos().deleteTodoProject(project);
    // The two left are those of to-do 41; both forms of source went with the project's to-dos.
    EXPECT_EQ(value("SELECT count(*) FROM notifications"), 2);
}

TEST_F(TodoTest, ProjectsCountOpenTodosInPlainTextOrder) {
    const auto alpha = store->todos().createTodoProject("alpha");
    const auto zeta = store->todos().createTodoProject("Zeta");
    add("open", P::p4, std::nullopt, alpha);
    const auto done = add("done", P::p4, std::nullopt, alpha);
    // Both to-dos are open p4 without a day, so position 1 depends on the order of adding. The
    // ASSERT below stops the test if that changes.
    Todo finished = store->todos().todos()[1];
    ASSERT_EQ(finished.id, done);
    finished.completedAt = 5;
    store->todos().updateTodo(finished);
    // Plain text order puts "Zeta" before "alpha" because capital letters have lower codes than
    // small ones. The done to-do is left out of alpha's count of 1.
    EXPECT_EQ(store->todos().todoProjects(), (std::vector<TodoProject>{{zeta, "Zeta", 0}, {alpha, "alpha", 1}}));
}

TEST_F(TodoTest, UpdatesRewriteEverythingButTheCreationTime) {
    const auto id = store->todos().addTodo("Pay rent", std::nullopt, P::p2, "2025-05-01", "détail");
    Todo todo = store->todos().todos()[0];
    const double created = todo.createdAt;
    todo.title = "Pay rent — May";
    todo.dueDate.reset();
    todo.completedAt = 100;
    // This value must be ignored by updateTodo(): the row read back is compared with the time
    // saved in created.
    todo.createdAt = 1;
    store->todos().updateTodo(todo);
    // Setting and then clearing the completion time shows that an empty optional overwrites the
    // stored value instead of leaving it alone.
    todo.completedAt.reset();
    store->todos().updateTodo(todo);
    const Todo read = store->todos().todos()[0];
    EXPECT_EQ(read, (Todo{id, std::nullopt, "Pay rent — May", "détail", P::p2, std::nullopt, std::nullopt, created}));
    EXPECT_EQ(value("SELECT count(*) FROM todos WHERE due_date IS NULL AND completed_at IS NULL"), 1);
}

} // namespace
} // namespace qor::test
