#pragma once

// The desktop's notification server (org.freedesktop.Notifications) over D-Bus: posting a
// notification with action buttons, closing one that was delivered, and the buttons pressed.
// Servers keep no schedule, so this only ever posts now. An action counts only when it comes
// from the server that owns the name and names a notification posted here. GUI thread only;
// no call waits for the bus.

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

namespace qor {

class DesktopNotifications : public QObject {
    Q_OBJECT
public:
    static inline const QString service = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString path = QStringLiteral("/org/freedesktop/Notifications");

    explicit DesktopNotifications(QDBusConnection bus, QObject* parent = nullptr);

    // A server owns the name: notifications can be shown. There is no permission to ask for.
    bool isAvailable() const { return !owner_.isEmpty(); }
    // Shows it, replacing what was shown under the same request. actions: key, title, key, title...
    // A category only where its actions are registered under one; none otherwise.
    void post(const QString& request, const QString& title, const QString& body, const QStringList& actions,
              const QString& category = {});
    // Takes a delivered notification away; nothing when none is shown under the request.
    void close(const QString& request);
    bool isShown(const QString& request) const { return ids_.contains(request); }
    // The server's id of what is shown under the request, 0 when nothing is.
    uint idOf(const QString& request) const { return ids_.value(request, 0u); }

signals:
    void invoked(const QString& request, const QString& action);
    void availabilityChanged(bool available);
    // The bus said at start whether a server owns the name.
    void ownerChecked(bool available);

private slots:
    void actionInvoked(const QDBusMessage& message);
    void notificationClosed(const QDBusMessage& message);
    void ownerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    QString requestOf(uint id) const;

    QDBusConnection bus_;
    QString owner_;
    QHash<QString, uint> ids_; // request to the server's id, while shown
};

} // namespace qor
