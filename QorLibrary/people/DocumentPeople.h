#pragma once

// The people, organisations and places one document names, with the relations it states, as the
// people pass reads them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qor {

enum class EntityKind { person, organization, place };

std::string_view rawValue(EntityKind kind);
std::optional<EntityKind> entityKind(std::string_view rawValue);

struct DocumentPeople {
    struct Name {
        EntityKind kind = EntityKind::person;
        std::string name;
        std::optional<std::string> role;
        bool operator==(const Name&) const = default;
    };
    // subject and object are positions in names.
    struct Relation {
        std::int64_t subject = 0;
        std::string predicate;
        std::int64_t object = 0;
        bool operator==(const Relation&) const = default;
    };

    std::vector<Name> names;
    std::vector<Relation> relations;
    bool operator==(const DocumentPeople&) const = default;

    // The key under which an entity is stored: the entity key for an organisation, else the
    // plain name key.
    static std::string nameKey(std::string_view name, EntityKind kind);
    // Lower-cased words of letters and numbers joined by one space.
    static std::string plainNameKey(std::string_view name);

    // The ten relation keys with the phrases they are shown under, in order.
    static const std::vector<std::pair<std::string, std::string>>& predicatePhrases();
    // The phrase of a relation key; any other text unchanged.
    static std::string canonicalPredicate(const std::string& predicate);
    // The parts of one document as one: each name once, the first spelling deciding its kind and role.
    static DocumentPeople merged(const std::vector<DocumentPeople>& parts);
};

} // namespace qor
