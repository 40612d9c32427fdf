#pragma once

// How statement fetching tells the person what happened: a desktop notification while reminders
// are allowed ("calendarReminders" is on or unset, and a notification server answers, which it
// does for a build run from its folder as for an installed one), a bell notification of the open
// library otherwise.
// An announcement of imported bank lines carries an Undo button; the ids it would remove are kept
// here by the notification's identifier, and only the server's own press reaches the undo. Every
// identifier is "triggers." and a new UUID. GUI thread only; nothing waits for the bus or the disk.

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qor {

class AppTasks;
class DesktopNotifications;

class TriggersNotices : public QObject {
    Q_OBJECT
public:
    static inline const QString category = QStringLiteral("triggers.import");
    static inline const QString undoAction = QStringLiteral("undo");

    // The application's own, on the session bus.
    static TriggersNotices& shared();
    TriggersNotices(AppTasks& tasks, QDBusConnection bus, QObject* parent = nullptr);
    ~TriggersNotices() override;

    // "calendarReminders", on unless switched off.
    std::function<bool()> remindersOn;
    // Whether a library is open, so that a bell notice has somewhere to go.
    std::function<bool()> libraryOpen;

    bool remindersAllowed() const;
    // A desktop notification, or a bell notice.
    void notify(const QString& title, const QString& body);
    // Into the open library's bell; with none, nothing.
    void bellNotice(const QString& title, const QString& body);
    // "Added 3 transactions to Checking", with Undo while reminders are allowed; nothing for no ids.
    // The body speaks of one line as "it".
    void announceImport(const std::vector<std::int64_t>& ids, const std::string& site, const std::string& account);
    // An announcement with Undo is on screen: the server has told its id, so its press is known.
    bool undoShown() const;
    // A short desktop notification whenever a notification server answers; never the bell.
    void plainNotice(const QString& title, const QString& body);

    // "1 transaction", "3 transactions".
    static QString transactions(std::size_t count);
    // "Added ", the inflected count, " to " and the account.
    static QString addedTitle(std::size_t count, const std::string& account);
    static QString newIdentifier();

signals:
    // The person pressed Undo on an announcement: the lines it announced.
    void undoRequested(const std::vector<std::int64_t>& ids);

private:
    void invoked(const QString& request, const QString& action);

    AppTasks& tasks_;
    DesktopNotifications* desktop_;
    QHash<QString, std::vector<std::int64_t>> imports_;
};

} // namespace qor
