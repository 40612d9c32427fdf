#pragma once

// The writes behind every change to calendar events: status with custody of a bill marked paid
// or unpaid, snooze, a new day (a whole series when its head moves), priority, reminder lead
// time and repeat rule. Each reads the stored states fresh and throws the store's error; the
// states written before a failure stay written.

#include "calendar/CalendarEvent.h"
#include "calendar/CalendarUndo.h"

#include <optional>
#include <string>
#include <vector>

namespace qor {

class ImportStore;

namespace CalendarModel {

inline constexpr std::string_view billMarkedPaid = "bill_marked_paid";
inline constexpr std::string_view billMarkedUnpaid = "bill_marked_unpaid";

// The status of every event's occurrence, once per key; completing clears a matched payment.
void writeStatus(ImportStore& store, EventStatus status, const std::vector<CalendarEvent>& events);
// writeStatus, then the undo record of a completion or dismissal, made only once it is written.
std::optional<CalendarUndo> setStatus(ImportStore& store, EventStatus status, const std::vector<CalendarEvent>& events);
void writeSnooze(ImportStore& store, const EventKey& key, const std::optional<std::string>& day);
void writeReschedule(ImportStore& store, const EventKey& key, const std::optional<std::string>& day);
void writePriority(ImportStore& store, std::optional<std::int64_t> priority, const std::vector<EventKey>& keys);
void writeRemindDays(ImportStore& store, std::optional<std::int64_t> days, const std::vector<EventKey>& keys);
// False when the rule is the one in force: nothing is written and nothing needs a reload.
bool setRecurrence(ImportStore& store, const std::optional<EventRecurrence>& rule, const CalendarEvent& event);
// Moving the head of a series moves its later occurrences with it; the occurrence's own day
// clears the move.
void reschedule(ImportStore& store, const CalendarEvent& event, const std::string& day);

} // namespace CalendarModel

} // namespace qor
