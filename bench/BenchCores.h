#pragma once

#include <sched.h>

// The cores this process may run on: a run pinned with taskset counts only those.
inline int allowedCores() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    return sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
}
