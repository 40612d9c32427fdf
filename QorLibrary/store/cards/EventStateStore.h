#pragma once

// The store's due-event states as they follow their card's day, with the later occurrences of a
// repeating event. Called inside the transaction of the change that moves the day.

#include "database/SQLConnection.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qor {

class EventStateStore {
public:
    static std::optional<std::string> eventDate(const SQLConnection& connection, std::int64_t documentID);
    // A negative id is a manual event's id negated.
    static void carryEventStates(const SQLConnection& connection, std::int64_t fromID, const std::string& fromDate,
                                 std::int64_t toID, const std::string& toDate, bool completedOnly);
};

} // namespace qor
