#pragma once

// The general chat: answers from the model's own knowledge, with the chat's earlier turns as
// messages, for questions that need no document.

#include "answers/Asker.h"

#include <stop_token>
#include <string>
#include <vector>

namespace qor {

class GeneralChat {
public:
    explicit GeneralChat(const Asker& asker) : asker_(asker) {}

    // An answer from the model's own knowledge, with the chat's earlier turns.
    Answer chat(const std::string& question, const std::vector<ChatTurn>& turns, const std::string& today,
                const Asker::Pieces& onPiece, std::stop_token stop = {}) const;

private:
    const Asker& asker_;
};

GenerateRequest chatRequest(const std::string& question, const std::vector<ChatTurn>& turns, const std::string& today);

} // namespace qor
