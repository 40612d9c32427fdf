#pragma once

// Fitting texts into the language model's context: a fair split of a token budget, a cut of one
// text to its share at a natural break, and a cheap stand-in for token counts.

#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

namespace qor {

// Each text's allotment, in the order of counts: small texts get what they ask for and leave the
// rest to the larger ones. The shares never add up to more than a non-negative budget.
std::vector<std::int64_t> fairShare(const std::vector<std::int64_t>& counts, std::int64_t budget);
// The text, or the same fraction of its characters as allotted is of tokens, cut at a line or
// sentence end, else at white space.
std::string trimToShare(const std::string& text, std::int64_t allotted, std::int64_t tokens);

namespace TokenBudget {
// The UTF-8 bytes of each text: never fewer than its tokens. Counting bytes never waits, so the
// stop a model's count takes is not needed.
std::vector<std::int64_t> byteCounts(const std::vector<std::string>& texts, std::stop_token = {});
} // namespace TokenBudget

} // namespace qor
