#pragma once

// The flagged-document family of the store: the saved documents the import list points out, those
// with notes of badly read pages and those whose card's figures have open checks.

#include "books/FlaggedDocument.h"
#include "store/core/StoreCore.h"

#include <cstdint>
#include <vector>

namespace qor {

class CardStore;

class FlaggedDocumentStore {
public:
    FlaggedDocumentStore(StoreCore& core, CardStore& cards);
    FlaggedDocumentStore(const FlaggedDocumentStore&) = delete;
    FlaggedDocumentStore& operator=(const FlaggedDocumentStore&) = delete;

    // Newest documents first: those with page notes, and those with page notes or open figure checks.
    std::vector<FlaggedDocument> pageNoteDocuments(std::int64_t limit);
    std::vector<FlaggedDocument> flaggedDocuments(std::int64_t limit);

private:
    StoreCore& core_;
    CardStore& cards_;
};

} // namespace qor
