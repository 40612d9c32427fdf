#pragma once

// The web agent at work in one browser session: the runner that records and replays the site's
// recipe, seeing the session as its page, and the session seeing the runner as the one who
// drives. It lives as long as its session or shorter, and keeps the computer from idling into
// sleep while a run works.

#include "browser/AgentSession.h"
#include "browser/SessionRunner.h"
#include "webagent/AgentPage.h"
#include "webagent/AgentRunner.h"

#include <platform/KeepAwake.h>

namespace qor {

class SessionAgent : public SessionRunner, public AgentPage {
public:
    explicit SessionAgent(AgentSession& session);
    ~SessionAgent() override;
    SessionAgent(const SessionAgent&) = delete;
    SessionAgent& operator=(const SessionAgent&) = delete;

    AgentRunner runner;

    // What the session asks of the runner.
    SessionRunner::Phase phase() const override;
    const AgentAllowList& allow() const override { return runner.allow(); }
    std::string driver() const override { return runner.driver; }
    bool unattended() const override { return runner.unattended; }
    void stop() override { runner.stop(); }
    void fail(const std::string& message) override { runner.fail(message); }
    void pageLoaded() override { runner.pageLoaded(); }
    void recordingDownloaded() override { runner.recordingDownloaded(); }
    void blockedNavigation(const QUrl& address) override { runner.blockedNavigation(address); }
    void recorded(const nlohmann::json& click) override { runner.recordedClick(click.dump(), true); }

    // What the runner asks of the page.
    std::optional<QUrl> currentURL() const override { return session_.currentURL(); }
    QUrl startURL() const override { return session_.start; }
    bool isLoading() const override { return session_.loading || session_.navigationPending(); }
    std::int64_t downloadCount() const override { return session_.downloadCount; }
    void load(const QUrl& url) override { session_.load(url); }
    void evaluate(const std::string& script, Answer<std::optional<std::string>> done) override;
    void takeSnapshot(Answer<std::optional<AgentSnapshot>> done) override;
    void findTarget(const AgentRecipe::Target& target, Answer<std::optional<AgentElement>> done) override;
    void clickElement(std::int64_t ref, const std::string& label, Answer<std::optional<std::string>> done) override;
    void typeIntoElement(std::int64_t ref, const std::string& text, Answer<std::optional<std::string>> done) override;
    void runPageScript(const std::string& script, Answer<std::optional<std::string>> done) override;
    void logStep(TriggerStep::Kind kind, const std::string& detail, const std::string& result,
                 const std::optional<std::string>& sha256 = std::nullopt) override {
        session_.logStep(kind, detail, result, sha256);
    }
    void setWorking(bool working) override;

private:
    AgentSession& session_;
    KeepAwake awake_;
};

} // namespace qor
