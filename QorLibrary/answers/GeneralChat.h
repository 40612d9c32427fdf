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
    // The answer in place of a reply that says it found nothing in the documents: this chat never
    // looks in them (a small model copies the sentence from an earlier, searched turn).
    static constexpr const char* notSearched = "I haven't looked in your documents: this chat answers without them. "
                                               "Turn on Search documents to answer from them.";

    explicit GeneralChat(const Asker& asker) : asker_(asker) {}

    // An answer from the model's own knowledge, with the chat's earlier turns. A reply that starts
    // with a not-found sentence is held back as it streams and answered with notSearched, and so is
    // a figure given for the person's own paperwork, which this chat never sees.
    Answer chat(const std::string& question, const std::vector<ChatTurn>& turns, const std::string& today,
                const Asker::Pieces& onPiece, std::stop_token stop = {}) const;

private:
    const Asker& asker_;
};

GenerateRequest chatRequest(const std::string& question, const std::vector<ChatTurn>& turns, const std::string& today);

} // namespace qor
