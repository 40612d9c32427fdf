#pragma once

// What falls due, for the assistant's calendar tool: the calendar's events with the next repeats
// of each repeating one, the charges that recur on the books without an event yet ("expected"),
// and the open todos with a due day ("todo"). Unsorted: the assistant filters and orders them.

#include "calendar/CalendarEvent.h"
#include "findings/RecurringCharges.h"
#include "records/AnswerRecords.h"

#include <map>
#include <string>
#include <vector>

namespace qor {

class ImportStore;

inline constexpr std::int64_t dueItemRepeats = 12;

// Library work; throws the first store error.
std::vector<DueItem> calendarDueItems(ImportStore& store, CalendarClock::time_point now);

// The charges still current and not already on the calendar, each at its next day from today.
std::vector<DueItem> expectedChargeItems(const std::vector<RecurringCharge>& charges,
                                         const std::vector<CalendarEvent>& events, const EntityResolver& resolver,
                                         const std::map<std::int64_t, std::string>& documentDates,
                                         CalendarClock::time_point now);

} // namespace qor
