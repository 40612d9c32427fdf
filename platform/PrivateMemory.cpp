/*
 * Changes process-wide kernel settings and trims the C heap.
 */
#include "platform/PrivateMemory.h"

#include <malloc.h>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace qor::PrivateMemory {

void keepFromOthers() {
    rlimit core{};
    if (getrlimit(RLIMIT_CORE, &core) == 0) {
        // Only the soft limit drops, which needs no privilege; the hard limit is written back as
        // read.
        core.rlim_cur = 0;
        setrlimit(RLIMIT_CORE, &core);
    }
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

void giveBackFreed() { malloc_trim(0); }

} // namespace qor::PrivateMemory
