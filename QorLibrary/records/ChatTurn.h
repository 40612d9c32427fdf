#pragma once

// Stored conversations: a chat as its list shows it, and one question with its answer. The
// citations of a stored turn keep no passage text, and an agent's answer keeps no reading receipts.

#include "records/AnswerRecords.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qor {

struct ChatSummary {
    std::int64_t id = 0;
    std::string title;
    double updatedAt = 0; // seconds since 1970
    bool operator==(const ChatSummary&) const = default;
};

struct ChatTurn {
    std::int64_t id = 0;
    std::string question;
    std::string answer;
    std::vector<Citation> citations;
    std::optional<bool> searched; // none in turns stored before the flag was kept
    bool operator==(const ChatTurn&) const = default;

    bool wasSearched() const { return searched.value_or(!citations.empty()); }
};

// The JSON text a turn keeps for the answer's citations.
std::string storedCitations(const Answer& answer);
// The citations of a stored text; none when it does not decode.
std::vector<Citation> citationsOfStoredText(const std::string& text);

} // namespace qor
