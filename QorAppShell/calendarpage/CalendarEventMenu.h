#pragma once

// The menu of one event's row, from its "More actions" button and as its context menu: status
// changes by what the event is now, Snooze and Reschedule with their days, the copies, the repeat
// rule, priority, the reminder lead time, and Edit and Delete of a manual event or Correct of a
// document's. Each item only calls its action.

#include "calendarkit/CalendarEventsLogic.h"

#include <QMenu>

#include <functional>
#include <optional>

namespace qor {

struct CalendarEventActions {
    std::function<void(EventStatus)> setStatus;
    std::function<void(const QString& day)> snooze;
    std::function<void(const QString& day)> move;
    std::function<void()> pickDate;
    std::function<void()> copyTitle;
    std::function<void()> copyAmount;
    std::function<void()> repeat;
    std::function<void(std::optional<std::int64_t>)> setPriority;
    std::function<void(std::optional<std::int64_t>)> setRemindDays;
    std::function<void()> edit;
    std::function<void()> remove;
    std::function<void()> correct;
};

// "P1 - Critical" to "P4 - Low", the current one checked, then "No Priority".
QMenu* priorityMenu(std::optional<std::int64_t> current, std::function<void(std::optional<std::int64_t>)> choose,
                    QWidget* parent);

QMenu* eventMenu(const CalendarEvent& event, const CalendarEventActions& actions, std::int64_t standardLeadDays,
                 const QDateTime& now, QWidget* parent);

} // namespace qor
