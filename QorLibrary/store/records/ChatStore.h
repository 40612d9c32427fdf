#pragma once

// The chats family of the store: conversations with their turns, chat memories and running summaries.

#include "records/AnswerRecords.h"
#include "records/ChatTurn.h"
#include "records/Notebook.h"
#include "store/core/StoreCore.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qor {

class ChatStore {
public:
    explicit ChatStore(StoreCore& core);
    ChatStore(const ChatStore&) = delete;
    ChatStore& operator=(const ChatStore&) = delete;

    // Chat memories and the running summaries of chats.
    std::vector<Memory> memories();
    void addMemory(const std::string& text);
    void updateMemory(std::int64_t memoryID, const std::string& text);
    void deleteMemory(std::int64_t memoryID);
    std::optional<std::string> chatSummary(std::int64_t chatID);
    void setChatSummary(const std::string& summary, std::int64_t chatID);

    // Conversations: the library's or a notebook's chats (none bound to an item), newest first,
    // and their turns in saving order. A turn without a chat starts one titled by its question.
    std::optional<std::int64_t> chatID(std::int64_t itemID);
    std::vector<ChatSummary> chats(std::optional<std::int64_t> notebookID);
    std::vector<ChatTurn> turns(std::int64_t chatID);
    std::int64_t saveTurn(const std::string& question, const Answer& answer, std::optional<std::int64_t> chat,
                          std::optional<std::int64_t> notebookID, std::optional<std::int64_t> itemID, bool searched);
    void renameChat(std::int64_t chatID, const std::string& title);
    void deleteChat(std::int64_t chatID);

private:
    StoreCore& core_;
};

} // namespace qor
