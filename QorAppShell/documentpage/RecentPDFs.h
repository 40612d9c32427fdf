#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace qor {

class ImportStore;

// The documents shown last, by file digest, so that going back to a document doesn't decrypt it
// again. The cache keeps at most 8 entries and 512 MiB, the oldest used going first. The epoch
// moves on whenever it is emptied (the library locked): work that looked up before stores nothing
// after it. Safe from any thread.
class RecentPDFs {
public:
    static constexpr std::size_t countLimit = 8;
    static constexpr std::size_t costLimit = 536870912;

    struct Lookup {
        std::shared_ptr<const std::string> bytes;
        std::uint64_t epoch = 0;
    };

    static RecentPDFs& shared();
    // A stored file through the shared cache: a hit is told as "read.cacheHit"; a miss reads the
    // file from the store and keeps it unless the cache was emptied meanwhile. Store errors pass on.
    static std::shared_ptr<const std::string> fileData(ImportStore& store, const std::string& sha256);

    Lookup cachedFile(const std::string& sha256);
    // Stores the file unless the cache was emptied since the lookup that gave epoch.
    void storeFile(const std::string& sha256, std::shared_ptr<const std::string> bytes, std::uint64_t epoch);
    void clear();
    std::uint64_t epoch();

private:
    struct Entry {
        std::string key;
        std::shared_ptr<const std::string> bytes;
    };
    using Entries = std::list<Entry>;

    static Entries::iterator find(Entries& entries, const std::string& key);
    static void insert(Entries& entries, Entry entry);

    std::mutex mutex;
    Entries files;
    std::uint64_t epoch_ = 0;
};

} // namespace qor
