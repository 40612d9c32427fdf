#include "calendar/CalendarDueItems.h"

#include "base/HomeCurrency.h"
#include "calendar/CalendarFetch.h"
#include "ledger/SharedLedgerRows.h"
#include "money/EventPaymentMatch.h"
#include "store/ImportStore.h"
#include "store/cards/EntityNameStore.h"
#include "store/documents/DocumentStore.h"
#include "store/records/TodoStore.h"
#include "store/documents/LibraryRowStore.h"

#include <cstdlib>

namespace qor {

namespace {

// The row is looked up by event id. An event without one, such as a manual event with its negative
// id, keeps an empty file name and no document date.
DueItem itemOf(const CalendarEvent& event, const std::map<std::int64_t, const LibraryRow*>& rows) {
    DueItem item{event.dueDate, event.title, event.isOpen() ? event.kindTitle() : "paid or done",
                 event.cents,   event.id,    "",
                 std::nullopt};
    if (const auto row = rows.find(event.id); row != rows.end()) {
        item.file = row->second->name;
        item.dated = row->second->date;
    }
    return item;
}

// An event stands for a charge when one of its names matches the merchant and its day also fits.
// With the next charge on 2024-05-12, an event due 2024-05-03 is 9 days off and fits, while one
// due 2024-05-01 is 11 days off and needs the document date test below.
bool onCalendar(const RecurringCharge& charge, const std::string& next, const CalendarEvent& event,
                const EntityResolver& resolver, const std::map<std::int64_t, std::string>& documentDates) {
    std::vector<std::string> names{event.title, event.printedName};
    for (std::string& name : resolver.namesFor(event.printedName)) names.push_back(std::move(name));
    const bool named = std::any_of(names.begin(), names.end(), [&](const std::string& name) {
        return !name.empty() && EventPaymentMatch::nameMatches(name, charge.merchant);
    });
    if (!named) return false;
    const auto apart = daysBetween(event.dueDate, next);
    if (apart && std::llabs(*apart) <= 10) return true;
    // A document dated on the day of the last charge also counts, however far its due day is from
    // the next one.
    const auto dated = documentDates.find(event.id);
    return dated != documentDates.end() && dated->second == charge.last;
}

} // namespace

std::vector<DueItem> expectedChargeItems(const std::vector<RecurringCharge>& charges,
                                         const std::vector<CalendarEvent>& events, const EntityResolver& resolver,
                                         const std::map<std::int64_t, std::string>& documentDates,
                                         CalendarClock::time_point now) {
    const std::string today = calendarDayString(now);
    const std::string cutOff = addMonths(today, -1).value_or(today);
    std::vector<DueItem> items;
    for (const RecurringCharge& charge : charges) {
        // Skips charges that have lapsed. With today 2024-06-15 the cut-off is 2024-05-15, so a
        // last charge on 2024-04-14 is dropped and one on 2024-04-15 stays.
        if (addMonths(charge.last, 1).value_or(charge.last) < cutOff) continue;
        const std::string next = charge.nextDue(today);
        const bool known = std::any_of(events.begin(), events.end(), [&](const CalendarEvent& event) {
            return onCalendar(charge, next, event, resolver, documentDates);
        });
        if (!known) items.push_back({next, charge.merchant, "expected", charge.cents, 0, "", std::nullopt});
    }
    return items;
}

std::vector<DueItem> calendarDueItems(ImportStore& store, CalendarClock::time_point now) {
    const std::vector<LibraryRow> rows = store.rows().libraryRows("");
    // The map points into rows, so rows must stay alive and unchanged while it is used.
    std::map<std::int64_t, const LibraryRow*> byID;
    for (const LibraryRow& row : rows) byID.try_emplace(row.id, &row);
    std::vector<CalendarEvent> events = CalendarModel::fetchEvents(store);
    // Dismissed events go before both uses of the list, so they are neither shown nor able to
    // cover a recurring charge.
    std::erase_if(events, [](const CalendarEvent& e) { return e.status() == EventStatus::dismissed; });
    std::vector<DueItem> items;
    for (const CalendarEvent& event : events) {
        items.push_back(itemOf(event, byID));
        for (const CalendarEvent& repeat : event.projectedRepeats(dueItemRepeats, now))
            items.push_back(itemOf(repeat, byID));
    }
    const std::shared_ptr<const std::vector<LedgerTransaction>> lines = sharedUncoveredTransactions(store);
    const EntityResolver resolver = store.entityNames().entityResolver();
    const std::vector<RecurringCharge> charges = findRecurringCharges(*lines, resolver, HomeCurrency::cachedCode());
    std::map<std::int64_t, std::string> documentDates;
    for (const LibraryRow& row : rows)
        if (row.date) documentDates.try_emplace(row.id, *row.date);
    for (DueItem& item : expectedChargeItems(charges, events, store.entityNames().entityResolver(), documentDates, now))
        items.push_back(std::move(item));
    for (const Todo& todo : store.todos().todos())
        if (!todo.isDone() && todo.dueDate)
            items.push_back({*todo.dueDate, todo.title, "todo", std::nullopt, 0, "", std::nullopt});
    return items;
}

} // namespace qor
