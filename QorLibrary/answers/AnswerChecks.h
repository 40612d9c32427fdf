#pragma once

// The checks of a written answer shared by the asker and the chat agent: the figures it writes
// against the texts it was written from, its saying that nothing was found, and the notes on what
// stayed unconfirmed.

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qor::AnswerChecks {

struct Figure {
    std::string display;
    std::string canonical;
    bool operator==(const Figure&) const = default;
};
std::optional<std::string> canonicalFigure(const std::string& figure);
std::vector<Figure> answerFigures(const std::string& answer);
std::set<std::string> evidenceFigures(const std::string& evidence);
// The answer's figures, as written, that the evidence neither holds nor gives as a difference of two.
std::vector<std::string> unconfirmedFigures(const std::string& answer, const std::string& evidence);
// The answer says that nothing was found ("there is no", "couldn't find", "nothing").
bool saysNothingFound(const std::string& text);
std::string checkNotes(const std::vector<std::string>& unconfirmed, bool unsourced);

} // namespace qor::AnswerChecks
