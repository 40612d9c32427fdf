#pragma once

// The to-dos family of the store: to-dos and their projects. A to-do id is never given out twice.

#include "records/Todo.h"
#include "store/core/StoreCore.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qor {

class TodoStore {
public:
    explicit TodoStore(StoreCore& core);
    TodoStore(const TodoStore&) = delete;
    TodoStore& operator=(const TodoStore&) = delete;

    std::vector<Todo> todos();
    std::int64_t addTodo(const std::string& title, std::optional<std::int64_t> projectID, Todo::Priority priority,
                         const std::optional<std::string>& dueDate, const std::string& detail);
    void updateTodo(const Todo& todo);
    // Deletes the todo with its reminders in the bell.
    void deleteTodo(std::int64_t todoID);
    std::vector<TodoProject> todoProjects();
    std::int64_t createTodoProject(const std::string& name);
    void deleteTodoProject(std::int64_t projectID);

private:
    StoreCore& core_;
};

} // namespace qor
