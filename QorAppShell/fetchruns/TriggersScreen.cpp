/*
 * Answers how many frames a probe page has drawn, asking the desktop first and a headless browser
 * second. frameCount() goes through screenDark(), and only a screen that isn't dark reaches
 * probeCount(), which starts a browser if none runs. Until the page has drawn, callers queue in
 * waiting_ while look_ drives lookAtStart() through finding the page, attaching to it and reading
 * a first count above zero; later counts are evaluated directly. stopProbe() is the way back to
 * the empty state, and answers whoever still waits with 0.
 */
#include "fetchruns/TriggersScreen.h"

#include "browser/EngineFields.h"
#include "browser/SiteProfiles.h"

#include "browser/DevToolsPipe.h"

#include <opening/Library.h>

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDir>
#include <QTemporaryDir>
#include <QUrl>

#include <filesystem>
#include <stdexcept>

extern char** environ;

namespace qor {
namespace {

using nlohmann::json;

std::vector<std::string> environment() {
    std::vector<std::string> list;
    for (char** entry = environ; entry && *entry; ++entry) list.emplace_back(*entry);
    return list;
}

// A call's boolean answer, false when the bus or the service can't give one.
void askFlag(QDBusConnection bus, QDBusMessage message, QObject* context, std::function<void(bool)> answer) {
    // Without a bus the answer comes before this function returns, otherwise later from the event
    // loop: callers must cope with both.
    if (!bus.isConnected()) return answer(false);
    // The context owns the watcher and receives its signal, so once it is destroyed the answer is
    // not called. A service silent for 2000 ms ends in an error reply, which counts as false.
    auto* call = new QDBusPendingCallWatcher(bus.asyncCall(message, 2000), context);
    QObject::connect(call, &QDBusPendingCallWatcher::finished, context,
                     [answer = std::move(answer)](QDBusPendingCallWatcher* done) {
                         done->deleteLater();
                         const QDBusMessage reply = done->reply();
                         if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
                             return answer(false);
                         QVariant value = reply.arguments().at(0);
                         // Properties.Get wraps its value in a variant while GetActive gives a
                         // plain boolean; unwrapping lets both end in toBool().
                         if (value.canConvert<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
                         answer(value.toBool());
                     });
}

} // namespace

ProbeScreen::ProbeScreen(BrowserLaunch launch, QDBusConnection sessionBus, QDBusConnection systemBus, QObject* parent)
    : TriggersScreen(parent), launch_(std::move(launch)), sessionBus_(sessionBus), systemBus_(systemBus) {
    idle_.setSingleShot(true);
    // A dozen processes and some hundreds of MiB are let go between the checks of a pass.
    connect(&idle_, &QTimer::timeout, this, &ProbeScreen::stopProbe);
    // Single shot, and armed again by each lookAtStart() that goes on, so the looking ends by
    // itself once no count waits.
    look_.setSingleShot(true);
    look_.setInterval(100);
    connect(&look_, &QTimer::timeout, this, &ProbeScreen::lookAtStart);
    // Told when the screen may be drawn again, so that a wait needn't sleep its pause out.
    if (sessionBus_.isConnected())
        sessionBus_.connect({}, QStringLiteral("/org/freedesktop/ScreenSaver"),
                            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("ActiveChanged"), this,
                            SLOT(screenSaverChanged(bool)));
    // The Unlock of any session is heard, whatever its object path. One from another session costs
    // just a needless look, since the next count asks for the lock itself.
    if (systemBus_.isConnected())
        systemBus_.connect(QStringLiteral("org.freedesktop.login1"), {},
                           QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("Unlock"), this,
                           SLOT(sessionUnlocked()));
}

ProbeScreen::~ProbeScreen() {
    // Waiting counts are forgotten, not answered: stopProbe() would otherwise call them while this
    // object is being destroyed.
    waiting_.clear();
    stopProbe();
}

pid_t ProbeScreen::browserProcess() const { return pipe_ && pipe_->running() ? pipe_->pid() : 0; }

void ProbeScreen::screenSaverChanged(bool active) {
    if (!active) emit changed();
}

void ProbeScreen::sessionUnlocked() { emit changed(); }

void ProbeScreen::frameCount(std::function<void(int)> answer) {
    // Held off while the desktop is asked, so that the browser isn't stopped for idleness between
    // the question and its count.
    idle_.stop();
    screenDark([this, answer = std::move(answer)](bool dark) {
        if (!dark) return probeCount(answer);
        // Nothing draws behind a lock or a saver: no browser waits through it.
        stopProbe();
        // Counts queued earlier have had their 0 from stopProbe(); this one was not in the queue.
        answer(0);
    });
}

void ProbeScreen::release() {
    // Counts still waiting keep the browser; the idle timer ends it some time after their answer.
    if (waiting_.empty()) stopProbe();
}

// The probe's page holds nothing to keep: its browser goes at once, with its profile.
void ProbeScreen::stopProbe() {
    idle_.stop();
    look_.stop();
    // The pipe goes before the waiting counts are answered, since answerWaiting() starts the idle
    // timer whenever there is a pipe.
    if (pipe_) pipe_->close(0);
    pipe_.reset();
    session_.clear();
    attaching_ = false;
    drawn_ = false;
    answerWaiting(0);
    if (profile_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(profile_, ignored);
    profile_.clear();
}

void ProbeScreen::answerWaiting(int frames) {
    // The list is emptied before the first call, so an answer that asks for another count doesn't
    // change the vector being walked.
    for (const auto& answer : std::exchange(waiting_, {})) answer(frames);
    if (pipe_) idle_.start(idle);
}

void ProbeScreen::screenDark(std::function<void(bool)> answer) {
    const QDBusMessage saver = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("GetActive"));
    askFlag(sessionBus_, saver, this, [this, answer = std::move(answer)](bool saverActive) {
        // An active saver settles it without asking logind. A question that gets no answer counts
        // as false, so a desktop with neither service is taken as awake.
        if (saverActive) return answer(true);
        QDBusMessage locked = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1/session/auto"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        locked << QStringLiteral("org.freedesktop.login1.Session") << QStringLiteral("LockedHint");
        askFlag(systemBus_, locked, this, answer);
    });
}

void ProbeScreen::startProbe() {
    requireSandboxFor(launch_);
    // A browser that ended by itself leaves its profile behind.
    stopProbe();
    pipe_ = std::make_unique<DevToolsPipe>();
    // In this user's private runtime folder, as every profile of the application, never the shared
    // temporary one; without it no probe starts.
    QTemporaryDir folder(QString::fromStdString((Library::runtimeFolder() / "quorrel-probe-XXXXXX").string()));
    if (!folder.isValid()) throw std::runtime_error("no folder for the probe's profile");
    // QTemporaryDir serves only to make a unique folder; left on, its removal would take the
    // profile away when this function returns. From here profile_ keeps the path and stopProbe()
    // deletes the folder.
    folder.setAutoRemove(false);
    profile_ = folder.path().toStdString();
    SiteProfiles::keepOnlySignIns(profile_);
    std::vector<std::string> arguments{
        "--user-data-dir=" + profile_, "--no-first-run", "--headless=new", "--disable-extensions",
        "--disable-background-networking", "--window-size=400,300",
        // A headless page sometimes counts itself hidden and stops drawing; the count must follow the screen.
        "--disable-renderer-backgrounding", "--disable-backgrounding-occluded-windows",
        "--disable-background-timer-throttling"};
    if (!launch_.sandbox) arguments.push_back("--no-sandbox");
    arguments.insert(arguments.end(), launch_.extraArguments.begin(), launch_.extraArguments.end());
    // The page travels percent-encoded inside its own address, so the probe needs no file and no
    // server.
    arguments.push_back("data:text/html," + QUrl::toPercentEncoding(QString::fromUtf8(probePage)).toStdString());
    // Only what belonged to the ended browser's page is dropped here; the pipe and the profile
    // folder stay until stopProbe().
    connect(pipe_.get(), &DevToolsPipe::ended, this, [this] {
        session_.clear();
        drawn_ = false;
    });
    pipe_->start(launch_.program, arguments, environment());
    ++starts_;
    // startLimit runs from here and not from each count: with 30 s, a count that joins 20 s into
    // the start waits about 10 s more at most.
    starting_.start();
}

void ProbeScreen::probeCount(std::function<void(int)> answer) {
    try {
        // The start comes before this answer joins waiting_, because startProbe() calls
        // stopProbe(), which would answer it with 0 at once.
        if (!pipe_ || !pipe_->running()) startProbe();
    } catch (const std::exception&) {
        // A start that threw halfway can leave a pipe and a profile folder; both go here.
        stopProbe();
        return answer(0);
    }
    if (drawn_) return evaluateCount(std::move(answer));
    // A starting browser counts nothing yet: the count waits until its page has drawn.
    waiting_.push_back(std::move(answer));
    // With look_ running, the next look takes this count along.
    if (!look_.isActive()) lookAtStart();
}

void ProbeScreen::evaluateCount(std::function<void(int)> answer) {
    // The fallback to 0 covers a page whose script hasn't run yet.
    pipe_->send("Runtime.evaluate", {{"expression", "window.frames_ ?? 0"}, {"returnByValue", true}}, session_,
                [this, answer](const json& result, const std::string& error) {
                    const json& value = engine::object(result, "result");
                    // The page's counter may outgrow an int: 3000000000 is answered as 2147483647,
                    // and a negative value as 0.
                    answer(error.empty() ? static_cast<int>(
                                               std::clamp<std::int64_t>(engine::integer(value, "value"), 0, INT32_MAX))
                                         : 0);
                    // The idle span runs from the answer, not from the question, and doesn't begin
                    // while counts wait for the page.
                    if (pipe_ && waiting_.empty()) idle_.start(idle);
                });
}

// Takes the start one step further per look. attaching_ marks a request of any step as under way,
// so that the looks don't send a second one; a step that fails is simply tried again at the next
// look.
void ProbeScreen::lookAtStart() {
    if (waiting_.empty()) return;
    if (!pipe_ || !pipe_->running() || starting_.elapsed() > startLimit.count()) return stopProbe();
    // Armed before anything is sent, so that a request without a reply still leads to further
    // looks, and at last to the limit above.
    look_.start();
    if (attaching_) return;
    if (!session_.empty()) {
        attaching_ = true;
        evaluateCount([this](int frames) {
            attaching_ = false;
            // Attached but nothing drawn yet: if three looks read 0, 0 and 3, the waiting counts
            // are answered once, with 3.
            if (frames <= 0) return;
            drawn_ = true;
            look_.stop();
            answerWaiting(frames);
        });
        return;
    }
    attaching_ = true;
    pipe_->send("Target.getTargets", json::object(), {}, [this](const json& result, const std::string& error) {
        attaching_ = false;
        if (!error.empty()) return;
        // The first target of type page is taken. While none is listed attaching_ stays false, and
        // the next look asks again.
        for (const json& target : engine::array(result, "targetInfos")) {
            if (engine::text(target, "type") != "page") continue;
            attaching_ = true;
            // A flattened session shares this pipe: its commands are told apart by the session id,
            // which evaluateCount() sends along.
            pipe_->send("Target.attachToTarget", {{"targetId", engine::text(target, "targetId")}, {"flatten", true}},
                        {}, [this](const json& attached, const std::string& failed) {
                            attaching_ = false;
                            if (failed.empty()) session_ = engine::text(attached, "sessionId");
                        });
            return;
        }
    });
}

} // namespace qor

#include "moc_TriggersScreen.cpp"
