#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qor {

// A due date entered by hand in the calendar. Its states are kept under the negated id.
struct ManualEvent {
    std::int64_t id = 0;
    std::string title;
    std::string dueDate; // yyyy-MM-dd
    std::optional<std::int64_t> cents;
    std::string notes;

    std::int64_t eventKeyID() const { return -id; }
    bool operator==(const ManualEvent&) const = default;
};

} // namespace qor
