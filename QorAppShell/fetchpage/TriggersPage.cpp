/*
 * Runs the page of statements still to fetch: three tabs fed from one shared read of the data.
 * Showing the page starts the refresh and hiding it stops it; its signals lead to showData, which
 * fills all three tabs, or to showQueue alone. Presses in the tabs come back through callbacks
 * given at construction and end in a browser session, a store write or a confirmation. The refresh
 * is told of browsing before a session opens, and told of its end when opening fails or the
 * browser sheet is destroyed. Store writes are followed by a new read, failed or not.
 */
#include "fetchpage/TriggersPage.h"

#include "appcore/AppInfo.h"
#include "appcore/AppTasks.h"
#include "appcore/Undo.h"
#include "appcore/UserMessage.h"
#include "appearance/Announce.h"
#include "appearance/AppStyle.h"
#include "browser/AgentBrowserView.h"
#include "browser/SessionOpening.h"
#include "controls/PageBody.h"
#include "controls/SectionPicker.h"
#include "controls/TabStrip.h"
#include "controls/ToneLabel.h"
#include "fetchpage/TriggersParts.h"
#include "fetchpage/TriggersHistoryTab.h"
#include "fetchpage/TriggersListEdits.h"
#include "fetchpage/TriggersQueueTab.h"
#include "fetchpage/TriggersSitesTab.h"
#include "fetchruns/SiteSession.h"
#include "fetchruns/SiteStart.h"
#include "fetchruns/TriggersRefresh.h"
#include "states/LoadedView.h"
#include "webagent/AgentDemoBank.h"
#include "webagent/AgentSiteRules.h"

#include <fetching/FetchList.h>
#include <store/ImportStore.h>
#include <store/money/DueEventStore.h>
#include <store/records/TriggerSiteStore.h>
#include <theme/Theme.h>

#include <QDateTime>
#include <QUndoStack>
#include <QVBoxLayout>

namespace qor {

namespace {

// The order must match the values of TriggersTab, since tabs and titles are turned into each other
// by index: the title at index 1 belongs to the tab whose value is 1.
const QStringList tabTitles{QStringLiteral("To fetch"), QStringLiteral("Sites"), QStringLiteral("History")};

} // namespace

QString rawValue(TriggersTab tab) { return tabTitles.at(static_cast<int>(tab)); }

// Matches the exact title, and answers with nothing for an unknown one instead of casting the -1
// that indexOf returns.
std::optional<TriggersTab> triggersTab(const QString& title) {
    const auto index = tabTitles.indexOf(title);
    if (index < 0) return std::nullopt;
    return static_cast<TriggersTab>(index);
}

TriggersPage::TriggersPage(AppTasks& tasks, Inputs given, QWidget* parent)
    : QWidget(parent), tasks(tasks), inputs(std::move(given)), refresh_(new TriggersRefresh(tasks, this)) {
    setObjectName(QStringLiteral("triggers.page"));
    // Gives the refresh the same clock as now(), so that both judge what is due by the same time.
    if (inputs.now) refresh_->clock = inputs.now;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = new PageBody(1024, 24, true, this);
    outer->addWidget(body);

    auto* intro = new ToneLabel(
        QStringLiteral("Statements you still need to get, all in one list. Press Run, sign in, and download: the file "
                       "goes into your library. Do it once with Record a Recipe and ") +
            appName() +
            QStringLiteral(" repeats your clicks by itself once a day while it's open and your library is unlocked."),
        appBodyFont(), Theme::mutedForeground, body);
    intro->setWordWrap(true);
    intro->setMaximumWidth(576);
    body->addSection(intro);
    auto* strip = new TabStrip(QStringLiteral("Fetch Statements sections"), tabTitles, 0, body);
    tabs_ = strip->picker();
    body->addSection(strip);
    problem_ = new ToneLabel({}, appBodyFont(), Theme::destructiveText, body);
    problem_->setObjectName(QStringLiteral("triggers.problem"));
    problem_->setWordWrap(true);
    problem_->hide();
    body->addSection(problem_);

    state_ = new LoadedView(
        failureTitle, 3, [this] { reload(); }, std::nullopt, body);
    // Only the shown tab counts for the page's height: a stack would take its tallest tab's, and
    // scroll an empty tab.
    stack_ = new QWidget;
    auto* tabColumn = new QVBoxLayout(stack_);
    tabColumn->setContentsMargins(0, 0, 0, 0);
    tabColumn->setSpacing(0);
    // The last hook uses queue_, which is only made further down. That works because the hooks
    // first run in the answer to a write, after construction.
    edits_ = new TriggersListEdits(tasks, this,
                                   {[this] { reload(); }, [this](const QString& text) { setProblem(text); },
                                    [this](const std::optional<TriggerSite>& site) {
                                        undoable_ = site;
                                        queue_->setUndoable(site);
                                    }});
    // An entry holds either a site or a calendar bill, and the type it holds decides which way Run
    // and Dismiss go.
    queue_ = new TriggersQueueTab({[this](const TriggersQueueEntry& entry) {
                                       if (std::holds_alternative<TriggerSite>(entry.item))
                                           return runSite(std::get<TriggerSite>(entry.item));
                                       runBill(entry);
                                   },
                                   [this](const TriggersQueueEntry& entry) {
                                       if (std::holds_alternative<TriggerSite>(entry.item))
                                           return dismissSite(std::get<TriggerSite>(entry.item));
                                       dismissBill(std::get<CalendarEvent>(entry.item));
                                   },
                                   [this](const TriggerSite& site) { edits_->undoRemoval(site); },
                                   [this] {
                                       // Asked before the tab changes, while its opener still has the focus.
                                       sites_->startAdding();
                                       selectTab(TriggersTab::sites);
                                   },
                                   [this] { openDemoBank(); }},
                                  stack_);
    // The tab reports its draft back here, so the page can hand it over again when the tab is next
    // selected.
    sites_ = new TriggersSitesTab(tasks,
                                  {[this] { reload(); }, [this](const QUrl& url) { openAddress(url); },
                                   [this](const TriggerSite& site) { runSite(site); },
                                   [this](const QString& draft) { draft_ = draft; }},
                                  stack_);
    history_ = new TriggersHistoryTab({[this](std::int64_t id) {
                                           if (inputs.open) inputs.open(id);
                                       },
                                       [this](const TriggerRun& run) { askToDeleteRun(run); },
                                       [this] { askToClearHistory(); }, [this] { openDemoBank(); }},
                                      stack_);
    tabColumn->addWidget(queue_);
    tabColumn->addWidget(sites_);
    tabColumn->addWidget(history_);
    // The queue alone stays visible, matching index 0 given to the strip above.
    sites_->hide();
    history_->hide();
    state_->setContent(stack_);
    state_->setLoading();
    body->addSection(state_, 1);

    connect(tabs_, &SectionPicker::selectionChanged, this,
            [this](int index) { selectTab(static_cast<TriggersTab>(index)); });
    connect(refresh_, &TriggersRefresh::dataChanged, this, &TriggersPage::showData);
    // Changed bills touch the queue alone, so the history and the sites are not set again for
    // them.
    connect(refresh_, &TriggersRefresh::billsChanged, this, &TriggersPage::showQueue);
}

TriggersPage::~TriggersPage() {
    // The browser goes with the page, without telling the page it closed.
    if (!sheet_) return;
    // Deleting the sheet emits destroyed, whose handler would call browserClosed on a page already
    // being torn down; the connection has to go first.
    disconnect(sheet_, nullptr, this, nullptr);
    delete sheet_.data();
}

// Seconds since the epoch with a fraction, from the given clock or the system's: 1500 milliseconds
// give 1.5.
double TriggersPage::now() const {
    return inputs.now ? inputs.now() : static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000;
}

const TriggersData& TriggersPage::data() const { return refresh_->data().data; }

bool TriggersPage::failed() const { return refresh_->data().phase == TriggersLoad::Phase::failed; }

bool TriggersPage::browsing() const { return refresh_->browsing(); }

void TriggersPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh_->start();
}

void TriggersPage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    refresh_->stop();
}

void TriggersPage::reload() { refresh_->reload(); }

void TriggersPage::load() { refresh_->load(); }

// Runs after each read. A read that is neither failed nor loaded leaves the page as it is, but
// dataShown is emitted all the same.
void TriggersPage::showData() {
    const TriggersLoad& read = refresh_->data();
    if (read.phase == TriggersLoad::Phase::failed) {
        state_->setFailed(read.failure);
        // Forgetting what was shown makes the next good read put the tabs back in place of the
        // failure and fill the history again, even when its runs are the same as before.
        shown_.reset();
    }
    if (read.loaded()) {
        // The 5-second pass mostly reads what is shown already: the cards are then left as they are;
        // the lists compare their rows themselves.
        if (!shown_) state_->setContent(stack_);
        // Compared with the runs of the last read shown, so this must come before shown_ is
        // overwritten.
        if (!shown_ || shown_->runs != read.data.runs) history_->setRuns(read.data.runs);
        shown_ = read.data;
        sites_->setSites(read.data.sites, browsed_);
        showQueue();
    }
    emit dataShown();
}

void TriggersPage::showQueue() {
    const TriggersLoad& read = refresh_->data();
    // The bills can change before the first good read or after a failed one; there is nothing to
    // combine them with then.
    if (!read.loaded()) return;
    const auto zone = fetchTimeZone();
    const std::vector<CalendarEvent>& bills = refresh_->bills();
    const std::map<std::int64_t, QString> running =
        inputs.running ? inputs.running() : std::map<std::int64_t, QString>{};
    // The second argument says whether there is any site, run or bill at all. With one past run
    // and nothing due the entries can be empty while it is still true, which sets that case apart
    // from a page with no data. The zone is held in a local because only its raw pointer is
    // passed.
    queue_->setEntries(TriggersQueueRows::entries(read.data, bills, running, {now(), zone.get()}),
                       !read.data.sites.empty() || !read.data.runs.empty() || !bills.empty());
}

void TriggersPage::selectTab(TriggersTab tab) {
    // A change in the picker can lead back here through selectionChanged. The nested call then
    // does the switch, and this one finds tab_ already set and stops at the next line.
    if (tabs_->selected() != static_cast<int>(tab)) tabs_->setSelected(static_cast<int>(tab));
    if (tab == tab_) return;
    tab_ = tab;
    queue_->setVisible(tab == TriggersTab::queue);
    sites_->setVisible(tab == TriggersTab::sites);
    history_->setVisible(tab == TriggersTab::history);
    // A problem and an undo offer belong to the tab they arose on, so both go with the switch.
    // Only the banner's offer is dropped; the window's undo stack keeps its step.
    setProblem(std::nullopt);
    undoable_.reset();
    queue_->setUndoable(std::nullopt);
    if (tab == TriggersTab::sites) sites_->setDraft(draft_);
    // The page's actions depend on the tab, as actions() offers one on Sites alone.
    emit actionsChanged();
}

void TriggersPage::setProblem(const std::optional<QString>& text) {
    // Worked out before the label changes. The same text on a line already showing is not spoken
    // twice, while a repeat after the line was hidden is. isHidden looks at the label's own state,
    // so a hidden page does not make an old problem seem new.
    const bool changed = text && (problem_->isHidden() || problem_->text() != *text);
    problem_->setVisible(text.has_value());
    problem_->setText(text.value_or(QString()));
    if (changed) announce(this, *text);
}

// Takes the result of an opening for which browsing was already set. Without a session it takes
// that back, and an empty error then leaves the problem line unchanged. With one, browsing lasts
// until the sheet is destroyed, and the error is not looked at.
void TriggersPage::showSession(std::unique_ptr<AgentSession> session, const QString& error) {
    if (!session) {
        refresh_->setBrowsing(false);
        if (!error.isEmpty()) setProblem(error);
        return;
    }
    QWidget* sheet = AgentBrowserView::present(std::move(session), this);
    sheet_ = sheet;
    connect(sheet, &QObject::destroyed, this, [this] { browserClosed(); });
}

void TriggersPage::browse(const QString& title, const QUrl& start) {
    // Set before anything opens, because the session arrives in a callback; showSession or
    // browserClosed undoes it.
    refresh_->setBrowsing(true);
    // A given browse function replaces the page's own browser. It gets no site id and false here,
    // where runSite passes the site's id and true.
    if (inputs.browse) return inputs.browse(title, std::nullopt, start, false);
    SessionRequest request;
    request.title = title.toStdString();
    request.start = start;
    // Reads the title from the request, so the title has to be filled in before this.
    request.hooks = fetchHooks(request.title, std::nullopt, this, inputs.custodyKey);
    request.launch = inputs.launch;
    openAgentSession(&sessions, std::move(request), [this](std::unique_ptr<AgentSession> session, QString error) {
        showSession(std::move(session), error);
    });
}

void TriggersPage::runSite(const TriggerSite& site) {
    const QString unusable =
        triggersSiteTitle(site) + QStringLiteral(" doesn't have a web address the browser can open.");
    if (inputs.browse) {
        // Only the address decides here; the recipes' start pages are the session's concern.
        const auto start = siteStartURL(site, {});
        if (!start) return setProblem(unusable);
        setProblem(std::nullopt);
        refresh_->setBrowsing(true);
        return inputs.browse(QString::fromStdString(site.title), site.id, *start, true);
    }
    setProblem(std::nullopt);
    refresh_->setBrowsing(true);
    openSiteSession(&sessions, site, inputs.custodyKey, inputs.launch,
                    [this, unusable](std::unique_ptr<AgentSession> session, QString error) {
                        // A failure without a reason of its own is given the text about the
                        // unusable address, since showSession would otherwise stay silent.
                        const QString reason = session || !error.isEmpty() ? error : unusable;
                        showSession(std::move(session), reason);
                    });
}

void TriggersPage::openAddress(const QUrl& address) {
    // An address without a host is titled by its full text, so that the title is not left empty.
    browse(address.host().isEmpty() ? address.toString() : address.host(), address);
}

void TriggersPage::openDemoBank() {
    const QUrl start = demoBankStart();
    if (!start.isValid()) return;
    browse(QStringLiteral("Demo Bank"), start);
}

void TriggersPage::browserClosed() {
    // Counts closed browsers and is passed to the Sites tab with each good read, so the number
    // differs after a session even when the sites do not.
    ++browsed_;
    refresh_->setBrowsing(false);
}

// A bill with a site runs that site. One without leads to the Sites tab, with the bill's title as
// the draft for a site to add.
void TriggersPage::runBill(const TriggersQueueEntry& entry) {
    if (entry.site) return runSite(*entry.site);
    draft_ = QString::fromStdString(std::get<CalendarEvent>(entry.item).title);
    selectTab(TriggersTab::sites);
    // Set again because selectTab returns early, without passing the draft on, when Sites is
    // already the current tab.
    sites_->setDraft(draft_);
}

// Writes one status for one occurrence of a bill, then reads the data again whether or not the
// write succeeded. done is optional: dismissBill uses it to register its undo step, while the
// steps themselves pass none.
void TriggersPage::setBillStatus(const CalendarEvent& bill, EventStatus status, std::function<void(bool)> done) {
    // A bill that names no occurrence is keyed by its due date, so one month's status does not
    // spill over to another's.
    const EventKey key{bill.id, bill.occurrence.empty() ? bill.dueDate : bill.occurrence};
    auto* answer = new QObject(this);
    tasks.library(
        answer,
        [key, status](ImportStore& store) {
            const auto states = store.dueEvents().eventStates();
            const auto found = states.find(key);
            // The stored state is read and only its status replaced, so whatever else it holds is
            // kept. A bill with no stored state starts from pending.
            EventState state = found == states.end() ? EventState(EventStatus::pending) : found->second;
            state.status = status;
            store.dueEvents().writeEventState(state, key);
        },
        [this, answer, done = std::move(done)](const Outcome<Done>& written) {
            answer->deleteLater();
            if (!written.ok()) setProblem(userMessage(written.error()));
            refresh_->load();
            if (done) done(written.ok());
        });
}

void TriggersPage::dismissBill(const CalendarEvent& bill) {
    // Remembered before the write, so that undo brings back the status the bill had; a bill
    // without a state counts as pending.
    const EventStatus previous = bill.state ? bill.state->status : EventStatus::pending;
    setBillStatus(bill, EventStatus::dismissed, [this, bill, previous](bool ok) {
        if (!ok) return;
        // The step stays on the window's undo stack and can outlive the page. Once the page is
        // gone, undo and redo of this step do nothing.
        QPointer<TriggersPage> self(this);
        UndoStep::registerStep(
            QStringLiteral("Dismiss Bill"),
            [self, bill, previous] {
                if (self) self->setBillStatus(bill, previous, {});
            },
            [self, bill] {
                if (self) self->setBillStatus(bill, EventStatus::dismissed, {});
            },
            undoManager(this));
        announce(this, QStringLiteral("Dismissed “") + QString::fromStdString(bill.title) +
                           QStringLiteral("”. Undo is available."));
    });
}

void TriggersPage::dismissSite(const TriggerSite& site) {
    // Other sites come off at once, with undo to bring them back; a scheduled one asks first,
    // because removing it ends its monthly schedule.
    if (site.source != TriggerSite::Source::schedule) return edits_->removeSite(site);
    // Removing a site, deleting a run and clearing the history share this pointer, so one of these
    // questions at most is open at a time.
    if (asking_) return;
    asking_ = openConfirmation(this, QStringLiteral("triggers.removeConfirm"),
                               QStringLiteral("Remove ") + QString::fromStdString(site.title) + u'?',
                               QStringLiteral("Its monthly schedule ends. Its sign-in and recipe stay; Sites removes "
                                              "those."),
                               QStringLiteral("Remove"), [this, site] { edits_->removeSite(site); });
}

void TriggersPage::askToDeleteRun(const TriggerRun& run) {
    if (asking_) return;
    asking_ = openConfirmation(
        this, QStringLiteral("triggers.deleteRunConfirm"), QStringLiteral("Delete this run?"),
        QStringLiteral("Its pages and downloads leave the history. Files already in your library stay."),
        QStringLiteral("Delete Run"), [this, id = run.id] {
            tasks.library(
                &writes, [id](ImportStore& store) { store.triggers().deleteTriggerRun(id); },
                [this](const Outcome<Done>& done) {
                    if (!done.ok()) setProblem(userMessage(done.error()));
                    // The list is read again after a failure too, so it shows what the store
                    // really holds; the announcement is kept for success.
                    reload();
                    if (done.ok()) announce(this, QStringLiteral("Deleted the run."));
                });
        });
}

void TriggersPage::askToClearHistory() {
    if (asking_) return;
    asking_ = openConfirmation(
        this, QStringLiteral("triggers.clearConfirm"), QStringLiteral("Clear the history?"),
        QStringLiteral("Every run's pages and downloads leave the list. Files already in your library stay."),
        QStringLiteral("Clear History"), [this] {
            tasks.library(
                &writes, [](ImportStore& store) { store.triggers().clearTriggerHistory(); },
                [this](const Outcome<Done>& done) {
                    if (!done.ok()) setProblem(userMessage(done.error()));
                    reload();
                    if (done.ok()) announce(this, QStringLiteral("Cleared the history."));
                });
        });
}

PageActionSet TriggersPage::actions() const {
    PageActionSet set;
    if (tab_ != TriggersTab::sites) return set;
    // The action may be kept and triggered after the tab is gone, so it holds a guarded pointer
    // instead of the page.
    QPointer<TriggersSitesTab> sites(sites_);
    set.file = QList<PageAction>{{QStringLiteral("Add a Site…"),
                                  [sites] {
                                      if (sites) sites->startAdding();
                                  },
                                  std::nullopt, false}};
    return set;
}

} // namespace qor

#include "moc_TriggersPage.cpp"
