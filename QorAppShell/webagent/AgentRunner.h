#pragma once

// What the web agent does inside one browser session: replaying a site's recipe, recording a new
// one, and the hand-offs in which the page goes back to the person and the run waits. It owns the
// phase the run panel and the browser window show, the approved sites every page and step is
// checked against, and the one task a run's work executes in.

#include "webagent/AgentPage.h"
#include "webagent/AgentSiteRules.h"
#include "webagent/AgentTask.h"

#include <agent/AgentActionGate.h>

#include <QObject>
#include <QUrl>

#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qor {

class AgentRunner : public QObject {
    Q_OBJECT
public:
    struct Phase {
        enum class Case { running, handOff, finished, failed, idle, recording };
        Case kind = Case::idle;
        std::string message;

        static Phase running(std::string message) { return {Case::running, std::move(message)}; }
        static Phase handOff(std::string message) { return {Case::handOff, std::move(message)}; }
        static Phase finished(std::string message) { return {Case::finished, std::move(message)}; }
        static Phase failed(std::string message) { return {Case::failed, std::move(message)}; }
        static Phase recording() { return {Case::recording, {}}; }
        bool operator==(const Phase&) const = default;
    };

    // Why a run stopped, for the person: what it concerns goes into the failed step, the message
    // is shown.
    struct Failure {
        std::string detail;
        std::string message;
    };

    // The waits of a run; tests shorten them. A run waits for the page's own events and looks
    // again whenever the session tells of a change; the limits bound what never comes.
    struct Timing {
        // The longest a page may go on loading before the run looks at it anyway.
        int loadLimit = 20000;
        // Between tries at a target that isn't on the page yet, and the longest look at a page
        // with the person between changes.
        int pollPause = 250;
        int locateTries = 40;
        // The longest wait for the download after the last step.
        int downloadLimit = 30000;
        int waitStep = 2000;
    };

    using Work = std::function<Async<std::string>(std::shared_ptr<AgentRunState>)>;

    // Reads the approved sites from the open library.
    explicit AgentRunner(QObject* parent = nullptr);
    ~AgentRunner() override;

    // Observed: each change is told by changed().
    const Phase& phase() const { return phase_; }
    const std::optional<QUrl>& blocked() const { return blocked_; }
    const AgentAllowList& allow() const { return allow_; }
    const std::optional<std::string>& neededPerson() const { return neededPerson_; }
    std::int64_t edits() const { return edits_; }
    bool isRecording() const { return recording_.has_value(); }

    // Set by the session once it exists; not owned.
    AgentPage* session = nullptr;
    // Anything that would need the person ends the run instead (automatic runs).
    bool unattended = false;
    // Who drives a running run, for the custody records of its steps.
    std::string driver = "recipe";
    Timing timing;

    void start(const std::string& message, Work work);
    // Replays the recipe as the run's work.
    void startReplay(const AgentRecipe& recipe);
    void stop();
    // The page stopped working under the run: its task ends and the phase says why.
    void fail(const std::string& message);
    void continueRun();
    void allowBlocked();
    void approve(const std::vector<std::string>& hosts, std::function<void()> then = {});
    std::string siteHost() const;
    void pageLoaded();
    // The page, its loading or its downloads changed: a wait of the run looks again.
    void pageChanged() { bell_.ring(); }
    void blockedNavigation(const QUrl& url);

    void startRecording();
    void stopRecording();
    void recordingDownloaded();
    // A click the recorder reported: its JSON text, and whether it came from the main frame.
    void recordedClick(const std::string& body, bool mainFrame);
    void removeStep(std::int64_t position);
    void saveRecipe(const AgentRecipe& recipe, const std::optional<std::string>& formerHost);

    static AgentAllowList allowList(const std::vector<std::string>& hosts);
    static std::optional<AgentRecipe> recipe(const std::string& host, const std::vector<AgentRecipe>& recipes);

    // The steps of a run, each ending with a cancellation when its run is cancelled.
    Async<std::string> replay(AgentRecipe recipe, std::shared_ptr<AgentRunState> run);
    Async<bool> settle(std::shared_ptr<AgentRunState> run);
    // Settles before every try but the first when the caller has just settled the page; tries
    // other than 0 bound the tries below the timing's.
    Async<std::optional<AgentElement>> locate(AgentRecipe::Target target, std::shared_ptr<AgentRunState> run,
                                              bool settled = false, int tries = 0);
    Async<std::string> waitForDownload(std::int64_t before, std::shared_ptr<AgentRunState> run);
    // Where a replay goes on after the person handed the page back: at its step when that step's
    // control is on the page, else at the first, from the recipe's start page again.
    Async<std::size_t> findPlace(const AgentRecipe& recipe, std::size_t step, QUrl start,
                                 std::shared_ptr<AgentRunState> run);
    Async<std::string> perform(AgentAction action, AgentSnapshot snapshot, std::shared_ptr<AgentRunState> run);
    Async<void> execute(AgentAction action, std::string label, std::shared_ptr<AgentRunState> run);
    Async<void> handOff(std::string reason, bool resumesWhenClear, std::shared_ptr<AgentRunState> run);
    Async<void> waitWhileHandedOff(std::shared_ptr<AgentRunState> run);

    // Holds the frames of the runs still under way, so that they go with the runner.
    void adopt(std::coroutine_handle<> task) { tasks_.insert(task.address()); }
    void release(std::coroutine_handle<> task) { tasks_.erase(task.address()); }

signals:
    void changed();

private:
    void setPhase(Phase phase);
    void setBlocked(std::optional<QUrl> blocked);
    void setAllow(AgentAllowList allow);
    void reloadApprovedSites(std::function<void()> then = {});
    void logStep(TriggerStep::Kind kind, const std::string& detail, const std::string& result);
    void cancelTask();
    Async<void> reloaded();
    Async<std::vector<AgentRecipe>> storedRecipes();
    std::string currentStepAddress() const;
    Async<void> waitForLoad(std::shared_ptr<AgentRunState> run);

    Phase phase_;
    std::optional<QUrl> blocked_;
    AgentAllowList allow_;
    std::optional<std::string> neededPerson_;
    std::int64_t edits_ = 0;
    std::shared_ptr<AgentRunState> task_;
    std::optional<AgentRecipe> recording_;
    bool resumesWhenClear_ = false;
    std::set<std::string> waved_;
    bool continued_ = false;
    // Hand-offs to the person so far.
    std::int64_t handOffs_ = 0;
    std::set<void*> tasks_;
    AgentBell bell_;
};

} // namespace qor
