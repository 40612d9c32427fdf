/*
 * Remembers the states events had before they were completed or dismissed and puts them back on
 * request. The constructor must get the events as they were before the change, since it takes the
 * earlier states from them. The restore reads the store afresh and writes one state after another,
 * so it builds on what is stored by then.
 */
#include "calendar/CalendarUndo.h"

#include "calendar/CalendarBills.h"
#include "calendar/CalendarChanges.h"
#include "store/ImportStore.h"
#include "store/money/DueEventStore.h"

#include <cstdio>
#include <random>

namespace qor {

namespace {

std::string randomUUID() {
    std::random_device device;
    std::uniform_int_distribution<unsigned> byte(0, 255);
    unsigned char b[16];
    for (unsigned char& c : b) c = static_cast<unsigned char>(byte(device));
    // Sets the version digit to 4 and, in the next line, the variant bits, so b[8] prints as 80 to
    // BF.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    char out[37];
    std::snprintf(out, sizeof out, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1],
                  b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return out;
}

} // namespace

CalendarUndo::CalendarUndo(EventStatus status, const std::vector<CalendarEvent>& events)
    : id(randomUUID()), events(events), status(status) {
    const std::string noun = events.size() == 1 ? "\xE2\x80\x9C" + events.front().title + "\xE2\x80\x9D"
                                                : std::to_string(events.size()) + " events";
    text = std::string(status == EventStatus::completed ? "Completed" : "Dismissed") + " " + noun + ".";
    for (const CalendarEvent& event : events) {
        const EventKey key = event.occurrenceKey();
        // An event without a state goes back to pending; of two events with one key the first
        // counts.
        states.try_emplace(key, event.state.value_or(EventState(EventStatus::pending)));
        if (!event.expiry && (event.printed.empty() || event.printed == key.dueDate)) printed.insert(key);
    }
}

void CalendarUndo::restore(ImportStore& store) const {
    const std::map<EventKey, EventState> current = store.dueEvents().eventStates();
    std::set<std::int64_t> bills;
    for (const LibraryRow& row : billRows(store)) bills.insert(row.id);
    for (const auto& [key, remembered] : states) {
        const auto now = current.find(key);
        // A state changed again since, or gone, is the person's newer word.
        if (now == current.end() || now->second.status != status) continue;
        // Starting from the stored state keeps what else it holds, such as a snooze; only status
        // and payment go back.
        EventState state = now->second;
        state.status = remembered.status;
        state.paidBy = remembered.paidBy;
        std::optional<std::string> custody;
        const bool wasCompleted = remembered.status == EventStatus::completed;
        // Custody is written only when paid turns: undoing the completion of a pending bill marks
        // it unpaid, undoing its dismissal writes none.
        if (printed.count(key) && bills.count(key.documentID) && wasCompleted != (status == EventStatus::completed))
            custody = std::string(wasCompleted ? CalendarModel::billMarkedPaid : CalendarModel::billMarkedUnpaid);
        store.dueEvents().saveEventState(state, key, custody);
    }
}

} // namespace qor
