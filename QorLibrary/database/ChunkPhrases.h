#pragma once

// A row search's phrases tested against chunks' own text in memory, as the chunks index matches
// and ranks them: the index's own tokenizer, its phrase rules (each word a phrase, the last one
// also a prefix) and bm25 with the weights 2.0 and 1.0, over totals a search read of the whole
// index. A few documents just committed are so tested without reading any word's list of every
// row that holds it.

#include "database/SQLConnection.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

// What bm25 reads of the whole index: its rows, their tokens, and the rows each phrase matches.
struct ChunkIndexTotals {
    std::int64_t rows = 0;
    std::int64_t tokens = 0;
    std::vector<std::int64_t> phraseRows;
    bool operator==(const ChunkIndexTotals&) const = default;
};

// The rows and tokens of the chunks index as the connection sees it now; no phrase rows.
ChunkIndexTotals chunkIndexTotals(const SQLConnection& connection);

class ChunkPhrases {
public:
    // One chunk's tokens and the phrases it holds, each weighted by the column it is in.
    struct Match {
        std::vector<double> frequency; // by phrase
        int tokens = 0;
        bool any() const;
    };

    // words: as the search reads them (quotes are dropped as the full-text query drops them).
    // Throws SQLError when the connection has no full-text tokenizer.
    ChunkPhrases(const SQLConnection& connection, const std::vector<std::string>& words);
    ~ChunkPhrases();
    ChunkPhrases(const ChunkPhrases&) = delete;
    ChunkPhrases& operator=(const ChunkPhrases&) = delete;

    Match match(std::string_view context, std::string_view text) const;
    // The chunk's bm25(chunks_fts, 2.0, 1.0) under those totals, bit for bit.
    static double bm25(const Match& match, const ChunkIndexTotals& totals);

private:
    struct Tokenizer;
    std::vector<std::string> tokens(std::string_view text, int flags) const;

    Tokenizer* tokenizer_ = nullptr;
    std::vector<std::vector<std::string>> phrases_; // the tokens of each
    bool lastIsPrefix_ = false;
};

} // namespace qor
