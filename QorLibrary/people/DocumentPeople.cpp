#include "people/DocumentPeople.h"

#include "people/EntityName.h"
#include "base/Regex.h"

namespace qor {

std::string_view rawValue(EntityKind kind) {
    switch (kind) {
    case EntityKind::person:
        return "person";
    case EntityKind::organization:
        return "organization";
    case EntityKind::place:
        return "place";
    }
    return "person";
}

std::optional<EntityKind> entityKind(std::string_view text) {
    for (EntityKind kind : {EntityKind::person, EntityKind::organization, EntityKind::place})
        if (rawValue(kind) == text) return kind;
    return std::nullopt;
}

std::string DocumentPeople::plainNameKey(std::string_view name) {
    std::string key;
    for (const UText16& word : letterRuns(lowered(u16(name)), true)) key += (key.empty() ? "" : " ") + utf8(word);
    return key;
}

std::string DocumentPeople::nameKey(std::string_view name, EntityKind kind) {
    if (kind == EntityKind::organization) return EntityName::key(name);
    return plainNameKey(name);
}

} // namespace qor
