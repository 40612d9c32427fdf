/*
 * Runs a coroutine loop while a library is open: it finds the sites that are due, waits until the
 * screen is being drawn, replays each site's recipe in a headless browser, then logs and announces
 * how it went. follow starts and cancels the loop; checkSites picks the sites from a library read
 * and passes them one at a time to waitForScreen and runSite, which ends in finish. Library and
 * keyring work leaves the GUI thread and returns as awaited answers. A cancel surfaces as
 * AgentCancelled from a sleep, and the functions holding a probe or a browser clean up before the
 * loop ends.
 */
#include "fetchruns/TriggersAuto.h"

#include "appcore/AppTasks.h"
#include "appcore/LibraryLock.h"
#include "browser/SessionAgent.h"
#include "fetching/AutomaticFetch.h"
#include "fetching/FetchList.h"
#include "fetching/TriggersData.h"
#include "fetchruns/SiteStart.h"
#include "fetchruns/TriggersNotices.h"
#include "fetchruns/TriggersScreen.h"
#include "webagent/AgentSiteRules.h"
#include "webagent/AgentTask.h"

#include <base/StoreTime.h>
#include <bank/BankImport.h>
#include <bankfiles/BankFileImport.h>
#include <ledger/PostingSummary.h>
#include <platform/SystemLog.h>
#include <store/ImportStore.h>
#include <store/books/ChartOfAccountsStore.h>
#include <store/records/RecipeStore.h>
#include <store/records/TriggerSiteStore.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <coroutine>
#include <exception>

namespace qor {

using RunOutcome = TriggersAutoLog::RunResult;
using Attention = TriggersAutoLog::Attention;
using Case = AgentRunner::Phase::Case;

namespace {

// The loop's outermost frame: it starts at once, ends by itself, and goes with its owner when the
// owner goes first.
struct LoopTask {
    // The promise is built from the coroutine's own arguments, so a LoopTask coroutine must take
    // the frame set as its first parameter. The frame enters the set before the body runs and
    // leaves it when the promise is destroyed, whether the body ended or destroy() was called.
    // Parameter copies outlive the promise, so a shared_ptr to the set's owner among them keeps
    // the set valid for that erase.
    struct promise_type {
        std::set<void*>& frames;
        template <class... Args>
        explicit promise_type(std::set<void*>& owned, Args&&...) : frames(owned) {
            frames.insert(std::coroutine_handle<promise_type>::from_promise(*this).address());
        }
        ~promise_type() { frames.erase(std::coroutine_handle<promise_type>::from_promise(*this).address()); }
        LoopTask get_return_object() { return {}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        // Not suspending at the end lets the frame free itself; a handle kept past that point
        // would dangle, which is why the set must be up to date.
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() {}
        // The loop's body catches everything itself.
        void unhandled_exception() { std::terminate(); }
    };
};

// Work on the library lane, its Outcome back on the GUI thread; each request has an owner of its
// own, so that no answer stands in for another.
template <class T, class Work>
Async<qor::Outcome<T>> onLibrary(AppTasks& tasks, QObject* context, Work work) {
    co_return co_await AgentAnswer<qor::Outcome<T>>(
        [&tasks, context, work](std::function<void(qor::Outcome<T>)> answer) {
            // The request's owner is a child of context, so it goes with the loop if the answer
            // never comes; otherwise it is released just before the answer resumes the waiting
            // coroutine.
            auto* owner = new QObject(context);
            tasks.library(owner, work, [owner, answer](const qor::Outcome<T>& outcome) {
                owner->deleteLater();
                answer(outcome);
            });
        });
}

// Lets finish go on after a failed read, by treating it as an empty list of runs.
template <class T>
T valueOr(const qor::Outcome<T>& outcome, T fallback) {
    return outcome.ok() ? outcome.value() : std::move(fallback);
}

// A fetched bank file as the import left it: with another header than the recipe's, held back by
// its own figures, or imported.
struct FetchedFile {
    // Stays false when the header differs, in which case nothing was imported and fetched holds
    // only its defaults.
    bool matched = false;
    FetchedBankImport fetched;
    // Wording for the announcement when the account isn't in the chart or has no name.
    std::string account = "your account";
};

} // namespace

// State of one loop from opening to locking. The owner's loop_ points at the current one, while a
// cancelled one lives on through the self pointer in its coroutine until it has unwound, so two
// can exist for a moment.
struct TriggersAuto::Loop {
    // Shared with every sleep of this loop, so that one cancel reaches whichever wait is pending.
    std::shared_ptr<AgentRunState> run = std::make_shared<AgentRunState>();
    // Owner of the loop's lane answers and its sessions' steps.
    QObject context;
    std::set<void*> frames;

    // Keeps itself in frames while it runs.
    static LoopTask body(std::set<void*>& frames, TriggersAuto& owner, std::shared_ptr<Loop> self);
    // A site a pass runs, with where it starts and the recipe it follows.
    struct Due {
        TriggerSite site;
        QUrl start;
        AgentRecipe recipe;
    };
    Async<void> checkSites(TriggersAuto& owner, double now);
    // Until the screen is drawn, the sites still to run wait for it; the seconds each waited add up
    // in waited. True when the loop is to stop.
    Async<bool> waitForScreen(TriggersAuto& owner, std::vector<std::int64_t> sites,
                              std::map<std::int64_t, double>& waited);
    Async<void> runSite(TriggersAuto& owner, TriggerSite site, QUrl start, AgentRecipe recipe, int waited);
    Async<void> finish(TriggersAuto& owner, const TriggerSite& site, AgentSession& session, SessionAgent& agent);

    // False as soon as follow has put another loop, or none, in this one's place, even before the
    // cancel has been noticed. Code checks it again after long waits, since the library may have
    // been locked meanwhile.
    bool current(const TriggersAuto& owner) const { return owner.loop_.get() == this && !run->cancelled; }
    // Ends the frames at once, without their clean-up: only when the owner goes.
    void destroyFrames() {
        // Walks a copy, because each destroyed frame erases itself from the set and would
        // invalidate the iteration. The caller must hold the loop by a shared_ptr, as the last
        // frame drops the loop's own hold on itself.
        const std::set<void*> live = frames;
        for (void* frame : live) std::coroutine_handle<>::from_address(frame).destroy();
    }
};

TriggersAuto& TriggersAuto::shared() {
    // Created on first use and never deleted, so what must end with the application is ended by
    // quit.
    static TriggersAuto* automatic = [] {
        auto* made = new TriggersAuto(AppTasks::shared(), TriggersNotices::shared());
        // The loop's browsers end with the application, and take their folders along.
        if (qApp) QObject::connect(qApp, &QCoreApplication::aboutToQuit, made, &TriggersAuto::quit);
        return made;
    }();
    return *automatic;
}

void TriggersAuto::quit() {
    follow(false);
    screen_.reset();
}

TriggersAuto::TriggersAuto(AppTasks& tasks, TriggersNotices& notices, QObject* parent)
    : QObject(parent), makeBank([] { return std::make_shared<AgentDemoBank>(AgentDemoBank::Options{}, true); }),
      clock(secondsSince1970), zone(fetchTimeZone), tasks_(tasks), notices_(notices) {
    launch.headless = true;
}

TriggersAuto::~TriggersAuto() {
    // Loops still unwinding hold themselves through their frames.
    for (const std::weak_ptr<Loop>& weak : loops_)
        if (const auto loop = weak.lock()) loop->destroyFrames();
}

// Connects first and then applies the present state by hand, since the signal only reports later
// changes: a library that is already open gets its loop at once.
void TriggersAuto::watchLibrary() {
    if (started) return;
    started = true;
    const auto followState = [this](LibraryLock::State state) {
        follow(state == LibraryLock::State::unlocked || state == LibraryLock::State::veiled);
    };
    connect(&LibraryLock::shared(), &LibraryLock::stateChanged, this, followState);
    followState(LibraryLock::shared().state());
}

void TriggersAuto::follow(bool open) {
    // Veiled and unlocked are the same open library: its loop goes on.
    if (open && loop_) return;
    // A cancelled loop unwinds from the event loop, closing its run; its frames keep it until then.
    if (loop_) std::exchange(loop_, nullptr)->run->cancel();
    // Drops the entries of loops that have finished. Those still unwinding stay listed, because
    // the destructor needs them to end their frames.
    std::erase_if(loops_, [](const std::weak_ptr<Loop>& weak) { return weak.expired(); });
    if (!open) return;
    // loop_ must be set before body is called: the coroutine starts running inside that call, and
    // its first check compares loop_ with itself. Set afterwards, the loop would end without a
    // single pass.
    loop_ = std::make_shared<Loop>();
    loops_.push_back(loop_);
    Loop::body(loop_->frames, *this, loop_);
}

// The screen is kept between passes and made again on the next use after quit has dropped it.
// makeScreen has to be set before the first use to have an effect.
TriggersScreen& TriggersAuto::screen() {
    if (!screen_)
        screen_ = makeScreen ? makeScreen()
                             : std::make_unique<ProbeScreen>(launch, QDBusConnection::sessionBus(),
                                                             QDBusConnection::systemBus());
    return *screen_;
}

void TriggersAuto::setStatus(std::int64_t site, const QString& text) {
    const auto found = status_.find(site);
    // An unchanged text emits nothing, so setting the waiting status again at every retry doesn't
    // wake the observers.
    if (found != status_.end() && found->second == text) return;
    status_[site] = text;
    emit statusChanged();
}

void TriggersAuto::clearStatus(std::int64_t site) {
    // Emits only if there was a status to remove, which lets callers clear without checking first.
    if (status_.erase(site)) emit statusChanged();
}

// Turns an outcome into words for the person. A sign-in or an account choice is told each time, as
// only the person can settle it; a failure is told only when attention says paused, and a
// successful fetch gets no notice here because the import announces itself.
std::optional<std::pair<QString, QString>> TriggersAuto::notice(RunOutcome outcome, std::optional<Attention> attention,
                                                                const std::string& site) {
    const QString title = QString::fromStdString(site);
    switch (outcome) {
    case RunOutcome::signIn:
        return std::pair{
            QStringLiteral("Sign in to ") + title,
            QStringLiteral("A scheduled fetch found you signed out. Open Fetch Statements and press Run.")};
    case RunOutcome::chooseAccount:
        return std::pair{QStringLiteral("Choose an account for ") + title,
                         QStringLiteral("A scheduled fetch downloaded a bank file. Open Fetch Statements, press Run "
                                        "and choose the account it goes into.")};
    case RunOutcome::failed:
        if (attention != Attention::paused) return std::nullopt;
        return std::pair{QStringLiteral("Paused: ") + title,
                         QString::number(TriggersAutoLog::failuresBeforePause) +
                             QStringLiteral(" automatic fetches in a row failed. Run it yourself in Fetch Statements "
                                            "to start again.")};
    case RunOutcome::fetched:
        return std::nullopt;
    }
    return std::nullopt;
}

// The unnamed first parameter is there for the promise, which registers the frame in it. self
// keeps the Loop alive for as long as the body runs, even after the owner has let go of it.
LoopTask TriggersAuto::Loop::body(std::set<void*>&, TriggersAuto& owner, std::shared_ptr<Loop> self) {
    try {
        while (self->current(owner)) {
            co_await self->checkSites(owner, owner.clock());
            emit owner.passFinished();
            // The pause counts from the end of a pass, so a pass of 12 minutes is followed by a
            // full pause and passes never overlap.
            co_await AgentSleep(self->run, static_cast<int>(owner.timing.pass.count()));
        }
    } catch (const AgentCancelled&) {
    } catch (const std::exception& error) {
        SystemLog::write(SystemLog::Level::error, "triggers",
                         std::string("The automatic fetch loop ended: ") + error.what());
    }
}

// One pass: first it collects what is due, then it runs it. now is taken once at the start, so all
// sites are judged by the same moment however long the reads take. A failed library read ends the
// pass quietly, and the loop tries again at the next one.
Async<void> TriggersAuto::Loop::checkSites(TriggersAuto& owner, double now) {
    if (!current(owner)) co_return;
    const auto read = co_await onLibrary<AutomaticFetch::Pass>(
        owner.tasks_, &context, [](ImportStore& store) { return AutomaticFetch::Pass::read(store); });
    if (!read.ok()) co_return;
    const AutomaticFetch::Pass& pass = read.value();
    const std::unique_ptr<icu::TimeZone> zone = owner.zone();
    // The sites this pass runs, in their order: all of them wait for the screen together, so that
    // none waits again behind another's wait.
    std::vector<Due> due;
    for (const TriggerSite& site : pass.sites) {
        if (!current(owner)) co_return;
        // The checks that need only the data already read come first; the site's log, which costs
        // another trip to the library lane, is read only for sites that passed them.
        if (!AutomaticFetch::mayRun(site, now, *zone)) continue;
        const auto start = siteStartURL(site, pass.recipes);
        if (!start) continue;
        const auto recipe = recipeForAddress(*start, pass.recipes);
        if (!recipe) continue;
        const auto approved = AutomaticFetch::approvedRecipe(*recipe, pass.hosts);
        if (!approved) continue;
        // A copy for the lane's work, which then needs no reference into the pass.
        const std::int64_t id = site.id;
        const auto runs = co_await onLibrary<std::vector<TriggerRun>>(owner.tasks_, &context, [id](ImportStore& store) {
            return store.triggers().triggerRuns(id, TriggersData::logRuns);
        });
        // With an unreadable log it can't be known whether the site may run, so it is left out of
        // this pass.
        if (!runs.ok()) continue;
        if (!AutomaticFetch::logAllows(site, runs.value(), now, *zone)) continue;
        // Keeps the recipe that approvedRecipe returned, not the one found by address; the run
        // follows that one.
        due.push_back({site, *start, *approved});
    }
    std::map<std::int64_t, double> waited;
    for (std::size_t i = 0; i < due.size(); ++i) {
        // Asked before each site, as the run before it may have taken minutes.
        if (!current(owner)) co_return;
        std::vector<std::int64_t> waiting;
        // The site about to run and all those behind it share the wait. With sites A, B and C the
        // first wait counts for all three, the second for B and C, the third for C alone.
        for (std::size_t j = i; j < due.size(); ++j) waiting.push_back(due[j].site.id);
        const bool stop = co_await waitForScreen(owner, waiting, waited);
        if (stop) co_return;
        const Due& next = due[i];
        // Whole minutes, cut off: 150 seconds waited become 2, and 59 become 0, which runSite
        // leaves out of its log. Only waiting for the screen counts, not the runs of earlier
        // sites.
        co_await runSite(owner, next.site, next.start, next.recipe, static_cast<int>(waited[next.site.id] / 60));
    }
}

// Decides whether the screen is being drawn by reading the probe's frame count twice and comparing
// the growth with minimumFrames. Every way out of the loop, a cancel included, goes through the
// clean-up below it, so cancelling is returned as true and not thrown on.
Async<bool> TriggersAuto::Loop::waitForScreen(TriggersAuto& owner, std::vector<std::int64_t> sites,
                                              std::map<std::int64_t, double>& waited) {
    TriggersScreen& screen = owner.screen();
    // A screen that may be drawn again ends the pause between two looks at once.
    AgentBell woken;
    // The handler rings a bell that lives in this coroutine's frame, so the connection has to be
    // cut before the function returns.
    const QMetaObject::Connection told =
        QObject::connect(&screen, &TriggersScreen::changed, &context, [&woken] { woken.ring(); });
    const auto frames = [&screen] {
        return AgentAnswer<int>([&screen](std::function<void(int)> answer) { screen.frameCount(answer); });
    };
    const double began = owner.clock();
    bool stopped = false;
    try {
        while (true) {
            co_await AgentSleep(run, static_cast<int>(owner.timing.beforeCount.count()));
            const int first = co_await frames();
            co_await AgentSleep(run, static_cast<int>(owner.timing.betweenCounts.count()));
            const int second = co_await frames();
            // Only the difference matters, not the totals: with a minimum of 10, counts of 40 and
            // 100 let the run start, while 40 and 43 mean another wait.
            if (second - first >= owner.minimumFrames) break;
            // Set after a failed look only, so a site whose screen is drawn at the first look
            // never shows as waiting.
            for (const std::int64_t site : sites) owner.setStatus(site, waitingForScreen);
            co_await AgentSleep(run, static_cast<int>(owner.timing.screenRetry.count()), &woken);
            if (!current(owner)) {
                stopped = true;
                break;
            }
        }
    } catch (const AgentCancelled&) {
        stopped = true;
    }
    QObject::disconnect(told);
    // The probe's browser goes before the run's own starts.
    screen.release();
    const double now = owner.clock();
    for (const std::int64_t site : sites) {
        owner.clearStatus(site);
        // Adds to earlier waits: a site that waited 90 seconds behind the first site and 2 more
        // for its own turn ends at 92.
        waited[site] += now - began;
    }
    co_return stopped;
}

// One unattended run from start to closed browser. The arguments are taken by value because the
// coroutine suspends many times. Failures before the session exists have no run to log a step in,
// so they only clear the status and return.
Async<void> TriggersAuto::Loop::runSite(TriggersAuto& owner, TriggerSite site, QUrl start, AgentRecipe recipe,
                                        int waited) {
    owner.setStatus(site.id, fetchingByItself);
    // Sign-ins are kept under the keyring's key: without a keyring no session opens.
    const auto keyring = co_await AgentAnswer<qor::Outcome<Done>>([&owner, this](auto answer) {
        auto* request = new QObject(&context);
        owner.tasks_.compute(
            request, [] { requireBrowserKeyring(); },
            [request, answer](const qor::Outcome<Done>& o) {
                request->deleteLater();
                answer(o);
            });
    });
    // The library may have been locked while the keyring was asked, hence the second condition.
    if (!keyring.ok() || !current(owner)) {
        owner.clearStatus(site.id);
        co_return;
    }

    AgentSessionHooks hooks = fetchHooks(site.title, site.id, &context, owner.custodyKey);
    hooks.bank = owner.makeBank();
    // A bank file goes to the bank import when the recipe knows its account and the file has the
    // header the import was set up with; otherwise it waits for the person to choose.
    auto holder = std::make_shared<AgentSession*>(nullptr);
    // Bank files still on their way into the books: the run's outcome waits for them.
    auto importing = std::make_shared<int>(0);
    // Called for a bank file the session downloads. The session is built from these hooks and so
    // doesn't exist yet here; the hook reaches it through holder, which is filled in after
    // construction and emptied before the session closes.
    hooks.importCSV = [&owner, holder, importing, recipe, title = site.title,
                       context = &context](const std::string& name, const QByteArray& bytes, const std::string& sha) {
        AgentSession* session = *holder;
        if (!session) return;
        if (!recipe.csvImport) {
            // finish reads this flag and reports the run as waiting for an account.
            session->needsAccount = true;
            session->logStep(TriggerStep::Kind::handoff, name, "Not imported: choose its account first");
            return;
        }
        const AgentRecipe::CSVImport csv = *recipe.csvImport;
        auto* request = new QObject(context);
        // Counted before the work is queued and taken back in its answer, so the run's wait can't
        // see zero while a file is under way.
        ++*importing;
        // Read, checked and imported as the bank import does it, off the window's thread.
        owner.tasks_.library(
            request,
            [csv, name, bytes](ImportStore& store) {
                // The view points into bytes, which the lambda holds by value, so the data stays
                // alive while the file is read.
                const BankFileImport file(
                    BankFile::fromBytes(name,
                                        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))),
                    {});
                FetchedFile done;
                done.matched = csv.matches(file.file().text);
                // Leaves before the import, so a file with another header writes nothing to the
                // books.
                if (!done.matched) return done;
                done.fetched = file.importFetched(store, csv.mapping, csv.account);
                for (const LedgerAccount& a : store.chart().accounts())
                    if (a.id == csv.account && !a.name.empty()) done.account = a.name;
                return done;
            },
            [&owner, holder, importing, request, name, sha, title](const qor::Outcome<FetchedFile>& done) {
                request->deleteLater();
                // Comes ahead of the early returns below; skipping it would hold the run until its
                // deadline.
                --*importing;
                // Null once the run was cancelled or closed. The import may still have gone
                // through, and is then announced without a log step.
                AgentSession* still = *holder;
                // A file the import refused or held back is left for the person, as one without a mapping.
                if (!done.ok() || !done.value().matched || !done.value().fetched.done) {
                    if (!still) return;
                    still->needsAccount = true;
                    still->logStep(TriggerStep::Kind::handoff, name,
                                   done.ok() && done.value().matched
                                       ? AutomaticFetch::heldBackText(done.value().fetched)
                                       : "Not imported: choose its account first");
                    return;
                }
                const BankImportResult& result = done.value().fetched.done->result;
                if (still) still->logStep(TriggerStep::Kind::download, name, bankImportSummary(result), sha);
                owner.notices_.announceImport(result.ids, title, done.value().account);
            });
    };

    std::unique_ptr<AgentSession> session;
    try {
        // The constructor may throw when the browser can't be started; the error goes to the
        // system log and the pass moves on to the next site.
        session = std::make_unique<AgentSession>(site.title, site.id, start, hooks, owner.launch);
    } catch (const std::exception& error) {
        SystemLog::write(SystemLog::Level::error, "triggers",
                         std::string("An automatic fetch couldn't start the browser: ") + error.what());
        owner.clearStatus(site.id);
        co_return;
    }
    *holder = session.get();
    // Works on the session by reference, so it must be destroyed before the session is closed on
    // every path below.
    auto agent = std::make_unique<SessionAgent>(*session);
    agent->runner.unattended = true;
    agent->runner.timing = owner.runnerTiming;
    std::string opening = "Started by the schedule";
    if (waited >= 1) opening += " after waiting " + std::to_string(waited) + " min for the screen";
    // Logged before the replay starts, so that the run's log opens with it. After 2 minutes of
    // waiting it reads "Started by the schedule after waiting 2 min for the screen".
    session->logStep(TriggerStep::Kind::scheduled, TriggersAutoLog::openingDetail, opening);
    agent->runner.startReplay(recipe);

    // Measures the deadline apart from the owner's wall clock, so setting the system time neither
    // shortens nor stretches a run.
    QElapsedTimer elapsed;
    elapsed.start();
    bool cancelled = false;
    try {
        while (elapsed.elapsed() < owner.timing.deadline.count()) {
            const Case kind = agent->runner.phase().kind;
            // An ended replay isn't enough: bank files still being imported can change
            // needsAccount, so the wait goes on until they are in or the deadline passes.
            if ((kind == Case::finished || kind == Case::failed) && *importing == 0) break;
            co_await AgentSleep(run, static_cast<int>(owner.timing.look.count()));
        }
    } catch (const AgentCancelled&) {
        cancelled = true;
    }
    // Also catches a cancel that came as the wait ended by itself. The browser is closed first,
    // then the cancel is thrown on so that the whole loop unwinds; finish is skipped and no
    // outcome is logged.
    if (cancelled || run->cancelled) {
        *holder = nullptr;
        agent.reset();
        session->close();
        owner.clearStatus(site.id);
        throw AgentCancelled{};
    }
    // Runs while session and agent are still open, as it reads both and logs the closing step.
    co_await finish(owner, site, *session, *agent);
    *holder = nullptr;
    agent.reset();
    session->close();
    owner.clearStatus(site.id);
}

// Turns the state of the replay into one outcome, logs it, and tells the person if notice has
// something to say.
Async<void> TriggersAuto::Loop::finish(TriggersAuto& owner, const TriggerSite& site, AgentSession& session,
                                       SessionAgent& agent) {
    // How the run ended, as it stood when the wait was over.
    const AgentRunner::Phase phase = agent.runner.phase();
    // Read together with phase and needsAccount before the first wait below, so that the outcome
    // rests on one moment even if the runner moves on.
    const bool neededPerson = agent.runner.neededPerson().has_value();
    const bool needsAccount = session.needsAccount;
    const std::int64_t id = site.id;
    const auto newest = co_await onLibrary<std::vector<TriggerRun>>(
        owner.tasks_, &context, [id](ImportStore& store) { return store.triggers().triggerRuns(id, 1); });
    const std::vector<TriggerRun> last = valueOr(newest, std::vector<TriggerRun>{});
    const bool saved = !last.empty() && TriggersAutoLog::savedDownload(last.front());

    // Starts as failed, so the branches that only set a text need no outcome of their own.
    RunOutcome outcome = RunOutcome::failed;
    std::string failure;
    if (phase.kind == Case::finished) {
        // Asked before saved: a run that saved one document but left a bank file without an
        // account still asks for the account.
        if (needsAccount)
            outcome = RunOutcome::chooseAccount;
        else if (saved)
            outcome = RunOutcome::fetched;
        else
            failure = "The download wasn't a document the library takes.";
    } else if (neededPerson) {
        outcome = RunOutcome::signIn;
    } else if (phase.kind == Case::failed) {
        failure = phase.message;
    } else {
        failure = "It took longer than 10 minutes, so it was stopped.";
    }
    // Comes ahead of the read below, whose runs decide whether the site now counts as paused.
    session.logStep(TriggerStep::Kind::scheduled, TriggersAutoLog::rawValue(outcome),
                    AutomaticFetch::outcomeText(outcome, failure));

    const auto runs = co_await onLibrary<std::vector<TriggerRun>>(owner.tasks_, &context, [id](ImportStore& store) {
        return store.triggers().triggerRuns(id, TriggersData::logRuns);
    });
    const auto attention =
        TriggersAutoLog::attention(TriggersAutoLog::log(site, valueOr(runs, std::vector<TriggerRun>{})));
    if (const auto told = notice(outcome, attention, site.title)) owner.notices_.notify(told->first, told->second);
}

} // namespace qor

#include "moc_TriggersAuto.cpp"
