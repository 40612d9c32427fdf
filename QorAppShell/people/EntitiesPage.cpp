/*
 * Shows the entities named in saved documents as a filtered grid of cards, as a graph when a maker
 * is registered, or as the profile of one selected entity. A library task reads an immutable graph
 * and a count of unread documents; its answer lands in graph_, unread_ and load_, and refresh()
 * then picks the widget to show from those fields and the user's choices. Setters follow one path:
 * change the field, restart the merge suggestions if they depend on it, then refresh. Decisions
 * about pairs are written through another task, can be undone, and end in a reload, so the screen
 * follows what the store holds.
 */
#include "people/EntitiesPage.h"

#include "appcore/AppTasks.h"
#include "appcore/LibraryChanges.h"
#include "appcore/Undo.h"
#include "appcore/UserMessage.h"
#include "appearance/Announce.h"
#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/Symbols.h"
#include "appearance/TextHelpers.h"
#include "controls/EntityPalette.h"
#include "controls/PageBody.h"
#include "controls/SectionPicker.h"
#include "controls/ToneLabel.h"
#include "people/EntityCardGrid.h"
#include "people/EntityChip.h"
#include "people/EntityPageParts.h"
#include "people/EntityProfileView.h"
#include "people/EntityText.h"
#include "states/EmptyState.h"
#include "states/QueryError.h"
#include "states/SkeletonBlock.h"

#include <store/ImportStore.h>
#include <store/cards/EntityNameStore.h>
#include <store/cards/PeopleStore.h>
#include <theme/Theme.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTimer>
#include <QUndoStack>
#include <QVBoxLayout>

#include <algorithm>

namespace qor {
namespace {

// Carries the result of one load from the library task back to the page, so both values are
// replaced together.
struct Loaded {
    // Const and shared: the page, an open profile, the graph view and the suggestion task can hold
    // the same graph while a later load puts a new one in graph_.
    std::shared_ptr<const EntityGraph> graph;
    // Documents still waiting to be read for names. Zero also stands for a count that could not be
    // taken.
    std::int64_t unread = 0;
};

} // namespace

// Holds one maker for the whole program, returned by reference so that a caller can assign it. The
// constructor tests it once to decide whether to build the Cards/Graph picker, so it has to be set
// before a page is made for the picker to appear there.
EntitiesPage::GraphMaker& EntitiesPage::graphMaker() {
    static GraphMaker maker;
    return maker;
}

// No kind means every kind and gives "All". The titles are also reused in lower case by
// emptyTexts() and after "All " in the profile's back button.
QString EntitiesPage::kindTitle(std::optional<EntityKind> kind) {
    if (!kind) return QStringLiteral("All");
    switch (*kind) {
    case EntityKind::person:
        return QStringLiteral("People");
    case EntityKind::organization:
        return QStringLiteral("Organizations");
    case EntityKind::place:
        return QStringLiteral("Places");
    }
    // Reached only by a value outside the enumerators. With no default case in the switch,
    // compilers can warn when a new kind is added but not handled.
    return QStringLiteral("All");
}

// Blanks around the search are ignored and case does not count, so " york " finds "New York". A
// search of blanks alone matches every item.
bool EntitiesPage::matches(const EntityItem& item, const QString& search) {
    const QString wanted = trimBlanks(search);
    return wanted.isEmpty() || qtext(item.name).contains(wanted, Qt::CaseInsensitive);
}

// The search decides first, whatever the kind. Without one, person gives "No people yet", and no
// kind gives "No people, organizations or places yet".
std::pair<QString, QString> EntitiesPage::emptyTexts(std::optional<EntityKind> kind, const QString& search) {
    if (!trimBlanks(search).isEmpty())
        return {QStringLiteral("No matches"),
                QStringLiteral("No name here contains \u201C") + search + QStringLiteral("\u201D.")};
    const QString word = kind ? kindTitle(kind).toLower() : QStringLiteral("people, organizations or places");
    return {QStringLiteral("No ") + word + QStringLiteral(" yet"),
            QStringLiteral("Import a few documents and the ") + word +
                QStringLiteral(" they name appear here, with their documents.")};
}

// Passing a key in showing opens the page on that entity's profile instead of the list. The two
// owner objects are children of the page and keep load tasks apart from suggestion tasks, so
// startMaybe() can drop the latter without touching a load.
EntitiesPage::EntitiesPage(std::shared_ptr<ImportStore> store, std::function<void(std::int64_t)> open,
                           std::optional<std::string> showing, std::function<void()> closed, QWidget* parent)
    : QWidget(parent), store_(std::move(store)), open_(std::move(open)), closed_(std::move(closed)),
      selected_(std::move(showing)), loadOwner(new QObject(this)), maybeOwner(new QObject(this)),
      poll(new QTimer(this)) {
    setObjectName(QStringLiteral("entities"));
    poll->setInterval(15000);
    // Every 15 seconds the page reads again, but just while documents are waiting, so an idle
    // library costs a timer tick and no store access.
    connect(poll, &QTimer::timeout, this, [this] {
        if (unread_ > 0) reload();
    });
    poll->start();
    pages = new QStackedLayout(this);
    list = new QWidget(this);
    auto* outer = new QVBoxLayout(list);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = new PageBody(1280, 16, true, list);
    body->setObjectName(QStringLiteral("entities.page"));
    outer->addWidget(body);
    body->addSection(new ToneLabel(
        QStringLiteral("The people, organizations and places your saved documents name."), appBodyFont(),
        [] { return Theme::mutedForeground(); }, body));

    header = new QWidget(body);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(12);
    auto* chipRow = new QWidget(header);
    chipRow->setAccessibleName(QStringLiteral("Show"));
    auto* chipBox = new QHBoxLayout(chipRow);
    chipBox->setContentsMargins(0, 0, 0, 0);
    chipBox->setSpacing(8);
    // The empty optional comes first and makes the "All" chip. Comparing optionals lets the same k
    // == kind_ test mark it active when no kind is chosen.
    for (std::optional<EntityKind> k : {std::optional<EntityKind>(), std::optional(EntityKind::person),
                                        std::optional(EntityKind::organization), std::optional(EntityKind::place)}) {
        auto* c = new EntityChip(
            kindTitle(k), k == kind_, appFont(12, QFont::Medium), [this, k] { setKind(k); }, chipRow);
        chips.emplace_back(k, c);
        chipBox->addWidget(c);
    }
    chipBox->addStretch();
    headerRow->addWidget(chipRow, 1);
    // Without a maker the picker is not built and showAs is left unassigned here, so code that
    // uses it must allow for that.
    if (graphMaker()) {
        showAs =
            new SectionPicker(QStringLiteral("Show as"), {QStringLiteral("Cards"), QStringLiteral("Graph")}, 0, header);
        connect(showAs, &SectionPicker::selectionChanged, this, [this](int i) { setAsGraph(i == 1); });
        headerRow->addWidget(showAs);
    }
    search_ = new QLineEdit(header);
    search_->setObjectName(QStringLiteral("entities.search"));
    search_->setPlaceholderText(QStringLiteral("Search by name"));
    search_->setAccessibleName(QStringLiteral("Search by name"));
    search_->setClearButtonEnabled(true);
    search_->addAction(symbolIcon(QStringLiteral("magnifyingglass"), Theme::mutedForeground()),
                       QLineEdit::LeadingPosition);
    search_->setMinimumHeight(40);
    search_->setMinimumWidth(220);
    connect(search_, &QLineEdit::textChanged, this, &EntitiesPage::setSearch);
    headerRow->addWidget(search_);
    body->addSection(header);

    states = new QStackedWidget(body);
    skeleton = new QWidget(states);
    auto* blocks = new QGridLayout(skeleton);
    blocks->setContentsMargins(0, 0, 0, 0);
    blocks->setSpacing(8);
    // Six blocks fill two rows of three: block 4 lands in row 1, column 1. The stretch on the
    // empty row 2 takes the spare height, so the blocks stay at the top.
    for (int i = 0; i < 6; ++i) blocks->addWidget(new SkeletonBlock(96, skeleton), i / 3, i % 3);
    blocks->setRowStretch(2, 1);
    skeleton->setAccessibleName(QStringLiteral("Loading"));
    states->addWidget(skeleton);
    failedPanel = new QueryError(
        QString(), QStringLiteral("Couldn't read the people"), [this] { reload(); }, states);
    states->addWidget(failedPanel);
    emptyPanel = new QWidget(states);
    emptyBox = new QVBoxLayout(emptyPanel);
    emptyBox->setContentsMargins(0, 0, 0, 0);
    states->addWidget(emptyPanel);
    cardsPanel = new QWidget(states);
    auto* cards = new QVBoxLayout(cardsPanel);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(8);
    count_ = mutedCaption({}, cardsPanel);
    count_->setObjectName(QStringLiteral("entities.count"));
    cards->addWidget(count_);
    reading = mutedCaption({}, cardsPanel);
    cards->addWidget(reading);
    grid_ = new EntityCardGrid(cardsPanel);
    grid_->setOpen([this](const std::string& key) { select(key); });
    cards->addWidget(grid_);
    more_ = makeButton(QStringLiteral("Show More"), ButtonVariant::outline, false, cardsPanel);
    more_->setObjectName(QStringLiteral("entities.more"));
    // Grows the page by 50 cards at a time. Changing the kind or the search sets the limit back to
    // 50.
    connect(more_, &QPushButton::clicked, this, [this] {
        limit_ += 50;
        refresh();
    });
    cards->addSpacing(8);
    cards->addWidget(more_, 0, Qt::AlignHCenter);
    cards->addStretch();
    states->addWidget(cardsPanel);
    graphPanel = new QWidget(states);
    graphBox = new QVBoxLayout(graphPanel);
    graphBox->setContentsMargins(0, 0, 0, 0);
    graphReading = mutedCaption({}, graphPanel);
    graphBox->addWidget(graphReading);
    states->addWidget(graphPanel);
    body->addSection(states, 1);
    pages->addWidget(list);
    profileHolder = new QWidget(this);
    auto* profileBox = new QVBoxLayout(profileHolder);
    profileBox->setContentsMargins(0, 0, 0, 0);
    pages->addWidget(profileHolder);

    // Connected and loaded last, once every widget that refresh() touches exists. The direct
    // refresh() puts a state on screen without waiting for the load to answer, and with a selected
    // key it already reads graph_->items, so graph_ must not be null even before the first load.
    LibraryChanges::onChange(this, StoreChange::cards | StoreChange::documents, [this] { startLoad(); });
    startLoad();
    refresh();
}

// Pass no kind to get the "All" chip. The result is null when no chip carries the kind.
EntityChip* EntitiesPage::chip(std::optional<EntityKind> kind) const {
    for (const auto& [k, c] : chips)
        if (k == kind) return c;
    return nullptr;
}

// Starts a read without setting load_ back to loading, so a reload leaves the present cards, graph
// or profile on screen until the answer comes instead of flashing the skeleton.
void EntitiesPage::startLoad() {
    AppTasks::shared().library(
        loadOwner,
        [](ImportStore& store) {
            // Kept outside the try block: a graph that can't be read must not pass for an empty
            // library. The waiting count is less important, so its failure becomes zero and the
            // graph is still delivered.
            Loaded loaded{std::make_shared<const EntityGraph>(EntityGraph::load(store)), 0};
            try {
                loaded.unread = store.people().peopleWaitingCount();
            } catch (...) {
                loaded.unread = 0;
            }
            return loaded;
        },
        [this](const Outcome<Loaded>& outcome) {
            if (outcome.ok()) {
                graph_ = outcome.value().graph;
                unread_ = outcome.value().unread;
                load_ = Load::loaded;
            } else {
                // The former graph_ and unread_ stay as they were. An open profile can still find
                // its entity, and the poll goes on retrying if documents were waiting.
                load_ = Load::failed;
                loadFailure_ = userMessage(outcome.error());
            }
            ++loads_;
            // Comes before refresh() because it may clear maybe_, and refresh() hands maybe_ to
            // the graph view.
            startMaybe();
            refresh();
        });
}

// Works out which pairs may be the same entity, in two stages: a library task reads the earlier
// decisions, then a compute task does the matching. Suggestions are shown on the graph alone, so
// outside graph mode, or without a loaded graph, pending work is dropped and the old pairs are
// cleared.
void EntitiesPage::startMaybe() {
    if (!asGraph_ || load_ != Load::loaded) {
        AppTasks::shared().drop(maybeOwner);
        maybe_.clear();
        return;
    }
    std::vector<EntityItem> items = filtered();
    const auto& printed = graph_->printed;
    // An id with no entry in printed counts as zero rather than being left out.
    const auto count = [&](const EntityItem& i) {
        const auto it = printed.find(i.id());
        return it == printed.end() ? std::int64_t(0) : it->second;
    };
    // Highest count first, ties by id, so the order is the same on each run. Counts of 3, 7 and 3
    // put the 7 first and then the two 3s by id. The sort must precede the cut, which keeps the
    // 500 with the highest counts and bounds the matching work.
    std::stable_sort(items.begin(), items.end(), [&](const EntityItem& a, const EntityItem& b) {
        const auto ca = count(a), cb = count(b);
        return ca != cb ? ca > cb : TextLess()(a.id(), b.id());
    });
    if (items.size() > 500) items.resize(500);
    AppTasks::shared().library(
        maybeOwner,
        [items = std::move(items), graph = graph_](ImportStore& store) {
            std::vector<EntityDecision> decisions;
            // Decisions that can't be read become an empty list, and the matching still goes
            // ahead.
            try {
                decisions = store.entityNames().entityDecisions();
            } catch (...) {
                decisions.clear();
            }
            return std::make_pair(items, decisions);
        },
        [this](const Outcome<std::pair<std::vector<EntityItem>, std::vector<EntityDecision>>>& read) {
            if (!read.ok()) return;
            AppTasks::shared().compute(
                maybeOwner,
                [read = read.value(), graph = graph_] {
                    return EntityMatch::suggestions(read.first, read.second, graph.get());
                },
                [this](const Outcome<std::vector<EntitySuggestion>>& found) {
                    if (!found.ok()) return;
                    maybe_ = found.value();
                    refresh();
                });
        });
}

// Applies the kind but not the search. The suggestions and the graph use this wider list, while
// found() narrows it for the cards.
std::vector<EntityItem> EntitiesPage::filtered() const {
    std::vector<EntityItem> out;
    for (const EntityItem& item : graph_->items)
        if (!kind_ || item.kind == *kind_) out.push_back(item);
    return out;
}

std::vector<EntityItem> EntitiesPage::found() const {
    std::vector<EntityItem> out;
    for (const EntityItem& item : filtered())
        if (matches(item, searchText)) out.push_back(item);
    return out;
}

// kind_ must change before startMaybe(), which reads it through filtered().
void EntitiesPage::setKind(std::optional<EntityKind> kind) {
    kind_ = kind;
    limit_ = 50;
    startMaybe();
    refresh();
}

// Serves both typing and calls from code. Suggestions don't depend on the search, so startMaybe()
// is not called.
void EntitiesPage::setSearch(const QString& text) {
    searchText = text;
    limit_ = 50;
    // Setting the field emits textChanged and enters this method again. The comparison ends that
    // recursion, since the texts are then equal, and typing never writes back into the field.
    if (search_->text() != text) search_->setText(text);
    refresh();
}

void EntitiesPage::setAsGraph(bool graph) {
    // Graph mode needs a maker, because refreshList() calls it without a further test.
    asGraph_ = graph && graphMaker();
    startMaybe();
    refresh();
}

// The key need not be in the graph: refresh() then shows the profile in its loading or failed
// state.
void EntitiesPage::select(const std::string& key) {
    selected_ = key;
    refresh();
}

void EntitiesPage::back() {
    selected_.reset();
    refresh();
    // Runs after the list is back on screen. The callback is optional.
    if (closed_) closed_();
}

void EntitiesPage::reload() { startLoad(); }

// Saves whether two entities are one or separate, then announces it, offers an undo and reloads.
// If saving fails, none of these three happens and an alert is shown instead.
void EntitiesPage::decide(const EntitySuggestion& pair, bool merged) {
    const EntityDecision decision = EntityDecision::ordered(pair.one.id(), pair.other.id(), merged);
    const QString names = quoted(pair.one.name) + QStringLiteral(" and ") + quoted(pair.other.name);
    AppTasks::shared().library(
        this, [decision](ImportStore& store) { store.entityNames().recordEntityDecision(decision); },
        [this, decision, names, merged](const Outcome<qor::Done>& outcome) {
            if (!outcome.ok()) {
                failure_ = QStringLiteral("The decision couldn't be saved: ") + userMessage(outcome.error()) +
                           QStringLiteral(" Try again.");
                showFailure();
                return;
            }
            announce(this, merged ? QStringLiteral("Merged ") + names + QStringLiteral(".")
                                  : QStringLiteral("Kept ") + names + QStringLiteral(" separate."));
            QPointer<EntitiesPage> self = this;
            auto* owner = &AppTasks::shared();
            // Owned by the undo stack, this can outlive the page, hence the guarded pointer. The
            // timer's context is the shared AppTasks object, so it still fires once the page is
            // gone, and it starts the removal after the stack's own undo call has returned.
            const auto undo = [self, owner, decision] {
                QTimer::singleShot(0, owner, [self, decision] {
                    AppTasks::shared().library(
                        self ? static_cast<QObject*>(self.data()) : &AppTasks::shared(),
                        [decision](ImportStore& store) {
                            store.entityNames().removeEntityDecision(decision.first, decision.second);
                        },
                        [self](const Outcome<qor::Done>& removed) {
                            if (!self) return;
                            if (!removed.ok()) {
                                self->failure_ =
                                    QStringLiteral("The decision couldn't be undone: ") + userMessage(removed.error());
                                self->showFailure();
                            }
                            // Runs after a failed removal too, so the page shows what the store
                            // really holds.
                            self->reload();
                        });
                });
            };
            if (QUndoStack* stack = undoManager(this)) {
                // Undone once, the step goes: the decision can only be taken again on the graph.
                struct Step : QUndoCommand {
                    std::function<void()> run;
                    Step(const QString& name, std::function<void()> r) : QUndoCommand(name), run(std::move(r)) {}
                    // Empty because QUndoStack::push() calls redo() at once, and by then the
                    // decision has already been saved.
                    void redo() override {}
                    void undo() override {
                        // An obsolete command is deleted by the stack when undo() returns, so no
                        // redo is offered.
                        setObsolete(true);
                        run();
                    }
                };
                stack->push(new Step(merged ? QStringLiteral("Merge") : QStringLiteral("Keep Separate"), undo));
            }
            reload();
        });
}

// Shows one alert at a time, and none without a message. open() returns at once, so tasks and
// timers go on behind the alert, and failure_ is cleared when it finishes.
void EntitiesPage::showFailure() {
    if (!failure_ || alert) return;
    alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Couldn't save"), *failure_, QMessageBox::Ok, this);
    alert->setObjectName(QStringLiteral("entities.alert"));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    connect(alert, &QMessageBox::finished, this, [this] { failure_.reset(); });
    alert->open();
}

// Brings the whole page in line with its fields and may be called at any time. A selected key
// takes precedence over the list, and both paths end by emitting refreshed().
void EntitiesPage::refresh() {
    if (selected_) {
        const EntityItem* item = EntityItem::item(*selected_, graph_->items);
        // Failed covers two cases: the load failed, or it succeeded and the entity is no longer in
        // the graph. The failure text set below tells them apart.
        const auto state = item                     ? EntityProfileView::Load::loaded
                           : load_ == Load::loading ? EntityProfileView::Load::loading
                                                    : EntityProfileView::Load::failed;
        // The profile is rebuilt only when there is none, its state differs or the entity's data
        // changed. A periodic reload that brings the same data leaves the open view alone.
        if (!profileView_ || profileView_->load() != state || (item && profileView_->entity() != *item)) {
            // The same entity read again keeps the section the person chose.
            std::optional<EntityProfileView::Tab> picked;
            if (profileView_ && item && profileView_->load() == EntityProfileView::Load::loaded &&
                profileView_->entity().id() == item->id())
                picked = profileView_->picked();
            // Deleted later, not at once, because the view's own back, show and changed callbacks
            // lead here and may still be running. For the same reason its layout item is taken out
            // by hand, which frees the place for the new view straight away.
            if (profileView_) profileView_->deleteLater();
            profileView_ = nullptr;
            QLayoutItem* old = profileHolder->layout()->takeAt(0);
            if (old) {
                if (old->widget()) old->widget()->deleteLater();
                delete old;
            }
            QString backTitle = kindTitle(kind_);
            // Gives "All Places" for a chosen kind and "All Names" for none, where kindTitle()
            // alone would make "All All".
            backTitle = QStringLiteral("All ") + (kind_ ? backTitle : QStringLiteral("Names"));
            EntityProfileView::Fields f;
            f.store = store_;
            if (item) f.entity = *item;
            f.load = state;
            f.failure = load_ == Load::failed ? loadFailure_ : QStringLiteral("No saved document names it any more.");
            f.picked = picked;
            f.open = open_;
            f.graph = graph_;
            f.backTitle = backTitle;
            f.show = [this](const std::string& key) { select(key); };
            f.changed = [this] { reload(); };
            f.back = [this] { back(); };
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
    pages->setCurrentWidget(list);
    refreshList();
    emit refreshed();
}

// Only the state shown asks for room: the cards' grid is as tall as its rows, and kept at the height
// of a narrower window it would make the graph's frame as tall while hidden.
void EntitiesPage::showState(QWidget* shown) {
    for (int i = 0; i < states->count(); ++i) {
        QWidget* state = states->widget(i);
        state->setSizePolicy(state == shown ? QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred)
                                            : QSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored));
    }
    states->setCurrentWidget(shown);
    states->updateGeometry();
}

// Tries the states in a fixed order: loading, failed, graph, empty, cards. Each return leaves
// exactly one panel shown, and a failed load hides an earlier graph's cards.
void EntitiesPage::refreshList() {
    for (auto& [k, c] : chips) c->setActive(k == kind_);
    // Hidden just when a loaded library has no entities at all. It tests the unfiltered items, so
    // a kind or search with no results keeps the controls needed to change it.
    header->setVisible(!(load_ == Load::loaded && graph_->items.empty()));
    if (load_ == Load::loading) return showState(skeleton);
    if (load_ == Load::failed) {
        failedPanel->setText(QStringLiteral("Couldn't read the people"),
                             QStringLiteral("The names couldn't be read. ") + loadFailure_);
        return showState(failedPanel);
    }
    const QString stillReading = unread_ > 0 ? QStringLiteral("Still reading %1 for people and places.")
                                                   .arg(inflectedCount(unread_, QStringLiteral("document")))
                                             : QString();
    const std::vector<EntityItem> items = filtered();
    // With no items of the chosen kind, graph mode falls through to the empty panel. A search does
    // not remove items here: the graph gets all of them, plus up to 50 matches in found.
    if (asGraph_ && !items.empty()) {
        graphReading->setText(stillReading);
        graphReading->setVisible(unread_ > 0);
        GraphInputs in;
        in.graph = graph_;
        in.items = items;
        in.query = trimBlanks(searchText);
        if (!in.query.isEmpty())
            for (const EntityItem& i : items)
                if (in.found.size() < 50 && matches(i, searchText)) in.found.push_back(i);
        in.placement = placement_;
        in.maybe = maybe_;
        in.decide = [this](const EntitySuggestion& pair, bool merged) { decide(pair, merged); };
        in.show = [this](const std::string& key) { select(key); };
        // The view is built anew on each refresh, so anything that must outlast it has to be kept
        // by the page and passed in through GraphInputs.
        if (graphView) graphView->deleteLater();
        graphView = graphMaker()(std::move(in), graphPanel);
        graphBox->addWidget(graphView, 1);
        return showState(graphPanel);
    }
    const std::vector<EntityItem> shown = found();
    if (shown.empty()) {
        clearColumn(emptyBox);
        const auto [title, detail] = emptyTexts(kind_, searchText);
        const bool searching = !trimBlanks(searchText).isEmpty();
        // With no kind chosen, the organization symbol stands for all three.
        const QString icon = searching ? QStringLiteral("magnifyingglass")
                                       : EntityPalette(kind_.value_or(EntityKind::organization)).symbol;
        std::optional<EmptyState::Action> clear;
        if (searching) clear = EmptyState::Action{QStringLiteral("Clear Search"), [this] { setSearch({}); }};
        emptyBox->addWidget(new EntityEmptyPanel(icon, title, detail, clear, emptyPanel));
        return showState(emptyPanel);
    }
    // With 120 matches and a limit of 50 this reads "Showing 50 of 120" and Show More is visible.
    // Two clicks raise the limit to 150, n stops at 120 and the button goes. The cap also keeps
    // the iterator range below inside the vector.
    const std::size_t n = std::min(shown.size(), std::size_t(limit_));
    count_->setText(
        QStringLiteral("Showing %1 of %2").arg(groupedNumber(qint64(n)), groupedNumber(qint64(shown.size()))));
    reading->setText(stillReading);
    reading->setVisible(unread_ > 0);
    grid_->setItems(std::vector<EntityItem>(shown.begin(), shown.begin() + std::ptrdiff_t(n)));
    more_->setVisible(limit_ < int(shown.size()));
    showState(cardsPanel);
}

} // namespace qor

#include "moc_EntitiesPage.cpp"
