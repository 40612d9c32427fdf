/*
 * Does arithmetic on day texts by reading them with dayDate, counting in whole days and writing
 * them back with dayText. Unreadable input gives an empty result instead of an exception. The time
 * zone matters only where an instant is turned into a day.
 */
#include "calendar/CalendarDays.h"

#include "money/EventRecurrence.h"

#include <ctime>

namespace qor {

using namespace std::chrono;

namespace {

// The local year, month and day are held as a plain day count, so a day of 23 or 25 hours still
// counts as one. tm counts years from 1900 and months from 0.
sys_days localDay(CalendarClock::time_point instant) {
    const std::time_t seconds = CalendarClock::to_time_t(instant);
    std::tm local{};
    localtime_r(&seconds, &local);
    return sys_days{year{local.tm_year + 1900} / month{unsigned(local.tm_mon + 1)} / day{unsigned(local.tm_mday)}};
}

} // namespace

std::string calendarDayString(CalendarClock::time_point instant) { return dayText(localDay(instant)).value_or(""); }

bool isCalendarDay(std::string_view text) { return dayDate(text).has_value(); }

std::optional<std::int64_t> daysUntil(std::string_view day, CalendarClock::time_point now) {
    const auto date = dayDate(day);
    if (!date) return std::nullopt;
    return (*date - localDay(now)).count();
}

std::optional<std::int64_t> daysBetween(std::string_view from, std::string_view to) {
    const auto a = dayDate(from), b = dayDate(to);
    if (!a || !b) return std::nullopt;
    return (*b - *a).count();
}

std::optional<std::string> addDays(std::string_view day, std::int64_t count) {
    const auto date = dayDate(day);
    if (!date) return std::nullopt;
    return dayText(*date + days{count});
}

// Uses the repeat rule's own monthly step, so both treat month ends alike.
std::optional<std::string> addMonths(std::string_view day, std::int64_t count) {
    return EventRecurrence::nextDate(count, day, RecurrenceRule::monthly, 1, std::nullopt);
}

} // namespace qor
