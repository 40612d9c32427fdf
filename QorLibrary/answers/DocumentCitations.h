#pragma once

// Chosen documents as the citations of one answer prompt: their whole texts when they fit the
// passage budget, else fair shares of it or the passages a search within them ranks best.

#include "answers/Asker.h"

#include <cstdint>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace qor {

class DocumentCitations {
public:
    // Document text in one answer prompt, in tokens of the service's own tokenizer.
    static constexpr std::int64_t passageBudget = 24000;

    explicit DocumentCitations(const Asker& asker) : asker_(asker) {}

    // One citation per document with text, in order, fitted into the passage budget; over budget,
    // the passages that a search within the documents ranks best. today is a "yyyy-MM-dd" day.
    std::vector<Citation> wholeDocumentCitations(const std::vector<std::int64_t>& documents,
                                                 const std::string& question, const std::vector<ChatTurn>& turns,
                                                 const std::string& today, std::stop_token stop = {}) const;
    std::vector<Citation> fitCitations(std::vector<Citation> citations, std::stop_token stop = {}) const;
    // Whole texts, with receipts of everything read.
    std::vector<Citation> documentCitations(const std::vector<std::int64_t>& documents,
                                            std::stop_token stop = {}) const;
    // The documents' names and whole texts, in order.
    std::vector<std::pair<std::string, std::string>> documentTexts(const std::vector<std::int64_t>& documents) const;

private:
    const Asker& asker_;
};

} // namespace qor
