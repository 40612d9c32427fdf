#pragma once

// The home page's snapshot of the library: every document, the calendar's open events that are
// not snoozed past today, the todos not done, and two counts from the books. One load reads it on
// the library lane; the counts and lists the page shows are plain functions of it and of the time
// the caller passes.

#include <calendar/CalendarEvent.h>
#include <records/Todo.h>
#include <store/documents/LibraryRow.h>

#include <QDateTime>
#include <cstdint>
#include <vector>

namespace qor {

class ImportStore;

struct AuditHomeData {
    std::vector<LibraryRow> rows;
    std::vector<CalendarEvent> events;
    std::vector<Todo> todos;
    std::int64_t toReview = 0;
    std::int64_t anomalies = 0;

    // Library work; the first failing read ends it with that read's error. now decides today,
    // for the snoozes and the anomalies.
    static AuditHomeData load(ImportStore& store, CalendarClock::time_point now);

    // At most five documents with a saved time, the latest first, ties by the higher id.
    std::vector<LibraryRow> recent() const;
    std::int64_t missingDates() const;
    std::int64_t duplicates() const;
    std::int64_t overdueTodos(const QDateTime& now) const;
    std::int64_t dueThisWeek(const QDateTime& now) const;
    std::int64_t overdueEvents(const QDateTime& now) const;
    // At most five events due from today to the fourteenth day after it, in the calendar's order.
    std::vector<CalendarEvent> upcoming(const QDateTime& now) const;
    // At most five todos: overdue first, then by priority, then by due day with undated ones last.
    std::vector<Todo> nextTodos(const QDateTime& now) const;
};

} // namespace qor
