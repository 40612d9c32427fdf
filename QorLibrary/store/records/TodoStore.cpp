// Todos and their projects. Ids are never given out twice: todo_ids keeps the highest id ever deleted.

#include "store/records/TodoStore.h"
#include "records/BellNotification.h"
#include "base/StoreTime.h"

namespace qor {

namespace {

void deleteReminders(const SQLConnection& c, std::int64_t todoID) {
    c.execute(std::string("DELETE FROM notifications WHERE ") + notificationSourceClause,
              {"reminder:calendar.todo." + std::to_string(todoID)});
}

Todo todoOf(const SQLRow& row) {
    return {row[0].intValue().value_or(0),
            row[1].intValue(),
            row[2].textValue().value_or(""),
            row[3].textValue().value_or(""),
            todoPriority(row[4].intValue().value_or(4)).value_or(Todo::Priority::p4),
            row[5].textValue(),
            row[6].doubleValue(),
            row[7].doubleValue().value_or(0)};
}

} // namespace

TodoStore::TodoStore(StoreCore& core) : core_(core) {}

std::vector<Todo> TodoStore::todos() {
    const SQLRows rows = core_.database().withConnection([](const SQLConnection& c) {
        // Open to-dos come first, by priority, then dated before undated, then by due date. The IS
        // NULL term is needed because SQLite sorts nulls first. For completed rows each CASE is
        // null, so they tie there and fall through to completed_at, latest first. The id settles
        // what is still equal.
        return c.query("SELECT id, project_id, title, detail, priority, due_date, completed_at, created_at\n"
                       "FROM todos ORDER BY completed_at IS NOT NULL,\n"
                       "CASE WHEN completed_at IS NULL THEN priority END,\n"
                       "CASE WHEN completed_at IS NULL THEN due_date IS NULL END,\n"
                       "CASE WHEN completed_at IS NULL THEN due_date END,\n"
                       "completed_at DESC, id");
    });
    std::vector<Todo> list;
    for (const SQLRow& row : rows) list.push_back(todoOf(row));
    return list;
}

std::int64_t TodoStore::addTodo(const std::string& title, std::optional<std::int64_t> projectID,
                                Todo::Priority priority, const std::optional<std::string>& dueDate,
                                const std::string& detail) {
    return core_.database().transaction([&](const SQLConnection& c) {
        c.execute("INSERT INTO todos (id, project_id, title, detail, priority, due_date, created_at)\n"
                  "VALUES (max(coalesce((SELECT max(id) FROM todos), 0),\n"
                  "            coalesce((SELECT max(last) FROM todo_ids), 0)) + 1,\n"
                  "        ?1, ?2, ?3, ?4, ?5, ?6)",
                  {SQLValue(projectID), title, detail, number(priority), SQLValue(dueDate), secondsSince1970()});
        // last_insert_rowid belongs to the connection, so it is read inside the same transaction,
        // before another insert can change it.
        const SQLRows rows = c.query("SELECT last_insert_rowid()");
        return rows.empty() ? 0 : rows[0][0].intValue().value_or(0);
    });
}

void TodoStore::updateTodo(const Todo& todo) {
    core_.database().withConnection([&](const SQLConnection& c) {
        c.execute("UPDATE todos SET project_id = ?2, title = ?3, detail = ?4, priority = ?5, due_date = ?6,\n"
                  "completed_at = ?7 WHERE id = ?1",
                  {todo.id, SQLValue(todo.projectID), todo.title, todo.detail, number(todo.priority),
                   SQLValue(todo.dueDate), SQLValue(todo.completedAt)});
    });
}

void TodoStore::deleteTodo(std::int64_t todoID) {
    core_.database().transaction([&](const SQLConnection& c) {
        deleteReminders(c, todoID);
        c.execute("DELETE FROM todos WHERE id = ?1", {todoID});
    });
}

std::vector<TodoProject> TodoStore::todoProjects() {
    const SQLRows rows = core_.database().withConnection([](const SQLConnection& c) {
        // Counts open to-dos only; a project without any is still listed, with 0.
        return c.query("SELECT p.id, p.name, (SELECT count(*) FROM todos t\n"
                       "WHERE t.project_id = p.id AND t.completed_at IS NULL) FROM todo_projects p ORDER BY p.name");
    });
    std::vector<TodoProject> list;
    for (const SQLRow& row : rows)
        list.push_back({row[0].intValue().value_or(0), row[1].textValue().value_or(""), row[2].intValue().value_or(0)});
    return list;
}

std::int64_t TodoStore::createTodoProject(const std::string& name) {
    return core_.database().transaction([&](const SQLConnection& c) {
        c.execute("INSERT INTO todo_projects (name) VALUES (?1)", {name});
        const SQLRows rows = c.query("SELECT last_insert_rowid()");
        return rows.empty() ? 0 : rows[0][0].intValue().value_or(0);
    });
}

void TodoStore::deleteTodoProject(std::int64_t projectID) {
    core_.database().transaction([&](const SQLConnection& c) {
        // Runs before the project row is deleted, while project_id still leads to its to-dos.
        // Completed ones are included, since they can have reminders too.
        for (const SQLRow& row : c.query("SELECT id FROM todos WHERE project_id = ?1", {projectID}))
            if (const auto id = row[0].intValue()) deleteReminders(c, *id);
        c.execute("DELETE FROM todo_projects WHERE id = ?1", {projectID});
    });
}

} // namespace qor
