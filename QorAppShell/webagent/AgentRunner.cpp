/*
 * Replays recorded clicks on the session's page, records new ones, and keeps recipes and approved
 * sites in the library. A run is a chain of coroutines on the GUI thread: start() ends the former
 * run and reads the approvals, then replay() settles the page, locates a step's element, has
 * perform() check and click it, and at the end waits for a download. The phase is what runs and
 * callers share: a hand-off parks the run until continueRun(), allowBlocked() or a page that has
 * become clear sets it to running again, and bell_ cuts the waits short. Cancelling works through
 * the run's AgentRunState, which the coroutines look at after waiting. The session can go while
 * they wait, so it is tested again before use.
 */
#include "webagent/AgentRunner.h"

#include "appcore/AppInfo.h"
#include "appcore/AppTasks.h"
#include "appcore/UserMessage.h"

#include <store/ImportStore.h>
#include <store/records/RecipeStore.h>

#include <QPointer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>

namespace qor {
namespace {

constexpr const char* notApproved = "This site isn't on your approved sites.";
constexpr const char* carryingOn = "Carrying on";
// Tries at a banner's button before it counts as gone: banners show as their page loads.
constexpr int bannerTries = 8;
// How often one replay looks for its place again after the person took over.
constexpr int maxPlacesSought = 3;

// A run's outermost frame: it starts at once, ends by itself, and goes with its runner.
struct RunTask {
    struct promise_type {
        AgentRunner& owner;
        // The language hands the coroutine's own arguments to this constructor, so the runner is
        // the first parameter of runTask(). That lets the frame register itself before its body
        // starts.
        template <class... Args>
        explicit promise_type(AgentRunner& runner, Args&&...) : owner(runner) {
            owner.adopt(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        // Runs both when the body ends and when the runner destroys the frame, so the runner drops
        // the handle in either case.
        ~promise_type() { owner.release(std::coroutine_handle<promise_type>::from_promise(*this)); }
        RunTask get_return_object() { return {}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() {}
        // The run's body catches everything itself.
        void unhandled_exception() { std::terminate(); }
    };
};

std::string curlyQuoted(const std::string& text) { return "\u201C" + text + "\u201D"; }

// Strict mode turns down malformed text instead of repairing it, so an address is either used as
// written or not at all.
std::optional<QUrl> parsedURL(const std::string& text) {
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    return url;
}

// A secure address as normalized, or a demo-bank address as written; none for anything else.
std::optional<QUrl> agentAddress(const std::string& text) {
    const QString lowered = QString::fromStdString(text).toLower();
    if (lowered.startsWith(QLatin1String(demoBankScheme) + QLatin1String("://"))) return parsedURL(text);
    if (lowered.startsWith(QLatin1String("https://"))) return normalizedWebAddress(text);
    return std::nullopt;
}

std::string withoutWWW(std::string host) {
    if (host.starts_with("www.")) host.erase(0, 4);
    return host;
}

// Runs work on the library lane and hands its Outcome back on the GUI thread, each request under
// an owner of its own so that no answer stands in for another.
template <class Work, class Deliver>
void onLibrary(QObject* context, Work work, Deliver deliver) {
    auto* owner = new QObject(context);
    AppTasks::shared().library(owner, std::move(work), [owner, deliver = std::move(deliver)](auto outcome) mutable {
        // Deleted from the event loop, as this code runs in a callback made on the owner's behalf.
        // As a child of the context, the owner goes with it if no answer ever comes.
        owner->deleteLater();
        deliver(std::move(outcome));
    });
}

std::string errorText(const std::exception_ptr& error) { return userMessage(error).toStdString(); }

using Clock = std::chrono::steady_clock;

// Zero or negative once the time is up; callers must test for that before they sleep. Fractions
// are cut off, so 0.6 ms left counts as 0.
int millisecondsUntil(Clock::time_point until) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
}

// Answers "complete" at the document's load event, or its state after the given time.
std::string loadEventScript(int milliseconds) {
    // The state is tested first because a load event that has already fired doesn't come again,
    // and the listener would then wait out the whole time for nothing.
    return "if (document.readyState === \"complete\") return \"complete\";\n"
           "return new Promise((done) => {\n"
           "  addEventListener(\"load\", () => done(\"complete\"), { once: true });\n"
           "  setTimeout(() => done(document.readyState), " +
           std::to_string(milliseconds) + ");\n});";
}

// The runner is the frame's owner, handed to its promise.
RunTask runTask([[maybe_unused]] AgentRunner& runner, std::shared_ptr<AgentRunState> run, AgentRunner::Work work,
                std::function<Async<void>()> before, std::function<void(std::exception_ptr, std::string)> finish) {
    // The error is kept and handed over after the handler, so finish() is called once whether the
    // run succeeded, failed or was cancelled. finish() stands outside the try block and must not
    // throw, since an exception leaving this body ends the program. If the runner destroys the
    // frame, finish() isn't called.
    std::exception_ptr error;
    std::string outcome;
    try {
        co_await before();
        outcome = co_await work(run);
    } catch (...) {
        error = std::current_exception();
    }
    finish(error, outcome);
}

} // namespace

// The approvals arrive later from the library; a run doesn't rely on this read, since start()
// makes its own first.
AgentRunner::AgentRunner(QObject* parent) : QObject(parent) { reloadApprovedSites(); }

AgentRunner::~AgentRunner() {
    // Loops over a copy, because destroying a frame runs its promise's destructor, which calls
    // release() on this runner during the loop. Doing it here, in the destructor's body, means the
    // members those calls need still exist.
    const std::set<void*> running = tasks_;
    for (void* task : running) std::coroutine_handle<>::from_address(task).destroy();
}

// The new phase is in place before the bell and the signal, so waiting runs and listeners that
// look at phase() see the new one. Setting an equal phase does nothing, which spares listeners
// needless redraws.
void AgentRunner::setPhase(Phase phase) {
    if (phase_ == phase) return;
    phase_ = std::move(phase);
    bell_.ring();
    emit changed();
}

void AgentRunner::setBlocked(std::optional<QUrl> blocked) {
    if (blocked_ == blocked) return;
    blocked_ = std::move(blocked);
    emit changed();
}

void AgentRunner::setAllow(AgentAllowList allow) {
    if (allow_ == allow) return;
    allow_ = std::move(allow);
    emit changed();
}

// Hosts that are empty after trimming are left out, so a blank entry never gets onto the list.
AgentAllowList AgentRunner::allowList(const std::vector<std::string>& hosts) {
    AgentAllowList list;
    for (const std::string& host : hosts)
        if (std::string trimmed = trimmedHost(host); !trimmed.empty()) list.hosts.insert(std::move(trimmed));
    return list;
}

// Replaces the whole list, so a site removed from the library is dropped here too. The callback
// runs after a failed read as well, when the list is empty.
void AgentRunner::reloadApprovedSites(std::function<void()> then) {
    onLibrary(
        this, [](ImportStore& store) { return store.recipes().fetchHosts(); },
        [this, then = std::move(then)](const Outcome<std::vector<std::string>>& hosts) {
            // A failed read asks for every site's approval again.
            setAllow(allowList(hosts.ok() ? hosts.value() : std::vector<std::string>{}));
            if (then) then();
        });
}

// Wraps the callback form so that a run can await it; the bool carries no meaning beyond
// "answered".
Async<void> AgentRunner::reloaded() {
    co_await AgentAnswer<bool>([this](std::function<void(bool)> done) { reloadApprovedSites([done] { done(true); }); });
}

// A failed read gives an empty list, so the caller can't tell it from a library without recipes.
Async<std::vector<AgentRecipe>> AgentRunner::storedRecipes() {
    co_return co_await AgentAnswer<std::vector<AgentRecipe>>(
        [this](std::function<void(std::vector<AgentRecipe>)> done) {
            onLibrary(
                this, [](ImportStore& store) { return store.recipes().fetchRecipes(); },
                [done](const Outcome<std::vector<AgentRecipe>>& recipes) {
                    done(recipes.ok() ? recipes.value() : std::vector<AgentRecipe>{});
                });
        });
}

// The callback runs after the list has been read again, whether or not the save worked. It is
// therefore no proof of approval; what counts is allow_ at that time.
void AgentRunner::approve(const std::vector<std::string>& hosts, std::function<void()> then) {
    std::vector<std::string> trimmed;
    for (const std::string& host : hosts) trimmed.push_back(trimmedHost(host));
    onLibrary(
        this, [trimmed](ImportStore& store) { store.recipes().approveHosts(trimmed); },
        [this, then = std::move(then)](const Outcome<Done>& approved) {
            if (!approved.ok())
                setPhase(Phase::failed("Couldn't save your approval, so " + appName().toStdString() +
                                       " will ask again: " + errorText(approved.error())));
            reloadApprovedSites(then);
        });
}

std::string AgentRunner::siteHost() const {
    std::optional<QUrl> url;
    // Before the first page is shown, the address the session was opened with stands in. The
    // result is empty without a session or when the address has no host.
    if (session) url = session->currentURL() ? session->currentURL() : std::optional<QUrl>(session->startURL());
    return withoutWWW(trimmedHost(url ? encodedHost(*url) : std::string()));
}

std::string AgentRunner::currentStepAddress() const {
    return stepAddressText(session ? session->currentURL() : std::nullopt);
}

void AgentRunner::logStep(TriggerStep::Kind kind, const std::string& detail, const std::string& result) {
    if (session) session->logStep(kind, detail, result);
}

// Lets go of the run without destroying its frame: the coroutine ends by itself once it notices
// the cancellation. Clearing task_ at once tells the run's finish step that it is no longer the
// current one.
void AgentRunner::cancelTask() {
    if (task_) task_->cancel();
    task_.reset();
}

void AgentRunner::start(const std::string& message, Work work) {
    cancelTask();
    // Pages the person waved through hold for one run only; a new run asks about them again.
    waved_.clear();
    setPhase(Phase::running(message));
    // A state of its own for each run, so cancelling one can't touch the one started after it.
    const auto run = std::make_shared<AgentRunState>();
    task_ = run;
    if (session) session->setWorking(true);
    // The approvals are read again before the work begins, so a site approved or removed since the
    // last read counts for this run.
    runTask(
        *this, run, std::move(work), [this] { return reloaded(); },
        [this, run](std::exception_ptr error, const std::string& outcome) {
            // When a newer run has taken over, task_ is no longer this run. It is then left alone
            // and the session stays marked as working, because the newer run still needs it.
            if (task_ == run) task_.reset();
            if (!task_ && session) session->setWorking(false);
            // A cancelled run leaves the phase as its canceller set it and logs nothing, whatever it
            // ended with.
            if (run->cancelled) return;
            if (!error) return setPhase(Phase::finished(outcome));
            try {
                // Thrown again only to sort it by type. A Failure carries words written for the
                // person and goes to the step log; other errors go through userMessage().
                std::rethrow_exception(error);
            } catch (const AgentCancelled&) {
            } catch (const Failure& failure) {
                logStep(TriggerStep::Kind::failed, failure.detail, failure.message);
                setPhase(Phase::failed(failure.message));
            } catch (...) {
                // The general fallback text would say nothing about the document, so it is swapped
                // for one that tells the person what to do next.
                const QString text = userMessage(std::current_exception());
                setPhase(Phase::failed(text == fallbackErrorText()
                                           ? std::string("Couldn't look for your document this time. Try again, or "
                                                         "fetch it yourself.")
                                           : text.toStdString()));
            }
        });
}

void AgentRunner::startReplay(const AgentRecipe& recipe) {
    driver = "recipe";
    // The recipe is captured by value, because the work starts only after the approvals have been
    // read, when the caller's reference may be gone.
    start("Following your recipe",
          [this, recipe](std::shared_ptr<AgentRunState> run) { return replay(recipe, std::move(run)); });
}

// Cancelling comes before the phase, so that the ending run, seeing itself cancelled, can't
// replace "Stopped." A recording is dropped unsaved, and an idle runner stays idle.
void AgentRunner::stop() {
    cancelTask();
    recording_.reset();
    if (phase_.kind != Phase::Case::idle) setPhase(Phase::finished("Stopped."));
}

// Cancels first for the same reason as stop(): the ended run then leaves this message standing.
void AgentRunner::fail(const std::string& message) {
    cancelTask();
    setPhase(Phase::failed(message));
}

void AgentRunner::continueRun() {
    if (phase_.kind != Phase::Case::handOff) return;
    // Tells settle() that the person pressed Continue, as opposed to the page having cleared by
    // itself. It has to be set before the phase changes, since that change wakes the waiting run.
    continued_ = true;
    setBlocked(std::nullopt);
    setPhase(Phase::running(carryingOn));
}

void AgentRunner::allowBlocked() {
    if (!blocked_ || encodedHost(*blocked_).empty()) return;
    // A copy, because blocked_ is cleared in the callback before the address is loaded, and could
    // be replaced before the approval answers.
    const QUrl kept = *blocked_;
    approve({encodedHost(kept)}, [this, kept] {
        // Asked again after the approval: the person may have stopped the run meanwhile, and an
        // ended run must not be shown as running.
        if (phase_.kind == Phase::Case::handOff) {
            setBlocked(std::nullopt);
            setPhase(Phase::running(carryingOn));
        }
        if (session) session->load(kept);
    });
}

void AgentRunner::blockedNavigation(const QUrl& url) {
    setBlocked(url);
    // The page now shown may look clear although the step led nowhere, so pageLoaded() must not
    // end this hand-off; the person decides.
    resumesWhenClear_ = false;
    std::string host = encodedHost(url);
    // An address without a host still needs a name in the log and the message, so its step address
    // text is used.
    if (host.empty()) host = stepAddressText(url);
    logStep(TriggerStep::Kind::handoff, host, "Not on your approved sites");
    ++handOffs_;
    const std::string opened = "The site tried to open " + host + ", which isn't on your approved sites.";
    // With nobody there to allow the site, the run ends instead of waiting. It is cancelled first
    // so that its own ending can't overwrite this message.
    if (unattended) {
        cancelTask();
        setPhase(Phase::failed(opened));
        return;
    }
    setPhase(Phase::handOff(opened + " Allow it, go on yourself, or stop."));
}

void AgentRunner::pageLoaded() {
    // Only hand-offs marked as ending by themselves are looked at, such as the ones settle() makes
    // for a page that needs the person.
    if (phase_.kind != Phase::Case::handOff || !resumesWhenClear_ || !session) return;
    if (!allow_.allows(session->currentURL())) return;
    // The snapshot may be answered after the runner is gone; the guarded pointer then reads as
    // null.
    QPointer<AgentRunner> self(this);
    session->takeSnapshot([self](std::optional<AgentSnapshot> snapshot) {
        // The phase is tested again because the person may have pressed Continue or Stop while the
        // snapshot was taken. A missing snapshot counts as not clear, so the hand-off stays.
        // continued_ is left unset, which tells settle() that nobody pressed Continue.
        if (!self || !snapshot || handOffReason(*snapshot) || self->phase_.kind != Phase::Case::handOff) return;
        self->setBlocked(std::nullopt);
        self->setPhase(Phase::running(carryingOn));
    });
}

// Parks the run for as long as the phase says hand-off; the bell ends a pause early when the phase
// changes. Stop also leaves that phase, so the cancellation is tested afterwards, or a stopped run
// would carry on with its next step.
Async<void> AgentRunner::waitWhileHandedOff(std::shared_ptr<AgentRunState> run) {
    while (phase_.kind == Phase::Case::handOff) co_await AgentSleep(run, timing.pollPause, &bell_);
    if (run->cancelled) throw AgentCancelled{};
}

// Gives the page to the person and returns once the run may go on. resumesWhenClear says whether a
// page load without a reason to stop may end the wait. An unattended run doesn't wait: it ends
// with a Failure that carries the reason.
Async<void> AgentRunner::handOff(std::string reason, bool resumesWhenClear, std::shared_ptr<AgentRunState> run) {
    resumesWhenClear_ = resumesWhenClear;
    if (unattended) {
        // Kept only for reasons that the person could clear on the page, and signalled once while
        // the reason stays the same.
        if (resumesWhenClear && neededPerson_ != reason) {
            neededPerson_ = reason;
            emit changed();
        }
        throw Failure{currentStepAddress(), reason};
    }
    logStep(TriggerStep::Kind::handoff, currentStepAddress(), reason);
    // replay() compares this count before and after to learn whether the person had the page in
    // between.
    ++handOffs_;
    setPhase(Phase::handOff(reason));
    co_await waitWhileHandedOff(run);
}

// Recording.

void AgentRunner::startRecording() {
    // Needs a shown page with a host, since the recipe is filed under that host. The start address
    // set here is provisional: the first recorded click replaces it with its own page.
    if (!session || !session->currentURL() || siteHost().empty()) return;
    const QUrl current = *session->currentURL();
    recording_ = AgentRecipe{siteHost(),
                             current.toString(QUrl::FullyEncoded).toStdString(),
                             {},
                             {trimmedHost(encodedHost(current))},
                             std::nullopt};
    setPhase(Phase::recording());
}

// Takes one click reported from the page as JSON and adds it to the recipe. Clicks in frames
// inside the page are ignored, as are messages that don't have the expected fields.
void AgentRunner::recordedClick(const std::string& body, bool mainFrame) {
    if (!recording_ || !mainFrame) return;
    // With exceptions turned off, broken text yields a discarded value, which the object test
    // below turns away.
    const nlohmann::json click = nlohmann::json::parse(body, nullptr, false);
    if (!click.is_object()) return;
    for (const char* key : {"css", "tag", "label", "page"})
        if (!click.contains(key) || !click[key].is_string()) return;
    const std::string label = click["label"].get<std::string>();
    // The banner mark is optional, and anything but a true boolean counts as no.
    const bool inBanner = click.contains("banner") && click["banner"].is_boolean() && click["banner"].get<bool>();
    // The banner's own marks count only where the recorder saw them on an overlay.
    if (inBanner || matchesWords(bannerWords(), label)) {
        logStep(TriggerStep::Kind::handoff, label,
                "Not recorded: it answers a cookie or consent banner, which shows once");
        return;
    }
    // Logged rather than silently dropped, so the person can see why the step is missing from the
    // recipe.
    if (matchesWords(consequentialWords(), label)) {
        logStep(TriggerStep::Kind::handoff, label, "Not recorded: could pay or change something");
        return;
    }
    const std::string page = click["page"].get<std::string>();
    // The replay starts at the page of the first recorded click. If recording began on /login and
    // that click came on /accounts, the run opens /accounts and hands over there should the site
    // ask for a sign-in.
    if (recording_->steps.empty()) recording_->start = page;
    recording_->steps.push_back({click["css"].get<std::string>(), click["tag"].get<std::string>(), label});
    // Collects the hosts in the order met, without repeats. The one where recording began stays
    // first, and the approval title names that one.
    if (const auto url = parsedURL(page); url && !encodedHost(*url).empty()) {
        const std::string host = trimmedHost(encodedHost(*url));
        if (std::find(recording_->hosts.begin(), recording_->hosts.end(), host) == recording_->hosts.end())
            recording_->hosts.push_back(host);
    }
    logStep(TriggerStep::Kind::action, label, "Recorded");
}

// Saving happens only in recordingDownloaded(), so stopping by hand always discards the clicks.
// Without a recording it does nothing.
void AgentRunner::stopRecording() {
    if (!recording_) return;
    recording_.reset();
    setPhase(Phase::failed("Nothing was saved: a recipe ends with a download. Record again, and download your "
                           "statement before you stop."));
}

void AgentRunner::recordingDownloaded() {
    // Taken out of recording_ at once, so a second download or a late click finds no recording and
    // can't change or save it twice.
    const std::optional<AgentRecipe> recorded = std::exchange(recording_, std::nullopt);
    if (!recorded) return;
    if (recorded->steps.empty()) {
        setPhase(Phase::failed("Nothing was saved: no click before the download was recorded. Record again from the "
                               "page with the link to your document."));
        return;
    }
    onLibrary(
        this, [recipe = *recorded](ImportStore& store) { store.recipes().saveRecipe(recipe); },
        [this, hosts = recorded->hosts](const Outcome<Done>& saved) {
            if (!saved.ok()) {
                setPhase(Phase::failed("Couldn't save the recipe: " + errorText(saved.error())));
                return;
            }
            // A stored recipe changed: whoever shows it reads it again.
            ++edits_;
            // The hosts seen while recording are approved along with the recipe, so that the first
            // fetch needn't ask for them. The finished phase set in the callback also emits the
            // change that makes the panel notice the new edit count.
            approve(hosts, [this] {
                setPhase(
                    Phase::finished("Recipe saved. Next time, Fetch with Recipe does these steps for you and stops "
                                    "if the site asks you to sign in."));
            });
        });
}

void AgentRunner::removeStep(std::int64_t position) {
    // Read now, because the page may be on another host by the time the library answers.
    const std::string host = siteHost();
    onLibrary(
        this, [](ImportStore& store) { return store.recipes().fetchRecipes(); },
        [this, host, position](const Outcome<std::vector<AgentRecipe>>& recipes) {
            std::optional<AgentRecipe> found =
                recipes.ok() ? recipe(host, recipes.value()) : std::optional<AgentRecipe>();
            // The position counts from 0, so a recipe of three steps takes 0 to 2. It is checked
            // against the recipe as stored now, which may be shorter than the one on screen; a
            // position outside it, or a failed read, changes nothing.
            if (!found || position < 0 || position >= static_cast<std::int64_t>(found->steps.size())) return;
            found->steps.erase(found->steps.begin() + position);
            // Passing the host along lets saveRecipe() delete the recipe when its last step was
            // taken out.
            saveRecipe(*found, found->host);
        });
}

// A recipe left without steps is deleted under its former host; in the other cases it is saved.
void AgentRunner::saveRecipe(const AgentRecipe& recipe, const std::optional<std::string>& formerHost) {
    onLibrary(
        this,
        [recipe, formerHost](ImportStore& store) {
            if (recipe.steps.empty() && formerHost)
                store.recipes().deleteRecipe(*formerHost);
            else
                store.recipes().saveRecipe(recipe);
        },
        [this](const Outcome<Done>& saved) {
            if (!saved.ok()) setPhase(Phase::failed("Couldn't change the recipe: " + errorText(saved.error())));
            // Raised after a failed save too, so that whoever shows the recipe reads what is
            // really stored. The signal is sent by hand, since a successful save doesn't change
            // the phase.
            ++edits_;
            emit changed();
        });
}

// Looks for the closest match in three passes: the same host, then one host covering the other by
// the approval rule, then the same registrable domain. They are separate loops so that list order
// can't let a loose match win: for bank.example, a recipe of bank.example is chosen even if one of
// login.bank.example comes first.
std::optional<AgentRecipe> AgentRunner::recipe(const std::string& host, const std::vector<AgentRecipe>& recipes) {
    if (host.empty() || recipes.empty()) return std::nullopt;
    for (const AgentRecipe& r : recipes)
        if (r.host == host) return r;
    for (const AgentRecipe& r : recipes)
        if (allowList({r.host}).allows(host) || allowList({host}).allows(r.host)) return r;
    const std::string site = registrableDomain(host);
    for (const AgentRecipe& r : recipes)
        if (registrableDomain(r.host) == site) return r;
    return std::nullopt;
}

// Replay.

Async<std::string> AgentRunner::replay(AgentRecipe recipe, std::shared_ptr<AgentRunState> run) {
    // The session and the recipe's start address are tested here, after start() has read the
    // approvals again, so an approval withdrawn since recording stops the run before a page is
    // loaded.
    if (!session) throw Failure{recipe.host, notApproved};
    const std::optional<QUrl> start = agentAddress(recipe.start);
    if (!start || !allow_.allows(start)) throw Failure{recipe.host, notApproved};
    // Counted before the first load, so a download that begins at any step satisfies
    // waitForDownload() at the end.
    const std::int64_t before = session->downloadCount();
    const std::int64_t handedBefore = handOffs_;
    session->load(*start);
    bool reloaded = false;
    // A site may send the person anywhere after a sign-in: the run finds its place again a few times.
    int placesSought = 0;
    const std::size_t count = recipe.steps.size();
    std::size_t i = 0;
    // Not a counting loop, because findPlace() can send the run back to step 0.
    while (i < count) {
        const bool took = co_await settle(run);
        // A sign-in at the very start may leave the person on some other page, so the start
        // address is loaded once more. The flag keeps this to one time; later hand-offs at step 0
        // carry on from the page as it is.
        if (i == 0 && took && !reloaded) {
            session->load(*start);
            co_await settle(run);
            reloaded = true;
        } else if (took && i > 0 && placesSought < maxPlacesSought) {
            // If the person took over before the fourth step, i is 3 and comes back as 3 when that
            // step's element is on the page, or as 0 when the recipe must begin again. The limit
            // keeps a site that asks each time from looping the run forever.
            ++placesSought;
            i = co_await findPlace(recipe, i, *start, run);
        }
        // Taken after settling, so a difference later means that the person had the page while
        // this very step was being looked for.
        const std::int64_t handedAtStep = handOffs_;
        const AgentRecipe::Target& target = recipe.steps[i];
        const std::string number = std::to_string(i + 1);
        // For the second of five steps this reads "Step 2 of 5" and the label in quotes. A
        // hand-off that has begun meanwhile is not overwritten, or the person would lose the
        // request.
        if (phase_.kind == Phase::Case::running) {
            std::string message = "Step " + number + " of " + std::to_string(count);
            if (!target.label.empty()) message += ": " + curlyQuoted(target.label);
            setPhase(Phase::running(message));
        }
        // A banner's answer is kept by the site: once it is, the banner no longer shows.
        const bool banner = isBannerControl(target.label, target.css);
        // The page has just settled, so the first look needs no further wait. A banner gets at
        // most 8 tries, or fewer if the usual limit is lower; the 0 for other steps means that
        // usual limit.
        const std::optional<AgentElement> element =
            co_await locate(target, run, true, banner ? std::min(timing.locateTries, bannerTries) : 0);
        if (!element && banner) {
            logStep(TriggerStep::Kind::action, target.label, "Passed over: the banner isn't shown any more");
            ++i;
            continue;
        }
        // The person took the page while the step was sought: the site may have gone elsewhere.
        if (!element && handOffs_ != handedAtStep && placesSought < maxPlacesSought) {
            // Counts against the same limit as the search after settling, so one run looks for its
            // place three times at most in all.
            ++placesSought;
            i = co_await findPlace(recipe, i, *start, run);
            continue;
        }
        // Compared with the count at the start of the run: once the person has had the page, the
        // site's own path may be the cause, so the message doesn't blame a changed site.
        if (!element && handOffs_ != handedBefore)
            throw Failure{target.label, "Step " + number +
                                            " wasn't found after you took over: " + curlyQuoted(target.label) +
                                            " isn't on the page the site went on to. Fetch it yourself from here, "
                                            "or run the recipe again."};
        if (!element)
            throw Failure{target.label, "Step " + number + " didn't match: " + curlyQuoted(target.label) +
                                            " isn't on the page. The site may have changed. Fetch it yourself, or "
                                            "record the recipe again."};
        // The check needs a page address and the element acted on, so it gets a snapshot holding
        // just that element; perform() also reads the step's label from it.
        const std::optional<QUrl> current = session ? session->currentURL() : std::nullopt;
        const AgentSnapshot only{
            current ? current->toString(QUrl::FullyEncoded).toStdString() : std::string(), "", "", {*element}, false};
        // Named, not a braced temporary: GCC 12 destroys such temporaries of a co_await twice.
        const AgentAction action{AgentActionKind::click, element->ref, std::nullopt, std::nullopt, std::nullopt};
        co_await perform(action, only, run);
        ++i;
    }
    co_return co_await waitForDownload(before, run);
}

// Says at which step to go on after the person had the page: the same one if its element is there
// with exactly the recorded label, otherwise 0 after loading the start address again. An element
// found under another label doesn't count, since the page may be a different one.
Async<std::size_t> AgentRunner::findPlace(const AgentRecipe& recipe, std::size_t step, QUrl start,
                                          std::shared_ptr<AgentRunState> run) {
    if (!session) throw AgentCancelled{};
    const AgentRecipe::Target& target = recipe.steps[step];
    const std::optional<AgentElement> found = co_await AgentAnswer<std::optional<AgentElement>>(
        [this, &target](auto done) { session->findTarget(target, std::move(done)); });
    if (run->cancelled || !session) throw AgentCancelled{};
    if (found && found->label == target.label) co_return step;
    // Anywhere else the recipe's own path is the one known way on: signed in now, it starts again.
    session->load(start);
    co_await settle(run);
    co_return 0;
}

// Returns once the document is complete, but also when the time limit runs out, without an error:
// a page that never finishes loading may still hold the step's element.
Async<void> AgentRunner::waitForLoad(std::shared_ptr<AgentRunState> run) {
    const auto until = Clock::now() + std::chrono::milliseconds(timing.loadLimit);
    for (int left = timing.loadLimit; left > 0; left = millisecondsUntil(until)) {
        if (!session) throw AgentCancelled{};
        // Waits in short slices, so a cancelled run or a new navigation is noticed in between.
        // With 200 ms left and a pause of 500, the slice is 200.
        const int look = std::min(left, timing.pollPause);
        if (session->isLoading()) {
            co_await AgentSleep(run, look, &bell_);
            continue;
        }
        const std::string script = loadEventScript(look);
        const std::optional<std::string> state = co_await AgentAnswer<std::optional<std::string>>(
            [this, &script](auto done) { session->evaluate(script, std::move(done)); });
        if (run->cancelled || !session) throw AgentCancelled{};
        // The script and the session must agree, because a new navigation may have begun since the
        // script answered. For "loading" or "interactive" the script has already waited out its
        // slice, so the loop goes round without another sleep.
        if (state == "complete" && !session->isLoading()) co_return;
        // The document went, or gave no answer: the next one is on its way.
        if (state != "loading" && state != "interactive" && !session->isLoading())
            co_await AgentSleep(run, look, &bell_);
    }
}

// Waits until the page has loaded and nothing on it needs the person, handing over as often as
// needed. The answer is whether the person had the page meanwhile, which tells replay() that it
// may be somewhere else now.
Async<bool> AgentRunner::settle(std::shared_ptr<AgentRunState> run) {
    co_await waitWhileHandedOff(run);
    if (!session) throw AgentCancelled{};
    bool took = false;
    std::optional<std::string> last;
    while (true) {
        co_await waitForLoad(run);
        if (!session) throw AgentCancelled{};
        const std::optional<AgentSnapshot> snapshot = co_await AgentAnswer<std::optional<AgentSnapshot>>(
            [this](auto done) { session->takeSnapshot(std::move(done)); });
        // Without a snapshot there is nothing to judge, so the run goes on and the search for the
        // element decides.
        if (!snapshot) co_return took;
        const std::optional<std::string> reason = handOffReason(*snapshot);
        if (!reason) co_return took;
        // Identifies what the person was asked about by address, reason and text fields. A
        // password page and a code page under one address have different fields, so the second is
        // handed over anew.
        std::string signature = snapshot->url + "\n" + *reason;
        for (const AgentElement& e : snapshot->elements)
            if (isTextField(e)) signature += "\n" + e.label + " " + e.hint;
        // After Continue, the same page with the same reason would be handed over again without
        // end. If pageIsClear() agrees, its signature is kept and the page is let through for the
        // rest of the run; if not, the person is asked once more.
        if (last && *last == signature && pageIsClear(*snapshot)) waved_.insert(signature);
        if (waved_.contains(signature)) co_return took;
        // Reset just before the wait, so only a press of Continue during this hand-off counts. If
        // the page cleared by itself, no signature is remembered and a return of the same page is
        // treated as new.
        continued_ = false;
        co_await handOff(*reason, true, run);
        last = continued_ ? std::optional<std::string>(signature) : std::nullopt;
        took = true;
    }
}

// Looks for the step's element several times, since pages often add their content after loading.
// It gives none instead of failing, because replay() treats a missing banner differently from a
// missing step.
Async<std::optional<AgentElement>> AgentRunner::locate(AgentRecipe::Target target, std::shared_ptr<AgentRunState> run,
                                                       bool settled, int tries) {
    if (!session) throw AgentCancelled{};
    for (int attempt = 0; attempt < (tries > 0 ? tries : timing.locateTries); ++attempt) {
        // A retry settles first, as the page may have moved on or begun to ask for a sign-in. The
        // first look skips this when the caller has just done it.
        if (attempt > 0 || !settled) co_await settle(run);
        if (!session) throw AgentCancelled{};
        std::optional<AgentElement> found = co_await AgentAnswer<std::optional<AgentElement>>(
            [this, &target](auto done) { session->findTarget(target, std::move(done)); });
        if (found) co_return found;
        co_await AgentSleep(run, timing.pollPause);
    }
    co_return std::nullopt;
}

// The session's count only grows, so any value above the one taken at the start means a new
// download: from 2, the wait ends at 3. Time runs from the last step, not from the start of the
// run.
Async<std::string> AgentRunner::waitForDownload(std::int64_t before, std::shared_ptr<AgentRunState> run) {
    const auto until = Clock::now() + std::chrono::milliseconds(timing.downloadLimit);
    while ((session ? session->downloadCount() : 0) <= before) {
        const int left = millisecondsUntil(until);
        if (left <= 0)
            throw Failure{siteHost(),
                          "The steps ran, but nothing was downloaded. Fetch it yourself, or record the recipe again."};
        co_await AgentSleep(run, std::min(left, timing.pollPause), &bell_);
    }
    co_return "Downloaded.";
}

// Checks one action against the snapshot and the approved sites, then does it, hands over or
// fails. The check comes after any hand-off still open has ended, and nothing reaches the page
// without passing it.
Async<std::string> AgentRunner::perform(AgentAction action, AgentSnapshot snapshot,
                                        std::shared_ptr<AgentRunState> run) {
    co_await waitWhileHandedOff(run);
    if (!session) throw AgentCancelled{};
    std::string label;
    // The label serves the log, the messages and the click itself; it stays empty for an action
    // without an element.
    if (action.ref)
        for (const AgentElement& e : snapshot.elements)
            if (e.ref == *action.ref) {
                label = e.label;
                break;
            }
    const AgentVerdict verdict = checkAgentAction(action, snapshot, AgentSiteCheck(allow_));
    if (verdict.kind == AgentVerdict::Kind::handOver) {
        if (action.kind == AgentActionKind::need_human)
            if (const auto words = agentWords(action.words))
                logStep(TriggerStep::Kind::handoff, curlyQuoted(*words), "What the agent said");
        // A page load doesn't end this hand-off, since the page itself may look clear; the person
        // has to say when to go on. The action isn't carried out afterwards: the person is taken
        // to have dealt with it, and replay() moves on to its next step.
        co_await handOff(verdict.text, false, run);
        co_return "The person took over at " + curlyQuoted(label) + ".";
    }
    if (verdict.kind == AgentVerdict::Kind::refused) throw Failure{label, verdict.text};
    // A navigation the step asked for is told before its answer; the next settle waits for it.
    co_await execute(action, label, run);
    co_return std::string(rawValue(action.kind)) + " " + curlyQuoted(label) + ": done.";
}

// Carries out an action that perform() has already checked; it makes no check of its own and so
// must not be called directly.
Async<void> AgentRunner::execute(AgentAction action, std::string label, std::shared_ptr<AgentRunState> run) {
    const std::int64_t ref = action.ref.value_or(-1);
    switch (action.kind) {
    case AgentActionKind::navigate:
        if (action.address)
            if (const auto url = agentAddress(*action.address); url && session) session->load(*url);
        co_return;
    case AgentActionKind::click:
    case AgentActionKind::download: {
        const std::optional<std::string> answer = co_await AgentAnswer<std::optional<std::string>>(
            [this, ref, &label](auto done) { session->clickElement(ref, label, std::move(done)); });
        // No answer means the click was made. Any text, such as "gone" or "changed", means that
        // the element is no longer the one that was checked, so the run fails instead of clicking
        // something else.
        if (answer) throw Failure{label, "The page changed before the click"};
        logStep(TriggerStep::Kind::action, label, "Clicked");
        co_return;
    }
    case AgentActionKind::type: {
        const std::string text = action.text.value_or(std::string());
        const std::optional<std::string> answer = co_await AgentAnswer<std::optional<std::string>>(
            [this, ref, &text](auto done) { session->typeIntoElement(ref, text, std::move(done)); });
        if (answer) throw Failure{label, "Couldn't type there"};
        // The log gets the field's label and never the text that was typed.
        logStep(TriggerStep::Kind::action, label, "Typed");
        co_return;
    }
    case AgentActionKind::scroll:
        // Moves down by four fifths of the window, 800 pixels for a height of 1000, so a strip of
        // the former view stays visible. The script's answer is not used.
        co_await AgentAnswer<std::optional<std::string>>([this](auto done) {
            session->runPageScript("window.scrollBy(0, Math.round(innerHeight * 0.8)); return 'ok';", std::move(done));
        });
        co_return;
    case AgentActionKind::wait:
        co_await AgentSleep(run, timing.waitStep);
        co_return;
    // Neither does anything on the page.
    case AgentActionKind::done:
    case AgentActionKind::need_human:
        co_return;
    }
}

} // namespace qor

#include "moc_AgentRunner.cpp"
