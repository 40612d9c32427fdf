#pragma once

// The word search of the library's rows in its parts: a query's words and what the full-text index
// holds for them, read once (LibraryRowStore::rowSearch), and the test and rank of one row by them
// and its own name, title and issuer. A list that keeps its matches with their ranks can so test a
// changed row and put it among them without reading every row again.

#include "database/ChunkPhrases.h"
#include "store/documents/LibraryRow.h"

#include <unicode/unistr.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qor {

// What places a row among a search's matches: more words found in its fields first, then the
// better full-text score (lower; 0 without a hit), then the list's own order.
struct RowRank {
    std::size_t fieldMatches = 0;
    double score = 0;
    bool operator==(const RowRank&) const = default;
};

bool ranksBefore(const RowRank& a, const RowRank& b);
// The store's order of the rows: the later card day first, rows without one after every dated row,
// then the later intake.
bool listedBefore(const LibraryRow& a, const LibraryRow& b);

class RowSearch {
public:
    struct Test {
        bool strict = false; // its fields hold the whole query, or each word is in a field or a hit
        bool loose = false;  // some word is
        RowRank rank;
    };
    // The rows kept, as positions in the rows given, in the search's order.
    struct Kept {
        std::vector<std::size_t> positions;
        std::vector<RowRank> ranks;
        bool strict = true; // the strict pass kept them; the loose pass keeps rows only when it kept none
    };

    // A search of nothing, which keeps every row in list order.
    RowSearch() = default;
    // query: trimmed; hits: for each of its words, the documents with a chunk that matches it;
    // scores: each such document's best score; fullTextCommits: the store's count of commits to the
    // full-text index taken before they were read; totals: the index's, as the scores were read.
    RowSearch(std::string query, std::vector<std::set<std::int64_t>> hits, std::map<std::int64_t, double> scores,
              std::uint64_t fullTextCommits = 0, ChunkIndexTotals totals = {});

    // The text trimmed at both ends of blanks other than line breaks, as the search reads it.
    static std::string trimmed(const std::string& text);
    // The full-text phrase of each word, the last also a prefix.
    static std::vector<std::string> phrases(const std::vector<std::string>& words);

    const std::string& query() const { return query_; }
    const std::vector<std::string>& words() const { return words_; }
    bool everything() const { return query_.empty(); }
    // The hits and scores hold while the store's count is this.
    std::uint64_t fullTextCommits() const { return fullTextCommits_; }
    // The count at which the scores were read for the whole index: two searches of one query with
    // the same count score every document alike but those tested again since.
    std::uint64_t scoredAt() const { return scoredAt_; }
    // The documents whose hits and scores retested() put in place; none for a search read whole.
    const std::set<std::int64_t>& retestedDocuments() const { return retested_; }
    // What the scores were ranked over, as they were read for the whole index: documents tested
    // again are scored over the same, so that their scores compare with the others'.
    const ChunkIndexTotals& totals() const { return totals_; }
    Test test(const LibraryRow& row) const;
    double score(std::int64_t document) const;
    // rows in list order.
    Kept keep(const std::vector<const LibraryRow*>& rows) const;
    // The documents that are a hit of some word in one search and not in the other; both of the
    // same query.
    std::set<std::int64_t> hitsChangedSince(const RowSearch& other) const;
    // This search with the hits and scores of the documents tested again put in place of theirs:
    // hits for each word and scores among those documents alone, over this search's totals, read
    // at the store's count.
    RowSearch retested(const std::set<std::int64_t>& documents, std::vector<std::set<std::int64_t>> hits,
                       std::map<std::int64_t, double> scores, std::uint64_t fullTextCommits) const;

private:
    std::string query_;
    std::vector<std::string> words_;
    // Sorted by document, so that a search is copied and brought up to the index in a pass over
    // arrays rather than a walk of trees, at a hundred thousand hits and more.
    std::vector<std::vector<std::int64_t>> hits_;
    std::vector<std::pair<std::int64_t, double>> scores_;
    std::uint64_t fullTextCommits_ = 0;
    std::uint64_t scoredAt_ = 0;
    std::set<std::int64_t> retested_;
    ChunkIndexTotals totals_;
    icu::UnicodeString whole_;
    std::vector<icu::UnicodeString> needles_;
    // The same in ASCII, where they are all ASCII, for the fields that are.
    std::optional<std::string> asciiWhole_;
    std::vector<std::optional<std::string>> asciiNeedles_;
    bool wholeIsAWord_ = false;
};

} // namespace qor
