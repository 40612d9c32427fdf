#pragma once

// Saving the calendar's active events and dated todos as an iCalendar file: the save panel says
// the file is not encrypted, the library must still be open, and the file is written whole or not
// at all, off the GUI thread.

#include <calendar/CalendarEvent.h>
#include <records/Todo.h>

#include <functional>
#include <vector>

class QString;
class QWidget;

namespace qor {

void exportCalendar(QWidget* parent, const std::vector<CalendarEvent>& events, const std::vector<Todo>& todos);
// The part after the panel; done, when given, hears whether the file was written.
void writeCalendarFile(QWidget* parent, const QString& path, const std::vector<CalendarEvent>& events,
                       const std::vector<Todo>& todos, std::function<void(bool written)> done = {});

} // namespace qor
