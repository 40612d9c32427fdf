#pragma once

// Why two names may be one: both are related to the same names, or both are printed on documents
// from the same sender.

#include "entities/EntityModel.h"

#include <optional>
#include <string>
#include <unordered_map>

namespace qor {

struct EntityClues {
    std::unordered_map<std::string, TextSet> linked;  // names a stated or role edge joins to this one
    std::unordered_map<std::string, TextSet> senders; // senders of documents printing this name with theirs
    std::unordered_map<std::string, std::string> names;

    explicit EntityClues(const EntityGraph& graph);

    std::optional<std::string> clue(const std::string& one, const std::string& other) const;
    // The names of the keys that have one, in the locale's order: "A", or "A and 3 more".
    std::optional<std::string> listed(const TextSet& keys) const;
};

} // namespace qor
