#pragma once

// What the person has done about a due event: a bill's due day or a manual event's day.

#include "money/EventRecurrence.h"
#include "money/LedgerTransactions.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qor {

// A document's event, or a manual event under its id negated.
struct EventKey {
    std::int64_t documentID = 0;
    std::string dueDate; // the day the event was derived with, kept when it is moved
    auto operator<=>(const EventKey&) const = default;
};

enum class EventStatus { pending, acknowledged, completed, dismissed };

std::string_view rawValue(EventStatus status);
std::optional<EventStatus> eventStatus(std::string_view rawValue);
inline bool isOpen(EventStatus status) { return status == EventStatus::pending || status == EventStatus::acknowledged; }

struct EventState {
    EventStatus status = EventStatus::pending;
    std::optional<std::string> snoozedUntil;
    std::optional<std::string> rescheduledTo;
    std::optional<EventPayment> paidBy;
    std::optional<EventPayment> recorded; // part payments by hand: their total, the latest day
    std::optional<EventRecurrence> recurrence;
    std::chrono::system_clock::time_point updatedAt = std::chrono::system_clock::now();
    std::optional<std::int64_t> priority; // a todo priority, 1 (p1) to 4 (p4)
    std::optional<std::int64_t> remindDays;
    bool operator==(const EventState&) const = default;

    explicit EventState(EventStatus status = EventStatus::pending) : status(status) {}
};

// Seconds since 1970, the time stored in the columns ending in _at.
double unixSecondsNow();

} // namespace qor
