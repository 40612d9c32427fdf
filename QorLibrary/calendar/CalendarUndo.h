#pragma once

// The last completion or dismissal of calendar events, with the states from before it, and its
// restore: only states still showing that status go back, with custody of a bill's paid state.

#include "calendar/CalendarEvent.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace qor {

class ImportStore;

struct CalendarUndo {
    std::string id; // a random UUID
    std::vector<CalendarEvent> events;
    std::string text;
    EventStatus status = EventStatus::completed;
    std::map<EventKey, EventState> states;
    std::set<EventKey> printed; // completing these pays a printed bill

    CalendarUndo(EventStatus status, const std::vector<CalendarEvent>& events);

    // Throws the store's first error; states written before it stay.
    void restore(ImportStore& store) const;
};

} // namespace qor
