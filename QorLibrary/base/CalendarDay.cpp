/*
 * Turns numbers, day counts and ISO texts into calendar days and back. Each way in ends in one of
 * the two of() functions, which alone call the private constructor, so that no day outside the
 * permitted years comes about. Only a day count is kept; year, month and day are worked out from
 * it on each call.
 */
#include "base/CalendarDay.h"

#include <cstdio>

namespace qor {

using namespace std::chrono;

std::optional<CalendarDay> CalendarDay::of(int year, int month, int day) {
    if (year < firstYear || year > lastYear || month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    const year_month_day date{std::chrono::year(year), std::chrono::month(unsigned(month)),
                              std::chrono::day(unsigned(day))};
    // The range test above lets 30 February through; the calendar refuses it here, as it does 29
    // February outside leap years.
    if (!date.ok()) return std::nullopt;
    return CalendarDay(sys_days(date));
}

std::optional<CalendarDay> CalendarDay::of(sys_days days) {
    const year_month_day date{days};
    if (int(date.year()) < firstYear || int(date.year()) > lastYear) return std::nullopt;
    return CalendarDay(days);
}

std::optional<CalendarDay> CalendarDay::fromIso(std::string_view text) {
    // With the length settled first, the indexing stays in bounds; a sign or blank fails the digit
    // test below.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    int parts[3] = {0, 0, 0};
    int part = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == 4 || i == 7) {
            ++part;
            continue;
        }
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        parts[part] = parts[part] * 10 + (text[i] - '0');
    }
    return of(parts[0], parts[1], parts[2]);
}

int CalendarDay::year() const { return int(year_month_day(days_).year()); }
int CalendarDay::month() const { return int(unsigned(year_month_day(days_).month())); }
int CalendarDay::day() const { return int(unsigned(year_month_day(days_).day())); }

std::string CalendarDay::iso() const {
    char out[16];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d", year(), month(), day());
    return out;
}

std::optional<CalendarDay> CalendarDay::plusDays(std::int64_t count) const {
    // Past ten thousand years either way no day is left; the bound keeps the sum in range.
    constexpr std::int64_t span = 3'660'000;
    if (count > span || count < -span) return std::nullopt;
    return of(days_ + std::chrono::days(count));
}

} // namespace qor
