#pragma once

// One browser session of the web agent on one site: a browser of its own on the site's own
// profile, driven over the DevTools pipe, with the policies that decide what loads, what becomes a
// download and what a page's dialogs get, the filing of every download, and the session's step
// log. Everything here runs on the thread that made it (the GUI thread); nothing waits: the
// browser's answers arrive through the event loop and change the observed fields, after which
// `changed` is emitted.

#include "browser/AgentRules.h"
#include "browser/DevToolsPipe.h"
#include "browser/SessionRunner.h"
#include "records/TriggerSite.h"
#include "webagent/AgentDemoBank.h"

#include <nlohmann/json.hpp>

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qor {

// How the browser program is started. Tests run it headless, without its sandbox when they run
// as root, and trust their own certificate by its key; a person keeps the defaults.
struct BrowserLaunch {
    std::string program = "/usr/lib/chromium/chromium";
    bool headless = false;
    bool sandbox = true;
    std::vector<std::string> extraArguments;
};

// What the opener supplies: where downloads go and where steps are kept.
struct AgentSessionHooks {
    // Hands files to the library import.
    std::function<void(const std::vector<std::filesystem::path>&)> importFiles;
    // Notes where a file about to be imported came from.
    std::function<void(const std::filesystem::path& file, const std::optional<QUrl>& source)> fileOrigin;
    // Keeps one step in the library (the trigger run and, but for navigation, a "fetch_step"
    // custody event with `by`); the session keeps every step in `steps` either way.
    std::function<void(const TriggerStep& step, const std::string& by)> storeStep;
    // Asks whether to keep a download that arrived without a click; default: a question.
    std::function<bool(const std::filesystem::path& file, const std::optional<QUrl>& source)> keepAsk;
    // Shows a page's alert (confirm false) or confirm; true when the first button ended it.
    std::function<bool(const QString& heading, const QString& message, bool confirm)> pageDialog;
    // A bank file for the bank import, in an unattended run.
    std::function<void(const std::string& name, const QByteArray& bytes, const std::string& sha256)> importCSV;
    // Answers the demo bank's addresses; a remembering bank with every option off when none is given.
    std::shared_ptr<AgentDemoBank> bank;
};

// Why no browser starts for the administrator: the browser keeps sites apart from the computer in
// its sandbox, which it refuses to set up for root.
inline constexpr const char* rootSandboxMessage =
    "The browser doesn't start for the administrator (root), because it can't keep sites in its sandbox then. Log "
    "in to the computer as yourself and open the app again.";

// Throws std::runtime_error with rootSandboxMessage for a sandboxed browser started as root.
void requireSandboxFor(const BrowserLaunch& launch);

// Why no session opens while the desktop's keyring doesn't answer.
inline constexpr const char* noKeyringMessage =
    "Sites can't keep you signed in safely without the system keyring. Start or unlock it, then try again.";

// Without a keyring the browser would seal its cookies under a key it ships with, as good as in
// the clear: no site is opened then. Throws std::runtime_error with noKeyringMessage; it waits on
// the bus, so it is asked off the GUI thread (see openAgentSession).
void requireBrowserKeyring();

class AgentSession : public QObject {
    Q_OBJECT

public:
    struct Incoming {
        std::filesystem::path url;
        std::optional<std::string> mime;
        std::optional<QUrl> source;
    };

    // Starts the browser on the start host's profile and loads the start address. Throws
    // std::runtime_error when the browser can't be started. The keyring is asked before.
    AgentSession(std::string title, std::optional<std::int64_t> site, const QUrl& start, AgentSessionHooks hooks,
                 BrowserLaunch launch = {}, QObject* parent = nullptr);
    ~AgentSession() override;

    const QUuid id = QUuid::createUuid();
    const std::string title;
    const std::optional<std::int64_t> site;
    const QUrl start;

    // Observed.
    QString address;
    std::vector<TriggerStep> steps;
    bool canGoBack = false;
    bool canGoForward = false;
    bool loading = false;
    bool secure = false;
    std::optional<QString> loadError;
    std::optional<std::pair<std::string, QByteArray>> csv;
    int downloadCount = 0;
    QString pageTitle;

    bool needsAccount = false;
    // The window starts the site's recipe as soon as it opens.
    bool autoRun = false;
    std::optional<std::chrono::steady_clock::time_point> clickedAt;
    SessionRunner* runner = nullptr;

    // Loads what `address` holds; false when it is no acceptable address.
    bool go();
    // Loads an address as shown (a demo bank address included) with the session's request settings.
    void load(const QUrl& url);
    void goBack();
    void goForward();
    void reload();
    void stopLoading();
    // Stops the runner and the page and cancels every download in progress.
    void close();
    void logStep(TriggerStep::Kind kind, const std::string& detail, const std::string& result,
                 std::optional<std::string> sha256 = std::nullopt);

    // Runs a function body in the agent's script world of the main frame with named arguments;
    // `done` gets the value it returned, or null when the evaluation failed.
    void evaluate(const std::string& body, const nlohmann::json& arguments,
                  std::function<void(const nlohmann::json& value)> done);
    // Any DevTools command on the page, for the window and for tests.
    void command(const std::string& method, const nlohmann::json& params, DevToolsPipe::Reply reply = {});
    // The same for the browser as a whole.
    void browserCommand(const std::string& method, const nlohmann::json& params, DevToolsPipe::Reply reply = {});
    // The browser's own process, for the window to find its top-level window.
    pid_t browserProcess() const { return pipe_.pid(); }
    const std::filesystem::path& profile() const { return profile_; }
    // The page's address as shown: the demo bank's under its own scheme.
    std::optional<QUrl> currentURL() const;
    // A load asked for here, or one the page asked for in its main frame, that the browser hasn't
    // started yet: the page in front is about to go, though `loading` doesn't say so yet. Until
    // the page is attached its first load is still to come.
    bool navigationPending() const { return !attached_ || loadsAsked_ > 0 || requested_.isActive(); }
    AgentDemoBank& bank() { return *hooks_.bank; }

signals:
    void changed();
    // Every step as it is logged.
    void stepLogged(const TriggerStep& step);
    // An announcement for assistive technology.
    void announce(const QString& text);
    // Emitted once the page is attached and the start address was asked for.
    void ready();

private:
    struct Download {
        std::string guid;
        std::string suggested;
        std::string frame;
        QUrl url;
        std::optional<std::string> mime;
        std::optional<QUrl> source;
        agentrules::DownloadKind kind = agentrules::DownloadKind::other;
        bool refused = false;
    };

    void onEvent(const QString& method, const nlohmann::json& params, const QString& session);
    void callInAgentWorld(nlohmann::json call, std::function<void(const nlohmann::json& value)> done, bool ask);
    void attach(const std::string& target);
    void configurePage();
    void followAppearance();
    void syncState(std::function<void()> then = {});
    void setLoadError(std::optional<QString> error);
    void pageFinished();

    void requestPaused(const nlohmann::json& params);
    void demoRequest(const nlohmann::json& params, const QUrl& shown);
    enum class ResponseFate { shown, download, asDownload, refused };
    // What a file response becomes; notes its type for the download it turns into.
    ResponseFate responseFate(const QUrl& url, int status, const nlohmann::json& headers, bool mainFrame);
    void navigationRequest(const nlohmann::json& params);
    void navigationResponse(const nlohmann::json& params);
    void dialogOpening(const nlohmann::json& params);
    void windowOpen(const nlohmann::json& params);
    void bindingCalled(const nlohmann::json& params);

    void downloadWillBegin(const nlohmann::json& params);
    void downloadProgress(const nlohmann::json& params);
    void cancelDownload(const std::string& guid);
    void downloadFinished(Download download, const std::filesystem::path& received);
    void acceptSessionDownload(const std::filesystem::path& file, const std::optional<std::string>& mime,
                               const std::optional<QUrl>& source);
    bool shouldKeep(const std::filesystem::path& file, const std::optional<QUrl>& source);
    void fileDownload(const std::filesystem::path& file, const std::optional<std::string>& mime,
                      const std::optional<QUrl>& source);
    void sendToLibrary(const std::filesystem::path& file, const std::string& name, const std::optional<QUrl>& source);

    bool running() const;
    bool allowed(const QUrl& url) const;
    std::optional<QUrl> downloadSource(const QUrl& response) const;

    AgentSessionHooks hooks_;
    std::filesystem::path profile_;
    std::filesystem::path received_;
    DevToolsPipe pipe_;
    std::string target_;
    std::string session_;
    std::string mainFrame_;
    bool closed_ = false;
    bool secureState_ = false;
    bool toldUnreadable_ = false;
    // The document whose finished load was logged last.
    std::string finishedLoader_;
    // The address and text of the failure told last, while no page has loaded since.
    std::string lastFailure_;
    std::set<std::int64_t> blankEntries_;
    std::vector<std::int64_t> history_;
    int historyIndex_ = -1;
    std::string lastWindowOpen_;
    // Main-frame documents asked for, by network request, to tell their failures.
    std::map<std::string, QUrl> documents_;
    // What the last file responses said of themselves, by address, for the downloads they become.
    std::map<std::string, std::string> responseTypes_;
    std::map<std::string, Download> active_;
    // The agent's script world in the main frame's document, once the browser has told of it.
    std::optional<std::int64_t> agentContext_;
    // Loads whose command hasn't been answered; the browser answers once the load has started.
    int loadsAsked_ = 0;
    // Set once the page is attached and configured; a load asked for before waits in firstLoad_.
    bool attached_ = false;
    std::optional<QUrl> firstLoad_;
    // Runs from the page's request for a navigation until the browser starts it; a request the
    // browser never starts (an address it hands to another program) lets go when it runs out.
    QTimer requested_;
};

} // namespace qor
