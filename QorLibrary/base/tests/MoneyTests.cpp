// Amounts read from text and added up at the edges of 64 bits.
#include <gtest/gtest.h>

#include "base/Money.h"

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace qor {
namespace {

constexpr Cents most = std::numeric_limits<Cents>::max();
constexpr Cents least = std::numeric_limits<Cents>::min();

// How each outside source writes an amount: a model's reply and page text round digits past the
// cents and may group thousands; a bank file's cell and a typed field, once their own marks are
// read, give plain digits whose extra places are a mistake.
const Money::Syntax modelText{'.', ',', true};
const Money::Syntax pageText{};
const Money::Syntax csvField{'.', std::nullopt, false};
const Money::Syntax commaPoint{',', '.', true};

TEST(MoneyTest, ReadsAmountsExactlyAndRefusesWhatDoesNotFit) {
    const std::string manyDigits(400, '9');
    struct Case {
        std::string text;
        Money::Syntax syntax;
        std::int64_t scale;
        std::optional<Cents> cents;
    } cases[] = {
        {"12.5", pageText, 100, 1250},
        {"0.285", pageText, 100, 29}, // exact: no binary rounding down to 28
        {"1234.567", pageText, 1000, 1234567},
        {"12.5", pageText, 1, 13},
        {"-0.01", modelText, 100, -1},
        {"+5", csvField, 100, 500},
        {".5", csvField, 100, 50},
        {"5.", pageText, 100, 500},
        {"-0", pageText, 100, 0},
        // The 64-bit edges and one past them, from every source.
        {"92233720368547758.07", modelText, 100, most},
        {"92,233,720,368,547,758.07", modelText, 100, most},
        {"92233720368547758.07", pageText, 100, most},
        {"92233720368547758.07", csvField, 100, most},
        {"-92233720368547758.08", csvField, 100, least},
        {"-92.233.720.368.547.758,08", commaPoint, 100, least},
        {"92233720368547758.08", modelText, 100, std::nullopt},
        {"92233720368547758.08", pageText, 100, std::nullopt},
        {"92233720368547758.08", csvField, 100, std::nullopt},
        {"-92233720368547758.09", csvField, 100, std::nullopt},
        {"9223372036854775.807", pageText, 1000, most},
        {"9223372036854775.808", pageText, 1000, std::nullopt},
        {"92233720368547758.074", modelText, 100, most},
        {"92233720368547758.075", modelText, 100, std::nullopt},            // rounds one past the edge
        {"46,116,860,184,273,879.03", modelText, 100, 4611686018427387903}, // a double gives ...904
        {"18446744073709551616", pageText, 100, std::nullopt},              // 2^64 must not wrap to zero
        {"99999999999999999999", pageText, 100, std::nullopt},
        {manyDigits, modelText, 100, std::nullopt},
        {"-" + manyDigits, csvField, 100, std::nullopt},
        {"0000000000000000000000000012.34", csvField, 100, 1234},
        // Many digits after the point round once, at the first digit dropped.
        {"1.00499999999999999999999999", modelText, 100, 100},
        {"1.005" + std::string(300, '0'), pageText, 100, 101},
        {"0." + manyDigits, modelText, 100, 100},
        {"1.005", csvField, 100, std::nullopt},
        {"1.001", csvField, 1000, 1001},
        // Grouping only between digits of the whole part, and only where the source groups.
        {"1,234,567.89", modelText, 100, 123456789},
        {"1.234,56", commaPoint, 100, 123456},
        {"1,234.56", pageText, 100, std::nullopt},
        {"1,234.56", csvField, 100, std::nullopt},
        {"1,,234", modelText, 100, std::nullopt},
        {",123", modelText, 100, std::nullopt},
        {"123,", modelText, 100, std::nullopt},
        {"1.23,4", modelText, 100, std::nullopt},
        // Digits of other scripts, stray marks and empty texts are no amount.
        {"\u0661\u0662\u0663", modelText, 100, std::nullopt},
        {"\uFF11\uFF12.\uFF13\uFF14", pageText, 100, std::nullopt},
        {"12.\u0663", pageText, 100, std::nullopt},
        {"1e5", modelText, 100, std::nullopt},
        {"inf", modelText, 100, std::nullopt},
        {"--5", csvField, 100, std::nullopt},
        {"5-", csvField, 100, std::nullopt},
        {"12/03", pageText, 100, std::nullopt},
        {"1.2.3", pageText, 100, std::nullopt},
        {" 12", pageText, 100, std::nullopt},
        {"", pageText, 100, std::nullopt},
        {".", pageText, 100, std::nullopt},
        {"-", pageText, 100, std::nullopt},
        {"12.5", pageText, 250, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(Money::parse(c.text, c.scale, c.syntax), c.cents) << c.text;
}

TEST(MoneyTest, ArithmeticRefusesOnlyPastTheEdge) {
    EXPECT_EQ(Money::add(most - 1, 1), most);
    EXPECT_EQ(Money::add(least, most), -1);
    EXPECT_EQ(Money::subtract(least + 1, 1), least);
    EXPECT_EQ(Money::subtract(-1, most), least);
    EXPECT_EQ(Money::multiply(most, -1), least + 1);
    EXPECT_EQ(Money::multiply(least / 2, 2), least);
    EXPECT_EQ(Money::sum(std::vector<Cents>{most, -1, 1}), most);
    EXPECT_EQ(Money::sum(std::vector<Cents>{}), 0);
    struct Line {
        Cents cents;
    };
    EXPECT_EQ(Money::sum(std::vector<Line>{{least}, {most}}, &Line::cents), -1);

    const std::vector<std::function<Cents()>> pastTheEdge{
        [] { return Money::add(most, 1); },
        [] { return Money::add(least, -1); },
        [] { return Money::subtract(least, 1); },
        [] { return Money::subtract(0, least); },
        [] { return Money::multiply(least, -1); },
        [] { return Money::multiply(most / 2 + 1, 2); },
        [] {
            return Money::sum(std::vector<Cents>{most / 2 + 1, most / 2 + 1});
        },
        [] {
            return Money::sum(std::vector<Cents>{least, -1, 1});
        },
    };
    for (std::size_t i = 0; i < pastTheEdge.size(); ++i) {
        try {
            pastTheEdge[i]();
            ADD_FAILURE() << "case " << i << " did not refuse";
        } catch (const AmountTooLarge& error) {
            EXPECT_STREQ(error.what(), "The amounts are too large.");
            EXPECT_EQ(error.userDescription(), "The amounts are too large.");
        }
    }
}

} // namespace
} // namespace qor
