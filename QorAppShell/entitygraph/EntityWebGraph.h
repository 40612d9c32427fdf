#pragma once

// What crosses between the application and the graph page: the elements of one drawing built from
// the entity graph, their JSON, the look's colours, the options text and the script texts.

#include "appearance/TextHelpers.h"

#include <entities/EntityMatch.h>
#include <theme/Theme.h>

#include <QColor>
#include <QString>

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qor {

inline QString qtext(const std::string& text) { return QString::fromStdString(text); }

namespace EntityWebGraph {

struct Node {
    std::string id;
    std::string name;
    std::string kind;
    std::int64_t documents = 0;
    int hop = 0;
    bool center = false;
    bool operator==(const Node&) const = default;
};

// Exactly one of a relation (named and maybe false), names printed together (named) or a
// possible match (maybe).
struct Edge {
    std::string id;
    std::string source;
    std::string target;
    std::string label;
    std::int64_t documents = 0;
    bool named = false;
    bool role = false;
    bool maybe = false;
    bool operator==(const Edge&) const = default;
};

struct Elements {
    std::vector<Node> nodes;
    std::vector<Edge> edges;
    std::int64_t unlinked = 0;
    std::vector<std::string> found;
    bool operator==(const Elements&) const = default;
};

// Compact JSON, or none when a text is not UTF-8.
std::optional<std::string> json(const Elements& elements);

// The most names the library graph shows before its search matches.
inline constexpr std::size_t shownNames = 500;

// allowed: the printed-together pairs that may be drawn (ids in ascending order); none for all.
Elements elements(const EntityGraph& graph, const std::vector<std::pair<std::string, int>>& reach,
                  const std::optional<std::string>& center, const std::optional<std::set<EntityGraph::Pair>>& allowed);
Elements libraryElements(const EntityGraph& graph, const std::vector<EntityItem>& items, const TextSet& found,
                         const std::vector<EntitySuggestion>& maybe);
// More printed first, then by id.
bool isMorePrinted(const EntityItem& a, const EntityItem& b, const EntityGraph& graph);

QString cssColor(const QColor& color);
QString look(Theme::Appearance appearance);
QString optionsText(bool stated, bool live, int doubleClickMilliseconds);

// A page call: the body of an async function whose named arguments are bound to JSON literals.
struct Argument {
    QString name;
    QString json;
};
QString jsonText(const QString& text);
QString jsonNumber(double value);
QString script(const QString& body, const std::vector<Argument>& arguments);

} // namespace EntityWebGraph

} // namespace qor
