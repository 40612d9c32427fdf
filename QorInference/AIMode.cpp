/*
 * Turns the stored choice of mode and the computer's memory tier into the mode that runs.
 */
#include "QorInference/AIMode.h"

#include "QorInference/UserDefaults.h"

#include <algorithm>

namespace qor {

const char* rawValue(AIMode mode) { return mode == AIMode::fast ? "fast" : "precise"; }

namespace AIModes {

std::vector<AIMode> offered(MemoryTier tier) {
    if (tier == MemoryTier::max) return {AIMode::fast, AIMode::precise};
    return {AIMode::fast};
}

AIMode parse(const std::optional<std::string>& stored, MemoryTier allowedFor) {
    // An empty optional never equals "fast", so nothing stored means precise; on the pro tier,
    // which isn't offered precise, the check below then gives fast.
    const AIMode candidate = stored == "fast" ? AIMode::fast : AIMode::precise;
    const auto modes = offered(allowedFor);
    return std::ranges::find(modes, candidate) != modes.end() ? candidate : AIMode::fast;
}

AIMode current() { return parse(UserDefaults::standard()->string(storageKey), MemoryTiers::current()); }

MemoryTier modelTier(AIMode mode) { return mode == AIMode::precise ? MemoryTier::max : MemoryTier::pro; }

} // namespace AIModes

} // namespace qor
