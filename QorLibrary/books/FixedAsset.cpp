/*
 * Spreads an asset's cost less salvage over its life in months and dates each month's share by the
 * last day of its calendar month. Amounts run from depreciableCents through monthlyCents to the
 * accumulated and book values; dates run from the in-service text through monthEndDate to
 * dueMonths. None of the methods changes the asset: monthsPosted says how far posting has come,
 * and is also the index of the next month due.
 */
#include "books/FixedAsset.h"

#include "base/HomeCurrency.h"
#include "base/Money.h"

#include <algorithm>
#include <cstdio>

namespace qor {

namespace {

// A piece of the in-service text as a decimal integer: ASCII digits after at most one plus sign.
std::optional<std::int64_t> integerPiece(std::string_view piece) {
    if (piece.starts_with('+')) piece.remove_prefix(1);
    if (piece.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (char c : piece) {
        if (c < '0' || c > '9') return std::nullopt;
        if (__builtin_mul_overflow(value, 10, &value) || __builtin_add_overflow(value, c - '0', &value))
            return std::nullopt;
    }
    return value;
}

// Pieces that are no integer are dropped without notice, so the caller checks the count:
// "2024-11-05" gives 2024, 11 and 5, "2024-11" only two values.
std::vector<std::int64_t> dateIntegers(const std::string& text) {
    std::vector<std::int64_t> integers;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('-', start), text.size());
        if (const auto value = integerPiece(std::string_view(text).substr(start, end - start)))
            integers.push_back(*value);
        start = end + 1;
    }
    return integers;
}

bool isLeapYear(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int lastDay(std::int64_t year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

std::string yearMonth(const std::string& day) { return day.substr(0, std::min<std::size_t>(day.size(), 7)); }

} // namespace

std::int64_t FixedAsset::depreciableCents() const {
    // A cost and salvage whose difference leaves 64 bits give nothing to depreciate.
    return Money::orElse(std::int64_t{0},
                         [&] { return std::max<std::int64_t>(Money::subtract(costCents, salvageCents), 0); });
}

std::int64_t FixedAsset::monthlyCents(std::int64_t month, std::int64_t step) const {
    const std::int64_t depreciable = depreciableCents();
    const std::int64_t life = std::max<std::int64_t>(lifeMonths, 1);
    const std::int64_t rounding = std::max<std::int64_t>(step, 1);
    // Integer division rounds down twice, to a whole minor unit and then to the step: 100000 over
    // 36 months is 2777, and with step 100 it is 2700.
    const std::int64_t share = depreciable / life / rounding * rounding;
    // The last month takes what rounding left, so the schedule adds up to the depreciable amount:
    // with step 100, 100000 - 2700 * 35 = 5500.
    if (month == lifeMonths - 1) return depreciable - share * month;
    return share;
}

std::set<std::int64_t> FixedAsset::possibleMonthlyCents(std::int64_t month, std::int64_t step) const {
    return {monthlyCents(month, step), monthlyCents(month, 1)};
}

std::int64_t FixedAsset::accumulatedCents() const {
    const std::int64_t posted = std::min(monthsPosted, lifeMonths);
    if (posted <= 0) return 0;
    const std::int64_t step = depreciationRoundingStep();
    // Every month before the last carries the same share; the last one what is left.
    if (posted == lifeMonths) return monthlyCents(0, step) * (posted - 1) + monthlyCents(posted - 1, step);
    return monthlyCents(0, step) * posted;
}

std::int64_t FixedAsset::bookValueCents() const { return costCents - accumulatedCents(); }

std::optional<std::string> FixedAsset::monthEndDate(std::int64_t month) const {
    const std::vector<std::int64_t> parts = dateIntegers(placed);
    if (parts.size() != 3) return std::nullopt;
    std::int64_t count = 0;
    // Counting months from year 0 lets the schedule month carry into the year: 2024-11 plus 3 is
    // 2024 * 12 + 10 + 3 = 24301, which is 2025-02 and ends on the 28th.
    if (__builtin_mul_overflow(parts[0], 12, &count) || __builtin_add_overflow(count, parts[1] - 1, &count) ||
        __builtin_add_overflow(count, month, &count) || count < 0)
        return std::nullopt;
    const std::int64_t year = count / 12;
    const int monthOfYear = static_cast<int>(count % 12) + 1;
    char text[48];
    std::snprintf(text, sizeof text, "%04lld-%02d-%02d", static_cast<long long>(year), monthOfYear,
                  lastDay(year, monthOfYear));
    return std::string(text);
}

std::vector<std::pair<std::int64_t, std::string>> FixedAsset::dueMonths(const std::string& through) const {
    std::vector<std::pair<std::int64_t, std::string>> due;
    for (std::int64_t month = std::max<std::int64_t>(monthsPosted, 0); month < lifeMonths; ++month) {
        const auto end = monthEndDate(month);
        if (!end || *end > through) continue;
        // The disposal month itself stays due; only later months are left out.
        if (disposed && yearMonth(*end) > yearMonth(*disposed)) continue;
        due.emplace_back(month, *end);
    }
    return due;
}

std::int64_t depreciationRoundingStep(const std::string& currencyCode) {
    const int decimals = std::clamp(HomeCurrency::decimals(currencyCode), 0, 3);
    std::int64_t divisor = 1;
    for (int i = 0; i < decimals; ++i) divisor *= 10;
    // With 100 minor units to the unit, no decimals give a step of 100, one gives 10 and two give
    // 1; the lower bound keeps a larger divisor from making it 0.
    return std::max<std::int64_t>(HomeCurrency::minorUnitsPerUnit(currencyCode) / divisor, 1);
}

std::int64_t depreciationRoundingStep() { return depreciationRoundingStep(HomeCurrency::cachedCode()); }

} // namespace qor
