#pragma once

// The duplicates family of the store: duplicate reviews, keeping a flagged copy and undoing it,
// deleting a document with its copies re-pointed and a surviving copy taking the original's place,
// and the sealed files no document row holds.

#include "custody/Custody.h"
#include "database/SQLConnection.h"
#include "store/core/StoreCore.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qor {

// How a flag of a possible copy ended: the copy kept, the copy deleted, or the original deleted
// and the copy kept in its place.
enum class DuplicateOutcome { dismissed, deleted, originalDeleted };

struct DuplicateReview {
    std::int64_t id = 0; // the flagged document
    std::optional<std::int64_t> ofID;
    std::string name;
    std::string ofName;
    std::string reason;
    DuplicateOutcome status = DuplicateOutcome::dismissed;
    double resolvedAt = 0;
    bool operator==(const DuplicateReview&) const = default;
};

class DuplicateStore {
public:
    explicit DuplicateStore(StoreCore& core);
    DuplicateStore(const DuplicateStore&) = delete;
    DuplicateStore& operator=(const DuplicateStore&) = delete;

    std::vector<DuplicateReview> duplicateReviews();
    void keepDuplicate(std::int64_t documentID);
    bool undoKeepDuplicate(std::int64_t documentID);
    // Deletes the document with its copies re-pointed, then its stored files.
    void deleteDocument(std::int64_t documentID);
    static void recordDuplicateReview(const SQLConnection& connection, std::int64_t documentID,
                                      DuplicateOutcome status);
    static std::vector<CustodyEvent> repointCopies(const SQLConnection& connection, std::int64_t deleted,
                                                   const std::string& sha256);
    // The oldest copy of a deleted original, after it took the original's place, with the events.
    static std::optional<std::pair<std::int64_t, std::vector<CustodyEvent>>>
    promoteSurvivor(const SQLConnection& connection, std::int64_t deleted, const std::string& sha256);
    // Removes the content's sealed file unless a row holds it; the caller holds lockContent.
    bool removeUnheldFile(const std::string& sha256) noexcept;
    // The partial files an interrupted write left behind; whole sealed files are never removed here.
    void removePartialFiles();

private:
    void removeStoredFiles(const std::string& sha256) noexcept;

    StoreCore& core_;
};

} // namespace qor
