/*
 * Builds the nodes and edges of one drawing from the entity graph and turns them, the colours and
 * the options into text for the graph page. libraryElements() chooses the names, lets elements()
 * make nodes and lines of them, then adds possible matches and drops names without a line. The
 * drawing travels as JSON, which jsonText() quotes once more so that script() can bind it as a
 * string argument of a page call. The functions keep no state between calls.
 */
#include "entitygraph/EntityWebGraph.h"

#include "controls/EntityPalette.h"

#include <people/DocumentPeople.h>

#include <QLocale>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

namespace qor {

namespace EntityWebGraph {

namespace {

std::string q(const QString& text) { return text.toStdString(); }

std::string reading(const std::string& predicate) { return DocumentPeople::canonicalPredicate(predicate); }

} // namespace

std::optional<std::string> json(const Elements& elements) {
    nlohmann::json nodes = nlohmann::json::array(), edges = nlohmann::json::array();
    for (const Node& n : elements.nodes)
        nodes.push_back({{"id", n.id},
                         {"name", n.name},
                         {"kind", n.kind},
                         {"documents", n.documents},
                         {"hop", n.hop},
                         {"center", n.center}});
    for (const Edge& e : elements.edges)
        edges.push_back({{"id", e.id},
                         {"source", e.source},
                         {"target", e.target},
                         {"label", e.label},
                         {"documents", e.documents},
                         {"named", e.named},
                         {"role", e.role},
                         {"maybe", e.maybe}});
    const nlohmann::json all{
        {"nodes", nodes}, {"edges", edges}, {"unlinked", elements.unlinked}, {"found", elements.found}};
    // dump() throws on text that is not UTF-8 and the caller gets none, whereas look() and
    // jsonText() replace the bad bytes and go on.
    try {
        return all.dump();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

// Names in reach without an item in the graph are passed over, and an edge is made only when both
// its ends became nodes.
Elements elements(const EntityGraph& graph, const std::vector<std::pair<std::string, int>>& reach,
                  const std::optional<std::string>& center, const std::optional<std::set<EntityGraph::Pair>>& allowed) {
    std::unordered_map<std::string, const EntityItem*> byID;
    for (const EntityItem& item : graph.items) byID.emplace(item.id(), &item);
    Elements made;
    std::unordered_set<std::string> shown;
    for (const auto& [id, hop] : reach) {
        const auto found = byID.find(id);
        if (found == byID.end()) continue;
        const EntityItem& item = *found->second;
        // The printed count is preferred when the graph has one; otherwise the number of the
        // item's documents is used.
        const auto printed = graph.printed.find(id);
        made.nodes.push_back(
            {id, item.name, std::string(rawValue(item.kind)),
             printed != graph.printed.end() ? printed->second : static_cast<std::int64_t>(item.documents.size()), hop,
             center && *center == id});
        shown.insert(id);
    }

    // One line for each from, predicate and to, however many graph edges state it. Three edges for
    // the same triple, two of them from a role, give a count of 3 and role false, since role holds
    // only if it does for every one of them.
    std::map<std::tuple<std::string, std::string, std::string>, std::pair<std::int64_t, bool>> relations;
    for (const EntityEdge& edge : graph.edges) {
        if (!shown.count(edge.from) || !shown.count(edge.to)) continue;
        auto [at, fresh] = relations.try_emplace({edge.from, edge.predicate, edge.to}, 0, true);
        ++at->second.first;
        at->second.second = at->second.second && edge.role;
    }
    std::set<EntityGraph::Pair> related;
    for (const auto& [triple, counted] : relations) {
        const auto& [from, predicate, to] = triple;
        const bool role = counted.second;
        made.edges.push_back({from + "\n" + predicate + "\n" + to, from, to,
                              reading(predicate) + (role ? " (from a role)" : ""), counted.first, false, role, false});
        // Remembered so that two names with a stated relation do not also get a printed-together
        // line.
        related.insert(EntityGraph::Pair::of(from, to));
    }
    for (const auto& [pair, documents] : graph.together) {
        if (!shown.count(pair.one) || !shown.count(pair.other) || related.count(pair)) continue;
        if (allowed && !allowed->count(pair)) continue;
        made.edges.push_back({pair.one + "\n" + pair.other, pair.one, pair.other, "",
                              static_cast<std::int64_t>(documents.size()), true, false, false});
    }
    // Elements are compared in order, so sorting by id helps an unchanged drawing equal the last
    // one and not be sent again.
    std::sort(made.edges.begin(), made.edges.end(),
              [](const Edge& a, const Edge& b) { return TextLess{}(a.id, b.id); });
    return made;
}

// A name missing from printed counts as 0. Equal counts fall back to the id, which keeps the cut
// in libraryElements() steady from one call to the next.
bool isMorePrinted(const EntityItem& a, const EntityItem& b, const EntityGraph& graph) {
    const auto countOf = [&](const std::string& id) {
        const auto found = graph.printed.find(id);
        return found == graph.printed.end() ? std::int64_t{0} : found->second;
    };
    const std::string ia = a.id(), ib = b.id();
    const std::int64_t ca = countOf(ia), cb = countOf(ib);
    return ca != cb ? ca > cb : TextLess{}(ia, ib);
}

Elements libraryElements(const EntityGraph& graph, const std::vector<EntityItem>& items, const TextSet& found,
                         const std::vector<EntitySuggestion>& maybe) {
    std::vector<EntityItem> ordered = items;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [&](const EntityItem& a, const EntityItem& b) { return isMorePrinted(a, b, graph); });
    std::vector<std::pair<std::string, int>> reach;
    TextSet shown;
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        std::string id = ordered[i].id();
        // The limit holds only for names the search did not find: a match at position 730 is still
        // shown, so a search can take the drawing above 500 names.
        if (i >= shownNames && !found.count(id)) continue;
        shown.insert(id);
        reach.emplace_back(std::move(id), 0);
    }
    Elements made = elements(graph, reach, std::nullopt, graph.strongestPairs(shown, 3));
    for (const EntitySuggestion& suggestion : maybe) {
        const std::string one = suggestion.one.id(), other = suggestion.other.id();
        if (!shown.count(one) || !shown.count(other)) continue;
        made.edges.push_back({"maybe\n" + suggestion.id(), one, other,
                              "maybe the same, " + q(percentText(suggestion.score)) + " alike", 0, false, false, true});
    }
    // Starting from the matches keeps a found name in the drawing even when no line touches it;
    // other names without a line are counted in unlinked and left out.
    std::unordered_set<std::string> linked(found.begin(), found.end());
    for (const Edge& edge : made.edges) linked.insert(edge.source), linked.insert(edge.target);
    std::vector<Node> kept;
    for (Node& node : made.nodes) {
        if (!linked.count(node.id)) {
            ++made.unlinked;
            continue;
        }
        // Has to read the id before the node is moved away below.
        if (found.count(node.id)) made.found.push_back(node.id);
        kept.push_back(std::move(node));
    }
    made.nodes = std::move(kept);
    return made;
}

// An invalid colour becomes black. Channels are rounded to 0 to 255 and alpha gets three decimals,
// so an opaque 255, 128, 0 gives rgba(255, 128, 0, 1.000).
QString cssColor(const QColor& color) {
    const QColor rgb = color.isValid() ? color.toRgb() : QColor(Qt::black);
    const auto channel = [](float value) { return QString::number(static_cast<int>(std::lround(value * 255.0))); };
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(channel(rgb.redF()), channel(rgb.greenF()), channel(rgb.blueF()), QString::number(rgb.alphaF(), 'f', 3));
}

QString look(Theme::Appearance appearance) {
    nlohmann::json table = nlohmann::json::object();
    const auto put = [&](const char* key, const QColor& color) { table[key] = q(cssColor(color)); };
    put("background", Theme::resolve(appearance, Theme::Color::background));
    put("foreground", Theme::resolve(appearance, Theme::Color::foreground));
    put("muted", Theme::resolve(appearance, Theme::Color::mutedForeground));
    put("ring", Theme::resolve(appearance, Theme::Color::accentStrong));
    put("maybe", Theme::resolve(appearance, Theme::Color::warning));
    for (EntityKind kind : {EntityKind::person, EntityKind::organization, EntityKind::place}) {
        const EntityPalette palette(kind);
        const std::string raw(rawValue(kind));
        table[raw + "-fill"] = q(cssColor(palette.badgeFill.resolved(appearance.dark)));
        table[raw + "-border"] = q(cssColor(palette.icon.resolved(appearance.dark)));
    }
    try {
        return QString::fromStdString(table.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    } catch (const nlohmann::json::exception&) {
        return QStringLiteral("{}");
    }
}

// None of the three values needs escaping: true, false and 400 give
// {"stated":true,"live":false,"doubleClick":400}.
QString optionsText(bool stated, bool live, int doubleClickMilliseconds) {
    const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    return QStringLiteral("{\"stated\":%1,\"live\":%2,\"doubleClick\":%3}")
        .arg(flag(stated), flag(live), QString::number(doubleClickMilliseconds));
}

// Quotes, backslashes and line breaks come out escaped inside one quoted literal. A JSON document
// passed through here is encoded a second time, so it reaches the page as a string and not as an
// object.
QString jsonText(const QString& text) {
    // JSON allows these two line breaks in strings, a script does not.
    std::string literal =
        nlohmann::json(text.toStdString()).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    QString out = QString::fromStdString(literal);
    out.replace(QChar(0x2028), QStringLiteral("\\u2028")).replace(QChar(0x2029), QStringLiteral("\\u2029"));
    return out;
}

QString jsonNumber(double value) {
    // dump() would write null for infinity or not-a-number; the page gets 0 instead.
    if (!std::isfinite(value)) return QStringLiteral("0");
    return QString::fromStdString(nlohmann::json(value).dump());
}

// The body goes in as code, the arguments as values: zoomBy(factor) with factor 1.2 gives (async
// function(factor) { zoomBy(factor) })(1.2); The three-argument arg() fills its places in one
// pass, so a %1 inside the body or a value stays as it is.
QString script(const QString& body, const std::vector<Argument>& arguments) {
    QStringList names, values;
    for (const Argument& argument : arguments) names << argument.name, values << argument.json;
    return QStringLiteral("(async function(%1) { %2 })(%3);")
        .arg(names.join(QStringLiteral(", ")), body, values.join(QStringLiteral(", ")));
}

} // namespace EntityWebGraph

} // namespace qor
