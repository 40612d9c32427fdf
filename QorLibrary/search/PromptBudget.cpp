/*
 * Scales budget figures linearly to the session's context: with contextLength 18432 the room is
 * 14336 of 28672, so a figure of 1000 becomes 500 tokens.
 */
#include "search/PromptBudget.h"

#include <algorithm>

namespace qor {

std::int64_t PromptBudget::tokens(std::int64_t figure) const {
    if (contextLength <= 0 || contextLength >= fullContext) return figure;
    const std::int64_t room = std::max<std::int64_t>(0, contextLength - keptRoom);
    return figure * room / (fullContext - keptRoom);
}

std::size_t PromptBudget::characters(std::size_t figure) const {
    const auto scaled = static_cast<std::size_t>(tokens(static_cast<std::int64_t>(figure)));
    return std::max(scaled, figure / 10);
}

} // namespace qor
