#pragma once

// The chat agent: the model works one step at a time, choosing tools over the library before it
// answers, at most six steps, cut short by the person when they ask; the answer's figures are
// checked against what the tools returned. This header holds the run's state and its loop.

#include "answers/Asker.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

namespace qor {

class ChatAgent {
public:
    struct Step {
        std::string tool;
        std::optional<std::string> query;
        std::optional<std::string> merchant;
        std::optional<std::string> from;
        std::optional<std::string> to;
        std::optional<std::int64_t> document;
        std::optional<std::string> text;
        bool operator==(const Step&) const = default;

        // One JSON object with a text "tool"; none for anything else.
        static std::optional<Step> read(const std::string& reply);
    };

    using Progress = std::function<void(const std::string&)>;

    static constexpr std::int64_t libraryBudget = 16000;
    static constexpr std::int64_t notebookBudget = 3000;
    static constexpr int steps = 6;

    ChatAgent(Asker asker, std::string today, std::int64_t left)
        : asker(std::move(asker)), today(std::move(today)), left(left) {}

    // One question of a chat. today is a "yyyy-MM-dd" day; memories are the approved notes (none
    // when chat memory is off); hurry is the person's "answer now".
    static Answer answer(const Asker& asker, const std::string& question, const std::vector<ChatTurn>& earlier,
                         const std::string& today, const std::optional<std::vector<std::string>>& memories,
                         const std::optional<std::string>& summary, std::shared_ptr<const AnswerNow> hurry,
                         const Progress& onStep, const Asker::Pieces& onPiece, std::stop_token stop = {});

    // The loop and its parts; the tools, the ledger tool and the checks of the answer are units of
    // their own that read and change this state (AgentTools, LedgerTool, DraftCheck).
    bool answersDirectly(const std::string& question);
    std::string run(const std::string& question, const std::vector<ChatTurn>& earlierTurns);
    void replayEarlier(const std::vector<ChatTurn>& earlierTurns);
    std::string opening(const std::string& question);
    std::string perform(const Step& step);
    std::string closingAnswer();
    std::string nextStep(const std::vector<std::string>& tools);
    std::optional<std::string> foldSummary(const std::vector<ChatTurn>& earlierTurns);
    // The number of a document under a name, a new citation when it is new to the turn.
    std::int64_t sourceNumber(std::int64_t documentID, const std::string& name, const std::string& section = "",
                              const std::string& text = "", std::optional<std::int64_t> cents = std::nullopt,
                              std::optional<std::string> date = std::nullopt);

    Asker asker;
    std::string today;
    std::optional<std::string> general;
    std::vector<Citation> citations;
    std::int64_t left;
    Progress onStep;
    std::vector<std::string> ledgers;
    std::set<std::string> tried;
    bool chose = false;
    std::vector<ChatMessage> messages;
    std::string evidence;
    bool thin = false;
    std::optional<std::vector<std::string>> memories;
    std::optional<std::string> summary;
    std::optional<std::string> proposal;
    std::shared_ptr<const AnswerNow> hurry;
    std::string earlier;
    std::stop_token stop;
};

} // namespace qor
