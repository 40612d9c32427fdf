#pragma once

// The chunks family of the store: the searchable chunks of saved documents, their embedding vectors
// as half-precision floats, full-text search over them and the index write of a read document.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/Chunker.h"
#include "cards/DocumentCard.h"
#include "database/SQLConnection.h"
#include "store/core/StoreCore.h"

namespace qor {

struct StoredChunk {
    std::int64_t id = 0;
    std::int64_t documentID = 0;
    std::int64_t parent = 0;
    std::string kind;
    std::string section;
    std::string context;
    std::string text;
    bool operator==(const StoredChunk&) const = default;
};

struct StoredVector {
    std::int64_t id = 0;
    std::int64_t documentID = 0;
    std::vector<float> vector;
    bool operator==(const StoredVector&) const = default;
};

// Each element as an IEEE 754 half-precision float, two bytes little-endian, rounded to nearest.
SQLBlob vectorData(const std::vector<float>& vector);
// The floats of a blob; a last odd byte is ignored.
std::vector<float> vectorFromData(const SQLBlob& data);

// Texts of section texts paired with chunks: the chunk's text, headed by "### " and its section
// when that differs from the paired one.
std::vector<std::string> sectionHeadedTexts(const std::vector<std::string>& previous,
                                            const std::vector<StoredChunk>& chunks);
// Each chunk's text, headed by its section where the section changes.
std::vector<std::string> chunkTexts(const std::vector<StoredChunk>& chunks);

// How the stored vectors are made: the texts embedded for the chunks and how the embedder reads a
// text longer than it was trained on. A change of either makes a kept library's vectors stand
// apart from those of new chunks, so it takes a new number here and they are all made again.
inline constexpr std::int64_t chunkEmbeddingVersion = 2;
// How much of a document's pages its document vector reads: the start says what the document is.
inline constexpr std::size_t documentCharacters = 6000;
// The text a document's vector is made of: the embedder's document prefix and the start of its
// pages' text, up to documentCharacters; "" when the pages hold only blanks.
std::string documentEmbeddingText(const std::vector<std::string>& pageTexts, const std::string& documentPrefix);

class DocumentStore;

class ChunkStore {
public:
    ChunkStore(StoreCore& core, DocumentStore& documents);
    ChunkStore(const ChunkStore&) = delete;
    ChunkStore& operator=(const ChunkStore&) = delete;

    // Chunks and full-text search. Vectors are stored as half floats.
    void setVector(const std::vector<float>& vector, std::int64_t chunkID);
    // Empties every stored vector of another width; true when one was emptied. A width of 0 or
    // less, an embedder that gave no vector, changes nothing.
    bool clearVectors(std::int64_t dimension);
    // Empties every stored vector when the library's were made another way than
    // chunkEmbeddingVersion, and records that version; true when one was emptied.
    bool clearVectorsMadeOtherwise();
    std::vector<StoredChunk> documentChunks(std::int64_t documentID);
    // In the order of the ids given; an id twice gives its chunk twice.
    std::vector<StoredChunk> chunks(const std::vector<std::int64_t>& ids);
    std::string parentText(const StoredChunk& chunk);
    std::vector<std::string> documentPieces(std::int64_t documentID);
    std::string documentText(std::int64_t documentID);
    std::map<std::int64_t, std::string> documentNames(const std::set<std::int64_t>& ids);
    // The name of every document of the library.
    std::vector<std::string> allDocumentNames();
    std::vector<StoredVector> allVectors();
    // Each document's vector of its pages' text, id and documentID both the document's; documents
    // whose pages hold nothing are left out.
    std::vector<StoredVector> allDocumentVectors();
    // The documents with chunks and no vector of their pages, each with the text to embed for it:
    // the embedder's document prefix and the start of its pages' text, up to documentCharacters.
    std::vector<std::pair<std::int64_t, std::string>> documentsWithoutVectors(const std::string& documentPrefix);
    void setDocumentVector(const std::vector<float>& vector, std::int64_t documentID);
    // The count of document vectors, then of those that are not empty.
    std::vector<std::int64_t> documentVectorStats();
    // Chunk ids and the texts to embed for them, each after the embedder's document prefix.
    std::vector<std::pair<std::int64_t, std::string>> chunksWithoutVectors(const std::string& documentPrefix);
    // Chunk count, chunks with a vector, highest chunk id and the sum of document ids.
    std::vector<std::int64_t> chunkStats();
    // Chunk ids best first; each term is searched as plain words, whatever it holds.
    std::vector<std::int64_t> searchChunks(const std::vector<std::string>& terms, std::int64_t limit,
                                           const std::optional<std::set<std::int64_t>>& documents = std::nullopt);
    // Like searchChunks over the chunks whose ids lie from first to last, each with its bm25 value
    // (lower first). The value is the whole library's, whatever the bounds, and equal values come
    // lower id first: ranks of separate id ranges merge into the ranking of all of them.
    std::vector<std::pair<std::int64_t, double>> rankChunks(const std::vector<std::string>& terms, std::int64_t limit,
                                                            const std::optional<std::set<std::int64_t>>& documents,
                                                            std::int64_t first, std::int64_t last);
    // The documents that hold, in their chunks together, at least half of the words and words that
    // carry at least half the weight of those the library holds, a word weighing the more the
    // fewer documents hold it; of the given documents only, when a set is given. A word given
    // twice is one word; past the 63rd none is weighed.
    std::set<std::int64_t> documentsHoldingMostWords(const std::vector<std::string>& terms,
                                                     const std::optional<std::set<std::int64_t>>& documents);
    // The position among the document's pages of the page that holds the quote.
    std::optional<std::int64_t> page(const std::string& quote, std::int64_t documentID);

    // The index write: chunks, vectors, card and page note of a read document, in one transaction.
    void saveIndex(const DocumentCard& card, const std::vector<Chunk>& chunks,
                   const std::vector<std::vector<float>>& vectors, const std::optional<std::string>& note,
                   std::int64_t documentID, double seconds);

private:
    StoreCore& core_;
    DocumentStore& documents_;
};

} // namespace qor
