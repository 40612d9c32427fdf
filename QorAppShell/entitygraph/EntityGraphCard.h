#pragma once

// The card of the picked name on the graph (its kind, documents, strongest relations and possible
// matches with their decisions) and the key that says how the page draws.

#include <entities/EntityMatch.h>

#include <QFrame>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace qor {

// A rounded panel in the theme's colours, painted rather than styled so that the buttons inside
// keep their own look; it follows the appearance as it changes.
class GraphPanel : public QFrame {
    Q_OBJECT
public:
    enum class Fill { background, muted };
    GraphPanel(int radius, Fill fill, bool outlined, double opacity = 1, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int radius_;
    Fill fill_;
    bool outlined_;
    double opacity_;
};

class EntityGraphCard : public GraphPanel {
    Q_OBJECT
public:
    using Decide = std::function<void(const EntitySuggestion&, bool)>;

    EntityGraphCard(const EntityItem& item, const EntityGraph& graph, std::vector<EntitySuggestion> pairs,
                    Decide decide, std::function<void()> open, std::function<void()> close, QWidget* parent = nullptr);

    // At most three: the relations with the most statements, each as "from phrase to".
    static std::vector<QString> relationLines(const EntityItem& item, const EntityGraph& graph);
    // "Maybe the same as " the other name, its likeness.
    static QString maybeText(const EntityItem& item, const EntitySuggestion& pair);
    static const EntityItem& otherOf(const EntityItem& item, const EntitySuggestion& pair);
};

class EntityGraphKey : public GraphPanel {
    Q_OBJECT
public:
    explicit EntityGraphKey(bool maybe, QWidget* parent = nullptr);
    static QString spokenText(bool maybe);
};

} // namespace qor
