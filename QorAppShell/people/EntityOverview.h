#pragma once

// An organisation's figures as its documents print them: how many, the span of their dates, what
// they bill or pay in the home currency, the latest due day, and which kinds of documents they
// are. Worked out from the entity's own documents only; it reads nothing from the store.

#include <entities/EntityModel.h>

#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qor {

class ImportStore;

class EntityOverview : public QWidget {
    Q_OBJECT
public:
    struct Figure {
        QString label;
        QString value;
        std::optional<QString> caption;
        QString icon;
        bool operator==(const Figure&) const = default;
    };

    EntityOverview(std::shared_ptr<ImportStore> store, const EntityItem& entity, QWidget* parent = nullptr);

    // Documents, Date range, Total amount and Latest due date, in that order.
    static std::array<Figure, 4> figures(const EntityItem& entity);
    // Each type's label and its number of documents, most first, equal counts by label.
    static std::vector<std::pair<QString, qint64>> types(const EntityItem& entity);

private:
    std::shared_ptr<ImportStore> store_;
};

} // namespace qor
