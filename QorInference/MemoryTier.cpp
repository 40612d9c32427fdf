/*
 * Works out a tier from physical memory: three quarters of it is the budget, and the highest tier
 * whose minimum the budget reaches is chosen. The profile is read afresh on each call, while this
 * computer's tier and its supported state keep their first answer for the life of the process.
 */
#include "QorInference/MemoryTier.h"

#include <syslog.h>
#include <unistd.h>

#include <cstdlib>

namespace qor {

namespace {

constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;

double gibibytes(std::uint64_t bytes) { return static_cast<double>(bytes) / kGiB; }

// Gives 0 when the system cannot tell, which leads to the lite tier and an unsupported profile.
std::uint64_t physicalMemory() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

// One list of keys serves both writing and reading, so the two cannot drift apart.
constexpr auto memoryProfileFields = [](auto& value, auto&& field) {
    field("physicalBytes", value.physicalBytes);
    field("gpuBudgetBytes", value.gpuBudgetBytes);
};

} // namespace

const char* rawValue(MemoryTier tier) {
    switch (tier) {
    case MemoryTier::lite:
        return "lite";
    case MemoryTier::standard:
        return "standard";
    case MemoryTier::plus:
        return "plus";
    case MemoryTier::pro:
        return "pro";
    case MemoryTier::max:
        return "max";
    }
    return "";
}

std::optional<MemoryTier> memoryTier(std::string_view text) {
    for (const auto tier : MemoryTiers::allCases) {
        if (text == rawValue(tier)) return tier;
    }
    return std::nullopt;
}

namespace MemoryTiers {

MemoryTier forBudget(std::uint64_t budgetBytes) {
    const double budget = gibibytes(budgetBytes);
    // Goes from max downwards, so the first minimum met is the highest; this needs allCases in
    // rising order. A 48 GiB budget misses 96, meets 40 and gives pro. Lite's minimum of 0 catches
    // the rest.
    for (auto tier = allCases.rbegin(); tier != allCases.rend(); ++tier) {
        if (budget >= minimumBudgetGiB(*tier)) return *tier;
    }
    return MemoryTier::lite;
}

int minimumBudgetGiB(MemoryTier tier) {
    switch (tier) {
    case MemoryTier::lite:
        return 0;
    case MemoryTier::standard:
        return 10;
    case MemoryTier::plus:
        return 15;
    case MemoryTier::pro:
        return 40;
    case MemoryTier::max:
        return 96;
    }
    return 0;
}

MemoryTier current() {
    static const MemoryTier tier = MemoryProfile::current().tier();
    return tier;
}

} // namespace MemoryTiers

MemoryProfile MemoryProfile::current() {
    const std::uint64_t physical = physicalMemory();
    // Dividing first keeps the product from overflowing; 64 GiB gives 48 GiB.
    return {physical, physical / 4 * 3};
}

MemoryTier MemoryProfile::tier() const { return MemoryTiers::forBudget(gpuBudgetBytes); }

bool MemoryProfile::isSupported() const {
    // For a profile from current() the first test decides, since 64 GiB already yields a 48 GiB
    // budget.
    return physicalBytes >= minimumPhysicalBytes && gibibytes(gpuBudgetBytes) >= 40;
}

bool MemoryProfile::isSupportedMachine() {
    static const bool supported = [] {
        for (const char* seam : {"QOR_TEST_MODELS", "QOR_SMALL_MODELS"}) {
            // A variable that is set but empty counts as not set.
            if (const char* value = std::getenv(seam); value && *value) {
                syslog(LOG_NOTICE, "%s is set: treating this computer as supported", seam);
                return true;
            }
        }
        return MemoryProfile::current().isSupported();
    }();
    return supported;
}

MemoryTier JsonCoding<MemoryTier>::read(const Json& json, const std::string& path) {
    const auto text = JsonCoding<std::string>::read(json, path);
    const auto tier = memoryTier(text);
    // The dereference below relies on fail not returning.
    if (!tier) json_detail::fail(path, "\"" + text + "\" is not a memory tier");
    return *tier;
}

Json JsonCoding<MemoryProfile>::write(const MemoryProfile& value) { return writeFields(value, memoryProfileFields); }

MemoryProfile JsonCoding<MemoryProfile>::read(const Json& json, const std::string& path) {
    return readFields<MemoryProfile>(json, path, memoryProfileFields);
}

} // namespace qor
