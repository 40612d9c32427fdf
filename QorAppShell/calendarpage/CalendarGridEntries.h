#pragma once

// What the month grid draws, worked out before it draws: the days of a month as whole weeks,
// each day's entries made from events and dated todos with the state that colours them, and
// the texts read out for a day and for an entry. Pure: no view.

#include <calendar/CalendarEvent.h>
#include <records/Todo.h>

#include <QDate>
#include <QDateTime>
#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace qor {

enum class CalendarEntryState { overdue, nextRepeat, completed, dismissed };
QString rawValue(CalendarEntryState state);

struct GridEntry {
    QString id; // "event-" and the event's key, or "todo-" and the todo's id
    QString day;
    QString title;
    bool todo = false;
    std::optional<CalendarEntryState> state;
    std::int64_t eventID = 0;   // of an event's entry
    std::optional<Todo> source; // of a todo's entry
};

std::optional<CalendarEntryState> gridEntryState(const CalendarEvent& event, const QDateTime& now);
// The events' entries in their order, then those of the todos with a due day.
std::vector<GridEntry> gridEntries(const std::vector<CalendarEvent>& events, const std::vector<Todo>& todos,
                                   const QDateTime& now);
std::map<QString, std::vector<GridEntry>> entriesByDay(const std::vector<GridEntry>& entries);

// Whole weeks from the first weekday on or before the first of the month: 4, 5 or 6 rows.
std::vector<QDate> monthDays(const QDate& month, Qt::DayOfWeek firstDay);
// Up to three chips; with four or more, two and "+<n> more". A cell short of room shows fewer
// chips, and the line counts every entry it leaves out.
int chipsShown(int count);
QString moreText(int count, int chips);
QString dayAccessibilityLabel(const QDate& day, int count, const QDate& today);
QString chipAccessibilityLabel(const GridEntry& entry);
QString monthTitle(const QDate& month);

} // namespace qor
