#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qor {

// A todo of the calendar's list; times are seconds since 1970.
struct Todo {
    enum class Priority { p1 = 1, p2 = 2, p3 = 3, p4 = 4 };

    std::int64_t id = 0;
    std::optional<std::int64_t> projectID;
    std::string title;
    std::string detail;
    Priority priority = Priority::p4;
    std::optional<std::string> dueDate; // yyyy-MM-dd
    std::optional<double> completedAt;
    double createdAt = 0;

    bool isDone() const { return completedAt.has_value(); }
    bool operator==(const Todo&) const = default;
};

inline constexpr Todo::Priority allTodoPriorities[] = {Todo::Priority::p1, Todo::Priority::p2, Todo::Priority::p3,
                                                       Todo::Priority::p4};

inline std::int64_t number(Todo::Priority priority) { return static_cast<std::int64_t>(priority); }

// The priority of 1 to 4; none for any other number.
inline std::optional<Todo::Priority> todoPriority(std::int64_t number) {
    if (number < 1 || number > 4) return std::nullopt;
    return static_cast<Todo::Priority>(number);
}

struct TodoProject {
    std::int64_t id = 0;
    std::string name;
    std::int64_t todoCount = 0; // open todos
    bool operator==(const TodoProject&) const = default;
};

} // namespace qor
