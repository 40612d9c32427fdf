/*
 * Integer amounts are added, subtracted and multiplied with compiler overflow checks that throw
 * AmountTooLarge, while text is read by a path that answers nullopt instead. The reader gathers
 * digits into an unsigned magnitude, whole part first and then the minor units, and applies the
 * sign last. No state is kept between calls.
 */
#include "base/Money.h"

#include <limits>

namespace qor {

AmountTooLarge::AmountTooLarge() : PlainError("The amounts are too large.") {}

namespace Money {

namespace {

// 2^63, the magnitude of the lowest 64-bit amount; a positive amount can reach only one less.
constexpr std::uint64_t mostNegative = std::uint64_t{1} << 63;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// One more digit onto a magnitude; false once it passes what a negative amount can hold.
bool appendDigit(std::uint64_t& magnitude, char digit) {
    return !__builtin_mul_overflow(magnitude, 10u, &magnitude) &&
           !__builtin_add_overflow(magnitude, static_cast<std::uint64_t>(digit - '0'), &magnitude) &&
           magnitude <= mostNegative;
}

// The number of digits of the minor units: 2 for a scale of 100; -1 for a scale that is no power of ten.
int minorDigits(std::int64_t scale) {
    // A scale of 100 goes 100, 10, 1 and gives 2; 250 stops at 25 and gives -1, as do zero and
    // negative scales.
    int digits = 0;
    for (; scale > 1 && scale % 10 == 0; scale /= 10) ++digits;
    return scale == 1 ? digits : -1;
}

} // namespace

Cents add(Cents a, Cents b) {
    Cents out = 0;
    if (__builtin_add_overflow(a, b, &out)) throw AmountTooLarge();
    return out;
}

Cents subtract(Cents a, Cents b) {
    Cents out = 0;
    if (__builtin_sub_overflow(a, b, &out)) throw AmountTooLarge();
    return out;
}

Cents multiply(Cents a, std::int64_t factor) {
    Cents out = 0;
    if (__builtin_mul_overflow(a, factor, &out)) throw AmountTooLarge();
    return out;
}

std::optional<Cents> parse(std::string_view text, std::int64_t scale, Syntax syntax) {
    const int digits = minorDigits(scale);
    if (digits < 0) return std::nullopt;
    const bool negative = text.starts_with('-');
    if (negative || text.starts_with('+')) text.remove_prefix(1);
    const std::size_t point = text.find(syntax.point);
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    if (whole.empty() && fraction.empty()) return std::nullopt;

    std::uint64_t magnitude = 0;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        // A separator needs a digit on both sides, so "1,,2" and ",5" are refused; the groups may
        // have any length.
        const bool grouped = syntax.grouping && whole[i] == *syntax.grouping && i > 0 && i + 1 < whole.size() &&
                             isDigit(whole[i - 1]) && isDigit(whole[i + 1]);
        if (grouped) continue;
        if (!isDigit(whole[i]) || !appendDigit(magnitude, whole[i])) return std::nullopt;
    }
    for (char c : fraction)
        if (!isDigit(c)) return std::nullopt;
    // Missing minor digits count as zeros: at scale 100, "1.5" becomes 150.
    for (int i = 0; i < digits; ++i) {
        const auto at = static_cast<std::size_t>(i);
        if (!appendDigit(magnitude, at < fraction.size() ? fraction[at] : '0')) return std::nullopt;
    }
    if (fraction.size() > static_cast<std::size_t>(digits)) {
        if (!syntax.roundsExtraDigits) return std::nullopt;
        // Only the first extra digit decides: at scale 100, "0.995" gathers 99 and rounds to 100.
        if (fraction[static_cast<std::size_t>(digits)] >= '5' && ++magnitude > mostNegative) return std::nullopt;
    }
    // 2^63 doesn't fit in Cents before it is negated, so the lowest amount is returned directly.
    if (negative) return magnitude == mostNegative ? std::numeric_limits<Cents>::min() : -static_cast<Cents>(magnitude);
    if (magnitude == mostNegative) return std::nullopt;
    return static_cast<Cents>(magnitude);
}

} // namespace Money

} // namespace qor
