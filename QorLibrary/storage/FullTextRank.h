#pragma once

// The chunks' full-text ranking: the values of the full-text index's own bm25 ranking, bit for bit,
// with each row's token count read in one walk beside the matches instead of one lookup a row.

struct sqlite3;

namespace qor {

// Adds chunk_rank(chunks_fts, weight...) to the connection: bm25(chunks_fts, weight...) of the chunks
// index. The statement's MATCH expression, given after a weight for each column, lets the connection
// keep the rows each phrase matches until the library changes, when the expression is only quoted
// phrases joined by OR. Throws SQLError when the connection has no full-text extension.
void addChunkRank(sqlite3* db);

} // namespace qor
