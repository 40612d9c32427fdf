#pragma once

// Calendar days as "yyyy-MM-dd" texts: today in the local time zone and day arithmetic, for the
// engine below the application's own day helpers.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qor {

using CalendarClock = std::chrono::system_clock;

// The local day of an instant.
std::string calendarDayString(CalendarClock::time_point instant);
// The text is a readable day ("yyyy-MM-dd", looser forms roll over as dayDate reads them).
bool isCalendarDay(std::string_view text);
// Whole days from the local day of now to the day, negative when the day is earlier.
std::optional<std::int64_t> daysUntil(std::string_view day, CalendarClock::time_point now);
// Whole days from one day to the other.
std::optional<std::int64_t> daysBetween(std::string_view from, std::string_view to);
std::optional<std::string> addDays(std::string_view day, std::int64_t count);
// Months later, ending at a shorter month's last day.
std::optional<std::string> addMonths(std::string_view day, std::int64_t count);

} // namespace qor
