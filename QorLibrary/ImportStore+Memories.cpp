// The chat's memories and the running summaries of its conversations.

#include "ImportStore.h"
#include "StoreTime.h"

namespace qor {

// Ordered by id, so the list keeps the same order when a memory's text is changed.
std::vector<Memory> ImportStore::memories() {
    const SQLRows rows = database_->withConnection(
        [](const SQLConnection& c) { return c.query("SELECT id, text FROM memories ORDER BY id"); });
    std::vector<Memory> list;
    for (const SQLRow& row : rows) list.push_back({row[0].intValue().value_or(0), row[1].textValue().value_or("")});
    return list;
}

// The new id isn't handed back; memories() gives it.
void ImportStore::addMemory(const std::string& text) {
    database_->withConnection([&](const SQLConnection& c) {
        c.execute("INSERT INTO memories (text, added_at) VALUES (?1, ?2)", {text, secondsSince1970()});
    });
}

// An id with no row changes nothing and reports nothing. added_at keeps its first value.
void ImportStore::updateMemory(std::int64_t memoryID, const std::string& text) {
    database_->withConnection([&](const SQLConnection& c) {
        c.execute("UPDATE memories SET text = ?1 WHERE id = ?2", {text, memoryID});
    });
}

void ImportStore::deleteMemory(std::int64_t memoryID) {
    database_->withConnection(
        [&](const SQLConnection& c) { c.execute("DELETE FROM memories WHERE id = ?1", {memoryID}); });
}

// A missing chat gives none rather than an error, so the caller can't tell from that result
// whether the chat exists.
std::optional<std::string> ImportStore::chatSummary(std::int64_t chatID) {
    const SQLRows rows = database_->withConnection(
        [&](const SQLConnection& c) { return c.query("SELECT summary FROM chats WHERE id = ?1", {chatID}); });
    if (rows.empty()) return std::nullopt;
    return rows[0][0].textValue();
}

// Only an existing chat takes a summary: this is an update, so an unknown id creates no row. The
// new text replaces the earlier summary whole.
void ImportStore::setChatSummary(const std::string& summary, std::int64_t chatID) {
    database_->withConnection([&](const SQLConnection& c) {
        c.execute("UPDATE chats SET summary = ?1 WHERE id = ?2", {summary, chatID});
    });
}

} // namespace qor
