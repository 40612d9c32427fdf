#pragma once

// Turns the library-wide import counts into the counts of the batch under way: saved and failed
// since the queue last started filling.

#include "store/documents/DocumentStore.h"

#include <mutex>

namespace qor {

class ImportBatch {
public:
    struct Seen {
        std::int64_t baseSaved = 0;
        std::int64_t baseFailed = 0;
        bool importing = false;
    };

    // Called after every re-read of DocumentStore::counts(), from any thread.
    ImportCounts progress(const ImportCounts& counts);

private:
    std::mutex lock_;
    Seen seen_;
};

} // namespace qor
