#pragma once

// Which due-date reminders come when: open events a chosen number of days before their due day
// and open todos the day before, at 09:00 local time, a snooze moving one later and a document
// filed after its reminder time reminded ten minutes after it came; and the bell's record of the
// reminders whose time has come.

#include "calendar/CalendarEvent.h"
#include "records/Todo.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qor {

class ImportStore;

struct CalendarReminder {
    std::string id; // "calendar.event.<id>.<day>" or "calendar.todo.<id>"
    std::string title;
    std::string due;
    CalendarClock::time_point fire;
    std::optional<ExpiryKind> expires;
    bool operator==(const CalendarReminder&) const = default;
};

namespace CalendarReminderList {

inline constexpr int fireHour = 9;
inline constexpr std::int64_t defaultLeadDays = 3;
inline constexpr std::size_t pendingLimit = 64;
inline constexpr std::chrono::seconds lateDocumentDelay{600};

std::string eventIdentifier(const CalendarEvent& event);
std::string todoIdentifier(const Todo& todo);
// (event id, day) of an event reminder's identifier, the todo id of a todo reminder's.
std::optional<std::pair<std::int64_t, std::string>> eventKeyOf(const std::string& identifier);
std::optional<std::int64_t> todoIDOf(const std::string& identifier);

// 09:00 local on the day, the next existing time where a clock change skips it.
std::optional<CalendarClock::time_point> fireTime(const std::string& day);
std::optional<CalendarClock::time_point> localTime(const std::string& day, int hour);

// Those firing strictly after `after`, earliest first (events before todos at one time), at most limit.
std::vector<CalendarReminder> reminders(const std::vector<CalendarEvent>& events, const std::vector<Todo>& todos,
                                        CalendarClock::time_point after, std::size_t limit,
                                        const std::map<std::int64_t, CalendarClock::time_point>& addedDates,
                                        std::int64_t leadDays);

// When each document came into the library.
std::map<std::int64_t, CalendarClock::time_point> addedDates(ImportStore& store);

// Marks the bell rows of finished items read and records each reminder whose time came in the
// last 30 days, once per fire day. Store errors are passed over one by one.
void recordDueReminders(ImportStore& store, const std::vector<CalendarEvent>& events, const std::vector<Todo>& todos,
                        CalendarClock::time_point now, std::int64_t leadDays,
                        const std::function<std::string(const CalendarReminder&)>& body);

// Identifiers of finished events and done todos, whose delivered notifications go.
std::vector<std::string> finishedIdentifiers(const std::vector<CalendarEvent>& events, const std::vector<Todo>& todos);

} // namespace CalendarReminderList

} // namespace qor
