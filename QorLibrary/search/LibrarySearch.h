#pragma once

// Finding the passages of the library that answer a question: the chunks nearest the question's
// vector and the chunks the full-text index ranks best for its words, fused by rank, spread over
// documents and reordered by the reranking model when there is one. Also the search words that the
// document list's own word matching uses.

#include "store/chunks/ChunkStore.h"
#include "store/documents/LibraryRow.h"
#include "store/StoreLane.h"
#include "base/SearchTerms.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qor {

class ImportStore;
class LibraryModels;
class VectorIndex;

// One hit: a document with its best passage.
struct SearchResult {
    static constexpr double weakScore = 0.05;

    std::int64_t documentID = 0;
    std::string name;
    std::int64_t chunkID = 0;
    std::string section;
    std::string text;
    std::optional<double> score;    // the reranker's, when one took part
    std::vector<std::int64_t> more; // other passages of the document scored at least weakScore, best first
    // The best similarity of the document's candidate passages to the question's vector, when the
    // meaning side ranked one of them.
    std::optional<double> similarity = std::nullopt;
    bool operator==(const SearchResult&) const = default;

    bool isWeak() const { return score && *score < weakScore; }
    // The first five whatever their score, then only those that are not weak.
    static std::vector<SearchResult> keepStrong(const std::vector<SearchResult>& results);
};

nlohmann::ordered_json toJson(const SearchResult& result);
// Throws nlohmann::json::exception when a key is missing or of another type.
SearchResult searchResultFromJson(const nlohmann::json& json);

struct LibrarySearch {
    // One vector per text, in order. Throws on a model failure.
    using Embed = std::function<std::vector<std::vector<float>>(const std::vector<std::string>& texts)>;
    // One score per passage, in order. Throws on a model failure.
    using Rerank =
        std::function<std::vector<double>(const std::string& query, const std::vector<std::string>& passages)>;
    // A candidate passage and its reranking score.
    using Ranked = std::pair<StoredChunk, std::optional<double>>;
    // Reranking scores by chunk id, each with the passage it scored.
    using Scored = std::unordered_map<std::int64_t, std::pair<std::string, double>>;

    static constexpr std::size_t embedBatch = 16;
    static constexpr std::size_t vectorCandidates = 500;
    static constexpr std::int64_t wordCandidatesRead = 2000;
    static constexpr std::size_t wordCandidatesKept = 500;
    static constexpr std::size_t candidateChunks = 50;
    static constexpr std::size_t passageCharacters = 2400;
    // The reranker reads the question and a passage in one window, 512 tokens on the smallest model
    // it may load, and cuts the passage to what the question leaves: a question cut to half of that
    // leaves the passage room. A token covers at least one byte, so these bytes are at most as many tokens.
    static constexpr std::size_t rerankQuestionBytes = 256;
    // The meaning side's best candidates are reranked while the word side still runs, this many to a
    // call, at most earlyCandidates of them: a passage's score is the same in any request, and the
    // fused candidates then need only the rest. The fusion puts the first 32 documents by meaning
    // among its first 64 or so, nearly always within the 50 candidates.
    static constexpr std::size_t earlyBatch = 4;

    std::shared_ptr<ImportStore> store;
    std::shared_ptr<VectorIndex> vectors;
    Embed embed;
    Rerank rerank; // empty without a reranking model
    // What the embedder reads before a query and before a passage: its own model set's, so that a
    // query meets the passages as the embedder was trained to.
    std::string queryPrefix{};
    std::string documentPrefix{};
    // The embedder's own similarity under which a passage is about something else; none where it is
    // not known, and then a passage's nearness tells nothing.
    std::optional<double> farSimilarity{};
    // Where the store's reads and writes run; the model calls stay on the calling thread.
    StoreLane lane{};
    std::size_t earlyCandidates = 32;

    // The search of an opened library: a new empty index, the session's embedder, and its reranker
    // when the model set has one.
    static LibrarySearch library(std::shared_ptr<ImportStore> store, std::shared_ptr<const LibraryModels> models);

    static const std::set<std::string>& stopWords() { return searchStopWords(); }
    static std::vector<std::string> terms(std::string_view text) { return searchTerms(text); }

    // At most limit results, best document first; the full-text side searches the keywords when
    // given, else the query. An empty document set finds nothing; none searches the whole library.
    std::vector<SearchResult> search(const std::string& query, const std::optional<std::string>& keywords,
                                     const std::optional<std::set<std::int64_t>>& documents, std::size_t limit) const;
    // Embeds the chunks that have no vector, then the pages of the documents that have none, 16 at a
    // time; what was stored before a failure stays.
    void embedMissingVectors() const;
    // Reciprocal rank fusion (k = 60); equal scores put the lower id first.
    static std::vector<std::int64_t> fuse(const std::vector<std::vector<std::int64_t>>& lists);
    // The best chunk of each of the first 50 documents, then more chunks of the two leading
    // documents up to 50 in all, in the given order.
    static std::vector<StoredChunk> pickCandidates(const std::vector<StoredChunk>& chunks);
    // The candidates picked from the chunks of the fused ids, read by read in growing pieces until
    // they hold 50 documents: the same as from all of them.
    static std::vector<StoredChunk>
    candidatesOf(const std::vector<std::int64_t>& fused,
                 const std::function<std::vector<StoredChunk>(const std::vector<std::int64_t>&)>& read);
    // The candidates by reranking score, best first; unchanged and unscored without a reranker.
    // Those scored already for the same passage are not asked again; a reply short of some drops
    // the candidates from the first left unscored on.
    std::vector<Ranked> reranked(const std::vector<StoredChunk>& candidates, const std::string& query) const;
    std::vector<Ranked> reranked(const std::vector<StoredChunk>& candidates, const std::string& query,
                                 Scored& scored) const;
    // One result per document in the order the documents first occur, at most limit.
    std::vector<SearchResult> results(const std::vector<Ranked>& ranked, std::size_t limit) const;
};

// The library rows that match the text by words; when four or fewer do, a meaning search (without
// reranking, only while the embedding model is loaded) adds the rows of its documents. A failing
// search leaves the word matches; a failing row read is thrown.
std::vector<LibraryRow> matchingRows(const std::string& text, ImportStore& store,
                                     const std::optional<LibrarySearch>& search,
                                     const std::function<bool()>& embedderLoaded);

} // namespace qor
