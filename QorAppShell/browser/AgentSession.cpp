/*
 * Drives one browser process over a DevTools pipe for an agent or a person, and turns what the
 * browser reports into session state, logged steps and files for the library. The constructor
 * starts the browser; the first page target is attached and configured, and only then does the
 * first address load. After that onEvent routes each report: paused requests are let through,
 * refused or turned into downloads, finished pages are logged, and downloads pass size, origin and
 * type checks before import. Replies arrive later through callbacks, so the state is rebuilt from
 * the browser's answers rather than assumed. While a run is going its allow list decides what
 * loads; otherwise the person is asked.
 */
#include "browser/AgentSession.h"

#include "appearance/AppStyle.h"
#include "browser/EngineFields.h"
#include "browser/PageScripts.h"
#include "browser/SiteProfiles.h"
#include "mail/StagingFolders.h"

#include <platform/SecretService.h>
#include <theme/Theme.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>

#include <regex>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

// The process environment as POSIX provides it, which has to be declared by hand.
// currentEnvironment copies it for the browser.
extern char** environ;

namespace qor {

namespace fs = std::filesystem;
using agentrules::DownloadKind;
using agentrules::stepAddress;
using nlohmann::json;

namespace {

// The isolated script world that the recorder, its bindings and the evaluated scripts share.
// Contexts are recognised by this name when the browser reports them, so each place that names the
// world has to use this constant.
constexpr const char* agentWorld = "quorrel.agent";
// The empty page a shown browser opens on, before the start address: as an app window it shows
// the page alone, without its own tabs and address bar.
constexpr const char* emptyPage = "data:text/html,";
// How long after a click a download still counts as asked for.
constexpr auto clickWindow = std::chrono::seconds(30);
// How long a navigation the page asked for may take to start.
constexpr auto requestedNavigationLimit = std::chrono::seconds(10);

// Changes ASCII letters only and ignores the locale, which is enough for header names, media types
// and file extensions. Bytes of UTF-8 characters pass through untouched.
std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The name must be given in lower case, since only the entry's side is lowered. The first match
// wins when a header is repeated.
std::optional<std::string> header(const json& headers, const std::string& name) {
    if (!headers.is_array()) return std::nullopt;
    for (const json& entry : headers)
        if (lower(engine::text(entry, "name")) == name) return engine::text(entry, "value");
    return std::nullopt;
}

std::optional<std::string> mimeOf(const std::optional<std::string>& contentType) {
    if (!contentType) return std::nullopt;
    // Without a semicolon find gives npos and substr takes the whole text. " Text/HTML ;
    // charset=utf-8" is cut to " Text/HTML ", then trimmed and lowered to "text/html"; a blank
    // type counts as none.
    std::string type = contentType->substr(0, contentType->find(';'));
    const auto first = type.find_first_not_of(" \t");
    if (first == std::string::npos) return std::nullopt;
    return lower(type.substr(first, type.find_last_not_of(" \t") - first + 1));
}

// What the browser shows in a page by itself; anything else arriving in the main frame is a file.
bool showable(const std::optional<std::string>& mime) {
    // A response that names no type is left for the browser to judge.
    if (!mime) return true;
    // PDF is absent on purpose of the rule: in the main frame it counts as a file, and
    // responseFate then makes a download of it.
    static const std::set<std::string> shown{"text/html",    "application/xhtml+xml", "text/plain",
                                             "text/xml",     "application/xml",       "application/json",
                                             "text/css",     "text/javascript",       "application/javascript",
                                             "image/svg+xml"};
    return shown.contains(*mime) || mime->starts_with("image/") || mime->starts_with("video/") ||
           mime->starts_with("audio/");
}

// The browser's network error code, in the words a person reads.
QString describeLoadError(const std::string& code) {
    static const std::map<std::string, QString> texts{
        {"net::ERR_NAME_NOT_RESOLVED", "A server with the specified hostname could not be found."},
        {"net::ERR_CONNECTION_REFUSED", "Could not connect to the server."},
        {"net::ERR_CONNECTION_RESET", "The network connection was lost."},
        {"net::ERR_CONNECTION_CLOSED", "The network connection was lost."},
        {"net::ERR_EMPTY_RESPONSE", "The server sent nothing back."},
        {"net::ERR_INTERNET_DISCONNECTED", "The Internet connection appears to be offline."},
        {"net::ERR_ADDRESS_UNREACHABLE", "Could not connect to the server."},
        {"net::ERR_TIMED_OUT", "The request timed out."},
        {"net::ERR_CONNECTION_TIMED_OUT", "The request timed out."},
        {"net::ERR_TOO_MANY_REDIRECTS", "Too many redirects occurred trying to open the page."},
        {"net::ERR_UNSAFE_PORT", "Not allowed to use restricted network port."},
    };
    const auto found = texts.find(code);
    if (found != texts.end()) return found->second;
    // Certificate and TLS failures have many codes, so they are matched by prefix after the exact
    // table: "net::ERR_CERT_DATE_INVALID" lands here. Any other unlisted code is shown as it is in
    // the general sentence below.
    if (code.starts_with("net::ERR_CERT_") || code.starts_with("net::ERR_SSL_"))
        return "The certificate for this server is invalid.";
    return QString("The page couldn't be loaded (%1).").arg(QString::fromStdString(code));
}

// Runs a modal box and returns only once it is answered. Closing the box counts as Discard,
// because only the Keep button itself gives true.
bool askToKeepDownload(const fs::path& file, const std::optional<QUrl>& source) {
    const QString host = source ? source->host(QUrl::FullyEncoded) : QString();
    QMessageBox box(QMessageBox::Question, "", "Add this file from " + (host.isEmpty() ? "this page" : host) + "?");
    box.setInformativeText(QString::fromStdString(file.filename().string()) +
                           " arrived without you clicking for it on the site you opened. Keep it only if you "
                           "expected it.");
    QPushButton* keep = box.addButton("Keep", QMessageBox::AcceptRole);
    box.addButton("Discard", QMessageBox::RejectRole);
    box.exec();
    return box.clickedButton() == keep;
}

bool showPageDialog(const QString& heading, const QString& message, bool confirm) {
    QMessageBox box(QMessageBox::NoIcon, "", heading);
    box.setInformativeText(message);
    QPushButton* ok = box.addButton("OK", QMessageBox::AcceptRole);
    if (confirm) box.addButton("Cancel", QMessageBox::RejectRole);
    box.exec();
    return box.clickedButton() == ok;
}

bool imageToPDF(const fs::path& picture, const fs::path& pdf) {
    const QImage image(QString::fromStdString(picture.string()));
    if (image.isNull()) return false;
    QPdfWriter writer(QString::fromStdString(pdf.string()));
    // At 72 dots per inch one device unit is one point, so a picture of 800 by 600 pixels fills a
    // page of 800 by 600 points. Without the zero margins below, the drawing area would be smaller
    // than the page.
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QSizeF(image.width(), image.height()), QPageSize::Point));
    writer.setPageMargins(QMarginsF());
    QPainter painter;
    if (!painter.begin(&writer)) return false;
    painter.drawImage(QRectF(0, 0, image.width(), image.height()), image);
    return painter.end();
}

std::vector<std::string> currentEnvironment() {
    std::vector<std::string> out;
    // The list ends at a null pointer; the first test also covers an environment that was cleared
    // altogether.
    for (char** variable = environ; variable && *variable; ++variable) out.emplace_back(*variable);
    return out;
}

// The demo bank's pages load from a reserved host; what the session shows, logs and checks are
// the bank's own addresses.
QUrl shownAddress(const QUrl& engine) { return demoShownAddress(engine).value_or(engine); }

// The way back from shownAddress: the bank's scheme is turned into the reserved host the browser
// can load, and other addresses pass unchanged.
std::string engineText(const QUrl& shown) {
    const QUrl engine = shown.scheme().toLower() == QLatin1String(demoBankScheme) ? demoEngineAddress(shown) : shown;
    return engine.toString(QUrl::FullyEncoded).toStdString();
}

// The same response headers, now asking the browser to save what they announce.
json attachmentHeaders(const json& headers) {
    json changed = json::array();
    // An existing disposition such as "inline" is dropped rather than joined by a second one, so
    // that the browser finds a single answer. Names are compared in lower case but copied as they
    // came.
    for (const json& entry : headers)
        if (entry.is_object() && lower(engine::text(entry, "name")) != "content-disposition")
            changed.push_back({{"name", engine::text(entry, "name")}, {"value", engine::text(entry, "value")}});
    changed.push_back({{"name", "Content-Disposition"}, {"value", "attachment"}});
    return changed;
}

// The browser names each download by a UUID, and its file by that name in the session's folder;
// a name of any other form is never joined into a path.
bool isDownloadID(const std::string& guid) {
    static const std::regex form("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$");
    return std::regex_match(guid, form);
}

void removeQuietly(const fs::path& file) {
    // With an error code, remove doesn't throw when the file is missing or can't be deleted;
    // callers use this for files that may not have been written yet.
    std::error_code ignored;
    fs::remove(file, ignored);
}

} // namespace

// The Chromium sandbox refuses to run as root, so this is told before anything is started. A
// launch that asks for no sandbox passes.
void requireSandboxFor(const BrowserLaunch& launch) {
    if (launch.sandbox && ::geteuid() == 0) throw std::runtime_error(rootSandboxMessage);
}

void requireBrowserKeyring() {
    try {
        // The value looked up is of no interest; the call only finds out whether the keyring
        // service answers. Errors of another kind are swallowed, since the service was there to
        // give them.
        SecretService::lookup("com.tarnwicklabs.quorreldocs.browser", "keyring");
    } catch (const SecretServiceError& error) {
        if (error.kind == SecretServiceError::Kind::unavailable) throw std::runtime_error(noKeyringMessage);
    }
}

// The order matters: the hooks get their defaults and the sandbox check may throw before any
// folder is made; the pipe's signals are connected before the browser starts, so that its first
// events are heard.
AgentSession::AgentSession(std::string title, std::optional<std::int64_t> site, const QUrl& start,
                           AgentSessionHooks hooks, BrowserLaunch launch, QObject* parent)
    : QObject(parent), title(std::move(title)), site(site), start(start), address(start.toString()),
      hooks_(std::move(hooks)) {
    // Active between a page's request to navigate and the start of that navigation. If nothing
    // starts in time, the timeout emits changed so that whoever waits looks again.
    requested_.setSingleShot(true);
    requested_.setInterval(requestedNavigationLimit);
    connect(&requested_, &QTimer::timeout, this, &AgentSession::changed);
    // These three hooks get a default and are called without a check later. The others stay
    // optional and are tested where they are used.
    if (!hooks_.keepAsk) hooks_.keepAsk = askToKeepDownload;
    if (!hooks_.pageDialog) hooks_.pageDialog = showPageDialog;
    if (!hooks_.bank) hooks_.bank = std::make_shared<AgentDemoBank>(AgentDemoBank::Options{}, true);
    requireSandboxFor(launch);
    // The profile is chosen by the host of the start address and stays the same wherever the page
    // goes afterwards.
    profile_ = SiteProfiles::folder(agentrules::siteDataStoreID(start.host(QUrl::FullyEncoded).toStdString()));
    SiteProfiles::keepOnlySignIns(profile_);
    // Each session receives into a folder with a name of its own, which the destructor can
    // therefore remove whole.
    received_ = browserDownloadsFolder() / QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    fs::create_directories(received_);

    std::vector<std::string> arguments{
        "--user-data-dir=" + profile_.string(), "--no-first-run", "--no-default-browser-check",
        // The cookie key lives in the Secret Service.
        "--password-store=gnome-libsecret", "--disable-sync", "--disable-background-networking",
        "--disable-component-update", "--disable-default-apps", "--disable-extensions",
        "--disable-features=Translate,MediaRouter", "--window-size=1024,720"};
    if (launch.headless) arguments.push_back("--headless=new");
    if (!launch.sandbox) arguments.push_back("--no-sandbox");
    arguments.insert(arguments.end(), launch.extraArguments.begin(), launch.extraArguments.end());
    // As an app window the browser shows the page alone, without its own tabs and address bar.
    arguments.push_back(launch.headless ? std::string("about:blank") : std::string("--app=") + emptyPage);
    connect(&pipe_, &DevToolsPipe::event, this, &AgentSession::onEvent);
    connect(&pipe_, &DevToolsPipe::ended, this, [this] {
        // close() sets the flag before it shuts the pipe, so an end that the session brought about
        // itself isn't logged as a failure.
        if (closed_) return;
        const std::string why = pipe_.failure().empty() ? std::string("The page stopped working") : pipe_.failure();
        logStep(TriggerStep::Kind::failed, stepAddress(currentURL()).value_or(""), why);
        if (running()) runner->fail("The page stopped working. Reload it and try again.");
    });
    // Told once a session: a browser that sends what can't be read tends to go on sending it.
    connect(&pipe_, &DevToolsPipe::unreadable, this, [this](const QString& what) {
        if (closed_ || std::exchange(toldUnreadable_, true)) return;
        logStep(TriggerStep::Kind::failed, stepAddress(currentURL()).value_or(""), what.toStdString());
    });
    pipe_.start(launch.program, arguments, currentEnvironment());
    // Under "allowAndName" the browser saves each file under the download's id, not the name the
    // site suggests; received_ / guid relies on that. The events must be switched on here for
    // downloadWillBegin and downloadProgress to be called.
    pipe_.send("Browser.setDownloadBehavior",
               {{"behavior", "allowAndName"}, {"downloadPath", received_.string()}, {"eventsEnabled", true}});
    // Discovery also reports targets that exist already, and the report of the first page is what
    // leads to attach.
    pipe_.send("Target.setDiscoverTargets", {{"discover", true}});
}

AgentSession::~AgentSession() {
    // The browser's pipe is closed before the folder it saves into is removed.
    close();
    std::error_code ignored;
    fs::remove_all(received_, ignored);
}

// Sends to the attached page by its session id. browserCommand leaves the id empty and so
// addresses the browser as a whole.
void AgentSession::command(const std::string& method, const json& params, DevToolsPipe::Reply reply) {
    pipe_.send(method, params, session_, std::move(reply));
}

void AgentSession::browserCommand(const std::string& method, const json& params, DevToolsPipe::Reply reply) {
    pipe_.send(method, params, {}, std::move(reply));
}

// Events without a session id come from the browser itself and deal with targets and downloads;
// the rest come from the attached page. The frame checks matter because pages in sub-frames send
// the same events as the main one.
void AgentSession::onEvent(const QString& method, const json& params, const QString& sessionText) {
    const std::string name = method.toStdString();
    if (sessionText.isEmpty()) {
        if (name == "Target.targetCreated") {
            const json& info = engine::object(params, "targetInfo");
            if (engine::text(info, "type") != "page") return;
            const std::string opener = engine::text(info, "openerId");
            // The first page without an opener becomes the session's page. Once target_ is set, a
            // later one without an opener matches neither test and is left alone.
            if (target_.empty() && opener.empty()) return attach(engine::text(info, "targetId"));
            if (opener == target_) {
                // A new window: its address loads here instead, and the window goes.
                const std::string url = engine::text(info, "url");
                // The same window can be reported here and by Page.windowOpen. Whichever comes
                // first notes the address, and the second report then finds it and loads nothing.
                if (!url.empty() && url != "about:blank" && url != lastWindowOpen_) {
                    lastWindowOpen_ = url;
                    command("Page.navigate", {{"url", url}});
                }
                pipe_.send("Target.closeTarget", {{"targetId", engine::text(info, "targetId")}});
            }
            return;
        }
        if (name == "Browser.downloadWillBegin") return downloadWillBegin(params);
        if (name == "Browser.downloadProgress") return downloadProgress(params);
        return;
    }
    if (sessionText.toStdString() != session_) return;
    const std::string frame = engine::text(params, "frameId");
    if (name == "Fetch.requestPaused") return requestPaused(params);
    if (name == "Page.frameStartedLoading" && frame == mainFrame_) {
        // The navigation has started, so the wait for a requested one is over, and the error of
        // the previous address no longer applies.
        loading = true;
        requested_.stop();
        setLoadError(std::nullopt);
        return syncState();
    }
    if (name == "Page.frameStoppedLoading" && frame == mainFrame_) {
        loading = false;
        requested_.stop();
        // Told at once: a run waiting for the page goes on while the session logs it.
        emit changed();
        return pageFinished();
    }
    // Only sub-frames carry a parentId, so its absence marks the main frame.
    if (name == "Page.frameNavigated" && !engine::has(engine::object(params, "frame"), "parentId")) {
        // A page taken back from the cache loads no more; its agent references go as they would
        // with any navigation.
        if (engine::text(params, "type") != "BackForwardCacheRestore") return syncState();
        evaluate("window.qorRefs = undefined;", json::object(), [](const json&) {});
        return pageFinished();
    }
    // Several events can report the end of one document; pageFinished sorts out the repeats by
    // loader.
    if (name == "Page.loadEventFired") return pageFinished();
    if (name == "Page.frameRequestedNavigation") {
        const std::string reason = engine::text(params, "reason");
        // Links and forms count as a click in whichever frame they were used, as downloads often
        // start from a sub-frame. The time feeds the check in shouldKeep.
        if (reason == "anchorClick" || reason == "formSubmissionGet" || reason == "formSubmissionPost")
            clickedAt = std::chrono::steady_clock::now();
        // Told before the answer to the script that clicked: a run never looks at the page that
        // is about to go.
        if (frame == mainFrame_ && engine::text(params, "disposition") == "currentTab") requested_.start();
        return;
    }
    if (name == "Page.navigatedWithinDocument" && frame == mainFrame_) {
        // A move within the document, such as to "#terms", loads nothing, so no loading event
        // would end the wait.
        if (requested_.isActive()) {
            requested_.stop();
            emit changed();
        }
        return;
    }
    if (name == "Page.javascriptDialogOpening") return dialogOpening(params);
    if (name == "Page.windowOpen") return windowOpen(params);
    if (name == "Runtime.bindingCalled") return bindingCalled(params);
    if (name == "Runtime.executionContextCreated") {
        const json& described = engine::object(params, "context");
        const json& context = engine::object(described, "auxData");
        // Contexts of sub-frames are passed over; agentContext_ must point into the main frame,
        // where scripts are evaluated.
        if (engine::text(context, "frameId") != mainFrame_) return;
        // The browser may commit a page in a new process before it has the new-document script
        // there, and that page would record nothing: each new main-frame document gets the
        // recorder, which runs once per document.
        if (engine::flag(context, "isDefault"))
            evaluate(PageScripts::recorderScript(), json::object(), [](const json&) {});
        else if (engine::text(described, "name") == agentWorld)
            agentContext_ = engine::integer(described, "id");
        return;
    }
    if (name == "Runtime.executionContextDestroyed") {
        // Compared first, because contexts of other frames and worlds are destroyed too. With no
        // context known the comparison is false.
        if (agentContext_ == engine::integer(params, "executionContextId")) agentContext_.reset();
        return;
    }
    if (name == "Runtime.executionContextsCleared") {
        agentContext_.reset();
        return;
    }
    if (name == "Network.requestWillBeSent") {
        // A later failure names only the request id, so the address is kept under it. A redirect
        // keeps its id, and the entry then holds the address it led to.
        if (engine::text(params, "type") == "Document" && frame == mainFrame_)
            documents_[engine::text(params, "requestId")] =
                shownAddress(QUrl(QString::fromStdString(engine::text(engine::object(params, "request"), "url"))));
        return;
    }
    if (name == "Network.loadingFinished") {
        documents_.erase(engine::text(params, "requestId"));
        return;
    }
    if (name == "Network.loadingFailed") {
        const auto found = documents_.find(engine::text(params, "requestId"));
        // Failures of pictures, scripts and sub-frames end here, since only main-frame documents
        // were noted.
        if (found == documents_.end()) return;
        // Copied, because erasing the entry destroys the address that found refers to.
        const QUrl failed = found->second;
        documents_.erase(found);
        const std::string code = engine::text(params, "errorText");
        // A cancelled load, or one that a policy stopped, leaves no trace.
        if (engine::flag(params, "canceled") || code == "net::ERR_ABORTED" || code == "net::ERR_BLOCKED_BY_CLIENT")
            return;
        const QString description = describeLoadError(code);
        // As the address field shows it: the address that didn't load.
        address = failed.toString();
        setLoadError(description);
        // The browser may try a failed address again by itself; the same failure is told once
        // until a page loads or the person asks again.
        const std::string failure = address.toStdString() + "\n" + description.toStdString();
        if (lastFailure_ == failure) return;
        lastFailure_ = failure;
        emit announce("The page didn't load. " + description);
        logStep(TriggerStep::Kind::failed, stepAddress(failed).value_or(""), description.toStdString());
        return;
    }
    if (name == "Security.visibleSecurityStateChanged") {
        // One half of the secure mark; syncState also wants the shown address to be https.
        secureState_ = engine::text(engine::object(params, "visibleSecurityState"), "securityState") == "secure";
        return syncState();
    }
    if (name == "Inspector.targetCrashed") {
        logStep(TriggerStep::Kind::failed, stepAddress(currentURL()).value_or(""), "The page stopped working");
        // The run is failed at once, as no load event will come from a page that has crashed.
        if (running()) runner->fail("The page stopped working. Reload it and try again.");
        return;
    }
}

void AgentSession::attach(const std::string& target) {
    // Set before the browser answers, so that a second page reported meanwhile isn't attached as
    // well. The target's id serves as the main frame's id until the frame tree gives it.
    target_ = target;
    mainFrame_ = target;
    // With "flatten" the page's messages share the one pipe and are told apart by session id,
    // which is what onEvent compares.
    pipe_.send("Target.attachToTarget", {{"targetId", target}, {"flatten", true}}, {},
               [this](const json& result, const std::string& error) {
                   if (!error.empty()) return;
                   session_ = engine::text(result, "sessionId");
                   configurePage();
               });
}

// Commands go out in this order, and the first load waits for the answer to the last of them. The
// request rules, the recorder and the bindings have therefore been sent before any site is opened.
void AgentSession::configurePage() {
    command("Page.enable", json::object());
    command("Runtime.enable", json::object());
    command("Network.enable", json::object());
    command("Security.enable", json::object());
    command("Inspector.enable", json::object());
    // The first pattern pauses everything asked of the bank's host, down to pictures and styles.
    // The other two pause documents of any site twice, before sending and when the response
    // headers are in; a picture from another site isn't paused.
    command("Fetch.enable",
            {{"patterns",
              json::array({{{"urlPattern", "https://*quorrel-demo.invalid/*"}, {"requestStage", "Request"}},
                           {{"urlPattern", "*"}, {"resourceType", "Document"}, {"requestStage", "Request"}},
                           {{"urlPattern", "*"}, {"resourceType", "Document"}, {"requestStage", "Response"}}})}});
    followAppearance();
    connect(&AppearanceNotifier::shared(), &AppearanceNotifier::changed, this, &AgentSession::followAppearance,
            Qt::UniqueConnection);
    // The recorder runs in the isolated world, and both bindings below exist only there. Scripts
    // of the page itself share its document but not these functions.
    command("Page.addScriptToEvaluateOnNewDocument",
            {{"source", PageScripts::recorderScript()}, {"worldName", agentWorld}});
    command("Runtime.addBinding", {{"name", PageScripts::recorderHandler}, {"executionContextName", agentWorld}});
    command("Runtime.addBinding", {{"name", PageScripts::clickHandler}, {"executionContextName", agentWorld}});
    command("Page.getFrameTree", json::object(), [this](const json& result, const std::string& error) {
        if (error.empty())
            mainFrame_ = engine::text(engine::object(engine::object(result, "frameTree"), "frame"), "id", mainFrame_);
    });
    // The blank page the browser starts on is no page to go back to.
    command("Page.getNavigationHistory", json::object(), [this](const json& result, const std::string& error) {
        if (error.empty())
            for (const json& entry : engine::array(result, "entries"))
                blankEntries_.insert(engine::integer(entry, "id"));
        // From here load() sends its address to the browser instead of keeping it. An address
        // asked for before this moment takes the place of the start address and is used once.
        attached_ = true;
        load(std::exchange(firstLoad_, std::nullopt).value_or(start));
        emit ready();
    });
}

// Pages that offer a dark style show it while the application is dark, as in the person's own
// browser on a dark desktop.
void AgentSession::followAppearance() {
    // Sent as an emulated media feature, so an open page restyles itself without a reload. It runs
    // once at setup and again whenever the appearance changes.
    const char* scheme = Theme::currentAppearance().dark ? "dark" : "light";
    command("Emulation.setEmulatedMedia",
            {{"features", json::array({{{"name", "prefers-color-scheme"}, {"value", scheme}}})}});
}

// Asks for the browser's history and rebuilds address, title, security and the back and forward
// flags from it. changed goes out at once for what the caller has just set, and again with the
// answer if anything differs. The continuation runs even when the command failed, so steps that
// hang on it aren't lost.
void AgentSession::syncState(std::function<void()> then) {
    command("Page.getNavigationHistory", json::object(),
            [this, then = std::move(then)](const json& result, const std::string& error) {
                if (error.empty()) {
                    history_.clear();
                    historyIndex_ = -1;
                    QString url;
                    QString heading;
                    // Indexes in the answer count the blank entry, those in history_ don't. With
                    // entries blank, A and B and a current index of 1, history_ becomes A and B
                    // and historyIndex_ is 0: forward is possible, back isn't.
                    const std::int64_t current = engine::integer(result, "currentIndex", -1);
                    const json& entries = engine::array(result, "entries");
                    for (std::size_t i = 0; i < entries.size(); ++i) {
                        const json& entry = entries[i];
                        // The browser may reuse the blank entry for the first page, and may not
                        // have listed that entry yet when the session asked for it.
                        const std::string entryURL = engine::text(entry, "url");
                        if ((i == 0 || blankEntries_.contains(engine::integer(entry, "id"))) &&
                            (entryURL == "about:blank" || entryURL == emptyPage))
                            continue;
                        if (static_cast<std::int64_t>(i) == current) {
                            // The size before the entry is added below is the index it will get.
                            historyIndex_ = static_cast<int>(history_.size());
                            const QUrl engineURL(QString::fromStdString(engine::text(entry, "url")));
                            url = shownAddress(engineURL).toString();
                            heading = QString::fromStdString(engine::text(entry, "title"));
                            // The title of a page without one is its address.
                            if (heading == engineURL.toString() ||
                                heading == engineURL.toString(QUrl::RemoveScheme).mid(2))
                                heading.clear();
                        }
                        history_.push_back(engine::integer(entry, "id"));
                    }
                    const bool back = historyIndex_ > 0;
                    const bool forward = historyIndex_ >= 0 && historyIndex_ + 1 < static_cast<int>(history_.size());
                    const bool safe = QUrl(url).scheme() == "https" && secureState_;
                    // Worked out before the fields are overwritten below, as it compares them with
                    // the new values.
                    const bool differs = back != canGoBack || forward != canGoForward || safe != secure ||
                                         (!url.isEmpty() && url != address) || heading != pageTitle;
                    canGoBack = back;
                    canGoForward = forward;
                    secure = safe;
                    pageTitle = heading;
                    // No address comes out while the current entry is the blank one; the session
                    // then keeps the address it was showing.
                    if (!url.isEmpty()) address = url;
                    if (differs) emit changed();
                }
                if (then) then();
            });
    // Sent without waiting for the answer, for the sake of fields such as loading that the caller
    // changed.
    emit changed();
}

// A page is finished at its load event, when it comes back from the cache, or when its frame stops
// loading (the browser doesn't tell every first load); each document once, by its loader. A
// navigation that became a download leaves the document as it was, and the browser's own error
// page for an address that didn't load is no page.
void AgentSession::pageFinished() {
    command("Page.getFrameTree", json::object(), [this](const json& tree, const std::string&) {
        const json& frame = engine::object(engine::object(tree, "frameTree"), "frame");
        const std::string loader = engine::text(frame, "loaderId");
        if (loader.empty() || loader == finishedLoader_ || frame.contains("unreachableUrl")) return syncState();
        // Noted before the next command goes out, so that a second event for the same document,
        // arriving while the title is fetched, is dropped above.
        finishedLoader_ = loader;
        lastFailure_.clear();
        syncState([this, loader] {
            const auto log = [this](const std::string& title) {
                logStep(TriggerStep::Kind::navigation, stepAddress(currentURL()).value_or(""),
                        title.empty() ? "Loaded" : title);
                // Told last, once address and title belong to the new page and its step has been
                // logged.
                if (runner) runner->pageLoaded();
            };
            if (!pageTitle.isEmpty()) return log(pageTitle.toStdString());
            // The browser's history learns a title from the page after the load event, later on a
            // busy machine: the document has it already.
            evaluate("return document.title;", json::object(), [this, loader, log](const json& title) {
                // Another page may have finished while the script ran; its title would otherwise
                // be logged against the wrong document.
                if (loader != finishedLoader_) return;
                log(title.is_string() ? QString::fromStdString(title.get<std::string>()).simplified().toStdString()
                                      : std::string());
            });
        });
    });
}

void AgentSession::setLoadError(std::optional<QString> error) {
    // Stays quiet when nothing changes, since it is called with each start of loading.
    if (loadError == error) return;
    loadError = std::move(error);
    emit changed();
}

// Loads what is in the address field. False means the text couldn't be read as an address; nothing
// is loaded and the field keeps its text.
bool AgentSession::go() {
    const QString typed = address.trimmed();
    // The bank's scheme is handled first, apart from the rules for web addresses. It needs a host,
    // so the scheme and slashes alone are turned down.
    if (typed.toLower().startsWith(QLatin1String(demoBankScheme) + QLatin1String("://"))) {
        const QUrl demo(typed, QUrl::StrictMode);
        if (!demo.isValid() || demo.host().isEmpty()) return false;
        load(demo);
        return true;
    }
    const auto url = agentrules::normalizedWebAddress(address);
    if (!url) return false;
    load(*url);
    return true;
}

void AgentSession::load(const QUrl& url) {
    lastFailure_.clear();
    // Until the page is attached a load has nowhere to go: the last one asked for loads in place of
    // the start address.
    if (!attached_) {
        firstLoad_ = url;
        return;
    }
    // Counts navigations sent but not yet answered. The answer takes one off whether it succeeded
    // or not, so a failed command doesn't leave the count raised.
    ++loadsAsked_;
    command("Page.navigate", {{"url", engineText(url)}}, [this](const json&, const std::string&) {
        --loadsAsked_;
        emit changed();
    });
}

void AgentSession::goBack() {
    // history_ leaves out the blank start entry, so going back stops at the first real page. An
    // index of 0 or -1 does nothing.
    if (historyIndex_ > 0) command("Page.navigateToHistoryEntry", {{"entryId", history_[historyIndex_ - 1]}});
}

void AgentSession::goForward() {
    if (historyIndex_ >= 0 && historyIndex_ + 1 < static_cast<int>(history_.size()))
        command("Page.navigateToHistoryEntry", {{"entryId", history_[historyIndex_ + 1]}});
}

void AgentSession::reload() {
    // Asking again makes the same failure worth telling again.
    lastFailure_.clear();
    command("Page.reload", json::object());
}

void AgentSession::stopLoading() { command("Page.stopLoading", json::object()); }

void AgentSession::close() {
    if (closed_) return;
    // Set first, so that a second call returns and the events set off by closing are ignored.
    closed_ = true;
    // The run is stopped and the downloads are cancelled while the pipe can still carry commands.
    if (runner) runner->stop();
    command("Page.stopLoading", json::object());
    for (const auto& [guid, download] : active_) {
        pipe_.send("Browser.cancelDownload", {{"guid", guid}});
        // active_ holds only ids that passed isDownloadID, so joining them into a path is within
        // the rule.
        removeQuietly(received_ / guid);
    }
    active_.clear();
    pipe_.close();
    // Follows the closing of the pipe, when the session has no more commands to send to the
    // browser that uses this profile.
    SiteProfiles::forgetPages(profile_);
}

// A runner in any other phase, such as one that is stopped, doesn't count; the person's rules then
// apply.
bool AgentSession::running() const { return runner && runner->phase() == SessionRunner::Phase::running; }

// Without a runner this is false, so callers ask running() first. The address is turned into its
// shown form, so a bank page is matched by the bank's own address and not by the reserved host.
bool AgentSession::allowed(const QUrl& url) const {
    return runner && runner->allow().allows(std::optional<QUrl>(shownAddress(url)));
}

std::optional<QUrl> AgentSession::currentURL() const {
    if (address.isEmpty()) return std::nullopt;
    return QUrl(address);
}

std::optional<QUrl> AgentSession::downloadSource(const QUrl& response) const {
    const QString scheme = response.scheme().toLower();
    // Such addresses name no site, so the file is credited to the page that made it.
    if (scheme == "blob" || scheme == "data") return currentURL();
    if (response.isEmpty()) return std::nullopt;
    return response;
}

void AgentSession::logStep(TriggerStep::Kind kind, const std::string& detail, const std::string& result,
                           std::optional<std::string> sha256) {
    TriggerStep step;
    // Seconds since the epoch with the milliseconds as a fraction: 1500 ms is stored as 1.5.
    step.at = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    step.kind = kind;
    step.detail = detail;
    step.result = result;
    step.sha256 = std::move(sha256);
    steps.push_back(step);
    // The driver is named only during a run; a step logged at any other time belongs to the
    // person. Storing comes before the signals, so listeners find the step already kept.
    if (hooks_.storeStep) hooks_.storeStep(step, running() ? runner->driver() : "person");
    emit stepLogged(step);
    emit changed();
}

// Wraps the body in a function and runs it in the agent's world of the main frame. A body may
// return a promise, which is waited for; done gets the plain value.
void AgentSession::evaluate(const std::string& body, const json& arguments, std::function<void(const json&)> done) {
    std::string names;
    json values = json::array();
    // One loop builds names and values, which keeps them in step. The argument "ref" with value 5
    // gives "function(ref) {" and a list holding 5, so values travel as data and needn't be
    // escaped into the script.
    for (const auto& [key, value] : arguments.items()) {
        names += (names.empty() ? "" : ", ") + key;
        values.push_back({{"value", value}});
    }
    callInAgentWorld({{"functionDeclaration", "function(" + names + ") {\n" + body + "\n}"},
                      {"arguments", values},
                      {"returnByValue", true},
                      {"awaitPromise", true}},
                     std::move(done), false);
}

// The agent's world of the main frame is known from the browser's report of it; until it is, and
// once the one known has gone with its document, it is asked for.
void AgentSession::callInAgentWorld(json call, std::function<void(const json&)> done, bool ask) {
    // A failed command and a script that threw both reach the caller as null, so every caller has
    // to accept null as an answer.
    const auto answer = [done](const json& result, const std::string& failed) {
        if (!failed.empty() || result.contains("exceptionDetails")) return done(nullptr);
        done(engine::any(engine::object(result, "result"), "value"));
    };
    if (!ask && agentContext_) {
        const std::int64_t known = *agentContext_;
        call["executionContextId"] = known;
        // The known context is captured, because agentContext_ may have moved on by the time the
        // answer comes. A failure with the context unchanged is passed on; one after a change is
        // tried again.
        return command("Runtime.callFunctionOn", call,
                       [this, call, done, answer, known](const json& result, const std::string& failed) {
                           // The document went first, and the browser said so before this answer.
                           if (!failed.empty() && agentContext_ != known) return callInAgentWorld(call, done, true);
                           // The repeat above passes ask as true and takes the path below, which
                           // has no repeat of its own: a call is sent at most twice.
                           answer(result, failed);
                       });
    }
    // The id in the answer is used for this call alone; agentContext_ is set by the browser's
    // report of the new context.
    command("Page.createIsolatedWorld", {{"frameId", mainFrame_}, {"worldName", agentWorld}},
            [this, call = std::move(call), done, answer](const json& world, const std::string& error) mutable {
                if (!error.empty()) return done(nullptr);
                call["executionContextId"] = engine::integer(world, "executionContextId");
                command("Runtime.callFunctionOn", call, answer);
            });
}

void AgentSession::requestPaused(const json& params) {
    const QUrl url(QString::fromStdString(engine::text(engine::object(params, "request"), "url")));
    // Tested before the stage, as the bank's requests are answered outright and don't go on to a
    // server.
    if (const auto shown = demoShownAddress(url)) return demoRequest(params, *shown);
    // Only a request paused at its response carries a status or an error reason; without either it
    // hasn't been sent yet.
    if (params.contains("responseStatusCode") || params.contains("responseErrorReason"))
        return navigationResponse(params);
    navigationRequest(params);
}

void AgentSession::navigationRequest(const json& params) {
    const std::string request = engine::text(params, "requestId");
    const QUrl url(QString::fromStdString(engine::text(engine::object(params, "request"), "url")));
    const bool mainFrame = engine::text(params, "frameId") == mainFrame_;
    if (running() && !allowed(url) && mainFrame) {
        // The runner hears of the refusal here. Failing the request as "Aborted" makes
        // Network.loadingFailed pass over it, so it isn't logged again as a page that didn't load.
        runner->blockedNavigation(url);
        command("Fetch.failRequest", {{"requestId", request}, {"errorReason", "Aborted"}});
        return;
    }
    // An unapproved sub-frame page still loads; what it sends as a file does not (see below).
    command("Fetch.continueRequest", {{"requestId", request}});
}

// Decides from the response headers whether a document is a page or a file, before the browser
// acts on it. For files it also notes the type, which downloadWillBegin collects.
AgentSession::ResponseFate AgentSession::responseFate(const QUrl& url, int status, const json& headers,
                                                      bool mainFrame) {
    const auto disposition = header(headers, "content-disposition");
    const auto mime = mimeOf(header(headers, "content-type"));
    const bool attachment = disposition && lower(*disposition).starts_with("attachment");
    bool file = false;
    // A redirect's own headers say nothing of the document it leads to; that one is paused and
    // judged in its turn.
    if (status >= 300 && status < 400)
        file = false;
    else if (!showable(mime) && mainFrame)
        file = true;
    else if (attachment)
        file = true;
    else {
        // Reached by types the browser can show and by any type in a sub-frame. A PDF in a
        // sub-frame becomes a download, while an archive there, unless sent as an attachment, is
        // left to the browser.
        const DownloadKind kind = agentrules::downloadKind(mime, "");
        file = kind == DownloadKind::pdf || kind == DownloadKind::csv;
    }
    if (!file) return ResponseFate::shown;
    // A sub-frame may show an unapproved site during a run but not deliver a file from it.
    // Main-frame addresses were already checked when they were requested.
    if (running() && !mainFrame && !allowed(url)) return ResponseFate::refused;
    // The browser's download event gives no media type, so it is kept under the full engine
    // address until the event arrives.
    if (mime) responseTypes_[url.toString(QUrl::FullyEncoded).toStdString()] = *mime;
    // An attachment is saved by the browser unprompted; anything else needs its headers changed
    // first.
    return attachment ? ResponseFate::download : ResponseFate::asDownload;
}

void AgentSession::navigationResponse(const json& params) {
    const std::string request = engine::text(params, "requestId");
    const QUrl url(QString::fromStdString(engine::text(engine::object(params, "request"), "url")));
    const bool mainFrame = engine::text(params, "frameId") == mainFrame_;
    // Held within range before it is narrowed from 64 bits to int.
    const int status =
        static_cast<int>(std::clamp<std::int64_t>(engine::integer(params, "responseStatusCode"), 0, 999));
    const json& headers = engine::array(params, "responseHeaders");
    switch (responseFate(url, status, headers, mainFrame)) {
    case ResponseFate::shown:
    case ResponseFate::download:
        // At the response stage this lets the response through as it came.
        return command("Fetch.continueRequest", {{"requestId", request}});
    case ResponseFate::refused:
        return command("Fetch.failRequest", {{"requestId", request}, {"errorReason", "Aborted"}});
    case ResponseFate::asDownload:
        // Shown inline by the browser otherwise: the same response, now as a download.
        return command(
            "Fetch.continueResponse",
            {{"requestId", request}, {"responseCode", status}, {"responseHeaders", attachmentHeaders(headers)}},
            [this, request](const json&, const std::string& error) {
                // If the changed response is rejected the request is still paused, and would hang
                // unless it were let go here.
                if (!error.empty()) command("Fetch.continueRequest", {{"requestId", request}});
            });
    }
}

// Every request to the bank's host is answered here from the bank's own pages; none reaches the
// network. Its pages and files pass the same policies as any other site's.
void AgentSession::demoRequest(const json& params, const QUrl& shown) {
    const std::string request = engine::text(params, "requestId");
    const QUrl engineURL(QString::fromStdString(engine::text(engine::object(params, "request"), "url")));
    const bool document = engine::text(params, "resourceType") == "Document";
    const bool mainFrame = engine::text(params, "frameId") == mainFrame_;
    auto refuse = [&] { command("Fetch.failRequest", {{"requestId", request}, {"errorReason", "Aborted"}}); };
    // The same rule as in navigationRequest, applied here because the bank's requests don't get
    // that far. Styles and pictures of an approved page aren't checked.
    if (document && mainFrame && running() && !allowed(shown)) {
        runner->blockedNavigation(shown);
        return refuse();
    }
    const AgentDemoBank::Reply reply = hooks_.bank->reply(shown);
    json headers = json::array();
    for (const auto& [name, value] : AgentDemoBank::responseHeaders(reply))
        headers.push_back({{"name", name}, {"value", value}});
    // A fulfilled request has its response made up on the spot, so the judgement of other sites'
    // responses happens here. It is given the engine address, the one the download event will name
    // when it looks up the type.
    if (document) switch (responseFate(engineURL, reply.status, headers, mainFrame)) {
        case ResponseFate::shown:
        case ResponseFate::download:
            break;
        case ResponseFate::refused:
            return refuse();
        case ResponseFate::asDownload:
            headers = attachmentHeaders(headers);
            break;
        }
    // The protocol takes the body as base64, which also carries binary files intact.
    command("Fetch.fulfillRequest", {{"requestId", request},
                                     {"responseCode", reply.status},
                                     {"responseHeaders", headers},
                                     {"body", reply.body.toBase64().toStdString()}});
}

// The page stands still until its dialog is answered, so each path ends in exactly one answer.
void AgentSession::dialogOpening(const json& params) {
    const std::string type = engine::text(params, "type");
    const QString message = QString::fromStdString(engine::text(params, "message"));
    auto answer = [this](bool accept) { command("Page.handleJavaScriptDialog", {{"accept", accept}}); };
    // Accepting lets the navigation go on. A prompt is declined below, as there is no text to give
    // it.
    if (type == "beforeunload") return answer(true);
    if (type == "prompt") return answer(false);
    // During a run no box is opened, since nobody may be there to answer. A message is logged and
    // accepted; a question is logged as a handoff and declined, so the run doesn't agree to
    // anything for the person.
    if (running()) {
        if (type == "alert") {
            logStep(TriggerStep::Kind::navigation, "Message from the site", message.toStdString());
            return answer(true);
        }
        logStep(TriggerStep::Kind::handoff, "The site asked a question", message.toStdString());
        return answer(false);
    }
    const auto url = currentURL();
    const QString host = url ? url->host(QUrl::FullyEncoded) : QString();
    const bool accepted =
        hooks_.pageDialog(host.isEmpty() ? QString::fromStdString(title) : host, message, type == "confirm");
    // A plain message has nothing to decline, so closing its box counts as accepting too.
    answer(type == "confirm" ? accepted : true);
}

void AgentSession::windowOpen(const json& params) {
    const std::string url = engine::text(params, "url");
    // A window opened without an address is skipped here.
    if (url.empty() || url == "about:blank" || url == lastWindowOpen_) return;
    lastWindowOpen_ = url;
    command("Page.navigate", {{"url", url}});
}

// Receives calls from the recorder script. Clicks are timed whether or not there is a runner;
// recorded actions need one to go to.
void AgentSession::bindingCalled(const json& params) {
    const std::string binding = engine::text(params, "name");
    if (binding == PageScripts::clickHandler) {
        clickedAt = std::chrono::steady_clock::now();
        return;
    }
    if (binding != PageScripts::recorderHandler || !runner) return;
    // Parsing without exceptions gives a discarded value for bad text, which isn't an object and
    // is dropped below.
    json click = json::parse(engine::text(params, "payload"), nullptr, false);
    if (!click.is_object()) return;
    // Recorded steps carry the shown address, so that they agree with the log and the allow list.
    if (click.contains("page") && click["page"].is_string())
        click["page"] = shownAddress(QUrl(QString::fromStdString(click["page"].get<std::string>())))
                            .toString(QUrl::FullyEncoded)
                            .toStdString();
    runner->recorded(click);
}

void AgentSession::downloadWillBegin(const json& params) {
    Download download;
    download.guid = engine::text(params, "guid");
    if (!isDownloadID(download.guid)) {
        // Sent directly and not through cancelDownload, which would join this id into a path.
        pipe_.send("Browser.cancelDownload", {{"guid", download.guid}});
        if (!closed_)
            logStep(TriggerStep::Kind::failed, engine::text(params, "suggestedFilename"),
                    "Download failed: the browser named it in a form this version doesn't take.");
        return;
    }
    download.suggested = engine::text(params, "suggestedFilename");
    download.frame = engine::text(params, "frameId");
    const QUrl engineURL(QString::fromStdString(engine::text(params, "url")));
    const std::string key = engineURL.toString(QUrl::FullyEncoded).toStdString();
    download.url = shownAddress(engineURL);
    // Taken out once used, so that a later download from the same address isn't given an old type.
    if (const auto found = responseTypes_.find(key); found != responseTypes_.end()) {
        download.mime = found->second;
        responseTypes_.erase(found);
    }
    download.source = downloadSource(download.url);
    // The kind known now sets the size limit while the file arrives; it is worked out again from
    // the staged name afterwards.
    download.kind = agentrules::downloadKind(download.mime, download.suggested);
    const bool mainFrame = download.frame == mainFrame_;
    const QString scheme = download.url.scheme().toLower();
    if (closed_) return cancelDownload(download.guid);
    if (scheme == "blob" || scheme == "data") {
        const auto page = currentURL();
        // With no host to check, a file made by the page is judged by that page: it must be
        // approved, and the request must come from the main frame.
        if (running() && !(mainFrame && page && allowed(*page))) return cancelDownload(download.guid);
    } else if (running() && !allowed(download.url)) {
        // Only the main frame's refusal is reported to the runner; a sub-frame's file is dropped
        // without a word.
        if (mainFrame) runner->blockedNavigation(download.url);
        return cancelDownload(download.guid);
    }
    // Only accepted downloads are listed, so later progress of a cancelled one finds no entry. The
    // id is still intact when it is read as the key, as the move takes place in the assignment
    // itself.
    active_[download.guid] = std::move(download);
}

void AgentSession::cancelDownload(const std::string& guid) {
    pipe_.send("Browser.cancelDownload", {{"guid", guid}});
    removeQuietly(received_ / guid);
}

void AgentSession::downloadProgress(const json& params) {
    const std::string guid = engine::text(params, "guid");
    const auto found = active_.find(guid);
    if (found == active_.end()) return;
    Download& download = found->second;
    const std::string state = engine::text(params, "state");
    if (state == "inProgress") {
        // The entry stays after a refusal until the browser reports the end, so progress still on
        // its way isn't logged a second time.
        if (download.refused) return;
        const std::int64_t limit = agentrules::downloadSizeLimit(download.kind);
        // Refused by its announced length, or, when it announced none, as soon as more arrived.
        const double total = engine::number(params, "totalBytes");
        const double received = engine::number(params, "receivedBytes");
        // A file of exactly the limit passes; one byte more, announced or received, is refused.
        if (total <= static_cast<double>(limit) && received <= static_cast<double>(limit)) return;
        download.refused = true;
        logStep(TriggerStep::Kind::download, download.suggested, agentrules::downloadTooLargeMessage(download.kind));
        cancelDownload(guid);
        return;
    }
    // Moved out before erase, which destroys what download refers to.
    Download done = std::move(download);
    active_.erase(found);
    // A small file can be complete before the cancelling reaches the browser; the refusal still
    // holds and the file is removed.
    if (state == "completed" && !done.refused) return downloadFinished(std::move(done), received_ / guid);
    removeQuietly(received_ / guid);
    // A refusal was logged when it was made, and closing the session needs no log, so only other
    // endings are told as failures.
    if (done.refused || closed_) return;
    logStep(TriggerStep::Kind::failed, done.suggested.empty() ? stepAddress(done.url).value_or("") : done.suggested,
            "Download failed: The download was cancelled.");
}

void AgentSession::downloadFinished(Download download, const fs::path& received) {
    fs::path staged;
    try {
        staged = agentrules::stagedDownloadURL(download.suggested);
        // Moves the file from its id to a name made from the site's suggestion. A rename doesn't
        // cross file systems, and such an error ends in the handler below.
        fs::rename(received, staged);
    } catch (const fs::filesystem_error&) {
        removeQuietly(received);
        logStep(TriggerStep::Kind::failed, download.suggested, "Couldn't save the download");
        return;
    }
    acceptSessionDownload(staged, download.mime, download.source);
}

// Settles a staged file: too large, kept or discarded. Whichever it is, the count goes up and the
// runner is told, so a recording sees that a download took place.
void AgentSession::acceptSessionDownload(const fs::path& file, const std::optional<std::string>& mime,
                                         const std::optional<QUrl>& source) {
    const std::string name = file.filename().string();
    const DownloadKind kind = agentrules::downloadKind(mime, name);
    std::error_code error;
    const auto size = fs::file_size(file, error);
    // Measured on the file itself, and before the person is asked about something that couldn't be
    // kept. If the size can't be read this check is passed over.
    if (!error && static_cast<std::int64_t>(size) > agentrules::downloadSizeLimit(kind)) {
        discardStagedFiles({file});
        logStep(TriggerStep::Kind::download, name, agentrules::downloadTooLargeMessage(kind));
    } else if (shouldKeep(file, source)) {
        fileDownload(file, mime, source);
    } else {
        discardStagedFiles({file});
        logStep(TriggerStep::Kind::download, name, "Discarded: not kept");
    }
    ++downloadCount;
    if (runner) runner->recordingDownloaded();
    emit changed();
}

bool AgentSession::shouldKeep(const fs::path& file, const std::optional<QUrl>& source) {
    // Measured when the finished file gets here: a click 25 seconds ago counts, one exactly 30
    // seconds ago no longer does.
    const bool clicked = clickedAt && std::chrono::steady_clock::now() - *clickedAt < clickWindow;
    // In a run the address was checked when the download began, so the person isn't asked again.
    if (running()) return true;
    if (agentrules::isSameSiteDownload(source, {start, currentURL()}, clicked)) return true;
    return hooks_.keepAsk(file, source);
}

// Sorts a kept file by kind. A PDF goes to the library as the staged file itself; a picture is
// converted first, and a CSV is read into memory, so their staged files can be dropped afterwards.
void AgentSession::fileDownload(const fs::path& file, const std::optional<std::string>& mime,
                                const std::optional<QUrl>& source) {
    const std::string name = file.filename().string();
    switch (agentrules::downloadKind(mime, name)) {
    case DownloadKind::other:
        logStep(TriggerStep::Kind::download, name, "Not imported: only PDFs, images and CSV files go to the library");
        discardStagedFiles({file});
        return;
    case DownloadKind::picture: {
        fs::path pdf = file;
        // The PDF needs a path other than the picture it is read from: "photo.png" gives
        // "photo.pdf", but a picture misnamed "scan.pdf" gives "scan.pdf.pdf".
        if (lower(file.extension().string()) == ".pdf")
            pdf += ".pdf";
        else
            pdf.replace_extension(".pdf");
        if (imageToPDF(file, pdf))
            sendToLibrary(pdf, name, source);
        else
            logStep(TriggerStep::Kind::download, name, "Not imported: the image couldn't be read");
        discardStagedFiles({file});
        return;
    }
    case DownloadKind::csv: {
        QFile in(QString::fromStdString(file.string()));
        if (!in.open(QIODevice::ReadOnly)) {
            logStep(TriggerStep::Kind::failed, name, "Couldn't read the CSV");
            discardStagedFiles({file});
            return;
        }
        // Read whole, so that the contents outlive the staged file; the hash is taken from the
        // same bytes that are handed on.
        const QByteArray bytes = in.readAll();
        const std::string sha256 = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
        // With nobody present the import hook takes the file. Without a hook, needsAccount is left
        // set for the choice to be made later.
        if (runner && runner->unattended()) {
            if (hooks_.importCSV) {
                hooks_.importCSV(name, bytes, sha256);
            } else {
                needsAccount = true;
                logStep(TriggerStep::Kind::handoff, name, "Not imported: choose its account first");
            }
        } else {
            logStep(TriggerStep::Kind::download, name, "Opened the bank import", sha256);
            // Set after logStep has sent its own signal; the one at the end of
            // acceptSessionDownload goes out with the contents in place.
            csv = std::make_pair(name, bytes);
        }
        discardStagedFiles({file});
        return;
    }
    case DownloadKind::pdf: {
        // The kind came from the declared type and the name, which a site may get wrong, as with a
        // sign-in page sent under a PDF's name. This looks at the file itself.
        if (!agentrules::isPDFFile(file)) {
            discardStagedFiles({file});
            logStep(TriggerStep::Kind::download, name, "Not imported: the file isn't a PDF");
            return;
        }
        fs::path pdf = file;
        // A PDF served as "invoice" goes on as "invoice.pdf"; "report.PDF" keeps its name, as the
        // extension is compared in lower case.
        if (lower(file.extension().string()) != ".pdf") {
            pdf += ".pdf";
            std::error_code moved;
            fs::rename(file, pdf, moved);
            if (moved) {
                logStep(TriggerStep::Kind::failed, name, "Couldn't save the download");
                return;
            }
        }
        sendToLibrary(pdf, name, source);
        return;
    }
    }
}

// The file is the one to import, the name the one it was downloaded under. They differ after a
// conversion or an added extension, and the log then gives both.
void AgentSession::sendToLibrary(const fs::path& file, const std::string& name, const std::optional<QUrl>& source) {
    std::string sha256;
    try {
        // Hashed before the import hook is given the file, so the log records what was sent.
        sha256 = agentrules::fileSHA256Hex(file);
    } catch (const fs::filesystem_error&) {
        discardStagedFiles({file});
        logStep(TriggerStep::Kind::failed, name, "Couldn't read the download");
        return;
    }
    const std::string sent = file.filename().string();
    // For a picture "photo.png" the step reads "Sent to the library as photo.pdf from", followed
    // by the source's address, or by nothing if there is none.
    const std::string result = (sent == name ? std::string("Sent to the library") : "Sent to the library as " + sent) +
                               " from " + stepAddress(source).value_or("");
    logStep(TriggerStep::Kind::download, name, result, sha256);
    // The origin is passed on before the import starts, so that it is on hand when the library
    // takes up the file.
    if (hooks_.fileOrigin) hooks_.fileOrigin(file, source);
    if (hooks_.importFiles) hooks_.importFiles({file});
}

} // namespace qor

#include "moc_AgentSession.cpp"
