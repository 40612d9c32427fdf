/*
 * Puts earlier chat turns before a question as plain User and Assistant lines. askingText first
 * has recentTurns drop what passes the token budget, then hands the rest to withHistory, which by
 * itself caps only the number of turns. Both render a turn through historyLine, so the text
 * counted for a turn is the text written for it.
 */
#include "answers/ChatHistory.h"

#include "answers/PassageBudget.h"
#include "base/ModelText.h"

namespace qor {

namespace {

constexpr std::size_t historyTurns = 8;
constexpr std::size_t historyAnswerCharacters = 1500;

std::string historyLine(const ChatTurn& turn) {
    return "User: " + turn.question +
           "\nAssistant: " + std::string(TextCharacters(turn.answer).slice(0, historyAnswerCharacters));
}

} // namespace

std::string withHistory(const std::string& question, const std::vector<ChatTurn>& turns) {
    if (turns.empty()) return question;
    std::string lines;
    // The size is tested before subtracting because size_t would wrap: ten turns start at index 2,
    // three at 0.
    for (std::size_t i = turns.size() > historyTurns ? turns.size() - historyTurns : 0; i < turns.size(); ++i)
        lines += (lines.empty() ? "" : "\n") + historyLine(turns[i]);
    return "Earlier in this chat:\n" + lines + "\n\nNow: " + question;
}

std::vector<ChatTurn> ChatHistory::recentTurns(const std::vector<ChatTurn>& turns, std::stop_token stop) const {
    const auto from = turns.size() > historyTurns ? turns.end() - historyTurns : turns.begin();
    std::vector<ChatTurn> recent(from, turns.end());
    std::vector<std::string> lines;
    for (const ChatTurn& turn : recent) lines.push_back(historyLine(turn));
    const std::vector<std::int64_t> counts = PassageBudget(asker_).counted(lines, stop);
    std::int64_t used = 0;
    // Walks back from the newest turn and stops at the first that would pass the budget, so the
    // kept turns have no gap; a newest turn too large by itself leaves none.
    std::size_t first = recent.size();
    while (first > 0 && used + counts[first - 1] <= asker_.budget.tokens(historyBudget)) used += counts[--first];
    recent.erase(recent.begin(), recent.begin() + static_cast<std::ptrdiff_t>(first));
    return recent;
}

std::string ChatHistory::askingText(const std::string& question, const std::vector<ChatTurn>& turns,
                                    std::stop_token stop) const {
    return withHistory(question, recentTurns(turns, stop));
}

} // namespace qor
