#pragma once

// The calendar's events as everyone outside the derivation sees them: open bills matched to the
// payments the library holds, derived again after each pass, and open bills' amounts lowered by
// what was already paid towards them.

#include "calendar/CalendarEvent.h"

#include <vector>

namespace qor {

class ImportStore;

namespace CalendarModel {

inline constexpr int maxMatchingPasses = 12;

// Library work: fetches of one process never interleave their matching passes.
std::vector<CalendarEvent> fetchEvents(ImportStore& store);
// The fetched events that are due at now.
std::vector<CalendarEvent> dueEvents(ImportStore& store, CalendarClock::time_point now);

} // namespace CalendarModel

} // namespace qor
