/*
 * Keeps running totals of the chunks and document vectors in temp tables of one connection, so
 * that reading them needs no scan of the main tables. The first read creates the tables and
 * triggers and counts once; from then on the triggers adjust the totals with each write of this
 * connection. Temp triggers don't fire for writes of other connections, so a read first compares
 * SQLite's data version with the one stored at the last count and counts anew when it differs. The
 * totals are then copied into a plain value, whose methods work from its map of vector lengths
 * alone.
 */
#include "store/chunks/ChunkTally.h"

#include <array>

namespace qor {

namespace {

// Run in order, tables before the triggers that write to them. chunk_lengths maps a vector's
// length in bytes to the number of chunks with it, length 0 being a chunk not yet embedded. In
// document_tally, waiting counts documents that have chunks but no row in document_vectors; a row
// with an empty vector ends the waiting yet doesn't count as made. Moving a chunk from document 3
// to 5 changes the id sum by -3 + 5 = 2. A write to chunks or document_vectors that is rolled back
// takes its change to the totals back too.
constexpr std::array setUp = {
    "CREATE TEMP TABLE chunk_lengths (bytes INTEGER PRIMARY KEY, n INTEGER NOT NULL)",
    "CREATE TEMP TABLE chunk_tally (documents INTEGER NOT NULL, version INTEGER NOT NULL)",
    R"(CREATE TEMP TABLE document_tally (chunked INTEGER NOT NULL, waiting INTEGER NOT NULL, vectors INTEGER NOT NULL,
    made INTEGER NOT NULL))",
    R"(CREATE TEMP TRIGGER chunk_tally_insert AFTER INSERT ON main.chunks BEGIN
    INSERT INTO chunk_lengths (bytes, n) VALUES (length(new.vector), 1) ON CONFLICT (bytes) DO UPDATE SET n = n + 1;
    UPDATE chunk_tally SET documents = documents + new.document_id;
END)",
    R"(CREATE TEMP TRIGGER chunk_tally_delete AFTER DELETE ON main.chunks BEGIN
    UPDATE chunk_lengths SET n = n - 1 WHERE bytes = length(old.vector);
    UPDATE chunk_tally SET documents = documents - old.document_id;
END)",
    R"(CREATE TEMP TRIGGER chunk_tally_update AFTER UPDATE OF vector, document_id ON main.chunks BEGIN
    UPDATE chunk_lengths SET n = n - 1 WHERE bytes = length(old.vector);
    INSERT INTO chunk_lengths (bytes, n) VALUES (length(new.vector), 1) ON CONFLICT (bytes) DO UPDATE SET n = n + 1;
    UPDATE chunk_tally SET documents = documents - old.document_id + new.document_id;
END)",
    // A document's first chunk and its last: each row's trigger sees the rows its statement left so far.
    R"(CREATE TEMP TRIGGER document_tally_chunk_insert AFTER INSERT ON main.chunks
WHEN NOT EXISTS (SELECT 1 FROM main.chunks WHERE document_id = new.document_id AND id != new.id) BEGIN
    UPDATE document_tally SET chunked = chunked + 1, waiting = waiting +
        NOT EXISTS (SELECT 1 FROM main.document_vectors WHERE document_id = new.document_id);
END)",
    R"(CREATE TEMP TRIGGER document_tally_chunk_delete AFTER DELETE ON main.chunks
WHEN NOT EXISTS (SELECT 1 FROM main.chunks WHERE document_id = old.document_id) BEGIN
    UPDATE document_tally SET chunked = chunked - 1, waiting = waiting -
        NOT EXISTS (SELECT 1 FROM main.document_vectors WHERE document_id = old.document_id);
END)",
    R"(CREATE TEMP TRIGGER document_tally_chunk_move AFTER UPDATE OF document_id ON main.chunks
WHEN old.document_id != new.document_id BEGIN
    UPDATE document_tally SET chunked = chunked - 1, waiting = waiting -
        NOT EXISTS (SELECT 1 FROM main.document_vectors WHERE document_id = old.document_id)
    WHERE NOT EXISTS (SELECT 1 FROM main.chunks WHERE document_id = old.document_id);
    UPDATE document_tally SET chunked = chunked + 1, waiting = waiting +
        NOT EXISTS (SELECT 1 FROM main.document_vectors WHERE document_id = new.document_id)
    WHERE NOT EXISTS (SELECT 1 FROM main.chunks WHERE document_id = new.document_id AND id != new.id);
END)",
    R"(CREATE TEMP TRIGGER document_tally_vector_insert AFTER INSERT ON main.document_vectors BEGIN
    UPDATE document_tally SET vectors = vectors + 1, made = made + (length(new.vector) > 0), waiting = waiting -
        EXISTS (SELECT 1 FROM main.chunks WHERE document_id = new.document_id);
END)",
    R"(CREATE TEMP TRIGGER document_tally_vector_delete AFTER DELETE ON main.document_vectors BEGIN
    UPDATE document_tally SET vectors = vectors - 1, made = made - (length(old.vector) > 0), waiting = waiting +
        EXISTS (SELECT 1 FROM main.chunks WHERE document_id = old.document_id);
END)",
    R"(CREATE TEMP TRIGGER document_tally_vector_update AFTER UPDATE ON main.document_vectors BEGIN
    UPDATE document_tally SET made = made - (length(old.vector) > 0) + (length(new.vector) > 0), waiting = waiting +
        EXISTS (SELECT 1 FROM main.chunks WHERE document_id = old.document_id) -
        EXISTS (SELECT 1 FROM main.chunks WHERE document_id = new.document_id);
END)",
};

// The connection's view of other connections' commits: it changes when one of them committed.
constexpr const char* versionQuery = "SELECT data_version FROM pragma_data_version";

// The first column of the first row as an integer; no row, or a value that isn't an integer, gives
// 0.
std::int64_t single(const SQLConnection& c, const std::string& sql) {
    const SQLRows rows = c.query(sql);
    return rows.empty() ? 0 : rows[0][0].intValue().value_or(0);
}

// Replaces all totals by a full scan. Callers wrap it in a savepoint, so the scans and the version
// read see one state of the library.
void count(const SQLConnection& c) {
    c.execute("DELETE FROM chunk_lengths");
    c.execute("DELETE FROM chunk_tally");
    c.execute("DELETE FROM document_tally");
    c.execute("INSERT INTO chunk_lengths (bytes, n) SELECT length(vector), count(*) FROM main.chunks GROUP BY 1");
    // An aggregate without GROUP BY gives one row even for an empty table, and the triggers need
    // that row, since they only update it. The sum over no rows is NULL, which the NOT NULL column
    // would refuse, hence the coalesce.
    c.execute("INSERT INTO document_tally (chunked, waiting, vectors, made)\n"
              "SELECT (SELECT count(DISTINCT document_id) FROM main.chunks),\n"
              "       (SELECT count(DISTINCT document_id) FROM main.chunks\n"
              "        WHERE document_id NOT IN (SELECT document_id FROM main.document_vectors)),\n"
              "       count(*), coalesce(sum(length(vector) > 0), 0) FROM main.document_vectors");
    // The version is stored along with the counts it belongs to: a commit by another connection
    // after this shows as a difference at the next read.
    c.execute(std::string("INSERT INTO chunk_tally (documents, version)\n"
                          "SELECT coalesce(sum(document_id), 0), (") +
              versionQuery + ") FROM main.chunks");
}

// Runs body in a savepoint, so that the totals and their triggers come whole or not at all.
template <class Body>
void atomically(const SQLConnection& c, Body&& body) {
    // A savepoint also works inside a transaction the caller has already opened, where BEGIN would
    // fail.
    c.execute("SAVEPOINT chunk_tally");
    try {
        body();
        c.execute("RELEASE chunk_tally");
    } catch (...) {
        c.execute("ROLLBACK TO chunk_tally");
        // Rolling back to a savepoint leaves it open, so it still has to be released.
        c.execute("RELEASE chunk_tally");
        throw;
    }
}

void prepare(const SQLConnection& c) {
    // The table's presence stands for the whole set-up, as tables, triggers and first count are
    // made in one savepoint.
    if (single(c, "SELECT count(*) FROM temp.sqlite_master WHERE name = 'chunk_tally'") == 0)
        return atomically(c, [&] {
            for (const char* statement : setUp) c.execute(statement);
            count(c);
        });
    // This connection's own commits leave the data version as it is, so they cause no recount. A
    // missing row reads as 0 as well and is counted anew.
    if (single(c, std::string("SELECT version = (") + versionQuery + ") FROM chunk_tally") == 0)
        atomically(c, [&] { count(c); });
}

} // namespace

ChunkTally ChunkTally::read(const SQLConnection& connection) {
    prepare(connection);
    ChunkTally tally;
    // The triggers lower a count to 0 but leave its row. Such lengths must stay out of the map, as
    // holdsOtherThan looks at the lengths alone.
    for (const SQLRow& row : connection.query("SELECT bytes, n FROM chunk_lengths WHERE n > 0"))
        tally.byLength[row[0].intValue().value_or(0)] = row[1].intValue().value_or(0);
    tally.documentSum = single(connection, "SELECT documents FROM chunk_tally");
    const SQLRows documents = connection.query("SELECT chunked, waiting, vectors, made FROM document_tally");
    if (!documents.empty()) {
        tally.chunkedDocuments = documents[0][0].intValue().value_or(0);
        tally.waitingDocuments = documents[0][1].intValue().value_or(0);
        tally.documentVectors = documents[0][2].intValue().value_or(0);
        tally.madeDocumentVectors = documents[0][3].intValue().value_or(0);
    }
    return tally;
}

std::int64_t ChunkTally::chunks() const {
    std::int64_t total = 0;
    for (const auto& [bytes, n] : byLength) total += n;
    return total;
}

// With 3 chunks of length 0 and 5 of length 8, chunks() is 8, waiting() 3 and this 5.
std::int64_t ChunkTally::embedded() const { return chunks() - waiting(); }

std::int64_t ChunkTally::waiting() const {
    const auto empty = byLength.find(0);
    return empty == byLength.end() ? 0 : empty->second;
}

// The length is in bytes, two for each half float: a width of 4 is asked for as 8. Empty vectors
// don't count as another length, so lengths 0 and 8 give false for 8, while 0, 8 and 12 give true.
bool ChunkTally::holdsOtherThan(std::int64_t bytes) const {
    for (const auto& [length, n] : byLength)
        if (length > 0 && length != bytes) return true;
    return false;
}

} // namespace qor
