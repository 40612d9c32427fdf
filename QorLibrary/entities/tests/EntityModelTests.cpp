// The entity list with the person's decisions applied, and the graph of relations, roles, names
// printed together and senders, from a real library and from hand-made reads.
#include "entities/EntityModel.h"
#include "store/ImportStore.h"
#include "store/cards/EntityNameStore.h"
#include "store/cards/PeopleStore.h"
#include "store/core/ImportStatus.h"
#include "testing/DocumentStoreTestSupport.h"

#include <gtest/gtest.h>

#include <ctime>

namespace qor::test::model {
namespace {

constexpr auto person = EntityKind::person;
constexpr auto organization = EntityKind::organization;
constexpr auto place = EntityKind::place;

// Rows are saved unless a test says otherwise, because an issuer on a row that failed to import
// makes no entity: "Zed Co" below never gets a key.
LibraryRow row(std::int64_t id, std::optional<std::string> issuer, std::optional<std::string> date = std::nullopt,
               ImportStatus status = ImportStatus::saved) {
    LibraryRow made;
    made.id = id;
    made.name = "doc" + std::to_string(id) + ".pdf";
    made.status = status;
    made.issuer = std::move(issuer);
    made.date = std::move(date);
    return made;
}

// The key comes from DocumentPeople::nameKey, the code's own rule, so a test states just the
// printed name. Roles map a document's id to the role text that document gives the entity.
GraphEntity entity(std::int64_t id, EntityKind kind, const std::string& name, std::vector<std::int64_t> documents,
                   std::map<std::int64_t, std::string> roles = {}, bool confirmed = false) {
    return {id, kind, name, DocumentPeople::nameKey(name, kind), confirmed, std::move(documents), std::move(roles)};
}

// Keeps the order of the list, so comparing the result checks the sorting as well as the
// membership.
std::vector<std::string> idsOf(const std::vector<EntityItem>& items) {
    std::vector<std::string> ids;
    for (const EntityItem& item : items) ids.push_back(item.id());
    return ids;
}

// Keeps the item's own document order, so the expectations below also hold that merged documents
// come out by ascending id with no repeats.
std::vector<std::int64_t> documentIDs(const EntityItem& item) {
    std::vector<std::int64_t> ids;
    for (const LibraryRow& r : item.documents) ids.push_back(r.id);
    return ids;
}

// For lists where no names, decisions or chosen titles from a resolver should have a say;
// decisions are then only those handed to EntityItem::list.
EntityResolver noResolver() { return EntityResolver({}, {}, {}); }

// Issuer texts and stored names meet under one key once case, punctuation, outer spaces and "Inc"
// are dropped: "ACME Inc", "acme inc." and "Acme, Inc." all give "acme". A missing issuer and one
// of only white space give no item.
TEST(EntityModelTest, IssuersAndStoredEntitiesShareOneKeyNamespace) {
    const std::vector<LibraryRow> rows{row(1, "ACME Inc"),    row(2, "acme inc."),
                                       row(3, " ACME Inc\n"), row(4, "Zed Co", std::nullopt, ImportStatus::failed),
                                       row(5, "Beta"),        row(6, "beta"),
                                       row(7, std::nullopt),  row(8, " \n")};
    // All three entities are on document 7, which has no issuer, so whatever document 7 adds to an
    // item comes from the graph and not from a sender.
    const std::vector<GraphEntity> entities{entity(10, organization, "Acme, Inc.", {7}, {}, true),
                                            entity(11, person, "Acme", {7}), entity(12, place, "Springfield", {7, 99})};
    const EntityItem::Keyed keyed = EntityItem::itemsByKey(rows, entities);
    std::vector<std::string> keys;
    for (const auto& [key, item] : keyed) keys.push_back(key);
    // The person "Acme" one document names is the company three others were sent by.
    EXPECT_EQ(keys, (std::vector<std::string>{"acme", "beta", "place:springfield"}));
    const EntityItem& acme = keyed.at("acme");
    EXPECT_EQ(acme.name, "ACME Inc"); // printed on two rows (once with spaces trimmed)
    EXPECT_EQ(acme.kind, organization);
    // Documents 1, 2 and 3 come from the issuer and 7 from the stored entities. Two entities name
    // document 7, yet it is listed once.
    EXPECT_EQ(documentIDs(acme), (std::vector<std::int64_t>{1, 2, 3, 7}));
    EXPECT_EQ(acme.graphIDs, (std::set<std::int64_t>{10, 11}));
    // The person's key stays among the item's keys after it is folded into the company, so a
    // lookup by either key can still reach the one item.
    EXPECT_EQ(acme.keys, (TextSet{"acme", "person:acme"}));
    // One confirmed entity is enough: entity 10 is confirmed, entity 11 isn't, and the joined item
    // is.
    EXPECT_TRUE(acme.confirmed);
    EXPECT_EQ(keyed.at("beta").name, "Beta"); // one row each: capitals come first
    EXPECT_EQ(documentIDs(keyed.at("place:springfield")), (std::vector<std::int64_t>{7})); // 99 is no saved row

    EntityItem::Keyed withStatements = keyed;
    // Numbers are dropped from a statement's name to make its key. "BETA" and "Beta 77" both give
    // "beta", which is already an item, and "1234" leaves nothing to make a key of, so only two of
    // the five names add an item.
    EntityItem::addStatementNames(withStatements,
                                  {"BETA", "Store 1234 Main St", "1234", "Kestrel Café 0042", "Beta 77"});
    keys.clear();
    for (const auto& [key, item] : withStatements)
        if (item.statementOnly) keys.push_back(key + "=" + item.name);
    // The key loses the digits but the item's name keeps them as printed.
    EXPECT_EQ(keys, (std::vector<std::string>{"kestrel café=Kestrel Café 0042", "store main st=Store 1234 Main St"}));
}

// When one name is found as both kinds, a single item takes the documents of both and one kind is
// chosen. Jordan Avery has three documents as a person against one as sender and stays a person.
// Ties fall differently: Northwind Vets, a sender once and a person once, becomes an organization,
// while Dana Whitlow, with one stored entity of each kind, becomes a person.
TEST(EntityModelTest, ANameIsNeverBothAPersonAndAnOrganization) {
    const std::vector<LibraryRow> rows{row(1, "Jordan Avery"), row(2, "Northwind Vets")};
    // Three documents name Jordan Avery as a person, one was sent by them; one files the clinic as a
    // person; Dana Whitlow is a person and an organisation once each.
    const std::vector<GraphEntity> entities{
        entity(10, person, "Jordan Avery", {2, 3, 4}), entity(11, person, "Northwind Vets", {3}),
        entity(12, organization, "Dana Whitlow", {3}), entity(13, person, "Dana Whitlow", {4})};
    std::vector<LibraryRow> saved = rows;
    // Documents 3 and 4 need rows of their own, without an issuer, because an entity's document
    // counts only when a saved row has that id.
    for (std::int64_t id : {3, 4}) saved.push_back(row(id, std::nullopt));
    const EntityItem::Keyed keyed = EntityItem::itemsByKey(saved, entities);
    std::vector<std::string> kinds;
    // Each text joins key, kind and document count, so Jordan Avery's 4 shows that the sent
    // document 1 was added to 2, 3 and 4.
    for (const auto& [key, item] : keyed)
        kinds.push_back(key + " " + std::string(rawValue(item.kind)) + " " + std::to_string(item.documents.size()));
    EXPECT_EQ(kinds, (std::vector<std::string>{"northwind vets organization 2", "person:dana whitlow person 2",
                                               "person:jordan avery person 4"}));
}

// Decisions work on groups, not on pairs alone: joining A with B and B with C puts all three in
// one item, though no decision names A and C together.
TEST(EntityModelTest, DecisionsMergeItemsUnlessAKeepSeparateNamesBothGroups) {
    const std::vector<LibraryRow> rows{row(1, std::nullopt), row(2, std::nullopt), row(3, std::nullopt),
                                       row(4, std::nullopt), row(5, "Kestrel Bank")};
    // The three Moss entities overlap on documents 3 and 4, so the union below has to count those
    // once.
    const std::vector<GraphEntity> entities{
        entity(1, person, "Pat Moss", {1, 2, 3}), entity(2, person, "P. Moss", {3, 4}),
        entity(3, person, "Patricia Moss", {4}), entity(4, organization, "Kestrel", {5}, {}, true)};
    const auto keyed = EntityItem::itemsByKey(rows, entities);
    const std::string a = "person:pat moss", b = "person:p moss", c = "person:patricia moss";
    const auto merge = [](const std::string& x, const std::string& y) { return EntityDecision::ordered(x, y, true); };
    // Newest first: B with C came after A with B.
    const auto list = EntityItem::list(keyed, {merge(b, c), merge(a, b)}, noResolver());
    ASSERT_EQ(idsOf(list), (std::vector<std::string>{a, "kestrel", "kestrel bank"}));
    // The group goes by the name and key of Pat Moss, the member with the most documents: three,
    // against two and one.
    EXPECT_EQ(list[0].name, "Pat Moss");
    EXPECT_EQ(list[0].keys, (TextSet{a, b, c}));
    EXPECT_EQ(documentIDs(list[0]), (std::vector<std::int64_t>{1, 2, 3, 4}));
    // The keep-separate of A and C holds whether it is the newest or the oldest decision. Merges
    // are applied oldest first, so A takes in B, and B with C is then refused because it would
    // bring A and C together. Patricia Moss stays alone. Applied newest first, B would have gone
    // to C instead.
    for (const auto& decisions :
         {std::vector<EntityDecision>{EntityDecision::ordered(a, c, false), merge(b, c), merge(a, b)},
          std::vector<EntityDecision>{merge(b, c), merge(a, b), EntityDecision::ordered(a, c, false)}})
        EXPECT_EQ(idsOf(EntityItem::list(keyed, decisions, noResolver())),
                  (std::vector<std::string>{a, "kestrel", "kestrel bank", c}));

    // The title chosen for the key "kestrel" wins over both printed names, "Kestrel" and "Kestrel
    // Bank", once the two are one item.
    const auto organisations = EntityItem::list(
        keyed, {merge("kestrel", "kestrel bank")},
        EntityResolver({{"Kestrel Bank", 1}}, {merge("kestrel", "kestrel bank")}, {{"kestrel", "Kestrel Bank plc"}}));
    const EntityItem* kestrel = EntityItem::item("kestrel", organisations);
    ASSERT_NE(kestrel, nullptr);
    EXPECT_EQ(kestrel->name, "Kestrel Bank plc");
    EXPECT_TRUE(kestrel->confirmed);
    EXPECT_EQ(kestrel->keys, (TextSet{"kestrel", "kestrel bank"}));
    // Equal pointers show that both keys reach the same element. The result points into the list
    // it was given, so the list has to outlive it.
    EXPECT_EQ(EntityItem::item("kestrel bank", organisations), kestrel); // a member key finds the item
    EXPECT_EQ(EntityItem::item(c, list), &list[0]);
    EXPECT_EQ(EntityItem::item("nobody", organisations), nullptr);

    // "Quill 01" and "Quill 02" both reduce to "quill", so this map holds one item, and begin()
    // below is that item.
    EntityItem::Keyed statements;
    EntityItem::addStatementNames(statements, {"Quill 01", "Quill 02"});
    EntityItem::Keyed mixed = statements;
    mixed.emplace("quill ltd", EntityItem{"Quill Ltd", {"quill ltd"}, {}, organization, {}, false, "quill ltd", false});
    // An item stays statement-only just as long as every member is: two such members keep the
    // mark, and joining "quill ltd", which isn't one, clears it.
    EXPECT_TRUE(EntityItem::merged({statements.begin()->second, statements.begin()->second}).statementOnly);
    EXPECT_FALSE(EntityItem::list(mixed, {merge("quill", "quill ltd")}, noResolver())[0].statementOnly);
}

// Makes the input of EntityGraph::built by hand, so the graph tests need no store. What isn't set
// here keeps its default.
EntityGraph::Reads reads(std::vector<LibraryRow> rows, std::vector<GraphEntity> entities,
                         std::vector<GraphRelation> relations, std::vector<EntityDecision> decisions = {}) {
    EntityGraph::Reads made;
    made.rows = std::move(rows);
    made.entities = std::move(entities);
    made.relations = std::move(relations);
    made.decisions = std::move(decisions);
    return made;
}

// Sorted, so the tests don't depend on the order in which edges are built. The " role" ending
// tells an edge drawn from a role text from one a document states as a relation.
std::vector<std::string> edgeTexts(const std::vector<EntityEdge>& edges) {
    std::vector<std::string> texts;
    for (const EntityEdge& e : edges)
        texts.push_back(e.from + " " + e.predicate + " " + e.to + " @" + std::to_string(e.document) +
                        (e.role ? " role" : ""));
    std::sort(texts.begin(), texts.end());
    return texts;
}

// A role becomes an edge only when its text is a known one and its document has a sender to point
// at. "Patient and client" on document 1 gives patient_of the clinic, "visitor" gives nothing, and
// "patient" on document 4 gives nothing because no one sent it.
TEST(EntityModelTest, GraphEdgesComeFromStatedRelationsAndRolesOnSentDocuments) {
    const std::vector<LibraryRow> rows{row(1, "North River Clinic"), row(2, "North River Clinic"),
                                       row(3, "Kestrel Bank"), row(4, std::nullopt)};
    const std::vector<GraphEntity> entities{
        entity(1, person, "Pat Moss", {1, 2, 3, 4},
               {{1, "Patient and client"}, {2, "Employee of the month"}, {3, "ACCOUNT HOLDER"}, {4, "patient"}}),
        entity(2, person, "Sam Moss", {1, 3}, {{1, "visitor"}}), entity(3, organization, "North River Clinic", {1}),
        entity(4, person, "S. Moss", {3})};
    // Each relation is from, predicate, to, document. The two spouse_of on document 1 say the same
    // thing from either side and give one edge, while the one on document 3 is kept as its own.
    // The repeated works_for gives one edge, and the relation to entity 77, which doesn't exist,
    // gives none.
    const std::vector<GraphRelation> relations{{2, "spouse_of", 1, 1}, {1, "spouse_of", 2, 1}, {2, "spouse_of", 1, 3},
                                               {1, "works_for", 3, 2}, {1, "works_for", 3, 2}, {2, "family_of", 4, 3},
                                               {1, "knows", 77, 1}};
    // Makes Sam Moss and S. Moss one item, so family_of between entities 2 and 4 would join an
    // item to itself and gives no edge.
    const auto merge = EntityDecision::ordered("person:sam moss", "person:s moss", true);
    const EntityGraph graph = EntityGraph::built(reads(rows, entities, relations, {merge}));
    // Document 2 shows a single works_for edge, the stated one without the role mark, although Pat
    // Moss also has a role text there.
    EXPECT_EQ(edgeTexts(graph.edges), (std::vector<std::string>{"person:pat moss account_at kestrel bank @3 role",
                                                                "person:pat moss patient_of north river clinic @1 role",
                                                                "person:pat moss spouse_of person:sam moss @1",
                                                                "person:pat moss spouse_of person:sam moss @3",
                                                                "person:pat moss works_for north river clinic @2"}));
}

// A document's sender counts as printed on it, which is why "acme" pairs with the people of
// documents 1 and 2. Beta is alone on document 4 and so is in no pair.
TEST(EntityModelTest, NamesPrintedTogetherCountsAndNeighbourhoods) {
    const std::vector<LibraryRow> rows{row(1, "Acme"), row(2, "Acme"), row(3, std::nullopt), row(4, "Beta")};
    const std::vector<GraphEntity> entities{entity(1, person, "Pat Moss", {1, 2, 3}),
                                            entity(2, person, "Sam Moss", {2}),
                                            entity(3, place, "Springfield", {2, 3})};
    const EntityGraph graph = EntityGraph::built(reads(rows, entities, {{1, "lives_at", 3, 3}}));
    const auto pair = EntityGraph::Pair::of;
    EXPECT_EQ(graph.together, (EntityGraph::Together{{pair("acme", "person:pat moss"), {1, 2}},
                                                     {pair("acme", "person:sam moss"), {2}},
                                                     {pair("acme", "place:springfield"), {2}},
                                                     {pair("person:pat moss", "person:sam moss"), {2}},
                                                     {pair("person:pat moss", "place:springfield"), {2, 3}},
                                                     {pair("person:sam moss", "place:springfield"), {2}}}));
    EXPECT_EQ(graph.printed.at("beta"), 1);
    EXPECT_EQ(graph.printed.at("person:pat moss"), 3);
    // Document 3 has no issuer, so it has no entry at all instead of an empty one.
    EXPECT_EQ(graph.senders, (std::unordered_map<std::int64_t, std::string>{{1, "acme"}, {2, "acme"}, {4, "beta"}}));

    // Springfield shares documents 2 and 3 with Pat Moss, as many as Acme does, and is still left
    // out, because the lives_at edge already shows that link.
    const auto also = EntityGraph::alsoPrinted("person:pat moss", graph.edges, graph.together);
    ASSERT_EQ(also.size(), 2u);
    EXPECT_EQ(also[0], (std::pair<std::string, std::vector<std::int64_t>>{"acme", {1, 2}}));
    EXPECT_EQ(also[1].first, "person:sam moss"); // Springfield is joined by an edge
    // Only the lives_at edge counts; being printed on the same document is no relation.
    EXPECT_EQ(EntityGraph::relationCount("person:pat moss", graph.edges), 1u);

    // The number handed over is the greatest distance from the start. At 0 only the start itself
    // is returned.
    const std::vector<std::pair<std::string, int>> oneHop{{"beta", 0}},
        near = EntityGraph::neighbourhood("place:springfield", 2, graph.edges, graph.together);
    EXPECT_EQ(EntityGraph::neighbourhood("beta", 0, graph.edges, graph.together), oneHop);
    // Everything is one step away through document 2, so a limit of 2 adds nothing more. Pat Moss,
    // with an edge and two shared documents, comes before Acme and Sam Moss, who share one.
    EXPECT_EQ(near, (std::vector<std::pair<std::string, int>>{
                        {"place:springfield", 0}, {"person:pat moss", 1}, {"acme", 1}, {"person:sam moss", 1}}));
    // The edges alone put "c" two steps from "a", by way of "b". The printed pair is a shortcut
    // that brings it to one, so the distance is the shortest over both kinds of link.
    const std::vector<EntityEdge> chain{{"a", "knows", "b", 1, false}, {"b", "knows", "c", 1, false}};
    EntityGraph::Together printedPair{{pair("a", "c"), {1}}};
    EXPECT_EQ(EntityGraph::neighbourhood("a", 3, chain, printedPair),
              (std::vector<std::pair<std::string, int>>{{"a", 0}, {"b", 1}, {"c", 1}}));
    EXPECT_EQ(EntityGraph::neighbourhood("a", 2, chain, {}),
              (std::vector<std::pair<std::string, int>>{{"a", 0}, {"b", 1}, {"c", 2}}));
}

TEST(EntityModelTest, DaysReadTheirFirstTenCharactersAtLocalMidnight) {
    std::tm march{};
    // tm counts years from 1900 and months from 0, so 124 and 2 are March 2024. The -1 leaves
    // mktime to work out whether summer time applies, which keeps this local midnight in whatever
    // zone the test runs.
    march.tm_year = 124, march.tm_mon = 2, march.tm_mday = 5, march.tm_isdst = -1;
    const double midnight = static_cast<double>(std::mktime(&march));
    EXPECT_EQ(EntityItem::day("2024-03-05"), midnight);
    EXPECT_EQ(EntityItem::day("2024-03-05T10:00:00"), midnight);
    // The shape has to fit and the day has to exist: 30 February and month 13 are refused instead
    // of rolling over into another month, and full-width digits don't count as digits.
    for (const char* bad : {"2024/03/05", "2024-03", "2024-02-30", "2024-13-01", "", "２０２４-03-05"})
        EXPECT_EQ(EntityItem::day(std::string(bad)), std::nullopt) << bad;
    EntityItem item;
    // "soon" can't be read as a day and is passed over, so the newest of the other two is the
    // answer.
    item.documents = {row(1, "Acme", "2023-12-31"), row(2, "Acme", "2024-03-05"), row(3, "Acme", "soon")};
    EXPECT_EQ(item.latestDate(), midnight);
    // Takes away all three documents; with none left there is no date.
    item.documents.pop_back(), item.documents.pop_back(), item.documents.pop_back();
    EXPECT_EQ(item.latestDate(), std::nullopt);
}

using EntityLibraryTest = DocumentStoreTest;

// The same rules run over a real store, where names and relations are saved per document and the
// graph is read back with load.
TEST_F(EntityLibraryTest, TheLibrarysGraphFollowsItsStoredNamesAndDecisions) {
    const std::int64_t a = addSaved("a.pdf", cardOf("receipt", 1, "2024-03-05", "Kestrel Bank"));
    const std::int64_t b = addSaved("b.pdf", cardOf("receipt", 1, "2024-04-01", "KESTREL BANK"));
    using Name = DocumentPeople::Name;
    // The relation names its two ends by their place in the list of names: 0 is Zoë Lefèvre and 1
    // is Pat Moss.
    store->people().savePeople(DocumentPeople{{Name{person, "Zoë Lefèvre", "Account holder"},
                                               Name{person, "Pat Moss", {}}, Name{organization, "Kestrel Bank", {}}},
                                              {{0, "spouse_of", 1}}},
                               a);
    store->people().savePeople(DocumentPeople{{Name{person, "Zoe Lefevre", {}}}, {}}, b);
    const EntityGraph graph = EntityGraph::load(*store);
    // Accents are part of the key, so the two spellings of Zoë are two items until a decision
    // joins them.
    EXPECT_EQ(idsOf(graph.items), (std::vector<std::string>{"kestrel bank", "person:pat moss", "person:zoe lefevre",
                                                            "person:zoë lefèvre"}));
    EXPECT_EQ(graph.items[0].name, "KESTREL BANK"); // one row each: capitals come first
    // The spouse_of was saved from Zoë to Pat and comes out from Pat to Zoë, since a relation that
    // reads the same both ways is kept in one direction. The store gives out the document ids, so
    // they are put into the expected texts.
    EXPECT_EQ(edgeTexts(graph.edges),
              (std::vector<std::string>{"person:pat moss spouse_of person:zoë lefèvre @" + std::to_string(a),
                                        "person:zoë lefèvre account_at kestrel bank @" + std::to_string(a) + " role"}));
    // A decision changes nothing in a graph already loaded; it takes a new load to see it.
    store->entityNames().recordEntityDecision(
        EntityDecision::ordered("person:zoë lefèvre", "person:zoe lefevre", true));
    const EntityGraph merged = EntityGraph::load(*store);
    EXPECT_EQ(merged.items.size(), 3u);
    // The joined item goes under the unaccented key, though the decision named the accented one
    // first, and counts one document from each spelling.
    EXPECT_EQ(merged.printed.at("person:zoe lefevre"), 2);

    // Loading from a closed store has to throw, not give an empty graph that would look like a
    // library without names.
    store->close();
    EXPECT_EQ(failureText([&] { EntityGraph::load(*store); }), "The library is locked.");
}

} // namespace
} // namespace qor::test::model
