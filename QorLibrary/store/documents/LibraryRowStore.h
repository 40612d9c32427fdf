#pragma once

// The library-rows family of the store: every document with its card fields and mail part, the word
// search of the list, and one document's detail assembled from the store's reads.

#include "database/ChunkPhrases.h"
#include "store/core/ImportStatus.h"
#include "store/core/StoreCore.h"
#include "store/documents/DocumentDetail.h"
#include "store/documents/LibraryRow.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qor {

class CardStore;
class CorrectionStore;
class CoverageStore;
class DocumentStore;
class PaperTrailStore;
class RowSearch;

class LibraryRowStore {
public:
    LibraryRowStore(StoreCore& core, CardStore& cards, CoverageStore& coverage, DocumentStore& documents,
                    CorrectionStore& corrections, PaperTrailStore& paperTrail);
    LibraryRowStore(const LibraryRowStore&) = delete;
    LibraryRowStore& operator=(const LibraryRowStore&) = delete;

    // Library rows, with a search: matching rows in relevance order.
    std::vector<LibraryRow> libraryRows(const std::string& search = "");
    // The rows of these documents, in no order; a document no longer in the library has none.
    std::vector<LibraryRow> libraryRows(const std::set<std::int64_t>& documentIDs);
    // The search of libraryRows(search) without the rows: its words' hits and scores.
    RowSearch rowSearch(const std::string& search);
    // The search brought up to the full-text index as it is now: where the commits since it was read
    // named the documents they changed, only those documents are tested again.
    RowSearch rowSearch(const RowSearch& earlier);
    // The commits that changed the full-text index since the store opened.
    std::uint64_t fullTextCommits() const;
    std::optional<ImportStatus> status(std::int64_t documentID);
    std::optional<DocumentDetail> documentDetail(std::int64_t documentID);

private:
    static std::string libraryRowStatement(const std::string& tail);
    static std::optional<LibraryRow> libraryRow(const SQLRow& row);
    // The hits of each word's phrase and the best score of each document, among all chunks, with the
    // index's totals they were scored over, or among the given documents' chunks alone, scored over
    // the totals given.
    void readHits(const std::vector<std::string>& words, const std::set<std::int64_t>* among,
                  std::vector<std::set<std::int64_t>>& hits, std::map<std::int64_t, double>& scores,
                  ChunkIndexTotals& totals);
    std::vector<LibraryRow> searchedRows(const std::vector<LibraryRow>& rows, const std::string& query);

    StoreCore& core_;
    CardStore& cards_;
    CoverageStore& coverage_;
    DocumentStore& documents_;
    CorrectionStore& corrections_;
    PaperTrailStore& paperTrail_;
};

} // namespace qor
