#include "base/ContentLocks.h"

#include <array>
#include <functional>

namespace qor {

std::unique_lock<std::mutex> lockContent(const std::string& sha256) {
    // A fixed set of stripes: two contents may share one, which only makes one wait for the other.
    static std::array<std::mutex, 64> stripes;
    return std::unique_lock<std::mutex>(stripes[std::hash<std::string>{}(sha256) % stripes.size()]);
}

} // namespace qor
