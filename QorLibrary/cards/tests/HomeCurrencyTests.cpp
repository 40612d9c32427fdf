/*
 * Checks how a home currency code is chosen and how amounts turn into minor units and text for it.
 * Amounts are whole minor units whose size depends on the currency, so parsing, scaling and
 * printing must agree on it. The cached code and the defaults reader stay set between calls, so
 * the test that changes them puts them back at its end.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "base/HomeCurrency.h"
#include "base/Money.h"

namespace qor {
namespace {

TEST(HomeCurrencyTest, DefaultCodeFallsBackFromSettingsToLocaleToDollars) {
    // The settings text is trimmed and upper-cased before it is looked up, so " eur " wins over
    // the locale's JPY.
    EXPECT_EQ(HomeCurrency::code(std::string(" eur "), std::string("JPY")), "EUR");
    EXPECT_EQ(HomeCurrency::code(std::string("XYZ"), std::string("JPY")), "JPY");
    EXPECT_EQ(HomeCurrency::code(std::string(""), std::nullopt), "USD");
    // The locale text gets no such tidying: with a leading newline CHF is not recognised, and
    // dollars are left.
    EXPECT_EQ(HomeCurrency::code(std::nullopt, std::string("\nCHF")), "USD");
}

TEST(HomeCurrencyTest, CacheOverridesTheDefaultUntilEmptied) {
    // The reader must be in place before the cache is emptied below, since the next read of the
    // code then falls to it.
    HomeCurrency::setDefaultsReader([] { return std::optional<std::string>("gbp"); });
    HomeCurrency::setCachedCode(std::string("EUR"));
    EXPECT_EQ(HomeCurrency::cachedCode(), "EUR");
    EXPECT_FALSE(HomeCurrency::isForeign(std::nullopt));
    EXPECT_FALSE(HomeCurrency::isForeign(std::string("EUR")));
    // Codes are compared exactly, so a caller has to pass an upper-case code; a missing one counts
    // as home.
    EXPECT_TRUE(HomeCurrency::isForeign(std::string("eur")));
    HomeCurrency::setCachedCode(std::nullopt);
    EXPECT_EQ(HomeCurrency::cachedCode(), "GBP");
    // Removing the reader and caching USD keeps this test's pounds and euros out of later tests in
    // the same process.
    HomeCurrency::setDefaultsReader(nullptr);
    HomeCurrency::setCachedCode(std::string("USD"));
}

TEST(HomeCurrencyTest, ScalesFollowTheCurrencyDecimals) {
    EXPECT_EQ(HomeCurrency::decimals("JPY"), 0);
    EXPECT_EQ(HomeCurrency::decimals("KWD"), 3);
    EXPECT_EQ(HomeCurrency::decimals("usd"), 2);
    EXPECT_EQ(HomeCurrency::decimals("XYZ"), 2);
    // Yen print no decimals yet are stored in hundredths, so the decimals must not be used to
    // derive the scale.
    EXPECT_EQ(HomeCurrency::minorUnitsPerUnit("JPY"), 100);
    EXPECT_EQ(HomeCurrency::minorUnitsPerUnit("KWD"), 1000);
    EXPECT_EQ(HomeCurrency::minorUnitsPerUnit("XYZ"), 100);
    // The same digits stay the limit in yen: 2000 means $20.00, and 200000 means ¥2,000.
    EXPECT_EQ(HomeCurrency::scaledThreshold(2000, "JPY"), 200000);
    EXPECT_EQ(HomeCurrency::scaledThreshold(2000, "USD"), 2000);
    EXPECT_EQ(HomeCurrency::scaledThreshold(2000, "XYZ"), 2000);
    EXPECT_TRUE(HomeCurrency::knownCodes().count("EUR"));
}

TEST(HomeCurrencyTest, FloatingAmountsBecomeClampedMinorUnits) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(HomeCurrency::minorUnits(0.5, "USD"), 50);
    // 1.2345 × 1000 is 1234.5, and a half rounds away from zero, giving 1235.
    EXPECT_EQ(HomeCurrency::minorUnits(1.2345, "KWD"), 1235);
    EXPECT_EQ(HomeCurrency::minorUnits(inf, "USD"), 0);
    EXPECT_EQ(HomeCurrency::minorUnits(std::nan(""), "USD"), 0);
    // Finite amounts stop at fifteen nines on either side, while infinity and NaN become 0.
    EXPECT_EQ(HomeCurrency::minorUnits(1e30, "USD"), 999'999'999'999'999);
    EXPECT_EQ(HomeCurrency::minorUnits(-1e30, "USD"), -999'999'999'999'999);
    EXPECT_EQ(HomeCurrency::clampedMinorUnits(2.5), 3);
    EXPECT_EQ(HomeCurrency::clampedMinorUnits(-2.5), -3);
}

// Past 64 bits a text is refused rather than clamped: a clamped figure would match any other.
TEST(HomeCurrencyTest, DecimalTextsReadExactly) {
    EXPECT_EQ(Money::parse("12.5", 100), 1250);
    EXPECT_EQ(Money::parse("0.285", 100), 29); // exact: no binary rounding down to 28
    EXPECT_EQ(Money::parse("1234.567", 1000), 1234567);
    EXPECT_EQ(Money::parse("99999999999999999999", 100), std::nullopt);
    EXPECT_EQ(Money::parse("12/03", 100), std::nullopt);
    EXPECT_EQ(Money::parse("1.2.3", 100), std::nullopt);
    EXPECT_EQ(Money::parse("", 100), std::nullopt);
}

// Yen drop their stored hundredths when written: 123456 is 1234.56 and prints 1235, but the exact
// half 123450 prints 1234, unlike the halves in clampedMinorUnits.
TEST(HomeCurrencyTest, AmountTexts) {
    struct Case {
        std::int64_t cents;
        const char* code;
        const char* plain;
        const char* currency;
    } cases[] = {
        {-123456, "USD", "-1234.56", "-$1,234.56"},
        {5, "USD", "0.05", "$0.05"},
        {123456, "JPY", "1235", "¥1,235"},
        {123450, "JPY", "1234", "¥1,234"},
        {1234567, "KWD", "1234.567", "KWD\u00a01,234.567"},
        {0, "EUR", "0.00", "€0.00"},
        // the digits' groups and signs, where an amount is written from the currency's pattern
        {-1, "USD", "-0.01", "-$0.01"},
        {99999, "USD", "999.99", "$999.99"},
        {100000, "USD", "1000.00", "$1,000.00"},
        {-100000000, "EUR", "-1000000.00", "-€1,000,000.00"},
        {-1234567, "KWD", "-1234.567", "-KWD\u00a01,234.567"},
        {1234, "CHF", "12.34", "CHF\u00a012.34"},
        // past what a double holds exactly
        {9007199254740993, "USD", "90071992547409.93", "$90,071,992,547,409.93"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HomeCurrency::plainAmountText(c.cents, c.code), c.plain) << c.cents << c.code;
        EXPECT_EQ(HomeCurrency::currencyText(c.cents, c.code), c.currency) << c.cents << c.code;
    }
    EXPECT_EQ(HomeCurrency::decimal(-5, "USD"), "-0.05");
    EXPECT_EQ(HomeCurrency::decimal(1234567, "KWD"), "1234.567");
}

} // namespace
} // namespace qor
