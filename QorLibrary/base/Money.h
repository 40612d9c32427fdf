#pragma once
// Amounts in minor units: read from text without going through floating point, and added,
// subtracted and multiplied only where the result fits, so that a total is never wrapped.
#include "base/PlainError.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <type_traits>

namespace qor {

// Amounts are integer minor units of a currency (see HomeCurrency).
using Cents = std::int64_t;

// A sum, difference or product of amounts that leaves 64 bits; the person reads
// "The amounts are too large.".
struct AmountTooLarge : PlainError {
    AmountTooLarge();
};

namespace Money {

// Each throws AmountTooLarge instead of wrapping.
Cents add(Cents a, Cents b);
Cents subtract(Cents a, Cents b);
Cents multiply(Cents a, std::int64_t factor);

// The total of a list of amounts, or of what projection picks from each element.
template <class Range, class Projection = std::identity>
Cents sum(const Range& values, Projection projection = {}) {
    Cents total = 0;
    for (const auto& value : values) total = add(total, std::invoke(projection, value));
    return total;
}

// What compute returns, or fallback where its arithmetic refused: for checks and repairs, where
// amounts that do not fit simply match nothing.
template <class T, class Compute>
T orElse(T fallback, Compute compute) {
    try {
        return compute();
    } catch (const AmountTooLarge&) {
        return fallback;
    }
}

// What compute returns, or nullopt where its arithmetic refused.
template <class Compute>
auto ifFits(Compute compute) {
    using Result = std::optional<std::invoke_result_t<Compute&>>;
    return orElse(Result(), [&] { return Result(compute()); });
}

// How an amount is written. point is the decimal separator; grouping, when set, may stand
// between digits of the whole part ("1,234,567"); digits past the minor units round half away
// from zero where roundsExtraDigits (a figure printed or written by a model), and are refused
// otherwise (a field typed by a person or a bank's file, where they are a mistake).
struct Syntax {
    char point = '.';
    std::optional<char> grouping;
    bool roundsExtraDigits = true;
};

// An optional sign ('-' or '+'), ASCII digits and at most one point, to minor units at scale
// (a power of ten: 100 for cents); nullopt for anything else and for an amount that does not fit
// in 64 bits. Only integer arithmetic on the digits, so every figure that fits reads exactly.
std::optional<Cents> parse(std::string_view text, std::int64_t scale, Syntax syntax = {});

} // namespace Money

} // namespace qor
