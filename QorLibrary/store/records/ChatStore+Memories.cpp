// The chat's memories and the running summaries of its conversations.

#include "store/records/ChatStore.h"
#include "base/StoreTime.h"

namespace qor {

// Keeps the chat's memories as rows holding a text and the time it was added, and a conversation's
// running summary in that conversation's own row. Each method runs one SQL statement through
// withConnection and holds no state between calls. Callers take a memory's id from the list and
// hand it back to change or remove that row.
std::vector<Memory> ChatStore::memories() {
    const SQLRows rows = core_.database().withConnection(
        [](const SQLConnection& c) { return c.query("SELECT id, text FROM memories ORDER BY id"); });
    std::vector<Memory> list;
    for (const SQLRow& row : rows) list.push_back({row[0].intValue().value_or(0), row[1].textValue().value_or("")});
    return list;
}

void ChatStore::addMemory(const std::string& text) {
    core_.database().withConnection([&](const SQLConnection& c) {
        c.execute("INSERT INTO memories (text, added_at) VALUES (?1, ?2)", {text, secondsSince1970()});
    });
}

void ChatStore::updateMemory(std::int64_t memoryID, const std::string& text) {
    core_.database().withConnection([&](const SQLConnection& c) {
        c.execute("UPDATE memories SET text = ?1 WHERE id = ?2", {text, memoryID});
    });
}

void ChatStore::deleteMemory(std::int64_t memoryID) {
    core_.database().withConnection(
        [&](const SQLConnection& c) { c.execute("DELETE FROM memories WHERE id = ?1", {memoryID}); });
}

std::optional<std::string> ChatStore::chatSummary(std::int64_t chatID) {
    const SQLRows rows = core_.database().withConnection(
        [&](const SQLConnection& c) { return c.query("SELECT summary FROM chats WHERE id = ?1", {chatID}); });
    // A chat id without a row and a chat whose summary has no text both give nullopt, so the
    // result doesn't tell the two apart.
    if (rows.empty()) return std::nullopt;
    return rows[0][0].textValue();
}

void ChatStore::setChatSummary(const std::string& summary, std::int64_t chatID) {
    core_.database().withConnection([&](const SQLConnection& c) {
        c.execute("UPDATE chats SET summary = ?1 WHERE id = ?2", {summary, chatID});
    });
}

} // namespace qor
