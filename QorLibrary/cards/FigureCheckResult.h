#pragma once
// What the figure check and its passes hand back: the card as they leave it and
// one entry per figure they removed.
#include <string>
#include <vector>

#include "cards/DocumentCard.h"

namespace qor::FigureCheck {

// The label of the entry for a statement's total that the pages print, but on no line of a total
// or a balance.
inline constexpr const char* statementTotalEntry = "total on no balance line";

struct Result {
    DocumentCard card;
    std::vector<std::string> dropped;

    bool dropsAmounts() const;
    bool dropsFigures() const;
    friend bool operator==(const Result&, const Result&) = default;
};

} // namespace qor::FigureCheck
