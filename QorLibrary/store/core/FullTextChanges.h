#pragma once

// The commits to the full-text index and the documents each named, so that a search read at one
// count can be brought up to date by testing only the documents changed since, not read again.

#include "store/core/StoreChange.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <set>

namespace qor {

class FullTextChanges {
public:
    // The commits counted so far; each is counted once it has committed.
    std::uint64_t commits() const { return commits_.load(); }
    // Counts a commit to the index with the documents it named.
    void committed(const ChangedDocuments& documents);
    // The documents changed by the commits after that count; none where one of those named no
    // document or every one, or where they are more than are kept.
    std::optional<std::set<std::int64_t>> documentsSince(std::uint64_t commits) const;

private:
    static constexpr std::size_t keptCommits = 256;

    mutable std::mutex lock_;
    std::atomic<std::uint64_t> commits_{0};
    std::deque<ChangedDocuments> recent_; // the newest last: its commit is commits_
};

} // namespace qor
