// The elements of one drawing built from the entity graph, their JSON, the look, the options and
// the script texts that carry them to the page.
#include "entitygraph/EntityWebGraph.h"
#include "entitygraph/GraphWebView.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QLocale>

namespace qor::test::drawing {
namespace {

using namespace EntityWebGraph;

// The id goes in twice, as the item's one-element list and as its seventh member. Of the rows only
// the number matters: a node without a printed count falls back on it, as place:elm does with its
// 3.
EntityItem itemNamed(const std::string& id, const std::string& name, EntityKind kind = EntityKind::organization,
                     std::size_t documents = 1) {
    EntityItem item{name, {id}, {}, kind, {}, false, id, false};
    for (std::size_t i = 0; i < documents; ++i) {
        LibraryRow row;
        row.id = static_cast<std::int64_t>(i + 1);
        item.documents.push_back(row);
    }
    return item;
}

std::vector<std::pair<std::string, int>> flat(std::initializer_list<const char*> ids) {
    std::vector<std::pair<std::string, int>> reach;
    for (const char* id : ids) reach.emplace_back(id, 0);
    return reach;
}

// Keeps the order of e.edges, so comparing the result with a list checks the drawing's order as
// well as its lines.
std::vector<std::string> edgeIDs(const Elements& e) {
    std::vector<std::string> ids;
    for (const Edge& edge : e.edges) ids.push_back(edge.id);
    return ids;
}

// Holds the cases the line rules must tell apart: a relation stated both by a role and otherwise,
// one stated by roles alone, one whose predicate has no wording of its own, and one leading to
// gone, for which there is no item.
EntityGraph smallGraph() {
    EntityGraph graph;
    graph.items = {itemNamed("person:pat", "Pat Moss", EntityKind::person, 2), itemNamed("acme", "Acme"),
                   itemNamed("place:elm", "12 Elm St", EntityKind::place, 3), itemNamed("beta", "Beta")};
    graph.printed = {{"person:pat", 5}, {"acme", 2}};
    graph.edges = {{"person:pat", "works_for", "acme", 1, false}, {"person:pat", "works_for", "acme", 2, true},
                   {"person:pat", "works_for", "acme", 3, true},  {"person:pat", "account_at", "beta", 4, true},
                   {"person:pat", "account_at", "beta", 5, true}, {"acme", "sponsors", "place:elm", 6, false},
                   {"person:pat", "works_for", "gone", 7, false}};
    // Two of these pairs, pat with acme and elm with acme, also have a relation between them; the
    // other two are joined by being printed together alone.
    graph.together[EntityGraph::Pair::of("person:pat", "acme")] = {1, 2};
    graph.together[EntityGraph::Pair::of("place:elm", "acme")] = {6};
    graph.together[EntityGraph::Pair::of("place:elm", "person:pat")] = {6, 8};
    graph.together[EntityGraph::Pair::of("beta", "place:elm")] = {9};
    return graph;
}

TEST(EntityWebGraphTest, OneLinePerRelationWithRoleLabelsAndPrintedTogetherLinesItDoesNotSuppress) {
    const EntityGraph graph = smallGraph();
    // Five entries go in and four nodes come out, since nobody is not among the items. The second
    // number of each entry comes back as the node's distance.
    const Elements drawn =
        elements(graph, {{"person:pat", 0}, {"acme", 1}, {"nobody", 1}, {"place:elm", 2}, {"beta", 2}},
                 std::string("person:pat"), std::nullopt);
    ASSERT_EQ(drawn.nodes.size(), 4u);
    EXPECT_EQ(drawn.nodes[0], (Node{"person:pat", "Pat Moss", "person", 5, 0, true}));
    EXPECT_EQ(drawn.nodes[2], (Node{"place:elm", "12 Elm St", "place", 3, 2, false})); // no printed entry
    // Sorted by id, where the line break ranks before letters. Missing by rule are the line to
    // gone and the printed-together lines of pairs a relation already joins.
    EXPECT_EQ(edgeIDs(drawn),
              (std::vector<std::string>{"acme\nsponsors\nplace:elm", "beta\nplace:elm", "person:pat\naccount_at\nbeta",
                                        "person:pat\nplace:elm", "person:pat\nworks_for\nacme"}));
    const auto edge = [&](const std::string& id) {
        return *std::find_if(drawn.edges.begin(), drawn.edges.end(), [&](const Edge& e) { return e.id == id; });
    };
    // Three edges become one line that counts documents 1, 2 and 3. Document 1 states the relation
    // without a role, so the line is not a role line although the other two are.
    EXPECT_EQ(edge("person:pat\nworks_for\nacme"),
              (Edge{"person:pat\nworks_for\nacme", "person:pat", "acme", "works for", 3, false, false, false}));
    EXPECT_EQ(edge("person:pat\naccount_at\nbeta").label, "has an account at (from a role)");
    EXPECT_TRUE(edge("person:pat\naccount_at\nbeta").role);
    EXPECT_EQ(edge("acme\nsponsors\nplace:elm").label, "sponsors"); // a predicate of no table row reads as stored
    EXPECT_EQ(edge("person:pat\nplace:elm"),
              (Edge{"person:pat\nplace:elm", "person:pat", "place:elm", "", 2, true, false, false}));
    EXPECT_EQ(drawn.unlinked, 0);
    EXPECT_TRUE(drawn.found.empty());

    // The set of allowed pairs thins out only printed-together lines: pat with elm goes, beta with
    // elm stays, and the three relation lines remain.
    const std::set<EntityGraph::Pair> allowed{EntityGraph::Pair::of("beta", "place:elm")};
    EXPECT_EQ(edgeIDs(elements(graph, flat({"person:pat", "acme", "place:elm", "beta"}), std::nullopt, allowed)),
              (std::vector<std::string>{"acme\nsponsors\nplace:elm", "beta\nplace:elm", "person:pat\naccount_at\nbeta",
                                        "person:pat\nworks_for\nacme"}));
    EXPECT_TRUE(elements(graph, {}, std::nullopt, std::nullopt).nodes.empty());
}

TEST(EntityWebGraphTest, TheLibraryGraphShowsTheMostPrintedNamesSearchHitsBeyondThemAndPossibleMatches) {
    EntityGraph graph;
    // Zero-padded ids keep text order and number order the same, and counts falling from 1000
    // leave no ties, so the 500 most printed are n000 to n499.
    for (int i = 0; i < 600; ++i) {
        char id[16];
        std::snprintf(id, sizeof id, "n%03d", i);
        graph.items.push_back(itemNamed(id, std::string("Name ") + id, EntityKind::organization, 1));
        graph.printed[id] = 1000 - i; // n000 is the most printed
    }
    graph.printed.erase("n599"); // counts 0 in prominence, its own document in the node
    // Joins n000 with n001, n002 with n003 and so on to n038 with n039: 20 lines, 40 linked names.
    for (int i = 0; i + 1 < 40; i += 2)
        graph.together[EntityGraph::Pair::of(graph.items[i].id(), graph.items[i + 1].id())] = {1};
    graph.edges.push_back({"n100", "works_for", "n101", 1, false});
    const TextSet found{"n010", "n550", "n599"};
    // The first pair brings in two names without other lines. The second is already joined by
    // works_for and still gets its maybe line. The third is the most alike but reaches n580,
    // neither among the 500 nor a hit, so it adds nothing.
    const std::vector<EntitySuggestion> maybe{{graph.items[200], graph.items[300], 0.93, std::nullopt},
                                              {graph.items[100], graph.items[101], 0.8, std::nullopt},
                                              {graph.items[0], graph.items[580], 0.99, std::nullopt}};
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const Elements library = libraryElements(graph, graph.items, found, maybe);
    // 500 shown and 2 hits beyond them; of those only the linked names and the hits stay.
    std::vector<std::string> ids;
    for (const Node& node : library.nodes) ids.push_back(node.id);
    // 40 names of the pairs, n100 and n101, n200 and n300, and the hits n550 and n599. The hit
    // n010 is already among the 40. That makes 46 and leaves 456 of the 502 unlinked.
    ASSERT_EQ(ids.size(), 40u + 2 + 2 + 2);
    EXPECT_EQ(library.unlinked, 502 - static_cast<std::int64_t>(ids.size()));
    EXPECT_EQ(library.found, (std::vector<std::string>{"n010", "n550", "n599"}));
    EXPECT_EQ(library.nodes.back().documents, 1);
    const Edge& last = library.edges.back();
    EXPECT_EQ(last, (Edge{"maybe\nn100\nn101", "n100", "n101", "maybe the same, 80% alike", 0, false, false, true}));
    EXPECT_EQ(library.edges[library.edges.size() - 2].label, "maybe the same, 93% alike");
    EXPECT_TRUE(isMorePrinted(graph.items[0], graph.items[1], graph));
    EXPECT_TRUE(isMorePrinted(graph.items[598], graph.items[599], graph));
}

TEST(EntityWebGraphTest, JSONLookOptionsAndScriptTexts) {
    const Elements one{{{"a\"</script>", "Zoë \u2028<b>", "person", 1, 0, false}}, {}, 0, {}};
    const auto text = json(one);
    ASSERT_TRUE(text);
    const auto parsed = nlohmann::json::parse(*text);
    EXPECT_EQ(parsed["nodes"][0]["name"], "Zoë \u2028<b>");
    EXPECT_EQ(parsed["nodes"][0].size(), 6u);
    EXPECT_EQ(text->find('\n'), std::string::npos);
    // A byte that is not UTF-8 gives no text at all instead of an exception.
    EXPECT_EQ(json(Elements{{{"bad \xff", "", "person", 0, 0, false}}, {}, 0, {}}), std::nullopt);

    EXPECT_EQ(cssColor(QColor(255, 255, 255)), "rgba(255, 255, 255, 1.000)");
    EXPECT_EQ(cssColor(QColor(0, 128, 255, 51)), "rgba(0, 128, 255, 0.200)");
    // An invalid QColor comes out as opaque black, so the page still gets a colour it can parse.
    EXPECT_EQ(cssColor(QColor()), "rgba(0, 0, 0, 1.000)");
    const auto light = nlohmann::json::parse(look({false, false}).toStdString());
    const auto dark = nlohmann::json::parse(look({true, false}).toStdString());
    EXPECT_EQ(light.size(), 11u);
    for (const char* key : {"background", "foreground", "muted", "ring", "maybe", "person-fill", "organization-fill",
                            "place-fill", "person-border", "organization-border", "place-border"})
        EXPECT_TRUE(light.contains(key)) << key;
    EXPECT_NE(light["background"], dark["background"]);

    EXPECT_EQ(optionsText(true, false, 500), R"({"stated":true,"live":false,"doubleClick":500})");
    // Both separators are written as escapes because JavaScript before ES2019 ended a line at them
    // even inside a string.
    EXPECT_EQ(jsonText(QString::fromUtf8("a\u2028b\u2029\"</script>")),
              QStringLiteral("\"a\\u2028b\\u2029\\\"</script>\""));
    // The names become parameters and the values arguments in the same order, so the body stays
    // the same whatever the values are. A whole number still goes as a double, 10 as 10.0.
    EXPECT_EQ(script(QStringLiteral("zoomAt(factor, x, y)"),
                     {{"factor", jsonNumber(1.15)}, {"x", jsonNumber(10)}, {"y", jsonNumber(20.5)}}),
              QStringLiteral("(async function(factor, x, y) { zoomAt(factor, x, y) })(1.15, 10.0, 20.5);"));
}

TEST(EntityWebGraphTest, PercentsAndWheelSteps) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(percentText(0.93), "93%");
    EXPECT_EQ(percentText(1.5), "150%");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(percentText(0.93), QString::fromUtf8("93\u00a0%"));
    // The default locale holds for the whole process, so it is put back for the tests that follow.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    // 120 units are one notch, worth a factor of 1.15, so 60 gives its square root, 1.0723805.
    // 1440 would be twelve notches but is held to five, 1.15 to the fifth being 2.0113571875.
    const std::pair<int, double> steps[] = {
        {120, 1.15}, {-120, 1 / 1.15}, {1440, 2.0113571875}, {-1440, 1 / 2.0113571875}, {60, 1.0723805}};
    for (const auto& [delta, factor] : steps) {
        EXPECT_NEAR(wheelFactor(delta, false), factor, 1e-6) << delta;
        EXPECT_NEAR(wheelFactor(-delta, true), factor, 1e-6) << delta; // natural scrolling undone
    }
}

} // namespace
} // namespace qor::test::drawing
