#pragma once

// The people, organisations and places of saved documents, and the relations the documents state.

#include "people/DocumentPeople.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qor {

struct GraphEntity {
    std::int64_t id = 0;
    EntityKind kind = EntityKind::person;
    std::string name;
    std::string key;
    bool confirmed = false;
    std::vector<std::int64_t> documents;       // ascending
    std::map<std::int64_t, std::string> roles; // document to the entity's role there
    bool operator==(const GraphEntity&) const = default;
};

struct GraphRelation {
    std::int64_t subject = 0;
    std::string predicate;
    std::int64_t object = 0;
    std::int64_t document = 0;
    bool operator==(const GraphRelation&) const = default;
};

} // namespace qor
