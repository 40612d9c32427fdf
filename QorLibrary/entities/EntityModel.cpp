/*
 * Builds the list of named items from saved library rows and stored graph entities, and the graph
 * of relations between them. Items are first keyed by name, then grouped by the merge decisions,
 * so one item can stand for several keys while its id stays the one key the graph refers to it by.
 * built needs that finished list before anything else, because stated relations, senders, role
 * edges and shared documents are all expressed in item ids. The query functions after it work on
 * the edges and document pairs it leaves, without going back to the store.
 */
#include "entities/EntityModel.h"

#include "base/Regex.h"
#include "reading/PrintedName.h"
#include "store/ImportStore.h"
#include "store/cards/EntityNameStore.h"
#include "store/cards/PeopleStore.h"
#include "store/core/ImportStatus.h"
#include "store/documents/DocumentStore.h"
#include "store/documents/LibraryRowStore.h"

#include <algorithm>
#include <ctime>
#include <tuple>
#include <unordered_set>

namespace qor {

namespace {

bool textBefore(const std::string& a, const std::string& b) { return TextLess{}(a, b); }

// Organisations use the stored key as it is, which is also the form issuerKey gives, so an entity
// and an issuer of the same name meet. Other kinds get their kind and a colon in front, so a
// person never shares a key with an organisation by name alone.
std::string keyOfKind(EntityKind kind, const std::string& storedKey) {
    if (kind == EntityKind::organization) return storedKey;
    return std::string(rawValue(kind)) + ":" + storedKey;
}

std::vector<LibraryRow> savedRows(const std::vector<LibraryRow>& rows) {
    std::vector<LibraryRow> saved;
    for (const LibraryRow& row : rows)
        if (row.status == ImportStatus::saved) saved.push_back(row);
    return saved;
}

std::string issuerKey(const LibraryRow& row) { return EntityName::key(row.issuer.value_or("")); }

// Text order of the four fields that make an edge one statement.
auto statementOf(const EntityEdge& e) { return std::tie(e.from, e.predicate, e.to, e.document); }

// The multipliers keep from and to from cancelling out: without them an edge and its reverse would
// hash alike. Each field hashed here must also count in EntityEdge's equality, as equal edges have
// to give equal hashes.
struct EdgeHash {
    std::size_t operator()(const EntityEdge& e) const {
        const std::hash<std::string> text;
        return text(e.from) ^ (text(e.predicate) * 31) ^ (text(e.to) * 131) ^ std::hash<std::int64_t>{}(e.document) ^
               (e.role ? 0x9e3779b9u : 0u);
    }
};

} // namespace

// A preset readKey keeps the id steady when the shown name changes, as list does when the resolver
// supplies another name.
std::string EntityItem::id() const { return readKey ? *readKey : EntityName::key(name); }

// Items with as many documents and names that compare equal are ties, so callers sort with
// stable_sort to keep their incoming order.
bool EntityItem::inOrder(const EntityItem& a, const EntityItem& b) {
    if (a.documents.size() != b.documents.size()) return a.documents.size() > b.documents.size();
    return localizedStandardCompare(a.name, b.name) < 0;
}

// The name is the issuer spelling that most rows carry after trimming: two rows with "Acme" and
// one with "ACME" give "Acme". Rows without an issuer cast no vote but stay in the item's
// documents. No issuer at all gives nullopt.
std::optional<EntityItem> EntityItem::issuerItem(const std::vector<LibraryRow>& rows) {
    std::map<std::string, std::size_t, TextLess> counts;
    for (const LibraryRow& row : rows)
        if (row.issuer) ++counts[utf8(trimmed(u16(*row.issuer)))];
    // Points at a key inside counts, so the map must outlive it.
    const std::string* best = nullptr;
    std::size_t most = 0;
    for (const auto& [text, count] : counts) // ascending text order: the first of equal counts stays
        if (count > most) best = &text, most = count;
    if (!best) return std::nullopt;
    const std::string key = EntityName::key(*best);
    return EntityItem{*best, {key}, rows, EntityKind::organization, {}, false, key, false};
}

EntityItem::Keyed EntityItem::itemsByKey(const std::vector<LibraryRow>& rows,
                                         const std::vector<GraphEntity>& entities) {
    const std::vector<LibraryRow> saved = savedRows(rows);
    // Holds pointers into saved, which must not change size while this map is in use.
    std::unordered_map<std::int64_t, const LibraryRow*> byID;
    for (const LibraryRow& row : saved) byID.emplace(row.id, &row);
    std::map<std::string, std::vector<LibraryRow>, TextLess> byIssuer;
    for (const LibraryRow& row : saved)
        if (std::string key = issuerKey(row); !key.empty()) byIssuer[key].push_back(row);
    Keyed keyed;
    for (const auto& [key, group] : byIssuer)
        if (auto item = issuerItem(group)) keyed.emplace(key, std::move(*item));
    for (const GraphEntity& entity : entities) {
        const std::string key = keyOfKind(entity.kind, entity.key);
        // An entity whose key is already taken adds only its id and its confirmed flag. Its name
        // and documents are not copied; built reaches those documents later through graphIDs.
        if (auto found = keyed.find(key); found != keyed.end()) {
            found->second.graphIDs.insert(entity.id);
            found->second.confirmed = found->second.confirmed || entity.confirmed;
            continue;
        }
        EntityItem item{entity.name, {key}, {}, entity.kind, {entity.id}, entity.confirmed, key, false};
        // Documents that are not among the saved rows are dropped, so an item may end up with
        // none.
        for (std::int64_t document : entity.documents)
            if (auto row = byID.find(document); row != byID.end()) item.documents.push_back(*row->second);
        keyed.emplace(key, std::move(item));
    }
    // Has to come last, since it compares document counts that are complete only when all rows and
    // entities are in.
    joinPersonsToOrganizations(keyed);
    return keyed;
}

// One name can be stored both as a person and as an organisation. The person's name is keyed again
// without its kind to find the organisation, and the two items become one.
void EntityItem::joinPersonsToOrganizations(Keyed& keyed) {
    // Pairs are collected first and joined afterwards, because joining erases and adds entries in
    // the map being walked.
    std::vector<std::pair<std::string, std::string>> pairs; // person's key, organisation's key
    for (const auto& [key, item] : keyed) {
        if (item.kind != EntityKind::person) continue;
        const auto organization = keyed.find(EntityName::key(item.name));
        if (organization != keyed.end() && organization->second.kind == EntityKind::organization)
            pairs.emplace_back(key, organization->first);
    }
    for (const auto& [personKey, organizationKey] : pairs) {
        // Copies, because both entries are erased below before the joined one goes in.
        const EntityItem person = keyed.at(personKey), organization = keyed.at(organizationKey);
        // Where as many documents name each, a company's words or a document it sent make it one.
        const bool sent = std::any_of(organization.documents.begin(), organization.documents.end(),
                                      [&](const LibraryRow& row) { return issuerKey(row) == organizationKey; });
        // The side with more documents decides: a person in 5 documents against an organisation in
        // 2 stays a person. Only equal counts bring the sender and the wording of the name into
        // play.
        const bool asPerson = person.documents.size() != organization.documents.size()
                                  ? person.documents.size() > organization.documents.size()
                                  : !sent && !PrintedName::namesOrganization(person.name);
        // The joined item holds the keys of both, so item still finds it by the key that is given
        // up here.
        EntityItem joined = merged({asPerson ? person : organization, asPerson ? organization : person});
        keyed.erase(personKey);
        keyed.erase(organizationKey);
        keyed.emplace(asPerson ? personKey : organizationKey, std::move(joined));
    }
}

// Adds merchants that match no item under either the loose or the exact key. They carry no
// documents and are marked statementOnly. Of several texts with one loose key, the first is kept.
void EntityItem::addStatementNames(Keyed& keyed, const std::vector<std::string>& merchants) {
    for (const std::string& text : merchants) {
        const std::string loose = EntityName::looseKey(text);
        if (loose.empty() || keyed.count(loose) || keyed.count(EntityName::key(text))) continue;
        keyed.emplace(loose, EntityItem{text, {loose}, {}, EntityKind::organization, {}, false, loose, true});
    }
}

EntityItem::Keyed EntityItem::itemsByKey(ImportStore& store) {
    const std::vector<LibraryRow> rows = store.rows().libraryRows("");
    return itemsByKey(rows, store.people().entityGraph());
}

EntityItem::Keyed EntityItem::itemsByKeyIncludingStatements(ImportStore& store) {
    Keyed keyed = itemsByKey(store);
    addStatementNames(keyed, store.entityNames().merchantNames());
    return keyed;
}

// members must not be empty. After sorting, the first member, the one with the most documents,
// gives the name, kind and id; the rest add keys, graph ids and documents. Documents 1, 2 and 2, 3
// become 1, 2, 3.
EntityItem EntityItem::merged(std::vector<EntityItem> members) {
    std::stable_sort(members.begin(), members.end(), inOrder);
    const EntityItem& lead = members.front();
    // The two flags start at opposite ends: confirmed is false until one member is confirmed,
    // statementOnly is true until one member is not.
    EntityItem item{lead.name, {}, {}, lead.kind, {}, false, lead.id(), true};
    std::unordered_set<std::int64_t> seen;
    for (const EntityItem& member : members) {
        item.keys.insert(member.keys.begin(), member.keys.end());
        item.graphIDs.insert(member.graphIDs.begin(), member.graphIDs.end());
        for (const LibraryRow& row : member.documents)
            if (seen.insert(row.id).second) item.documents.push_back(row);
        item.confirmed = item.confirmed || member.confirmed;
        item.statementOnly = item.statementOnly && member.statementOnly;
    }
    return item;
}

std::vector<EntityItem> EntityItem::list(const Keyed& keyed, const std::vector<EntityDecision>& decisions,
                                         const EntityResolver& resolver) {
    std::vector<std::string> keys;
    keys.reserve(keyed.size());
    for (const auto& entry : keyed) keys.push_back(entry.first);
    const TextMap roots = EntityResolver::rootsOf(keys, decisions);
    std::map<std::string, std::vector<EntityItem>, TextLess> groups;
    for (const auto& [key, item] : keyed) {
        const auto root = roots.find(key);
        // A key with no root in the decisions forms a group of its own.
        groups[root == roots.end() ? key : root->second].push_back(item);
    }
    std::vector<EntityItem> items;
    items.reserve(groups.size());
    for (auto& [root, members] : groups) {
        EntityItem item = merged(std::move(members));
        if (item.kind == EntityKind::organization)
            if (auto name = resolver.nameForKey(item.id())) item.name = *name;
        items.push_back(std::move(item));
    }
    // Sorted again because merging changes document counts and the resolver changes names.
    std::stable_sort(items.begin(), items.end(), inOrder);
    return items;
}

// An item's own id wins over a key it merely took in, hence two passes. The pointer leads into
// items and lasts only as long as that vector is left unchanged.
const EntityItem* EntityItem::item(const std::string& key, const std::vector<EntityItem>& items) {
    for (const EntityItem& item : items)
        if (item.id() == key) return &item;
    for (const EntityItem& item : items)
        if (item.keys.count(key)) return &item;
    return nullptr;
}

// Reads the first ten characters as YYYY-MM-DD and gives local midnight in seconds since the
// epoch. Text after them is ignored, so "2024-03-05T10:00" reads as 2024-03-05.
std::optional<double> EntityItem::day(const std::optional<std::string>& text) {
    if (!text || text->size() < 10) return std::nullopt;
    const std::string_view d(text->data(), 10);
    // Checking every character first means stoi below only sees digits and cannot throw.
    for (std::size_t i = 0; i < 10; ++i) {
        const bool dash = i == 4 || i == 7;
        if (dash ? d[i] != '-' : (d[i] < '0' || d[i] > '9')) return std::nullopt;
    }
    const auto number = [&](std::size_t at, std::size_t length) {
        return std::stoi(std::string(d.substr(at, length)));
    };
    std::tm tm{};
    // tm counts years from 1900 and months from 0, so 2024-03-05 becomes 124, 2, 5.
    tm.tm_year = number(0, 4) - 1900;
    tm.tm_mon = number(5, 2) - 1;
    tm.tm_mday = number(8, 2);
    // Lets mktime work out whether daylight saving applies on that day.
    tm.tm_isdst = -1;
    // mktime rewrites tm in place, so the date asked for is kept for comparison.
    const std::tm asked = tm;
    const std::time_t seconds = std::mktime(&tm);
    // mktime carries 2024-02-30 into March: such a day does not exist.
    if (seconds == -1 || tm.tm_year != asked.tm_year || tm.tm_mon != asked.tm_mon || tm.tm_mday != asked.tm_mday)
        return std::nullopt;
    return static_cast<double>(seconds);
}

// Rows whose date is missing or unreadable are passed over; nullopt means none could be read.
std::optional<double> EntityItem::latestDate() const {
    std::optional<double> latest;
    for (const LibraryRow& row : documents)
        if (auto seconds = day(row.date); seconds && (!latest || *seconds > *latest)) latest = seconds;
    return latest;
}

// The role flag is not compared, so a stated edge and a role edge with the same four fields rank
// as equal.
bool EntityEdge::inOrder(const EntityEdge& a, const EntityEdge& b) {
    if (a.predicate != b.predicate) return textBefore(a.predicate, b.predicate);
    if (a.from != b.from) return textBefore(a.from, b.from);
    if (a.to != b.to) return textBefore(a.to, b.to);
    return a.document < b.document;
}

bool EntityGraph::Pair::operator<(const Pair& b) const {
    if (one != b.one) return textBefore(one, b.one);
    return textBefore(other, b.other);
}

// Puts the earlier text first, so A with B and B with A give one and the same map key.
EntityGraph::Pair EntityGraph::Pair::of(const std::string& a, const std::string& b) {
    return textBefore(b, a) ? Pair{b, a} : Pair{a, b};
}

const std::vector<std::string>& EntityGraph::symmetricPredicates() {
    static const std::vector<std::string> predicates{"spouse_of", "family_of"};
    return predicates;
}

// built searches a role text for these phrases from the top and takes the first hit, so order
// matters: "insured employee" gives insured_by, not works_for. Phrases must be lower case, as the
// role is lowered before the search.
const std::vector<std::pair<std::string, std::string>>& EntityGraph::rolePredicates() {
    static const std::vector<std::pair<std::string, std::string>> table{
        {"patient", "patient_of"},    {"policyholder", "insured_by"},   {"policy holder", "insured_by"},
        {"insured", "insured_by"},    {"account holder", "account_at"}, {"accountholder", "account_at"},
        {"cardholder", "account_at"}, {"card holder", "account_at"},    {"borrower", "account_at"},
        {"employee", "works_for"},    {"customer", "customer_of"},      {"client", "customer_of"}};
    return table;
}

EntityGraph::Reads EntityGraph::read(ImportStore& store) {
    Reads reads;
    reads.rows = store.rows().libraryRows("");
    reads.entities = store.people().entityGraph();
    reads.relations = store.people().entityRelations();
    reads.decisions = store.entityNames().entityDecisions();
    reads.resolver = store.entityNames().entityResolver();
    return reads;
}

EntityGraph EntityGraph::load(ImportStore& store) { return built(read(store)); }

EntityGraph EntityGraph::built(const Reads& reads) {
    EntityGraph graph;
    graph.items = EntityItem::list(EntityItem::itemsByKey(reads.rows, reads.entities), reads.decisions, reads.resolver);

    // Relations and roles name graph entities, while edges name items; this leads from one to the
    // other.
    std::unordered_map<std::int64_t, std::string> itemOf;
    for (const EntityItem& item : graph.items)
        for (std::int64_t entity : item.graphIDs) itemOf.emplace(entity, item.id());

    std::vector<EntityEdge> stated;
    const auto& symmetric = symmetricPredicates();
    for (const GraphRelation& relation : reads.relations) {
        const auto subject = itemOf.find(relation.subject), object = itemOf.find(relation.object);
        // Leaves out relations with an end that belongs to no item, and those whose two ends were
        // merged into one item and would point at themselves.
        if (subject == itemOf.end() || object == itemOf.end() || subject->second == object->second) continue;
        EntityEdge edge{subject->second, relation.predicate, object->second, relation.document, false};
        // A symmetric relation reads the same both ways, so its ends are put in text order;
        // otherwise the same marriage stated from each side would count as two edges.
        if (std::find(symmetric.begin(), symmetric.end(), edge.predicate) != symmetric.end() &&
            textBefore(edge.to, edge.from))
            std::swap(edge.from, edge.to);
        stated.push_back(std::move(edge));
    }

    std::unordered_map<std::int64_t, const GraphEntity*> mentions;
    for (const GraphEntity& entity : reads.entities) mentions.emplace(entity.id, &entity);
    // Gathers the items named in each document, both from their rows and from the entities merged
    // into them. The set counts an item once however many of its entities the document names.
    std::map<std::int64_t, TextSet> byDocument;
    for (const EntityItem& item : graph.items) {
        const std::string id = item.id();
        for (const LibraryRow& row : item.documents) byDocument[row.id].insert(id);
        for (std::int64_t entity : item.graphIDs)
            if (auto found = mentions.find(entity); found != mentions.end())
                for (std::int64_t document : found->second->documents) byDocument[document].insert(id);
    }

    for (const EntityItem& item : graph.items) {
        if (item.kind != EntityKind::organization) continue;
        const std::string id = item.id();
        // An item also lists documents that only mention it, so it counts as sender only where the
        // row's issuer is one of its keys.
        for (const LibraryRow& row : item.documents)
            if (item.keys.count(issuerKey(row))) graph.senders[row.id] = id;
    }

    std::unordered_set<EntityEdge, EdgeHash> distinct;
    for (EntityEdge& edge : stated)
        if (distinct.insert(edge).second) graph.edges.push_back(edge);
    // statementOf ignores the role flag, so this set shows when a stated edge already says what a
    // role would. Repeats among the role edges themselves are caught by distinct.
    std::set<std::tuple<std::string, std::string, std::string, std::int64_t>> statements;
    for (const EntityEdge& edge : graph.edges) statements.insert(statementOf(edge));
    // mentions is unordered, so role edges are added in no fixed order; edgesOf sorts what it
    // returns.
    for (const auto& [entity, found] : mentions) {
        if (found->kind != EntityKind::person) continue;
        const auto person = itemOf.find(entity);
        if (person == itemOf.end()) continue;
        for (const auto& [document, roleText] : found->roles) {
            const auto sender = graph.senders.find(document);
            if (sender == graph.senders.end() || sender->second == person->second) continue;
            const std::string role = lowered(std::string_view(roleText));
            for (const auto& [text, predicate] : rolePredicates()) {
                if (role.find(text) == std::string::npos) continue;
                // A person with the role "Cardholder" in a document gets an account_at edge to the
                // organisation that sent it, marked as coming from a role.
                EntityEdge edge{person->second, predicate, sender->second, document, true};
                if (!statements.count(statementOf(edge)) && distinct.insert(edge).second)
                    graph.edges.push_back(std::move(edge));
                break;
            }
        }
    }

    for (const auto& [document, ids] : byDocument) {
        // Counted before the size check, so documents naming a single item still weigh in
        // strongestPairs.
        for (const std::string& id : ids) ++graph.printed[id];
        if (ids.size() < 2) continue;
        const std::vector<std::string> sorted(ids.begin(), ids.end());
        for (std::size_t i = 0; i < sorted.size(); ++i)
            for (std::size_t j = i + 1; j < sorted.size(); ++j)
                graph.together[Pair{sorted[i], sorted[j]}].push_back(document);
    }
    return graph;
}

std::vector<EntityEdge> EntityGraph::edgesOf(const std::string& id, const std::vector<EntityEdge>& edges) {
    std::vector<EntityEdge> found;
    for (const EntityEdge& edge : edges)
        if (edge.from == id || edge.to == id) found.push_back(edge);
    std::sort(found.begin(), found.end(), EntityEdge::inOrder);
    return found;
}

// The document is left out of the triple, so one statement found in three documents counts once.
std::size_t EntityGraph::relationCount(const std::string& id, const std::vector<EntityEdge>& edges) {
    std::set<std::tuple<std::string, std::string, std::string>> triples;
    for (const EntityEdge& edge : edges)
        if (edge.from == id || edge.to == id) triples.emplace(edge.from, edge.predicate, edge.to);
    return triples.size();
}

// Lists the items that share a document with id but have no edge to it, those with the most shared
// documents first.
std::vector<std::pair<std::string, std::vector<std::int64_t>>>
EntityGraph::alsoPrinted(const std::string& id, const std::vector<EntityEdge>& edges, const Together& together) {
    std::unordered_set<std::string> linked{id};
    for (const EntityEdge& edge : edges)
        if (edge.from == id || edge.to == id) linked.insert(edge.from), linked.insert(edge.to);
    std::vector<std::pair<std::string, std::vector<std::int64_t>>> printed;
    for (const auto& [pair, documents] : together) {
        if (pair.one != id && pair.other != id) continue;
        const std::string& other = pair.one == id ? pair.other : pair.one;
        if (!linked.count(other)) printed.emplace_back(other, documents);
    }
    std::stable_sort(printed.begin(), printed.end(), [](const auto& a, const auto& b) {
        if (a.second.size() != b.second.size()) return a.second.size() > b.second.size();
        return textBefore(a.first, b.first);
    });
    return printed;
}

// Walks outward from centre one hop at a time, giving each item the smallest hop that reaches it.
// A hops value below 1 counts as 1.
std::vector<std::pair<std::string, int>> EntityGraph::neighbourhood(const std::string& centre, int hops,
                                                                    const std::vector<EntityEdge>& edges,
                                                                    const Together& together) {
    std::unordered_map<std::string, std::int64_t> degree;
    std::unordered_map<std::string, TextSet> byEdge, byPair;
    for (const EntityEdge& edge : edges) {
        ++degree[edge.from], ++degree[edge.to];
        byEdge[edge.from].insert(edge.to), byEdge[edge.to].insert(edge.from);
    }
    for (const auto& [pair, documents] : together) {
        // A pair adds one to the degree however many documents it shares, while edges count
        // singly, even when they differ only in document.
        ++degree[pair.one], ++degree[pair.other];
        byPair[pair.one].insert(pair.other), byPair[pair.other].insert(pair.one);
    }
    const auto degreeOf = [&](const std::string& id) {
        const auto found = degree.find(id);
        return found == degree.end() ? std::int64_t{0} : found->second;
    };
    std::vector<std::pair<std::string, int>> result{{centre, 0}};
    std::unordered_set<std::string> seen{centre};
    std::vector<std::string> frontier{centre};
    const auto grow = [&](const std::unordered_map<std::string, TextSet>& neighbours) {
        std::vector<std::string> found;
        for (const std::string& id : frontier)
            if (auto near = neighbours.find(id); near != neighbours.end())
                for (const std::string& next : near->second)
                    if (seen.insert(next).second) found.push_back(next);
        std::sort(found.begin(), found.end(), [&](const std::string& a, const std::string& b) {
            const auto da = degreeOf(a), db = degreeOf(b);
            return da != db ? da > db : textBefore(a, b);
        });
        return found;
    };
    for (int hop = 1; hop <= std::max(hops, 1); ++hop) {
        std::vector<std::string> next = grow(byEdge);
        // Both calls start from the same frontier but share seen, so an item reached by an edge
        // and by a shared document is listed among the edge neighbours. The frontier may only move
        // on after both.
        const std::vector<std::string> printedWith = grow(byPair);
        next.insert(next.end(), printedWith.begin(), printedWith.end());
        for (const std::string& id : next) result.emplace_back(id, hop);
        frontier = std::move(next);
    }
    return result;
}

// Each item picks at most limit partners, and a pair stays if either end picks it, so an item can
// end up in more pairs than limit.
std::set<EntityGraph::Pair> EntityGraph::strongestPairs(const TextSet& among, std::size_t limit) const {
    struct Partner {
        std::string other;
        double weight = 0;
        std::size_t shared = 0;
    };
    std::unordered_map<std::string, std::vector<Partner>> partners;
    const auto countOf = [&](const std::string& id, std::int64_t fallback) {
        const auto found = printed.find(id);
        return found == printed.end() ? fallback : found->second;
    };
    for (const auto& [pair, documents] : together) {
        if (!among.count(pair.one) || !among.count(pair.other)) continue;
        const auto shared = static_cast<std::int64_t>(documents.size());
        // The number of documents naming either item: with 4 and 3 documents, 2 of them shared, it
        // is 4 + 3 - 2 = 5 and the weight is 2 / 5 = 0.4. The floor of 1 rules out division by
        // zero.
        const std::int64_t either =
            std::max<std::int64_t>(countOf(pair.one, shared) + countOf(pair.other, shared) - shared, 1);
        const double weight = static_cast<double>(shared) / static_cast<double>(either);
        partners[pair.one].push_back({pair.other, weight, documents.size()});
        partners[pair.other].push_back({pair.one, weight, documents.size()});
    }
    std::set<Pair> strongest;
    for (auto& [id, list] : partners) {
        std::sort(list.begin(), list.end(), [](const Partner& a, const Partner& b) {
            if (a.weight != b.weight) return a.weight > b.weight;
            if (a.shared != b.shared) return a.shared > b.shared;
            return textBefore(a.other, b.other);
        });
        // Partners below half the best weight are left out even within limit: of 0.4, 0.25 and 0.1
        // the bar is 0.2 and the last one goes. Lists here are never empty, since an entry is
        // created only by adding a partner.
        const double threshold = list.front().weight / 2;
        for (std::size_t i = 0; i < std::min(list.size(), limit); ++i)
            if (list[i].weight >= threshold) strongest.insert(Pair::of(id, list[i].other));
    }
    return strongest;
}

} // namespace qor
