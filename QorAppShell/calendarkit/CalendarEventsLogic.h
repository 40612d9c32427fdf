#pragma once

// What the events tab works out from its events and the clock: the day choices of Snooze and
// Reschedule, the option lists of its pickers, the summary cards' counts, the count line and the
// titles of the priority and remind menus. Pure: no store, no view.

#include "helpers/CalendarEventFilter.h"

#include <calendar/CalendarEvent.h>

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace qor {

inline QString qtext(const std::string& text) { return QString::fromStdString(text); }

using CalendarOptions = std::vector<std::pair<QString, QString>>; // (value, title)

struct CalendarDayChoice {
    QString label;
    QString day; // "yyyy-MM-dd"
    QString title() const { return label + QStringLiteral(", ") + day; }
    bool operator==(const CalendarDayChoice&) const = default;
};

// "Tomorrow", "Next Week" (the next Monday after today), "Next Month" (its first day).
std::vector<CalendarDayChoice> rescheduleChoices(const QDateTime& now);
// The same and "In 7 Days".
std::vector<CalendarDayChoice> snoozeChoices(const QDateTime& now);

const CalendarOptions& statusFilterOptions();
// "All Priorities" for the empty value, then "P1" to "P4".
const CalendarOptions& priorityFilterOptions();
// "P1 - Critical" to "P4 - Low" for the priorities 1 to 4.
QString priorityMenuTitle(std::int64_t priority);

// "On the Day", "1 Day Before", "<n> Days Before".
QString leadText(std::int64_t days);
// The help of the selection bar's Select All: "Select the event shown", "Select the 4 events shown".
QString selectAllHelp(std::int64_t shown);
inline constexpr std::int64_t remindChoices[] = {0, 1, 3, 7, 14};
QString remindMenuTitle(std::optional<std::int64_t> current, std::int64_t standard);
QString remindDefaultTitle(std::int64_t standard);

struct CalendarCardCount {
    std::int64_t count = 0;
    std::int64_t cents = 0; // of the counted events with an amount; never for Auto-Completed
};
// Over every event, unfiltered: open and not snoozed past today for the first three cards.
CalendarCardCount cardCount(CalendarCardFilter card, const std::vector<CalendarEvent>& events, const QDateTime& now);

// Open, not snoozed past today, overdue and no expiry.
bool countsOverdue(const CalendarEvent& event, const QDateTime& now);
// "12 active events" and, when some are overdue, "(2 overdue)".
std::pair<QString, std::optional<QString>> countLine(const std::vector<CalendarEvent>& visible,
                                                     const CalendarEventFilter& filter, const QDateTime& now);

// The sentence spoken after a row's change, and the undo step's action name.
QString undoActionName(EventStatus status);

} // namespace qor
