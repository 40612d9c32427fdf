/*
 * Keeps the Sites tab's rows in step with the library and runs its actions. setSites() stores the
 * page's list, readRows() fetches hosts and recipes in a library task, and the result replaces
 * rows_ before showRows() hands it to the list. Positions reported by the list are indexes into
 * rows_, so the two have to change together. The add-site card follows from adding_ and draft_
 * alone, and showCard() brings the widget in line with them.
 */
#include "fetchpage/TriggersSitesTab.h"

#include "appcore/AppInfo.h"
#include "appcore/AppTasks.h"
#include "appcore/LibraryChanges.h"
#include "appcore/UserMessage.h"
#include "appearance/AccessibleHeading.h"
#include "appearance/Announce.h"
#include "appearance/AppStyle.h"
#include "appearance/FocusLanding.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/SymbolLabel.h"
#include "controls/QorCard.h"
#include "controls/ToneLabel.h"
#include "fetchpage/TriggersParts.h"
#include "fetchpage/TriggersCreateCard.h"
#include "fetchpage/TriggersEmptyCard.h"
#include "fetchpage/TriggersInboxRow.h"
#include "fetchpage/TriggersOpener.h"
#include "fetchpage/TriggersSiteRemoval.h"

#include <store/ImportStore.h>
#include <store/records/RecipeStore.h>
#include <theme/Theme.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace qor {

namespace {

// Carries both reads back as the one result of a library task.
struct HostsAndRecipes {
    std::vector<std::string> hosts;
    std::vector<AgentRecipe> recipes;
};

// A read that fails counts as nothing read.
HostsAndRecipes readHostsAndRecipes(ImportStore& store) {
    HostsAndRecipes read;
    try {
        read.hosts = store.recipes().fetchHosts();
    } catch (const std::exception&) {}
    // Tried on its own, so a failed read of the hosts does not cost the recipes as well.
    try {
        read.recipes = store.recipes().fetchRecipes();
    } catch (const std::exception&) {}
    return read;
}

QWidget* keptCard(QWidget* parent) {
    auto* card = new QorCard(20, parent);
    QVBoxLayout* column = card->content();
    column->setSpacing(4);
    auto* title = new QHBoxLayout;
    title->setSpacing(6);
    title->addWidget(makeSymbolLabel(QStringLiteral("lock.shield"), Theme::foreground, 14, card));
    auto* heading = new ToneLabel(QStringLiteral("What ") + appName() + QStringLiteral(" Keeps"), appLabelFont(),
                                  Theme::foreground, card);
    markAccessibleHeading(heading);
    title->addWidget(heading);
    title->addStretch(1);
    column->addLayout(title);
    auto* text = new ToneLabel(TriggersSitesTab::keptText(), appBodyFont(), Theme::mutedForeground, card);
    text->setWordWrap(true);
    column->addWidget(text);
    return card;
}

} // namespace

// Built at the first call and kept, so the returned reference stays valid after the call.
const QString& TriggersSitesTab::keptText() {
    static const QString text =
        QStringLiteral("In your encrypted library: the files you download, the sites you approved, Fetch Statements "
                       "list (including bill links found in your email) and each session's page names and addresses. "
                       "A recipe keeps only your clicks on links and buttons. Nothing you type into a site is saved "
                       "by ") +
        appName() +
        QStringLiteral(". In the browser, outside the library: each site's cookies, so it can keep you signed in, "
                       "until you choose Forget Sign-ins or remove the site. They stay while the library is locked.");
    return text;
}

TriggersSitesTab::TriggersSitesTab(AppTasks& tasks, Hooks given, QWidget* parent)
    : QWidget(parent), tasks(tasks), hooks(std::move(given)) {
    setObjectName(QStringLiteral("triggers.sites"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);
    opener_ = new TriggersOpener([this](const QUrl& url) { hooks.open(url); }, {}, this);
    column->addWidget(opener_);

    auto* header = new QHBoxLayout;
    auto* title = new ToneLabel(QStringLiteral("Your sites"), appFont(16, QFont::DemiBold), Theme::foreground, this);
    markAccessibleHeading(title);
    header->addWidget(title);
    header->addStretch(1);
    add_ = makeButton(QStringLiteral("Add a Site"), ButtonVariant::outline, true, this);
    add_->setObjectName(QStringLiteral("triggers.add"));
    header->addWidget(add_);
    column->addLayout(header);
    connect(add_, &QPushButton::clicked, this, &TriggersSitesTab::startAdding);

    // An empty layout that holds the card's place between the header and the problem line while
    // the card comes and goes.
    cardSlot = new QVBoxLayout;
    cardSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(cardSlot);
    problem_ = new ToneLabel({}, appBodyFont(), Theme::destructiveText, this);
    problem_->setObjectName(QStringLiteral("triggers.sitesProblem"));
    problem_->setWordWrap(true);
    // Shown when a removal fails, and hidden again only by a later removal that succeeds.
    problem_->hide();
    column->addWidget(problem_);

    list_ = new TriggersInboxList(QStringLiteral("Your sites"), this);
    column->addWidget(list_);
    empty_ = new TriggersEmptyCard(
        QStringLiteral("No sites yet"),
        QStringLiteral("Add the site where a statement comes from, or open one above and record a recipe."), {}, {},
        this);
    column->addWidget(empty_);
    column->addWidget(keptCard(this));
    column->addStretch(1);
    // at() throws on a position outside rows_ instead of reading past its end.
    connect(list_, &TriggersInboxList::runRequested, this,
            [this](int position) { runRow(rows_.at(static_cast<std::size_t>(position))); });
    connect(list_, &TriggersInboxList::dismissRequested, this,
            [this](int position) { askToRemove(rows_.at(static_cast<std::size_t>(position))); });
    // A recipe's steps change in the browser while the page waits for it to close: the rows follow.
    LibraryChanges::onChange(this, StoreChange::records, [this] {
        // Before the first setSites() there is no list to combine with, and reading now would show
        // approved hosts without their listed sites.
        if (read_) readRows(sites_);
    });
    // Nothing is read yet, so this shows the empty card and hides the list.
    showRows();
}

void TriggersSitesTab::setSites(const std::vector<TriggerSite>& sites, int version) {
    // The first call always reads, even for an empty list. After that, the same sites with version
    // 3 and then 4 still read again, because hosts and recipes can change while the list does not.
    if (read_ && sites == sites_ && version == version_) return;
    read_ = true;
    sites_ = sites;
    version_ = version;
    readRows(sites_);
}

// The list travels with the task, so the rows are built from the sites this read was asked for,
// even if setSites() replaces sites_ meanwhile.
void TriggersSitesTab::readRows(std::vector<TriggerSite> sites) {
    tasks.library(
        &reads, [](ImportStore& store) { return readHostsAndRecipes(store); },
        [this, sites = std::move(sites)](const Outcome<HostsAndRecipes>& read) {
            // A failed task counts as no hosts and no recipes: the listed sites still appear, each
            // with "No recipe".
            const HostsAndRecipes got = read.ok() ? read.value() : HostsAndRecipes{};
            rows_ = TriggersSiteRows::makeRows(sites, got.hosts, got.recipes);
            showRows();
        });
}

void TriggersSitesTab::showRows() {
    std::vector<TriggersInboxRow> shown;
    // Keeps the order of rows_, which the run and remove handlers rely on when they look a row up
    // by position.
    for (const TriggersSiteRow& row : rows_) shown.push_back(TriggersSiteRows::inboxRow(row));
    list_->setRows(std::move(shown));
    list_->setVisible(!rows_.empty());
    empty_->setVisible(rows_.empty());
    emit rowsShown();
}

// A draft with text opens the card; an empty one closes it unless adding_ holds it open.
void TriggersSitesTab::setDraft(const QString& draft) {
    draft_ = draft;
    if (card_) card_->setName(draft);
    showCard();
}

void TriggersSitesTab::startAdding() {
    // Recorded only while no card is open, so asking again does not replace the widget that had
    // the focus first.
    if (!card_) focusBefore_ = QApplication::focusWidget();
    adding_ = true;
    showCard();
}

void TriggersSitesTab::showCard() {
    const bool shown = adding_ || !draft_.isEmpty();
    // Returns when the card already matches, so callers may change the state and call this without
    // checking first.
    if (shown == (card_ != nullptr)) return;
    if (!shown) {
        // Has to be asked while card_ still points to the card.
        const bool hadFocus = holdsFocus(card_);
        // The call can come from one of the card's own callbacks, and deleting it at once would
        // destroy it while its code is still running.
        card_->deleteLater();
        // Cleared right away, so a new request builds a new card instead of reusing the one about
        // to go.
        card_ = nullptr;
        // Focus that was elsewhere is left where it is.
        if (!hadFocus) return;
        // An opener in another tab, or the menu, is out of reach: Add a Site stands where the card did.
        QWidget* back =
            focusBefore_ && focusBefore_->isVisible() && focusBefore_->isEnabled() ? focusBefore_.data() : add_;
        back->setFocus(Qt::OtherFocusReason);
        return;
    }
    card_ = new TriggersCreateCard(
        tasks, draft_,
        [this](const QString& name) {
            draft_ = name;
            if (hooks.draftChanged) hooks.draftChanged(name);
        },
        [this] {
            // Turning adding_ off closes the card only if draft_ is empty by then; with text in it
            // the card stays.
            adding_ = false;
            showCard();
            hooks.changed();
        },
        [this] {
            // Both conditions have to be cleared before showCard(), or a remaining draft would
            // keep the card open.
            adding_ = false;
            draft_.clear();
            if (hooks.draftChanged) hooks.draftChanged(QString());
            showCard();
        },
        this);
    cardSlot->addWidget(card_);
}

// A listed site runs through the page's hook; an approved host alone is just opened. If its host
// makes no address, nothing happens.
void TriggersSitesTab::runRow(const TriggersSiteRow& row) {
    if (row.site) return hooks.run(*row.site);
    if (const auto address = TriggersSiteRows::hostAddress(row)) hooks.open(*address);
}

void TriggersSitesTab::askToRemove(const TriggersSiteRow& row) {
    // One question at a time. The guarded pointer turns null when the box is destroyed, which lets
    // the next request through.
    if (asking_) return;
    // The callback takes its own copy of the row, because rows_ can be rebuilt while the question
    // is open and a reference into it would dangle.
    asking_ = openConfirmation(
        this, QStringLiteral("triggers.removeSiteConfirm"),
        QStringLiteral("Remove ") + QString::fromStdString(row.title) + u'?',
        QStringLiteral("Its schedule, recipe and approval are deleted, and the browser forgets your sign-in there. "
                       "Documents you downloaded stay in your library."),
        QStringLiteral("Remove Site"), [this, row] { remove(row); });
}

void TriggersSitesTab::remove(const TriggersSiteRow& row) {
    TriggersSiteRemoval::remove(&removals, tasks, row, [this, row, sites = sites_](std::exception_ptr error) {
        if (!error) {
            problem_->hide();
            announce(this, QStringLiteral("Removed ") + QString::fromStdString(row.title) + u'.');
        } else {
            problem_->setText(userMessage(error));
            problem_->show();
        }
        // Runs after an error too, since a removal that stopped partway may already have changed
        // the store.
        hooks.changed();
        readRows(sites);
    });
}

} // namespace qor

#include "moc_TriggersSitesTab.cpp"
