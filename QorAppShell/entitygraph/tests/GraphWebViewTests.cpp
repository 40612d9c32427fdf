// The graph page in the real web engine: the order of the calls, names drawn as text whatever
// they hold, navigation kept on the page, messages from embedded frames ignored, and the page's
// messages turned into the view's callbacks.
#include "entitygraph/GraphWebView.h"
#include "guitesting/TestSupport.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QWebEnginePage>
#include <QWheelEvent>
#include <QWebEngineScript>
#include <QTest>

namespace qor::test::webview {
namespace {

// The web engine shares its GL contexts with the application, which must be told before it starts.
const bool sharedContexts = (QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts), true);

using namespace EntityWebGraph;

EntityItem named(const std::string& id, const std::string& name, EntityKind kind = EntityKind::person) {
    return EntityItem{name, {id}, {}, kind, {}, false, id, false};
}

// Plays the part of the code that owns a view. The callbacks capture this and the View points at
// control, so a Fixture must stay where it is and outlive each view or coordinator made from it;
// the tests declare it first, and so it is destroyed last.
struct Fixture {
    std::shared_ptr<EntityGraph> graph = std::make_shared<EntityGraph>();
    GraphControl control;
    std::vector<std::string> shown;
    std::vector<std::optional<std::string>> picked;
    std::shared_ptr<std::optional<std::string>> placement = std::make_shared<std::optional<std::string>>();
    QStringList calls;

    // Each call hands out the same graph, placement and control, so two Views differ just in their
    // elements and the stated switch, and a test can tell which change made a call go out.
    View view(Elements elements, bool stated = false) {
        View v;
        v.graph = graph;
        v.elements = std::move(elements);
        v.show = [this](const std::string& id) { shown.push_back(id); };
        v.picked = [this](const std::optional<std::string>& id) { picked.push_back(id); };
        v.placement = placement;
        v.stated = stated;
        v.control = &control;
        return v;
    }
};

// runJavaScript answers later through its callback, so this waits until done is set. The script
// runs in the main world, where the page's own names such as cy and page can be reached.
QVariant evaluate(GraphWebView& view, const QString& script) {
    QVariant result;
    bool done = false;
    view.page()->runJavaScript(script, QWebEngineScript::MainWorld, [&](const QVariant& value) {
        result = value;
        done = true;
    });
    EXPECT_TRUE(waitFor([&] { return done; }, 10000)) << script.toStdString();
    return result;
}

// Polls, because the draw finishes some time after it is sent. While cy is null the script gives
// -1, which matches no count asked for.
bool drawnIn(GraphWebView& view, int nodes) {
    return waitFor([&] { return evaluate(view, QStringLiteral("cy ? cy.nodes().length : -1")).toInt() == nodes; },
                   10000);
}

// The ids stay fixed while the names vary, so passing another name changes the elements without
// changing who is drawn. The one line is a printed-together line, the kind the stated switch
// hides.
Elements twoNames(const std::string& a, const std::string& b) {
    return Elements{{{"person:a", a, "person", 2, 0, false}, {"acme", b, "organization", 1, 0, false}},
                    {{"person:a\nacme", "person:a", "acme", "", 1, true, false, false}},
                    0,
                    {}};
}

class GraphWebViewTest : public ::testing::Test {
protected:
    void SetUp() override { app(); }
};

TEST_F(GraphWebViewTest, OptionsGoBeforeTheDrawAndNothingIsSentTwice) {
    Fixture f;
    f.graph->items = {named("person:a", "Pat"), named("acme", "Acme", EntityKind::organization)};
    GraphWebView view(f.view(twoNames("Pat", "Acme")));
    // A call reads like (async function(names) { body })(values); and the piece after the first
    // brace starts with the body. What follows the body stays attached up to the next brace, so
    // the checks compare beginnings only.
    QObject::connect(&view, &GraphWebView::called,
                     [&](const QString& script) { f.calls << script.section('{', 1, 1).trimmed(); });
    view.resize(600, 400);
    view.show();
    // The view holds the latest state back until the page is ready. Two rounds, the constructor's
    // and this one, end in a single options call and a single draw.
    view.apply(f.view(twoNames("Pat", "Acme"))); // before the page is there: nothing goes
    EXPECT_TRUE(f.calls.isEmpty());
    ASSERT_TRUE(waitFor([&] { return f.control.phase() == GraphControl::Phase::ready; }, 20000));
    ASSERT_TRUE(drawnIn(view, 2));
    ASSERT_EQ(f.calls.size(), 2);
    EXPECT_TRUE(f.calls[0].startsWith("options(json)"));
    EXPECT_TRUE(f.calls[1].startsWith("return await draw(data, look, placement)"));

    // Equal content counts as unchanged even though the View is a new object. A call sent here
    // would shift the indexes checked below.
    view.apply(f.view(twoNames("Pat", "Acme")));
    *f.placement = "{}"; // a new placement alone sends nothing
    view.apply(f.view(twoNames("Pat", "Acme")));
    view.apply(f.view(twoNames("Pat", "Acme"), true)); // only the switch: the options again, no draw
    ASSERT_TRUE(waitFor([&] { return f.calls.size() == 3; }));
    EXPECT_TRUE(f.calls[2].startsWith("options(json)"));
    // The page hides the line with a class instead of removing it, which is why the switch needs
    // no new draw.
    EXPECT_TRUE(waitFor([&] {
        return evaluate(view, QStringLiteral("document.querySelector('.edge.named').classList.contains('hidden')"))
            .toBool();
    }));
    // Reported through the same signal and ahead of the draw that the changed name causes. The
    // options have not changed since and are not repeated: five calls, not six.
    f.control.zoomBy(1.25);
    view.apply(f.view(twoNames("Pat", "Acme Bank"), true));
    ASSERT_TRUE(waitFor([&] { return f.calls.size() == 5; }));
    EXPECT_TRUE(f.calls[3].startsWith("zoomBy(factor)"));
    EXPECT_TRUE(f.calls[4].startsWith("return await draw"));
    EXPECT_TRUE(waitFor([&] {
        return evaluate(view, QStringLiteral("document.querySelectorAll('#nodes text')[1].textContent")).toString() ==
               "Acme Bank";
    }));
}

// Zoomed in, no line label shown covers a name, a circle or another label: three names in a row,
// the line from the first to the third passing through the second's circle at its middle.
TEST_F(GraphWebViewTest, LineLabelsCoverNoNameAndNoOtherLabel) {
    Fixture f;
    Elements star{{}, {}, 0, {}};
    for (const char* id : {"person:a", "person:b", "person:c"}) {
        star.nodes.push_back({id, std::string("Margarethe ") + id, "person", 2, 0, false});
        f.graph->items.push_back(named(id, std::string("Margarethe ") + id));
    }
    for (const auto& [from, to] :
         {std::pair{"person:a", "person:b"}, {"person:b", "person:c"}, {"person:a", "person:c"}})
        star.edges.push_back(
            {std::string(from) + "\n" + to, from, to, "is a customer of since 2019", 1, false, false, false});
    *f.placement = R"({"person:a": [0, 0], "person:b": [160, 0], "person:c": [320, 0]})";
    // The placement is set before the view is made, so the first draw gets fixed positions:
    // circles at 0, 160 and 320 in one row. The middle of the line from a to c is 160, just where
    // b lies, so a label put there would cover b's circle.
    GraphWebView view(f.view(star));
    view.resize(700, 500);
    view.show();
    ASSERT_TRUE(waitFor([&] { return f.control.phase() == GraphControl::Phase::ready; }, 20000));
    ASSERT_TRUE(drawnIn(view, 3));
    // Every shown text's box in the world's coordinates, the circles too; the pairs that meet.
    const QString clashes = QStringLiteral(R"((() => {
      const boxes = [];
      const inWorld = (element, dx, dy) => { const b = element.getBBox(); return [b.x + dx, b.y + dy, b.x + b.width + dx, b.y + b.height + dy]; };
      for (const g of document.querySelectorAll('#nodes .node')) {
        const [, x, y] = /translate\(([-\d.e]+) ([-\d.e]+)\)/.exec(g.getAttribute('transform')).map(Number);
        boxes.push(['name', inWorld(g.querySelector('text'), x, y)], ['circle', inWorld(g.querySelector('circle'), x, y)]);
      }
      let shown = 0;
      for (const t of document.querySelectorAll('.edge-label'))
        if (getComputedStyle(t).display !== 'none') { boxes.push(['label', inWorld(t, 0, 0)]); ++shown; }
      let met = 0;
      for (let i = 0; i < boxes.length; i++) for (let j = i + 1; j < boxes.length; j++) {
        const [ka, a] = boxes[i], [kb, b] = boxes[j];
        if (ka !== 'label' && kb !== 'label') continue;
        if (a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3]) ++met;
      }
      return [shown, met];
    })())");
    for (const double zoom : {1.6, 3.0}) {
        // fit() leaves a scale that depends on the window and the drawing. Dividing by it brings
        // the scale to the wanted one: from 2.0, a wish for 1.6 gives the factor 0.8.
        evaluate(view, QStringLiteral("fit(); zoomBy(%1 / page.state.scale)").arg(zoom));
        // getBBox leaves out the transform of the group, so the script adds the node's translate
        // to the boxes of its name and circle, while a label's box is used as it is. Pairs without
        // a label are skipped. The comparisons are strict: boxes that only touch do not count.
        const QVariantList seen = evaluate(view, clashes).toList();
        ASSERT_EQ(seen.size(), 2);
        // Without this lower bound, a page that hid its labels altogether would pass the next
        // check.
        EXPECT_GE(seen[0].toInt(), 2) << "labels shown at zoom " << zoom;
        EXPECT_EQ(seen[1].toInt(), 0) << "labels over names, circles or labels at zoom " << zoom;
    }
}

// Seven long names, their circles a few pixels apart: the names shown cover no other name and no other circle,
// zoomed in and out, the name of most documents is among them, and every name left out is whole
// in its circle's hover text.
TEST_F(GraphWebViewTest, NamesCloseTogetherCoverNoOtherName) {
    Fixture f;
    Elements crowd{{}, {}, 0, {}};
    std::string placement = "{";
    for (int i = 0; i < 7; ++i) {
        const std::string id = "person:" + std::to_string(i);
        const std::string name = "Margarethe Vandersteen-Okonkwo " + std::to_string(i);
        // The name ending in 4 counts 30 documents and the others 1 to 3, so there is no tie over
        // which name must be kept.
        crowd.nodes.push_back({id, name, "person", i == 4 ? 30 : 1 + i % 3, 0, false});
        f.graph->items.push_back(named(id, name));
        // Two rows a circle and a half apart, the second row between the first's.
        const int x = i < 4 ? i * 34 : 17 + (i - 4) * 34, y = i < 4 ? 0 : 30;
        // Writes the JSON by hand, with a comma before each entry but the first. For i = 5 it adds
        // "person:5": [51, 30], the 51 being 17 + 1 * 34.
        placement += (i ? ", \"" : "\"") + id + "\": [" + std::to_string(x) + ", " + std::to_string(y) + "]";
    }
    *f.placement = placement + "}";
    GraphWebView view(f.view(crowd));
    view.resize(700, 500);
    view.show();
    ASSERT_TRUE(waitFor([&] { return f.control.phase() == GraphControl::Phase::ready; }, 20000));
    ASSERT_TRUE(drawnIn(view, 7));
    // Each shown name's box and each circle in the world's coordinates; the pairs that meet, the names
    // shown, whether the name of most documents is one, and the names left out that are not whole
    // in their hover text.
    const QString seen = QStringLiteral(R"((() => {
      const names = [], circles = [];
      let widest = false, unhovered = 0;
      for (const g of document.querySelectorAll('#nodes .node')) {
        const [, x, y] = /translate\(([-\d.e]+) ([-\d.e]+)\)/.exec(g.getAttribute('transform')).map(Number);
        const inWorld = e => { const b = e.getBBox(); return [b.x + x, b.y + y, b.x + b.width + x, b.y + b.height + y, g]; };
        const text = g.querySelector('text');
        circles.push(inWorld(g.querySelector('circle')));
        if (getComputedStyle(text).display === 'none') {
          if (g.querySelector('title').textContent !== text.textContent) ++unhovered;
          continue;
        }
        names.push(inWorld(text));
        if (text.textContent.endsWith(' 4')) widest = true;
      }
      const meet = (a, b) => a[4] !== b[4] && a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];
      let met = 0;
      for (let i = 0; i < names.length; i++) {
        for (let j = i + 1; j < names.length; j++) if (meet(names[i], names[j])) ++met;
        for (const c of circles) if (meet(names[i], c)) ++met;
      }
      return [met, names.length, widest, unhovered];
    })())");
    for (const double zoom : {0.3, 1.0, 2.0, 6.0}) {
        evaluate(view, QStringLiteral("fit(); zoomBy(%1 / page.state.scale)").arg(zoom));
        // Each box carries its own node as fifth entry, so a name is not held against the circle
        // it belongs to. A name left out is known by its computed display of none, and the title
        // in the same group must then hold its full text.
        const QVariantList found = evaluate(view, seen).toList();
        ASSERT_EQ(found.size(), 4);
        EXPECT_EQ(found[0].toInt(), 0) << "names over names or circles at zoom " << zoom;
        EXPECT_GE(found[1].toInt(), 2) << "names shown at zoom " << zoom;
        EXPECT_TRUE(found[2].toBool()) << "the name of most documents is shown at zoom " << zoom;
        EXPECT_EQ(found[3].toInt(), 0) << "names left out without their whole text on hover at zoom " << zoom;
    }
}

TEST_F(GraphWebViewTest, HostileNamesAreDrawnAsTheirText) {
    Fixture f;
    // Each text aims at another border it crosses on its way to the page: the quotes of a script
    // string, the end of a script element, characters that can count as line ends, and HTML
    // markup.
    const std::string hostile[] = {"\"'); document.title='owned'; ('",
                                   "</script><script>document.title='owned'</script>", "Zoë\u2028Lefèvre\u2029",
                                   "<img src=x onerror=\"document.title='owned'\"><b id=bold>b</b>"};
    Elements elements;
    for (std::size_t i = 0; i < std::size(hostile); ++i) {
        const std::string id = "person:" + hostile[i];
        f.graph->items.push_back(named(id, hostile[i]));
        elements.nodes.push_back({id, hostile[i], "person", 1, 0, false});
    }
    elements.edges.push_back({elements.nodes[0].id + "\n" + elements.nodes[1].id, elements.nodes[0].id,
                              elements.nodes[1].id, hostile[3], 1, true, false, false});
    GraphWebView view(f.view(elements));
    view.resize(600, 400);
    view.show();
    ASSERT_TRUE(drawnIn(view, 4));
    // textContent returns the characters as drawn; equality with the input shows that nothing was
    // dropped, escaped twice or read as markup.
    const QJsonArray texts = QJsonArray::fromVariantList(
        evaluate(view, QStringLiteral("Array.from(document.querySelectorAll('#nodes text')).map(t => t.textContent)"))
            .toList());
    ASSERT_EQ(texts.size(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(texts[i].toString().toStdString(), hostile[i]);
    EXPECT_EQ(evaluate(view, QStringLiteral("document.querySelectorAll('img, b, #nodes script').length")).toInt(), 0);
    EXPECT_NE(evaluate(view, QStringLiteral("document.title")).toString(), "owned");
}

TEST_F(GraphWebViewTest, ThePageStaysOnItsOwnFileAndEmbeddedFramesCannotPost) {
    Fixture f;
    f.graph->items = {named("person:a", "Pat"), named("acme", "Acme", EntityKind::organization)};
    GraphWebView view(f.view(twoNames("Pat", "Acme")));
    view.resize(600, 400);
    view.show();
    ASSERT_TRUE(drawnIn(view, 2));
    // The first target is one of the application's own resources, and even that is not followed.
    // The trailing 1 gives the script a plain value to return.
    for (const char* elsewhere : {"qrc:/QorAppShell/Graph/graph.css", "https://example.com/", "file:///etc/passwd"})
        evaluate(view, QStringLiteral("location.href = '%1'; 1").arg(QLatin1String(elsewhere)));
    evaluate(view, QStringLiteral("window.open('qrc:/QorAppShell/Graph/graph.html'); 1"));
    // Nothing signals a navigation that did not happen, so the test can only give it time to show.
    QTest::qWait(300);
    EXPECT_EQ(view.page()->url(), pageURL());
    EXPECT_EQ(evaluate(view, QStringLiteral("cy ? cy.nodes().length : -1")).toInt(), 2); // the same page, not reloaded

    // A frame of the page's own origin tries every way to the channel; the main frame's click counts.
    evaluate(view, QStringLiteral(R"(
        const frame = document.createElement('iframe');
        frame.srcdoc = `<script>
          const tries = [window.qt, parent.qt, parent.window.qt];
          for (const q of tries) if (q && q.webChannelTransport)
            new parent.QWebChannel(q.webChannelTransport, c => c.objects.graph.post({type: 'select', value: 'acme'}));
        </script>`;
        document.body.append(frame);
        const helper = document.createElement('iframe');
        helper.src = 'qrc:/QorAppShell/Graph/graph.html';
        document.body.append(helper);
        1)"));
    // Again a fixed wait for something that must not come. A message let through would pick acme,
    // which the click below does not.
    QTest::qWait(500);
    EXPECT_TRUE(f.picked.empty());
    // Shows that the channel still works, so the empty list above means the frames were not heard,
    // not that nothing could be.
    evaluate(
        view,
        QStringLiteral(
            "document.querySelectorAll('#nodes .node')[0].dispatchEvent(new MouseEvent('click', {bubbles: true})); 1"));
    ASSERT_TRUE(waitFor([&] { return f.picked.size() == 1; }, 5000));
    EXPECT_EQ(f.picked[0], "person:a");
}

TEST_F(GraphWebViewTest, ClicksSelectAndOpenNamesButNeverTheCentre) {
    Fixture f;
    f.graph->items = {named("person:a", "Pat"), named("acme", "Acme", EntityKind::organization)};
    View v = f.view(twoNames("Pat", "Acme"));
    v.center = "person:a";
    GraphWebView view(v);
    view.resize(600, 400);
    view.show();
    ASSERT_TRUE(drawnIn(view, 2));
    const auto click = [&](int node) {
        evaluate(view,
                 QStringLiteral("document.querySelectorAll('#nodes .node')[%1].dispatchEvent(new MouseEvent('click', "
                                "{bubbles: true})); 1")
                     .arg(node));
    };
    // The first click of a pair selects and the second opens, without another pick. The pair on
    // acme, the pair on the centre and the click on the empty ground thus give three picks, the
    // last one without a name.
    click(1);
    click(1); // twice within the double-click time: open
    ASSERT_TRUE(waitFor([&] { return f.shown.size() == 1; }, 5000));
    EXPECT_EQ(f.shown[0], "acme");
    click(0);
    click(0); // the centre is not opened from itself
    evaluate(view, QStringLiteral(
                       "document.getElementById('graph').dispatchEvent(new MouseEvent('click', {bubbles: true})); 1"));
    ASSERT_TRUE(waitFor([&] { return f.picked.size() == 3; }, 5000));
    EXPECT_EQ(f.picked, (std::vector<std::optional<std::string>>{"acme", "person:a", std::nullopt}));
    EXPECT_EQ(f.shown.size(), 1u);
    ASSERT_TRUE(waitFor([&] { return f.placement->has_value(); })); // the page reports where it put the names
    EXPECT_NE(f.placement->value().find("\"acme\":["), std::string::npos);
}

TEST_F(GraphWebViewTest, APlainWheelZoomsAtThePointerWhileTrackpadsAndModifiersScroll) {
    Fixture f;
    f.graph->items = {named("person:a", "Pat"), named("acme", "Acme", EntityKind::organization)};
    GraphWebView view(f.view(twoNames("Pat", "Acme")));
    QStringList calls;
    QObject::connect(&view, &GraphWebView::called, [&](const QString& script) { calls << script; });
    view.resize(600, 400);
    view.show();
    ASSERT_TRUE(drawnIn(view, 2));
    // The web engine takes its input on a child widget, the focus proxy, and not on the view
    // itself; the wheel events must be sent there to be seen.
    ASSERT_NE(view.focusProxy(), nullptr);
    calls.clear();
    const auto wheel = [&](QPoint pixels, QPoint angle, Qt::KeyboardModifiers modifiers, bool inverted) {
        QWheelEvent event(QPointF(120, 80), view.mapToGlobal(QPointF(120, 80)), pixels, angle, Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, inverted);
        QCoreApplication::sendEvent(view.focusProxy(), &event);
    };
    wheel({}, {0, 120}, Qt::NoModifier, false);
    wheel({}, {0, -1440}, Qt::NoModifier, true); // natural scrolling: the same motion zooms in, clamped to five
    // A pixel delta marks a trackpad, and Ctrl in the next event marks a modifier. Neither may
    // send a call, although the angle is the same full notch that zoomed above.
    wheel({0, 30}, {0, 120}, Qt::NoModifier, false);
    wheel({}, {0, 120}, Qt::ControlModifier, false);
    // Waits for the two expected calls and then a little longer, so that a third from the
    // scrolling events would still be caught.
    ASSERT_TRUE(waitFor([&] { return calls.size() >= 2; }));
    QTest::qWait(100);
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0], "(async function(factor, x, y) { zoomAt(factor, x, y) })(1.15, 120.0, 80.0);");
    EXPECT_TRUE(calls[1].startsWith("(async function(factor, x, y) { zoomAt(factor, x, y) })(2.01135"))
        << calls[1].toStdString();
}

// Feeds the coordinator by hand, so no page has to load, and this test does without the app() call
// of the others.
TEST(GraphMessagesTest, OnlyTextMapsWithATypeAndAValueCount) {
    Fixture f;
    f.graph->items = {named("person:a", "Pat")};
    Coordinator coordinator(f.view({}));
    const auto object = [](std::initializer_list<std::pair<const char*, QJsonValue>> members) {
        QJsonObject o;
        for (const auto& [k, v] : members) o.insert(QLatin1String(k), v);
        return QJsonValue(o);
    };
    // In turn: not a map, not a map, no value, no type, a type in the wrong case, a number as
    // value, a member that is not text, and an id the graph does not have. One bad member spoils
    // the whole message, even with type and value in order.
    for (const QJsonValue& ignored :
         {QJsonValue(QStringLiteral("select")), QJsonValue(QJsonArray{"select", "person:a"}),
          object({{"type", "select"}}), object({{"value", "person:a"}}),
          object({{"type", "Select"}, {"value", "person:a"}}), object({{"type", "select"}, {"value", 7}}),
          object({{"type", "select"}, {"value", "person:a"}, {"extra", true}}),
          object({{"type", "open"}, {"value", "nobody"}})})
        coordinator.receive(ignored);
    EXPECT_TRUE(f.picked.empty());
    EXPECT_TRUE(f.shown.empty());
    // An extra member is fine as long as it is text, unlike the extra true above.
    coordinator.receive(object({{"type", "select"}, {"value", "person:a"}, {"note", "x"}}));
    // An empty value is how the page says that nothing is selected; it arrives as nullopt, not as
    // an empty id.
    coordinator.receive(object({{"type", "select"}, {"value", ""}}));
    coordinator.receive(object({{"type", "open"}, {"value", "person:a"}}));
    coordinator.receive(object({{"type", "placement"}, {"value", "{\"person:a\":[1,2]}"}}));
    EXPECT_EQ(f.picked, (std::vector<std::optional<std::string>>{"person:a", std::nullopt}));
    EXPECT_EQ(f.shown, (std::vector<std::string>{"person:a"}));
    EXPECT_EQ(*f.placement, "{\"person:a\":[1,2]}");
}

} // namespace
} // namespace qor::test::webview
