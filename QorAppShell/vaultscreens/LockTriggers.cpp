/*
 * Turns the desktop's D-Bus signals into Qt signals and measures how long the person has been
 * idle. After watch joins the buses, each opening question raises unanswered and its reply lowers
 * it, until the last one emits desktopAnswered. The sleep delay goes round: takeSleepDelay asks
 * for it, prepareForSleep announces the sleep, allowSleep gives the delay up, and waking asks for
 * it anew. Replies and slots change the same fields without a lock, so they rely on running on
 * this object's thread.
 */
#include "vaultscreens/LockTriggers.h"

#include "appcore/AppInfo.h"

#include <platform/OpenedLibrary.h>
#include <platform/SystemLog.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEvent>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <optional>
#include <unistd.h>

// The meta-object code before Xlib's macros, which clash with the names it uses.
#include "moc_LockTriggers.cpp"

// Last: Xlib's macros clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#undef KeyPress

namespace qor {
namespace {

const QString login1 = QStringLiteral("org.freedesktop.login1");
const QString managerPath = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");

// Builds the message without sending it; callers append the arguments in the order the method
// takes them.
QDBusMessage managerCall(const QString& method) {
    return QDBusMessage::createMethodCall(login1, managerPath, managerInterface, method);
}

// Sends the question without waiting; answered gets the reply's value, or nothing on an error, on
// owner's thread once it comes.
template <class Value, class Answered>
void ask(QObject* owner, const QDBusConnection& bus, const QDBusMessage& question, Answered answered) {
    // The watcher and the connection both hang on owner, so once owner is gone no reply reaches a
    // callback that uses its members.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(question), owner);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, owner, [watcher, answered] {
        // Deleted later, because the watcher is still emitting finished at this point.
        watcher->deleteLater();
        const QDBusPendingReply<Value> reply = *watcher;
        // A reply of another type than Value is invalid too, and so arrives as nothing, like an
        // error.
        answered(reply.isValid() ? std::optional<Value>(reply.value()) : std::nullopt);
    });
}

// The screen saver extension's library is opened with the first idle question rather than with the
// program: a start asks none.
struct ScreenSaver {
    // Taking the types with decltype keeps the signatures in step with the header without calling
    // the functions, so nothing here needs the library at link time.
    decltype(&XScreenSaverQueryExtension) queryExtension;
    decltype(&XScreenSaverAllocInfo) allocInfo;
    decltype(&XScreenSaverQueryInfo) queryInfo;
};

// Null when the library or one of its functions is missing: the idle time then comes from this
// program's own input, as without an X11 display.
const ScreenSaver* screenSaver() {
    // A static local, so the opening is tried once and its result is kept, failure included; the
    // pointer returned below stays valid for the same reason.
    static const auto loaded =
        OpenedLibrary::open<ScreenSaver>("libXss.so.1", [](OpenedLibrary& library, ScreenSaver& s) {
            library.resolve("XScreenSaverQueryExtension", s.queryExtension);
            library.resolve("XScreenSaverAllocInfo", s.allocInfo);
            library.resolve("XScreenSaverQueryInfo", s.queryInfo);
            if (!library.failure().empty())
                SystemLog::write(SystemLog::Level::warning, "lock",
                                 "The display's idle time can't be read, so only input to Quorrel counts: " +
                                     library.failure());
        });
    return loaded.failure.empty() ? &loaded.functions : nullptr;
}

// Milliseconds of idle time the X server reports, none without an X11 display.
std::optional<unsigned long> displayIdle() {
    // Null without a GUI application, and also when Qt runs on another platform, such as Wayland.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display) return std::nullopt;
    const ScreenSaver* saver = screenSaver();
    int eventBase = 0, errorBase = 0;
    // The server is asked whether it has the extension at all, since finding the client library
    // doesn't prove that.
    if (!saver || !saver->queryExtension(display, &eventBase, &errorBase)) return std::nullopt;
    XScreenSaverInfo* info = saver->allocInfo();
    if (!info) return std::nullopt;
    std::optional<unsigned long> idle;
    // A failed query leaves idle empty but still goes on to XFree, as the info block has to be
    // given back either way.
    if (saver->queryInfo(display, DefaultRootWindow(display), info)) idle = info->idle;
    XFree(info);
    return idle;
}

} // namespace

LockTriggers::LockTriggers(QDBusConnection session, QDBusConnection system, QObject* parent) : LockTriggers(parent) {
    watch(std::move(session), std::move(system));
}

LockTriggers::LockTriggers(QObject* parent) : QObject(parent), systemBus(QDBusConnection(QString())) {
    // Started at once, because idleSeconds may read it before there has been input.
    lastInput.start();
    if (qGuiApp) qGuiApp->installEventFilter(this);
}

void LockTriggers::watch(QDBusConnection session, QDBusConnection system) {
    // A second run would join the slots twice, and each signal would then be handled twice.
    if (watching) return;
    watching = true;
    systemBus = std::move(system);
    // Desktops announce their screen lock under either name; both are watched.
    const std::pair<const char*, const char*> savers[] = {
        {"/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"},
        {"/ScreenSaver", "org.freedesktop.ScreenSaver"},
        {"/org/gnome/ScreenSaver", "org.gnome.ScreenSaver"},
    };
    // With no service named, the signal is heard also from a screen saver that starts later.
    for (const auto& [path, interface] : savers)
        session.connect({}, QString::fromLatin1(path), QString::fromLatin1(interface), QStringLiteral("ActiveChanged"),
                        this, SLOT(screenSaverActiveChanged(bool)));
    for (const char* name : {"org.freedesktop.ScreenSaver", "org.gnome.ScreenSaver"}) {
        ++unanswered;
        QDBusMessage owned = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
        owned << QString::fromLatin1(name);
        ask<bool>(this, session, owned, [this](std::optional<bool> running) {
            // Either name is enough: false followed by true ends as true, and an error counts as
            // not running.
            screenSaver = screenSaver || running.value_or(false);
            answered();
        });
    }
    // Without a system bus only the two questions above are counted, so desktopAnswered still
    // comes and sleepAvailable stays false.
    if (!systemBus.isConnected()) return;
    ++unanswered;
    // The Lock signal comes from the session's own object, so its path has to be known before the
    // slot can be joined.
    ask<QDBusObjectPath>(
        this, systemBus, managerCall(QStringLiteral("GetSessionByPID")) << static_cast<uint>(::getpid()),
        [this](std::optional<QDBusObjectPath> ours) {
            if (ours) {
                sessionPath = ours->path();
                systemBus.connect(login1, sessionPath, QStringLiteral("org.freedesktop.login1.Session"),
                                  QStringLiteral("Lock"), this, SLOT(sessionLocked()));
            }
            answered();
        });
    // Kept for the reply to the first Inhibit call, which needs it to tell whether sleep is really
    // watched; so it is set before that call.
    sleepSignal = systemBus.connect(login1, managerPath, managerInterface, QStringLiteral("PrepareForSleep"), this,
                                    SLOT(prepareForSleep(bool)));
    // Counted here and not in takeSleepDelay, which runs again on waking. With a system bus there
    // are four answers to wait for: two names, the session and this delay.
    ++unanswered;
    takeSleepDelay();
}

LockTriggers::~LockTriggers() {
    if (qGuiApp) qGuiApp->removeEventFilter(this);
}

double LockTriggers::idleSeconds() const {
    // A display value of 90500 gives 90.5 seconds; with none, the time since the last input event
    // seen by eventFilter counts.
    if (const auto idle = displayIdle()) return static_cast<double>(*idle) / 1000;
    return static_cast<double>(lastInput.elapsed()) / 1000;
}

bool LockTriggers::idleFromDisplay() const { return displayIdle().has_value(); }

// Replacing the descriptor lets go of the held one; logind takes the delay as over once it is
// closed.
void LockTriggers::allowSleep() { sleepDelay = {}; }

bool LockTriggers::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
        // The event is only noted and then passed on, so input reaches its receiver as usual.
        lastInput.restart();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void LockTriggers::screenSaverActiveChanged(bool active) {
    // False means the screen saver has ended, which is no reason to lock.
    if (active) emit screenLocked();
}

void LockTriggers::sessionLocked() { emit screenLocked(); }

// The delay inhibitor is given up once the library is closed, and taken again on waking.
void LockTriggers::prepareForSleep(bool starting) {
    // Noted first, because a reply to an earlier Inhibit call may still be on its way and reads
    // it.
    goingToSleep = starting;
    if (!starting) return takeSleepDelay();
    emit sleeping();
}

void LockTriggers::takeSleepDelay() {
    // At most one delay is held and one request is under way; waking while the delay is still held
    // asks for nothing.
    if (holdsSleepDelay() || inhibiting) return;
    inhibiting = true;
    ask<QDBusUnixFileDescriptor>(this, systemBus,
                                 managerCall(QStringLiteral("Inhibit"))
                                     << QStringLiteral("sleep") << appName()
                                     << QStringLiteral("Locking the library before sleep") << QStringLiteral("delay"),
                                 [this](std::optional<QDBusUnixFileDescriptor> delay) {
                                     inhibiting = false;
                                     // One that comes once the next sleep has begun would only hold that sleep back.
                                     if (delay && !goingToSleep) sleepDelay = *delay;
                                     // Only the first reply settles what sleep offers and counts
                                     // as an answer. Counting those after later wakings would take
                                     // unanswered below zero.
                                     if (sleepKnown) return;
                                     sleepKnown = true;
                                     sleepWatched = sleepSignal && holdsSleepDelay();
                                     answered();
                                 });
}

void LockTriggers::answered() {
    // Replies come through the event loop, so none is counted off while watch is still adding
    // questions, and zero is reached only with the last.
    if (--unanswered == 0) emit desktopAnswered();
}

} // namespace qor
