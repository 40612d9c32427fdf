#pragma once

// Which todos the todo list and board show: the scope of the project sidebar and the filter bar's
// status, priority and search, with the widening that brings one todo into view. Pure.

#include <records/Todo.h>

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <vector>

namespace qor {

struct CalendarTodoScope {
    enum class Case { project, all, inbox };
    Case kind = Case::all;
    std::int64_t projectID = 0; // of a project scope only

    static CalendarTodoScope all() { return {}; }
    static CalendarTodoScope inbox() { return {Case::inbox, 0}; }
    static CalendarTodoScope project(std::int64_t id) { return {Case::project, id}; }
    bool operator==(const CalendarTodoScope& other) const {
        return kind == other.kind && (kind != Case::project || projectID == other.projectID);
    }
    bool passes(const Todo& todo) const;
};

struct CalendarTodoFilter {
    CalendarTodoScope scope;
    QString status;   // empty, "open", "overdue" or "complete"; any other text counts as "open"
    QString priority; // empty, or "P1" to "P4"
    QString search;
    bool operator==(const CalendarTodoFilter&) const = default;

    // The todos that pass, in their given order.
    std::vector<Todo> apply(const std::vector<Todo>& todos, const QDateTime& now) const;
    bool matches(const Todo& todo, const QString& trimmedSearch, const QDateTime& now) const;
    // This filter when it lists the todo, else the scope alone, else every todo.
    CalendarTodoFilter revealing(const Todo& todo, const QDateTime& now) const;
};

} // namespace qor
