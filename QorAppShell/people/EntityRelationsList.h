#pragma once

// How the library's documents say one entity connects to others, one row per stated relation,
// then the names printed with it that no document connects it to. It only reads the graph it is
// given, and works its rows out again on every build.

#include <entities/EntityModel.h>

#include <QWidget>

#include <functional>
#include <memory>

namespace qor {

class EntityRelationsList : public QWidget {
    Q_OBJECT
public:
    // One row as shown: its text, the other entity's key and name, the documents behind it.
    struct Row {
        QString id; // from, predicate and to on their own lines; a partner's key
        QString text;
        bool partner = false;
        std::string other;
        QString otherName;
        std::vector<std::int64_t> documents; // a stated line's ascending
        QString help;
        QString spoken;
        bool operator==(const Row&) const = default;
    };

    EntityRelationsList(std::shared_ptr<const EntityGraph> graph, const EntityItem& entity,
                        std::function<void(std::int64_t)> open, std::function<void(const std::string&)> show,
                        QWidget* parent = nullptr);

    static std::vector<Row> rows(const EntityGraph& graph, const EntityItem& entity);
    // The text shown when no row is.
    static QString emptyText(const EntityItem& entity);
};

} // namespace qor
