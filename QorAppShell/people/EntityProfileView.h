#pragma once

// One entity's page in place of the list that opened it: the way back, its name, kind and counts,
// its actions, and its sections by kind: an organisation's figures, its documents, the due dates
// and accounts those name, its relationships and its neighbourhood graph; a person or place offers
// its documents, relationships and graph. The due dates and accounts are read on the library lane
// each time a new entity is shown; a load for an entity no longer shown is dropped.

#include <entities/EntityModel.h>

#include "people/EntityLinks.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QPushButton;
class QVBoxLayout;

namespace qor {

class EntityActions;
class FocusedValues;
class ImportStore;
class PageBody;
class SectionPicker;

class EntityProfileView : public QWidget {
    Q_OBJECT
public:
    enum class Load { loading, loaded, failed };
    enum class Tab { overview, documents, events, accounts, relationships, graph };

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
        Load load = Load::loaded;
        QString failure;           // the message while failed
        std::optional<Tab> picked; // kept when the same entity is shown again
    };

    // What the neighbourhood graph is drawn from; the application alone links its web view.
    struct GraphInputs {
        std::shared_ptr<const EntityGraph> graph;
        EntityItem entity;
        std::function<void(std::int64_t)> open;
        std::function<void(const std::string&)> show;
    };
    using GraphMaker = std::function<QWidget*(GraphInputs, QWidget* parent)>;
    static GraphMaker& graphMaker();

    explicit EntityProfileView(Fields fields, QWidget* parent = nullptr);
    ~EntityProfileView() override;

    // The sections of a kind in the picker's order; the graph only where it can be drawn.
    static std::vector<Tab> tabs(EntityKind kind);
    static QString title(Tab tab, const EntityItem& entity, const std::optional<EntityLinks>& links,
                         const EntityGraph& graph);
    // "Photo · Mar 4, 2025 · $12.00", or "No date printed" alone for a bare document.
    static QString documentDetail(const LibraryRow& row);

    const EntityItem& entity() const { return fields_.entity; }
    Load load() const { return fields_.load; }
    Tab current() const;
    const std::optional<Tab>& picked() const { return picked_; }
    void pick(Tab tab);
    Load linksLoad() const { return linksLoad_; }
    const std::optional<EntityLinks>& links() const { return links_; }
    void reloadLinks();

    QPushButton* backButton() const { return back_; }
    EntityActions* actions() const { return actions_; }
    SectionPicker* picker() const { return picker_; }
    QWidget* section() const { return section_; }
    bool scrolls() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildLoaded();
    void buildState();
    void rebuildPicker();
    void rebuildSection();
    QWidget* makeSection(Tab tab);
    void publishBack(bool shown);

    Fields fields_;
    std::optional<Tab> picked_;
    Load linksLoad_ = Load::loading;
    std::optional<EntityLinks> links_;
    QString linksFailure_;
    QObject* linksOwner;
    QVBoxLayout* outer;
    PageBody* scrolling = nullptr;
    PageBody* fixed = nullptr;
    QWidget* sheet = nullptr;
    QVBoxLayout* sheetColumn = nullptr;
    QWidget* card = nullptr;
    QVBoxLayout* cardColumn = nullptr;
    QPushButton* back_ = nullptr;
    EntityActions* actions_ = nullptr;
    SectionPicker* picker_ = nullptr;
    std::vector<Tab> shownTabs;
    QWidget* holder = nullptr; // the section with its padding
    QWidget* section_ = nullptr;
    QPointer<FocusedValues> published;
};

} // namespace qor
