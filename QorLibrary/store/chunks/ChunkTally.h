#pragma once

// Running totals of the chunks table kept beside it on the library's connection: how many chunks
// hold a vector of each byte length (0: not embedded yet) and the sum of their document ids; how
// many documents have chunks, how many of those have no vector of their pages yet, and how many
// such vectors there are. Temporary triggers update them with every write of the connection,
// inside the writer's own transaction, so a rolled-back write takes its totals back with it; a
// commit by another connection has them counted again. A search reads them in place of scanning
// every chunk row and every document vector.
// The triggers see a row that INSERT OR REPLACE replaces only as the new one: a document vector
// is written as an upsert.

#include "database/SQLConnection.h"

#include <cstdint>
#include <map>

namespace qor {

struct ChunkTally {
    std::map<std::int64_t, std::int64_t> byLength; // vector byte length to chunk count; no zero counts
    std::int64_t documentSum = 0;
    std::int64_t chunkedDocuments = 0;    // documents with chunks
    std::int64_t waitingDocuments = 0;    // of those, the ones without a vector of their pages
    std::int64_t documentVectors = 0;     // rows of document vectors
    std::int64_t madeDocumentVectors = 0; // of those, the ones that are not empty

    // Sets the totals and their triggers up on first use, counts them again after another
    // connection wrote, and reads them.
    static ChunkTally read(const SQLConnection& connection);
    // Whether the connection can keep the totals: the library's read connection writes nothing,
    // not even tables of its own, and its callers count.
    static bool keptOn(const SQLConnection& connection) { return connection.writes != nullptr; }

    std::int64_t chunks() const;
    std::int64_t embedded() const;
    std::int64_t waiting() const;
    // Whether some embedded chunk holds a vector of another byte length.
    bool holdsOtherThan(std::int64_t bytes) const;
};

} // namespace qor
