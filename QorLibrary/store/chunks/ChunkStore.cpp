// The chunk store: chunks with their half-float vectors, full-text search over them, and the index
// write that saves everything reading produced for search and display in one transaction.

#include "store/chunks/ChunkStore.h"
#include "store/chunks/ChunkTally.h"
#include "store/documents/DocumentStore.h"
#include "base/SearchTerms.h"
#include "base/Regex.h"
#include "database/FullTextRank.h"
#include "store/cards/CardStore.h"
#include "store/documents/CorrectionStore.h"
#include "store/documents/DocumentEditStore.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace qor {

namespace {

// Chunks and their vectors are written, searched and handed out here, with each vector number
// packed into a 16-bit half float. An empty vector marks a chunk as waiting: clearing leaves one
// behind, chunksWithoutVectors lists it with the text to embed, and setVector fills it. For whole
// documents a missing row in document_vectors plays that part. The full-text searches share one
// way of confining themselves to documents. Saving an index replaces a document's chunks, drops
// its document vector and writes its card in one transaction, after clearing vectors made under
// another embedding version.
std::uint16_t halfBits(float value) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const std::uint16_t sign = static_cast<std::uint16_t>((bits >> 16) & 0x8000);
    const std::uint32_t magnitude = bits & 0x7FFFFFFF;
    // The extra bit keeps a NaN a NaN; with an empty mantissa it would read back as infinity.
    if (magnitude >= 0x7F800000) return sign | 0x7C00 | (magnitude > 0x7F800000 ? 0x200 : 0); // inf, NaN
    // The bound is 65520, halfway between the largest half, 65504, and the 65536 that would come
    // next.
    if (magnitude >= 0x477FF000) return sign | 0x7C00; // rounds beyond the largest half: infinity
    // The bound is 2^-14, the smallest normal half.
    if (magnitude < 0x38800000) {
        // Subnormal half (or zero): the value in units of 2^-24, rounded to nearest even.
        const float scaled = std::bit_cast<float>(magnitude) * 16777216.0f;
        // A value just below the bound may round up to 1024. That is 0x400, the very bits of the
        // smallest normal half, so the step needs no case of its own.
        return sign | static_cast<std::uint16_t>(std::nearbyint(scaled));
    }
    const std::uint32_t rebased = magnitude - 0x38000000; // exponent bias 127 to 15
    // Thirteen bits are about to be cut off. Adding 0xFFF carries into the kept bits when the rest
    // is above one half, and the lowest kept bit tips an exact half towards the even neighbour. A
    // carry out of the mantissa raises the exponent, as it should. For 1.0 the rebased bits
    // 0x07800000 become 0x3C00.
    const std::uint32_t rounded = rebased + 0xFFF + ((rebased >> 13) & 1);
    return sign | static_cast<std::uint16_t>(rounded >> 13);
}

float floatOfHalf(std::uint16_t half) {
    const std::uint32_t sign = static_cast<std::uint32_t>(half & 0x8000) << 16;
    const std::uint32_t exponent = (half >> 10) & 0x1F, mantissa = half & 0x3FF;
    // Subnormal halves count in units of 2^-24. The sign is put on afterwards, so that negative
    // zero survives the round trip.
    if (exponent == 0) {
        const float value = std::ldexp(static_cast<float>(mantissa), -24);
        return sign ? -value : value;
    }
    // An empty mantissa gives infinity and any other a NaN, as in the half itself.
    if (exponent == 31) return std::bit_cast<float>(sign | 0x7F800000 | (mantissa << 13));
    // 112 is the difference between the exponent biases 127 and 15. For 0x3C00 the exponent 15
    // becomes 127, which is 1.0 again.
    return std::bit_cast<float>(sign | ((exponent + 112) << 23) | (mantissa << 13));
}

// The ids go into the SQL as text, 3 and 7 as "3,7", so their number is not bound by the limit on
// parameters. This is fit for integers only.
std::string idList(const std::vector<std::int64_t>& ids) {
    std::string list;
    for (std::size_t i = 0; i < ids.size(); ++i) list += (i ? "," : "") + std::to_string(ids[i]);
    return list;
}

// The full-text search's confinement to documents, empty without a set. "+rowid" keeps the filter
// out of the full-text index: offered to it, each listed chunk becomes a query of its own, and
// each one ranks by scanning every matching row again.
std::string documentFilter(const std::optional<std::set<std::int64_t>>& documents) {
    if (!documents) return "";
    return " AND +rowid IN (SELECT id FROM chunks WHERE document_id IN (" +
           idList(std::vector<std::int64_t>(documents->begin(), documents->end())) + "))";
}

std::string textOr(const SQLValue& value) { return value.textValue().value_or(""); }
std::int64_t intOr(const SQLValue& value) { return value.intValue().value_or(0); }

// The query must select its columns in this order: id, document, parent, kind, section, context,
// text.
StoredChunk chunkOf(const SQLRow& row) {
    return {intOr(row[0]),  intOr(row[1]),  intOr(row[2]), textOr(row[3]),
            textOr(row[4]), textOr(row[5]), textOr(row[6])};
}

// Lower-cased, white space runs to one blank.
std::string normalizedQuote(const std::string& text) {
    std::string out;
    for (const UText16& word : runsOf(lowered(u16(text)), [](UChar32 c) { return !isWhite(c); }))
        out += (out.empty() ? "" : " ") + utf8(word);
    return out;
}

// A library with no version row counts as embedded another way.
bool embeddedTheCurrentWay(const SQLConnection& c) {
    const SQLRows rows = c.query("SELECT version FROM chunk_embedding WHERE id = 1");
    return !rows.empty() && rows[0][0].intValue() == chunkEmbeddingVersion;
}

// The caller should hold a transaction: a new version written without the clearing would pass old
// vectors off as current. The rows stay with empty vectors, so the chunks remain searchable by
// words while they wait. The result says whether a chunk lost a vector, not whether the version
// changed.
bool clearVectorsMadeOtherwise(const SQLConnection& c) {
    if (embeddedTheCurrentWay(c)) return false;
    c.execute("UPDATE chunks SET vector = ?1 WHERE length(vector) > 0", {SQLBlob{}});
    // The count belongs to the last statement run, so it is taken before the next one.
    const bool cleared = c.changes() > 0;
    c.execute("DELETE FROM document_vectors");
    c.execute("INSERT INTO chunk_embedding (id, version) VALUES (1, ?1)\n"
              "ON CONFLICT (id) DO UPDATE SET version = excluded.version",
              {chunkEmbeddingVersion});
    return cleared;
}

std::string firstCharacters(const std::string& text, int32_t count) {
    const UText16 wide = u16(text);
    // The count is in code points, so a character made of two UTF-16 units is not split. A shorter
    // text comes back whole.
    return utf8(slice(wide, 0, wide.moveIndex32(0, count)));
}

} // namespace

// Each number takes two bytes, the low one first: 1.0 is stored as 00 3C. The order is fixed here
// and not left to the machine, and vectorFromData relies on it. The stored length is therefore
// twice the dimension.
SQLBlob vectorData(const std::vector<float>& vector) {
    SQLBlob data(vector.size() * 2);
    for (std::size_t i = 0; i < vector.size(); ++i) {
        const std::uint16_t half = halfBits(vector[i]);
        data[2 * i] = static_cast<std::uint8_t>(half & 0xFF);
        data[2 * i + 1] = static_cast<std::uint8_t>(half >> 8);
    }
    return data;
}

// The empty value of a waiting chunk gives an empty vector.
std::vector<float> vectorFromData(const SQLBlob& data) {
    std::vector<float> vector(data.size() / 2);
    for (std::size_t i = 0; i < vector.size(); ++i)
        vector[i] = floatOfHalf(static_cast<std::uint16_t>(data[2 * i] | (data[2 * i + 1] << 8)));
    return vector;
}

// A heading is written only where the section differs from the one before, so a run of chunks in
// one section carries it once. The two lists are paired by position, and entries beyond the
// shorter one are ignored.
std::vector<std::string> sectionHeadedTexts(const std::vector<std::string>& previous,
                                            const std::vector<StoredChunk>& chunks) {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < std::min(previous.size(), chunks.size()); ++i) {
        const StoredChunk& chunk = chunks[i];
        if (chunk.section.empty() || chunk.section == previous[i])
            texts.push_back(chunk.text);
        else
            texts.push_back("### " + chunk.section + "\n\n" + chunk.text);
    }
    return texts;
}

std::vector<std::string> chunkTexts(const std::vector<StoredChunk>& chunks) {
    // The leading empty entry shifts the sections by one, so each chunk meets the section before
    // it. Sections A, A, B are compared with "", A, A, which gives a heading to the first and the
    // third chunk.
    std::vector<std::string> previous{""};
    for (const StoredChunk& chunk : chunks) previous.push_back(chunk.section);
    return sectionHeadedTexts(previous, chunks);
}

ChunkStore::ChunkStore(StoreCore& core, DocumentStore& documents) : core_(core), documents_(documents) {}

void ChunkStore::setVector(const std::vector<float>& vector, std::int64_t chunkID) {
    core_.database().withConnection([&](const SQLConnection& c) {
        c.execute("UPDATE chunks SET vector = ?2 WHERE id = ?1", {chunkID, vectorData(vector)});
    });
}

bool ChunkStore::clearVectors(std::int64_t dimension) {
    // An embedder that answers with no vector says nothing about the width of the stored ones.
    if (dimension <= 0) return false;
    return core_.database().withConnection([&](const SQLConnection& c) {
        // The tally answers first, so the chunks are gone through only when some vector has
        // another length. Lengths are in bytes: a dimension of 768 is 1536.
        if (!ChunkTally::read(c).holdsOtherThan(2 * dimension)) return false;
        c.execute("UPDATE chunks SET vector = ?2 WHERE length(vector) > 0 AND length(vector) != ?1",
                  {2 * dimension, SQLBlob{}});
        // The count is read before the next statement replaces it, so the result speaks of chunks
        // and not of documents.
        const bool cleared = c.changes() > 0;
        // These rows are deleted and not emptied, because documentsWithoutVectors looks for
        // documents that have no row.
        c.execute("DELETE FROM document_vectors WHERE length(vector) > 0 AND length(vector) != ?1", {2 * dimension});
        return cleared;
    });
}

bool ChunkStore::clearVectorsMadeOtherwise() {
    // Read first: every search asks, and only a library kept from another build needs the write.
    if (core_.database().withConnection([](const SQLConnection& c) { return embeddedTheCurrentWay(c); })) return false;
    // The function called asks for the version again inside the transaction, so a second caller
    // that got past the first look finds nothing left to do. The qualifier picks the free
    // function; the bare name would be this method.
    return core_.database().transaction([](const SQLConnection& c) { return qor::clearVectorsMadeOtherwise(c); });
}

std::vector<StoredChunk> ChunkStore::documentChunks(std::int64_t documentID) {
    const SQLRows rows = core_.database().withConnection([&](const SQLConnection& c) {
        // The summary chunk is left out, since it belongs to the card and would appear among the
        // document's own text.
        return c.query("SELECT id, parent, kind, section, text FROM chunks\n"
                       "WHERE document_id = ?1 AND kind != 'summary' ORDER BY ord",
                       {documentID});
    });
    std::vector<StoredChunk> chunks;
    for (const SQLRow& row : rows)
        chunks.push_back(
            {intOr(row[0]), documentID, intOr(row[1]), textOr(row[2]), textOr(row[3]), "", textOr(row[4])});
    return chunks;
}

std::vector<StoredChunk> ChunkStore::chunks(const std::vector<std::int64_t>& ids) {
    if (ids.empty()) return {};
    const SQLRows rows = core_.database().withConnection([&](const SQLConnection& c) {
        return c.query("SELECT id, document_id, parent, kind, section, context, text\n"
                       "FROM chunks WHERE id IN (" +
                       idList(ids) + ")");
    });
    // SQL gives the rows in no promised order, so they are put back into the order asked for,
    // which for a search is the ranking. An id with no row is skipped, and one asked for twice
    // comes back twice, which is why the chunk is copied and not moved out.
    std::map<std::int64_t, StoredChunk> byID;
    for (const SQLRow& row : rows) {
        StoredChunk chunk = chunkOf(row);
        byID.emplace(chunk.id, std::move(chunk));
    }
    std::vector<StoredChunk> ordered;
    for (std::int64_t id : ids)
        if (auto it = byID.find(id); it != byID.end()) ordered.push_back(it->second);
    return ordered;
}

std::string ChunkStore::parentText(const StoredChunk& chunk) {
    const SQLRows rows = core_.database().withConnection([&](const SQLConnection& c) {
        // Chunks that share a parent number are pieces of one passage; their order within the
        // document restores it.
        return c.query("SELECT text FROM chunks WHERE document_id = ?1 AND parent = ?2 ORDER BY ord",
                       {chunk.documentID, chunk.parent});
    });
    std::string text;
    for (const SQLRow& row : rows)
        if (auto part = row[0].textValue()) text += (text.empty() ? "" : "\n\n") + *part;
    return text;
}

std::vector<std::string> ChunkStore::documentPieces(std::int64_t documentID) {
    return chunkTexts(documentChunks(documentID));
}

std::string ChunkStore::documentText(std::int64_t documentID) {
    std::string text;
    for (const std::string& piece : documentPieces(documentID)) text += (text.empty() ? "" : "\n\n") + piece;
    return text;
}

std::map<std::int64_t, std::string> ChunkStore::documentNames(const std::set<std::int64_t>& ids) {
    if (ids.empty()) return {};
    const SQLRows rows = core_.database().withConnection([&](const SQLConnection& c) {
        return c.query("SELECT id, name FROM documents WHERE id IN (" +
                       idList(std::vector<std::int64_t>(ids.begin(), ids.end())) + ")");
    });
    std::map<std::int64_t, std::string> names;
    for (const SQLRow& row : rows) names[intOr(row[0])] = textOr(row[1]);
    return names;
}

std::vector<std::string> ChunkStore::allDocumentNames() {
    const SQLRows rows = core_.database().withConnection(
        [](const SQLConnection& c) { return c.query("SELECT DISTINCT name FROM documents"); });
    std::vector<std::string> names;
    for (const SQLRow& row : rows) names.push_back(textOr(row[0]));
    return names;
}

std::vector<StoredVector> ChunkStore::allVectors() {
    // Chunks that wait for a vector are included, with an empty one, so a reader must allow for
    // differing lengths.
    const SQLRows rows = core_.database().withConnection(
        [](const SQLConnection& c) { return c.query("SELECT id, document_id, vector FROM chunks ORDER BY id"); });
    std::vector<StoredVector> vectors;
    vectors.reserve(rows.size());
    for (const SQLRow& row : rows)
        vectors.push_back({intOr(row[0]), intOr(row[1]), vectorFromData(row[2].blobValue().value_or(SQLBlob{}))});
    return vectors;
}

std::vector<StoredVector> ChunkStore::allDocumentVectors() {
    const SQLRows rows = core_.database().withConnection([](const SQLConnection& c) {
        return c.query(
            "SELECT document_id, vector FROM document_vectors WHERE length(vector) > 0 ORDER BY document_id");
    });
    std::vector<StoredVector> vectors;
    // A document's vector has no chunk, so the document's id stands in both places.
    for (const SQLRow& row : rows)
        vectors.push_back({intOr(row[0]), intOr(row[0]), vectorFromData(row[1].blobValue().value_or(SQLBlob{}))});
    return vectors;
}

std::vector<std::pair<std::int64_t, std::string>>
ChunkStore::documentsWithoutVectors(const std::string& documentPrefix) {
    const SQLRows rows = core_.database().withConnection([](const SQLConnection& c) {
        // With nothing waiting according to the tally, the search through all chunks is spared.
        if (ChunkTally::read(c).waitingDocuments == 0) return SQLRows{};
        return c.query("SELECT DISTINCT document_id FROM chunks\n"
                       "WHERE document_id NOT IN (SELECT document_id FROM document_vectors) ORDER BY document_id");
    });
    // A document whose pages are blank is listed too, with an empty text, and the caller has to
    // deal with it.
    std::vector<std::pair<std::int64_t, std::string>> waiting;
    for (const SQLRow& row : rows)
        waiting.emplace_back(intOr(row[0]), documentEmbeddingText(documents_.pageTexts(intOr(row[0])), documentPrefix));
    return waiting;
}

// The limit is in bytes and applies to the page texts without the prefix.
std::string documentEmbeddingText(const std::vector<std::string>& pageTexts, const std::string& documentPrefix) {
    std::string text;
    for (const std::string& page : pageTexts) {
        // Once the limit is reached the remaining pages are not joined, since they would only be
        // cut off again.
        if (text.size() >= documentCharacters) break;
        text += (text.empty() ? "" : "\n") + page;
    }
    if (text.size() > documentCharacters) {
        // The cut steps back while it stands on a continuation byte, so that no UTF-8 character is
        // halved. If a two-byte character begins just before the limit, the cut moves back by one
        // and the whole character goes.
        std::size_t cut = documentCharacters;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text.resize(cut);
    }
    // Pages of white space give an empty text without the prefix; a prefix alone would look like
    // something to embed.
    return text.find_first_not_of(" \t\r\n") == std::string::npos ? std::string() : documentPrefix + text;
}

void ChunkStore::setDocumentVector(const std::vector<float>& vector, std::int64_t documentID) {
    core_.database().withConnection([&](const SQLConnection& c) {
        // A document deleted or read again meanwhile keeps no vector of the pages it had.
        c.execute("INSERT INTO document_vectors (document_id, vector)\n"
                  "SELECT ?1, ?2 WHERE EXISTS (SELECT 1 FROM chunks WHERE document_id = ?1)\n"
                  "ON CONFLICT (document_id) DO UPDATE SET vector = excluded.vector",
                  {documentID, vectorData(vector)});
    });
}

std::vector<std::int64_t> ChunkStore::documentVectorStats() {
    return core_.database().withConnection([](const SQLConnection& c) {
        const ChunkTally tally = ChunkTally::read(c);
        return std::vector<std::int64_t>{tally.documentVectors, tally.madeDocumentVectors};
    });
}

std::vector<std::pair<std::int64_t, std::string>> ChunkStore::chunksWithoutVectors(const std::string& documentPrefix) {
    // A chunk's text to embed may carry its document's other chunks, so every chunk of a document
    // that waits is read, in its order, with its page texts, as the importer embedded them.
    const SQLRows rows = core_.database().withConnection([](const SQLConnection& c) {
        if (ChunkTally::read(c).waiting() == 0) return SQLRows{};
        return c.query("SELECT id, document_id, context, text, length(vector) = 0 FROM chunks\n"
                       "WHERE document_id IN (SELECT document_id FROM chunks WHERE length(vector) = 0)\n"
                       "ORDER BY document_id, ord");
    });
    std::vector<std::pair<std::int64_t, std::string>> waiting;
    // The rows are sorted by document, so each round takes the run from start to end that shares
    // one id, and the next round begins at its end.
    for (std::size_t start = 0; start < rows.size();) {
        std::size_t end = start;
        std::vector<Chunk> document;
        // Only the context and the text are taken from the stored row; the kind, section and
        // parent are filled with fixed values.
        for (; end < rows.size() && intOr(rows[end][1]) == intOr(rows[start][1]); ++end)
            document.push_back({Chunk::Kind::text, {}, textOr(rows[end][2]), textOr(rows[end][3]), 0});
        const std::vector<std::string> texts =
            Chunker::embeddingTexts(document, documentPrefix, documents_.pageTexts(intOr(rows[start][1])));
        // Texts were made for the whole document, but only the chunks without a vector are handed
        // out. The index counts from the document's start: if its rows begin at 5, row 6 takes the
        // second text.
        for (std::size_t i = start; i < end; ++i)
            if (intOr(rows[i][4]) != 0) waiting.emplace_back(intOr(rows[i][0]), texts[i - start]);
        start = end;
    }
    return waiting;
}

std::vector<std::int64_t> ChunkStore::chunkStats() {
    return core_.database().withConnection([](const SQLConnection& c) {
        const ChunkTally tally = ChunkTally::read(c);
        // The highest id shows a new reading even when the number of chunks stays the same,
        // because saveIndex numbers its rows above all others.
        const SQLRows top = c.query("SELECT coalesce(max(id), 0) FROM chunks");
        return std::vector<std::int64_t>{tally.chunks(), tally.embedded(), top[0][0].intValue().value_or(0),
                                         tally.documentSum};
    });
}

std::vector<std::int64_t> ChunkStore::searchChunks(const std::vector<std::string>& terms, std::int64_t limit,
                                                   const std::optional<std::set<std::int64_t>>& documents) {
    // No set means the whole library, while an empty set means no document at all and so no
    // result.
    if (terms.empty() || (documents && documents->empty())) return {};
    // Ranks are zero or below, so the ascending order puts the best match first.
    const std::string sql = "SELECT rowid FROM chunks_fts WHERE chunks_fts MATCH ?1" + documentFilter(documents) +
                            "\nORDER BY chunk_rank(chunks_fts, 2.0, 1.0, ?1) LIMIT ?2";
    const SQLRows rows = core_.database().withConnection([&](const SQLConnection& c) {
        return c.query(sql, {ftsQuery(terms), limit});
    });
    std::vector<std::int64_t> ids;
    for (const SQLRow& row : rows)
        if (auto id = row[0].intValue()) ids.push_back(*id);
    return ids;
}

std::vector<std::pair<std::int64_t, double>>
ChunkStore::rankChunks(const std::vector<std::string>& terms, std::int64_t limit,
                       const std::optional<std::set<std::int64_t>>& documents, std::int64_t first, std::int64_t last) {
    // A range of ids that is turned round, or a limit of 0, can match nothing, so no query is
    // made.
    if (terms.empty() || (documents && documents->empty()) || first > last || limit == 0) return {};
    // The ranking keeps the best rows itself as it ranks them, and no row comes out: an ORDER BY
    // with a limit keeps them in a b-tree, an insertion a matched row, and stepping out each row
    // costs more than ranking it. Ranks are never above 0. The ranking is the last condition, so
    // that it only sees the rows the others let through: SQLite tests them in the order written.
    const std::string sql = "SELECT rowid FROM chunks_fts WHERE chunks_fts MATCH ?1 AND rowid >= ?2 AND rowid <= ?3" +
                            documentFilter(documents) + " AND chunk_rank(chunks_fts, 2.0, 1.0, ?1, ?4) > 0";
    // This object receives the ranked rows through the fourth parameter while the statement runs,
    // so it has to outlive the call below.
    BestRanks best(limit);
    core_.database().withConnection([&](const SQLConnection& c) {
        c.execute(sql, {ftsQuery(terms), first, last}, &best, BestRanks::pointerType);
    });
    // Sorting uses up the collected rows, so the object must not be read afterwards.
    return std::move(best).sorted();
}

std::set<std::int64_t> ChunkStore::documentsHoldingMostWords(const std::vector<std::string>& terms,
                                                             const std::optional<std::set<std::int64_t>>& documents) {
    // Each word takes one bit of a 64-bit mask, and the mask travels as a signed integer. Stopping
    // at 63 words keeps the sign bit out of use.
    constexpr std::size_t mostWords = 63;
    // A word's place in this list is its bit in the masks. Repeated words are dropped, or one word
    // would count several times towards the half required below.
    std::vector<std::string> words;
    for (const std::string& term : terms)
        if (words.size() < mostWords && std::find(words.begin(), words.end(), term) == words.end())
            words.push_back(term);
    if (words.empty() || (documents && documents->empty())) return {};
    std::int64_t libraryDocuments = 0;
    std::map<std::int64_t, std::uint64_t> held; // the words each document holds, a bit each
    core_.database().withConnection([&](const SQLConnection& c) {
        // The masks of a document's chunks are joined, so its words may be spread over several
        // chunks. The whole library is searched even when a set is given, because a word's weight
        // depends on all the documents that hold it; the set is applied at the end.
        for (const SQLRow& row : c.query("SELECT c.document_id, chunk_words(chunks_fts) FROM chunks_fts\n"
                                         "JOIN chunks c ON c.id = chunks_fts.rowid WHERE chunks_fts MATCH ?1",
                                         {ftsQuery(words)}))
            held[intOr(row[0])] |= static_cast<std::uint64_t>(intOr(row[1]));
        // Only a word some document holds is weighed by the library's count.
        if (held.empty()) return;
        // Where the tally is not kept, the documents have to be counted from the chunks.
        libraryDocuments = ChunkTally::keptOn(c)
                               ? ChunkTally::read(c).chunkedDocuments
                               : intOr(c.query("SELECT count(DISTINCT document_id) FROM chunks")[0][0]);
    });
    // A word weighs as bm25 weighs it, by the documents that hold it; one that most hold weighs
    // next to nothing, and one that none holds nothing at all.
    std::vector<double> weight(words.size(), 0.0);
    double heldWeight = 0;
    for (std::size_t w = 0; w < words.size(); ++w) {
        const auto holders = static_cast<double>(
            std::count_if(held.begin(), held.end(), [w](const auto& document) { return (document.second >> w) & 1; }));
        // A word found nowhere keeps the weight 0 and adds nothing to the total, though it still
        // counts in the number of words.
        if (holders == 0) continue;
        // Of 100 documents, a word held by 4 weighs log(96.5 / 4.5), about 3.07. One held by 60
        // gives log(40.5 / 60.5), which is negative.
        const double idf = std::log((static_cast<double>(libraryDocuments) - holders + 0.5) / (holders + 0.5));
        // The tiny weight keeps common words from counting against a document, and still leaves a
        // total above zero when all the words are common.
        weight[w] = idf > 0 ? idf : 1e-6;
        heldWeight += weight[w];
    }
    std::set<std::int64_t> most;
    for (const auto& [document, mask] : held) {
        if (documents && !documents->contains(document)) continue;
        std::size_t count = 0;
        double carried = 0;
        for (std::size_t w = 0; w < words.size(); ++w)
            if ((mask >> w) & 1) ++count, carried += weight[w];
        // A document needs half of the words by number and half of the weight. With weights 3, 1
        // and 1, holding the two light words passes the first test but fails the second, 4 against
        // 5; the heavy word with a light one passes both. Exactly half is enough.
        if (2 * count >= words.size() && 2 * carried >= heldWeight) most.insert(document);
    }
    return most;
}

std::optional<std::int64_t> ChunkStore::page(const std::string& quote, std::int64_t documentID) {
    // Only the beginning of the quote is looked for, so a quote that runs over onto the next page,
    // or differs later on, can still be found. Case and line breaks are evened out on both sides.
    const std::string start = firstCharacters(normalizedQuote(quote), 80);
    if (start.empty()) return std::nullopt;
    std::vector<std::string> pages = documents_.pageTexts(documentID);
    for (std::string& text : pages) text = normalizedQuote(text);
    // The first page that holds the text wins. The result is a position counted from 0.
    for (std::size_t i = 0; i < pages.size(); ++i)
        if (pages[i].find(start) != std::string::npos) return static_cast<std::int64_t>(i);
    std::vector<std::string> terms = searchTerms(quote);
    // The fallback compares single words, taken from the whole quote and limited to the first 12.
    if (terms.size() > 12) terms.resize(12);
    if (terms.empty()) return std::nullopt;
    std::optional<std::int64_t> best;
    std::size_t bestCount = 0;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const std::vector<std::string> pageTerms = searchTerms(pages[i]);
        const std::set<std::string> onPage(pageTerms.begin(), pageTerms.end());
        const auto count = static_cast<std::size_t>(
            std::count_if(terms.begin(), terms.end(), [&](const std::string& t) { return onPage.count(t) > 0; }));
        // Only a higher count replaces the best page, so the earlier of two equal pages is kept.
        if (best && count <= bestCount) continue;
        best = static_cast<std::int64_t>(i);
        bestCount = count;
    }
    // At least half of the words must be on the page: 6 of 12, or 3 of 5. A page that shares none
    // is thereby refused as well.
    if (!best || bestCount * 2 < terms.size()) return std::nullopt;
    return best;
}

void ChunkStore::saveIndex(const DocumentCard& card, const std::vector<Chunk>& chunks,
                           const std::vector<std::vector<float>>& vectors, const std::optional<std::string>& note,
                           std::int64_t documentID, double seconds) {
    // Vectors belong to chunks by position, so unequal lists are refused before the transaction
    // starts and the earlier index stays as it was.
    if (chunks.size() != vectors.size())
        throw SQLError(std::to_string(chunks.size()) + " chunks, " + std::to_string(vectors.size()) + " vectors");
    core_.database().transaction([&](const SQLConnection& c) {
        // The vectors given are made the current way: those of the other documents must be too.
        qor::clearVectorsMadeOtherwise(c);
        // Ids above every chunk there was: the vector index notices a new reading by its highest id,
        // and the rows just deleted would otherwise hand theirs on.
        const std::int64_t firstID =
            c.query("SELECT coalesce(max(id), 0) + 1 FROM chunks")[0][0].intValue().value_or(1);
        // This has to come after the id was taken. If the document holds chunks 38 to 40 and these
        // are the highest, the new ones start at 41; asked after the deletion, the answer would be
        // 38 again.
        c.execute("DELETE FROM chunks WHERE document_id = ?1", {documentID});
        // The document's vector was made from its earlier pages. Without a row the document counts
        // as waiting, and documentsWithoutVectors offers it again.
        c.execute("DELETE FROM document_vectors WHERE document_id = ?1", {documentID});
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            const Chunk& chunk = chunks[i];
            std::string section;
            // The levels of a section become one path, as in "Part > Chapter", which is the text
            // sectionHeadedTexts later prints as a heading.
            for (std::size_t s = 0; s < chunk.section.size(); ++s) section += (s ? " > " : "") + chunk.section[s];
            c.execute("INSERT INTO chunks\n"
                      "    (document_id, ord, kind, parent, section, context, text, vector, id)\n"
                      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
                      {documentID, static_cast<std::int64_t>(i), std::string(rawValue(chunk.kind)), chunk.parent,
                       section, chunk.context, chunk.text, vectorData(vectors[i]),
                       firstID + static_cast<std::int64_t>(i)});
        }
        // The card is copied so that the user's date and corrections can be laid over it. They
        // have to be in place before writeCard, or a new reading would overwrite what the user had
        // set.
        DocumentCard saved = card;
        if (auto date = DocumentEditStore::userDate(c, documentID)) saved.date = CardDay::fromText(*date);
        CorrectionStore::applyCorrections(c, saved, documentID);
        CardStore::writeCard(c, saved, documentID, seconds);
        CorrectionStore::setPageNote(c, note, documentID);
        // The parts kept for unfinished steps go in the same transaction, so they are still there
        // if saving fails. While an 'earlier card' part exists, the figure re-check passes the
        // document over.
        for (const char* step : {"card", "earlier card"})
            c.execute("DELETE FROM step_parts WHERE document_id = ?1 AND step = ?2", {documentID, step});
    });
}

} // namespace qor
