#include "mailprint/MailPrinter.h"

#include "browser/DevToolsPipe.h"

#include <base/PlainError.h>
#include <mail/EmailPage.h>

#include <QByteArray>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <future>
#include <optional>
#include <stdexcept>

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

std::vector<std::string> currentEnvironment() {
    std::vector<std::string> out;
    for (char** variable = environ; variable && *variable; ++variable) out.emplace_back(*variable);
    return out;
}

} // namespace

// One e-mail's print: its context, target and session, and the caller waiting for it.
struct MailPrint {
    std::string html;
    std::promise<std::string> result;
    bool finished = false;
    bool documentServed = false;
    bool loaded = false;
    bool retried = false;
    std::string context;
    std::string session;
};

class MailPrintEngine : public QObject {
public:
    MailPrintEngine(BrowserLaunch launch, fs::path profile, MailPrinter::Limits limits)
        : launch_(std::move(launch)), profile_(std::move(profile)), limits_(limits) {}

    std::atomic<int> contexts{0};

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
        if (!pipe_ || ended_) {
            try {
                startBrowser();
            } catch (const std::exception& error) {
                return fail(print, std::make_exception_ptr(std::runtime_error(error.what())));
            }
        }
        current_ = print;
        QTimer::singleShot(limits_.layout, this, [this, print] {
            if (!print->loaded) fail(print, std::make_exception_ptr(PlainError("The email took too long to lay out.")));
        });
        pipe_->send("Target.createBrowserContext", {{"disposeOnDetach", true}}, {},
                    [this, print](const json& result, const std::string& error) {
                        // Most likely the browser is gone: once more, with one started afresh.
                        if (!error.empty() && !print->retried) {
                            print->retried = true;
                            ended_ = true;
                            QTimer::singleShot(0, this, [this, print] { begin(print); });
                            return;
                        }
                        if (!error.empty()) return failText(print, error);
                        print->context = result.value("browserContextId", std::string());
                        ++contexts;
                        createPage(print);
                    });
    }

    void stop() { pipe_.reset(); }

private:
    void startBrowser() {
        fs::create_directories(profile_);
        std::vector<std::string> arguments{
            "--user-data-dir=" + profile_.string(), "--headless=new", "--no-first-run", "--no-default-browser-check",
            // A throwaway profile: nothing of it is kept.
            "--password-store=basic", "--disable-sync", "--disable-background-networking", "--disable-component-update",
            "--disable-default-apps", "--disable-extensions", "--dns-prefetch-disable",
            "--disable-features=Translate,MediaRouter,NetworkPrediction", "--window-size=816,1056"};
        if (!launch_.sandbox) arguments.push_back("--no-sandbox");
        arguments.push_back("about:blank");
        pipe_.reset();
        ended_ = false;
        pipe_ = std::make_unique<DevToolsPipe>();
        connect(pipe_.get(), &DevToolsPipe::event, this, &MailPrintEngine::onEvent);
        connect(pipe_.get(), &DevToolsPipe::ended, this, [this] {
            ended_ = true;
            // An e-mail without its context yet hears of it from its first command.
            if (const auto print = current_.lock(); print && !print->context.empty())
                fail(print, std::make_exception_ptr(std::runtime_error("The browser ended while printing")));
        });
        pipe_->start(launch_.program, arguments, currentEnvironment());
    }

    void createPage(const std::shared_ptr<MailPrint>& print) {
        if (print->finished) return;
        pipe_->send("Target.createTarget", {{"url", "about:blank"}, {"browserContextId", print->context}}, {},
                    [this, print](const json& result, const std::string& error) {
                        if (!error.empty()) return failText(print, error);
                        pipe_->send("Target.attachToTarget",
                                    {{"targetId", result.value("targetId", std::string())}, {"flatten", true}}, {},
                                    [this, print](const json& attached, const std::string& failed) {
                                        if (!failed.empty()) return failText(print, failed);
                                        print->session = attached.value("sessionId", std::string());
                                        prepare(print);
                                    });
                    });
    }

    // Every request stops in the printer before it is sent; scripts are off; the page is as wide
    // as a Letter page at 96 units an inch and laid out for the screen. Each command is answered
    // before the next goes, so that nothing loads before the interception holds.
    void prepare(const std::shared_ptr<MailPrint>& print) {
        const std::vector<std::pair<std::string, json>> steps{
            {"Fetch.enable", {{"patterns", json::array({{{"urlPattern", "*"}}})}}},
            {"Emulation.setScriptExecutionDisabled", {{"value", true}}},
            {"Emulation.setDeviceMetricsOverride",
             {{"width", int(layoutWidth)}, {"height", 1056}, {"deviceScaleFactor", 1}, {"mobile", false}}},
            {"Emulation.setEmulatedMedia", {{"media", "screen"}}},
            {"Page.enable", json::object()},
            {"Page.navigate", {{"url", documentAddress}}}};
        sendInTurn(print, std::make_shared<const std::vector<std::pair<std::string, json>>>(steps), 0);
    }

    void sendInTurn(const std::shared_ptr<MailPrint>& print,
                    const std::shared_ptr<const std::vector<std::pair<std::string, json>>>& steps, std::size_t next) {
        if (print->finished || next == steps->size()) return;
        const auto& [method, params] = (*steps)[next];
        pipe_->send(method, params, print->session,
                    [this, print, steps, next](const json& result, const std::string& error) {
                        if (!error.empty()) return failText(print, error);
                        if (result.contains("errorText")) return failText(print, result.value("errorText", ""));
                        sendInTurn(print, steps, next + 1);
                    });
    }

    void onEvent(const QString& method, const json& params, const QString& sessionText) {
        const auto print = current_.lock();
        if (!print || print->finished || sessionText.toStdString() != print->session) return;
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
        const std::string id = params.value("requestId", std::string());
        const json& request = params.value("request", json::object());
        const bool document = params.value("resourceType", std::string()) == "Document";
        if (document && !print->documentServed && request.value("url", std::string()) == documentAddress) {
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
                        print->session);
            return;
        }
        pipe_->send("Fetch.failRequest", {{"requestId", id}, {"errorReason", "Aborted"}}, print->session);
    }

    void printPage(const std::shared_ptr<MailPrint>& print) {
        QTimer::singleShot(limits_.print, this, [this, print] {
            fail(print, std::make_exception_ptr(PlainError("The email took too long to print.")));
        });
        pipe_->send("Page.getLayoutMetrics", json::object(), print->session,
                    [this, print](const json& metrics, const std::string& error) {
                        if (!error.empty()) return failText(print, error);
                        const json size = metrics.value("cssContentSize", json::object());
                        const double width = std::max(layoutWidth, size.value("width", layoutWidth));
                        const double height = std::max(1.0, size.value("height", 1056.0));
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
                                    print->session, [this, print](const json& printed, const std::string& failed) {
                                        if (!failed.empty()) return failText(print, failed);
                                        const QByteArray pdf = QByteArray::fromBase64(
                                            QByteArray::fromStdString(printed.value("data", std::string())));
                                        succeed(print, letterPages(pdf.toStdString()));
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

    // The context goes with its page and everything the page held.
    void dispose(const std::shared_ptr<MailPrint>& print) {
        if (current_.lock() == print) current_.reset();
        if (pipe_ && !ended_ && !print->context.empty())
            pipe_->send("Target.disposeBrowserContext", {{"browserContextId", print->context}});
    }

    BrowserLaunch launch_;
    fs::path profile_;
    MailPrinter::Limits limits_;
    std::unique_ptr<DevToolsPipe> pipe_;
    bool ended_ = false;
    std::weak_ptr<MailPrint> current_;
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
    return result.get();
}

int MailPrinter::contextsMade() const { return engine_->contexts.load(); }

} // namespace qor
