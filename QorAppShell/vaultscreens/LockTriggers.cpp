#include "vaultscreens/LockTriggers.h"

#include "appcore/AppInfo.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QEvent>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <unistd.h>

// Last: Xlib's macros clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#undef KeyPress

namespace qor {
namespace {

const QString login1 = QStringLiteral("org.freedesktop.login1");
const QString managerPath = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");

// Milliseconds of idle time the X server reports, none without an X11 display.
std::optional<unsigned long> displayIdle() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    int eventBase = 0, errorBase = 0;
    if (!display || !XScreenSaverQueryExtension(display, &eventBase, &errorBase)) return std::nullopt;
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    if (!info) return std::nullopt;
    std::optional<unsigned long> idle;
    if (XScreenSaverQueryInfo(display, DefaultRootWindow(display), info)) idle = info->idle;
    XFree(info);
    return idle;
}

} // namespace

LockTriggers::LockTriggers(QDBusConnection session, QDBusConnection system, QObject* parent)
    : QObject(parent), systemBus(std::move(system)) {
    lastInput.start();
    if (qGuiApp) qGuiApp->installEventFilter(this);
    // Desktops announce their screen lock under either name; both are watched.
    const std::pair<const char*, const char*> savers[] = {
        {"/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"},
        {"/ScreenSaver", "org.freedesktop.ScreenSaver"},
        {"/org/gnome/ScreenSaver", "org.gnome.ScreenSaver"},
    };
    for (const auto& [path, interface] : savers)
        session.connect({}, QString::fromLatin1(path), QString::fromLatin1(interface), QStringLiteral("ActiveChanged"),
                        this, SLOT(screenSaverActiveChanged(bool)));
    if (auto* names = session.interface())
        screenSaver = names->isServiceRegistered(QStringLiteral("org.freedesktop.ScreenSaver")).value() ||
                      names->isServiceRegistered(QStringLiteral("org.gnome.ScreenSaver")).value();
    if (!systemBus.isConnected()) return;
    const QDBusReply<QDBusObjectPath> ours = systemBus.call(
        QDBusMessage::createMethodCall(login1, managerPath, managerInterface, QStringLiteral("GetSessionByPID"))
        << static_cast<uint>(::getpid()));
    if (ours.isValid()) {
        sessionPath = ours.value().path();
        systemBus.connect(login1, sessionPath, QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("Lock"),
                          this, SLOT(sessionLocked()));
    }
    sleepWatched = systemBus.connect(login1, managerPath, managerInterface, QStringLiteral("PrepareForSleep"), this,
                                     SLOT(prepareForSleep(bool)));
    takeSleepDelay();
    sleepWatched = sleepWatched && holdsSleepDelay();
}

LockTriggers::~LockTriggers() {
    if (qGuiApp) qGuiApp->removeEventFilter(this);
}

double LockTriggers::idleSeconds() const {
    if (const auto idle = displayIdle()) return static_cast<double>(*idle) / 1000;
    return static_cast<double>(lastInput.elapsed()) / 1000;
}

bool LockTriggers::idleFromDisplay() const { return displayIdle().has_value(); }

void LockTriggers::allowSleep() { sleepDelay = {}; }

bool LockTriggers::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
        lastInput.restart();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void LockTriggers::screenSaverActiveChanged(bool active) {
    if (active) emit screenLocked();
}

void LockTriggers::sessionLocked() { emit screenLocked(); }

// The delay inhibitor is given up once the library is closed, and taken again on waking.
void LockTriggers::prepareForSleep(bool starting) {
    if (!starting) return takeSleepDelay();
    emit sleeping();
}

void LockTriggers::takeSleepDelay() {
    if (holdsSleepDelay()) return;
    const QDBusReply<QDBusUnixFileDescriptor> reply =
        systemBus.call(QDBusMessage::createMethodCall(login1, managerPath, managerInterface, QStringLiteral("Inhibit"))
                       << QStringLiteral("sleep") << appName() << QStringLiteral("Locking the library before sleep")
                       << QStringLiteral("delay"));
    if (reply.isValid()) sleepDelay = reply.value();
}

} // namespace qor
