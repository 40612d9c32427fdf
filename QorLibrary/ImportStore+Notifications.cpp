// The bell's notifications: posting, reading and marking read.

#include "ImportStore.h"

#include <chrono>

namespace qor {

namespace {

// Seconds since 1970 with fractions, the one scale of created_at, read_at and the age limit in
// notify.
double now() { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); }

} // namespace

// Adds the row and prunes old ones in one transaction. The pruning also runs when the insert was
// ignored, and the result tells only about the insert.
bool ImportStore::notify(BellNotification::Kind kind, const std::string& title, const std::string& body,
                         std::optional<std::int64_t> documentID, const std::optional<std::string>& source) {
    return database_->transaction([&](const SQLConnection& c) {
        const double time = now();
        c.execute("INSERT OR IGNORE INTO notifications (kind, title, body, document_id, source, created_at)\n"
                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                  {rawValue(kind), title, body, SQLValue(documentID), SQLValue(source), time});
        // Read before the DELETE, which would replace the change count with its own.
        const bool added = c.changes() > 0;
        // A row goes only when it is read, older than 2592000 seconds (30 days) and not among the
        // newest 200. At time 10000000 the limit is 7408000. Unread rows stay, whatever their age.
        c.execute("DELETE FROM notifications WHERE read_at IS NOT NULL AND created_at < ?2\n"
                  "AND id NOT IN (SELECT id FROM notifications ORDER BY created_at DESC LIMIT ?1)",
                  {200, time - 2592000.0});
        return added;
    });
}

std::int64_t ImportStore::unreadNotificationCount() {
    const SQLRows rows = database_->withConnection(
        [](const SQLConnection& c) { return c.query("SELECT count(*) FROM notifications WHERE read_at IS NULL"); });
    return rows.empty() ? 0 : rows[0][0].intValue().value_or(0);
}

std::vector<BellNotification> ImportStore::notifications(std::int64_t limit) {
    // Rows of a kind this version doesn't know are left out before the limit applies.
    const SQLRows rows = database_->withConnection([&](const SQLConnection& c) {
        // A new kind must be added to this list as well as to bellNotificationKind, or its rows
        // never show. The id settles the order of rows posted at the same time.
        return c.query("SELECT id, kind, title, body, document_id, created_at, read_at, source FROM notifications\n"
                       "WHERE kind IN ('reminder', 'importFailed', 'importFinished', 'custody', 'mail')\n"
                       "ORDER BY created_at DESC, id DESC LIMIT ?1",
                       {limit});
    });
    std::vector<BellNotification> list;
    for (const SQLRow& row : rows) {
        const auto id = row[0].intValue();
        const auto kind = bellNotificationKind(row[1].textValue().value_or(""));
        // A row dropped here isn't replaced, so the list can be shorter than the limit.
        if (!id || !kind) continue;
        list.push_back({*id, *kind, row[2].textValue().value_or(""), row[3].textValue().value_or(""), row[4].intValue(),
                        row[5].doubleValue().value_or(0), row[6].doubleValue(), row[7].textValue()});
    }
    return list;
}

void ImportStore::markNotificationsRead(std::optional<std::int64_t> id) {
    database_->withConnection([&](const SQLConnection& c) {
        // Without an id, ?2 is NULL and the condition holds for every unread row. Rows already
        // read keep their first reading time.
        c.execute("UPDATE notifications SET read_at = ?1 WHERE read_at IS NULL AND (?2 IS NULL OR id = ?2)",
                  {now(), SQLValue(id)});
    });
}

} // namespace qor
