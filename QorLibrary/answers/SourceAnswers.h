#pragma once

// Answers from the documents a notebook chose: whole texts within the budget, or the sentences a
// part-by-part reading found, answered silently and delivered once.

#include "answers/Asker.h"
#include "answers/Reading.h"

#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

namespace qor {

class SourceAnswers {
public:
    explicit SourceAnswers(const Asker& asker) : asker_(asker) {}

    // Whole documents read at once, budget permitting, and answered; read part by part when the
    // first answer finds nothing or the question asks for totals or lists.
    ComposedAnswer answerFromDocuments(const std::string& question, const QuestionPlan& plan,
                                       const std::vector<ChatTurn>& turns, const std::string& today,
                                       const Asker::Pieces& onPiece, std::stop_token stop = {}) const;
    // Every source read part by part for the question, with the reading's progress and stop.
    Answer readEverything(const std::string& question, const std::vector<ChatTurn>& turns, Reading& reading,
                          const std::string& today, const Asker::Pieces& onPiece, std::stop_token stop = {}) const;

private:
    const Asker& asker_;
};

// The totals rule and the conflicting-sources note applied to a written answer.
ComposedAnswer finishAnswer(ComposedAnswer answer, const std::string& question, const std::vector<Citation>& citations);
// "[n]" of a renumbered answer back to the n-th citation's earlier number; other n stay.
std::string mapCitationNumbers(const std::string& text, const std::vector<std::int64_t>& numbers);

} // namespace qor
