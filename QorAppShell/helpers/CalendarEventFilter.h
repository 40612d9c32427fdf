#pragma once

// Which calendar events the events tab shows and under which heading: the filter the tab keeps,
// the summary cards, the groups, the two texts of a row, upcoming repeats of each series and the
// event a reminder names. Pure: no store, no view.

#include "helpers/CalendarLogic.h"

#include <calendar/CalendarEvent.h>

#include <QDateTime>
#include <QString>

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace qor {

enum class CalendarCardFilter { overdue, thisWeek, thisMonth, autoCompleted };
inline constexpr CalendarCardFilter allCalendarCardFilters[] = {
    CalendarCardFilter::overdue, CalendarCardFilter::thisWeek, CalendarCardFilter::thisMonth,
    CalendarCardFilter::autoCompleted};
// "Overdue", "Due This Week", "Due This Month", "Auto-Completed": raw value and label.
QString rawValue(CalendarCardFilter card);
std::optional<CalendarCardFilter> calendarCardFilter(const QString& raw);

struct CalendarEventGroup {
    enum class Case { open, expired, completed, dismissed };
    Case kind = Case::open;
    CalendarEventHorizon horizon = CalendarEventHorizon::overdue; // of an open group only
    bool operator==(const CalendarEventGroup& other) const {
        return kind == other.kind && (kind != Case::open || horizon == other.horizon);
    }

    CalendarEventGroup(const CalendarEvent& event, const QDateTime& now);
    CalendarEventGroup(Case kind, CalendarEventHorizon horizon = CalendarEventHorizon::overdue)
        : kind(kind), horizon(horizon) {}
    // In the order of the tab's sections.
    static const std::vector<CalendarEventGroup>& all();
    QString title() const;
};

struct CalendarEventFilter {
    QString search;
    QString status = QStringLiteral("active"); // "active", "pending", "completed" or "dismissed"
    QString priority;                          // empty, or "P1" to "P4"
    std::optional<CalendarCardFilter> card;
    bool operator==(const CalendarEventFilter&) const = default;

    // Not snoozed past today and matching the search.
    std::vector<CalendarEvent> searched(const std::vector<CalendarEvent>& events, const QDateTime& now) const;
    std::vector<CalendarEvent> apply(const std::vector<CalendarEvent>& events, const QDateTime& now) const;
    // The month view's: no status filter, dismissed events left out.
    std::vector<CalendarEvent> applyForMonth(const std::vector<CalendarEvent>& events, const QDateTime& now) const;
};

// The next count repeats of the latest event of each repeating series.
std::vector<CalendarEvent> upcomingRepeats(const std::vector<CalendarEvent>& events, int count, const QDateTime& now);
// The open events (none stored counts as pending), then the repeats of their series that fall
// due in the next 90 days.
std::vector<CalendarEvent> openEventsWithRepeats(const std::vector<CalendarEvent>& events, const QDateTime& now);
// Events by series: a manual event's own id, else title, type and an expiry's date kind.
std::map<QString, std::vector<CalendarEvent>> seriesGroups(const std::vector<CalendarEvent>& events);
// (status text, date line).
std::pair<QString, QString> rowTexts(const CalendarEvent& event, const QDateTime& now);
std::optional<QString> expiryPhrase(qint64 days, const QString& present, const QString& past);
QString repeatLabel(RecurrenceRule rule, std::int64_t interval);
QString eventsNoun(qint64 count, const QString& status, bool autoCompleted);
// The event a reminder's identifier names, projected repeats passed over.
std::optional<CalendarEvent> eventForReminder(const QString& identifier, const std::vector<CalendarEvent>& events);

} // namespace qor
