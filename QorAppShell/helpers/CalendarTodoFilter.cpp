#include "helpers/CalendarTodoFilter.h"

#include "appearance/TextHelpers.h"
#include "helpers/CalendarLogic.h"

namespace qor {

bool CalendarTodoScope::passes(const Todo& todo) const {
    switch (kind) {
    case Case::all:
        return true;
    case Case::inbox:
        return !todo.projectID;
    case Case::project:
        return todo.projectID == projectID;
    }
    return true;
}

bool CalendarTodoFilter::matches(const Todo& todo, const QString& trimmedSearch, const QDateTime& now) const {
    if (!scope.passes(todo)) return false;
    if (status == QStringLiteral("overdue")) {
        if (todo.isDone()) return false;
        const auto due = todo.dueDate ? std::optional(QString::fromStdString(*todo.dueDate)) : std::nullopt;
        if (calendarTodoHorizon(due, now) != CalendarTodoHorizon::overdue) return false;
    } else if (status == QStringLiteral("complete")) {
        if (!todo.isDone()) return false;
    } else if (!status.isEmpty() && todo.isDone()) {
        return false;
    }
    if (!priority.isEmpty() && priority != QStringLiteral("P%1").arg(number(todo.priority))) return false;
    if (trimmedSearch.isEmpty()) return true;
    return QString::fromStdString(todo.title).contains(trimmedSearch, Qt::CaseInsensitive) ||
           QString::fromStdString(todo.detail).contains(trimmedSearch, Qt::CaseInsensitive);
}

std::vector<Todo> CalendarTodoFilter::apply(const std::vector<Todo>& todos, const QDateTime& now) const {
    const QString trimmed = trimBlanks(search);
    std::vector<Todo> kept;
    for (const Todo& todo : todos)
        if (matches(todo, trimmed, now)) kept.push_back(todo);
    return kept;
}

CalendarTodoFilter CalendarTodoFilter::revealing(const Todo& todo, const QDateTime& now) const {
    if (matches(todo, trimBlanks(search), now)) return *this;
    CalendarTodoFilter wide{scope, {}, {}, {}};
    if (wide.matches(todo, {}, now)) return wide;
    wide.scope = CalendarTodoScope::all();
    return wide;
}

} // namespace qor
