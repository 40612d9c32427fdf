#pragma once

#include <chrono>

namespace qor {

// The clock of the record tables: seconds since 1970, as their REAL columns keep them.
inline double secondsSince1970() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

} // namespace qor
