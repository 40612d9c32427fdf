#include "helpers/CalendarLogic.h"

#include "appcore/TimeOfDay.h"
#include "appearance/TextHelpers.h"
#include "theme/Theme.h"

#include <base/DayWriting.h>

#include <algorithm>

#include <QLocale>
#include <QStringList>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace qor {
namespace {

QDateTime startOfDay(const QDate& date) { return date.startOfDay(Qt::LocalTime); }

// Keeps the carried arithmetic inside what dates can hold.
constexpr qint64 limit = 100'000'000;

// Counts from 1 January of the year, adding month - 1 months and then day - 1 days. So 2024, 14, 1
// gives 1 February 2025, and 2024, 2, 30 gives 1 March 2024. Months go first, from a first of the
// month, so addMonths has no day to shorten to a month's end.
std::optional<QDate> carriedDate(qint64 year, qint64 month, qint64 day) {
    // These bounds also let the casts to int below keep their value.
    if (year > 1'000'000 || month > limit || day > limit) return std::nullopt;
    QDate date(static_cast<int>(year), 1, 1);
    if (!date.isValid()) return std::nullopt;
    date = date.addMonths(static_cast<int>(month - 1)).addDays(day - 1);
    if (!date.isValid()) return std::nullopt;
    return date;
}

} // namespace

QString formatDateSkeleton(const QDate& date, const char* skeleton) {
    const auto day = CalendarDay::of(date.year(), date.month(), date.day());
    const auto written =
        day ? DayWriting::written(*day, skeleton, QLocale::system().name().toStdString()) : std::nullopt;
    // Reached when the date is no calendar day or the skeleton could not be written; the locale's
    // short format stands in.
    if (!written) return QLocale::system().toString(date, QLocale::ShortFormat);
    return QString::fromStdString(*written);
}

std::string systemLocaleName() { return QLocale::system().name().toStdString(); }

std::chrono::system_clock::time_point clockTime(const QDateTime& instant) {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(instant.toMSecsSinceEpoch()));
}

std::optional<QDateTime> calendarDate(const QString& day) {
    QList<qint64> numbers;
    // Empty pieces are skipped, so "2024--3-4" reads like "2024-3-4". The check for three numbers
    // comes after the loop.
    for (const QString& piece : day.split(QLatin1Char('-'), Qt::SkipEmptyParts))
        if (auto n = readDecimalInteger(piece, false)) numbers.append(*n);
    if (numbers.size() != 3) return std::nullopt;
    auto date = carriedDate(numbers[0], numbers[1], numbers[2]);
    if (!date) return std::nullopt;
    return startOfDay(*date);
}

QString momentText(const QDateTime& instant) {
    const QDateTime local = instant.toLocalTime();
    return formatDateSkeleton(local.date(), "yMMMd") + QStringLiteral(", ") + timeOfDayText(local.time());
}

QString calendarDayString(const QDateTime& instant) {
    const QDate date = instant.toLocalTime().date();
    return QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day());
}

std::optional<qint64> daysUntil(const QString& day, const QDateTime& now) {
    auto date = calendarDate(day);
    if (!date) return std::nullopt;
    // Counts calendar dates, not spans of 24 hours: late tonight to tomorrow is 1, and a clock
    // change doesn't shift the result.
    return now.toLocalTime().date().daysTo(date->date());
}

QString calendarDayText(const QString& day, const QDateTime& now) {
    auto date = calendarDate(day);
    if (!date) return day;
    const bool sameYear = date->date().year() == now.toLocalTime().date().year();
    return formatDateSkeleton(date->date(), sameYear ? "MMMd" : "yMMMd");
}

namespace {

// The two wordings of a due day: the full one and the short one of narrow rows.
struct DueWords {
    const char* today;
    const char* soon; // %1: days ahead, 2 to 7
    const char* yesterday;
    const char* overdue; // %1: days past, 2 or more
};

// An unreadable day comes back as it was given. Otherwise the count picks the wording: 3 fills the
// "soon" text, 8 gives the written date, and -3 reaches the last line, where the sign is flipped
// to show 3.
QString dueWording(const QString& day, const QDateTime& now, const DueWords& words) {
    auto n = daysUntil(day, now);
    if (!n) return day;
    if (*n == 0) return QString::fromLatin1(words.today);
    if (*n == 1) return QStringLiteral("Tomorrow");
    if (*n >= 2 && *n <= 7) return QString::fromLatin1(words.soon).arg(*n);
    if (*n > 7) return calendarDayText(day, now);
    if (*n == -1) return QString::fromLatin1(words.yesterday);
    return QString::fromLatin1(words.overdue).arg(-*n);
}

} // namespace

QString dueText(const QString& day, const QDateTime& now) {
    return dueWording(day, now, {"Due today", "In %1 days", "1 day overdue", "%1 days overdue"});
}

QString shortDueText(const QString& day, const QDateTime& now) {
    return dueWording(day, now, {"Today", "In %1d", "Yesterday", "%1d overdue"});
}

QDateTime endOfWeek(const QDateTime& startOfDayInstant) {
    const QDate date = startOfDayInstant.toLocalTime().date();
    // Qt numbers Monday 1 to Sunday 7. The remainder moves Sunday to 1, so 8 - weekday is 7 on a
    // Sunday and 1 on a Saturday, and the result is at least one day ahead.
    const int weekday = date.dayOfWeek() % 7 + 1; // 1 = Sunday ... 7 = Saturday
    const QDate sunday = date.addDays(8 - weekday);
    if (!sunday.isValid()) return startOfDayInstant;
    return startOfDay(sunday);
}

CalendarEventHorizon calendarEventHorizon(const QString& day, const QDateTime& now) {
    const QDate today = now.toLocalTime().date();
    // An unreadable day counts as today, so it ends up in the today horizon.
    const QDate due = calendarDate(day).value_or(startOfDay(today)).date();
    // The first day of the next month, hence the strict comparison below; weekEnd is a Sunday that
    // still belongs to the week.
    const QDate monthEnd = QDate(today.year(), today.month(), 1).addMonths(1);
    const QDate weekEnd = endOfWeek(startOfDay(today)).date();
    if (due < today) return CalendarEventHorizon::overdue;
    if (due == today) return CalendarEventHorizon::today;
    // Tested before the month, so a near day across the month's end is still this week: on
    // Wednesday 30 October 2024, 2 November falls under thisWeek.
    if (due <= weekEnd) return CalendarEventHorizon::thisWeek;
    if (due < monthEnd) return CalendarEventHorizon::thisMonth;
    return CalendarEventHorizon::later;
}

QColor todoPriorityColor(int priority) {
    static const QRgb light[] = {0xDC2626, 0xD97706, 0x2563EB, 0x64748B};
    static const QRgb dark[] = {0xF87171, 0xFBBF24, 0x60A5FA, 0x94A3B8};
    // Priorities outside 1 to 4 take the nearest colour: 0 is shown as 1, and 9 as 4.
    const int index = std::clamp(priority, 1, 4) - 1;
    return QColor::fromRgb(Theme::currentAppearance().dark ? dark[index] : light[index]);
}

// Works with rolling day counts, not with the calendar's weeks and months as calendarEventHorizon
// does: 7 days ahead is thisWeek on any weekday, 8 to 30 is thisMonth. A missing or unreadable day
// gives noDate.
CalendarTodoHorizon calendarTodoHorizon(const std::optional<QString>& day, const QDateTime& now) {
    if (!day) return CalendarTodoHorizon::noDate;
    auto n = daysUntil(*day, now);
    if (!n) return CalendarTodoHorizon::noDate;
    if (*n < 0) return CalendarTodoHorizon::overdue;
    if (*n == 0) return CalendarTodoHorizon::today;
    if (*n <= 7) return CalendarTodoHorizon::thisWeek;
    if (*n <= 30) return CalendarTodoHorizon::thisMonth;
    return CalendarTodoHorizon::later;
}

} // namespace qor
