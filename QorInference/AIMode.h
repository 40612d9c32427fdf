#pragma once

#include "QorInference/MemoryTier.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

// The person's choice of how much model reads the library: fast runs the Pro set, precise the
// larger Max set, which only the largest tier is offered.
enum class AIMode { fast, precise };

const char* rawValue(AIMode mode);

namespace AIModes {

inline constexpr std::array<AIMode, 2> allCases{AIMode::fast, AIMode::precise};
// The user default that holds the chosen mode.
inline constexpr char storageKey[] = "aiMode";
// The user default that, when true, has the models loaded as soon as the library opens.
inline constexpr char loadAtOpenKey[] = "loadModelsAtOpen";

// Both modes on the max tier, fast alone on every other.
std::vector<AIMode> offered(MemoryTier tier);
// The mode in force for a stored text: "fast" asks for fast, anything else or nothing for
// precise; a mode the tier does not offer gives fast.
AIMode parse(const std::optional<std::string>& stored, MemoryTier allowedFor);
// The mode in force now, from the standard user defaults on this computer's tier.
AIMode current();
// The tier whose model set the mode runs.
MemoryTier modelTier(AIMode mode);

} // namespace AIModes

} // namespace qor
