#pragma once

// A fixed asset of the books and its straight-line depreciation schedule, in minor units of the
// home currency: equal monthly shares rounded down to the rounding step, the remainder in the last month.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qor {

struct FixedAsset {
    std::int64_t id = 0;
    std::string name;
    std::int64_t costCents = 0;
    std::int64_t salvageCents = 0;
    std::string placed; // in-service day, yyyy-MM-dd
    std::int64_t lifeMonths = 0;
    std::int64_t accountID = 0;
    std::optional<std::string> disposed;
    std::int64_t monthsPosted = 0;
    std::optional<std::string> source;

    std::int64_t depreciableCents() const;
    // Schedule months count from 0, the in-service month.
    std::int64_t monthlyCents(std::int64_t month, std::int64_t step) const;
    // The month's amount with the step and unrounded: what its posted entry may carry.
    std::set<std::int64_t> possibleMonthlyCents(std::int64_t month, std::int64_t step) const;
    std::int64_t accumulatedCents() const;
    std::int64_t bookValueCents() const;
    bool isFullyDepreciated() const { return monthsPosted >= lifeMonths; }
    std::optional<std::string> monthEndDate(std::int64_t month) const;
    // Months not yet posted whose last day is on or before the day, none past the disposal month.
    std::vector<std::pair<std::int64_t, std::string>> dueMonths(const std::string& through) const;

    bool operator==(const FixedAsset&) const = default;
};

// The minor units that monthly depreciation is rounded down to: one whole unit of a currency
// without decimals, a tenth of one with one decimal, else 1.
std::int64_t depreciationRoundingStep();
std::int64_t depreciationRoundingStep(const std::string& currencyCode);

} // namespace qor
