#pragma once

// The chat agent's answer checked before the person sees it: figures against what the turn saw,
// sources against what the tools showed, one rewrite when either fails, and notes on what stayed
// unconfirmed.

#include "answers/ChatAgent.h"

#include <set>
#include <string>
#include <vector>

namespace qor {

class DraftCheck {
public:
    struct Audit {
        std::vector<std::string> unconfirmed; // display texts, one per occurrence
        bool unsourced = false;
    };

    explicit DraftCheck(ChatAgent& agent) : agent_(agent) {}

    // The answer as the person sees it; a rewrite adds two messages to the agent's.
    std::string checkAnswer(const std::string& answer, const ChatAgent::Progress& progress);
    Audit auditAnswer(const std::string& answer) const;
    // The agent's ledgers whose totals the answer states; all of them when it fails its audit.
    std::vector<std::string> ledgersForAnswer(const std::string& answer) const;

    // Lowered words of five letters or more: two shared with earlier answers tie an answer to the chat.
    static std::set<std::string> longWords(const std::string& text);

private:
    ChatAgent& agent_;
};

} // namespace qor
