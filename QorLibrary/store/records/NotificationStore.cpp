// The bell's notifications: posting, reading and marking read.

#include "store/records/NotificationStore.h"

#include "base/StoreTime.h"

namespace qor {

// Keeps the bell's rows in the notifications table, where a null read_at means unread. notify adds
// rows and prunes old read ones, both markNotificationsRead overloads stamp read_at, and
// renameNotificationSource changes a row's key. Work of several statements runs in one
// transaction, while single statements take a plain connection. Times are stored as seconds since
// 1970.
NotificationStore::NotificationStore(StoreCore& core) : core_(core) {}

bool NotificationStore::notify(BellNotification::Kind kind, const std::string& title, const std::string& body,
                               std::optional<std::int64_t> documentID, const std::optional<std::string>& source) {
    return core_.database().transaction([&](const SQLConnection& c) {
        const double time = secondsSince1970();
        // OR IGNORE turns a clash with an existing source key into a skipped insert instead of an
        // error, so callers may post the same event again.
        c.execute("INSERT OR IGNORE INTO notifications (kind, title, body, document_id, source, created_at)\n"
                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                  {rawValue(kind), title, body, SQLValue(documentID), SQLValue(source), time});
        // Read before the DELETE below, which would replace the change count with its own.
        const bool added = c.changes() > 0;
        // A read row goes only when it is both older than 2592000 seconds (30 days) and outside
        // the newest 200, unread rows counting towards those 200. A read row 40 days old therefore
        // stays while fewer than 200 are newer, and an unread one stays at any age.
        c.execute("DELETE FROM notifications WHERE read_at IS NOT NULL AND created_at < ?2\n"
                  "AND id NOT IN (SELECT id FROM notifications ORDER BY created_at DESC LIMIT ?1)",
                  {200, time - 2592000.0});
        return added;
    });
}

std::int64_t NotificationStore::unreadNotificationCount() {
    const SQLRows rows = core_.database().withConnection(
        [](const SQLConnection& c) { return c.query("SELECT count(*) FROM notifications WHERE read_at IS NULL"); });
    return rows.empty() ? 0 : rows[0][0].intValue().value_or(0);
}

std::vector<BellNotification> NotificationStore::notifications(std::int64_t limit) {
    // The limit applies first: rows of a kind this version doesn't know take their place and are left out.
    const SQLRows rows = core_.database().withConnection([&](const SQLConnection& c) {
        return c.query("SELECT id, kind, title, body, document_id, created_at, read_at, source FROM notifications\n"
                       "ORDER BY created_at DESC, id DESC LIMIT ?1",
                       {limit});
    });
    std::vector<BellNotification> list;
    for (const SQLRow& row : rows) {
        const auto kind = bellNotificationKind(row[1].textValue().value_or(""));
        if (!kind) continue;
        // Document id, read time and source stay optional, so a null read_at reaches the caller as
        // unread.
        list.push_back({row[0].intValue().value_or(0), *kind, row[2].textValue().value_or(""),
                        row[3].textValue().value_or(""), row[4].intValue(), row[5].doubleValue().value_or(0),
                        row[6].doubleValue(), row[7].textValue()});
    }
    return list;
}

void NotificationStore::markNotificationsRead(std::optional<std::int64_t> id) {
    core_.database().withConnection([&](const SQLConnection& c) {
        // A null ?2 makes the last condition true for every row. Rows already read keep their
        // first read time.
        c.execute("UPDATE notifications SET read_at = ?1 WHERE read_at IS NULL AND (?2 IS NULL OR id = ?2)",
                  {secondsSince1970(), SQLValue(id)});
    });
}

void NotificationStore::markNotificationsRead(const std::vector<std::string>& sources) {
    if (sources.empty()) return;
    core_.database().transaction([&](const SQLConnection& c) {
        const double time = secondsSince1970();
        // The shared clause takes the key as ?1, so the time has to be bound as ?2.
        for (const std::string& source : sources)
            c.execute(std::string("UPDATE notifications SET read_at = ?2 WHERE read_at IS NULL AND ") +
                          notificationSourceClause,
                      {source, time});
    });
}

void NotificationStore::renameNotificationSource(const std::string& from, const std::string& to) {
    core_.database().withConnection([&](const SQLConnection& c) {
        c.execute("UPDATE OR IGNORE notifications SET source = ?2 WHERE source = ?1", {from, to});
    });
}

} // namespace qor
