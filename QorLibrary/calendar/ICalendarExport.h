#pragma once

// The calendar's active events and open dated todos as one iCalendar file (version 2.0) for
// other calendar programs: all-day events, repeats as rules with a moved occurrence of their
// own, lines folded at 75 octets, UTF-8 without a byte-order mark.

#include "calendar/CalendarEvent.h"
#include "records/Todo.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qor {

struct CalendarExportItems {
    std::vector<CalendarEvent> events;
    std::vector<Todo> todos;
};

// Open events not snoozed past today and open todos with a due day; none when both are empty.
std::optional<CalendarExportItems> calendarExportItems(const std::vector<CalendarEvent>& events,
                                                       const std::vector<Todo>& todos, CalendarClock::time_point now);

// The whole file; appName goes into the PRODID line.
std::string icsCalendarText(const std::vector<CalendarEvent>& events, const std::vector<Todo>& todos,
                            CalendarClock::time_point now, std::string_view appName);
std::vector<std::string> icsEventLines(const CalendarEvent& event, const std::string& stamp);
std::vector<std::string> icsEventBlock(const std::vector<std::string>& lines, const std::string& day,
                                       const std::string& stamp);
std::string icsRecurrenceRule(RecurrenceRule rule, std::int64_t interval, const std::optional<std::string>& until,
                              const std::string& anchorDay);
std::string lastDayOfMonthRule(int day);
std::string icsEscaped(std::string_view text);
// Never inside a character: a multi-byte letter at the fold moves whole to the next line.
std::string icsFolded(std::string_view line);

} // namespace qor
