/*
 * Settles which currency code the process counts in and turns whole numbers of minor units into
 * texts, doubles and back. A code comes from the cache when one is set, else from the defaults
 * reader, the locale and at last "USD". It then leads through the decimals table to a scale of 100
 * or 1000. An amount carries no currency of its own, so it must be written with a code of the
 * scale it was stored at. currencyText() learns each currency's text pattern from ICU once per
 * thread, while the cache and the reader are shared between threads behind two separate locks.
 */
#include "base/HomeCurrency.h"

#include <cmath>
#include <limits>
#include <mutex>
#include <shared_mutex>

#include <unicode/currunit.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/ucurr.h>
#include <unicode/uenum.h>
#include <unicode/unistr.h>

namespace qor::HomeCurrency {

namespace {

// Read for every amount a page writes, on many threads at once: readers never wait for each other,
// so a worker writing a million amounts cannot keep the window from the code.
std::shared_mutex cacheLock;
// Guarded by cacheLock. Empty means no code was set, and cachedCode() then works the code out anew
// on each call.
std::optional<std::string> cache;
std::mutex readerLock;
// Guarded by readerLock, and empty until the application installs a reader.
std::function<std::optional<std::string>()> defaultsReader;

std::optional<std::string> localeCurrency() {
    UErrorCode status = U_ZERO_ERROR;
    // Three letters and the terminating zero. A result of another length, as for a locale without
    // a region, counts as no currency.
    UChar buffer[4] = {};
    int32_t length = ucurr_forLocale(icu::Locale::getDefault().getName(), buffer, 4, &status);
    if (U_FAILURE(status) || length != 3) return std::nullopt;
    std::string out;
    return icu::UnicodeString(buffer, length).toUTF8String(out);
}

// Strips spaces and tabs, not line feeds, so " eur" and a tab becomes "EUR". The root locale keeps
// the upper-casing the same everywhere: under Turkish rules an "i" would become a dotted capital
// that matches no code.
std::string trimmedUpper(const std::string& text) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    std::size_t start = 0, end = text.size();
    while (start < end && blank(text[start])) ++start;
    while (end > start && blank(text[end - 1])) --end;
    icu::UnicodeString upper = icu::UnicodeString::fromUTF8(text.substr(start, end - start));
    upper.toUpper(icu::Locale::getRoot());
    std::string out;
    return upper.toUTF8String(out);
}

// Ten to the power n, and 1 for zero or less. The result fits up to n = 18.
std::int64_t pow10(int n) {
    std::int64_t p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

// The digits after the point for a scale from minorUnitsPerUnit(): 1000 gives 3, 100 gives 2.
int scaleDigits(std::int64_t scale) { return scale == 1000 ? 3 : 2; }

} // namespace

// Filled on the first call and the same set from then on. If ICU can't open its list the set stays
// empty, so normalizedCode() accepts nothing and code() ends at "USD".
const std::set<std::string>& knownCodes() {
    static const std::set<std::string> codes = [] {
        std::set<std::string> out;
        UErrorCode status = U_ZERO_ERROR;
        UEnumeration* all = ucurr_openISOCurrencies(UCURR_COMMON | UCURR_NON_DEPRECATED, &status);
        if (U_FAILURE(status)) return out;
        int32_t length = 0;
        while (const char* code = uenum_next(all, &length, &status)) {
            if (U_FAILURE(status)) break;
            out.emplace(code, static_cast<std::size_t>(length));
        }
        // The enumeration belongs to the caller, and leaving the loop by break also comes through
        // here.
        uenum_close(all);
        return out;
    }();
    return codes;
}

// One entry for each known code, for instance JPY 0, USD 2 and KWD 3. Where ICU gives no answer
// the entry is 2, the same value decimals() takes for a code outside the table.
const std::unordered_map<std::string, int>& decimalsTable() {
    static const std::unordered_map<std::string, int> table = [] {
        std::unordered_map<std::string, int> out;
        for (const auto& code : knownCodes()) {
            // The ucurr functions read UTF-16 up to a terminating zero, hence
            // getTerminatedBuffer() below.
            icu::UnicodeString iso = icu::UnicodeString::fromUTF8(code);
            UErrorCode status = U_ZERO_ERROR;
            int32_t digits = ucurr_getDefaultFractionDigits(iso.getTerminatedBuffer(), &status);
            out[code] = U_SUCCESS(status) ? digits : 2;
        }
        return out;
    }();
    return table;
}

void setDefaultsReader(std::function<std::optional<std::string>()> reader) {
    std::lock_guard lock(readerLock);
    defaultsReader = std::move(reader);
}

// Each candidate goes through normalizedCode(), so a stored " eur" yields "EUR", and a stored text
// that is no known code falls through to the locale rather than being returned.
std::string code(const std::optional<std::string>& storedDefault, const std::optional<std::string>& locale) {
    if (auto stored = normalizedCode(storedDefault)) return *stored;
    if (auto fromLocale = normalizedCode(locale)) return *fromLocale;
    return "USD";
}

std::string code() {
    // The reader is copied under the lock and called after it is released. A slow reader then
    // holds up nobody, and one that calls setDefaultsReader() itself does not deadlock.
    std::function<std::optional<std::string>()> reader;
    {
        std::lock_guard lock(readerLock);
        reader = defaultsReader;
    }
    return code(reader ? reader() : std::nullopt, localeCurrency());
}

// Hands out a copy, since a reference could change once the lock is gone. The code worked out by
// code() is not stored here; setCachedCode() is what fills the cache.
std::string cachedCode() {
    {
        std::shared_lock lock(cacheLock);
        if (cache) return *cache;
    }
    return code();
}

// Keeps the code exactly as given, without normalizing it. The lookups and isForeign() compare
// exactly, so the caller should pass a code in the form normalizedCode() returns. Passing none
// empties the cache.
void setCachedCode(const std::optional<std::string>& newCode) {
    std::unique_lock lock(cacheLock);
    cache = newCode;
}

std::optional<std::string> normalizedCode(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string normal = trimmedUpper(*text);
    if (!knownCodes().count(normal)) return std::nullopt;
    return normal;
}

// The lookup is exact, so the code must already be upper-case. An unknown one counts as having two
// decimals.
int decimals(const std::string& iso) {
    const auto& table = decimalsTable();
    auto it = table.find(iso);
    return it == table.end() ? 2 : it->second;
}

// The scale amounts are stored at, which is not always the currency's own: JPY has no decimals yet
// is kept in hundredths, so 500 yen is 50000. A currency with four decimals is kept in
// thousandths.
std::int64_t minorUnitsPerUnit(const std::string& iso) { return decimals(iso) >= 3 ? 1000 : 100; }

std::int64_t minorUnitsPerUnit() { return minorUnitsPerUnit(cachedCode()); }

std::string decimal(std::int64_t cents, const std::string& iso) {
    std::int64_t scale = minorUnitsPerUnit(iso);
    // Negating in unsigned arithmetic also works for the smallest int64, whose positive
    // counterpart does not fit the signed type. The other text functions do the same.
    std::uint64_t magnitude = cents < 0 ? 0 - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
    std::string fraction = std::to_string(magnitude % static_cast<std::uint64_t>(scale));
    // Restores the zeros the remainder lost: 5 at scale 100 gives "5", padded to "05", and the
    // text "0.05".
    fraction.insert(0, static_cast<std::size_t>(scaleDigits(scale)) - fraction.size(), '0');
    return (cents < 0 ? "-" : "") + std::to_string(magnitude / static_cast<std::uint64_t>(scale)) + "." + fraction;
}

// Uses the home currency's scale. Any amount within amountLimit converts to a double exactly, but
// the quotient may be rounded.
double doubleAmount(std::int64_t cents) {
    return static_cast<double>(cents) / static_cast<double>(minorUnitsPerUnit());
}

// NaN and both infinities become 0. Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3.
// The limits are applied before the cast because casting a double outside the int64 range is
// undefined behaviour.
std::int64_t clampedMinorUnits(double value) {
    if (!std::isfinite(value)) return 0;
    double rounded = std::round(value);
    if (rounded >= static_cast<double>(amountLimit)) return amountLimit;
    if (rounded <= -static_cast<double>(amountLimit)) return -amountLimit;
    return static_cast<std::int64_t>(rounded);
}

// The rounding absorbs the error of the multiplication: 0.29 * 100 is slightly below 29 as a
// double and still gives 29.
std::int64_t minorUnits(double amount, const std::string& iso) {
    return clampedMinorUnits(amount * static_cast<double>(minorUnitsPerUnit(iso)));
}

// Lifts a threshold for currencies without decimals: 5000 means 50.00 in USD, and for JPY it
// becomes 500000, which is 5000 yen at the stored scale. Other codes, known or not, keep the
// number as it is.
std::int64_t scaledThreshold(std::int64_t cents, const std::string& iso) {
    auto it = decimalsTable().find(iso);
    return it != decimalsTable().end() && it->second == 0 ? cents * 100 : cents;
}

// Writes the amount without grouping or symbol, with as many decimals as the currency itself has
// rather than as many as the scale keeps.
std::string plainAmountText(std::int64_t cents, const std::string& iso) {
    int places = decimals(iso);
    int have = scaleDigits(minorUnitsPerUnit(iso));
    bool negative = cents < 0;
    std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
    if (places < have) {
        auto drop = static_cast<std::uint64_t>(pow10(have - places));
        std::uint64_t quotient = magnitude / drop, rest = magnitude % drop;
        // A tie goes to the even quotient. For JPY the divisor is 100, so 12350 becomes 124 and
        // 12450 also becomes 124.
        if (rest * 2 > drop || (rest * 2 == drop && quotient % 2 == 1)) ++quotient;
        magnitude = quotient;
        have = places;
    }
    std::string digits = std::to_string(magnitude);
    // Leaves at least one digit before the point: 5 with two places becomes "005", then "0.05".
    if (static_cast<int>(digits.size()) <= have)
        digits.insert(0, static_cast<std::size_t>(have) + 1 - digits.size(), '0');
    std::string out = digits.substr(0, digits.size() - static_cast<std::size_t>(have));
    // A currency with more places than the scale keeps gets zeros at the end: 1234 at scale 1000
    // with four places is "1.2340".
    if (places > 0)
        out += "." + digits.substr(digits.size() - static_cast<std::size_t>(have)) +
               std::string(static_cast<std::size_t>(places - have), '0');
    // An amount that rounds away loses its minus: -30 in JPY is "0", not "-0".
    bool zero = out.find_first_not_of("0.") == std::string::npos;
    return (negative && !zero ? "-" : "") + out;
}

namespace {

// The digits of a magnitude in minor units, grouped in threes with commas and with `fraction`
// digits after the point: how the en_US pattern prints an amount whose currency keeps all its
// minor digits.
void appendGrouped(std::string& out, std::uint64_t magnitude, int fraction) {
    const auto scale = static_cast<std::uint64_t>(pow10(fraction));
    const std::string whole = std::to_string(magnitude / scale);
    for (std::size_t i = 0; i < whole.size(); ++i) {
        // A comma goes where the digits still to come are a multiple of three. "1234567" gets one
        // after the 1 and one after the 4; the test on i keeps "123456" from starting with one.
        if (i > 0 && (whole.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(whole[i]);
    }
    if (fraction == 0) return;
    out.push_back('.');
    const std::string rest = std::to_string(magnitude % scale);
    // Puts back lost zeros: 100005 with two digits leaves a remainder of "5" and ends as
    // "1,000.05".
    out.append(static_cast<std::size_t>(fraction) - rest.size(), '0').append(rest);
}

// What ICU writes around the digits of one currency, read off its own output once, so that an
// amount costs a few appends rather than a formatting pass of ICU's. It stands only where it gives
// ICU's texts for a table of amounts from zero to the largest; otherwise every amount goes to ICU.
struct AmountPattern {
    bool usable = false;
    int fraction = 2;
    std::string prefix, suffix, negativePrefix, negativeSuffix;

    std::string text(std::int64_t cents) const {
        const bool negative = cents < 0;
        const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(cents) : std::uint64_t(cents);
        std::string out = negative ? negativePrefix : prefix;
        appendGrouped(out, magnitude, fraction);
        out += negative ? negativeSuffix : suffix;
        return out;
    }
};

// Learns the pattern by formatting a probe and taking what stands before the first digit and after
// the last. Any failure or mismatch returns it with usable still false. That is what happens for
// JPY, where ICU writes no decimals and the pattern would write two.
AmountPattern amountPattern(const std::function<std::optional<std::string>(std::int64_t)>& icu, int fraction) {
    AmountPattern pattern;
    pattern.fraction = fraction;
    const auto around = [&](std::int64_t probe, std::string& before, std::string& after) {
        const std::optional<std::string> text = icu(probe);
        if (!text) return false;
        const std::size_t first = text->find_first_of("0123456789"), last = text->find_last_of("0123456789");
        if (first == std::string::npos) return false;
        before = text->substr(0, first);
        after = text->substr(last + 1);
        return true;
    };
    constexpr std::int64_t probe = 123456789;
    // The negative form is probed on its own because the sign can stand before the symbol, as in
    // "-$1,234,567.89".
    if (!around(probe, pattern.prefix, pattern.suffix) ||
        !around(-probe, pattern.negativePrefix, pattern.negativeSuffix))
        return pattern;
    constexpr std::int64_t checks[] = {0,
                                       1,
                                       5,
                                       10,
                                       99,
                                       100,
                                       101,
                                       999,
                                       1000,
                                       12345,
                                       99999,
                                       100000,
                                       123456,
                                       1000000,
                                       99999999,
                                       1000000007,
                                       9007199254740993,
                                       std::numeric_limits<std::int64_t>::max()};
    // A failed ICU call yields no text, which equals no string, so it rejects the pattern too. The
    // smallest int64 is not among the checks, and currencyText() therefore sends it to ICU.
    for (const std::int64_t value : checks)
        for (const std::int64_t signedValue : {value, -value})
            if (icu(signedValue) != pattern.text(signedValue)) return pattern;
    pattern.usable = true;
    return pattern;
}

} // namespace

std::string documentAmountText(std::int64_t cents, const std::optional<std::string>& documentCode) {
    // Read once, so the comparison, the scale and the text below agree even if another thread
    // changes the cache meanwhile. With USD at home, 12345 for a KWD document gives "123.45 KWD".
    const std::string home = cachedCode();
    const std::optional<std::string> own = normalizedCode(documentCode);
    if (!own || *own == home) return currencyText(cents, home);
    // The stored minor units are the home currency's: where the scales differ, the digits are
    // written as they are kept, with the document's code, rather than scaled wrongly.
    if (minorUnitsPerUnit(*own) != minorUnitsPerUnit(home)) return decimal(cents, home) + " " + *own;
    return currencyText(cents, *own);
}

std::string currencyText(std::int64_t cents, const std::string& iso) {
    // The minor units are scaled by a power of ten inside the formatter, which is exact and spares
    // writing each amount out as a decimal text for the formatter to read back.
    struct Formatter {
        icu::number::LocalizedNumberFormatter icu;
        AmountPattern pattern;
    };
    // Each thread has its own map, so no lock is needed; the price is that each thread builds a
    // currency's formatter and pattern on first use.
    thread_local std::unordered_map<std::string, Formatter> formatters;
    const auto viaICU = [](const icu::number::LocalizedNumberFormatter& formatter,
                           std::int64_t value) -> std::optional<std::string> {
        UErrorCode status = U_ZERO_ERROR;
        const icu::number::FormattedNumber formatted = formatter.formatInt(value, status);
        if (U_FAILURE(status)) return std::nullopt;
        std::string out;
        formatted.toString(status).toUTF8String(out);
        if (U_FAILURE(status)) return std::nullopt;
        return out;
    };
    auto it = formatters.find(iso);
    if (it == formatters.end()) {
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeString unit = icu::UnicodeString::fromUTF8(iso);
        icu::CurrencyUnit currency(unit.getTerminatedBuffer(), status);
        // A code ICU won't take as a currency gets the plain decimal text, and nothing is stored
        // for it.
        if (U_FAILURE(status)) return decimal(cents, iso);
        const int digits = scaleDigits(minorUnitsPerUnit(iso));
        auto formatter = icu::number::NumberFormatter::withLocale(icu::Locale("en_US"))
                             .unit(currency)
                             .scale(icu::number::Scale::powerOfTen(-digits));
        // The lambda refers to the local formatter, so the pattern must be finished before the
        // formatter is moved into the map.
        AmountPattern pattern = amountPattern([&](std::int64_t value) { return viaICU(formatter, value); }, digits);
        it = formatters.emplace(iso, Formatter{std::move(formatter), std::move(pattern)}).first;
    }
    if (it->second.pattern.usable && cents != std::numeric_limits<std::int64_t>::min())
        return it->second.pattern.text(cents);
    return viaICU(it->second.icu, cents).value_or(decimal(cents, iso));
}

// No code counts as home. The comparison is exact, so "usd" is foreign to "USD".
bool isForeign(const std::optional<std::string>& iso) {
    if (!iso) return false;
    return *iso != cachedCode();
}

// With parameter 3 this gives "(c.currency IS NULL OR c.currency = ?3)". The outer parentheses let
// it be joined to other conditions with AND, and the query must have a table under the alias c.
std::string cardsCurrencyFilterSQL(int parameter) {
    return "(c.currency IS NULL OR c.currency = ?" + std::to_string(parameter) + ")";
}

} // namespace qor::HomeCurrency
