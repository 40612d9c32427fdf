/*
 * Starts a python3 child that takes the screen saver's name on the session bus, then steers it
 * through the mock's own D-Bus interface. The constructor blocks until the name is registered or
 * the patience runs out and keeps the outcome in a flag, which a test has to check before it sets
 * the saver's state. The destructor ends the child, so the name goes with the object.
 */
#pragma once

// python3-dbusmock's screen saver on the test's own session bus: what GetActive answers, and the
// ActiveChanged signal a desktop sends when the saver goes.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QTest>

namespace qor::test {

class ScreenSaverMock {
public:
    static inline const QString service = QStringLiteral("org.freedesktop.ScreenSaver");
    static inline const QString path = QStringLiteral("/org/freedesktop/ScreenSaver");

    explicit ScreenSaverMock(int patience) {
        process.setProgram(QStringLiteral("/usr/bin/python3"));
        process.setArguments({QStringLiteral("-m"), QStringLiteral("dbusmock"), service, path, service});
        process.start();
        // Stays false if python3 cannot be launched, as && then skips the wait, or if the name is
        // not registered within patience milliseconds.
        started = process.waitForStarted() &&
                  QTest::qWaitFor(
                      [] { return QDBusConnection::sessionBus().interface()->isServiceRegistered(service).value(); },
                      patience);
    }
    ~ScreenSaverMock() {
        process.terminate();
        // A child still running five seconds after the terminate is killed, and the last wait
        // collects it.
        if (!process.waitForFinished(5000)) process.kill();
        process.waitForFinished(5000);
    }
    ScreenSaverMock(const ScreenSaverMock&) = delete;
    ScreenSaverMock& operator=(const ScreenSaverMock&) = delete;

    // What GetActive answers from now on; told to listeners only when `tell` is set.
    void setActive(bool active, bool tell = false) const {
        QDBusMessage add = mock(QStringLiteral("AddMethod"));
        add << service << QStringLiteral("GetActive") << QString() << QStringLiteral("b")
            << (active ? QStringLiteral("ret = True") : QStringLiteral("ret = False"));
        QDBusConnection::sessionBus().call(add);
        if (!tell) return;
        QDBusMessage signal = mock(QStringLiteral("EmitSignal"));
        signal << service << QStringLiteral("ActiveChanged") << QStringLiteral("b") << QVariantList{active};
        QDBusConnection::sessionBus().call(signal);
    }

    QProcess process;
    bool started = false;

private:
    static QDBusMessage mock(const QString& method) {
        return QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Mock"), method);
    }
};

} // namespace qor::test
