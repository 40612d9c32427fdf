// Pictures of the graph for people to look at: the library graph with its caption and a picked
// name's card, the loading and failure states, one name's neighbourhood at one and two steps, and
// a person's profile on its graph and relationships sections, light and dark. Runs only when QOR_SHOTS
// names a folder (under a real display).
#include "appearance/AppStyle.h"
#include "entitygraph/EntityGraphCard.h"
#include "entitygraph/EntityGraphView.h"
#include "guitesting/TestSupport.h"
#include "people/EntityProfileView.h"
#include "states/QueryError.h"

#include <gtest/gtest.h>

#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <store/core/ImportStatus.h>
#include <QWebEnginePage>
#include <QWebEngineScript>

// The page is dropped towards the end of each round to picture the failure and brought back before
// the next round, whose graphs have to load it again.
static void dropShotPage() { Q_CLEANUP_RESOURCE(EntityGraph); }
static void bringShotPage() { Q_INIT_RESOURCE(EntityGraph); }

// The program run by hand starts its web engine as its test runs it: the engine's sandbox refuses
// to start for root, and the process then ends before a picture is taken.
void qor::test::beforeTheApplication() {
    // A value already in the environment wins, so whoever starts the program can still choose
    // other settings. Both have to be in place before the web engine starts, as it reads them
    // then.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
}

namespace qor::test::shots {
namespace {

const bool sharedContexts = (QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts), true);

LibraryRow row(std::int64_t id, const std::string& issuer) {
    LibraryRow made;
    made.id = id;
    made.status = ImportStatus::saved;
    made.issuer = issuer;
    // The remainder by 9 runs from 0 to 8, so the month is 01 to 09 and the day 10 to 18, and the
    // text is always a valid date of fixed width. Id 13 leaves 4, which gives month 05 and day 14.
    // Ids must not be negative.
    made.date = "2025-0" + std::to_string(1 + id % 9) + "-1" + std::to_string(id % 9);
    return made;
}

// A household's paperwork: a bank, a clinic, an insurer, a landlord and the people on their letters.
EntityGraph household() {
    EntityGraph::Reads reads;
    const char* issuers[] = {
        "Kestrel Bank",      "Kestrel Bank N.A.", "North River Clinic",    "Harbour Mutual Insurance",
        "Ashgrove Lettings", "Lumière Énergie",   "Quill & Co Solicitors", "Northfield Water"};
    // Forty documents over eight issuers give each issuer five. Document 1 takes the second name
    // in the list, and the first name goes to documents 8, 16, 24, 32 and 40. The document lists
    // of the entities below stay within 1 to 40.
    for (std::int64_t d = 1; d <= 40; ++d) reads.rows.push_back(row(d, issuers[d % 8]));
    // The key is derived from the name and kind and not written out, so the lookup by id in the
    // test depends on what nameKey makes of the name.
    const auto entity = [](std::int64_t id, EntityKind kind, const std::string& name, std::vector<std::int64_t> docs,
                           std::map<std::int64_t, std::string> roles = {}) {
        return GraphEntity{
            id, kind, name, DocumentPeople::nameKey(name, kind), false, std::move(docs), std::move(roles)};
    };
    reads.entities = {entity(1, EntityKind::person, "Zoë Lefèvre", {1, 2, 3, 9, 10, 17, 25, 33},
                             {{1, "Account holder"}, {2, "Patient"}, {3, "Policyholder"}, {25, "Client"}}),
                      entity(2, EntityKind::person, "Pat Moss", {1, 9, 11, 12, 20, 28}, {{9, "Account holder"}}),
                      entity(3, EntityKind::person, "Patrick Moss", {4, 12}),
                      entity(4, EntityKind::person, "Dr Amara Okafor", {2, 10, 18, 26}),
                      entity(5, EntityKind::place, "12 Elm St", {4, 12, 20, 28, 36}),
                      entity(6, EntityKind::place, "12 Elm Street", {5}),
                      entity(7, EntityKind::person, "Kenji Nakamura", {6, 14, 22}, {{6, "Customer"}}),
                      entity(8, EntityKind::organization, "Springfield Council", {7, 15, 23}),
                      entity(9, EntityKind::person, "Ana García", {7, 15}),
                      entity(10, EntityKind::place, "Springfield", {7, 15, 23, 31})};
    // The first and third values are the entity ids given just above, so renumbering an entity
    // means changing these rows as well.
    reads.relations = {{1, "spouse_of", 2, 1},  {2, "lives_at", 5, 12},   {1, "lives_at", 5, 20},
                       {4, "works_for", 8, 2},  {7, "customer_of", 8, 6}, {9, "works_for", 8, 7},
                       {8, "located_at", 10, 7}};
    return EntityGraph::built(reads);
}

// The page's own background, without a style sheet that every child would inherit.
void paintBackground(QWidget& page) {
    QPalette palette = page.palette();
    // The colour is read once and does not follow a later switch. Each page is therefore made and
    // painted after the round has applied its appearance.
    palette.setColor(QPalette::Window, Theme::background());
    page.setPalette(palette);
    page.setAutoFillBackground(true);
}

QString folder() { return qEnvironmentVariable("QOR_SHOTS"); }

// Asks the page again and again until it holds exactly this many nodes; more or fewer keep it
// waiting until the 20 seconds are over. Before the page has its graph the script answers -1,
// which matches no real count.
bool drawn(GraphWebView& web, int nodes) {
    return waitFor(
        [&] {
            bool done = false;
            int count = -1;
            web.page()->runJavaScript(QStringLiteral("cy ? cy.nodes().length : -1"), QWebEngineScript::MainWorld,
                                      [&](const QVariant& v) { count = v.toInt(), done = true; });
            waitFor([&] { return done; }, 5000);
            return count == nodes;
        },
        20000);
}

void save(QWidget& widget, const QString& name, int settle = 600) {
    QTest::qWait(settle); // the page's layout settles and its frame reaches the screen
    widget.grab().save(folder() + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// The name is pasted between single quotes in the script, so it must hold no quote or backslash.
// The first element whose text starts with it is clicked, so a short name can also hit a longer
// one that begins alike. With no match the script fails in the page, and the caller notices only
// because no card appears.
void click(GraphWebView& web, const QString& name) {
    web.page()->runJavaScript(QStringLiteral("Array.from(document.querySelectorAll('#nodes .node')).find(n => "
                                             "n.textContent.startsWith('%1')).dispatchEvent(new MouseEvent('click', "
                                             "{bubbles: true}))")
                                  .arg(name),
                              QWebEngineScript::MainWorld);
}

TEST(EntityGraphShots, LibraryNeighbourhoodAndStates) {
    if (folder().isEmpty()) GTEST_SKIP() << "QOR_SHOTS names no folder";
    app();
    for (const bool dark : {false, true}) {
        AppAppearances::apply(dark ? AppAppearance::dark : AppAppearance::light);
        const QString tone = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        auto graph = std::make_shared<EntityGraph>(household());
        const std::vector<EntitySuggestion> maybe = EntityMatch::suggestions(graph->items, {}, graph.get(), 2);
        std::vector<EntityItem> found;
        for (const EntityItem& item : graph->items)
            if (item.name.find("Moss") != std::string::npos) found.push_back(item);
        QWidget page;
        paintBackground(page);
        auto* layout = new QVBoxLayout(&page);
        layout->setContentsMargins(16, 16, 16, 16);
        // The page becomes the parent and deletes the library at the end of the round. The page
        // itself lives on the stack, so nothing has to be freed by hand.
        auto* library = new EntityLibraryGraph({graph, graph->items, found, QStringLiteral("Moss"), nullptr, maybe,
                                                [](const EntitySuggestion&, bool) {}, [](const std::string&) {}},
                                               &page);
        layout->addWidget(library);
        page.resize(1100, 680);
        page.show();
        // With a settle time of zero, pending events are handled but the page gets no time to
        // finish, so the picture catches the loading state. It has to come before the wait for the
        // drawn nodes.
        save(page, QStringLiteral("entities-library-loading") + tone, 0);
        ASSERT_TRUE(drawn(*library->canvas()->webView(), int(graph->items.size())));
        save(page, QStringLiteral("entities-library") + tone);
        // Zoomed out the circles close up while their names keep their size: none covers another.
        library->canvas()->zoom(0.4);
        save(page, QStringLiteral("entities-library-zoomed-out") + tone);
        // Undoes the zoom of the picture before, so that the card is shown over the whole graph.
        library->canvas()->fit();
        click(*library->canvas()->webView(), QStringLiteral("Kestrel Bank"));
        ASSERT_TRUE(waitFor([&] { return library->canvas()->card() != nullptr; }, 10000));
        save(page, QStringLiteral("entities-library-card") + tone);

        // The id holds the name in lower case, as nameKey makes it. The result points into
        // graph->items, so the graph must stay alive and its items unchanged while zoe is used.
        const EntityItem* zoe = EntityItem::item("person:zoë lefèvre", graph->items);
        ASSERT_NE(zoe, nullptr);
        QWidget profile;
        paintBackground(profile);
        auto* column = new QVBoxLayout(&profile);
        column->setContentsMargins(16, 16, 16, 16);
        auto* near = new EntityGraphView(
            graph, *zoe, [](std::int64_t) {}, [](const std::string&) {}, &profile);
        column->addWidget(near);
        profile.resize(900, 560);
        profile.show();
        for (const int hops : {1, 2}) {
            near->setHops(hops);
            // The expected number of nodes comes from the same walk over edges and shared
            // documents that defines a neighbourhood, so changing the household needs no new
            // numbers here.
            const auto reach = EntityGraph::neighbourhood(zoe->id(), hops, graph->edges, graph->together);
            ASSERT_TRUE(drawn(*near->canvas()->webView(), int(reach.size())));
            save(profile, QStringLiteral("entities-neighbourhood-%1").arg(hops) + tone);
        }

        // The hook is one setting for all profiles and has to be set before the graph tab is
        // picked. The cast of section() below succeeds only because this maker returns an
        // EntityGraphView. It is cleared once the last profile picture is taken.
        EntityProfileView::graphMaker() = [](EntityProfileView::GraphInputs in, QWidget* parent) -> QWidget* {
            return new EntityGraphView(in.graph, in.entity, in.open, in.show, parent);
        };
        EntityProfileView::Fields fields;
        fields.entity = *zoe;
        fields.graph = graph;
        fields.backTitle = QStringLiteral("All People");
        fields.open = [](std::int64_t) {};
        fields.show = [](const std::string&) {};
        EntityProfileView person(std::move(fields));
        person.resize(1000, 760);
        person.show();
        person.pick(EntityProfileView::Tab::graph);
        auto* drawing = qobject_cast<EntityGraphView*>(person.section());
        ASSERT_NE(drawing, nullptr);
        // Nobody calls setHops on the profile's graph, so the count is for two steps, the reach
        // such a view starts with.
        const auto reach = EntityGraph::neighbourhood(zoe->id(), 2, graph->edges, graph->together);
        ASSERT_TRUE(drawn(*drawing->canvas()->webView(), int(reach.size())));
        save(person, QStringLiteral("profile-person-graph") + tone);
        person.pick(EntityProfileView::Tab::relationships);
        save(person, QStringLiteral("profile-person-relationships") + tone);
        EntityProfileView::graphMaker() = nullptr;

        // The page must be gone before the canvas is made, or it would load as usual. The graphs
        // made earlier in the round have loaded theirs already.
        dropShotPage();
        EntityGraphCanvas missing({graph, {}, std::nullopt, {}, nullptr, {}, {}}, new QWidget);
        missing.resize(700, 360);
        missing.show();
        save(missing, QStringLiteral("entities-failed") + tone);
        bringShotPage();
    }
    AppAppearances::apply(AppAppearance::light);
}

} // namespace
} // namespace qor::test::shots
