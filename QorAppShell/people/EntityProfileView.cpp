/*
 * Shows one entity as a page: a header, then a card with a section picker and the picked section.
 * The constructor either builds a loading or failure state and stops, or builds the page and
 * starts reading the linked events and accounts. Picking a tab replaces only the section; the link
 * read replaces the picker, whose titles carry counts, and the section too if it shows links. Both
 * go through current(), which turns the remembered pick into a tab this entity offers. While
 * visible, the view also publishes a back action for its surroundings.
 */
#include "people/EntityProfileView.h"

#include "appcore/AppTasks.h"
#include "appcore/UserMessage.h"
#include "appearance/AccessibleHidden.h"
#include "appearance/AppStyle.h"
#include "appcore/CommandKeys.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/SymbolLabel.h"
#include "appearance/Symbols.h"
#include "appearance/TextHelpers.h"
#include "controls/EntityPalette.h"
#include "controls/PageAction.h"
#include "controls/PageBody.h"
#include "controls/QorCard.h"
#include "controls/SectionPicker.h"
#include "controls/ToneLabel.h"
#include "helpers/CalendarLogic.h"
#include "people/EntityActions.h"
#include "people/EntityOverview.h"
#include "people/EntityRelationsList.h"
#include "people/EntityReviewRow.h"
#include "states/EmptyState.h"
#include "states/LoadedView.h"
#include "states/SkeletonBlock.h"

#include <calendar/CalendarFetch.h>
#include <base/HomeCurrency.h>
#include <store/documents/DocumentDetail.h>
#include <theme/Theme.h>

#include <QDateTime>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace qor {

namespace {

// The kind's symbol in its palette's colours, in a circle.
class EntityAvatar : public QWidget {
public:
    // The kind badge beside the name says the same in words.
    EntityAvatar(EntityKind kind, QWidget* parent) : QWidget(parent), palette(kind) {
        setObjectName(QStringLiteral("entity.avatar"));
        setFixedSize(48, 48);
        hideFromAssistiveTechnology(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette.badgeBorder.current(), 1));
        painter.setBrush(palette.badgeFill.current());
        // The half-pixel inset keeps the 1-pixel outline inside the widget: its path runs from 0.5
        // to 47.5, so the stroke covers 0 to 48.
        painter.drawEllipse(QRectF(0.5, 0.5, 47, 47));
        // Rendered for the screen's pixel ratio and then drawn into 20 logical pixels, which keeps
        // it sharp; the 14-pixel margins centre it in 48.
        const QPixmap symbol = symbolPixmap(palette.symbol, palette.icon.current(), 20, devicePixelRatioF());
        painter.drawPixmap(QRect(14, 14, 20, 20), symbol);
    }

private:
    EntityPalette palette;
};

// The line under the section picker.
class Hairline : public QWidget {
public:
    explicit Hairline(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::border()); }
};

QLabel* note(const QString& text, QWidget* parent) {
    auto* label = new ToneLabel(
        text, appBodyFont(), [] { return Theme::mutedForeground(); }, parent);
    label->setObjectName(QStringLiteral("entityProfile.note"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setContentsMargins(0, 24, 0, 24);
    return label;
}

// Carries both lists out of the library task as one result, so they arrive, or fail, together.
struct LinkReads {
    std::vector<CalendarEvent> events;
    std::vector<CalendarAccount> accounts;
};

} // namespace

// One maker shared by all profiles, returned by reference so that it can be assigned from outside.
// Until that happens it is empty, and tabs() leaves the graph out.
EntityProfileView::GraphMaker& EntityProfileView::graphMaker() {
    static GraphMaker maker;
    return maker;
}

// The graph has to stay last in both lists, because pop_back is what removes it when no maker is
// set. Even then an organization keeps five tabs and other kinds two, so the result is not empty
// and current() can take its front.
std::vector<EntityProfileView::Tab> EntityProfileView::tabs(EntityKind kind) {
    std::vector<Tab> out = kind == EntityKind::organization
                               ? std::vector<Tab>{Tab::overview, Tab::documents,     Tab::events,
                                                  Tab::accounts, Tab::relationships, Tab::graph}
                               : std::vector<Tab>{Tab::documents, Tab::relationships, Tab::graph};
    if (!graphMaker()) out.pop_back();
    return out;
}

// Links that are not there yet, or failed to load, give a bare "Events", while loaded but empty
// links give "Events (0)"; the reader can tell unknown from none.
QString EntityProfileView::title(Tab tab, const EntityItem& entity, const std::optional<EntityLinks>& links,
                                 const EntityGraph& graph) {
    const auto counted = [](const QString& name, std::size_t n) {
        return name + QStringLiteral(" (") + QString::number(n) + QStringLiteral(")");
    };
    switch (tab) {
    case Tab::overview:
        return QStringLiteral("Overview");
    case Tab::documents:
        return counted(QStringLiteral("Documents"), entity.documents.size());
    case Tab::events:
        return links ? counted(QStringLiteral("Events"), links->events.size()) : QStringLiteral("Events");
    case Tab::accounts:
        return links ? counted(QStringLiteral("Accounts"), links->accounts.size()) : QStringLiteral("Accounts");
    case Tab::relationships:
        return counted(QStringLiteral("Relationships"), EntityGraph::relationCount(entity.id(), graph.edges));
    case Tab::graph:
        return QStringLiteral("Graph");
    }
    // Reached only by a value outside the enumeration.
    return {};
}

// A missing date is spelled out, while a missing type or total is simply left out. The amount uses
// the document's own currency and falls back to the home currency when it names none.
QString EntityProfileView::documentDetail(const LibraryRow& row) {
    QStringList parts;
    if (row.type) parts << QString::fromStdString(humanizedKey(*row.type));
    const QString day = entityDayText(row.date);
    parts << (day.isEmpty() ? QStringLiteral("No date printed") : day);
    if (row.totalCents)
        parts << QString::fromStdString(
            HomeCurrency::currencyText(*row.totalCents, row.currency.value_or(HomeCurrency::cachedCode())));
    return parts.join(QStringLiteral(" \u00B7 "));
}

// The order matters: reloadLinks rebuilds the picker, which needs the card that buildLoaded
// creates.
EntityProfileView::EntityProfileView(Fields fields, QWidget* parent)
    : QWidget(parent), fields_(std::move(fields)), linksOwner(new QObject(this)) {
    setObjectName(QStringLiteral("entityProfile"));
    setAccessibleName(QStringLiteral("entities.profile"));
    picked_ = fields_.picked;
    // Later code dereferences the graph without checking, so a missing one is replaced by an empty
    // one.
    if (!fields_.graph) fields_.graph = std::make_shared<const EntityGraph>();
    outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // In the other load states neither the pages nor the card are built, which is why pick() and
    // reloadLinks() return early unless the profile is loaded.
    if (fields_.load != Load::loaded) {
        buildState();
        return;
    }
    buildLoaded();
    reloadLinks();
}

// Withdraws the back action if it is still published; after a hide this does nothing.
EntityProfileView::~EntityProfileView() { publishBack(false); }

// The loading state shows placeholders only. The failure state offers a retry, which asks the
// owner through changed and does not reload anything here, and a way back, since the normal header
// is absent.
void EntityProfileView::buildState() {
    auto* page = new PageBody(1280, 16, true, this);
    outer->addWidget(page);
    if (fields_.load == Load::loading) {
        auto* blocks = new QWidget(page);
        blocks->setAccessibleName(QStringLiteral("Loading"));
        auto* column = new QVBoxLayout(blocks);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(16);
        for (const int height : {96, 40, 256}) column->addWidget(new SkeletonBlock(height, blocks));
        page->addSection(blocks);
        return;
    }
    page->addSection(new EmptyState(QStringLiteral("exclamationmark.circle"),
                                    QStringLiteral("This profile can't be shown"), fields_.failure,
                                    EmptyState::Action{QStringLiteral("Try Again"),
                                                       [this] {
                                                           if (fields_.changed) fields_.changed();
                                                       }},
                                    page));
    back_ = makeButton(QStringLiteral("Show %1").arg(fields_.backTitle.value_or(QStringLiteral("All Names"))),
                       ButtonVariant::ghost, true, page);
    back_->setObjectName(QStringLiteral("entityProfile.back"));
    connect(back_, &QPushButton::clicked, this, [this] {
        if (fields_.back) fields_.back();
    });
    page->column()->addWidget(back_, 0, Qt::AlignHCenter);
}

// Builds two pages but only one sheet, holding the back button, header and card. The sheet starts
// outside both pages, and rebuildSection at the end moves it into the one that suits the current
// section, so that call cannot be dropped.
void EntityProfileView::buildLoaded() {
    scrolling = new PageBody(1280, 16, true, this);
    fixed = new PageBody(1280, 16, false, this);
    outer->addWidget(scrolling);
    outer->addWidget(fixed);
    sheet = new QWidget(this);
    sheetColumn = new QVBoxLayout(sheet);
    sheetColumn->setContentsMargins(0, 0, 0, 0);
    sheetColumn->setSpacing(16);

    const QString backTitle = fields_.backTitle.value_or(QStringLiteral("Back"));
    back_ = makeButton(backTitle, ButtonVariant::ghost, true, sheet);
    back_->setObjectName(QStringLiteral("entityProfile.back"));
    back_->setToolTip(QStringLiteral("Back to %1 (%2)").arg(backTitle, CommandKeys::text(QStringLiteral("go.back"))));
    setButtonSymbol(back_, QStringLiteral("chevron.left"));
    connect(back_, &QPushButton::clicked, this, [this] {
        if (fields_.back) fields_.back();
    });
    sheetColumn->addWidget(back_, 0, Qt::AlignLeft);

    const EntityItem& entity = fields_.entity;
    auto* header = new QWidget(sheet);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(12);
    headerRow->addWidget(new EntityAvatar(entity.kind, header), 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(8);
    auto* nameLine = new QHBoxLayout;
    nameLine->setSpacing(8);
    auto* title = new ToneLabel(
        QString::fromStdString(entity.name), appTitleFont(), [] { return Theme::foreground(); }, header);
    title->setObjectName(QStringLiteral("entityProfile.name"));
    // A name containing markup is shown as written, not rendered.
    title->setTextFormat(Qt::PlainText);
    title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    nameLine->addWidget(title);
    nameLine->addWidget(new EntityKindBadge(entity.kind, 12, 10, header));
    // Organizations show no seal even when they are confirmed.
    if (entity.confirmed && entity.kind != EntityKind::organization) {
        auto* confirmed = new QWidget(header);
        confirmed->setObjectName(QStringLiteral("entityProfile.confirmed"));
        auto* seal = new QHBoxLayout(confirmed);
        seal->setContentsMargins(0, 0, 0, 0);
        seal->setSpacing(4);
        seal->addWidget(makeSymbolLabel(
            QStringLiteral("checkmark.seal"), [] { return Theme::mutedForeground(); }, 12, confirmed));
        seal->addWidget(new ToneLabel(
            QStringLiteral("Confirmed"), appCaptionFont(), [] { return Theme::mutedForeground(); }, confirmed));
        nameLine->addWidget(confirmed);
    }
    nameLine->addStretch();
    titles->addLayout(nameLine);
    QString counts = inflectedCount(qint64(entity.documents.size()), QStringLiteral("document"));
    // The date is in seconds since the epoch; the cast drops any fraction and the day is taken in
    // local time. Without a date the line holds just the document count.
    if (const auto newest = entity.latestDate())
        counts += QStringLiteral("   Newest dated ") +
                  formatDateSkeleton(QDateTime::fromSecsSinceEpoch(qint64(*newest)).date(), "yMMMd");
    auto* countLine = new ToneLabel(
        counts, appCaptionFont(), [] { return Theme::mutedForeground(); }, header);
    countLine->setObjectName(QStringLiteral("entityProfile.counts"));
    countLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    titles->addWidget(countLine);
    headerRow->addLayout(titles, 1);
    // The actions get the same changed and back callbacks as the page, so they can report an edit
    // or leave the profile.
    if (EntityActions::offered(entity)) {
        actions_ = new EntityActions(entity, fields_.host, fields_.changed, fields_.back, header);
        headerRow->addWidget(actions_, 0, Qt::AlignVCenter);
    }
    sheetColumn->addWidget(header);

    card = new QorCard(0, sheet);
    cardColumn = static_cast<QorCard*>(card)->content();
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->setSpacing(0);
    // Added before the other parts: the picker is later inserted at index 0 and the section
    // appended, which leaves this line between the two.
    cardColumn->addWidget(new Hairline(card));
    sheetColumn->addWidget(card);
    rebuildPicker();
    rebuildSection();
}

// The pick may name a tab this kind of entity lacks. With Events picked, a profile that is not an
// organization's shows Documents, its first tab; picked_ itself is left unchanged.
EntityProfileView::Tab EntityProfileView::current() const {
    const std::vector<Tab> offered = tabs(fields_.entity.kind);
    if (picked_ && std::find(offered.begin(), offered.end(), *picked_) != offered.end()) return *picked_;
    return offered.front();
}

void EntityProfileView::pick(Tab tab) {
    if (fields_.load != Load::loaded) return;
    picked_ = tab;
    if (picker_) {
        // Looks up current(), not the requested tab, so that the picker marks the section really
        // shown when the request is not offered.
        const auto at = std::find(shownTabs.begin(), shownTabs.end(), current());
        // Without the blocker, setSelected could emit selectionChanged, which calls pick() again
        // and builds the section twice.
        const QSignalBlocker quiet(picker_);
        picker_->setSelected(int(at - shownTabs.begin()));
    }
    rebuildSection();
}

// Visibility is asked relative to this view, so the answer holds even while the profile itself is
// hidden.
bool EntityProfileView::scrolls() const { return scrolling && scrolling->isVisibleTo(this); }

// Replaces the whole picker, because its titles change with the link counts.
void EntityProfileView::rebuildPicker() {
    // Read before the old picker is hidden, since hiding it moves the focus away. Keyboard users
    // then keep their place when the counts arrive.
    const bool focused = picker_ && picker_->isAncestorOf(focusWidget());
    // Deletion is deferred, so the old picker is hidden to keep it from showing beside its
    // replacement.
    if (picker_) picker_->hide(), picker_->deleteLater();
    shownTabs = tabs(fields_.entity.kind);
    QStringList titles;
    for (const Tab tab : shownTabs) titles << title(tab, fields_.entity, links_, *fields_.graph);
    const auto at = std::find(shownTabs.begin(), shownTabs.end(), current());
    picker_ = new SectionPicker(QStringLiteral("Profile sections"), titles, int(at - shownTabs.begin()), card);
    picker_->setObjectName(QStringLiteral("entityProfile.sections"));
    picker_->setContentsMargins(8, 8, 8, 8);
    connect(picker_, &SectionPicker::selectionChanged, this, [this](int index) {
        // shownTabs is the list the titles were made from, so an index from the picker has to be
        // looked up there; an index out of range is ignored.
        if (index >= 0 && std::size_t(index) < shownTabs.size()) pick(shownTabs[std::size_t(index)]);
    });
    cardColumn->insertWidget(0, picker_);
    if (focused) picker_->setFocus();
}

// Swaps in a new widget for the current tab and then fits the page around it. The graph gets
// stretch 1 at each level, from the section through the card to the page, so that it fills the
// height; other sections get 0 and stay as tall as their content.
void EntityProfileView::rebuildSection() {
    // The retry in the links section leads here through reloadLinks, so the old section may still
    // be running its own handler and must not be deleted on the spot.
    if (holder) holder->hide(), holder->deleteLater();
    const Tab tab = current();
    const bool graph = tab == Tab::graph;
    holder = new QWidget(card);
    auto* padded = new QVBoxLayout(holder);
    padded->setContentsMargins(16, 16, 16, 16);
    section_ = makeSection(tab);
    section_->setParent(holder);
    if (!graph) section_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    padded->addWidget(section_, graph ? 1 : 0);
    if (!graph) padded->addStretch(), holder->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    cardColumn->addWidget(holder, graph ? 1 : 0);
    // The graph fills the page and scrolls itself; every other section scrolls with the page.
    PageBody* into = graph ? fixed : scrolling;
    // The sheet moves only when the section needs the other page. On the first call it still sits
    // directly in the view, so it is added then as well.
    if (sheet->parentWidget() != into->column()->parentWidget()) into->addSection(sheet);
    // Set after the move, because a layout ignores a stretch factor for a widget it does not hold.
    into->column()->setStretchFactor(sheet, graph ? 1 : 0);
    sheetColumn->setStretchFactor(card, graph ? 1 : 0);
    // Exactly one page is visible at a time; scrolls() reads its answer from this.
    scrolling->setVisible(into == scrolling);
    fixed->setVisible(into == fixed);
}

// Builds a fresh widget for the tab from the present fields and link state. It is parented to the
// card for the moment, and rebuildSection then moves it into the padded holder.
QWidget* EntityProfileView::makeSection(Tab tab) {
    const EntityItem& entity = fields_.entity;
    switch (tab) {
    case Tab::overview:
        return new EntityOverview(fields_.store, entity, card);
    case Tab::documents: {
        auto* rows = new QWidget(card);
        rows->setObjectName(QStringLiteral("entityProfile.documents"));
        auto* column = new QVBoxLayout(rows);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        bool first = true;
        for (const LibraryRow& row : entity.documents) {
            column->addWidget(new EntityDocumentRow(
                QString::fromStdString(row.title.value_or(row.name)), documentDetail(row), first,
                [open = fields_.open, id = row.id] {
                    // Callback and id are copied into the row, so it does not depend on the
                    // entity's list afterwards.
                    if (open) open(id);
                },
                rows));
            first = false;
        }
        return rows;
    }
    case Tab::events:
    case Tab::accounts: {
        auto* loaded = new LoadedView(
            QStringLiteral("Couldn\u2019t read the linked documents"), 3, [this] { reloadLinks(); }, std::nullopt,
            card);
        loaded->setObjectName(QStringLiteral("entityProfile.links"));
        // Failure is checked first: links_ is empty then too, and the next test would show it as
        // still loading. That next test also makes sure links_ has a value before the branches
        // below read it.
        if (linksLoad_ == Load::failed)
            loaded->setFailed(linksFailure_);
        else if (linksLoad_ == Load::loading || !links_)
            loaded->setLoading();
        else if (tab == Tab::events)
            loaded->setContent(
                links_->events.empty()
                    ? note(QStringLiteral("No due dates or expiries are printed on this organization's documents."),
                           loaded)
                    : static_cast<QWidget*>(new EntityEventsList(links_->events, fields_.open, loaded)));
        else
            loaded->setContent(
                links_->accounts.empty()
                    ? note(QStringLiteral("None of this organization's statements or bills names an account."), loaded)
                    : static_cast<QWidget*>(new EntityAccountsList(*links_, fields_.open, loaded)));
        return loaded;
    }
    case Tab::relationships:
        return new EntityRelationsList(fields_.graph, entity, fields_.open, fields_.show, card);
    case Tab::graph:
        // current() returns the graph tab only while a maker is set, so there is one to call here.
        return graphMaker()(GraphInputs{fields_.graph, entity, fields_.open, fields_.show}, card);
    }
    return new QWidget(card);
}

// Starts over: the old links are dropped first, so the titles lose their counts and an open Events
// or Accounts section goes back to loading. It runs once after the page is built and again on each
// retry.
void EntityProfileView::reloadLinks() {
    if (fields_.load != Load::loaded) return;
    linksLoad_ = Load::loading;
    links_.reset();
    // A copy travels with the request, so the result is matched against the documents the profile
    // had when the read began.
    const std::vector<LibraryRow> documents = fields_.entity.documents;
    AppTasks::shared().library(
        linksOwner,
        [](ImportStore& store) {
            LinkReads reads;
            reads.events = CalendarModel::fetchEvents(store);
            reads.accounts = CalendarAccount::load(store);
            return reads;
        },
        [this, documents](const Outcome<LinkReads>& outcome) {
            if (outcome.ok()) {
                links_ = EntityLinks::make(documents, outcome.value().events, outcome.value().accounts);
                linksLoad_ = Load::loaded;
            } else {
                // links_ stays empty after a failure, so the titles keep showing no counts.
                linksFailure_ = userMessage(outcome.error());
                linksLoad_ = Load::failed;
            }
            rebuildPicker();
            const Tab tab = current();
            // Other sections do not depend on the links and are left alone, so a reader there does
            // not lose the state of what is on screen.
            if (tab == Tab::events || tab == Tab::accounts) rebuildSection();
        });
    // The same refresh as in the callback, here to show the loading state.
    rebuildPicker();
    const Tab tab = current();
    if (tab == Tab::events || tab == Tab::accounts) rebuildSection();
}

void EntityProfileView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    publishBack(true);
}

// The action is withdrawn before the base class handles the event, so a hidden profile no longer
// offers its way back.
void EntityProfileView::hideEvent(QHideEvent* event) {
    publishBack(false);
    QWidget::hideEvent(event);
}

// Remembers the object it published to, so that the withdrawal reaches that same one. Clearing it
// afterwards makes a second withdrawal harmless, as when the view is hidden and then destroyed.
void EntityProfileView::publishBack(bool shown) {
    if (shown) {
        published = FocusedValues::of(this);
        if (!published) return;
        published->backAction = PageAction{QStringLiteral("Back"),
                                           [self = QPointer<EntityProfileView>(this)] {
                                               if (self && self->fields_.back) self->fields_.back();
                                           },
                                           std::nullopt, false};
        published->publish();
    } else if (published) {
        published->backAction.reset();
        // Published again after the reset, so that listeners learn the action is gone.
        published->publish();
        published.clear();
    }
}

} // namespace qor

#include "moc_EntityProfileView.cpp"
