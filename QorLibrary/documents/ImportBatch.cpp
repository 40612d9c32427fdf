/*
 * Remembers the saved and failed totals when work first appears in an idle queue, and subtracts
 * them from later totals.
 */
#include "documents/ImportBatch.h"

#include <algorithm>

namespace qor {

ImportCounts ImportBatch::progress(const ImportCounts& counts) {
    Seen base;
    {
        std::lock_guard guard(lock_);
        const bool active = counts.queued + counts.reading > 0;
        // Only the step from idle to active moves the base.
        if (active && !seen_.importing) {
            seen_.baseSaved = counts.saved;
            seen_.baseFailed = counts.failed;
        }
        seen_.importing = active;
        base = seen_;
    }
    ImportCounts batch = counts;
    batch.saved = std::max<std::int64_t>(counts.saved - base.baseSaved, 0);
    batch.failed = std::max<std::int64_t>(counts.failed - base.baseFailed, 0);
    return batch;
}

} // namespace qor
