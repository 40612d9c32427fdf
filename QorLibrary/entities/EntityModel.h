#pragma once

// The library's people, organisations and places as one list, with the person's merge and
// keep-separate decisions applied, and the graph of their relations, the names printed together,
// how many documents print each name and which organisation sent each document.

#include "base/TextOrder.h"
#include "people/DocumentPeople.h"
#include "people/EntityGraph.h"
#include "people/EntityName.h"
#include "store/documents/LibraryRow.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qor {

class ImportStore;

using TextSet = std::set<std::string, TextLess>;

struct EntityItem {
    std::string name;
    TextSet keys;                      // its own key and the keys of every item merged into it
    std::vector<LibraryRow> documents; // saved documents, each once
    EntityKind kind = EntityKind::organization;
    std::set<std::int64_t> graphIDs; // stored entities it holds
    bool confirmed = false;
    std::optional<std::string> readKey;
    bool statementOnly = false; // known only from statement lines and bank imports
    bool operator==(const EntityItem&) const = default;

    // readKey, else the name's key; always one of keys.
    std::string id() const;

    using Keyed = std::map<std::string, EntityItem, TextLess>;
    static Keyed itemsByKey(ImportStore& store);
    static Keyed itemsByKeyIncludingStatements(ImportStore& store);
    // Saved rows by issuer, then the stored entities, joining an issuer of their key.
    static Keyed itemsByKey(const std::vector<LibraryRow>& rows, const std::vector<GraphEntity>& entities);
    static void addStatementNames(Keyed& keyed, const std::vector<std::string>& merchants);
    // One name is one entity: a person under a name an organisation also has (an issuer, or one
    // that another document files as a company) is joined to it, with the kind of the one more
    // documents name; where as many do, an organisation when it sent one of them or its name has a
    // company's words, else a person.
    static void joinPersonsToOrganizations(Keyed& keyed);
    // decisions newest first, as the store reads them.
    static std::vector<EntityItem> list(const Keyed& keyed, const std::vector<EntityDecision>& decisions,
                                        const EntityResolver& resolver);
    // The item whose id is the text, else the first holding it as a key.
    static const EntityItem* item(const std::string& key, const std::vector<EntityItem>& items);

    // The organisation an issuer group stands for: its most printed issuer text names it.
    static std::optional<EntityItem> issuerItem(const std::vector<LibraryRow>& rows);
    static EntityItem merged(std::vector<EntityItem> members);

    // Local midnight of a stored day (its first ten characters), seconds since 1970.
    static std::optional<double> day(const std::optional<std::string>& text);
    std::optional<double> latestDate() const;

    // More documents first, then by name in the locale's standard order.
    static bool inOrder(const EntityItem& a, const EntityItem& b);
};

struct EntityEdge {
    std::string from;
    std::string predicate;
    std::string to;
    std::int64_t document = 0;
    bool role = false; // from a person's role on an organisation's document
    bool operator==(const EntityEdge&) const = default;

    static bool inOrder(const EntityEdge& a, const EntityEdge& b);
};

struct EntityGraph {
    // Unordered, stored with one before other in text order.
    struct Pair {
        std::string one;
        std::string other;
        bool operator==(const Pair&) const = default;
        bool operator<(const Pair& b) const;
        static Pair of(const std::string& a, const std::string& b);
    };

    std::vector<EntityItem> items;
    std::vector<EntityEdge> edges;
    std::map<Pair, std::vector<std::int64_t>> together; // documents ascending
    std::unordered_map<std::string, std::int64_t> printed;
    std::unordered_map<std::int64_t, std::string> senders; // document to the organisation that sent it

    static const std::vector<std::string>& symmetricPredicates();
    static const std::vector<std::pair<std::string, std::string>>& rolePredicates();

    static EntityGraph load(ImportStore& store);
    // Every part read from the store, so that a build can be measured apart from its reads.
    struct Reads {
        std::vector<LibraryRow> rows;
        std::vector<GraphEntity> entities;
        std::vector<GraphRelation> relations;
        std::vector<EntityDecision> decisions;
        EntityResolver resolver{{}, {}, {}};
    };
    static Reads read(ImportStore& store);
    static EntityGraph built(const Reads& reads);

    static std::vector<EntityEdge> edgesOf(const std::string& id, const std::vector<EntityEdge>& edges);
    static std::size_t relationCount(const std::string& id, const std::vector<EntityEdge>& edges);
    using Together = std::map<Pair, std::vector<std::int64_t>>;
    static std::vector<std::pair<std::string, std::vector<std::int64_t>>>
    alsoPrinted(const std::string& id, const std::vector<EntityEdge>& edges, const Together& together);
    static std::vector<std::pair<std::string, int>>
    neighbourhood(const std::string& centre, int hops, const std::vector<EntityEdge>& edges, const Together& together);
    // For each shown name its strongest printed-together partners, at most limit each.
    std::set<Pair> strongestPairs(const TextSet& among, std::size_t limit) const;
};

} // namespace qor
