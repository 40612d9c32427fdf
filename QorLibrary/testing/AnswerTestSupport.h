#pragma once

// Replies of a model that a test gives by hand, a token counter that spreads its tokens unevenly,
// and a search over a real store whose embedder gives every text the same vector, so that the
// words alone rank the chunks.

#include "answers/Asker.h"
#include "store/ImportStore.h"
#include "search/LibrarySearch.h"
#include "reading/TokenBudget.h"
#include "search/VectorIndex.h"

#include <memory>
#include <string>
#include <vector>

namespace qor::test {

inline GenerateReply replyOf(std::string text, StopReason stop = StopReason::endOfText) {
    GenerateReply reply;
    reply.text = std::move(text);
    reply.stop = stop;
    return reply;
}

// A counter whose tokens are unevenly spread: every digit a token, four other bytes a token.
inline std::int64_t unevenTokens(const std::string& text) {
    std::int64_t digits = 0;
    for (const char c : text) digits += (c >= '0' && c <= '9');
    return digits + (static_cast<std::int64_t>(text.size()) - digits + 3) / 4;
}

inline std::vector<std::int64_t> unevenCounts(const std::vector<std::string>& texts, std::stop_token = {}) {
    std::vector<std::int64_t> counts;
    for (const std::string& text : texts) counts.push_back(unevenTokens(text));
    return counts;
}

// An asker over the store with byte counts for tokens and a search by words; no model closures.
inline Asker wordSearchAsker(ImportStore& store) {
    Asker asker;
    asker.store = std::shared_ptr<ImportStore>(std::shared_ptr<void>{}, &store);
    auto search = std::make_shared<LibrarySearch>();
    search->store = asker.store;
    search->vectors = std::make_shared<VectorIndex>();
    search->embed = [](const std::vector<std::string>& texts) {
        return std::vector<std::vector<float>>(texts.size(), std::vector<float>{1, 0, 0});
    };
    asker.search = search;
    asker.count = TokenBudget::byteCounts;
    return asker;
}

} // namespace qor::test
