// The canvas around the graph with its switches, key, card, loading and failure states, and the
// two graph views with their captions.
#include "appearance/AppStyle.h"
#include "entitygraph/EntityGraphCard.h"
#include "entitygraph/EntityGraphView.h"
#include "guitesting/TestSupport.h"
#include "states/QueryError.h"
#include "theme/Theme.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineScript>

// The resource macros have to be expanded at file scope, because inside a namespace they would
// declare their functions there and fail to link. These two wrappers let the namespaced test below
// take the page away and bring it back.
static void dropGraphPage() { Q_CLEANUP_RESOURCE(EntityGraph); }
static void bringGraphPage() { Q_INIT_RESOURCE(EntityGraph); }

namespace qor::test::canvas {
namespace {

// Qt needs this attribute before the application object exists. Initialising a constant at
// namespace scope runs it ahead of main, and the comma expression gives the constant its value of
// true.
const bool sharedContexts = (QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts), true);

// The id is passed twice, once as the only entry of a list and once as a field of its own. The
// rows carry nothing but ids counted from 1, so two items made here share documents: a name with 4
// holds 1 to 4 and one with 3 holds 1 to 3.
EntityItem person(const std::string& id, const std::string& name, std::size_t documents = 1,
                  EntityKind kind = EntityKind::person) {
    EntityItem item{name, {id}, {}, kind, {}, false, id, false};
    for (std::size_t i = 0; i < documents; ++i) {
        LibraryRow row;
        row.id = std::int64_t(i + 1);
        item.documents.push_back(row);
    }
    return item;
}

std::shared_ptr<EntityGraph> workGraph() {
    auto graph = std::make_shared<EntityGraph>();
    graph->items = {person("person:pat", "Pat Moss", 4), person("acme", "Acme", 3, EntityKind::organization),
                    person("place:elm", "12 Elm St", 1, EntityKind::place),
                    person("beta", "Beta Bank", 1, EntityKind::organization),
                    person("zeta", "Zeta", 1, EntityKind::organization)};
    // One relation repeated under documents 1, 2 and 3 makes it the most stated of all, and only
    // the edge of document 3 has its last flag set. Other tests count on five items here, so
    // adding an item changes the number of nodes they wait for.
    for (std::int64_t d : {1, 2, 3}) graph->edges.push_back({"person:pat", "works_for", "acme", d, d == 3});
    graph->edges.push_back({"person:pat", "lives_at", "place:elm", 4, false});
    graph->edges.push_back({"person:pat", "account_at", "beta", 5, true});
    graph->edges.push_back({"person:pat", "customer_of", "zeta", 6, false});
    // No item has the id person:gone, so texts about this relation can only fall back on the id
    // itself. Its two documents rank it between the relation stated three times and those stated
    // once.
    graph->edges.push_back({"person:pat", "knows", "person:gone", 7, false});
    graph->edges.push_back({"person:pat", "knows", "person:gone", 8, false});
    return graph;
}

TEST(EntityGraphCardTest, RelationLinesKeepTheThreeMostStated) {
    const auto graph = workGraph();
    // The counts are three for works_for, two for knows and one each for lives_at, account_at and
    // customer_of. The last place goes to account_at although lives_at was added first, so ties
    // are not settled by the order of the edges.
    EXPECT_EQ(EntityGraphCard::relationLines(graph->items[0], *graph),
              (std::vector<QString>{"Pat Moss works for Acme", "Pat Moss knows person:gone",
                                    "Pat Moss has an account at Beta Bank"}));
    const EntitySuggestion pair{graph->items[1], graph->items[3], 0.923, "Both linked to Pat Moss"};
    // Pinned before the texts are made, so that a percentage written through the default locale
    // reads the same on each machine. The score 0.923 then has to come out as 92%, and either side
    // of the pair has to name the other.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(EntityGraphCard::maybeText(graph->items[1], pair), "Maybe the same as Beta Bank, 92% alike");
    EXPECT_EQ(EntityGraphCard::maybeText(graph->items[3], pair), "Maybe the same as Acme, 92% alike");
    EXPECT_EQ(
        EntityGraphKey::spokenText(false),
        "Key: blue people, green organizations, red places; solid lines are stated, dashed ones printed together");
    EXPECT_TRUE(EntityGraphKey::spokenText(true).endsWith(", dotted ones may be the same"));
}

// The picked name's card stays open across a switch of appearance, its name as readable after it,
// and its buttons still reach their work.
TEST(EntityGraphCardTest, ThePickedNameTakesEachAppearance) {
    const auto graph = workGraph();
    int opened = 0, closed = 0;
    // The two callbacks count through references, so the counters are declared before the card and
    // outlive it.
    EntityGraphCard card(
        graph->items[0], *graph, {}, [](const EntitySuggestion&, bool) {}, [&] { ++opened; }, [&] { ++closed; });
    card.show();
    QLabel* name = nullptr;
    for (QLabel* label : card.findChildren<QLabel*>())
        if (label->text() == QStringLiteral("Pat Moss")) name = label;
    ASSERT_NE(name, nullptr);
    for (const AppAppearance appearance : {AppAppearance::light, AppAppearance::dark, AppAppearance::light}) {
        AppAppearances::apply(appearance);
        // Each call grabs the label afresh and reads the background of the appearance now in
        // force. The wait below therefore polls new pictures until the repaint has arrived,
        // instead of judging one stale picture for five seconds.
        const auto contrast = [&] {
            const QImage shot = name->grab().toImage();
            return test::strongestContrast(shot, shot.rect(), Theme::background());
        };
        EXPECT_TRUE(test::waitFor([&] { return contrast() >= 4.5; }, 5000))
            << (appearance == AppAppearance::dark ? "dark" : "light") << ": the name at " << contrast();
    }
    auto* open = card.findChild<QPushButton*>(QStringLiteral("graphCardOpen"));
    ASSERT_NE(open, nullptr);
    QTest::mouseClick(open, Qt::LeftButton);
    // The close button has no text to search for, so it is found by its accessible name. Each
    // match is clicked, which makes the count of one below also a check that there is a single
    // such button.
    for (QToolButton* button : card.findChildren<QToolButton*>())
        if (button->accessibleName() == QStringLiteral("Close")) QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(closed, 1);
}

// The caption's texts and the neighbourhood's empty line keep their tones across switches of
// appearance, whichever appearance they were made in.
TEST(EntityGraphCaptionTest, TheTextsTakeEachAppearance) {
    // The arguments are 2 shown of 3, 1 unlinked, the query and 1 match. With one match the line
    // starts "1 name matches", which the search below relies on; the line about the unlinked name
    // also starts with "1 name" but goes on differently.
    AppAppearances::apply(AppAppearance::light);
    EntityGraphCaption caption(2, 3, 1, QStringLiteral("moss"), 1);
    caption.show();
    const auto graph = workGraph();
    // This person is not among the graph's items and no edge mentions the id, so the view has
    // nothing to draw and shows its empty line instead.
    EntityGraphView alone(graph, person("person:lone", "Lone Wolf"), {}, {});
    alone.show();
    QLabel* none = nullptr;
    for (QLabel* label : alone.findChildren<QLabel*>())
        if (label->text().startsWith(QStringLiteral("No document says"))) none = label;
    ASSERT_NE(none, nullptr);
    // The return type is spelled out because a label pointer and a bare nullptr would not deduce
    // to one type. A line that is not found comes back as null and is caught by the assertion in
    // the loop, before the label is used.
    const auto captionLine = [&](const QString& start) -> QLabel* {
        for (QLabel* label : caption.findChildren<QLabel*>())
            if (label->text().startsWith(start)) return label;
        return nullptr;
    };
    struct Case {
        const char* what;
        QLabel* label;
        // A function and not a colour, so the tone is read again after each switch. A colour
        // stored here would stay that of the light appearance and the dark round would compare
        // against the wrong one.
        QColor (*tone)();
    };
    const Case cases[] = {
        {"the count", captionLine(QStringLiteral("Showing")), &Theme::mutedForeground},
        {"the matches", captionLine(QStringLiteral("1 name matches")), &Theme::foreground},
        {"the empty neighbourhood", none, &Theme::mutedForeground},
    };
    // Light comes round twice, so the number keeps its pictures apart: graph-1-light,
    // graph-2-dark, graph-3-light. Without it the last round would overwrite the first.
    int shot = 0;
    for (const AppAppearance appearance : {AppAppearance::light, AppAppearance::dark, AppAppearance::light}) {
        AppAppearances::apply(appearance);
        const char* when = appearance == AppAppearance::dark ? "dark" : "light";
        for (const Case& c : cases) {
            ASSERT_NE(c.label, nullptr) << c.what;
            EXPECT_TRUE(test::waitFor([&] { return test::drawnIn(c.label, c.tone(), 24); }, 5000))
                << when << ": " << c.what << " is not drawn in " << c.tone().name().toStdString() << "; its sheet is "
                << c.label->styleSheet().toStdString();
        }
        if (const QString shots = qEnvironmentVariable("QOR_SHOTS"); !shots.isEmpty()) {
            QApplication::processEvents();
            const QString name = shots + QStringLiteral("/graph-%1-%2").arg(++shot).arg(QLatin1String(when));
            caption.grab().save(name + QStringLiteral("-caption.png"));
            alone.grab().save(name + QStringLiteral("-alone.png"));
        }
    }
}

TEST(EntityGraphCaptionTest, CountsMatchesAndTheHint) {
    // The hint is taken from a call with nothing else to say, so its wording can change without
    // touching the table. The first case then proves that it stands alone when all names are shown
    // and there is no query.
    const QString hint = EntityGraphCaption::texts(1, 1, 0, {}, 0).back();
    struct Case {
        std::int64_t shown, of, unlinked;
        QString query;
        std::int64_t matches;
        QStringList texts;
    };
    // The rows cover one rule each: no count line when all names are shown, no line for zero
    // unlinked names, singular and plural forms, and a separate wording for a query without
    // matches. The query of two blanks still counts as a query and is quoted as typed.
    const Case cases[] = {
        {3, 3, 0, {}, 0, {hint}},
        {500, 620, 0, {}, 0, {"Showing 500 of 620 names", hint}},
        {2, 3, 1, {}, 0, {"Showing 2 of 3 names", "1 name with no connection is in Cards", hint}},
        {1,
         3,
         2,
         "  ",
         1,
         {"Showing 1 of 3 names", "2 names with no connection are in Cards", "1 name matches \u201c  \u201d", hint}},
        {3, 3, 0, "moss", 3, {"3 names match \u201cmoss\u201d", hint}},
        {3, 3, 0, "zoë", 0, {"No name contains \u201czoë\u201d", hint}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EntityGraphCaption::texts(c.shown, c.of, c.unlinked, c.query, c.matches), c.texts);
    // The first edge adds one to a and one to b. The second runs from a to itself and adds two,
    // one for each end, so a comes to 3 and b to 1.
    EntityWebGraph::Elements looped{
        {}, {{"a\nb", "a", "b", "", 1, true, false, false}, {"a\nx\na", "a", "a", "x", 1, false, false, false}}, 0, {}};
    EXPECT_EQ(EntityLibraryGraph::connections(looped), (std::map<std::string, std::int64_t>{{"a", 3}, {"b", 1}}));
}

TEST(EntityGraphViewTest, ANeighbourhoodDrawsAtMostFiveHundredNames) {
    app();
    // With the centre added these make 500 and 501 names, the last size that fits and the first
    // that does not. Only the second may show the caption line about names left out.
    for (const std::size_t others : {499u, 500u}) {
        auto graph = std::make_shared<EntityGraph>();
        graph->items.push_back(person("person:centre", "Centre"));
        for (std::size_t i = 0; i < others; ++i) {
            // Starting at 1000 keeps the ids equally long, from o1000 to o1499, so sorting them as
            // text gives the same order as sorting by number.
            const std::string id = "o" + std::to_string(1000 + i);
            graph->items.push_back(person(id, "Other " + std::to_string(i), 1, EntityKind::organization));
            graph->edges.push_back({"person:centre", "customer_of", id, std::int64_t(i), false});
        }
        EntityGraphView view(graph, graph->items[0], {}, {});
        ASSERT_NE(view.canvas(), nullptr);
        // A screen reader says what the box is, never its identifier.
        auto* box = view.findChild<QWidget*>(QStringLiteral("entities.graph"));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->accessibleName(), "Graph of people, organizations and places");
        QStringList shown;
        for (QLabel* label : view.findChildren<QLabel*>()) shown << label->text();
        EXPECT_EQ(shown.contains("Showing 500 of 501 names"), others == 500) << others;
    }
    auto lonely = std::make_shared<EntityGraph>();
    lonely->items = {person("person:a", "A"), person("person:b", "B")};
    // The chain is a, c, b, with both edges pointing towards a. From a, c is one step away and b
    // two, and reaching them means following edges against their direction.
    lonely->edges = {{"person:b", "knows", "person:c", 1, false}, {"person:c", "knows", "person:a", 1, false}};
    lonely->items.push_back(person("person:c", "C"));
    EntityGraphView alone(lonely, person("person:z", "Z"), {}, {});
    EXPECT_EQ(alone.canvas(), nullptr);
    EXPECT_EQ(alone.findChildren<QLabel*>().back()->text(), "No document says how this connects to anyone else yet.");
    EntityGraphView near(lonely, lonely->items[0], {}, {});
    // The buttons are looked up by object name, which is the id of the entity. Nothing waits
    // between the calls, so setHops has to have updated the list of names by the time it returns.
    near.setHops(1);
    EXPECT_EQ(near.canvas()->findChildren<QPushButton*>(QString::fromStdString("person:b")).size(), 0u);
    near.setHops(2);
    EXPECT_EQ(near.canvas()->findChildren<QPushButton*>(QString::fromStdString("person:b")).size(), 1u);
}

bool waitPhase(EntityGraphCanvas& canvas, GraphControl::Phase phase) {
    return waitFor([&] { return canvas.control().phase() == phase; }, 20000);
}

TEST(EntityGraphCanvasTest, AMissingPageShowsTheFailurePanelAndTryAgainLoadsItOnceBack) {
    app();
    // The view registers its page the first time one is made; after that, the page can be taken away.
    { EntityGraphCanvas first({}, new QWidget); }
    const QString page = QLatin1Char(':') + EntityWebGraph::pageURL().path();
    // Tries at most eight times and stops once the file is gone. If the page survived, the canvas
    // below would load it and never reach the failed phase, so the assertion ends the test here.
    for (int i = 0; i < 8 && QFile::exists(page); ++i) dropGraphPage();
    ASSERT_FALSE(QFile::exists(page));
    EntityGraphCanvas canvas({}, new QWidget);
    canvas.resize(700, 420);
    canvas.show();
    ASSERT_TRUE(waitPhase(canvas, GraphControl::Phase::failed)) << int(canvas.control().phase());
    EXPECT_TRUE(canvas.failurePanel()->isVisible());
    EXPECT_EQ(canvas.failurePanel()->spokenText().startsWith("The graph could not be drawn"), true);
    // The page has to be back before the click, since trying again starts a load. The check after
    // the click takes either state, because the load may already be over by then.
    bringGraphPage();
    canvas.failurePanel()->retryButton()->click();
    EXPECT_TRUE(canvas.loadingIndicator()->isVisible() || canvas.control().phase() == GraphControl::Phase::ready);
    ASSERT_TRUE(waitPhase(canvas, GraphControl::Phase::ready));
    EXPECT_FALSE(canvas.failurePanel()->isVisible());
    EXPECT_FALSE(canvas.loadingIndicator()->isVisible());
}

TEST(EntityGraphCanvasTest, PickingANameShowsItsCardWithItsMatchesAndDecisions) {
    app();
    const auto graph = workGraph();
    std::vector<std::pair<std::string, bool>> decided;
    std::vector<std::string> shown;
    const EntitySuggestion pair{graph->items[1], graph->items[3], 0.9, std::nullopt};
    EntityLibraryGraph library({graph,
                                graph->items,
                                {},
                                {},
                                nullptr,
                                {pair},
                                [&](const EntitySuggestion& s, bool merge) { decided.emplace_back(s.id(), merge); },
                                [&](const std::string& id) { shown.push_back(id); }});
    library.resize(900, 520);
    library.show();
    EntityGraphCanvas& canvas = *library.canvas();
    ASSERT_NE(canvas.statedSwitch(), nullptr);
    EXPECT_EQ(canvas.key()->accessibleName(), EntityGraphKey::spokenText(true));
    ASSERT_TRUE(waitPhase(canvas, GraphControl::Phase::ready));
    GraphWebView& web = *canvas.webView();
    // The names list speaks for the drawing: a screen reader walking the window passes over it.
    QAccessibleInterface* drawing = QAccessible::queryAccessibleInterface(&web);
    ASSERT_NE(drawing, nullptr);
    EXPECT_TRUE(drawing->state().invisible);
    EXPECT_EQ(drawing->childCount(), 0);
    QAccessibleInterface* around = QAccessible::queryAccessibleInterface(&canvas);
    // The canvas's accessible children are searched for the very object of the names list. A list
    // that is missing from them and one that is present but marked invisible both leave this
    // false.
    bool namesSpoken = false;
    for (int i = 0; i < around->childCount(); ++i)
        namesSpoken |= around->child(i)->object() == canvas.namesList() && !around->child(i)->state().invisible;
    EXPECT_TRUE(namesSpoken);
    // Being ready does not yet mean the names are drawn, so the page is asked until it counts five
    // nodes, one for each item; person:gone gets none. The answer arrives through a callback,
    // hence the inner wait. The script runs in the main world because cy belongs to the page's own
    // scripts, which an isolated world cannot see.
    ASSERT_TRUE(waitFor(
        [&] {
            bool done = false;
            int nodes = -1;
            web.page()->runJavaScript(QStringLiteral("cy ? cy.nodes().length : -1"), QWebEngineScript::MainWorld,
                                      [&](const QVariant& v) { nodes = v.toInt(), done = true; });
            waitFor([&] { return done; }, 5000);
            return nodes == 5;
        },
        20000));
    // The click is made inside the page on the element whose text starts with the name, so it
    // needs no screen position. It bubbles, so a listener on an enclosing element hears it too.
    // The pick comes back asynchronously, which is why the card is waited for.
    web.page()->runJavaScript(
        QStringLiteral("Array.from(document.querySelectorAll('#nodes .node')).find(n => n.textContent.startsWith("
                       "'Acme')).dispatchEvent(new MouseEvent('click', {bubbles: true}))"),
        QWebEngineScript::MainWorld);
    ASSERT_TRUE(waitFor([&] { return canvas.card() != nullptr; }, 10000));
    EXPECT_EQ(canvas.picked(), "acme");
    QPushButton* merge = nullptr;
    for (QPushButton* b : canvas.card()->findChildren<QPushButton*>())
        if (b->text() == "Merge") merge = b;
    ASSERT_NE(merge, nullptr);
    EXPECT_EQ(merge->accessibleName(), "Merge Acme and Beta Bank");
    merge->click();
    // The id of a suggestion is the ids of its two names joined by a line break, and true stands
    // for the merge.
    EXPECT_EQ(decided, (std::vector<std::pair<std::string, bool>>{{"acme\nbeta", true}}));
    canvas.card()->findChild<QPushButton*>("graphCardOpen")->click();
    EXPECT_EQ(shown, (std::vector<std::string>{"acme"}));

    canvas.setFields({graph, {}, std::nullopt, {}, nullptr, {}, {}}); // acme no longer drawn: no card, still picked
    EXPECT_EQ(canvas.card(), nullptr);
    EXPECT_EQ(canvas.picked(), "acme");
}

TEST(EntityGraphCanvasTest, ReduceMotionKeepsLiveLayoutOffWhateverTheSwitchShows) {
    app();
    // The setting belongs to the whole application, so its value is kept and put back at the end.
    // The first check compares with it instead of with true, since the machine may already have
    // effects turned off.
    const bool effects = QApplication::isEffectEnabled(Qt::UI_General);
    EntityGraphCanvas canvas({workGraph(), {}, std::nullopt, {}, nullptr, {}, {}}, new QWidget);
    canvas.liveSwitch()->setChecked(true);
    EXPECT_EQ(canvas.webView()->coordinator().parent.live, effects);
    QApplication::setEffectEnabled(Qt::UI_General, false);
    canvas.statedSwitch()->setChecked(true); // any redraw reads the setting again
    EXPECT_FALSE(canvas.webView()->coordinator().parent.live);
    EXPECT_TRUE(canvas.webView()->coordinator().parent.stated);
    // The switch is disabled but stays checked, so the choice outlives the setting. Once effects
    // are back, the next redraw turns live layout on again without another click on the switch.
    EXPECT_FALSE(canvas.liveSwitch()->isEnabled());
    EXPECT_TRUE(canvas.liveSwitch()->isChecked());
    EXPECT_EQ(canvas.liveSwitch()->toolTip(), "Live stays off while Reduce Motion is on");
    QApplication::setEffectEnabled(Qt::UI_General, true);
    canvas.statedSwitch()->setChecked(false);
    EXPECT_TRUE(canvas.webView()->coordinator().parent.live);
    EXPECT_EQ(canvas.liveSwitch()->toolTip(), "Names keep moving; drag one to pull the names joined to it");
    QApplication::setEffectEnabled(Qt::UI_General, effects);
}

// The two switches over the graph stand apart: a check box's own margins are left out of its size
// under the style sheet, and "Stated Only" ran into the box of "Live".
TEST(EntityGraphCanvasTest, TheSwitchesOverTheGraphStandApart) {
    app();
    QWidget window;
    // The window is declared first so that the canvas is destroyed first and leaves its parent. In
    // the other order the window would delete a child that lives on the stack.
    EntityGraphCanvas canvas({workGraph(), {}, std::nullopt, {}, nullptr, {}, {}}, new QWidget, &window);
    window.resize(900, 500);
    canvas.resize(900, 500);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // In Qt right() is left plus width minus one. A box at 20 that is 80 wide has its right at 99,
    // so a difference of 8 puts the next box at 107 with seven clear pixels between them.
    EXPECT_GE(canvas.liveSwitch()->geometry().left() - canvas.statedSwitch()->geometry().right(), 8);
}

TEST(EntityGraphCanvasTest, TheNeighbourhoodShowsItsKeyWithoutTheSwitches) {
    app();
    const auto graph = workGraph();
    std::vector<std::string> shown;
    EntityGraphView view(graph, graph->items[0], {}, [&](const std::string& id) { shown.push_back(id); });
    ASSERT_NE(view.canvas(), nullptr);
    EXPECT_EQ(view.canvas()->statedSwitch(), nullptr);
    EXPECT_EQ(view.canvas()->liveSwitch(), nullptr);
    EXPECT_EQ(view.canvas()->key()->accessibleName(), EntityGraphKey::spokenText(false));
}

// A key made in one appearance reads in the other after a switch, not in the colour it was made with.
TEST(EntityGraphCanvasTest, TheKeyTakesTheAppearanceSwitchedTo) {
    app();
    AppAppearances::apply(AppAppearance::light);
    const auto graph = workGraph();
    EntityGraphView view(graph, graph->items[0], {}, {});
    // The names include alpha, so two tones that differ only in opacity still count as different.
    // Should both appearances share one tone, the assertion below stops the test, because the
    // comparison at the end would prove nothing.
    const QString light = Theme::mutedForeground().name(QColor::HexArgb);
    AppAppearances::apply(AppAppearance::dark);
    QApplication::processEvents();
    const QString dark = Theme::mutedForeground().name(QColor::HexArgb);
    ASSERT_NE(light, dark);
    const QLabel* dashes = nullptr;
    for (const QLabel* label : view.canvas()->key()->findChildren<QLabel*>())
        if (label->text() == QStringLiteral("- - -")) dashes = label;
    ASSERT_NE(dashes, nullptr);
    EXPECT_EQ(dashes->palette().color(QPalette::WindowText).name(QColor::HexArgb), dark);
    // The appearance is shared by the whole process, so light is put back for the tests that run
    // after this one.
    AppAppearances::apply(AppAppearance::light);
}

} // namespace
} // namespace qor::test::canvas
