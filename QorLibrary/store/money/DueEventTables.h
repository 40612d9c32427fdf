#pragma once

// Where a due event's state is kept: a document's event in event_states under its document id, a
// manual event (its id negated) in manual_event_states under the event's id.

#include <cstdint>
#include <string>

namespace qor::DueEventTables {

inline std::int64_t magnitude(std::int64_t id) { return id < 0 ? -id : id; }
inline std::string stateTable(std::int64_t id) { return id < 0 ? "manual_event_states" : "event_states"; }
inline std::string idColumn(std::int64_t id) { return id < 0 ? "event_id" : "document_id"; }

} // namespace qor::DueEventTables
