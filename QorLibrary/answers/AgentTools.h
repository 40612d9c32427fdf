#pragma once

// The chat agent's tools over the library: search, read a source, list, calendar and people, each
// answering the model with one plain text and numbering the documents it shows in the agent's
// citations; "ledger_total" goes to the ledger tool.

#include "answers/ChatAgent.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qor {

class AgentTools {
public:
    // Each search or read takes at most this much of the agent's budget.
    static constexpr std::int64_t toolTokens = 2000;

    explicit AgentTools(ChatAgent& agent) : agent_(agent) {}

    // The text the step's tool answers with.
    std::string dispatch(const ChatAgent::Step& step);
    std::string searchDocuments(const std::string& query);
    std::string readDocument(std::optional<std::int64_t> number);
    std::string listSources();
    std::string calendar(const ChatAgent::Step& step);
    std::string people(const std::string& query);

private:
    std::string fitPassage(const std::string& passage);
    std::vector<DueItem> libraryDueItems();

    ChatAgent& agent_;
};

} // namespace qor
