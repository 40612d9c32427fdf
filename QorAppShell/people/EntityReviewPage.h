/*
 * Declares the widget that keeps the state of the review: the selected tab, the loaded snapshot,
 * the suggestions matched from it, the ticks, the row limit and the open profile. The public
 * accessors read that state and the public calls act on it, so other code can drive the page
 * without going through its controls. Values that may not exist yet are held in optionals, which
 * keeps an absent answer apart from an empty one. The decision list carried by a finished action
 * has the type the undo calls take.
 */
#pragma once

// The possible-matches review: people, organisations and places whose names are alike but which
// the library keeps apart, as pairs and groups to merge or keep separate, with the pairs already
// merged or kept separate on their own tabs, each decision undoable from the page or the Edit menu.
// The snapshot is read on the library lane and matched on the compute pool; only the newest
// answer of each lands.

#include "controls/PageAction.h"
#include "people/EntityReviewDecisions.h"

#include <entities/EntityMatch.h>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QStackedWidget;
class QTimer;
class QUndoStack;
class QVBoxLayout;

namespace qor {

class EntityBulkToolbar;
class EntityChip;
class EntityErrorBox;
class EntityProfileView;
class EntityReviewKeys;
class EntityRowFrame;
class ImportStore;
class QueryError;

class EntityReviewPage : public QWidget {
    Q_OBJECT
public:
    // Also the key of the tabs map, which therefore iterates in the order declared here: pending,
    // merged, separate.
    enum class Status { pending, merged, separate };
    enum class Load { loading, loaded, failed };
    struct Decided {
        EntityDecision decision;
        EntitySuggestion pair;
    };
    struct Review {
        std::vector<EntityItem> organizations;
        std::vector<EntityDecision> decisions; // newest first
        std::vector<Decided> decided;
        // Starts as an empty graph and not as null, so a default Review can be read without a null
        // check. The const lets several holders share one graph without any of them changing it
        // through this pointer.
        std::shared_ptr<const EntityGraph> graph = std::make_shared<EntityGraph>();
        std::int64_t peopleWaiting = 0;
    };
    struct Done {
        QString text;
        std::vector<EntityDecision> decisions;
    };

    EntityReviewPage(std::shared_ptr<ImportStore> store, std::function<void(std::int64_t)> open,
                     QWidget* parent = nullptr);
    ~EntityReviewPage() override;

    // Static, so it has no page to touch: the Review is built from the store alone and returned by
    // value, which lets it be made away from the GUI thread.
    static Review readReview(ImportStore& store);
    static EntityItem decidedItem(const std::string& key, const EntityItem::Keyed& items);
    // Takes the whole optional, so the title can tell no answer yet from an answer with no pairs.
    static QString tabTitle(Status status, const std::optional<std::vector<EntitySuggestion>>& matched);

    Status status() const { return status_; }
    Load load() const { return load_; }
    // Refers to the page's own member, whose contents the page can replace. Copy the list to keep
    // it past a reload.
    const std::optional<std::vector<EntitySuggestion>>& matched() const { return matched_; }
    const std::optional<QString>& failure() const { return failure_; }
    const std::optional<Done>& done() const { return done_; }
    const std::optional<EntityItem>& profile() const { return profile_; }
    int limit() const { return limit_; }
    int selected() const;
    std::vector<EntityMatchGroup> groups() const;
    std::vector<EntityMatchGroup> shownGroups() const;
    std::vector<Decided> decided(bool merged) const;
    QWidget* pendingList() const { return list_; }
    EntityBulkToolbar* bulkToolbar() const { return bulk_; }
    EntityProfileView* profileView() const { return profileView_; }
    QPushButton* bannerUndo() const { return bannerUndo_; }
    QPushButton* showMoreButton() const { return more_; }
    // The vector is a copy but the rows in it are not. A redraw destroys rows, so the pointers
    // must not be kept across one.
    std::vector<EntityRowFrame*> rows() const;
    EntityChip* tab(Status status) const;

    void select(Status status);
    void showMore();
    void reload();
    void selectRow(int index);
    void openRow(int index);
    void showProfile(const EntityItem& item);
    void showProfile(const std::string& key);
    void closeProfile();
    TextSet tickedKeys(const EntityMatchGroup& group) const;
    void setTicked(const EntityMatchGroup& group, const TextSet& keys);

    // Decisions; each reports on the GUI thread whether the store took it.
    using Saved = std::function<void(bool)>;
    // The flag picks the outcome: true merges the pairs, false keeps them separate. The callback
    // defaults to an empty function, and calling an empty std::function throws, so it has to be
    // tested before use.
    void decide(const std::vector<EntitySuggestion>& pairs, bool merged, Saved saved = {});
    void mergeGroup(const EntityMatchGroup& group);
    void decideGroup(const EntityMatchGroup& group, bool merged);
    void mergeTicked(const EntityMatchGroup& group, const TextSet& ticked, const std::optional<EntityItem>& keep);
    void merge(const EntitySuggestion& pair, const EntityItem& keeping);
    // The list comes by reference and may be the one inside done(), so it must be copied before
    // done_ is reset or replaced.
    void undoFromPage(const std::vector<EntityDecision>& decisions);
    void undo(const std::vector<EntityDecision>& decisions);
    QList<PageAction> pageActions(const std::vector<EntityMatchGroup>& shown) const;
    PageActionSet actions() const;

signals:
    void actionsChanged();
    void refreshed();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startLoad();
    void startMatch();
    void refresh();
    void refreshPending();
    void refreshDecided();
    void apply(const EntityReviewDecisions::Decision& decision, Saved saved);
    void keepName(const EntityItem& item, const QString& lead);
    void reportFailure(const QString& lead, const std::exception_ptr& error);
    QList<QWidget*> rowActions(const EntitySuggestion& pair, QWidget* parent);
    QList<QWidget*> decidedUndo(const EntitySuggestion& pair, bool merged, QWidget* parent);
    void fillRowMenu(const EntitySuggestion& pair, QMenu& menu);
    QWidget* emptyState(Status status, QWidget* parent) const;

    std::shared_ptr<ImportStore> store_;
    EntityReviewDecisions decisions_;
    std::function<void(std::int64_t)> open_;
    Status status_ = Status::pending;
    Load load_ = Load::loading;
    std::optional<Review> review_;
    QString loadFailure_;
    int reloads_ = 0;
    // No value means that no matching answer is held; an empty vector means that matching found no
    // pairs.
    std::optional<std::vector<EntitySuggestion>> matched_;
    int loads_ = 0;
    std::optional<QString> failure_;
    int limit_ = 50;
    std::optional<EntityItem> profile_;
    std::map<std::string, TextSet> ticks_;
    std::optional<Done> done_;

    // From here on, a pointer without a null initialiser has no defined value until the
    // constructor assigns it, so nothing may read it earlier. Those that start as null can still
    // be null when their accessor is called.
    QObject* loadOwner;
    QObject* matchOwner;
    QTimer* whileReading;
    QStackedLayout* pages;
    QWidget* body;
    QScrollArea* scroll = nullptr;
    std::map<Status, EntityChip*> tabs;
    QVBoxLayout* bulkBox;
    EntityBulkToolbar* bulk_ = nullptr;
    EntityErrorBox* errorBox;
    QStackedWidget* content;
    QWidget* skeleton;
    QueryError* failedPanel;
    QWidget* emptyPanel;
    QVBoxLayout* emptyBox;
    QWidget* pendingPanel;
    QWidget* list_;
    QVBoxLayout* listRows;
    QWidget* decidedPanel;
    QVBoxLayout* decidedRows;
    QPushButton* more_ = nullptr;
    QPushButton* decidedMore = nullptr;
    EntityReviewKeys* keys;
    // Plain pointers that keep no row alive. A destroyed row has to leave this list before the
    // list is read again.
    std::vector<EntityRowFrame*> rows_;
    QWidget* banner;
    QLabel* bannerText;
    QPushButton* bannerUndo_;
    QWidget* profileHolder;
    EntityProfileView* profileView_ = nullptr;
};

} // namespace qor
