#pragma once

// Texts fitted into a token budget of a prompt: each cut to its fair share of the budget, counted
// by the service's own tokenizer and recounted after cutting so that together they never pass it.

#include "answers/Asker.h"

#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

namespace qor {

class PassageBudget {
public:
    explicit PassageBudget(const Asker& asker) : asker_(asker) {}

    // The token count of each text; none asked for no texts.
    std::vector<std::int64_t> counted(const std::vector<std::string>& texts, std::stop_token stop = {}) const;
    // The texts cut to a fair share of the budget each, counted again after cutting so that
    // together they never pass it.
    std::vector<Asker::ReadText> fitTexts(const std::vector<std::string>& texts, std::int64_t budget,
                                          std::stop_token stop = {}) const;
    // The texts cut to their fair shares of the budget after they were counted.
    std::vector<Asker::ReadText> fitCounted(const std::vector<std::string>& texts,
                                            const std::vector<std::int64_t>& counts, std::int64_t budget,
                                            std::stop_token stop = {}) const;
    // The texts cut to the given shares of their counted tokens, recounted and cut again while over.
    std::vector<Asker::ReadText> cutToShares(const std::vector<std::string>& texts,
                                             const std::vector<std::int64_t>& counts,
                                             const std::vector<std::int64_t>& shares, std::stop_token stop = {}) const;

private:
    const Asker& asker_;
};

// The fair share of the budget for each text and the text cut to it, in input order.
std::vector<Asker::ReadText> fitPassages(const std::vector<std::string>& texts, const std::vector<std::int64_t>& counts,
                                         std::int64_t budget);

} // namespace qor
