// A due event's stored states follow its day, with the later occurrences of a repeating event.

#include "store/cards/EventStateStore.h"

#include "money/EventRecurrence.h"

#include <algorithm>

namespace qor {

namespace {

// A negative id marks a manual event, whose table holds the positive number: -12 is looked up as
// event_id 12.
std::int64_t magnitude(std::int64_t id) { return id < 0 ? -id : id; }

// The same list names the target columns and the selected ones, so the two cannot drift apart. The
// id and due_date are left out because they are what changes.
const char* const stateColumns =
    "status, snoozed_until, rescheduled_to, paid_by, paid_on, paid_cents, recurrence, recurrence_interval,\n"
    "    recurrence_end, updated_at, priority, remind_days";

// The pairs of days whose states move: the event's own day, then each later occurrence that has
// a state, stepped by the rule stored with the state of the first day.
std::vector<std::pair<std::string, std::string>> carriedDays(const SQLRows& rows, const std::string& fromDate,
                                                             const std::string& toDate) {
    std::vector<std::pair<std::string, std::string>> pairs{{fromDate, toDate}};
    std::set<std::string> stored;
    const SQLRow* from = nullptr;
    for (const SQLRow& row : rows) {
        const auto day = row[0].textValue();
        if (!day) continue;
        stored.insert(*day);
        if (*day == fromDate && !from) from = &row;
    }
    const auto rule = from ? recurrenceRule((*from)[1].textValue().value_or("")) : std::nullopt;
    if (!rule) return pairs;
    // A missing, zero or negative interval counts as 1.
    const std::int64_t interval = std::max<std::int64_t>((*from)[2].intValue().value_or(1), 1);
    const auto end = (*from)[3].textValue();
    // A rule exists only if the first day was found, so the set is not empty here.
    const std::string latest = *stored.rbegin();
    // Both series are counted from their own first day. For a monthly event moved from 2024-01-10
    // to 2024-01-15 with a state on 2024-03-10, step 1 finds no state and step 2 pairs 2024-03-10
    // with 2024-03-15. If the new series ends first, the remaining states stay put.
    for (std::int64_t k = 1;; ++k) {
        const auto a = EventRecurrence::nextDate(k, fromDate, *rule, interval, end);
        if (!a || *a > latest) break;
        const auto b = EventRecurrence::nextDate(k, toDate, *rule, interval, end);
        if (!b) break;
        if (stored.count(*a)) pairs.emplace_back(*a, *b);
    }
    return pairs;
}

} // namespace

// No card and a card without any day give the same empty result.
std::optional<std::string> EventStateStore::eventDate(const SQLConnection& c, std::int64_t documentID) {
    const SQLRows rows = c.query("SELECT coalesce(due_date, date) FROM cards WHERE document_id = ?1", {documentID});
    if (rows.empty()) return std::nullopt;
    return rows[0][0].textValue();
}

// The sign of fromID alone chooses the table, so both ids must be of the same kind. Without a
// state on fromDate nothing moves, not even later occurrences.
void EventStateStore::carryEventStates(const SQLConnection& c, std::int64_t fromID, const std::string& fromDate,
                                       std::int64_t toID, const std::string& toDate, bool completedOnly) {
    if (fromID == toID && fromDate == toDate) return;
    const bool manual = fromID < 0;
    const std::string table = manual ? "manual_event_states" : "event_states";
    const std::string idColumn = manual ? "event_id" : "document_id";
    const SQLRows rows = c.query("SELECT due_date, recurrence, recurrence_interval, recurrence_end FROM " + table +
                                     " WHERE " + idColumn + " = ?1",
                                 {magnitude(fromID)});
    const bool hasFrom = std::any_of(rows.begin(), rows.end(), [&](const SQLRow& row) {
        return row[0].textValue() == std::optional<std::string>(fromDate);
    });
    if (!hasFrom) return;
    auto pairs = carriedDays(rows, fromDate, toDate);
    // Moving forward within one event, later states move first so none lands on one not yet moved.
    if (fromID == toID && fromDate < toDate) std::reverse(pairs.begin(), pairs.end());
    for (const auto& [x, y] : pairs) {
        if (magnitude(fromID) == magnitude(toID) && x == y) continue;
        // RETURNING yields a row only if the insert took place. A state already on the target day
        // wins, and the source then stays as well.
        const SQLRows moved =
            c.query("INSERT OR IGNORE INTO " + table + " (" + idColumn + ", due_date, " + stateColumns +
                        ")\nSELECT ?3, ?4, " + stateColumns + "\nFROM " + table + " WHERE " + idColumn +
                        " = ?1 AND due_date = ?2 AND (NOT ?5 OR status = 'completed')\nRETURNING due_date",
                    {magnitude(fromID), x, magnitude(toID), y, completedOnly ? 1 : 0});
        // With completedOnly the states are copied and the source rows remain; otherwise the
        // source is deleted once its copy exists.
        if (completedOnly || moved.empty()) continue;
        c.execute("DELETE FROM " + table + " WHERE " + idColumn + " = ?1 AND due_date = ?2", {magnitude(fromID), x});
    }
}

} // namespace qor
