/*
 * Folds what was read from several parts of one document into a single list of names and
 * relations. Names are matched by a normalised key, while relations refer to names by position, so
 * merging has to renumber each relation's two ends from the part's list to the joined one. The
 * remaining functions translate entity kinds and relation keys to and from text.
 */
#include "people/DocumentPeople.h"

#include "people/EntityName.h"
#include "base/Regex.h"

#include <map>
#include <set>
#include <tuple>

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
    // Searches through rawValue, so the two directions cannot drift apart. The match is exact:
    // "Person" with a capital gives nullopt.
    for (EntityKind kind : {EntityKind::person, EntityKind::organization, EntityKind::place})
        if (rawValue(kind) == text) return kind;
    return std::nullopt;
}

std::string DocumentPeople::plainNameKey(std::string_view name) {
    std::string key;
    // Case and punctuation drop out of the key, so "Smith, Ann" and "smith ann" both give "smith
    // ann". Word order still counts.
    for (const UText16& word : letterRuns(lowered(u16(name)), true)) key += (key.empty() ? "" : " ") + utf8(word);
    return key;
}

std::string DocumentPeople::nameKey(std::string_view name, EntityKind kind) {
    if (kind == EntityKind::organization) return EntityName::key(name);
    return plainNameKey(name);
}

const std::vector<std::pair<std::string, std::string>>& DocumentPeople::predicatePhrases() {
    static const std::vector<std::pair<std::string, std::string>> phrases{
        {"works_for", "works for"},        {"account_at", "has an account at"}, {"customer_of", "is a customer of"},
        {"patient_of", "is a patient of"}, {"insured_by", "is insured by"},     {"lives_at", "lives at"},
        {"located_at", "is at"},           {"spouse_of", "is married to"},      {"family_of", "is family of"},
        {"represents", "represents"}};
    return phrases;
}

std::string DocumentPeople::canonicalPredicate(const std::string& predicate) {
    for (const auto& [key, phrase] : predicatePhrases())
        if (key == predicate) return phrase;
    return predicate;
}

DocumentPeople DocumentPeople::merged(const std::vector<DocumentPeople>& parts) {
    DocumentPeople out;
    std::map<std::string, std::int64_t> indexOfKey;
    std::set<std::tuple<std::int64_t, std::string, std::int64_t>> seen;
    for (const auto& part : parts) {
        // Gets one entry per name of the part, repeats included, so a position in part.names is
        // also a position here. With [Ann, Acme] then [ACME, Bob], the second part maps to {1, 2}.
        std::vector<std::int64_t> mapped;
        for (const auto& name : part.names) {
            // plainNameKey serves organisations here too, so "Acme Inc" and "Acme" stay two names
            // at this stage. The size passed in is the index the push_back below will fill.
            const auto [found, added] =
                indexOfKey.try_emplace(plainNameKey(name.name), static_cast<std::int64_t>(out.names.size()));
            if (added) out.names.push_back(name);
            mapped.push_back(found->second);
        }
        for (const auto& relation : part.relations) {
            const auto size = static_cast<std::int64_t>(mapped.size());
            // A part's relations point into its own names; one that does not is no relation.
            if (relation.subject < 0 || relation.subject >= size || relation.object < 0 || relation.object >= size)
                continue;
            const std::int64_t subject = mapped[static_cast<std::size_t>(relation.subject)];
            const std::int64_t object = mapped[static_cast<std::size_t>(relation.object)];
            // Two spellings in one part can map to the same name, which would turn their relation
            // into one of a name with itself. Repeats across parts are dropped, and the first
            // occurrence sets the order.
            if (subject == object || !seen.emplace(subject, relation.predicate, object).second) continue;
            out.relations.push_back({subject, relation.predicate, object});
        }
    }
    return out;
}

} // namespace qor
