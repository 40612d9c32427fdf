#pragma once

// Every person, organisation and place the saved documents name, as cards 50 at a time or as the
// library's graph with the pairs that may be one, filtered by kind and searched by name; a card
// opens the entity's profile in place of the list. The graph is read on the library lane, again
// every 15 seconds while names are still being read.

#include <entities/EntityMatch.h>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QStackedLayout;
class QStackedWidget;
class QTimer;
class QVBoxLayout;

namespace qor {

class EntityCardGrid;
class EntityChip;
class EntityProfileView;
class ImportStore;
class QueryError;
class SectionPicker;

class EntitiesPage : public QWidget {
    Q_OBJECT
public:
    enum class Load { loading, loaded, failed };
    // What the graph of the library is drawn from; the drawing is made by the application, which
    // alone links the web view.
    struct GraphInputs {
        std::shared_ptr<const EntityGraph> graph;
        std::vector<EntityItem> items;
        std::vector<EntityItem> found;
        QString query;
        std::shared_ptr<std::optional<std::string>> placement;
        std::vector<EntitySuggestion> maybe;
        std::function<void(const EntitySuggestion&, bool)> decide;
        std::function<void(const std::string&)> show;
    };
    using GraphMaker = std::function<QWidget*(GraphInputs, QWidget* parent)>;
    static GraphMaker& graphMaker();

    EntitiesPage(std::shared_ptr<ImportStore> store, std::function<void(std::int64_t)> open,
                 std::optional<std::string> showing = std::nullopt, std::function<void()> closed = {},
                 QWidget* parent = nullptr);

    static QString kindTitle(std::optional<EntityKind> kind);
    static bool matches(const EntityItem& item, const QString& search);
    // The empty state's title and detail for the kind and search.
    static std::pair<QString, QString> emptyTexts(std::optional<EntityKind> kind, const QString& search);

    Load load() const { return load_; }
    const std::optional<std::string>& selected() const { return selected_; }
    std::vector<EntityItem> filtered() const;
    std::vector<EntityItem> found() const;
    int limit() const { return limit_; }
    std::int64_t unread() const { return unread_; }
    EntityCardGrid* grid() const { return grid_; }
    QLineEdit* searchField() const { return search_; }
    QLabel* countLine() const { return count_; }
    QPushButton* showMoreButton() const { return more_; }
    EntityProfileView* profileView() const { return profileView_; }
    EntityChip* chip(std::optional<EntityKind> kind) const;
    SectionPicker* showAsPicker() const { return showAs; }
    QWidget* graphWidget() const { return graphView; }
    const std::shared_ptr<const EntityGraph>& graph() const { return graph_; }
    const std::optional<QString>& failure() const { return failure_; }

    void setKind(std::optional<EntityKind> kind);
    void setSearch(const QString& text);
    void setAsGraph(bool graph);
    void select(const std::string& key);
    void back();
    void reload();
    // A decision on a pair the graph suggests, with its undo.
    void decide(const EntitySuggestion& pair, bool merged);

signals:
    void refreshed();

private:
    void startLoad();
    void startMaybe();
    void refresh();
    void showState(QWidget* shown);
    void refreshList();
    void showFailure();

    std::shared_ptr<ImportStore> store_;
    std::function<void(std::int64_t)> open_;
    std::function<void()> closed_;
    Load load_ = Load::loading;
    std::shared_ptr<const EntityGraph> graph_ = std::make_shared<EntityGraph>();
    QString loadFailure_;
    std::optional<EntityKind> kind_;
    std::int64_t unread_ = 0;
    QString searchText;
    int limit_ = 50;
    std::optional<std::string> selected_;
    bool asGraph_ = false;
    std::shared_ptr<std::optional<std::string>> placement_ = std::make_shared<std::optional<std::string>>();
    std::vector<EntitySuggestion> maybe_;
    int loads_ = 0;
    std::optional<QString> failure_;

    QObject* loadOwner;
    QObject* maybeOwner;
    QTimer* poll;
    QStackedLayout* pages;
    QWidget* list;
    QWidget* header;
    std::vector<std::pair<std::optional<EntityKind>, EntityChip*>> chips;
    SectionPicker* showAs = nullptr;
    QLineEdit* search_;
    QStackedWidget* states;
    QWidget* skeleton;
    QueryError* failedPanel;
    QWidget* emptyPanel;
    QVBoxLayout* emptyBox;
    QWidget* cardsPanel;
    QLabel* count_;
    QLabel* reading;
    QLabel* graphReading;
    EntityCardGrid* grid_;
    QPushButton* more_;
    QWidget* graphPanel;
    QVBoxLayout* graphBox;
    QWidget* graphView = nullptr;
    QWidget* profileHolder;
    EntityProfileView* profileView_ = nullptr;
    QPointer<QMessageBox> alert;
};

} // namespace qor
