#pragma once

#include <QColor>
#include <QDateTime>
#include <QString>
#include <chrono>
#include <optional>
#include <string>

namespace qor {

// A calendar day travels as "yyyy-MM-dd" and is read, written, counted and worded
// only here, in the system's local time zone.

// Start of the day in local time; looser forms are read (see the tests), a month
// or day out of range carries into the next month or year.
std::optional<QDateTime> calendarDate(const QString& day);
// A date in the user's locale from a Unicode date skeleton such as "yMMMd".
QString formatDateSkeleton(const QDate& date, const char* skeleton);
// The system's locale as the library's writers of days and months name it ("de_DE").
std::string systemLocaleName();
// The instant as the library's clock counts it.
std::chrono::system_clock::time_point clockTime(const QDateTime& instant);
// A moment in the system's zone and locale, its day abbreviated as the pages write days
// ("Mar 4, 2024") and its time to the minute.
QString momentText(const QDateTime& instant);
QString calendarDayString(const QDateTime& instant);
std::optional<qint64> daysUntil(const QString& day, const QDateTime& now);
// "Mar 4", or "Mar 4, 2024" when the day lies in another year than now, in the user's locale.
QString calendarDayText(const QString& day, const QDateTime& now);
QString dueText(const QString& day, const QDateTime& now);
QString shortDueText(const QString& day, const QDateTime& now);
// The start of the first Sunday strictly after the given start of a day.
QDateTime endOfWeek(const QDateTime& startOfDay);

enum class CalendarEventHorizon { overdue, today, thisWeek, thisMonth, later };
CalendarEventHorizon calendarEventHorizon(const QString& day, const QDateTime& now);

enum class CalendarTodoHorizon { overdue, today, thisWeek, thisMonth, later, noDate };
CalendarTodoHorizon calendarTodoHorizon(const std::optional<QString>& day, const QDateTime& now);

// The colour of a todo priority (1 to 4) in the current light or dark appearance.
QColor todoPriorityColor(int priority);

} // namespace qor
