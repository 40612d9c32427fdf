#pragma once

// One date that needs attention, derived from the library on every load and never stored: a
// document's due, expiry or start day, a manual event, or one occurrence of a repeating one.

#include "calendar/CalendarDays.h"
#include "cards/DocumentCard.h"
#include "money/EventState.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qor {

struct CalendarEvent {
    std::int64_t id = 0; // the document, or a manual event's id negated
    std::string title;
    std::string cardType; // "manual" for a manual event
    std::optional<std::int64_t> cents;
    std::string dueDate;    // where it falls now: a move wins, vendor terms replace a document date
    std::string occurrence; // empty until expanded
    std::string printed;    // the head day of its repeat series
    std::optional<EventState> state;
    std::optional<EventRecurrence> recurrence;
    bool projected = false;
    bool expiry = false;
    std::optional<std::int64_t> priority; // 1 (p1) to 4 (p4)
    std::optional<std::int64_t> remindDays;
    std::string printedName;
    bool carried = false;
    std::string ruleFrom;
    std::string anchor;
    std::optional<EventKey> origin;
    bool takenOver = false;
    std::string notes;
    ExpiryKind dateKind = ExpiryKind::expires;
    bool operator==(const CalendarEvent&) const = default;

    struct Payee {
        std::string id; // the issuer's root key, else "#" and the document id
        std::string dated;
        std::string account;
        std::string reference;
        bool operator==(const Payee&) const = default;
    };

    // What a repeating event hands to its payee's next document.
    struct Carry {
        std::optional<EventRecurrence> recurrence;
        std::optional<std::int64_t> priority;
        std::optional<std::int64_t> remindDays;
        EventKey origin;
        bool operator==(const Carry&) const = default;
    };

    std::string key() const;
    // The occurrence day, else the due day.
    const std::string& seriesDate() const { return occurrence.empty() ? dueDate : occurrence; }
    EventKey occurrenceKey() const { return {id, seriesDate()}; }
    // The day its state is kept under: the series' printed day, else the occurrence, else the due day.
    const std::string& stateDay() const;
    EventKey stateKey() const { return {id, stateDay()}; }
    EventKey seriesKey() const;
    EventStatus status() const { return state ? state->status : EventStatus::pending; }
    bool isOpen() const { return qor::isOpen(status()); }
    bool isManual() const { return id < 0; }
    // Open with a snooze day after today.
    bool snoozedPast(CalendarClock::time_point now) const;

    std::string kindTitle() const;
    std::string kindSymbol() const;
    bool isDue(CalendarClock::time_point on) const;
    bool completedInMonthOf(CalendarClock::time_point date) const;
    // Copies for the next days of its rule, none unless it is due now and not taken over.
    std::vector<CalendarEvent> nextRepeats(std::int64_t count, CalendarClock::time_point now) const;
    // The same for an open event that is not snoozed past today.
    std::vector<CalendarEvent> projectedRepeats(std::int64_t count, CalendarClock::time_point now) const;
};

} // namespace qor
