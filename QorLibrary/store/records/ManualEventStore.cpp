// Due events entered by hand. Their states live in manual_event_states under the event's id.

#include "store/records/ManualEventStore.h"
#include "store/cards/CardStore.h"
#include "store/cards/EventStateStore.h"
#include "base/StoreTime.h"

namespace qor {

// Stores due events entered by hand and keeps their states attached when an event changes its day.
// States are found by event and due date together, so an edit first reads the stored day, carries
// the states over if the day differs, and only then writes the new values. These steps share one
// transaction, so event and states can't end up on different days. Adding, listing and deleting
// are single statements.
ManualEventStore::ManualEventStore(StoreCore& core) : core_(core) {}

std::vector<ManualEvent> ManualEventStore::manualEvents() {
    const SQLRows rows = core_.database().withConnection([](const SQLConnection& c) {
        return c.query("SELECT id, title, due_date, cents, notes FROM manual_events ORDER BY id");
    });
    std::vector<ManualEvent> list;
    for (const SQLRow& row : rows)
        list.push_back({row[0].intValue().value_or(0), row[1].textValue().value_or(""), row[2].textValue().value_or(""),
                        row[3].intValue(), row[4].textValue().value_or("")});
    return list;
}

std::int64_t ManualEventStore::addManualEvent(const ManualEvent& event) {
    const SQLRows rows = core_.database().withConnection([&](const SQLConnection& c) {
        // RETURNING hands back the id from the insert itself, so no second query or transaction is
        // needed. An event without an amount stores NULL in cents.
        return c.query("INSERT INTO manual_events (title, due_date, cents, notes, created_at)\n"
                       "VALUES (?1, ?2, ?3, ?4, ?5) RETURNING id",
                       {event.title, event.dueDate, SQLValue(event.cents), event.notes, secondsSince1970()});
    });
    return rows.empty() ? 0 : rows[0][0].intValue().value_or(0);
}

void ManualEventStore::updateManualEvent(const ManualEvent& event) {
    core_.database().transaction([&](const SQLConnection& c) {
        // Must come before the UPDATE below, which overwrites the old day. An unknown id gives no
        // day, so nothing is carried and that UPDATE matches no row.
        const SQLRows stored = c.query("SELECT due_date FROM manual_events WHERE id = ?1", {event.id});
        const auto day = stored.empty() ? std::nullopt : stored[0][0].textValue();
        if (day && *day != event.dueDate) {
            // The states follow the event to its new day, without the reschedule that asked for it.
            EventStateStore::carryEventStates(c, event.eventKeyID(), *day, event.eventKeyID(), event.dueDate, false);
            // Runs after the carry, because it looks for the states under the new due date.
            c.execute("UPDATE manual_event_states SET rescheduled_to = NULL WHERE event_id = ?1 AND due_date = ?2",
                      {event.id, event.dueDate});
        }
        c.execute("UPDATE manual_events SET title = ?1, due_date = ?2, cents = ?3, notes = ?4 WHERE id = ?5",
                  {event.title, event.dueDate, SQLValue(event.cents), event.notes, event.id});
    });
}

void ManualEventStore::deleteManualEvent(std::int64_t eventID) {
    core_.database().withConnection(
        [&](const SQLConnection& c) { c.execute("DELETE FROM manual_events WHERE id = ?1", {eventID}); });
}

} // namespace qor
