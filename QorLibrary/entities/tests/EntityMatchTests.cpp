// Alike names: the similarity of two readings, the word tables, runs over item lists with their
// decisions and graph, groups that never bridge a keep-separate decision, and clues.
#include "entities/EntityClues.h"
#include "entities/EntityMatch.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qor::test::matching {
namespace {

using EntityMatch::Words;
constexpr auto person = EntityKind::person;
constexpr auto organization = EntityKind::organization;
constexpr auto place = EntityKind::place;

// Gives the score in thousandths, so 0.9 shows as 900‰. The tests use it only for the text of a
// failed check.
std::string percent(double value) { return std::to_string(static_cast<int>(std::lround(value * 1000))) + "‰"; }

// The expected numbers pin several separate ways to score. Letters shared by names where one holds
// all the other's words, edits over the longer spelling, shared words over all words, and a flat
// 0.9 for a match found only through an expanded reading. A change to one of them shows up as a
// group of failing rows.
TEST(EntityMatchTest, SimilarityOfTwoNamesFollowsItsReadingRules) {
    struct Case {
        const char* first;
        const char* second;
        EntityKind kind;
        double similarity;
    };
    // Lengths count letters without spaces. "Kestrel Bank" has 11 and "Kestrel Bank N.A." has 13,
    // so the contained name scores 0.5 + 0.5 * 11 / 13, about 0.923. One edit in the eight letters
    // of "Kestrels" gives 0.875. "Kestrel’s Shop" is one edit in 12, about 0.917, which is above
    // the 0.9 of the expanded reading. "J Moss" and "John Moss" share one of three distinct words,
    // hence 1/3.
    const Case cases[] = {
        {"Kestrel", "Kestrel", organization, 1},
        {"Kestrel Group", "The Kestrel Group", organization, 1},
        {"Pat Moss", "Moss Pat", person, 1},
        {"Kestrel Bank", "Kestrel Bank N.A.", organization, 0.5 + 0.5 * 11 / 13},
        {"Springfield", "Springfield IL", place, 0.5 + 0.5 * 11 / 13},
        {"Kestrel Bank", "Kestrel", organization, 0.5 + 0.5 * 7 / 11},
        {"Kestrels", "Kestrel", organization, 1 - 1.0 / 8},
        {"Quill", "Quell", organization, 0.8},
        {"Lark", "Lurk", organization, 0},
        {"Kestrel's", "Kestrel", organization, 0.9},
        {"Kestrel\u2019s Shop", "Kestrel Shop", organization, 1 - 1.0 / 12}, // plain spelling beats the cap
        {"Dept. of Revenue", "Department of Revenue", organization, 0.9},
        {"NY Dept of Health", "New York Department of Health", organization, 0.9},
        {"St Mary Hospital", "Saint Mary Hospital", organization, 0.9},
        {"NRC", "North River Clinic", organization, 0.9},
        {"BK", "Bank of Kestrel", organization, 0.9},
        {"BOK", "Bank of Kestrel", organization, 0.9},
        {"NRC", "North River Clinic", place, 0},
        {"St Louis", "Saint Louis", place, 0.9},
        {"12 Main St", "12 Main Street", place, 0.9},
        {"Bob Moss", "Robert Moss", person, 0.9},
        {"Mr Pat Moss", "Pat Moss", person, 0.9},
        {"John Q Moss", "John Moss", person, 0.9},
        {"J Moss", "John Moss", person, 1.0 / 3},
        {"Pat Moss", "Patrick Moss", person, 1.0 / 3},
        {"John Moss Jr", "John Moss Sr", person, 0},
        {"Pat Moss Jr", "Pat Moss", person, 0},
        // Characters, not code points: accents composed or not are one letter and one name.
        {"Zoe\u0301 Lef\u00e8vre", "Zo\u00e9 Lefe\u0300vre", person, 1},
        {"Bjo\u0308rk Bank", "Bj\u00f6rk Bank N.A.", organization, 0.5 + 0.5 * 9 / 11},
        {"Müller GmbH", "Muller GmbH", organization, 1 - 1.0 / 10},
        {"…", "…", organization, 0},
        {"", "Kestrel", organization, 0},
        {"the", "the", organization, 0},
    };
    for (const Case& c : cases) {
        // The score is computed from both readings at once and must not depend on which name comes
        // first. The swapped call below is compared exactly, while the table's value is allowed a
        // rounding error of 1e-12.
        const double score = EntityMatch::similarity(Words(c.first, c.kind), Words(c.second, c.kind));
        EXPECT_NEAR(score, c.similarity, 1e-12) << c.first << " / " << c.second << " " << percent(score);
        EXPECT_EQ(score, EntityMatch::similarity(Words(c.second, c.kind), Words(c.first, c.kind)))
            << c.first << " / " << c.second;
    }
}

// The sizes are fixed so that a row lost, doubled or added in a word table fails here. Adding a
// word on purpose means changing the count as well.
TEST(EntityMatchTest, WordTablesHoldTheirRowsAndReadingsUseThem) {
    EXPECT_EQ(EntityMatch::stopWords().size(), 3u);
    EXPECT_EQ(EntityMatch::titles().size(), 8u);
    EXPECT_EQ(EntityMatch::personSuffixes().size(), 5u);
    EXPECT_EQ(EntityMatch::organizationAbbreviations().size(), 8u);
    EXPECT_EQ(EntityMatch::placeAbbreviations().size(), 28u);
    EXPECT_EQ(EntityMatch::stateNames().size(), 31u);
    EXPECT_EQ(EntityMatch::nicknames().size(), 65u);
    struct Reading {
        const char* name;
        EntityKind kind;
        std::vector<std::string> read;
    };
    // The same letters read differently by kind and position. "Co" becomes "county" for an
    // organisation but stays "co" for a place, and "St St" is first "saint" and then "street". The
    // initial Q between two names drops out, while the J that ends "Moss, J" is kept. A name of
    // nothing but white space gives no words.
    const Reading readings[] = {
        {"Dr. Elizabeth Q. Moss III", person, {"elizabeth", "moss"}},
        {"Liz Moss", person, {"elizabeth", "moss"}},
        {"Moss, J", person, {"moss", "j"}},
        {"Rev Drew", person, {"andrew"}},
        {"St. Luke's Univ Hosp", organization, {"saint", "luke", "university", "hospital"}},
        {"Acme DC Co", organization, {"acme", "district", "of", "columbia", "county"}},
        {"Kestrel Co", place, {"kestrel", "co"}},
        {"St St", place, {"saint", "street"}},
        {"Apt 4, 12 N Elm Ave", place, {"unit", "4", "12", "north", "elm", "avenue"}},
        {"  \t\u3000", organization, {}},
    };
    for (const Reading& r : readings) EXPECT_EQ(Words(r.name, r.kind).read.words, r.read) << r.name;
    // The no-break space parts two tokens, but the dash does not, so "Zoë—Ltd." becomes the single
    // token "zoëltd". The number sign and the full stop vanish, while ½ survives as a token of its
    // own.
    EXPECT_EQ(EntityMatch::tokens("Café\u00a0Zoë—Ltd. №5 ½"), (std::vector<std::string>{"café", "zoëltd", "5", "½"}));
    // A suffix printed twice is held once.
    EXPECT_EQ(Words("Pat Moss Jr. Jr", person).suffixes, (std::vector<std::string>{"jr"}));
    EXPECT_EQ(Words::ofKey("person:pat moss").kind, person);
    EXPECT_EQ(Words::ofKey("place:springfield").read.words, (std::vector<std::string>{"springfield"}));
    // The kind comes from a prefix with its colon. This key merely begins with the letters of
    // "person", so it is an organisation's.
    EXPECT_EQ(Words::ofKey("personal banking").kind, organization);
    EXPECT_EQ(EntityMatch::editDistance(U"kitten", U"sitting", 10), 3u);
    EXPECT_GT(EntityMatch::editDistance(U"aaaaaaaaaa", U"bbbbbbbbbb", 2), 2u); // stops once above the limit
}

// Builds an item as the library would hold it. An organisation's key stands bare and other kinds
// carry a prefix, as in "person:pat moss", so a place and an organisation of one name have
// different ids. Documents are numbered from 1 in each item, so two items made here share document
// ids.
EntityItem item(const std::string& name, EntityKind kind = organization, std::size_t documents = 1,
                bool statementOnly = false) {
    const std::string key = (kind == organization ? "" : std::string(rawValue(kind)) + ":") + EntityName::key(name);
    // The values follow the field order of EntityItem, so a field added in the middle there shifts
    // them. The key is also given as readKey, which makes it the item's id.
    EntityItem made{name, {key}, {}, kind, {}, false, key, statementOnly};
    for (std::size_t i = 0; i < documents; ++i) {
        LibraryRow document;
        document.id = static_cast<std::int64_t>(i + 1);
        made.documents.push_back(document);
    }
    return made;
}

// Reduces suggestions to their ids, the two item ids with a line break between them, so that a
// whole run and its order can be compared at once.
std::vector<std::string> ids(const std::vector<EntitySuggestion>& suggestions) {
    std::vector<std::string> out;
    for (const EntitySuggestion& s : suggestions) out.push_back(s.id());
    return out;
}

TEST(EntityMatchTest, RunsSkipOtherKindsStatementPairsDecidedPairsAndPersonsPrintedTogether) {
    // Each exclusion has its near-match here. The place "Kestrel Bank" equals the organisation's
    // name but differs in kind. "Quill" and "Quell" are both known only from statements, so they
    // don't pair with each other, yet each still pairs with "Quill Ltd", which has the key
    // "quill".
    const std::vector<EntityItem> items{item("Kestrel Bank"),
                                        item("Kestrel Bank N.A."),
                                        item("Kestrel Bank", place),
                                        item("Pat Moss", person),
                                        item("Moss Pat", person),
                                        item("Quill", organization, 1, true),
                                        item("Quell", organization, 1, true),
                                        item("Quill Ltd"),
                                        item("Bob Moss", person),
                                        item("Robert Moss", person)};
    const std::vector<std::string> all = ids(EntityMatch::suggestions(items, {}, nullptr, 3));
    // Best first: two pairs at 1, then about 0.923 for the bank, 0.9 for the nickname and 0.8 for
    // one edit in five letters.
    EXPECT_EQ(all, (std::vector<std::string>{"person:pat moss\nperson:moss pat", "quill\nquill",
                                             "kestrel bank\nkestrel bank n.a", "person:bob moss\nperson:robert moss",
                                             "quell\nquill"}));

    EntityGraph graph;
    graph.items = items;
    // One shared document is enough to drop the two persons, although their names score 1: names
    // printed side by side are taken as two people.
    graph.together[EntityGraph::Pair::of("person:pat moss", "person:moss pat")] = {4};
    // A keep-separate decision (false) and a merge (true) both settle their pair, so neither is
    // suggested again. The order in which a decision names the two doesn't matter. Only the two
    // "Quill" pairs are left.
    const std::vector<EntityDecision> decisions{EntityDecision::ordered(items[1].id(), items[0].id(), false),
                                                EntityDecision::ordered("person:robert moss", "person:bob moss", true)};
    EXPECT_EQ(ids(EntityMatch::suggestions(items, decisions, &graph, 1)),
              (std::vector<std::string>{"quill\nquill", "quell\nquill"}));
    EXPECT_TRUE(EntityMatch::suggestions({}, {}, nullptr).empty());
    EXPECT_TRUE(EntityMatch::suggestions({items[0]}, {}, nullptr).empty());
    // An item without keys must be passed over, even beside another of the same name.
    EntityItem keyless = items[0];
    keyless.keys.clear();
    EXPECT_TRUE(EntityMatch::suggestions({keyless, items[0]}, {}, nullptr).empty());

    std::stop_source stop;
    // The stop is requested before the run starts, so the run gives an empty list and no partial
    // result.
    stop.request_stop();
    EXPECT_TRUE(EntityMatch::suggestions(items, {}, nullptr, 2, stop.get_token()).empty());
}

TEST(EntityMatchTest, EveryThreadCountGivesTheSameSuggestionsInTheSameOrder) {
    std::vector<EntityItem> items;
    const char* stems[] = {"Kestrel", "Quill", "Harbour", "Lumière", "Northfield", "Östberg"};
    // Items i and i + 6 have the same stem and number. For odd i the names are identical, as with
    // "Quill Bank 0" at 1 and 7. For even i just one has "N.A.", as at 0 and 6. This yields many
    // equal scores, where an order that depended on thread timing would show.
    for (int i = 0; i < 120; ++i)
        items.push_back(
            item(std::string(stems[i % 6]) + (i % 4 ? " Bank" : " Bank N.A.") + " " + std::to_string(i / 12),
                 organization, static_cast<std::size_t>(i % 5)));
    std::vector<EntitySuggestion> found = EntityMatch::suggestions(items, {}, nullptr, 1);
    const std::vector<std::string> one = ids(found);
    ASSERT_FALSE(one.empty());
    // A stable sort moves nothing in a list already in order, so unchanged ids prove that the run
    // returned its results sorted.
    std::stable_sort(found.begin(), found.end(), EntitySuggestion::inOrder);
    EXPECT_EQ(ids(found), one); // already in the suggestions' own order
    // 200 threads are more than the 120 items, which covers threads with nothing to do.
    for (std::size_t threads : {2u, 3u, 8u, 200u})
        EXPECT_EQ(ids(EntityMatch::suggestions(items, {}, nullptr, threads)), one);
}

TEST(EntityMatchTest, ACluedPairRanksAboveAStrongerOneAndEqualRanksGoByName) {
    // The clue has to lift 0.80 above the plain 0.85, but not past the 0.90 of "beta". "beta" also
    // comes before "Zeta" by name, with case ignored.
    const EntitySuggestion clued{item("Zeta"), item("Zetas"), 0.80, "Both linked to Acme"};
    const EntitySuggestion plain{item("Alpha"), item("Alphas"), 0.85, std::nullopt};
    const EntitySuggestion same{item("beta"), item("Betas"), 0.90, std::nullopt};
    std::vector<EntitySuggestion> list{plain, clued, same};
    std::stable_sort(list.begin(), list.end(), EntitySuggestion::inOrder);
    EXPECT_EQ(ids(list), (std::vector<std::string>{"beta\nbetas", "zeta\nzetas", "alpha\nalphas"}));
}

TEST(EntityMatchTest, AScoreOfExactlyTheThresholdIsSuggested) {
    // 11 shared words of 20 in all: the overlap is 0.55.
    std::string a, b;
    for (int i = 0; i < 11; ++i) a += "w" + std::to_string(i) + " ", b += "w" + std::to_string(i) + " ";
    // Each filler word repeats one letter ten times, and the two sides use different letters. The
    // spellings are therefore far apart, and the word overlap of 11 / (11 + 5 + 4) decides the
    // score.
    for (char c : std::string("qrstu")) a += std::string(10, c) + " ";
    for (char c : std::string("vwxy")) b += std::string(10, c) + " ";
    // Compared exactly on purpose: a score a hair below 0.55 would make the next check test
    // something other than the limit itself.
    ASSERT_EQ(EntityMatch::similarity(Words(a, organization), Words(b, organization)), 0.55);
    EXPECT_EQ(EntityMatch::suggestions({item(a), item(b)}, {}, nullptr).size(), 1u);
}

EntitySuggestion suggestion(const EntityItem& one, const EntityItem& other, double score) {
    return {one, other, score, std::nullopt};
}

// Lists each group's member ids in order and adds its number of pairs as a last string, so
// {"alpha", "beta", "gamma", "2"} is three members joined by two pairs.
std::vector<std::vector<std::string>> groupIDs(const std::vector<EntityMatchGroup>& groups) {
    std::vector<std::vector<std::string>> out;
    for (const EntityMatchGroup& g : groups) {
        std::vector<std::string> members;
        for (const EntityItem& m : g.members) members.push_back(m.id());
        members.push_back(std::to_string(g.pairs.size()));
        out.push_back(members);
    }
    return out;
}

TEST(EntityMatchGroupTest, GroupsNeverBridgeAKeepSeparateDecision) {
    const EntityItem a = item("Alpha", organization, 3), b = item("Beta", organization, 2), c = item("Gamma");
    const auto ab = suggestion(a, b, 0.95), bc = suggestion(b, c, 0.90);
    EXPECT_EQ(groupIDs(EntityMatch::groups({ab, bc}, {})),
              (std::vector<std::vector<std::string>>{{"alpha", "beta", "gamma", "2"}}));
    const EntityDecision apart = EntityDecision::ordered("alpha", "gamma", false);
    const auto split = EntityMatch::groups({ab, bc}, {apart});
    // Joining both pairs would put alpha and gamma in one group through beta. The second pair is
    // not lost but starts its own group, so beta stands in two groups.
    EXPECT_EQ(groupIDs(split), (std::vector<std::vector<std::string>>{{"alpha", "beta", "1"}, {"beta", "gamma", "1"}}));
    // The weaker pair is the one refused, wherever it stands in the list.
    const auto weakFirst = EntityMatch::groups({suggestion(a, b, 0.80), suggestion(b, c, 0.95)}, {apart});
    EXPECT_EQ(groupIDs(weakFirst),
              (std::vector<std::vector<std::string>>{{"alpha", "beta", "1"}, {"beta", "gamma", "1"}}));
    // The stronger pair is still in the second group: scores decide which pair is refused, while
    // the groups keep the order of the list.
    EXPECT_EQ(EntityMatch::groups({suggestion(a, b, 0.80), suggestion(b, c, 0.95)}, {apart})[1].pairs[0].score, 0.95);
    // Merges play no part; a separation made under a merged item's other key still counts.
    EXPECT_EQ(EntityMatch::groups({ab, bc}, {EntityDecision::ordered("alpha", "gamma", true)}).size(), 1u);
    // The item's id stays "alpha", from its readKey, so the decision below can be matched only
    // through the item's set of keys.
    EntityItem merged = a;
    merged.keys.insert("alpha old");
    EXPECT_EQ(
        EntityMatch::groups({suggestion(merged, b, 0.95), bc}, {EntityDecision::ordered("alpha old", "gamma", false)})
            .size(),
        2u);
    EXPECT_TRUE(EntityMatch::groups({}, {}).empty());
}

TEST(EntityMatchGroupTest, GroupOrderMembersIdentityAndMerges) {
    const EntityItem x = item("Shop 10"), y = item("Shop 2"), z = item("Depot", organization, 4), w = item("Wharf");
    // The last pair links two groups that were otherwise apart and makes them one. Its 0.5 is
    // lower than any score the runs above suggest, so grouping takes the pairs as given.
    const auto groups = EntityMatch::groups({suggestion(x, y, 0.6), suggestion(z, w, 0.99), suggestion(y, z, 0.5)}, {});
    ASSERT_EQ(groups.size(), 1u);
    // Depot leads with four documents. The others have one each and go by name, with numbers
    // compared by value, so "Shop 2" precedes "Shop 10".
    EXPECT_EQ(groupIDs(groups)[0], (std::vector<std::string>{"depot", "shop 2", "shop 10", "wharf", "3"}));
    EXPECT_EQ(groups[0].pairs[0].score, 0.6); // pairs keep the list's order
    // The id sorts its keys as plain text instead, where "shop 10" precedes "shop 2", so it
    // doesn't depend on the order in which members are shown.
    EXPECT_EQ(groups[0].id(), "depot\nshop 10\nshop 2\nwharf");
    EXPECT_EQ(groups[0].topScore(), 0.99);
    EXPECT_EQ(EntityMatchGroup{}.topScore(), 0);
    const auto two = EntityMatch::groups({suggestion(x, w, 0.7), suggestion(z, y, 0.7)}, {});
    // With equal scores the groups follow the list, even though the second holds the item with the
    // most documents.
    EXPECT_EQ(groupIDs(two),
              (std::vector<std::vector<std::string>>{{"shop 10", "wharf", "1"}, {"depot", "shop 2", "1"}}));

    const std::vector<EntityItem> members{z, y, x};
    // Depot is a member but was not chosen, so no decision mentions it. The item to keep comes
    // first, and each other chosen item is merged with it.
    EXPECT_EQ(EntityMatch::mergeDecisions(members, {"shop 2", "shop 10"}, std::string("shop 10")),
              (std::vector<EntityDecision>{EntityDecision::ordered("shop 10", "shop 2", true)}));
    EXPECT_EQ(EntityMatch::mergeOrder(members, {"shop 2", "shop 10"}, std::string("shop 10"))[0].id(), "shop 10");
    // A single chosen item leaves nothing to merge with.
    EXPECT_TRUE(EntityMatch::mergeDecisions(members, {"depot"}, std::string("depot")).empty());
    // "wharf" is not among the members, so the first of them, depot, is kept instead. Three chosen
    // items give two decisions, both with depot.
    EXPECT_EQ(EntityMatch::mergeDecisions(members, {"depot", "shop 2", "shop 10"}, std::string("wharf")),
              (std::vector<EntityDecision>{EntityDecision::ordered("depot", "shop 2", true),
                                           EntityDecision::ordered("depot", "shop 10", true)}));
}

// The small graph behind the clue tests. Names used in its links, such as "one", "lone" and
// "ghost", need not have an item; those without one have no display name.
EntityGraph clueGraph() {
    EntityGraph graph;
    for (const char* name : {"Pat Moss", "Pat Mos", "Zed", "beta", "Acme", "Acme ", "Kestrel Bank"})
        graph.items.push_back(item(name));
    graph.items[5].readKey = "acme two"; // a second key with the same display name
    const auto edge = [&](const char* from, const char* to) {
        graph.edges.push_back({from, "works_for", to, 1, false});
    };
    for (const char* shared : {"zed", "beta", "acme"}) edge("pat moss", shared), edge("pat mos", shared);
    edge("pat moss", "pat mos");
    // The link to itself makes "pat moss" its own neighbour, so it would count as shared with
    // "zed" if a pair's own keys were not left out.
    edge("pat moss", "pat moss");
    edge("one", "acme"), edge("one", "acme two"), edge("other", "acme"), edge("other", "acme two");
    edge("lone", "ghost"), edge("lonely", "ghost");
    graph.together[EntityGraph::Pair::of("lone", "kestrel bank")] = {7, 8};
    graph.together[EntityGraph::Pair::of("lonely", "kestrel bank")] = {9};
    graph.together[EntityGraph::Pair::of("lone", "lonely")] = {7};
    // Document 8 has no known sender. The clue for "lone" and "lonely" rests on documents 7 and 9,
    // which the same bank sent.
    graph.senders = {{7, "kestrel bank"}, {9, "kestrel bank"}};
    return graph;
}

TEST(EntityCluesTest, CluesNameSharedLinksElseSharedSenders) {
    const EntityClues clues(clueGraph());
    // Acme, beta and Zed are shared. The first by name is printed and the rest are counted.
    EXPECT_EQ(clues.clue("pat moss", "pat mos"), "Both linked to Acme and 2 more");
    // The two items shown as Acme count separately because their ids differ, hence one more.
    EXPECT_EQ(clues.clue("one", "other"), "Both linked to Acme and 1 more");
    EXPECT_EQ(clues.clue("lone", "lonely"), "Both on documents from Kestrel Bank"); // ghost has no name
    // Links count in both directions: here the shared names are the ones the links start from.
    EXPECT_EQ(clues.clue("zed", "beta"), "Both linked to Pat Mos and 1 more");
    EXPECT_EQ(clues.clue("pat moss", "zed"), "Both linked to Pat Mos"); // never the pair's own keys
    EXPECT_EQ(clues.clue("acme", "kestrel bank"), std::nullopt);
    EXPECT_EQ(clues.listed({"zed"}), "Zed");
    EXPECT_EQ(clues.listed({"nobody"}), std::nullopt);
}

TEST(EntityCluesTest, StrongestPairsKeepPartnersNearTheStrongest) {
    EntityGraph graph;
    graph.printed = {{"a", 4}, {"b", 2}};
    graph.together[EntityGraph::Pair::of("a", "b")] = {1, 2};       // 2 / 4 = 0.5
    graph.together[EntityGraph::Pair::of("x", "y")] = {1};          // no counts: 1
    graph.together[EntityGraph::Pair::of("a", "outside")] = {1, 2}; // not shown
    graph.together[EntityGraph::Pair::of("a", "none")] = {};        // 0
    using P = EntityGraph::Pair;
    // A pair on no document is too weak for a, but is the strongest none has.
    EXPECT_EQ(graph.strongestPairs({"a", "b", "x", "y", "none"}, 3),
              (std::set<P>{P{"a", "b"}, P{"a", "none"}, P{"x", "y"}}));
    // Without x among the shown names its pair with y disappears, and y is left with no partner.
    EXPECT_EQ(graph.strongestPairs({"a", "b", "y"}, 3), (std::set<P>{P{"a", "b"}}));
    EXPECT_TRUE(graph.strongestPairs({"a", "b", "x", "y"}, 0).empty());

    EntityGraph star;
    star.printed = {{"s", 10}};
    const std::pair<const char*, std::int64_t> partners[] = {{"p1", 8}, {"p2", 4}, {"p3", 3}, {"p4", 8}};
    for (const auto& [name, shared] : partners) {
        std::vector<std::int64_t> documents;
        for (std::int64_t d = 0; d < shared; ++d) documents.push_back(d);
        star.together[P::of("s", name)] = documents;
        // Each partner is printed on exactly the documents it shares with s, so its weight is that
        // number over the 10 of s.
        star.printed[name] = shared;
    }
    // s: p1 and p4 weigh 0.8, p2 0.4, p3 0.3; its first three keep those of at least 0.4.
    const auto kept = star.strongestPairs({"s", "p1", "p2", "p3", "p4"}, 3);
    EXPECT_EQ(kept, (std::set<P>{P{"p1", "s"}, P{"p2", "s"}, P{"p3", "s"}, P{"p4", "s"}})); // p3 keeps s itself
    // The limit holds for each name, not for the result. s keeps one partner, but p1, p2 and p4
    // each keep s, and a pair stays when either end keeps it.
    EXPECT_EQ(star.strongestPairs({"s", "p1", "p2", "p4"}, 1), (std::set<P>{P{"p1", "s"}, P{"p2", "s"}, P{"p4", "s"}}));
}

} // namespace
} // namespace qor::test::matching
