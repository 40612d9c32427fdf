#pragma once

#include <services/JsonCoding.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qor {

// How much model this computer can hold, by the memory it can give the models.
enum class MemoryTier { lite, standard, plus, pro, max };

const char* rawValue(MemoryTier tier);
// Exact, case-sensitive match of a raw value; anything else gives none.
std::optional<MemoryTier> memoryTier(std::string_view rawValue);

namespace MemoryTiers {

inline constexpr std::array<MemoryTier, 5> allCases{MemoryTier::lite, MemoryTier::standard, MemoryTier::plus,
                                                    MemoryTier::pro, MemoryTier::max};

// The tier of a working-set budget: at least 96 GiB is max, 40 pro, 15 plus, 10 standard, else lite.
MemoryTier forBudget(std::uint64_t budgetBytes);
// The smallest budget of the tier, in GiB.
int minimumBudgetGiB(MemoryTier tier);
// This computer's tier, worked out once and kept for the life of the process.
MemoryTier current();

} // namespace MemoryTiers

// This computer's memory figures.
struct MemoryProfile {
    std::uint64_t physicalBytes = 0;
    // The memory the models may use: what a graphics device offers them, or, as llama.cpp runs on
    // the CPU here and the models live in RAM, three quarters of physical memory.
    std::uint64_t gpuBudgetBytes = 0;

    static constexpr std::uint64_t minimumPhysicalBytes = 68'719'476'736; // 64 GiB

    // Read now, on every call.
    static MemoryProfile current();
    MemoryTier tier() const;
    // At least 64 GiB of physical memory and a budget of at least 40 GiB.
    bool isSupported() const;
    // Whether this computer can run the local models, decided once, at the first ask, from the
    // current profile. QOR_TEST_MODELS and QOR_SMALL_MODELS, development and test seams, make any
    // computer supported; the system log says so.
    static bool isSupportedMachine();

    bool operator==(const MemoryProfile&) const = default;
};

template <>
struct JsonCoding<MemoryTier> {
    static Json write(MemoryTier tier) { return rawValue(tier); }
    static MemoryTier read(const Json& json, const std::string& path);
};

QOR_DECLARE_JSON_CODING(MemoryProfile);

} // namespace qor
