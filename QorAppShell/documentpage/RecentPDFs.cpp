/*
 * Keeps recently read file bytes in memory, keyed by hash, most recently used first. fileData
 * looks in the cache, reads the store on a miss and offers the result back. The mutex guards the
 * list and the epoch, and shared pointers let callers keep bytes after their entry is dropped.
 */
#include "documentpage/RecentPDFs.h"

#include "services/Perf.h"

#include <store/ImportStore.h>

#include <algorithm>

namespace qor {

RecentPDFs& RecentPDFs::shared() {
    static RecentPDFs cache;
    return cache;
}

std::shared_ptr<const std::string> RecentPDFs::fileData(ImportStore& store, const std::string& sha256) {
    auto& cache = shared();
    const auto hit = cache.cachedFile(sha256);
    if (hit.bytes) {
        const std::string message = std::to_string(hit.bytes->size()) + " bytes";
        Perf::event("read.cacheHit", [message] { return message; });
        return hit.bytes;
    }
    const auto data = store.fileData(sha256);
    auto kept = std::make_shared<const std::string>(data.begin(), data.end());
    // The store is read without the lock held, so clear may run meanwhile. Passing the epoch seen
    // at the lookup makes storeFile drop the bytes then, though the caller still gets them.
    cache.storeFile(sha256, kept, hit.epoch);
    return kept;
}

RecentPDFs::Entries::iterator RecentPDFs::find(Entries& entries, const std::string& key) {
    auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.key == key; });
    // splice moves the node without copying, making the hit the last to be evicted.
    if (it != entries.end()) entries.splice(entries.begin(), entries, it);
    return it == entries.end() ? it : entries.begin();
}

void RecentPDFs::insert(Entries& entries, Entry entry) {
    if (!entry.bytes || entry.bytes->size() > costLimit) return;
    // Two threads can miss on the same key and both store it; removing the older entry keeps keys
    // unique and its size uncounted.
    if (auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.key == entry.key; });
        it != entries.end())
        entries.erase(it);
    entries.push_front(std::move(entry));
    std::size_t cost = 0;
    for (const Entry& e : entries) cost += e.bytes->size();
    // Evicts from the least recently used end; the new entry at the front fits costLimit by
    // itself.
    while (entries.size() > countLimit || cost > costLimit) {
        cost -= entries.back().bytes->size();
        entries.pop_back();
    }
}

RecentPDFs::Lookup RecentPDFs::cachedFile(const std::string& sha256) {
    std::lock_guard lock(mutex);
    auto it = find(files, sha256);
    return {it == files.end() ? nullptr : it->bytes, epoch_};
}

void RecentPDFs::storeFile(const std::string& sha256, std::shared_ptr<const std::string> bytes, std::uint64_t epoch) {
    std::lock_guard lock(mutex);
    if (epoch == epoch_) insert(files, {sha256, std::move(bytes)});
}

void RecentPDFs::clear() {
    std::lock_guard lock(mutex);
    files.clear();
    ++epoch_;
}

std::uint64_t RecentPDFs::epoch() {
    std::lock_guard lock(mutex);
    return epoch_;
}

} // namespace qor
