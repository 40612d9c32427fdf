#pragma once

// The checks of a written answer shared by the asker and the chat agent: the figures it writes
// against the texts it was written from, its saying that nothing was found, the notes on what
// stayed unconfirmed, and the turns a small model writes on after its answer.

#include <optional>
#include <set>
#include <string>
#include <string_view>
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

// The label of a turn of a transcript at a line's start ("Question:", "**Answer:**", any letter
// case, after spaces or Markdown marks), with the spaces after it.
struct TurnLabel {
    enum class Turn { question, answer };
    Turn turn = Turn::question;
    std::size_t length = 0;
};
std::optional<TurnLabel> turnLabel(std::string_view line);

// A reply read line by line as a transcript: the prompt ends with "Question: " and the question, and
// a small model goes on in that form. The answer's first line, the first with words that is not a
// question, loses an "Answer:" label; a labelled line after it starts a turn of the model's own
// making, which ends the answer.
class TurnCut {
public:
    // The line as kept; none from the first invented turn on.
    std::optional<std::string> line(const std::string& line);
    // Whether the line, or one before it, starts an invented turn.
    bool endsAt(std::string_view line);
    // The same for a line's start while it is written, without taking it in.
    bool startsTurn(std::string_view start) const;
    // What of a line's start can be shown while it is written: nothing while it may still become a label.
    std::string settled(const std::string& start) const;

private:
    bool answered_ = false;
    bool ended_ = false;
};

// The reply's lines up to its first invented turn, without a leading "Answer:" label.
std::string withoutInventedTurns(const std::string& reply);

} // namespace qor::AnswerChecks
