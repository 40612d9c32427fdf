#pragma once

// Issuer and merchant names grouped under one name: matching keys, the person's merge and
// keep-separate decisions, and the resolver that answers for any name its group, the group's
// name and every issuer text of the group.

#include "base/TextOrder.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

class SQLConnection;

namespace EntityName {

// Lower-cased, split at white space; the last word loses ".,;:!?" at its ends and is dropped while
// empty or a legal-form suffix after some word that is no article.
std::string key(std::string_view name);
// The key of the name without its words that hold a number.
std::string looseKey(std::string_view name);

} // namespace EntityName

struct EntityDecision {
    std::string first; // not greater than second in text order
    std::string second;
    bool merged = false; // false: keep the two apart
    bool operator==(const EntityDecision&) const = default;

    static EntityDecision ordered(const std::string& a, const std::string& b, bool merged);
};

// The person's decisions as the library keeps them, newest first, read on the connection.
std::vector<EntityDecision> storedEntityDecisions(const SQLConnection& connection);

using TextMap = std::map<std::string, std::string, TextLess>;

struct EntityResolver {
    TextMap roots;                                                     // every known key to its group's root
    TextMap names;                                                     // root to the group's name
    std::map<std::string, std::vector<std::string>, TextLess> printed; // root to its issuer texts, sorted

    // counts: issuer text to how often it is printed; decisions newest first; confirmed:
    // organisation key to its confirmed name.
    EntityResolver(const std::map<std::string, std::int64_t, TextLess>& counts,
                   const std::vector<EntityDecision>& decisions, const TextMap& confirmed);

    // Each key, and both keys of every merge, to its root: merges join groups oldest first, the
    // smallest key of a group being its root, unless a separation names exactly the two groups.
    static TextMap rootsOf(const std::vector<std::string>& keys, const std::vector<EntityDecision>& decisions);

    std::string rootOf(std::string_view name) const;
    // The group's name, else the name trimmed.
    std::string nameFor(std::string_view name) const;
    std::optional<std::string> nameForKey(const std::string& key) const;
    std::vector<std::string> namesFor(std::string_view name) const;
};

} // namespace qor
