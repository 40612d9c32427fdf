// Dates a page prints and the figures a model's prose invents or leaves out.
#include "base/DayReading.h"
#include "base/HomeCurrency.h"
#include "cards/DateRepairs.h"
#include "cards/ProseCheck.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>

namespace qor {
namespace {

using Dates = std::set<std::string>;

// A count here changes whenever a word is added or lost, and a word entered twice in a keyed table
// adds nothing to it. Whoever extends either table must update the count. The lookups use lower
// case, umlaut included, and "out" shows that short forms stand beside full names.
TEST(ProseCheck, MonthTablesHoldEveryWordOnce) {
    EXPECT_EQ(DayReading::englishMonths().size(), 24u);
    EXPECT_EQ(DayReading::monthWords().size(), 112u);
    EXPECT_EQ(DayReading::monthWords().at("märz"), 3);
    EXPECT_EQ(DayReading::monthWords().at("out"), 10);
}

TEST(ProseCheck, PageDatesInEveryPrintedForm) {
    // The year is taken from the clock so that this case doesn't age. In 2026 it becomes 37, and
    // "15/03/37" must give no date, because a two-digit year eleven years ahead is not believed.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const int twoDigitsTooLate = (local.tm_year + 1900 + 11) % 100;

    // A slashed date that could be read both ways comes out month first when it stands alone. Once
    // 25/12/2023 on the same page proves that days can lead, 03/05/2024 gives both readings. The
    // dotted 05.03.24 gives both at once. Values are not checked against the calendar, so
    // 31.02.2024 stays 2024-02-31, though month 13 is refused. Short years after an apostrophe
    // accept fewer month words: "mar" passes, "mars" and "maj" do not.
    const std::vector<std::pair<std::string, Dates>> cases{
        {"03/05/2024", {"2024-03-05"}},
        {"03/05/2024 and 25/12/2023", {"2024-03-05", "2024-05-03", "2023-12-25"}},
        {"05.03.24", {"2024-05-03", "2024-03-05"}},
        {"15/03/" + std::to_string(twoDigitsTooLate), {}},
        {"2024-3-5", {"2024-03-05"}},
        {"2024/13/01", {}},
        {"march 5, 2024", {"2024-03-05"}},
        {"Mar. 5 2024", {"2024-03-05"}},
        {"5th of March 2024", {"2024-03-05"}},
        {"5 mars 2024", {"2024-03-05"}},
        {"mars 5 ’24", {}},
        {"mar 5 ’24", {"2024-03-05"}},
        {"invoice 12 2024", {}},
        {"2024年3月5日", {"2024-03-05"}},
        {"5 de marzo de 2024", {"2024-03-05"}},
        {"3. März 2024", {"2024-03-03"}},
        {"lot 12mar24", {}},
        {"lot 12 mar 2024", {"2024-03-12"}},
        {"12mar24", {"2024-03-12"}},
        {"31.02.2024", {"2024-02-31"}},
        // Danish, Swedish, Norwegian, Polish and Czech month names in spaced dates only.
        {"15. marts 2026", {"2026-03-15"}},
        {"3 augusti 2026", {"2026-08-03"}},
        {"1. desember 2026", {"2026-12-01"}},
        {"7 września 2026", {"2026-09-07"}},
        {"15. března 2026", {"2026-03-15"}},
        {"4. října 2026", {"2026-10-04"}},
        {"maj 5 ’26", {}},
        {"12maj26", {}},
        {"٠٣/٠٥/٢٠٢٤", {}},
        {"No dates here, only 12.50", {}},
    };
    // The text is streamed into the message because the cases share one assertion, which alone
    // would not tell which of them failed.
    for (const auto& [text, dates] : cases) EXPECT_EQ(DayReading::printed(text), dates) << text;
}

class FigureCheck : public ::testing::Test {
protected:
    // Amounts are read in the home currency, so it is pinned before each test. With the dollar's
    // two decimals, the values expected below are cents.
    void SetUp() override { HomeCurrency::setCachedCode(std::string("USD")); }
};

TEST_F(FigureCheck, RunsAndTheirReadings) {
    // The full stop after 1,234.56 ends the sentence and is not part of the run. 3.5, 12 and 1,2
    // hold only two digits each and are left out, while 10:30 with four digits is kept although it
    // is no amount.
    EXPECT_EQ(ProseCheck::numberRuns(std::string_view("Total: $1,234.56. due 12/31/2024 at 10:30; 3.5, page 12, 1,2")),
              (std::vector<std::string>{"1,234.56", "12/31/2024", "10:30"}));
    // A figure ends in a point and exactly two digits, and 1..50 shows that a doubled point does
    // not spoil it.
    for (const char* figure : {"1,234.56", "0.99", "1..50"}) EXPECT_TRUE(ProseCheck::isFigure(u16(figure))) << figure;
    // The right ending is not enough: 12/31.50 and 2024.03.05 both end in a point and two digits
    // and are refused. A decimal comma, as in 1.234,56, makes no figure either.
    for (const char* other : {"12.5", "3.14159", "1.234,56", "1234", "12/31.50", "2024.03.05"})
        EXPECT_FALSE(ProseCheck::isFigure(u16(other))) << other;
    EXPECT_EQ(ProseCheck::spellings(u16("1,234.56")), (std::vector<std::int64_t>{123456}));
    // A lone comma is ambiguous, so both values are returned, the grouping one first: 123456 whole
    // units are 12345600 cents, and 1234.56 is 123456 cents.
    EXPECT_EQ(ProseCheck::spellings(u16("1234,56")), (std::vector<std::int64_t>{12345600, 123456}));
    // Decimals are padded to cents: 12,5 is either 125.00, giving 12500, or 12.50, giving 1250.
    EXPECT_EQ(ProseCheck::spellings(u16("12,5")), (std::vector<std::int64_t>{12500, 1250}));
    EXPECT_TRUE(ProseCheck::spellings(u16("12/31/2024")).empty());
    // A value too large for 64 bits gives no reading at all, not a wrapped or clipped one that
    // could match some other amount by chance.
    EXPECT_TRUE(ProseCheck::spellings(u16("99999999999999999999.99")).empty());
    // Read from the digits, not through a double that would round these cents to ...904.
    EXPECT_EQ(ProseCheck::spellings(u16("46,116,860,184,273,879.03")),
              (std::vector<std::int64_t>{4611686018427387903}));
    // The largest value that still fits, followed by the same amount plus one cent, which must
    // give nothing. The overflow test therefore has to be exact to the last digit.
    EXPECT_EQ(ProseCheck::spellings(u16("92,233,720,368,547,758.07")), (std::vector<std::int64_t>{INT64_MAX}));
    EXPECT_TRUE(ProseCheck::spellings(u16("92,233,720,368,547,758.08")).empty());
}

TEST_F(FigureCheck, ProseAgainstPages) {
    // Each case pairs prose and pages with the numbers invented, then the amounts missing. Amounts
    // match by value, so 1234 covers 1,234.00, but 1234.5 does not cover 1,234.50 and is reported
    // on both sides. A number may match a whole group of a longer one, 5678 in 12-345-5678, but
    // not a piece of a group such as 678. Repeats are listed once. The page's 1234,56 is not
    // reported missing, since only amounts with a decimal point are demanded.
    const std::vector<std::pair<std::pair<std::string, std::vector<std::string>>, ProseCheck::Report>> cases{
        {{"No numbers.", {"Total 12.50\nTax 1.25", "Total 12.50"}}, {{}, {"12.50", "1.25"}}},
        {{"Paid 100 on 2024-03-05", {}}, {{"100", "2024-03-05"}, {}}},
        {{"Total 1234", {"Total 1,234.00"}}, {}},
        {{"Total 1234.5", {"Total 1,234.50"}}, {{"1234.5"}, {"1,234.50"}}},
        {{"Paid on 2024-03-05", {"Paid 5 March 2024"}}, {}},
        {{"Paid on 03/05/2024", {"Paid 2024-03-05"}}, {{"03/05/2024"}, {}}},
        {{"Account ending 5678", {"Account 12-345-5678"}}, {}},
        {{"Account ending 678", {"Account 12-345-5678"}}, {{"678"}, {}}},
        {{"999 and 999 and 999", {"none"}}, {{"999"}, {}}},
        {{"Total", {"Total 1234,56"}}, {}},
    };
    for (const auto& [input, report] : cases)
        EXPECT_EQ(ProseCheck::check(input.first, input.second), report) << input.first;

    // An empty list adds no sentence. With both lists filled, the invented numbers come first on a
    // line of their own, and an empty report gives empty text.
    EXPECT_EQ((ProseCheck::Report{{}, {"12.50", "1.25"}}).correction(),
              "These amounts from the document are missing; include each one: 12.50, 1.25");
    EXPECT_EQ((ProseCheck::Report{{"7"}, {"1.00"}}).correction(),
              "These numbers are NOT in the document; remove or correct them: 7\n"
              "These amounts from the document are missing; include each one: 1.00");
    EXPECT_EQ(ProseCheck::Report{}.correction(), "");
}

TEST_F(FigureCheck, UnprintedFiguresAreReadWhole) {
    // What comes back are the amounts that no page prints. 12.50 drops out because a page has
    // 12,50, and 1234 because it has no cents. "Total 12.50" is not cut down to its number, so it
    // matches nothing. The twenty-digit amount has no 64-bit value to compare and therefore stays,
    // and a bare 3 on a page does not account for 3.00.
    EXPECT_EQ(ProseCheck::pageFigures({"12.50", "Total 12.50", "1234", "99999999999999999999.99", "3.00"},
                                      {"Paid 12,50", "3"}),
              (std::vector<std::string>{"Total 12.50", "99999999999999999999.99", "3.00"}));
}

TEST(DateRepair, FromWhatThePagePrints) {
    // The third argument is the date that the missing year is judged by. 12/20 in 2024 lies 26
    // days before 2025-01-15, so the year stands.
    EXPECT_EQ(DateRepairs::yearlessDate("2024-12-20", "Paid 12/20", std::string("2025-01-15")), "2024-12-20");
    // Here the year moves: 1/5 in 2024 would lie almost a year before 2024-12-20, while 2025-01-05
    // comes 16 days after it.
    EXPECT_EQ(DateRepairs::yearlessDate("2024-01-05", "Due 1/5", std::string("2024-12-20")), "2025-01-05");
    // No repair is made where the page prints the year itself, nor, in the next check, where there
    // is no date to judge by.
    EXPECT_EQ(DateRepairs::yearlessDate("2024-03-05", "03/05/2024", std::string("2024-03-01")), std::nullopt);
    EXPECT_EQ(DateRepairs::yearlessDate("2024-03-05", "Due 3/5", std::nullopt), std::nullopt);
    // Pairs hold the month first, then the day, whichever order the page uses. Day-first text
    // needs the capital letter, month-first text does not, and a year after the pair removes it
    // from the result.
    EXPECT_EQ(DateRepairs::dayMonthPairs("on 5 March"), (std::set<std::array<int, 2>>{{3, 5}}));
    EXPECT_TRUE(DateRepairs::dayMonthPairs("on 5 march").empty());
    EXPECT_EQ(DateRepairs::dayMonthPairs("March 5"), (std::set<std::array<int, 2>>{{3, 5}}));
    EXPECT_EQ(DateRepairs::dayMonthPairs("march 5"), (std::set<std::array<int, 2>>{{3, 5}}));
    EXPECT_TRUE(DateRepairs::dayMonthPairs("March 5, 2024").empty());

    // 03/25 can mean March 2025 or a day in March. The date moves to the month's end when it was
    // read as the first, but a 15th is left alone. With a four-digit year, as below, the 15th
    // moves too.
    EXPECT_EQ(DateRepairs::monthEndDate("2025-03-01", "EXP 03/25"), "2025-03-31");
    EXPECT_EQ(DateRepairs::monthEndDate("2025-03-15", "EXP 03/25"), std::nullopt);
    EXPECT_EQ(DateRepairs::monthEndDate("2024-03-15", "Statement for March 2024"), "2024-03-31");
    // A printed day is an exact date, so there is nothing to extend.
    EXPECT_EQ(DateRepairs::monthEndDate("2024-03-15", "5 March 2024"), std::nullopt);
    EXPECT_EQ(DateRepairs::monthEndDate("2024-02-10", "02/2024"), "2024-02-29");
    EXPECT_EQ(DateRepairs::monthEndDate("2023-02-10", "02/2023"), "2023-02-28");
    EXPECT_EQ(DateRepairs::monthEndDate("March 2024", "March 2024"), std::nullopt);

    const std::optional<std::string> issued("2024-03-05");
    // The days are counted through the calendar: 26 days reach 31 March and the other 4 reach 4
    // April.
    EXPECT_EQ(DateRepairs::dueDateFromTerms("Terms: Net 30", issued), "2024-04-04");
    EXPECT_EQ(DateRepairs::dueDateFromTerms("Terms: net 5", issued), std::nullopt);
    // Payment on receipt decides here and gives the issue date itself; the 150 is not counted.
    EXPECT_EQ(DateRepairs::dueDateFromTerms("net 150, due on receipt", issued), "2024-03-05");
    // "Net" also stands before weights, so a unit after the number or a decimal in it must not
    // become a payment term.
    for (const char* weight : {"Net wt 500 g", "net 12.5", "net 500 g"})
        EXPECT_EQ(DateRepairs::dueDateFromTerms(weight, issued), std::nullopt) << weight;
    EXPECT_EQ(DateRepairs::dueDateFromTerms("Net 30", std::nullopt), std::nullopt);
    // 30 February is no calendar day, so there is nothing to count from and no due date results.
    EXPECT_EQ(DateRepairs::dueDateFromTerms("Net 30", std::string("2024-02-30")), std::nullopt);
}

} // namespace
} // namespace qor
