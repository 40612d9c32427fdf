/*
 * Turns a range key and a moment into two day strings. reportRangeDays() moves the moment to local
 * time, reads its year and month in the given calendar, builds the days there and formats them
 * through dayText().
 */
#include "accounting/ledgerreports/LedgerReportSettings.h"

#include "helpers/CalendarLogic.h"

#include <QTimeZone>

namespace qor {

namespace {

std::string dayText(const QDateTime& instant) { return calendarDayString(instant).toStdString(); }

// The start of a day in now's time zone, or now when the calendar made no such day.
QDateTime dayOrNow(const QDate& day, const QDateTime& now) {
    if (!day.isValid()) return now;
    const QDateTime midnight = day.startOfDay(now.timeZone());
    return midnight.isValid() ? midnight : now;
}

} // namespace

ReportDays reportRangeDays(std::string_view range, const QDateTime& start, const QDateTime& end,
                           const QDateTime& instant, QCalendar calendar) {
    const QDateTime now = instant.toLocalTime();
    if (range == ReportRangeKeys::custom)
        return {dayText(start.isValid() ? start : now), dayText(end.isValid() ? end : now)};
    const QCalendar::YearMonthDay parts = calendar.partsFromDate(now.date());
    const int year = parts.year;
    if (range == ReportRangeKeys::lastYear) {
        // Asked of the calendar, because not every calendar's year ends with month 12.
        const int lastMonth = calendar.monthsInYear(year - 1);
        const QDate first = calendar.dateFromParts(year - 1, 1, 1);
        const QDate last = calendar.dateFromParts(year - 1, lastMonth, calendar.daysInMonth(lastMonth, year - 1));
        return {dayText(dayOrNow(first, now)), dayText(dayOrNow(last, now))};
    }
    if (range == ReportRangeKeys::trailing12) {
        // Counting back from the first of the month keeps the day from being cut to fit a shorter
        // month. In the Gregorian calendar 31 March 2025 gives 1 April 2024 to 31 March 2025,
        // twelve months with the current one.
        const QDateTime monthStart = dayOrNow(calendar.dateFromParts(year, parts.month, 1), now);
        return {dayText(dayOrNow(monthStart.date().addMonths(-11, calendar), now)), dayText(now)};
    }
    return {dayText(dayOrNow(calendar.dateFromParts(year, 1, 1), now)), dayText(now)};
}

} // namespace qor
