#pragma once

// One entity's profile in place of the page that opened it: the way back, its name and kind, and
// its documents, each of which opens.

#include <entities/EntityModel.h>

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QPushButton;

namespace qor {

class EntityActions;
class ImportStore;

class EntityProfileView : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        std::shared_ptr<ImportStore> store;
        EntityItem entity;
        std::function<void(std::int64_t)> open;
        std::shared_ptr<const EntityGraph> graph;
        std::optional<QString> backTitle;
        std::function<void(const std::string&)> show;
        std::function<void()> changed;
        std::function<void()> back;
        QObject* host = nullptr; // the page: its actions stay wanted while it lives
    };

    explicit EntityProfileView(Fields fields, QWidget* parent = nullptr);
    const EntityItem& entity() const { return fields_.entity; }
    QPushButton* backButton() const { return back_; }
    EntityActions* actions() const { return actions_; }

private:
    Fields fields_;
    QPushButton* back_;
    EntityActions* actions_ = nullptr;
};

} // namespace qor
