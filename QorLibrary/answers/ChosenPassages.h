#pragma once

// The passages of chosen documents that a search for the question ranks best, when the documents'
// whole texts do not fit the budget: card summaries in half of it, then chunks by rank.

#include "answers/Asker.h"
#include "store/chunks/ChunkStore.h"

#include <cstdint>
#include <map>
#include <stop_token>
#include <string>
#include <vector>

namespace qor {

class ChosenPassages {
public:
    explicit ChosenPassages(const Asker& asker) : asker_(asker) {}

    // Each document's card summary and the passages a search for the question ranks best, within
    // the budget; summaries take at most half of it.
    std::vector<Asker::ReadText> searchWithin(const std::vector<std::int64_t>& documents,
                                              const std::vector<std::string>& summaries, const std::string& question,
                                              std::int64_t budget, std::stop_token stop = {}) const;

private:
    const Asker& asker_;
};

// Tokens for chunks: half the budget spread fairly over the documents, each document's share given
// to its chunks in rank order, then whole chunks topped up in rank order while the budget lasts.
std::map<std::int64_t, std::int64_t> allotChunkTokens(const std::vector<std::vector<StoredChunk>>& chunks,
                                                      const std::vector<std::int64_t>& ranked,
                                                      const std::map<std::int64_t, std::int64_t>& tokens,
                                                      std::int64_t budget);
std::vector<std::int64_t> tokenSums(const std::vector<std::vector<StoredChunk>>& chunks,
                                    const std::map<std::int64_t, std::int64_t>& tokens);

} // namespace qor
