/*
 * Talks to the notification server through asynchronous D-Bus calls and rests on two pieces of
 * state: the bus name of the server's current owner, and a map from request to the id that server
 * gave. The map gains an entry when the reply to Notify arrives, and it is searched backwards to
 * turn the id in a signal into a request. A change of owner empties it, and signals from another
 * sender are dropped.
 */
#include "reminders/DesktopNotifications.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QVariantMap>

namespace qor {

DesktopNotifications::DesktopNotifications(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(bus) {
    auto* watcher = new QDBusServiceWatcher(service, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &DesktopNotifications::ownerChanged);
    bus_.connect(QString(), path, service, QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(QDBusMessage)));
    bus_.connect(QString(), path, service, QStringLiteral("NotificationClosed"), this,
                 SLOT(notificationClosed(QDBusMessage)));
    // The watcher reports changes only, so a server that was already running has to be asked for.
    // With no owner the bus replies with an error, owner_ stays empty and ownerChecked(false)
    // follows.
    const QDBusMessage ask =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(QDBusMessage(ask) << service), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        const QDBusPendingReply<QString> reply = *done;
        done->deleteLater();
        // If the watcher reported an owner while this call was under way, that name stands; taking
        // the reply too would clear ids_ again.
        if (reply.isValid() && owner_.isEmpty()) ownerChanged(service, QString(), reply.value());
        emit ownerChecked(isAvailable());
    });
}

void DesktopNotifications::ownerChanged(const QString&, const QString&, const QString& newOwner) {
    const bool was = isAvailable();
    owner_ = newOwner;
    // A new server knows none of the old one's notifications.
    ids_.clear();
    // A direct handover from one server to another empties ids_ without this signal, since
    // availability stays true.
    if (was != isAvailable()) emit availabilityChanged(isAvailable());
}

// An unknown id gives an empty string, which both signal handlers take as "not posted here".
QString DesktopNotifications::requestOf(uint id) const {
    for (auto it = ids_.cbegin(); it != ids_.cend(); ++it)
        if (it.value() == id) return it.key();
    return {};
}

void DesktopNotifications::post(const QString& request, const QString& title, const QString& body,
                                const QStringList& actions, const QString& category) {
    if (!isAvailable()) return;
    QDBusMessage notify = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("Notify"));
    QVariantMap hints;
    if (!category.isEmpty()) hints.insert(QStringLiteral("category"), category);
    // The entry the application is installed under, as it names itself to the desktop.
    if (const QString entry = QGuiApplication::desktopFileName(); !entry.isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), entry);
    // The second argument is the id to replace, and 0 asks for a new notification. The closing -1
    // leaves the expiry time to the server.
    notify << QStringLiteral("Quorrel") << ids_.value(request, 0u) << QString() << title << body << actions << hints
           << -1;
    auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(notify), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, request](QDBusPendingCallWatcher* done) {
        const QDBusPendingReply<uint> reply = *done;
        done->deleteLater();
        if (reply.isValid()) ids_.insert(request, reply.value());
    });
}

void DesktopNotifications::close(const QString& request) {
    const auto found = ids_.constFind(request);
    if (found == ids_.cend()) return;
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("CloseNotification"));
    message << found.value();
    // The id is copied into the message first, because erasing ends the iterator. The server's
    // later NotificationClosed then finds no entry and changes nothing.
    ids_.erase(found);
    bus_.asyncCall(message);
}

void DesktopNotifications::actionInvoked(const QDBusMessage& message) {
    // Anyone on the bus may send the signal; only the server's own counts.
    if (owner_.isEmpty() || message.service() != owner_ || message.arguments().size() != 2) return;
    const QString request = requestOf(message.arguments().at(0).toUInt());
    if (!request.isEmpty()) emit invoked(request, message.arguments().at(1).toString());
}

void DesktopNotifications::notificationClosed(const QDBusMessage& message) {
    if (owner_.isEmpty() || message.service() != owner_ || message.arguments().isEmpty()) return;
    const QString request = requestOf(message.arguments().at(0).toUInt());
    if (!request.isEmpty()) ids_.remove(request);
}

} // namespace qor

#include "moc_DesktopNotifications.cpp"
