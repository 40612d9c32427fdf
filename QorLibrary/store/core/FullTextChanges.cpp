#include "store/core/FullTextChanges.h"

namespace qor {

void FullTextChanges::committed(const ChangedDocuments& documents) {
    // The count moves under the lock, so that a reader who took it finds its commit kept.
    const std::lock_guard guard(lock_);
    recent_.push_back(documents);
    if (recent_.size() > keptCommits) recent_.pop_front();
    ++commits_;
}

std::optional<std::set<std::int64_t>> FullTextChanges::documentsSince(std::uint64_t commits) const {
    const std::lock_guard guard(lock_);
    const std::uint64_t now = commits_.load();
    if (commits > now || now - commits > recent_.size()) return std::nullopt;
    std::set<std::int64_t> documents;
    for (auto at = recent_.end() - static_cast<std::ptrdiff_t>(now - commits); at != recent_.end(); ++at) {
        if (at->all || at->ids.empty()) return std::nullopt;
        documents.insert(at->ids.begin(), at->ids.end());
    }
    return documents;
}

} // namespace qor
