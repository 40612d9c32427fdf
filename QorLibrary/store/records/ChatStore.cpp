// Stored conversations of the library and of its notebooks, with their turns, the chat's memories and the
// running summaries of its conversations.

#include "store/records/ChatStore.h"
#include "base/StoreTime.h"

namespace qor {

namespace {

// Stores conversations as one chats row with many chat_turns rows, next to the chat memories and a
// summary held in the chats row. Saving a turn is the one write that spans several statements: it
// refreshes or creates the chat, then appends the turn, all in one transaction. The chat id it
// returns is what callers pass back to add further turns, read them, rename the chat or delete it.
// Optional notebook and item ids are bound as SQL NULL when absent, and the listing query relies
// on that.
SQLValue idOrNull(std::optional<std::int64_t> id) { return id ? SQLValue(*id) : SQLValue::null(); }

} // namespace

ChatStore::ChatStore(StoreCore& core) : core_(core) {}

std::optional<std::int64_t> ChatStore::chatID(std::int64_t itemID) {
    const SQLRows rows = core_.database().withConnection([&](const SQLConnection& c) {
        // Should an item have several chats, the lowest id wins, so repeated calls settle on the
        // same conversation. An item without a chat gives nullopt.
        return c.query("SELECT id FROM chats WHERE item_id = ?1 ORDER BY id LIMIT 1", {itemID});
    });
    if (rows.empty()) return std::nullopt;
    return rows[0][0].intValue();
}

std::vector<ChatSummary> ChatStore::chats(std::optional<std::int64_t> notebookID) {
    const SQLRows rows = core_.database().withConnection([&](const SQLConnection& c) {
        // IS rather than = lets a bound NULL match: without a notebook id the query finds the rows
        // whose notebook_id is NULL, while "= NULL" would match no row. Chats bound to an item are
        // kept out in both cases.
        return c.query("SELECT id, title, updated_at FROM chats WHERE notebook_id IS ?1 AND item_id IS NULL "
                       "ORDER BY updated_at DESC",
                       {idOrNull(notebookID)});
    });
    std::vector<ChatSummary> list;
    for (const SQLRow& row : rows) {
        // Reads the time only when the value is held as a double; otherwise the chat is listed
        // with 0.
        const double* updated = std::get_if<double>(&row[2].value);
        list.push_back({row[0].intValue().value_or(0), row[1].textValue().value_or(""), updated ? *updated : 0});
    }
    return list;
}

std::vector<ChatTurn> ChatStore::turns(std::int64_t chatID) {
    const SQLRows rows = core_.database().withConnection([&](const SQLConnection& c) {
        return c.query(
            "SELECT id, question, answer, citations, searched FROM chat_turns WHERE chat_id = ?1 ORDER BY id",
            {chatID});
    });
    std::vector<ChatTurn> list;
    for (const SQLRow& row : rows) {
        ChatTurn turn{row[0].intValue().value_or(0), row[1].textValue().value_or(""), row[2].textValue().value_or(""),
                      citationsOfStoredText(row[3].textValue().value_or("[]")), std::nullopt};
        // A turn with no stored flag keeps searched as nullopt, so "not recorded" stays distinct
        // from a recorded false.
        if (const std::optional<std::int64_t> searched = row[4].intValue()) turn.searched = *searched != 0;
        list.push_back(std::move(turn));
    }
    return list;
}

std::int64_t ChatStore::saveTurn(const std::string& question, const Answer& answer, std::optional<std::int64_t> chat,
                                 std::optional<std::int64_t> notebookID, std::optional<std::int64_t> itemID,
                                 bool searched) {
    // Prepared before the transaction opens, so the database isn't held while the citations are
    // turned into text.
    const std::string citations = storedCitations(answer);
    return core_.database().transaction([&](const SQLConnection& c) {
        const double now = secondsSince1970();
        std::int64_t chatID = 0;
        // An existing chat only gets a new updated_at, which moves it to the front of chats(). Its
        // notebook and item stay as they were, and the ids passed for them are ignored on this
        // path.
        if (chat) {
            chatID = *chat;
            c.execute("UPDATE chats SET updated_at = ?2 WHERE id = ?1", {chatID, now});
        } else {
            c.execute("INSERT INTO chats (title, updated_at, notebook_id, item_id) VALUES (?1, ?2, ?3, ?4)",
                      {question, now, idOrNull(notebookID), idOrNull(itemID)});
            // Has to be read before the turn is inserted: last_insert_rowid() gives the
            // connection's latest insert, which would then be the turn and not the chat.
            chatID = c.query("SELECT last_insert_rowid()")[0][0].intValue().value_or(0);
        }
        c.execute("INSERT INTO chat_turns (chat_id, question, answer, citations, searched) VALUES (?1, ?2, ?3, ?4, ?5)",
                  {chatID, question, answer.answer, citations, searched ? 1 : 0});
        return chatID;
    });
}

void ChatStore::renameChat(std::int64_t chatID, const std::string& title) {
    core_.database().withConnection([&](const SQLConnection& c) {
        // Leaves updated_at alone, so a rename doesn't move the chat in the list.
        c.execute("UPDATE chats SET title = ?2 WHERE id = ?1", {chatID, title});
    });
}

void ChatStore::deleteChat(std::int64_t chatID) {
    core_.database().withConnection(
        [&](const SQLConnection& c) { c.execute("DELETE FROM chats WHERE id = ?1", {chatID}); });
}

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
        // Keeps added_at and the id, so an edited memory holds its place in the list; an unknown
        // id changes nothing.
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
    if (rows.empty()) return std::nullopt;
    return rows[0][0].textValue();
}

void ChatStore::setChatSummary(const std::string& summary, std::int64_t chatID) {
    core_.database().withConnection([&](const SQLConnection& c) {
        // Writes the summary without touching updated_at, so refreshing it doesn't count as new
        // activity in the chat.
        c.execute("UPDATE chats SET summary = ?1 WHERE id = ?2", {summary, chatID});
    });
}

} // namespace qor
