#include "mailprint/MailPrinter.h"

#include "browser/DevToolsPipe.h"
#include "browser/EngineFields.h"
#include "browser/SiteProfiles.h"

#include <base/PlainError.h>
#include <mail/EmailPage.h>

#include <QByteArray>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <fstream>
#include <functional>
#include <atomic>
#include <cmath>
#include <future>
#include <optional>
#include <stdexcept>
#include <utility>

#include <pthread.h>
#include <signal.h>

extern char** environ;

namespace qor {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The address the document is given: a reserved name that never resolves, answered by the printer.
const std::string documentAddress = "https://email.invalid/";
constexpr double layoutWidth = 816;
constexpr double unitsPerInch = 96;

// Whether the process runs still: neither gone nor ended and waiting to be reaped.
bool alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string number;
    std::string name;
    char state = 'Z';
    stat >> number >> name >> state;
    return stat && state != 'Z' && state != 'X';
}

std::vector<std::string> currentEnvironment() {
    std::vector<std::string> out;
    for (char** variable = environ; variable && *variable; ++variable) out.emplace_back(*variable);
    return out;
}

} // namespace

// A page in a browser context of its own, set up for one e-mail: requests stop in the printer,
// scripts are off, the layout is 816 units wide for the screen.
struct MailPage {
    std::string context;
    std::string session;
    bool ready = false;
    std::optional<std::string> failed;
    std::function<void()> whenSettled; // heard once it is ready or has failed
};

// One e-mail's print: its page and the caller waiting for it.
struct MailPrint {
    std::string html;
    std::promise<std::string> result;
    bool finished = false;
    bool documentServed = false;
    bool loaded = false;
    bool retried = false;
    // A browser that ends is heard of twice, by the commands it left unanswered and by its end:
    // the retry already on its way answers both.
    bool restarting = false;
    std::shared_ptr<MailPage> page;
};

class MailPrintEngine : public QObject {
public:
    MailPrintEngine(BrowserLaunch launch, fs::path profile, MailPrinter::Limits limits)
        : launch_(std::move(launch)), profile_(std::move(profile)), limits_(limits) {
        idle_.setSingleShot(true);
        idle_.setInterval(limits_.idle);
        // Some hundreds of MiB in a dozen processes are let go between mail checks.
        connect(&idle_, &QTimer::timeout, this, [this] {
            if (!current_.lock()) stop();
        });
    }

    std::atomic<int> contexts{0};
    std::atomic<pid_t> process{0};
    std::atomic<bool> spareReady{false};

    // A write to a browser that has just ended fails with EPIPE on this thread instead of raising
    // SIGPIPE, which would end the application.
    static void ignoreBrokenPipes() {
        sigset_t pipes;
        sigemptyset(&pipes);
        sigaddset(&pipes, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipes, nullptr);
    }

    void begin(std::shared_ptr<MailPrint> print) {
        // A browser that ended (crashed, or was killed) is started again for the next e-mail.
        if (!pipe_ || ended_ || !alive(pipe_->pid())) {
            try {
                startBrowser();
            } catch (const std::exception& error) {
                return fail(print, std::make_exception_ptr(std::runtime_error(error.what())));
            }
        }
        print->restarting = false;
        idle_.stop();
        current_ = print;
        if (!print->retried)
            QTimer::singleShot(limits_.layout, this, [this, print] {
                if (!print->loaded)
                    fail(print, std::make_exception_ptr(PlainError("The email took too long to lay out.")));
            });
        // The page made ready while the last e-mail printed, or a new one; never one used before.
        print->page = spare_ && !spare_->failed ? std::move(spare_) : makePage();
        spareReady = false;
        print->page->whenSettled = [this, print] { load(print); };
        // Making a page takes longer than printing one: the next e-mail's is begun at once.
        spare_ = makePage();
        if (print->page->ready || print->page->failed) load(print);
    }

    void stop() {
        process = 0;
        idle_.stop();
        spare_.reset();
        spareReady = false;
        pipe_.reset();
    }

private:
    void startBrowser() {
        requireSandboxFor(launch_);
        fs::create_directories(profile_);
        SiteProfiles::keepOnlySignIns(profile_);
        std::vector<std::string> arguments{
            "--user-data-dir=" + profile_.string(), "--headless=new", "--no-first-run", "--no-default-browser-check",
            // A throwaway profile: nothing of it is kept.
            "--password-store=basic", "--disable-sync", "--disable-background-networking", "--disable-component-update",
            "--disable-default-apps", "--disable-extensions", "--dns-prefetch-disable",
            "--disable-features=Translate,MediaRouter,NetworkPrediction", "--window-size=816,1056"};
        if (!launch_.sandbox) arguments.push_back("--no-sandbox");
        arguments.push_back("about:blank");
        spare_.reset();
        spareReady = false;
        pipe_.reset();
        ended_ = false;
        pipe_ = std::make_unique<DevToolsPipe>();
        connect(pipe_.get(), &DevToolsPipe::event, this, &MailPrintEngine::onEvent);
        connect(pipe_.get(), &DevToolsPipe::ended, this, [this, pipe = pipe_.get()] {
            // One that is being let go (pipe_ holds it no longer) changes nothing.
            if (pipe != pipe_.get()) return;
            ended_ = true;
            // An e-mail whose page is still being made hears of it from the page.
            const std::string why = pipe->failure().empty() ? "The browser ended while printing" : pipe->failure();
            if (const auto print = current_.lock(); print && print->page && print->page->ready) restart(print, why);
        });
        connect(pipe_.get(), &DevToolsPipe::unreadable, this, [this](const QString& what) {
            if (const auto print = current_.lock())
                fail(print, std::make_exception_ptr(std::runtime_error(what.toStdString())));
        });
        pipe_->start(launch_.program, arguments, currentEnvironment());
        process = pipe_->pid();
    }

    // A context, its page and the page's set-up, each command answered before the next goes so
    // that nothing can load before the interception holds.
    std::shared_ptr<MailPage> makePage() {
        auto page = std::make_shared<MailPage>();
        const auto settle = [this, page](std::optional<std::string> error) {
            page->failed = std::move(error);
            page->ready = !page->failed;
            if (page == spare_) spareReady = page->ready;
            if (auto settled = std::exchange(page->whenSettled, {})) settled();
        };
        pipe_->send("Target.createBrowserContext", {{"disposeOnDetach", true}}, {},
                    [this, page, settle](const json& made, const std::string& error) {
                        if (!error.empty()) return settle(error);
                        page->context = engine::text(made, "browserContextId");
                        pipe_->send(
                            "Target.createTarget", {{"url", "about:blank"}, {"browserContextId", page->context}}, {},
                            [this, page, settle](const json& target, const std::string& failed) {
                                if (!failed.empty()) return settle(failed);
                                pipe_->send("Target.attachToTarget",
                                            {{"targetId", engine::text(target, "targetId")}, {"flatten", true}}, {},
                                            [this, page, settle](const json& attached, const std::string& refused) {
                                                if (!refused.empty()) return settle(refused);
                                                page->session = engine::text(attached, "sessionId");
                                                setUp(page, 0, settle);
                                            });
                            });
                    });
        return page;
    }

    void setUp(const std::shared_ptr<MailPage>& page, std::size_t next,
               const std::function<void(std::optional<std::string>)>& settle) {
        static const std::vector<std::pair<std::string, json>> steps{
            {"Fetch.enable", {{"patterns", json::array({{{"urlPattern", "*"}}})}}},
            {"Emulation.setScriptExecutionDisabled", {{"value", true}}},
            {"Emulation.setDeviceMetricsOverride",
             {{"width", int(layoutWidth)}, {"height", 1056}, {"deviceScaleFactor", 1}, {"mobile", false}}},
            {"Emulation.setEmulatedMedia", {{"media", "screen"}}},
            {"Page.enable", json::object()}};
        if (next == steps.size()) return settle(std::nullopt);
        pipe_->send(steps[next].first, steps[next].second, page->session,
                    [this, page, next, settle](const json&, const std::string& error) {
                        if (!error.empty()) return settle(error);
                        setUp(page, next + 1, settle);
                    });
    }

    void load(const std::shared_ptr<MailPrint>& print) {
        if (print->finished) return;
        if (const auto& error = print->page->failed) return restart(print, *error);
        ++contexts;
        pipe_->send("Page.navigate", {{"url", documentAddress}}, print->page->session,
                    [this, print](const json& result, const std::string& error) {
                        if (!error.empty()) return restart(print, error);
                        if (engine::has(result, "errorText"))
                            failText(print, engine::text(result, "errorText", "The email couldn't be laid out"));
                    });
    }

    // Most likely the browser is gone: once more, with one started afresh, then the failure.
    void restart(const std::shared_ptr<MailPrint>& print, const std::string& error) {
        if (print->finished || print->restarting) return;
        if (print->retried) return failText(print, error);
        print->retried = print->restarting = true;
        print->documentServed = print->loaded = false;
        ended_ = true;
        QTimer::singleShot(0, this, [this, print] { begin(print); });
    }

    void onEvent(const QString& method, const json& params, const QString& sessionText) {
        const auto print = current_.lock();
        if (!print || print->finished || !print->page || sessionText.toStdString() != print->page->session) return;
        const std::string name = method.toStdString();
        if (name == "Fetch.requestPaused") return requestPaused(print, params);
        if (name == "Page.loadEventFired" && print->documentServed && !print->loaded) {
            print->loaded = true;
            return printPage(print);
        }
    }

    // The document's own request is answered with the e-mail; everything else is refused as if
    // abandoned, which leaves the page as it was (a refused navigation shows no error page).
    void requestPaused(const std::shared_ptr<MailPrint>& print, const json& params) {
        const std::string id = engine::text(params, "requestId");
        const json& request = engine::object(params, "request");
        const bool document = engine::text(params, "resourceType") == "Document";
        const std::string& session = print->page->session;
        if (document && !print->documentServed && engine::text(request, "url") == documentAddress) {
            print->documentServed = true;
            const QByteArray body = QByteArray::fromStdString(print->html).toBase64();
            pipe_->send("Fetch.fulfillRequest",
                        {{"requestId", id},
                         {"responseCode", 200},
                         {"responseHeaders",
                          json::array({{{"name", "Content-Type"}, {"value", "text/html; charset=utf-8"}},
                                       {{"name", "Content-Security-Policy"},
                                        {"value", "default-src 'none'; img-src data:; style-src 'unsafe-inline'; "
                                                  "font-src data:"}}})},
                         {"body", body.toStdString()}},
                        session);
            return;
        }
        pipe_->send("Fetch.failRequest", {{"requestId", id}, {"errorReason", "Aborted"}}, session);
    }

    void printPage(const std::shared_ptr<MailPrint>& print) {
        QTimer::singleShot(limits_.print, this, [this, print] {
            fail(print, std::make_exception_ptr(PlainError("The email took too long to print.")));
        });
        const std::string& session = print->page->session;
        pipe_->send("Page.getLayoutMetrics", json::object(), session,
                    [this, print, session](const json& metrics, const std::string& error) {
                        if (!error.empty()) return failText(print, error);
                        const json& size = engine::object(metrics, "cssContentSize");
                        const double width = std::max(layoutWidth, engine::number(size, "width", layoutWidth));
                        const double height = std::max(1.0, engine::number(size, "height", 1056.0));
                        pipe_->send("Page.printToPDF",
                                    {{"paperWidth", width / unitsPerInch},
                                     {"paperHeight", std::ceil(height) / unitsPerInch},
                                     {"marginTop", 0},
                                     {"marginBottom", 0},
                                     {"marginLeft", 0},
                                     {"marginRight", 0},
                                     {"printBackground", true},
                                     {"pageRanges", "1"},
                                     {"preferCSSPageSize", false}},
                                    session, [this, print](const json& printed, const std::string& failed) {
                                        if (!failed.empty()) return failText(print, failed);
                                        const QByteArray pdf = QByteArray::fromBase64(
                                            QByteArray::fromStdString(engine::text(printed, "data")));
                                        succeed(print, pdf.toStdString());
                                    });
                    });
    }

    void succeed(const std::shared_ptr<MailPrint>& print, std::string pdf) {
        if (print->finished) return;
        print->finished = true;
        print->result.set_value(std::move(pdf));
        dispose(print);
    }

    void fail(const std::shared_ptr<MailPrint>& print, std::exception_ptr error) {
        if (print->finished) return;
        print->finished = true;
        print->result.set_exception(std::move(error));
        dispose(print);
    }

    void failText(const std::shared_ptr<MailPrint>& print, const std::string& error) {
        fail(print, std::make_exception_ptr(std::runtime_error(error)));
    }

    // The context goes with its page and everything the page held; the next e-mail's page is made
    // ready meanwhile, so that it only has to load.
    void dispose(const std::shared_ptr<MailPrint>& print) {
        if (current_.lock() == print) current_.reset();
        idle_.start();
        if (!pipe_ || ended_) return;
        if (print->page) {
            print->page->whenSettled = {};
            if (!print->page->context.empty())
                pipe_->send("Target.disposeBrowserContext", {{"browserContextId", print->page->context}});
        }
        if (!spare_) spare_ = makePage();
    }

    BrowserLaunch launch_;
    fs::path profile_;
    MailPrinter::Limits limits_;
    std::unique_ptr<DevToolsPipe> pipe_;
    bool ended_ = false;
    std::weak_ptr<MailPrint> current_;
    std::shared_ptr<MailPage> spare_;
    // A child, so that it moves to the printer's thread with the engine.
    QTimer idle_{this};
};

MailPrinter::MailPrinter(BrowserLaunch launch, fs::path profileFolder, Limits limits)
    : thread_(std::make_unique<QThread>()), profile_(std::move(profileFolder)) {
    thread_->setObjectName(QStringLiteral("mail printer"));
    engine_ = new MailPrintEngine(std::move(launch), profile_, limits);
    engine_->moveToThread(thread_.get());
    thread_->start();
    QMetaObject::invokeMethod(engine_, &MailPrintEngine::ignoreBrokenPipes, Qt::QueuedConnection);
}

MailPrinter::~MailPrinter() {
    QMetaObject::invokeMethod(
        engine_,
        [engine = engine_] {
            engine->stop();
            delete engine;
        },
        Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
    std::error_code ignored;
    fs::remove_all(profile_, ignored);
}

std::string MailPrinter::render(const std::string& html) {
    const std::lock_guard lock(rendering_);
    auto print = std::make_shared<MailPrint>();
    print->html = html;
    std::future<std::string> result = print->result.get_future();
    QMetaObject::invokeMethod(
        engine_, [engine = engine_, print] { engine->begin(print); }, Qt::QueuedConnection);
    // Cut here, on the caller's thread, so that the browser's thread waits for no service.
    return letterPages(result.get());
}

int MailPrinter::contextsMade() const { return engine_->contexts.load(); }

pid_t MailPrinter::browserProcess() const { return engine_->process.load(); }

bool MailPrinter::pageWaiting() const { return engine_->spareReady.load(); }

} // namespace qor
