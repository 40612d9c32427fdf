#pragma once

// The budgets of answer, chat and studio prompts in the open session's context. Each budget's
// figure holds whole in a context of fullContext tokens or more; a smaller context scales every
// figure down by the same factor, so the room kept for the reply and the prompt's fixed words stays
// whole and a prompt made of budgeted texts never passes the context.

#include <cstddef>
#include <cstdint>

namespace qor {

struct PromptBudget {
    static constexpr std::int64_t fullContext = 32768;
    // The reply (at most 2000 tokens) and the fixed words of the longest prompt.
    static constexpr std::int64_t keptRoom = 4096;

    std::int64_t contextLength = 0; // 0: not known, the figures whole

    // The figure in tokens, scaled to the context.
    std::int64_t tokens(std::int64_t figure) const;
    // A figure in characters scaled by the same factor, never below a tenth of it.
    std::size_t characters(std::size_t figure) const;
};

} // namespace qor
