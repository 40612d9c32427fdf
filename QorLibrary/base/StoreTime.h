#pragma once

#include <chrono>

namespace qor {

// The clock of the record tables: seconds since 1970, as their REAL columns keep them.
inline double secondsSince1970() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Seconds gone by since a moment of the steady clock, for the durations that reading records.
inline double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace qor
