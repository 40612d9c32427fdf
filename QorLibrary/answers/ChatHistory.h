#pragma once

// The chat's history as a question carries it: the lines of the newest earlier turns, counted by
// the service's tokenizer so that they stay within their own budget.

#include "answers/Asker.h"

#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

namespace qor {

class ChatHistory {
public:
    // The chat's earlier turns put before a question or replayed to the agent: the newest that fit.
    static constexpr std::int64_t historyBudget = 4000;

    explicit ChatHistory(const Asker& asker) : asker_(asker) {}

    // The last eight turns, less the oldest of them while their lines pass the history budget.
    std::vector<ChatTurn> recentTurns(const std::vector<ChatTurn>& turns, std::stop_token stop = {}) const;
    // The question after the recent turns of the chat.
    std::string askingText(const std::string& question, const std::vector<ChatTurn>& turns,
                           std::stop_token stop = {}) const;

private:
    const Asker& asker_;
};

// The question after the last eight turns of the chat, when there are any.
std::string withHistory(const std::string& question, const std::vector<ChatTurn>& turns);

} // namespace qor
