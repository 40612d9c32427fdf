#pragma once

// The chunks' full-text ranking: the values of the full-text index's own bm25 ranking, bit for bit,
// with each row's token count read in one walk beside the matches instead of one lookup a row, or
// from the counts of all rows its connection read once while the library is unchanged.

#include <cstdint>
#include <utility>
#include <vector>

struct sqlite3;

namespace qor {

// The best rows of a ranking, kept by chunk_rank itself as it ranks them: bound as a pointer of
// pointerType after the MATCH expression, it is offered every row ranked, and the rows need not
// come out of the statement one by one.
class BestRanks {
public:
    using Rank = std::pair<std::int64_t, double>; // rowid, rank
    static constexpr const char* pointerType = "chunk_rank_best";

    // A negative limit keeps all, as in SQL.
    explicit BestRanks(std::int64_t limit);
    void offer(std::int64_t id, double rank);
    // Best first: the lower rank, and of equal ranks the lower rowid.
    std::vector<Rank> sorted() &&;

private:
    std::size_t limit_;
    std::vector<Rank> kept_; // a heap with the worst kept on top
};

// Adds chunk_rank(chunks_fts, weight...) to the connection: bm25(chunks_fts, weight...) of the chunks
// index. The statement's MATCH expression, given after a weight for each column, lets the connection
// keep the rows each phrase matches until the library changes, when the expression is only quoted
// phrases joined by OR; a BestRanks bound after the expression is offered each row ranked. Adds
// chunk_words(chunks_fts) too: the phrases of the MATCH expression a row holds, a bit each, the
// first phrase the lowest, up to the 63rd. Throws SQLError when the connection has no full-text
// extension.
void addChunkRank(sqlite3* db);

} // namespace qor
