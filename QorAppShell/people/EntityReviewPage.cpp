/*
 * Lets a person settle pairs of alike names by merging them or keeping them apart, and undo
 * earlier decisions. Data arrives in two stages: startLoad reads the store into review_ on a
 * library task, then startMatch computes matched_ from that snapshot on a compute task. User
 * actions mostly change a member such as status_, limit_, profile_, done_ or failure_ and then
 * call refresh, which rebuilds what is visible from those members. Decisions are saved and removed
 * through decisions_, whose callbacks start a new load and then update the page from the outcome.
 */
#include "people/EntityReviewPage.h"

#include "appcore/AppTasks.h"
#include "appcore/LibraryChanges.h"
#include "appcore/UserMessage.h"
#include "appearance/Announce.h"
#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/SymbolLabel.h"
#include "appearance/Symbols.h"
#include "controls/EntityPalette.h"
#include "controls/PageBody.h"
#include "controls/PageHeader.h"
#include "controls/ToneLabel.h"
#include "people/EntityBulkToolbar.h"
#include "people/EntityChip.h"
#include "people/EntityGroupRow.h"
#include "people/EntityPageParts.h"
#include "people/EntityProfileView.h"
#include "people/EntityReviewKeys.h"
#include "people/EntityReviewRow.h"
#include "people/EntityText.h"
#include "states/EmptyState.h"
#include "states/QueryError.h"
#include "states/SkeletonBlock.h"

#include <services/Perf.h>
#include <store/ImportStore.h>
#include <store/cards/EntityNameStore.h>
#include <store/cards/PeopleStore.h>
#include <theme/Theme.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <set>

namespace qor {
namespace {

// Carries no closing punctuation because reportFailure appends a colon, the error's message and
// "Try again." Failed saves and failed undos both use it.
const QString saveLead = QStringLiteral("The decision couldn't be saved");

// The done banner's muted rounded band.
class Band : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(shape, Theme::muted());
    }
};

// The pending and the decided column each get one of these under the same object name, so a lookup
// by name has to start from the panel that is meant.
QPushButton* moreButton(QWidget* parent) {
    QPushButton* more = makeButton(QStringLiteral("Show More"), ButtonVariant::outline, false, parent);
    more->setObjectName(QStringLiteral("entityReview.more"));
    more->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return more;
}

} // namespace

// Builds the whole widget tree once; later changes switch panels, refill columns or toggle
// visibility. The store parameter is moved from, so decisions_ is given the member store_ instead,
// which depends on store_ being declared before decisions_ in the class.
EntityReviewPage::EntityReviewPage(std::shared_ptr<ImportStore> store, std::function<void(std::int64_t)> open,
                                   QWidget* parent)
    : QWidget(parent), store_(std::move(store)),
      decisions_(this, store_, [this](const std::vector<EntityDecision>& decisions) { undo(decisions); }),
      open_(std::move(open)), loadOwner(new QObject(this)), matchOwner(new QObject(this)),
      whileReading(new QTimer(this)) {
    setObjectName(QStringLiteral("entityReview"));
    // Single shot, because each successful load decides anew whether to start it again. While
    // people are still waiting to be read, the page therefore reloads 15 seconds after a load has
    // finished, not at a fixed rate that could overlap a slow one.
    whileReading->setSingleShot(true);
    whileReading->setInterval(15000);
    connect(whileReading, &QTimer::timeout, this, &EntityReviewPage::startLoad);
    // Switches between the review itself (body) and a single entity's profile (profileHolder).
    pages = new QStackedLayout(this);
    body = new QWidget(this);
    auto* outer = new QVBoxLayout(body);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* page = new PageBody(1024, 16, true, body);
    page->setObjectName(QStringLiteral("entityReview.page"));
    // Taken before sections are added, so a scroll area inside a section can't be found in its
    // place. EntityReviewKeys receives it along with the list.
    scroll = page->findChild<QScrollArea*>();
    outer->addWidget(page, 1);
    page->addSection(new PageHeader(
        QStringLiteral("Possible matches"),
        QStringLiteral(
            "These people, organizations or places have names that are alike but are listed apart. Merge "
            "a pair to list it as one, or keep the two separate. The percentage is how alike the names are."),
        page));
    auto* tabRow = new QWidget(page);
    tabRow->setAccessibleName(QStringLiteral("Show"));
    auto* chips = new QHBoxLayout(tabRow);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(8);
    // No suggestions exist yet, so the titles start without a count; refresh sets them again once
    // matched_ is filled.
    for (Status s : {Status::pending, Status::merged, Status::separate}) {
        auto* chip = new EntityChip(
            tabTitle(s, {}), s == status_, appBodyFont(), [this, s] { select(s); }, tabRow);
        tabs[s] = chip;
        chips->addWidget(chip);
    }
    chips->addStretch();
    page->addSection(tabRow);
    // Stays an empty holder until refresh has suggestions to offer in bulk. The toolbar is then
    // created with this row as its parent, reached through bulkBox.
    auto* bulkRow = new QWidget(page);
    bulkBox = new QVBoxLayout(bulkRow);
    bulkBox->setContentsMargins(0, 0, 0, 0);
    page->addSection(bulkRow);
    errorBox = new EntityErrorBox({}, page);
    errorBox->setObjectName(QStringLiteral("entityReview.failure"));
    page->addSection(errorBox);

    // Holds five panels, of which one shows at a time: loading, failed, empty, pending and
    // decided. The empty panel serves all three tabs and is refilled each time it is needed, and
    // the decided panel serves both Merged and Kept Separate.
    content = new QStackedWidget(page);
    skeleton = new QWidget(content);
    auto* blocks = new QVBoxLayout(skeleton);
    blocks->setContentsMargins(0, 0, 0, 0);
    blocks->setSpacing(8);
    for (int i = 0; i < 8; ++i) blocks->addWidget(new SkeletonBlock(48, skeleton));
    blocks->addStretch();
    skeleton->setAccessibleName(QStringLiteral("Loading"));
    content->addWidget(skeleton);
    failedPanel = new QueryError(
        QString(), QStringLiteral("Couldn't read the suggestions"), [this] { reload(); }, content);
    content->addWidget(failedPanel);
    emptyPanel = new QWidget(content);
    emptyBox = new QVBoxLayout(emptyPanel);
    emptyBox->setContentsMargins(0, 0, 0, 0);
    content->addWidget(emptyPanel);

    pendingPanel = new QWidget(content);
    auto* pendingColumn = new QVBoxLayout(pendingPanel);
    pendingColumn->setContentsMargins(0, 0, 0, 0);
    pendingColumn->setSpacing(8);
    pendingColumn->addWidget(new ToneLabel(
        EntityReviewKeys::hint, appCaptionFont(), [] { return Theme::mutedForeground(); }, pendingPanel));
    list_ = new QWidget(pendingPanel);
    list_->setObjectName(QStringLiteral("entityReview.list"));
    list_->setAccessibleName(QStringLiteral("Possible matches"));
    listRows = new QVBoxLayout(list_);
    listRows->setContentsMargins(0, 0, 0, 0);
    listRows->setSpacing(8);
    pendingColumn->addWidget(list_);
    more_ = moreButton(pendingPanel);
    connect(more_, &QPushButton::clicked, this, &EntityReviewPage::showMore);
    pendingColumn->addWidget(more_);
    pendingColumn->addStretch();
    content->addWidget(pendingPanel);
    // Key handling is tied to list_, which is why several places in this class move the focus
    // there.
    keys = new EntityReviewKeys(list_, scroll, this);
    // Reads rows_ at the time of the call, so it follows each rebuild of the list. An index
    // outside the current rows gives nullptr, which includes every index while a decided tab
    // leaves rows_ empty.
    keys->setRowLocator([this](int i) -> QWidget* { return i >= 0 && i < int(rows_.size()) ? rows_[i] : nullptr; });
    // The actions are, in order, merge, keep separate and open. Each works from the groups as they
    // are now rather than from a copy, and the index is compared with the current size because a
    // decision or reload may have shortened the list.
    keys->setActions({
        [this](int i) {
            const auto shown = shownGroups();
            if (i < int(shown.size())) decideGroup(shown[i], true);
        },
        [this](int i) {
            const auto shown = shownGroups();
            if (i < int(shown.size())) decide(shown[i].pairs, false);
        },
        [this](int i) { openRow(i); },
    });
    // Only the highlight changes here, without a refresh that would rebuild the rows. The page
    // actions are announced as changed because pageActions is built from the selected group.
    connect(keys, &EntityReviewKeys::selectionChanged, this, [this](int s) {
        for (std::size_t i = 0; i < rows_.size(); ++i) rows_[i]->setSelected(int(i) == s);
        emit actionsChanged();
    });
    // Needed because actions() depends on whether list_ has the focus; eventFilter turns focus
    // changes into actionsChanged.
    list_->installEventFilter(this);

    decidedPanel = new QWidget(content);
    auto* decidedColumn = new QVBoxLayout(decidedPanel);
    decidedColumn->setContentsMargins(0, 0, 0, 0);
    decidedColumn->setSpacing(8);
    auto* decidedList = new QWidget(decidedPanel);
    decidedRows = new QVBoxLayout(decidedList);
    decidedRows->setContentsMargins(0, 0, 0, 0);
    decidedRows->setSpacing(8);
    decidedColumn->addWidget(decidedList);
    decidedMore = moreButton(decidedPanel);
    connect(decidedMore, &QPushButton::clicked, this, &EntityReviewPage::showMore);
    decidedColumn->addWidget(decidedMore);
    decidedColumn->addStretch();
    content->addWidget(decidedPanel);
    page->addSection(content, 1);

    // Added to the outer layout below the page rather than as a page section, so it keeps its
    // place under the content whichever panel is showing.
    banner = new QWidget(body);
    auto* bannerInset = new QHBoxLayout(banner);
    bannerInset->setContentsMargins(16, 0, 16, 8);
    auto* band = new Band(banner);
    band->setObjectName(QStringLiteral("entityReview.done"));
    auto* bannerRow = new QHBoxLayout(band);
    bannerRow->setContentsMargins(12, 6, 6, 6);
    bannerRow->setSpacing(8);
    QLabel* tick = makeSymbolLabel(
        QStringLiteral("checkmark.circle"), [] { return Theme::success(); }, 14, band);
    // The symbol is decoration; the text beside it already tells a screen reader what was done.
    tick->setAccessibleName({});
    bannerRow->addWidget(tick);
    bannerText = new ToneLabel(
        {}, appBodyFont(), [] { return Theme::foreground(); }, band);
    bannerRow->addWidget(bannerText, 1);
    bannerRow->addSpacing(8);
    bannerUndo_ = makeButton(QStringLiteral("Undo"), ButtonVariant::outline, true, band);
    bannerUndo_->setObjectName(QStringLiteral("entityReview.undo"));
    connect(bannerUndo_, &QPushButton::clicked, this, [this] {
        if (done_) undoFromPage(done_->decisions);
    });
    bannerRow->addWidget(bannerUndo_);
    bannerInset->addWidget(band);
    outer->addWidget(banner);
    pages->addWidget(body);
    profileHolder = new QWidget(this);
    auto* profileBox = new QVBoxLayout(profileHolder);
    profileBox->setContentsMargins(0, 0, 0, 0);
    pages->addWidget(profileHolder);

    // Changes to cards or documents lead straight to a new load. The refresh that follows puts up
    // the starting state without waiting for the load's callback.
    LibraryChanges::onChange(this, StoreChange::cards | StoreChange::documents, [this] { startLoad(); });
    startLoad();
    refresh();
}

EntityReviewPage::~EntityReviewPage() = default;

// Gives the list the keyboard when the page appears with rows already showing. When the rows
// arrive while the page is already visible, refreshPending moves the focus instead.
void EntityReviewPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (status_ == Status::pending && content->currentWidget() == pendingPanel) list_->setFocus(Qt::OtherFocusReason);
}

// Only observes: the event goes on to the base class, so list_ still handles its focus changes
// normally.
bool EntityReviewPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        emit actionsChanged();
    return QWidget::eventFilter(watched, event);
}

EntityItem EntityReviewPage::decidedItem(const std::string& key, const EntityItem::Keyed& items) {
    if (const auto it = items.find(key); it != items.end()) return it->second;
    EntityItem item;
    item.kind = EntityKind::organization;
    item.name = key;
    for (EntityKind kind : {EntityKind::person, EntityKind::place}) {
        const std::string prefix = std::string(rawValue(kind)) + ":";
        if (key.starts_with(prefix)) {
            item.kind = kind;
            item.name = key.substr(prefix.size());
        }
    }
    // The full key is kept here, prefix included; only the displayed name loses the prefix.
    item.keys = {key};
    item.readKey = key;
    return item;
}

// Gathers everything the page shows in one pass over the store. It touches no page member, since
// it runs inside the library task, and hands its result back as a value.
EntityReviewPage::Review EntityReviewPage::readReview(ImportStore& store) {
    Review review;
    const EntityItem::Keyed items = EntityItem::itemsByKeyIncludingStatements(store);
    review.decisions = store.entityNames().entityDecisions();
    const EntityResolver resolver = store.entityNames().entityResolver();
    review.organizations = EntityItem::list(items, review.decisions, resolver);
    // Each decision gets a displayable pair, even when one of its entities has gone, since
    // decidedItem always returns something. The similarity is worked out from the stored keys, so
    // it doesn't depend on the entities still existing.
    for (const EntityDecision& d : review.decisions) {
        EntitySuggestion pair{
            decidedItem(d.first, items), decidedItem(d.second, items),
            EntityMatch::similarity(EntityMatch::Words::ofKey(d.first), EntityMatch::Words::ofKey(d.second)),
            std::nullopt};
        review.decided.push_back({d, std::move(pair)});
    }
    // Shared and const, so the page, the matching task and an open profile can all hold the same
    // graph. A later load replaces the pointer and leaves those still using the earlier graph
    // undisturbed.
    review.graph = std::make_shared<const EntityGraph>(EntityGraph::load(store));
    review.peopleWaiting = store.people().peopleWaitingCount();
    return review;
}

// Stopping the timer first keeps a waiting timed reload from following right after this one. load_
// is not set back to loading, so the current rows stay up during a reload instead of giving way to
// the skeleton. A failed load keeps the earlier review_, but refresh shows the failure panel in
// front of it, and the timer stays stopped.
void EntityReviewPage::startLoad() {
    whileReading->stop();
    auto interval = std::make_shared<Perf::State>(Perf::begin("entityReview.load"));
    AppTasks::shared().library(
        loadOwner, [](ImportStore& store) { return readReview(store); },
        [this, interval](const Outcome<Review>& outcome) {
            if (outcome.ok()) {
                review_ = outcome.value();
                load_ = Load::loaded;
                if (review_->peopleWaiting > 0) whileReading->start();
            } else {
                load_ = Load::failed;
                loadFailure_ = userMessage(outcome.error());
            }
            ++loads_;
            Perf::end("entityReview.load", *interval);
            // Returns at once after a failed load. After a good one the refresh below already
            // shows the new decisions, and the suggestions follow when matching ends.
            startMatch();
            refresh();
        });
}

// Second stage of a load, run apart from the store because it needs only the snapshot in review_.
void EntityReviewPage::startMatch() {
    if (load_ != Load::loaded || !review_) return;
    auto interval = std::make_shared<Perf::State>(Perf::begin("entityReview.match"));
    // The task gets its own copies of the lists and a share of the graph, because review_ may be
    // replaced by another load while the matching is still running.
    AppTasks::shared().compute(
        matchOwner,
        [organizations = review_->organizations, decisions = review_->decisions, graph = review_->graph] {
            return EntityMatch::suggestions(organizations, decisions, graph.get());
        },
        [this, interval](const Outcome<std::vector<EntitySuggestion>>& outcome) {
            Perf::end("entityReview.match", *interval);
            // The previous suggestions stay in place when matching fails.
            if (!outcome.ok()) return;
            matched_ = outcome.value();
            refresh();
        });
}

// Counts pairs, not rows: three suggested pairs give "Pending (3)" even if they are shown together
// as one group. With no result yet, or an empty one, the count is left out rather than shown as
// zero.
QString EntityReviewPage::tabTitle(Status status, const std::optional<std::vector<EntitySuggestion>>& matched) {
    switch (status) {
    case Status::pending:
        if (!matched || matched->empty()) return QStringLiteral("Pending");
        return QStringLiteral("Pending (%1)").arg(matched->size());
    case Status::merged:
        return QStringLiteral("Merged");
    case Status::separate:
        return QStringLiteral("Kept Separate");
    }
    return {};
}

// Nothing is read again, since one load holds the data for all three tabs. The done banner goes,
// because it speaks of an action on the tab being left, and the list goes back to its first 50
// entries.
void EntityReviewPage::select(Status status) {
    status_ = status;
    done_.reset();
    limit_ = 50;
    refresh();
}

// With 120 groups the limit goes 50, 100, 150; at 150 it is no longer below the count, so refresh
// hides the button.
void EntityReviewPage::showMore() {
    limit_ += 50;
    refresh();
}

// Used for a retry, after a decision or kept name, and when a profile reports a change. Loads
// started by the timer or by library changes call startLoad directly and aren't counted in
// reloads_.
void EntityReviewPage::reload() {
    ++reloads_;
    startLoad();
}

int EntityReviewPage::selected() const { return keys->selected(); }

// Clicking a row must also focus the list, or the page actions for the selected match would not be
// offered.
void EntityReviewPage::selectRow(int index) {
    keys->setSelected(index);
    list_->setFocus(Qt::MouseFocusReason);
}

// Opens the group's first member. An index with no group behind it, or a group without members,
// closes the profile instead.
void EntityReviewPage::openRow(int index) {
    const auto shown = shownGroups();
    if (index < 0 || index >= int(shown.size()) || shown[index].members.empty()) {
        closeProfile();
        return;
    }
    showProfile(shown[index].members.front());
}

// Stores a copy, so the profile can stay open even if a later load no longer contains the entity.
void EntityReviewPage::showProfile(const EntityItem& item) {
    profile_ = item;
    refresh();
}

// A key that isn't in the loaded graph, or a call before the first load has succeeded, is ignored.
void EntityReviewPage::showProfile(const std::string& key) {
    if (!review_) return;
    if (const EntityItem* found = EntityItem::item(key, review_->graph->items)) showProfile(*found);
}

void EntityReviewPage::closeProfile() {
    profile_.reset();
    refresh();
}

// Without an entry in ticks_, every member counts as ticked, so a new group can be merged as it
// stands. Stored ticks are cut down to the current members: with members A, B and C and stored
// ticks A and D, the result is just A.
TextSet EntityReviewPage::tickedKeys(const EntityMatchGroup& group) const {
    TextSet members;
    for (const EntityItem& m : group.members) members.insert(m.id());
    const auto it = ticks_.find(group.id());
    if (it == ticks_.end()) return members;
    TextSet kept;
    for (const std::string& key : it->second)
        if (members.contains(key)) kept.insert(key);
    return kept;
}

// An empty set is stored as such and means nothing is ticked, unlike a missing entry. No refresh
// is made, but the actions are announced as changed because merging a larger group is offered only
// from two ticks up.
void EntityReviewPage::setTicked(const EntityMatchGroup& group, const TextSet& keys) {
    ticks_[group.id()] = keys;
    emit actionsChanged();
}

// Worked out afresh on each call from the suggestions and decisions, so it follows edits to
// matched_ at once. Before matched_ is filled it works from an empty list.
std::vector<EntityMatchGroup> EntityReviewPage::groups() const {
    return EntityMatch::groups(matched_.value_or(std::vector<EntitySuggestion>{}),
                               review_ ? review_->decisions : std::vector<EntityDecision>{});
}

// The row list and the keyboard actions both take their groups from here, so the order and the cut
// at limit_ agree between them.
std::vector<EntityMatchGroup> EntityReviewPage::shownGroups() const {
    std::vector<EntityMatchGroup> all = groups();
    if (int(all.size()) > limit_) all.resize(std::size_t(limit_));
    return all;
}

std::vector<EntityReviewPage::Decided> EntityReviewPage::decided(bool merged) const {
    std::vector<Decided> out;
    if (!review_) return out;
    for (const Decided& d : review_->decided)
        if (d.decision.merged == merged) out.push_back(d);
    return out;
}

std::vector<EntityRowFrame*> EntityReviewPage::rows() const { return rows_; }

EntityChip* EntityReviewPage::tab(Status status) const { return tabs.at(status); }

// The lookup uses at(), which throws for a missing key, so a new Status needs its own entry in
// this table.
QWidget* EntityReviewPage::emptyState(Status status, QWidget* parent) const {
    struct Text {
        const char *icon, *title, *detail;
    };
    static const std::map<Status, Text> texts{
        {Status::pending,
         {"checkmark.circle", "Nothing to review",
          "No two names are alike enough to suggest. New pairs show up here as you import documents."}},
        {Status::merged,
         {"arrow.triangle.merge", "No merged pairs", "Pairs you merge are listed here, where you can undo them."}},
        {Status::separate,
         {"arrow.left.arrow.right", "No pairs kept separate",
          "Pairs you keep separate are listed here, where you can undo them."}},
    };
    const Text& t = texts.at(status);
    return new EntityEmptyPanel(QString::fromLatin1(t.icon), QString::fromUtf8(t.title), QString::fromUtf8(t.detail),
                                std::nullopt, parent);
}

// An open profile takes precedence: the function shows it and returns before touching the lists.
// Otherwise it closes any leftover profile view, updates the tabs, bulk toolbar, error and banner,
// and then picks the content panel.
void EntityReviewPage::refresh() {
    if (profile_) {
        // Prefers the entity as the latest load has it and falls back to the stored copy when it
        // can't be found there.
        const EntityItem* fresh = review_ ? EntityItem::item(profile_->id(), review_->graph->items) : nullptr;
        // The view is rebuilt only when the entity's data differs, so a reload that changes
        // nothing leaves the open profile as the person had it.
        if (!profileView_ || profileView_->entity() != (fresh ? *fresh : *profile_)) {
            EntityProfileView::Fields f;
            f.store = store_;
            f.entity = fresh ? *fresh : *profile_;
            // The same entity read again keeps the section the person chose.
            if (profileView_ && profileView_->entity().id() == f.entity.id()) f.picked = profileView_->picked();
            // Deleted later rather than at once, because this refresh may have been called through
            // one of the old view's own callbacks, such as show or changed.
            if (profileView_) profileView_->deleteLater();
            f.open = open_;
            f.graph = review_ ? review_->graph : std::make_shared<const EntityGraph>();
            f.backTitle = QStringLiteral("Possible Matches");
            f.show = [this](const std::string& key) { showProfile(key); };
            f.changed = [this] { reload(); };
            f.back = [this] { closeProfile(); };
            f.host = this;
            profileView_ = new EntityProfileView(std::move(f), profileHolder);
            profileHolder->layout()->addWidget(profileView_);
        }
        pages->setCurrentWidget(profileHolder);
        emit refreshed();
        return;
    }
    if (profileView_) {
        profileView_->deleteLater();
        profileView_ = nullptr;
    }
    pages->setCurrentWidget(body);
    for (auto& [s, chip] : tabs) {
        chip->setText(tabTitle(s, matched_));
        chip->setAccessibleName(chip->text());
        chip->setActive(s == status_);
        chip->updateGeometry();
    }
    // The toolbar exists only on the pending tab and only while there is at least one suggestion.
    const bool offerBulk = status_ == Status::pending && matched_ && !matched_->empty();
    // Removal has to come first. Once it is done, a toolbar that still exists means offerBulk is
    // true, so the update branch below can read matched_ knowing that it holds a value.
    if (!offerBulk && bulk_) {
        bulk_->deleteLater();
        bulk_ = nullptr;
    }
    if (offerBulk && !bulk_) {
        bulk_ = new EntityBulkToolbar(
            *matched_, [this](const std::vector<EntitySuggestion>& pairs, bool merged) { decide(pairs, merged); },
            bulkBox->parentWidget());
        bulkBox->addWidget(bulk_);
    } else if (bulk_) {
        bulk_->setPending(*matched_);
    }
    errorBox->setVisible(failure_.has_value());
    errorBox->setText(failure_.value_or(QString()));
    banner->setVisible(done_.has_value());
    if (done_) {
        bannerText->setText(done_->text);
        bannerUndo_->setAccessibleName(QStringLiteral("Undo: ") + done_->text);
    }
    // These are plain pointers to row widgets that refreshPending is about to clear from its
    // column, so they are dropped before that happens.
    rows_.clear();
    // The order matters: a failed load wins even if older data is still held. The pending tab also
    // waits for matched_, whereas the decided tabs need only the load, so they can show while
    // matching is still running.
    if (load_ == Load::failed) {
        failedPanel->setText(QStringLiteral("Couldn't read the suggestions"),
                             QStringLiteral("The suggestions couldn't be read. ") + loadFailure_);
        content->setCurrentWidget(failedPanel);
    } else if (load_ == Load::loading || (status_ == Status::pending && !matched_)) {
        content->setCurrentWidget(skeleton);
    } else if (status_ == Status::pending) {
        refreshPending();
    } else {
        refreshDecided();
    }
    emit actionsChanged();
    emit refreshed();
}

void EntityReviewPage::refreshPending() {
    clearColumn(listRows);
    const auto all = groups();
    if (all.empty()) {
        // The key handler must hear of the empty list too, since this path returns before the
        // count is set below.
        keys->setCount(0);
        clearColumn(emptyBox);
        emptyBox->addWidget(emptyState(Status::pending, emptyPanel));
        content->setCurrentWidget(emptyPanel);
        return;
    }
    const auto shown = shownGroups();
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const EntityMatchGroup& group = shown[i];
        EntityRowFrame* row = nullptr;
        // One or two members make a plain pair row; three or more get a group row with ticks.
        // mergeGroup and decideGroup use the same limit, so it must be changed in all of them
        // together.
        if (group.members.size() < 3) {
            if (group.pairs.empty()) continue;
            // Copied, and captured by value below, because the row's callbacks run long after the
            // local list of groups is gone.
            const EntitySuggestion pair = group.pairs.front();
            row = new EntityReviewRow({pair, [this](const EntityItem& item) { showProfile(item); }, open_,
                                       [this, pair](QWidget* parent) { return rowActions(pair, parent); },
                                       [this, pair](QMenu& menu) { fillRowMenu(pair, menu); }},
                                      list_);
        } else {
            row = new EntityGroupRow({group, [this](const EntityItem& item) { showProfile(item); },
                                      [this, group](const TextSet& ticked, const std::optional<EntityItem>& keep) {
                                          mergeTicked(group, ticked, keep);
                                      },
                                      [this, group] { decide(group.pairs, false); },
                                      [this, group] { return tickedKeys(group); },
                                      [this, group](const TextSet& keys) { setTicked(group, keys); }},
                                     list_);
        }
        const int index = int(i);
        row->setClicked([this, index] { selectRow(index); });
        listRows->addWidget(row);
        rows_.push_back(row);
    }
    // The rows are new widgets that know nothing of the selection, so it is copied onto them from
    // the key handler after the handler has been told the new count.
    keys->setCount(int(rows_.size()));
    for (std::size_t i = 0; i < rows_.size(); ++i) rows_[i]->setSelected(int(i) == keys->selected());
    more_->setVisible(limit_ < int(all.size()));
    // Must be read before the panel is switched, or it would always be false. Focus moves only
    // when the pending panel newly appears, so a background reload doesn't pull it away from what
    // the person is using.
    const bool arriving = content->currentWidget() != pendingPanel;
    content->setCurrentWidget(pendingPanel);
    if (arriving && isVisible()) list_->setFocus(Qt::OtherFocusReason);
}

// Serves both decided tabs, which differ only in which decisions they filter for.
void EntityReviewPage::refreshDecided() {
    clearColumn(decidedRows);
    const bool merged = status_ == Status::merged;
    const auto entries = decided(merged);
    if (entries.empty()) {
        clearColumn(emptyBox);
        emptyBox->addWidget(emptyState(status_, emptyPanel));
        content->setCurrentWidget(emptyPanel);
        return;
    }
    // With 70 entries and a limit of 50, 50 rows are built and the button stays visible; one more
    // step raises the limit to 100 and hides it.
    const std::size_t shown = std::min(entries.size(), std::size_t(limit_));
    for (std::size_t i = 0; i < shown; ++i) {
        const EntitySuggestion pair = entries[i].pair;
        auto* row =
            new EntityReviewRow({pair,
                                 [this](const EntityItem& item) { showProfile(item); },
                                 {},
                                 [this, pair, merged](QWidget* parent) { return decidedUndo(pair, merged, parent); },
                                 [this, pair, merged](QMenu& menu) {
                                     // The decision is looked up by pair id at the time of the
                                     // click, so the record undone comes from the latest load. If
                                     // the pair is no longer among the decided ones, nothing
                                     // happens.
                                     menu.addAction(QStringLiteral("Undo"), this, [this, pair, merged] {
                                         for (const Decided& d : decided(merged))
                                             if (d.pair.id() == pair.id()) return undoFromPage({d.decision});
                                     });
                                 }},
                                decidedPanel);
        decidedRows->addWidget(row);
    }
    decidedMore->setVisible(limit_ < int(entries.size()));
    content->setCurrentWidget(decidedPanel);
}

// The match actions are offered only while the list has the focus on the pending tab and no
// profile is open; otherwise the set stays empty.
PageActionSet EntityReviewPage::actions() const {
    PageActionSet set;
    if (status_ == Status::pending && !profile_ && list_->hasFocus()) set.file = pageActions(shownGroups());
    return set;
}

void EntityReviewPage::decide(const std::vector<EntitySuggestion>& pairs, bool merged, Saved saved) {
    apply(EntityReviewDecisions::ofPairs(pairs, merged), std::move(saved));
}

// Only records and announces the message; the caller must call refresh to make it visible. The
// error's own text has to end its sentence, since " Try again." follows it directly.
void EntityReviewPage::reportFailure(const QString& lead, const std::exception_ptr& error) {
    failure_ = lead + QStringLiteral(": ") + userMessage(error) + QStringLiteral(" Try again.");
    announce(this, *failure_);
}

// Common path for saving merges and separations. The new load starts whatever the outcome, and the
// decision is captured by value because the callback runs after the caller's arguments may have
// gone. The optional saved callback comes last, once the page shows the result.
void EntityReviewPage::apply(const EntityReviewDecisions::Decision& decision, Saved saved) {
    decisions_.record(decision.decisions, [this, decision, saved](const Outcome<qor::Done>& outcome) {
        reload();
        if (!outcome.ok()) {
            reportFailure(saveLead, outcome.error());
            refresh();
            if (saved) saved(false);
            return;
        }
        failure_.reset();
        // Takes the settled pairs out of the list at once, so their rows disappear with this
        // refresh instead of staying until the new load and match have finished.
        if (matched_) {
            std::set<std::string> settled;
            for (const EntitySuggestion& p : decision.settled) settled.insert(p.id());
            std::erase_if(*matched_, [&](const EntitySuggestion& s) { return settled.contains(s.id()); });
        }
        // The banner keeps the exact decisions that were saved, so its Undo button removes those
        // and no others.
        done_ = Done{decision.text, decision.decisions};
        announce(this, decision.text);
        decisions_.offerUndo(decision);
        refresh();
        if (saved) saved(true);
    });
}

// On failure the done banner stays, so Undo can be pressed again. On success it goes, even if the
// decision undone came from a row on a decided tab rather than from the banner.
void EntityReviewPage::undo(const std::vector<EntityDecision>& decisions) {
    decisions_.remove(decisions, [this](const Outcome<qor::Done>& outcome) {
        reload();
        if (!outcome.ok()) {
            reportFailure(saveLead, outcome.error());
            refresh();
            return;
        }
        failure_.reset();
        done_.reset();
        announce(this, QStringLiteral("Undone"));
        refresh();
    });
}

// For Undo controls inside the page. The undo offered through decisions_ is retired first, so it
// doesn't linger for decisions that are already being removed here.
void EntityReviewPage::undoFromPage(const std::vector<EntityDecision>& decisions) {
    decisions_.retireUndo();
    undo(decisions);
}

// A group of two merges all its pairs without looking at ticks. For larger groups the ticks
// decide: three ticked out of four merges those three, while a single tick gives only the message
// below and saves nothing.
void EntityReviewPage::mergeGroup(const EntityMatchGroup& group) {
    if (group.members.size() < 3) return decide(group.pairs, true);
    const TextSet ticked = tickedKeys(group);
    if (ticked.size() >= 2) return mergeTicked(group, ticked, std::nullopt);
    failure_ = QStringLiteral("Tick at least two names to merge.");
    announce(this, *failure_);
    refresh();
}

// Keeping separate ignores the ticks and applies to every pair in the group; only merging a group
// of three or more depends on them.
void EntityReviewPage::decideGroup(const EntityMatchGroup& group, bool merged) {
    if (!merged || group.members.size() < 3) return decide(group.pairs, merged);
    mergeGroup(group);
}

// Keeping a name is a second write, made only after the merge has been saved. If it fails, the
// merge still stands, which is why the failure text begins with "Merged, but".
void EntityReviewPage::mergeTicked(const EntityMatchGroup& group, const TextSet& ticked,
                                   const std::optional<EntityItem>& keep) {
    const std::optional<std::string> keepKey = keep ? std::optional(keep->id()) : std::nullopt;
    apply(EntityReviewDecisions::ofTicked(group, ticked, keepKey), [this, keep](bool saved) {
        if (saved && keep)
            keepName(*keep, QStringLiteral("Merged, but the name ") + quoted(keep->name) +
                                QStringLiteral(" couldn't be kept"));
    });
}

// The pair counterpart of mergeTicked, with the same order: save the merge first, then keep the
// chosen name.
void EntityReviewPage::merge(const EntitySuggestion& pair, const EntityItem& keeping) {
    decide({pair}, true, [this, keeping](bool saved) {
        if (saved)
            keepName(keeping, QStringLiteral("Merged, but the name ") + quoted(keeping.name) +
                                  QStringLiteral(" couldn't be kept"));
    });
}

// Clears or sets failure_ by its own outcome and leaves the done banner alone, so the merge before
// it can still be undone even if the name couldn't be kept.
void EntityReviewPage::keepName(const EntityItem& item, const QString& lead) {
    decisions_.keepName(item, [this, lead](const Outcome<qor::Done>& outcome) {
        reload();
        if (outcome.ok()) {
            failure_.reset();
        } else {
            reportFailure(lead, outcome.error());
        }
        refresh();
    });
}

QList<PageAction> EntityReviewPage::pageActions(const std::vector<EntityMatchGroup>& shown) const {
    const int s = selected();
    if (s < 0 || s >= int(shown.size())) return {};
    // Copied because actions() passes in a temporary list, while the action callbacks keep using
    // the group after it has gone.
    const EntityMatchGroup group = shown[std::size_t(s)];
    // The callbacks start decisions that change the page, though the set of actions itself is
    // built from a const method.
    auto* self = const_cast<EntityReviewPage*>(this);
    QList<PageAction> actions;
    // With three or more members and fewer than two ticks the merge action is left out, since
    // mergeGroup would only answer with a message. Groups of two always offer it.
    if (tickedKeys(group).size() >= 2 || group.members.size() <= 2)
        actions.append({QStringLiteral("Merge Selected Match (M)"), [self, group] { self->mergeGroup(group); },
                        std::nullopt, false});
    actions.append({QStringLiteral("Keep Selected Match Separate (S)"),
                    [self, group] { self->decide(group.pairs, false); }, std::nullopt, false});
    return actions;
}

QList<QWidget*> EntityReviewPage::rowActions(const EntitySuggestion& pair, QWidget* parent) {
    const QString a = qtext(pair.one.name), b = qtext(pair.other.name);
    QList<QWidget*> controls;
    QPushButton* merging = makeButton(QStringLiteral("Merge"), ButtonVariant::primary, true, parent);
    merging->setObjectName(QStringLiteral("entityReview.merge"));
    merging->setAccessibleName(QStringLiteral("Merge %1 and %2").arg(a, b));
    connect(merging, &QPushButton::clicked, this, [this, pair] { decide({pair}, true); });
    controls << merging;
    // Choosing which name to keep is offered only for organizations. For other kinds the plain
    // Merge button is the only way to merge from the row.
    if (pair.one.kind == EntityKind::organization) {
        auto* choose = new QToolButton(parent);
        choose->setObjectName(QStringLiteral("entityReview.mergeAs"));
        choose->setAutoRaise(true);
        choose->setMinimumSize(24, 24);
        // The button has no action of its own, so a press opens the menu directly. Qt's own menu
        // arrow is hidden in the next line because the chevron symbol already shows one.
        choose->setPopupMode(QToolButton::InstantPopup);
        choose->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
        setButtonSymbol(choose, QStringLiteral("chevron.down"));
        choose->setToolTip(QStringLiteral("Merge and choose the name to keep"));
        choose->setAccessibleName(QStringLiteral("Merge %1 and %2, choosing the name").arg(a, b));
        auto* menu = new QMenu(choose);
        // The braces create temporary copies that end with the loop, so each callback captures its
        // item by value.
        for (const EntityItem& item : {pair.one, pair.other})
            menu->addAction(QStringLiteral("Merge as %1").arg(quoted(item.name)), this,
                            [this, pair, item] { merge(pair, item); });
        choose->setMenu(menu);
        controls << choose;
    }
    QPushButton* apart = makeButton(QStringLiteral("Keep Separate"), ButtonVariant::outline, true, parent);
    apart->setObjectName(QStringLiteral("entityReview.keepSeparate"));
    apart->setAccessibleName(QStringLiteral("Keep %1 and %2 separate").arg(a, b));
    connect(apart, &QPushButton::clicked, this, [this, pair] { decide({pair}, false); });
    controls << apart;
    return controls;
}

// Offers the same choices as rowActions as menu entries, so a decision added to one belongs in the
// other as well.
void EntityReviewPage::fillRowMenu(const EntitySuggestion& pair, QMenu& menu) {
    menu.addAction(QStringLiteral("Merge"), this, [this, pair] { decide({pair}, true); });
    if (pair.one.kind == EntityKind::organization)
        for (const EntityItem& item : {pair.one, pair.other})
            menu.addAction(QStringLiteral("Merge as %1").arg(quoted(item.name)), this,
                           [this, pair, item] { merge(pair, item); });
    menu.addAction(QStringLiteral("Keep Separate"), this, [this, pair] { decide({pair}, false); });
}

QList<QWidget*> EntityReviewPage::decidedUndo(const EntitySuggestion& pair, bool merged, QWidget* parent) {
    QPushButton* button = makeButton(QStringLiteral("Undo"), ButtonVariant::outline, true, parent);
    button->setObjectName(QStringLiteral("entityReview.decidedUndo"));
    button->setAccessibleName(QStringLiteral("Undo: %1 and %2").arg(qtext(pair.one.name), qtext(pair.other.name)));
    // Captures the pair rather than the decision and finds the matching record when clicked, as
    // the row's menu entry does. A second click after the entry has gone from the loaded data
    // finds nothing and does nothing.
    connect(button, &QPushButton::clicked, this, [this, pair, merged] {
        for (const Decided& d : decided(merged))
            if (d.pair.id() == pair.id()) return undoFromPage({d.decision});
    });
    return {button};
}

} // namespace qor

#include "moc_EntityReviewPage.cpp"
