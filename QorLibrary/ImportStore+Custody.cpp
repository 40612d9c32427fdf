// The store's custody operations and adding a document, whose id rule depends on the log.

#include "ImportStore.h"

#include <chrono>

namespace qor {

// The body makes no change of its own: the events are appended as given, and the new head is
// reported after the commit.
void ImportStore::appendCustody(const std::vector<CustodyEvent>& events) {
    custodyTransaction([&](const SQLConnection&) { return events; });
}

// The qor:: prefix picks the free function; the bare name would find this member instead.
std::optional<CustodyHead> ImportStore::custodyHead() {
    return database_->withConnection([](const SQLConnection& c) { return qor::custodyHead(c); });
}

// The second part of a pair is none for an event that names no document.
std::vector<std::pair<std::string, std::optional<std::int64_t>>> ImportStore::custodyTypes() {
    const SQLRows rows = database_->withConnection([](const SQLConnection& c) {
        return c.query("SELECT type, document_id FROM custody_events ORDER BY sequence");
    });
    std::vector<std::pair<std::string, std::optional<std::int64_t>>> types;
    for (const SQLRow& row : rows) types.emplace_back(row[0].textValue().value_or(""), row[1].intValue());
    return types;
}

// True when a row was added or a failed one was restarted, false when the content is already held
// in any other state. The row and its event commit together or not at all.
bool ImportStore::addDocument(const std::string& sha256, const std::string& name, std::int64_t bytes,
                              const std::string& status, const std::string& origin,
                              const std::map<std::string, std::string>& data) {
    return custodyTransaction(
        [&](const SQLConnection& c) { return documentAddition(c, sha256, name, bytes, status, origin, data); });
}

// The sha256 decides the case. New content gets a new row: with 4 as the highest document id and 7
// as the highest in the log, its id is 8. Content whose row is 'failed' keeps its id, name and
// added_at, and starts over with the given status, no attempts and no error.
Custodied<bool> ImportStore::documentAddition(const SQLConnection& c, const std::string& sha256,
                                              const std::string& name, std::int64_t bytes, const std::string& status,
                                              const std::string& origin,
                                              const std::map<std::string, std::string>& data) {
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    // A new id lies above every id the log ever named, so an event never points at a later document.
    const SQLRows rows = c.query("INSERT INTO documents (id, sha256, name, bytes, added_at, updated_at, status)\n"
                                 "VALUES (\n"
                                 "    max(coalesce((SELECT max(id) FROM documents), 0),\n"
                                 "        coalesce((SELECT max(document_id) FROM custody_events), 0)) + 1,\n"
                                 "    ?1, ?2, ?3, ?4, ?4, ?5)\n"
                                 "ON CONFLICT (sha256) DO UPDATE SET status = ?5, attempts = 0, error = NULL,\n"
                                 "    updated_at = excluded.updated_at\n"
                                 "WHERE documents.status = 'failed'\n"
                                 "RETURNING id",
                                 {sha256, name, bytes, now, status});
    Custodied<bool> outcome{{}, false};
    // A conflict with a row that isn't 'failed' updates nothing, so RETURNING gives no row and the
    // outcome stays false, without an event.
    if (rows.empty() || !rows[0][0].intValue()) return outcome;
    std::map<std::string, std::string> details = data;
    // The hash and size replace whatever the caller's data holds under these names, while an
    // origin already in the data wins over the parameter.
    details["sha256"] = sha256;
    details["bytes"] = std::to_string(bytes);
    details.try_emplace("origin", origin);
    outcome.events.push_back({"document_added", rows[0][0].intValue(), std::move(details), std::nullopt});
    outcome.result = true;
    return outcome;
}

} // namespace qor
