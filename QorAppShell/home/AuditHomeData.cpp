/*
 * Gathers what the home page shows from the import store in one pass, then answers the counts and
 * lists from that copy. load does the reading; the const methods after it touch no store, so they
 * can be asked again as time moves on without another read. Day arithmetic goes through daysUntil
 * and calendarEventHorizon, with now handed in by the caller.
 */
#include "home/AuditHomeData.h"

#include "helpers/CalendarLogic.h"

#include <base/HomeCurrency.h>
#include <calendar/CalendarFetch.h>
#include <findings/AnomalyFindings.h>
#include <ledger/SharedLedgerRows.h>
#include <store/ImportStore.h>
#include <store/documents/DocumentStore.h>
#include <store/records/TodoStore.h>
#include <store/documents/LibraryRowStore.h>

#include <algorithm>

namespace qor {
namespace {

constexpr std::size_t listLength = 5;
constexpr qint64 upcomingDays = 14;

template <class T>
std::vector<T> firstFive(std::vector<T> items) {
    if (items.size() > listLength) items.resize(listLength);
    return items;
}

// A covered line needs review while no import is tied to it; its category isn't looked at. Any
// other row needs review while it has no category.
bool needsReview(const LedgerTransaction& txn) {
    if (txn.covered) return !txn.covered->importID;
    return !txn.category;
}

} // namespace

AuditHomeData AuditHomeData::load(ImportStore& store, CalendarClock::time_point now) {
    AuditHomeData data;
    data.events = CalendarModel::dueEvents(store, now);
    // The anomalies are over the rows without covered lines, which the read holds apart: no copy.
    const std::shared_ptr<const LedgerRows> transactions = sharedLedgerRows(store);
    // Works on the shared rows in place: transactions keeps them alive until load returns, and the
    // findings are reduced to a count before that.
    const AnomalyFindings findings =
        AnomalyFindings::of(store, transactions->uncovered, calendarDayString(now), HomeCurrency::cachedCode());
    data.rows = store.rows().libraryRows("");
    for (Todo& todo : store.todos().todos())
        if (!todo.isDone()) data.todos.push_back(std::move(todo));
    data.toReview = std::count_if(transactions->uncovered.begin(), transactions->uncovered.end(), needsReview) +
                    std::count_if(transactions->covered.begin(), transactions->covered.end(), needsReview);
    data.anomalies = static_cast<std::int64_t>(findings.open().size());
    return data;
}

std::vector<LibraryRow> AuditHomeData::recent() const {
    std::vector<LibraryRow> saved;
    for (const LibraryRow& row : rows)
        if (row.savedAt) saved.push_back(row);
    std::stable_sort(saved.begin(), saved.end(), [](const LibraryRow& a, const LibraryRow& b) {
        return *a.savedAt != *b.savedAt ? *a.savedAt > *b.savedAt : a.id > b.id;
    });
    return firstFive(std::move(saved));
}

std::int64_t AuditHomeData::missingDates() const {
    return std::count_if(rows.begin(), rows.end(),
                         [](const LibraryRow& r) { return r.status == ImportStatus::saved && !r.date; });
}

std::int64_t AuditHomeData::duplicates() const {
    return std::count_if(rows.begin(), rows.end(), [](const LibraryRow& r) { return r.duplicateOf.has_value(); });
}

std::int64_t AuditHomeData::overdueTodos(const QDateTime& now) const {
    return std::count_if(todos.begin(), todos.end(), [&](const Todo& todo) {
        if (!todo.dueDate) return false;
        // Due today gives 0 and isn't overdue; yesterday gives -1 and is. A due day that gives no
        // number counts as not overdue.
        const auto days = daysUntil(QString::fromStdString(*todo.dueDate), now);
        return days && *days < 0;
    });
}

std::int64_t AuditHomeData::dueThisWeek(const QDateTime& now) const {
    return std::count_if(events.begin(), events.end(), [&](const CalendarEvent& event) {
        const CalendarEventHorizon horizon = calendarEventHorizon(QString::fromStdString(event.dueDate), now);
        return horizon == CalendarEventHorizon::today || horizon == CalendarEventHorizon::thisWeek;
    });
}

// An event marked expiry is left out here, while dueThisWeek counts it like the others.
std::int64_t AuditHomeData::overdueEvents(const QDateTime& now) const {
    return std::count_if(events.begin(), events.end(), [&](const CalendarEvent& event) {
        return !event.expiry &&
               calendarEventHorizon(QString::fromStdString(event.dueDate), now) == CalendarEventHorizon::overdue;
    });
}

std::vector<CalendarEvent> AuditHomeData::upcoming(const QDateTime& now) const {
    std::vector<CalendarEvent> soon;
    for (const CalendarEvent& event : events) {
        if (!calendarDate(QString::fromStdString(event.dueDate))) continue;
        const auto days = daysUntil(QString::fromStdString(event.dueDate), now);
        // With today the 1st, an event on the 15th is 14 days off and stays, one on the 16th is
        // dropped. Nothing is sorted here, so events must already be in due order for these to be
        // the next five.
        if (days && *days >= 0 && *days <= upcomingDays) soon.push_back(event);
        if (soon.size() == listLength) break;
    }
    return soon;
}

std::vector<Todo> AuditHomeData::nextTodos(const QDateTime& now) const {
    const auto overdue = [&](const Todo& todo) {
        if (!todo.dueDate) return false;
        const auto days = daysUntil(QString::fromStdString(*todo.dueDate), now);
        return days && *days < 0;
    };
    std::vector<Todo> sorted = todos;
    std::stable_sort(sorted.begin(), sorted.end(), [&](const Todo& a, const Todo& b) {
        const bool lateA = overdue(a), lateB = overdue(b);
        if (lateA != lateB) return lateA;
        if (a.priority != b.priority) return number(a.priority) < number(b.priority);
        return a.dueDate.value_or("9999") < b.dueDate.value_or("9999");
    });
    return firstFive(std::move(sorted));
}

} // namespace qor
