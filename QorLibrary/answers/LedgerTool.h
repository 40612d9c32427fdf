#pragma once

// The chat agent's exact spending tool: a short text for the model and a complete table for the
// person, kept in the agent's ledgers, its documents numbered in the agent's citations.

#include "answers/ChatAgent.h"

#include <set>
#include <string>

namespace qor {

class LedgerTool {
public:
    explicit LedgerTool(ChatAgent& agent) : agent_(agent) {}

    // The total of the step's merchant and dates with its transactions, for the model; the table of
    // that total goes to the agent's ledgers.
    std::string ledgerTotal(const ChatAgent::Step& step);
    // Every transaction up to forty, the total line and what was left out of the total.
    std::string spendingTable(const SpendingAnswer& answer, const QuestionPlan& plan);

    static std::string tableCellText(const std::string& text);
    // The table's total line states one of the canonical figures.
    static bool ledgerTotalStated(const std::string& table, const std::set<std::string>& figures);

private:
    ChatAgent& agent_;
};

} // namespace qor
