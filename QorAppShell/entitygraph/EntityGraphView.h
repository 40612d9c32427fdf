#pragma once

// The two places the graph is drawn: the whole library's names, lit up by the page's search, and
// one name's neighbourhood one or two steps out; each with its caption of counts and hints.

#include "entitygraph/EntityGraphCanvas.h"

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace qor {

class SectionPicker;

class EntityGraphCaption : public QWidget {
    Q_OBJECT
public:
    EntityGraphCaption(std::int64_t shown, std::int64_t of, std::int64_t unlinked = 0, const QString& query = {},
                       std::int64_t matches = 0, QWidget* parent = nullptr);
    // The texts in order, as shown.
    static QStringList texts(std::int64_t shown, std::int64_t of, std::int64_t unlinked, const QString& query,
                             std::int64_t matches);
};

class EntityLibraryGraph : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        std::shared_ptr<const EntityGraph> graph = std::make_shared<EntityGraph>();
        std::vector<EntityItem> items;
        std::vector<EntityItem> found;
        QString query;
        std::shared_ptr<std::optional<std::string>> placement;
        std::vector<EntitySuggestion> maybe;
        std::function<void(const EntitySuggestion&, bool)> decide;
        std::function<void(const std::string&)> show;
    };

    explicit EntityLibraryGraph(Fields fields, QWidget* parent = nullptr);
    void setFields(Fields fields);
    EntityGraphCanvas* canvas() const { return canvas_; }
    // Each node's lines of every kind, its own lines counted at both ends.
    static std::map<std::string, std::int64_t> connections(const EntityWebGraph::Elements& elements);

private:
    void rebuild();

    Fields fields_;
    QVBoxLayout* column_;
    QWidget* caption_ = nullptr;
    QWidget* names_ = nullptr;
    EntityGraphCanvas* canvas_ = nullptr;
};

class EntityGraphView : public QWidget {
    Q_OBJECT
public:
    EntityGraphView(std::shared_ptr<const EntityGraph> graph, EntityItem entity, std::function<void(std::int64_t)> open,
                    std::function<void(const std::string&)> show, QWidget* parent = nullptr);
    int hops() const { return hops_; }
    void setHops(int hops);
    EntityGraphCanvas* canvas() const { return canvas_; }

    static inline constexpr std::size_t mostNames = 500;

private:
    void rebuild();

    std::shared_ptr<const EntityGraph> graph_;
    EntityItem entity_;
    std::function<void(std::int64_t)> open_;
    std::function<void(const std::string&)> show_;
    int hops_ = 2;
    QVBoxLayout* column_;
    SectionPicker* steps_;
    QWidget* body_ = nullptr;
    EntityGraphCanvas* canvas_ = nullptr;
};

} // namespace qor
