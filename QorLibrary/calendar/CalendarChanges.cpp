/*
 * Writes changes to calendar events into the store as one state per occurrence key. A write starts
 * from the stored state, or a pending one when there is none, alters the fields concerned and
 * saves the whole state, so the other fields survive. The single-field changes go through
 * changeEach, while writeStatus also passes a custody text for bills. setRecurrence and reschedule
 * treat the head of a series differently from a later occurrence, since the head's state carries
 * the rule.
 */
#include "calendar/CalendarChanges.h"

#include "calendar/CalendarBills.h"
#include "store/ImportStore.h"
#include "store/money/DueEventStore.h"

#include <functional>
#include <map>
#include <set>

namespace qor::CalendarModel {

namespace {

EventState storedOrFresh(const std::map<EventKey, EventState>& states, const EventKey& key) {
    const auto found = states.find(key);
    return found == states.end() ? EventState(EventStatus::pending) : found->second;
}

// Each key once, the field changed on its stored state, the state written alone.
void changeEach(ImportStore& store, const std::vector<EventKey>& keys, const std::function<void(EventState&)>& change) {
    // One reading serves the whole loop: the keys are distinct, so no write here outdates the
    // state of a key still to come.
    const std::map<EventKey, EventState> states = store.dueEvents().eventStates();
    for (const EventKey& key : std::set<EventKey>(keys.begin(), keys.end())) {
        EventState state = storedOrFresh(states, key);
        change(state);
        store.dueEvents().writeEventState(state, key);
    }
}

std::set<std::int64_t> billDocumentsOrNone(ImportStore& store) {
    std::set<std::int64_t> ids;
    // Without the bill rows no key counts as a bill and the status is still written.
    try {
        for (const LibraryRow& row : billRows(store)) ids.insert(row.id);
    } catch (const std::exception&) {
        ids.clear();
    }
    return ids;
}

// The copy has its step clamped and stops at the given day; without a rule there is nothing to
// end.
std::optional<EventRecurrence> endingOn(const std::optional<EventRecurrence>& rule, const std::string& day) {
    if (!rule) return std::nullopt;
    EventRecurrence ending = rule->clampedStep();
    ending.endDate = day;
    return ending;
}

} // namespace

void writeStatus(ImportStore& store, EventStatus status, const std::vector<CalendarEvent>& events) {
    const std::set<std::int64_t> bills = billDocumentsOrNone(store);
    std::set<EventKey> billKeys, keys;
    for (const CalendarEvent& event : events) {
        keys.insert(event.occurrenceKey());
        // Custody concerns the bill's own occurrence. An expiry, or a repeat whose key differs
        // from the state key, gets its status without a custody text.
        if (bills.count(event.id) && !event.expiry && event.occurrenceKey() == event.stateKey())
            billKeys.insert(event.occurrenceKey());
    }
    const std::map<EventKey, EventState> states = store.dueEvents().eventStates();
    for (const EventKey& key : keys) {
        EventState state = storedOrFresh(states, key);
        // This has to be read before the status is overwritten below, or a change could not be
        // told from a repeat of the same status.
        const bool wasCompleted = state.status == EventStatus::completed;
        const bool completes = status == EventStatus::completed;
        state.status = status;
        if (completes) state.paidBy.reset();
        std::optional<std::string> custody;
        // Custody is passed only when completion flips. Pending to completed gives the paid text,
        // completed to pending the unpaid text, and pending to dismissed or completed to completed
        // gives none.
        if (billKeys.count(key) && wasCompleted != completes)
            custody = std::string(completes ? billMarkedPaid : billMarkedUnpaid);
        store.dueEvents().saveEventState(state, key, custody);
    }
}

std::optional<CalendarUndo> setStatus(ImportStore& store, EventStatus status,
                                      const std::vector<CalendarEvent>& events) {
    writeStatus(store, status, events);
    // An open status needs no undo record, but it has been written by now all the same.
    if (isOpen(status)) return std::nullopt;
    return CalendarUndo(status, events);
}

// An empty day removes the snooze.
void writeSnooze(ImportStore& store, const EventKey& key, const std::optional<std::string>& day) {
    changeEach(store, {key}, [&](EventState& state) { state.snoozedUntil = day; });
}

void writeReschedule(ImportStore& store, const EventKey& key, const std::optional<std::string>& day) {
    changeEach(store, {key}, [&](EventState& state) { state.rescheduledTo = day; });
}

void writePriority(ImportStore& store, std::optional<std::int64_t> priority, const std::vector<EventKey>& keys) {
    changeEach(store, keys, [&](EventState& state) { state.priority = priority; });
}

void writeRemindDays(ImportStore& store, std::optional<std::int64_t> days, const std::vector<EventKey>& keys) {
    changeEach(store, keys, [&](EventState& state) { state.remindDays = days; });
}

bool setRecurrence(ImportStore& store, const std::optional<EventRecurrence>& rule, const CalendarEvent& event) {
    if (rule == event.recurrence) return false;
    const EventKey series = event.seriesKey(), occurrence = event.occurrenceKey();
    const std::map<EventKey, EventState> states = store.dueEvents().eventStates();
    // At the head the old and the new rule belong to the same state, so a single write is enough.
    if (occurrence == series) {
        EventState state = storedOrFresh(states, series);
        // Taking the rule away ends it here: the days before keep their repeats.
        state.recurrence = rule ? rule : endingOn(event.recurrence, series.dueDate);
        store.dueEvents().writeEventState(state, series);
        return true;
    }
    // A later occurrence splits the series. With a weekly rule from 2024-03-01 changed to monthly
    // at 2024-03-15, the head keeps the weekly rule ending on 2024-03-15 and the state of that day
    // holds the monthly one.
    if (event.recurrence) {
        EventState head = storedOrFresh(states, series);
        head.recurrence = endingOn(event.recurrence, occurrence.dueDate);
        store.dueEvents().writeEventState(head, series);
    }
    // Removing the rule at a later occurrence is complete once the head's rule has its end.
    if (!rule) return true;
    EventState state = storedOrFresh(states, occurrence);
    state.recurrence = rule;
    store.dueEvents().writeEventState(state, occurrence);
    return true;
}

void reschedule(ImportStore& store, const CalendarEvent& event, const std::string& day) {
    // The key uses the day within the series, not the day shown, so an occurrence that was moved
    // before is still found.
    const std::string& base = event.seriesDate();
    const std::optional<std::string> newDay = day == base ? std::nullopt : std::optional(day);
    const EventKey occurrence{event.id, base};
    // The head of a repeating series moves with its rule and its anchor, falling back to the state
    // key's day when the anchor is empty. Anything else moves alone.
    if (occurrence == event.seriesKey() && event.recurrence) {
        store.dueEvents().rescheduleSeries(occurrence, newDay, *event.recurrence,
                                           event.anchor.empty() ? event.stateKey().dueDate : event.anchor);
        return;
    }
    writeReschedule(store, occurrence, newDay);
}

} // namespace qor::CalendarModel
