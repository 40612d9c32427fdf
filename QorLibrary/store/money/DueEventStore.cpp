// Due-event states: what was done about each bill or manual event, the hand marking of bills,
// moving a repeating series and the reminders of deleted todos.

#include "store/money/DueEventStore.h"
#include "store/money/CoverageStore.h"
#include "store/money/DueEventTables.h"

#include <algorithm>
#include <chrono>

namespace qor {

namespace {

// Keeps what was done about an event on a given due day: status, snooze, new day, payment,
// recurrence, priority and reminder. Rows become states in stateOf and full states go back through
// writeState. Both depend on the column order below, so a change there must also reach the row
// indexes and the ?1 to ?14 values. Marking a bill by hand uses a narrower upsert that leaves the
// other columns alone. Writes with a custody event run in a custody transaction, and moving a
// series runs in a plain one, so their parts commit together.
const char* const stateColumns = "due_date, status, snoozed_until, rescheduled_to, paid_by, paid_on, paid_cents, "
                                 "recurrence, recurrence_interval, recurrence_end, updated_at, priority, remind_days";

using DueEventTables::idColumn;
using DueEventTables::magnitude;
using DueEventTables::stateTable;

// Index 0 is the id and 1 the due day, so 5 is paid_by, 6 paid_on and 7 paid_cents. A payer text
// or an amount is enough to make a payment; a paid_on alone gives none.
std::optional<EventPayment> paymentOf(const SQLRow& row) {
    const auto by = row[5].textValue();
    const auto cents = row[7].intValue();
    if (!by && !cents) return std::nullopt;
    return EventPayment{by.value_or(""), row[6].textValue().value_or(""), cents.value_or(0)};
}

// An absent or unknown rule means no recurrence, whatever the interval column holds. With a rule,
// a null, 0 or negative interval is read as 1.
std::optional<EventRecurrence> recurrenceOf(const SQLRow& row) {
    const auto rule = recurrenceRule(row[8].textValue().value_or(""));
    if (!rule) return std::nullopt;
    const std::int64_t interval = row[9].intValue().value_or(1);
    return EventRecurrence{*rule, interval < 2 ? 1 : interval, row[10].textValue()};
}

} // namespace

// A row of the reading statement: id, then the state columns.
std::pair<EventKey, EventState> DueEventStore::stateOf(const SQLRow& row) {
    // A missing or unknown status text is read as pending instead of failing the whole reading.
    EventState state(eventStatus(row[2].textValue().value_or("")).value_or(EventStatus::pending));
    state.snoozedUntil = row[3].textValue();
    state.rescheduledTo = row[4].textValue();
    // The paid_by column decides which field gets the payment. With paid_by null and paid_cents
    // 2500, the 2500 goes to recorded and paidBy stays empty; writeState relies on the same split.
    if (row[5].textValue())
        state.paidBy = paymentOf(row);
    else if (row[7].intValue())
        state.recorded = paymentOf(row);
    state.recurrence = recurrenceOf(row);
    // The column holds seconds since the epoch with a fraction, as unixSecondsNow gives them; the
    // cast drops what is finer than the clock's tick.
    const double seconds = row[11].doubleValue().value_or(0);
    state.updatedAt = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(seconds)));
    const auto priority = row[12].intValue();
    // Only 1 to 4 are accepted. Another number leaves the priority unset, and a later full write
    // of this state then stores null in its place.
    if (priority && *priority >= 1 && *priority <= 4) state.priority = priority;
    state.remindDays = row[13].intValue();
    return {{row[0].intValue().value_or(0), row[1].textValue().value_or("")}, state};
}

// The id only chooses the table and the sign. Manual ids are negated again on the way out, so the
// row gives stateOf the same key that the write was made with.
std::string DueEventStore::returningState(std::int64_t id) {
    return std::string(" RETURNING ") + (id < 0 ? "-event_id, " : "document_id, ") + stateColumns;
}

namespace {

// Replaces the whole row, so a caller that changes one field must pass the stored state with that
// field altered, or the other columns are lost. The update time is taken from the clock here;
// state.updatedAt is not written.
void writeState(const SQLConnection& c, const EventState& state, const EventKey& key) {
    // paidBy wins when both are set. A recorded payment is written with its day and amount but a
    // null paid_by, which is how stateOf tells the two apart; its description is not stored.
    const std::optional<EventPayment>& payment = state.paidBy ? state.paidBy : state.recorded;
    c.execute("INSERT OR REPLACE INTO " + stateTable(key.documentID) + " (" + idColumn(key.documentID) + ", " +
                  stateColumns + ")\nVALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)",
              {magnitude(key.documentID), key.dueDate, std::string(rawValue(state.status)), state.snoozedUntil,
               state.rescheduledTo, state.paidBy ? SQLValue(state.paidBy->description) : SQLValue(),
               payment ? SQLValue(payment->date) : SQLValue(), payment ? SQLValue(payment->cents) : SQLValue(),
               state.recurrence ? SQLValue(std::string(rawValue(state.recurrence->rule))) : SQLValue(),
               state.recurrence ? state.recurrence->interval : 1,
               state.recurrence ? SQLValue(state.recurrence->endDate) : SQLValue(), unixSecondsNow(),
               SQLValue(state.priority), SQLValue(state.remindDays)});
}

std::map<EventKey, EventState> readStates(const SQLConnection& c) {
    // One statement reads both tables. Manual ids come out negative, so document 7 and manual
    // event 7 get the keys 7 and -7 and do not collide.
    std::map<EventKey, EventState> states;
    for (const SQLRow& row : c.query(std::string("SELECT document_id, ") + stateColumns + " FROM event_states\n" +
                                     "UNION ALL SELECT -event_id, " + stateColumns + " FROM manual_event_states"))
        states.insert(DueEventStore::stateOf(row));
    return states;
}

// The moves of the later states of a series, in the order they are to be applied.
std::vector<std::pair<std::string, std::string>> seriesMoves(const std::map<EventKey, EventState>& states,
                                                             const EventKey& holder, const std::string& start,
                                                             const EventRecurrence& recurrence,
                                                             const std::string& anchor) {
    std::optional<std::string> latest;
    // The last stored day of this event bounds the loop below, which a series without an end date
    // would otherwise not leave. Days are compared as text, so they must be written in a form that
    // sorts by date.
    for (const auto& [key, state] : states)
        if (key.documentID == holder.documentID) latest = std::max(latest.value_or(""), key.dueDate);
    std::vector<std::pair<std::string, std::string>> moves;
    if (!latest) return moves;
    // Old and new days are both counted with this same step, so the i-th date from the anchor
    // pairs with the i-th date from the new start.
    const EventRecurrence step = recurrence.clampedStep();
    for (std::int64_t i = 1;; ++i) {
        const auto oldDay = EventRecurrence::nextDate(i, anchor, step.rule, step.interval, step.endDate);
        if (!oldDay || *oldDay > *latest) break;
        const auto newDay = EventRecurrence::nextDate(i, start, step.rule, step.interval, step.endDate);
        if (!newDay) break;
        const auto stored = states.find({holder.documentID, *oldDay});
        // Only days with a stored state need a move; the rest of the series is not in the table.
        if (stored == states.end()) continue;
        // A state with a recurrence of its own starts another series, so it and the days after it
        // are left where they are.
        if (stored->second.recurrence) break;
        // Weekly, moved from the 10th to the 17th, states on the 17th and 24th give 17 to 24 and
        // 24 to 31. Applied in that order, the first would hit the row still on the 24th, so the
        // list is reversed. Moving earlier, the order found already vacates each target first.
        if (*newDay != *oldDay) moves.emplace_back(*oldDay, *newDay);
    }
    // Moving later, the latest state goes first so that none lands on a day not yet vacated.
    if (anchor < start) std::reverse(moves.begin(), moves.end());
    return moves;
}

} // namespace

DueEventStore::DueEventStore(StoreCore& core, CoverageStore& coverage) : core_(core), coverage_(coverage) {}

// These texts are stored in the status column, so changing one makes rows already written read as
// pending. writeBillMark spells out "completed" and "pending" itself and must stay in step.
std::string_view rawValue(EventStatus status) {
    switch (status) {
    case EventStatus::pending:
        return "pending";
    case EventStatus::acknowledged:
        return "acknowledged";
    case EventStatus::completed:
        return "completed";
    case EventStatus::dismissed:
        return "dismissed";
    }
    return "pending";
}

// Searches the texts of rawValue, so the two cannot disagree, but a new status must also be added
// to this list or its rows will not be recognised.
std::optional<EventStatus> eventStatus(std::string_view text) {
    for (EventStatus status :
         {EventStatus::pending, EventStatus::acknowledged, EventStatus::completed, EventStatus::dismissed})
        if (rawValue(status) == text) return status;
    return std::nullopt;
}

double unixSecondsNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::map<EventKey, EventState> DueEventStore::eventStates() {
    return core_.database().withConnection([](const SQLConnection& c) { return readStates(c); });
}

const std::map<EventKey, EventState>& DueEventStore::eventStates(EventStatesReading& reading) {
    core_.database().withConnection([&](const SQLConnection& c) {
        // The mark is taken before the rows are read and stored only after, so a reading that
        // throws leaves the old mark and the next call reads again. Without a mark the states are
        // read on every call.
        const std::optional<WriteMark> mark = c.writeMark();
        if (mark && reading.mark == mark) return;
        reading.states = readStates(c);
        reading.mark = mark;
        ++reading.reads;
    });
    return reading.states;
}

void DueEventStore::writeEventState(const EventState& state, const EventKey& key) {
    core_.database().withConnection([&](const SQLConnection& c) { writeState(c, state, key); });
}

namespace {

// A bill's custody event tells which due day it is about and, for a payment, its amount and day.
std::map<std::string, std::string> billEventData(const std::string& dueDate, const std::optional<PaidAmount>& paid) {
    std::map<std::string, std::string> data{{"due_date", dueDate}};
    if (paid) {
        data["cents"] = std::to_string(paid->cents);
        data["date"] = paid->day;
    }
    return data;
}

} // namespace

void DueEventStore::saveEventState(const EventState& state, const EventKey& key,
                                   const std::optional<std::string>& custodyType,
                                   const std::optional<PaidAmount>& paid) {
    // Manual events never get custody events.
    if (!custodyType || key.documentID < 0) return writeEventState(state, key);
    // The callback returns the events to be recorded with the write. An exception in it must not
    // be swallowed here, or the state and its event could part.
    core_.custodyTransaction([&](const SQLConnection& c) {
        writeState(c, state, key);
        return std::vector<CustodyEvent>{
            {*custodyType, key.documentID, billEventData(key.dueDate, paid), std::nullopt}};
    });
}

void DueEventStore::writeBillMark(std::int64_t documentID, const std::string& dueDate, bool paid,
                                  const std::optional<EventPayment>& payment, const std::optional<PaidAmount>& amount) {
    // Unlike writeState, this touches only status, time and payment of an existing row, so snooze,
    // recurrence, priority and reminder survive. The SET expressions all see the row as it was
    // before the update, so paid_by may be tested in each of them. The table is fixed, so the id
    // must be a document's, not a negated manual one.
    core_.custodyTransaction([&](const SQLConnection& c) {
        // Marking paid keeps the payment columns: part payments recorded on the bill stay. Marking
        // unpaid keeps a payment already there and otherwise takes the candidate.
        c.execute("INSERT INTO event_states (document_id, due_date, status, paid_by, paid_on, paid_cents, "
                  "updated_at)\nVALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)\n"
                  "ON CONFLICT (document_id, due_date) DO UPDATE SET status = excluded.status,\n"
                  "    updated_at = excluded.updated_at,\n"
                  "    paid_on = CASE WHEN ?8 OR paid_by IS NOT NULL THEN paid_on ELSE excluded.paid_on END,\n"
                  "    paid_cents = CASE WHEN ?8 OR paid_by IS NOT NULL THEN paid_cents ELSE excluded.paid_cents END,\n"
                  "    paid_by = CASE WHEN ?8 OR paid_by IS NOT NULL THEN paid_by ELSE excluded.paid_by END",
                  {documentID, dueDate, paid ? "completed" : "pending",
                   payment ? SQLValue(payment->description) : SQLValue(),
                   payment ? SQLValue(payment->date) : SQLValue(), payment ? SQLValue(payment->cents) : SQLValue(),
                   unixSecondsNow(), paid ? 1 : 0});
        // An amount passed along with an unpaid mark is ignored: that event carries the due day
        // alone.
        return std::vector<CustodyEvent>{{paid ? "bill_marked_paid" : "bill_marked_unpaid", documentID,
                                          billEventData(dueDate, paid ? amount : std::nullopt), std::nullopt}};
    });
}

void DueEventStore::markBillPaid(bool paid, std::int64_t documentID, const std::string& dueDate,
                                 const std::optional<PaidAmount>& amount) {
    // Stays empty when marking paid. When marking unpaid, the last covering line becomes the
    // candidate, so a new pending row still names the payment that was found for the bill.
    std::optional<EventPayment> candidate;
    if (!paid) {
        const std::vector<StatementMatch> matches = coverage_.bankLineCoverage(documentID);
        if (!matches.empty())
            candidate = EventPayment{matches.back().merchant, matches.back().date.value_or(""), matches.back().cents};
    }
    writeBillMark(documentID, dueDate, paid, candidate, amount);
}

void DueEventStore::rescheduleSeries(const EventKey& holder, const std::optional<std::string>& newDay,
                                     const EventRecurrence& recurrence, const std::string& anchor) {
    // One transaction: the holder's new day and its later states move together or not at all.
    core_.database().transaction([&](const SQLConnection& c) {
        // Read before the holder is written; the moves are worked out from this snapshot while the
        // rows change below.
        const std::map<EventKey, EventState> states = readStates(c);
        const auto stored = states.find(holder);
        // Starts from the stored state because writeState replaces the row; only rescheduledTo
        // differs. The holder keeps its due day as key.
        EventState state = stored == states.end() ? EventState(EventStatus::pending) : stored->second;
        state.rescheduledTo = newDay;
        writeState(c, state, holder);
        // Without a new day the series counts from the holder's due day again, which takes earlier
        // moves back. If the target day already has a state, OR IGNORE leaves the row on its old
        // day and the rest still move.
        const std::string table = stateTable(holder.documentID);
        for (const auto& [from, to] : seriesMoves(states, holder, newDay.value_or(holder.dueDate), recurrence, anchor))
            c.execute("UPDATE OR IGNORE " + table + " SET due_date = ?3 WHERE " + idColumn(holder.documentID) +
                          " = ?1 AND due_date = ?2",
                      {magnitude(holder.documentID), from, to});
    });
}

void DueEventStore::deleteTodoReminders(std::int64_t todoID, const SQLConnection& c) {
    c.execute("DELETE FROM notifications\nWHERE source = ?1 OR (source >= ?1 || '@' AND source < ?1 || 'A')",
              {"reminder:calendar.todo." + std::to_string(todoID)});
}

} // namespace qor
