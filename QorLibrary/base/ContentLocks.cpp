#include "base/ContentLocks.h"

#include <array>
#include <functional>
#include <set>

namespace qor {
namespace {

// A fixed set of stripes: two contents may share one, which only makes one wait for the other.
std::array<std::mutex, 64> stripes;

std::size_t stripeOf(const std::string& sha256) { return std::hash<std::string>{}(sha256) % stripes.size(); }

} // namespace

std::unique_lock<std::mutex> lockContent(const std::string& sha256) {
    return std::unique_lock<std::mutex>(stripes[stripeOf(sha256)]);
}

std::vector<std::unique_lock<std::mutex>> lockContents(const std::vector<std::string>& sha256s) {
    std::set<std::size_t> taken;
    for (const std::string& sha256 : sha256s) taken.insert(stripeOf(sha256));
    std::vector<std::unique_lock<std::mutex>> locks;
    locks.reserve(taken.size());
    for (const std::size_t stripe : taken) locks.emplace_back(stripes[stripe]);
    return locks;
}

} // namespace qor
