#pragma once

// The call point through which due-date reminders follow a bill's new state. Until reminders are
// scheduled there is nothing to refresh, and the bill views say nothing about reminders.

#include <functional>

namespace qor::CalendarReminders {

// What refreshes the reminders; none while no reminders are scheduled.
void setRefresh(std::function<void()> refresh);
bool schedules();
// Starts a refresh on the GUI thread's next turn; nothing waits for it.
void refresh();

} // namespace qor::CalendarReminders
