#pragma once

// A document's custody history as the steps its timeline shows, each with the AI models in force
// when it was taken, and the plain words for every event type.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace qor {

struct CustodyStep {
    std::int64_t sequence = 0;
    std::string type;
    std::string at; // the stored creation time
    std::map<std::string, std::string> data;
    // The "models" event's payload whose "manifest" equals this step's.
    std::optional<std::map<std::string, std::string>> models;
    bool operator==(const CustodyStep&) const = default;
};

// Event type → the plain words shown for it; built once.
const std::map<std::string, std::string>& custodyEventLabels();

} // namespace qor
