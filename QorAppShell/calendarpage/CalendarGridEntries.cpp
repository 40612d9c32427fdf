#include "calendarpage/CalendarGridEntries.h"

#include "helpers/CalendarLogic.h"

#include <services/Inflected.h>

namespace qor {

QString rawValue(CalendarEntryState state) {
    switch (state) {
    case CalendarEntryState::overdue:
        return QStringLiteral("overdue");
    case CalendarEntryState::nextRepeat:
        return QStringLiteral("next repeat");
    case CalendarEntryState::completed:
        return QStringLiteral("completed");
    case CalendarEntryState::dismissed:
        return QStringLiteral("dismissed");
    }
    return {};
}

// The first match wins: a projected event is a next repeat whatever its status, and a completed or
// dismissed one is never shown as overdue.
std::optional<CalendarEntryState> gridEntryState(const CalendarEvent& event, const QDateTime& now) {
    if (event.projected) return CalendarEntryState::nextRepeat;
    if (event.status() == EventStatus::completed) return CalendarEntryState::completed;
    if (event.status() == EventStatus::dismissed) return CalendarEntryState::dismissed;
    // Day texts are compared as strings, so they must sort in date order. The snooze has to end
    // after today: one whose end equals today's text no longer holds back the overdue state.
    const bool snoozed = event.state && event.state->snoozedUntil &&
                         QString::fromStdString(*event.state->snoozedUntil) > calendarDayString(now);
    if (!snoozed && calendarEventHorizon(QString::fromStdString(event.dueDate), now) == CalendarEventHorizon::overdue)
        return CalendarEntryState::overdue;
    return std::nullopt;
}

std::vector<GridEntry> gridEntries(const std::vector<CalendarEvent>& events, const std::vector<Todo>& todos,
                                   const QDateTime& now) {
    std::vector<GridEntry> entries;
    for (const CalendarEvent& event : events) {
        GridEntry entry;
        entry.id = QStringLiteral("event-") + QString::fromStdString(event.key());
        entry.day = QString::fromStdString(event.dueDate);
        entry.title = QString::fromStdString(event.title);
        entry.state = gridEntryState(event, now);
        entry.eventID = event.id;
        entries.push_back(std::move(entry));
    }
    for (const Todo& todo : todos) {
        if (!todo.dueDate) continue;
        GridEntry entry;
        entry.id = QStringLiteral("todo-%1").arg(todo.id);
        entry.day = QString::fromStdString(*todo.dueDate);
        entry.title = QStringLiteral("[Todo] ") + QString::fromStdString(todo.title);
        entry.todo = true;
        if (todo.isDone()) entry.state = CalendarEntryState::completed;
        entry.source = todo;
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::map<QString, std::vector<GridEntry>> entriesByDay(const std::vector<GridEntry>& entries) {
    std::map<QString, std::vector<GridEntry>> days;
    for (const GridEntry& entry : entries) days[entry.day].push_back(entry);
    return days;
}

std::vector<QDate> monthDays(const QDate& month, Qt::DayOfWeek firstDay) {
    if (!month.isValid()) return {};
    const QDate start(month.year(), month.month(), 1);
    // Cells before the first of the month; adding 7 keeps the remainder from going negative. With
    // weeks from Sunday (7) and a month starting on Monday (1), (1 - 7 + 7) % 7 gives 1.
    const int lead = (start.dayOfWeek() - static_cast<int>(firstDay) + 7) % 7;
    // Rounds up to whole weeks: 31 days with a lead of 3 give 40 / 7 * 7, which is 35 cells.
    const int cells = (start.daysInMonth() + lead + 6) / 7 * 7;
    std::vector<QDate> days;
    days.reserve(static_cast<std::size_t>(cells));
    for (int i = 0; i < cells; ++i) days.push_back(start.addDays(i - lead));
    return days;
}

int chipsShown(int count) { return count < 4 ? count : 2; }

QString moreText(int count, int chips) {
    // Five entries with two chips give "+3 more"; the text is empty when nothing is left out.
    return chips < count ? QStringLiteral("+%1 more").arg(count - chips) : QString();
}

QString dayAccessibilityLabel(const QDate& day, int count, const QDate& today) {
    QStringList parts{formatDateSkeleton(day, "yMMMMEEEEd")};
    if (day == today) parts << QStringLiteral("Today");
    if (count > 0)
        parts << QString::fromStdString(inflected("^[%lld item](inflect: true)", static_cast<long long>(count)));
    return parts.join(QStringLiteral(", "));
}

QString chipAccessibilityLabel(const GridEntry& entry) {
    QString label =
        entry.todo ? QStringLiteral("Todo: ") + QString(entry.title).remove(QStringLiteral("[Todo] ")) : entry.title;
    if (entry.state) label += QStringLiteral(", ") + rawValue(*entry.state);
    return label;
}

QString monthTitle(const QDate& month) { return formatDateSkeleton(month, "yMMMM"); }

} // namespace qor
