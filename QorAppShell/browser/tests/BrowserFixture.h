#pragma once

// A site for the browser's tests: nginx over TLS on 127.0.0.1 with a certificate made for the run
// (for "localhost", its subdomains and 127.0.0.1), which the browser trusts by its key; a keyring
// on the test's private bus for the browser's cookie key; profiles and downloads in a data folder
// of the run's own.

#include "browser/AgentSession.h"
#include "webagent/AgentRunner.h"

#include <tests/support/KeyringDaemon.h>
#include <tests/support/NginxServer.h>

#include <QTemporaryDir>

#include <filesystem>
#include <memory>
#include <string>

namespace qor::test {

class BrowserFixture {
public:
    // The one fixture of the test binary, made on first use.
    static BrowserFixture& shared();

    // "https://<host>:<port><path>".
    QUrl url(const std::string& host, const std::string& path = "/") const;
    BrowserLaunch launch() const;
    std::filesystem::path root() const { return site_; }
    std::filesystem::path dataHome() const { return data_; }
    // What the site was asked, one line a request: "GET /index.html - 200".
    std::vector<std::string> accessLog() const { return server_->accessLog(); }
    qor::testing::KeyringDaemon& keyring() { return keyring_; }

    ~BrowserFixture();

private:
    BrowserFixture();
    void writeSite() const;

    std::filesystem::path base_;
    std::filesystem::path site_;
    std::filesystem::path data_;
    std::string keyHash_;
    qor::testing::KeyringDaemon keyring_;
    std::unique_ptr<qor::testing::NginxServer> server_;
};

// A session made with hooks that record what they were asked.
struct SessionProbe {
    std::vector<std::filesystem::path> imported;
    std::vector<std::pair<QString, QString>> dialogs;
    bool dialogAnswer = true;
    int keepAsked = 0;
    bool keepAnswer = true;

    AgentSessionHooks hooks();
};

// A runner that only holds a phase and an allow list, and notes what the session told it.
class PhaseRunner : public SessionRunner {
public:
    Phase current = Phase::idle;
    agentrules::AgentAllowList list;
    std::vector<QUrl> blocked;
    int loaded = 0;
    std::vector<nlohmann::json> clicks;

    Phase phase() const override { return current; }
    const agentrules::AgentAllowList& allow() const override { return list; }
    std::string driver() const override { return "recipe"; }
    bool unattended() const override { return false; }
    void stop() override {}
    void fail(const std::string&) override { current = Phase::failed; }
    void pageLoaded() override { ++loaded; }
    void recordingDownloaded() override {}
    void blockedNavigation(const QUrl& address) override { blocked.push_back(address); }
    void recorded(const nlohmann::json& click) override { clicks.push_back(click); }
};

// A browser on two busy cores takes its time: every wait for it has a minute.
inline constexpr int browserPatience = 60000;

// Waits (bounded) for the condition while the event loop runs.
bool eventually(const std::function<bool()>& condition, int milliseconds = browserPatience);
// Sends one command and waits for its reply; {"error": ...} when none came.
nlohmann::json call(AgentSession& session, const std::string& method,
                    const nlohmann::json& params = nlohmann::json::object());
// Returns once the page and the browser have answered a question asked now: whatever they had to
// tell of what came before (events of the page, of its clicks and its downloads) has been heard.
void heardAll(AgentSession& session);
// The waits of a run in tests: short pauses between looks, and as long as a loaded machine needs
// before a target, a page or a download counts as missing.
AgentRunner::Timing patientRunner();
// A trusted click in the middle of the element that the selector finds in the main frame.
void clickOn(AgentSession& session, const std::string& selector);
// The value of an expression in the page's own world.
nlohmann::json pageValue(AgentSession& session, const std::string& expression);
// Waits for the next page to finish loading and the session to log it.
bool waitForPage(AgentSession& session, const std::string& result);

} // namespace qor::test
