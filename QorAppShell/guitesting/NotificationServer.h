/*
 * Runs the mock server as a child process and talks to it through blocking D-Bus calls. The
 * constructor waits until the bus name is registered or the time is up, and leaves the outcome in
 * started. The log of calls lives in the child, so it ends with it; clearCalls empties it in
 * between.
 */
#pragma once

// python3-dbusmock's notification server on the test's own session bus: the calls it was sent, and
// the server pressing a button of one of its notifications.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QTest>
#include <QVariantList>

namespace qor::test {

class NotificationServer {
public:
    static inline const QString service = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString path = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString mockInterface = QStringLiteral("org.freedesktop.DBus.Mock");

    NotificationServer() {
        process.setProgram(QStringLiteral("/usr/bin/python3"));
        // The text after -p is JSON for the template, which splits the capabilities at the space:
        // a client that asks is told of body and actions, and so may offer buttons.
        process.setArguments({QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"),
                              QStringLiteral("notification_daemon"), QStringLiteral("-p"),
                              QStringLiteral("{\"capabilities\": \"body actions\"}")});
        // A program that can't be started fails waitForStarted, and the long wait for the name is
        // then skipped.
        process.start();
        // Python takes its time to start on a loaded machine.
        started =
            process.waitForStarted() &&
            QTest::qWaitFor(
                [] { return QDBusConnection::sessionBus().interface()->isServiceRegistered(service).value(); }, 30000);
    }
    ~NotificationServer() {
        process.terminate();
        if (!process.waitForFinished(5000)) process.kill();
        // Collects the child after a kill; one that has already finished makes this return at
        // once.
        process.waitForFinished(5000);
    }
    NotificationServer(const NotificationServer&) = delete;
    NotificationServer& operator=(const NotificationServer&) = delete;

    // The arguments of every call of the method, oldest first.
    QList<QVariantList> calls(const QString& method) const {
        QDBusMessage ask =
            QDBusMessage::createMethodCall(service, path, mockInterface, QStringLiteral("GetMethodCalls"));
        ask << method;
        // Blocks until the answer comes. An error gives an empty list, which looks the same as a
        // method never called.
        const QDBusMessage reply = QDBusConnection::sessionBus().call(ask);
        QList<QVariantList> out;
        if (reply.type() != QDBusMessage::ReplyMessage) return out;
        const QDBusArgument list = reply.arguments().at(0).value<QDBusArgument>();
        list.beginArray();
        // Each entry is a structure of a time and the arguments. The time has to be read to reach
        // the arguments, and is then dropped.
        while (!list.atEnd()) {
            quint64 when = 0;
            QVariantList args;
            list.beginStructure();
            list >> when >> args;
            list.endStructure();
            out.push_back(args);
        }
        list.endArray();
        return out;
    }
    // The server pressing a button of its notification.
    void press(uint id, const QString& action) const {
        QDBusMessage emitSignal =
            QDBusMessage::createMethodCall(service, path, mockInterface, QStringLiteral("EmitSignal"));
        // The interface carries the same name as the service. The signature "us" asks for an
        // unsigned id and a text, so the id stays a uint in its variant.
        emitSignal << service << QStringLiteral("ActionInvoked") << QStringLiteral("us")
                   << QVariantList{QVariant::fromValue(id), action};
        QDBusConnection::sessionBus().call(emitSignal);
    }
    void clearCalls() const {
        QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(service, path, mockInterface, QStringLiteral("ClearCalls")));
    }

    QProcess process;
    bool started = false;
};

} // namespace qor::test
