// Reading figures off page lines, the page model and the questions asked of it.
#include <gtest/gtest.h>

#include "testing/CardTestSupport.h"
#include "cards/FigureCheck.h"
#include "cards/ProseCheck.h"

#include <limits>
#include <set>

namespace qor {
namespace {

using namespace FigureCheck;
using Keys = std::set<std::string>;

// Adds nothing to test::InDollars but the suite's name.
struct PrintedAmountsTest : test::InDollars {};

TEST_F(PrintedAmountsTest, NumberRunsAndFigures) {
    // Dates come back along with decimals. The minus before 12.50 is not part of the run, and the
    // bare whole number 42 is left out.
    EXPECT_EQ(ProseCheck::numberRuns(std::string_view("Paid 10/12 -12.50 on 2024-11-05, ref 42.")),
              (std::vector<std::string>{"10/12", "12.50", "2024-11-05"}));
    // A figure here has exactly two decimals after a point, with commas only for grouping, so
    // 12.5, 12/03 and 1.234,56 all fall out.
    EXPECT_EQ(ProseCheck::figureRuns(std::string_view("1,234.56 and 0.99 but 12.5, 12/03 and 1.234,56")),
              (std::vector<std::string>{"1,234.56", "0.99"}));
    EXPECT_TRUE(ProseCheck::numberRuns(std::string_view("no numbers")).empty());
}

// Keys let differently written numbers match as text: trailing zeros go, and the separator's role
// is worked out, so "12,50" is 12.5 but "1,000" is 1000. amountKey writes cents the same way and
// drops the sign, which lets a stored amount be looked up among the page's keys.
TEST_F(PrintedAmountsTest, NumberKeys) {
    struct Case {
        const char* number;
        std::vector<std::string> keys;
    } cases[] = {{"12.500", {"12.5"}}, {"12.000", {"12"}},        {"1200", {"1200"}}, {"1,234.00", {"1234"}},
                 {"12,50", {"12.5"}},  {"1.234,56", {"1234.56"}}, {"0.00", {"0"}},    {"1,000", {"1000"}}};
    for (const auto& c : cases) EXPECT_EQ(numberKeys(c.number), c.keys) << c.number;
    EXPECT_EQ(amountKey(1250), "12.5");
    EXPECT_EQ(amountKey(-1200), "12");
    EXPECT_EQ(amountKey(5), "0.05");
}

TEST_F(PrintedAmountsTest, LineAmounts) {
    // The date 10/12 is passed over for the amount after it.
    EXPECT_EQ(lineAmount("Paid 10/12 12.50"), 1250);
    EXPECT_EQ(lineAmount("Ref 2024-11"), std::nullopt);
    // The result is a size without its sign; whether a line is negative has to be asked
    // separately.
    EXPECT_EQ(lineAmount("Coupon -1.00"), 100);
    EXPECT_EQ(lineAmount("Summe 1.234,56 EUR"), 123456);
    EXPECT_EQ(lineAmount("Call 555-123-4567"), std::nullopt);
}

// A number grouped by a space is easily two numbers, so it needs support from its line: "$1
// 234,50" counts, "Seats 1 234,50" doesn't. The same goes for a dash in place of cents after a
// word such as "Table", and for one decimal, as in "Total 7.5" against "Weight 7.5 kg".
TEST_F(PrintedAmountsTest, LocaleFormats) {
    struct Case {
        const char* line;
        Keys keys;
    } cases[] = {
        {"$1 234,50", {"1234.5"}},
        {"1 234,50 €", {"1234.5"}},
        {"Total 1'234.50", {"1234.5"}},
        {"USD 1 234,50", {}},
        {"Seats 1 234,50", {}},
        {"CHF 12.–", {"12"}},
        {"12.–", {"12"}},
        {"Table 12.–", {}},
        {"#12.–", {}},
        {"12.– 3 items", {}},
        {"Total 7.5", {"7.5"}},
        {"Weight 7.5 kg", {}},
        {"7,5 EUR", {"7.5"}},
        // Whole amounts as German, Swiss and French pages print them.
        {"Summe 12,- €", {"12"}},
        {"Gesamt 12,–", {"12"}},
        {"1.185,-", {"1185"}},
        {"Total 1'185.-", {"1185"}},
        {"Solde : 1 185 €", {"1185"}},
        {"€ 1 185", {"1185"}},
        {"Tisch 12,-", {}},
        {"12,- 3 Stück", {}},
        {"Paracétamol 1 000 mg", {}},
        {"Zählerstand 12 345 kWh", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(localeAmounts({c.line}), c.keys) << c.line;
}

// Whole numbers count as money only where the context allows it. A label or sign on the line above
// can give it, as with "TOTAL" over "25"; a decimal amount on the same line takes it away, as with
// "Gate 123 coffee 4.50". The flag is for currencies without decimals, where "Parking 2025" is a
// price, yet a store's number is still refused.
TEST_F(PrintedAmountsTest, WholeNumbers) {
    struct Case {
        std::vector<std::string> lines;
        bool zeroDecimal;
        Keys wholes;
    } cases[] = {
        {{"TOTAL", "25"}, false, {"25"}},
        {{"Thank you", "Invoice # 2024"}, false, {}},
        {{"Order 12 of $25"}, false, {"25"}},
        {{"Amount due 25"}, false, {"25"}},
        {{"Gate 123"}, false, {"123"}},
        {{"Gate 123 coffee 4.50"}, false, {}},
        {{"Store 123"}, false, {}},
        {{"Parking 1500"}, true, {"1500"}},
        {{"Store 1500"}, true, {}},
        {{"$", "40"}, false, {"40"}},
        {{"Tip", "[x] 15 | [ ] 20 | [ ] 25"}, false, {"15", "20", "25"}},
        {{"Thanks", "[x] 15 | [ ] 20 | [ ] 25"}, false, {}},
        // A date's year is a day's, not money, on any line; the other numbers of the line still count.
        {{"December 15, 2025"}, false, {}},
        {{"Pay date 15 December 2025"}, false, {}},
        {{"Amount due by March 3, 2024: 1500"}, false, {"1500"}},
        {{"Period: November 2025"}, false, {}},
        {{"Balance 1850 on March 3, 2024"}, false, {"1850"}},
        {{"Parking 2025"}, true, {"2025"}},
        // A number with its unit of measure is a quantity.
        {{"Consumption: 412 kWh at 0.1488 per kWh"}, false, {}},
        {{"Amount due in 120 days"}, false, {}},
        {{"Amount due 120"}, false, {"120"}},
    };
    for (const auto& c : cases) EXPECT_EQ(wholes(c.lines, c.zeroDecimal), c.wholes) << c.lines.back();
}

TEST_F(PrintedAmountsTest, FiguresAtTheSixtyFourBitEdge) {
    // A figure reads exactly up to the largest amount; past it the line holds none, where it once
    // stood for the clamped limit and matched any other clamped figure.
    EXPECT_EQ(lineAmount("Total 92,233,720,368,547,758.07"), std::numeric_limits<Cents>::max());
    // One cent above the largest 64-bit value, so there is no amount.
    EXPECT_EQ(lineAmount("Total 92,233,720,368,547,758.08"), std::nullopt);
    EXPECT_EQ(lineAmount("Total 99999999999999999999.99"), std::nullopt);
    // A run of discounts stops where its sum leaves 64 bits.
    constexpr Cents half = 4611686018427387903;
    Page discounts("Discount -46116860184273879.03\nDiscount -46116860184273879.03\nDiscount -0.01\nDiscount -0.01",
                   false);
    // Sums of two or more neighbouring discounts, from every start. From the first: 2 × half, then
    // one more cent reaches the 64-bit limit and the fourth line would pass it. From the second:
    // half + 1 and half + 2. From the third: 1 + 1 = 2.
    EXPECT_EQ(discounts.savingsRuns, (std::set<Cents>{2, half + 1, half + 2, 2 * half, 2 * half + 1}));
    Page repeated("Gold 46,116,860,184,273,879.04\nGold 46,116,860,184,273,879.04", false);
    EXPECT_TRUE(repeated.prints(half + 1));
    // Twice half + 1 is one past the limit, so no repeated sum is kept, though the single amount
    // is still found.
    EXPECT_TRUE(repeated.repeats.empty());
}

TEST_F(PrintedAmountsTest, TaxLinesAndParts) {
    // A tax line needs a rate beside its word, and a total that includes tax is none even with an
    // amount. The texts are given in lower case.
    EXPECT_TRUE(isTaxLine("vat 19% 3.80"));
    EXPECT_FALSE(isTaxLine("total incl. vat 23.80"));
    EXPECT_FALSE(isTaxLine("tax 1.23"));
    EXPECT_TRUE(isTaxLine("tax 8.25% 1.23"));
    EXPECT_TRUE(isTaxLine("hst 13% on 12.00"));
    EXPECT_EQ(taxParts({"VAT 19% 3.80"}).first, std::vector<Cents>{380});
    // Two rates on one line take their amounts from the two lines below, in order.
    EXPECT_EQ(taxParts({"VAT 7% 19%", "0.70", "3.80"}).first, (std::vector<Cents>{70, 380}));
    // The second amount sits on a total's line, so the whole set is given up instead of returning
    // 70 alone.
    EXPECT_TRUE(taxParts({"VAT 7% 19%", "0.70", "Total 4.50"}).first.empty());
    auto dated = taxParts({"Sales tax 12/03 8% 0.50", "County tax 2% 0.25"});
    EXPECT_EQ(dated.first, (std::vector<Cents>{50, 25}));
    // The flags run parallel to the amounts; the first is set for the line that also prints 12/03.
    EXPECT_EQ(dated.second, (std::vector<bool>{true, false}));
}

TEST_F(PrintedAmountsTest, PageModel) {
    // The constructor mends split figures before reading them: a bare .99 after a label gets its
    // zero, and "$ 49" over "12" is joined as $12.49. A line that starts with .99 is left alone.
    Page repaired("Total .99\n.99 later\n$ 49\n12\n", false);
    EXPECT_EQ(repaired.lines, (std::vector<std::string>{"Total 0.99", ".99 later", "$12.49"}));
    EXPECT_TRUE(repaired.keys.count("0.99"));
    EXPECT_TRUE(repaired.keys.count("12.49"));

    std::string pages = "Milk 3.49\nCoupon -1.00\n" + std::string(pageSeparator) + std::string(pageSeparator) +
                        "Coffee 2.50\nCoffee 2.50\nCoffee 2.50";
    Page page(pages, false);
    // Two separators in a row enclose an empty page, which still takes number 1, so the coffee
    // lines are on page 2.
    EXPECT_EQ(page.pageOfLine, (std::vector<int>{0, 0, 2, 2, 2}));
    // 349 less the coupon's 100 on the next line.
    EXPECT_TRUE(page.nets.count(249));
    // Three equal lines of 250 give the sums for two and for three, 500 and 750.
    EXPECT_EQ(page.repeats, (std::set<Cents>{500, 750}));

    Page discounts("Discount -1.00\nDiscount -0.50\nSoap 2.00\nDiscount -0.25", false);
    // Soap breaks the run, so only 100 + 50 is summed and the lone 25 adds nothing.
    EXPECT_EQ(discounts.savingsRuns, std::set<Cents>{150});

    Page quantities("3 @ 1.99\nQty: 3\nTax 3% 0.10\n2x Bagel", false);
    EXPECT_EQ(quantities.quantities, (Keys{"3", "2"}));
    Page split("Soup 12 .34", false);
    EXPECT_TRUE(split.keys.count("12.34"));
}

TEST_F(PrintedAmountsTest, PrintsAmountsAndNumbers) {
    // One page serves amounts in cents and plain numbers, which follow different rules for signs.
    Page page("Total 12.5\nTip 25\nQty 3\nTax 2.5\nBulk 1200.00", false);
    EXPECT_TRUE(page.prints(1250));
    // Amounts match whatever their sign, while printsNumber below refuses -3 for a printed 3.
    EXPECT_TRUE(page.prints(-1250));
    EXPECT_FALSE(page.prints(125));
    // The whole number 25 on the tip's line stands for 2500 cents.
    EXPECT_TRUE(page.prints(2500));
    EXPECT_FALSE(page.prints(2550));
    EXPECT_TRUE(page.printsNumber(3));
    EXPECT_FALSE(page.printsNumber(-3));
    EXPECT_TRUE(page.printsNumber(2.5));
    EXPECT_TRUE(page.printsNumber(1200));
    // Neither 12.5 nor 1200.00 may pass for 12; a match is on the whole number.
    EXPECT_FALSE(page.printsNumber(12));
}

TEST_F(PrintedAmountsTest, LinesHoldingAnAmount) {
    Page wholes("Table no 25\nTotal 25\nItems 25\nInvoice no 2500\nCoffee 4.50", false);
    // Indices count from 0. The 25 of a table or an item count is no amount, which leaves the
    // total's line.
    EXPECT_EQ(wholes.lineIndices(2500), std::vector<int>{1});
    EXPECT_EQ(wholes.lineIndices(250000), std::vector<int>{3});
    Page decimals("Total 45.10\nTotal 45,10\nTOTAL 45.1\nQty 4.5", false);
    // 45.10, 45,10 and 45.1 are one amount, so all three lines are returned.
    EXPECT_EQ(decimals.lineIndices(4510), (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(decimals.lineIndices(450).empty());
}

TEST_F(PrintedAmountsTest, RefundsNegativesAndLabels) {
    struct Case {
        const char* line;
        bool refund;
    } cases[] = {{"Refund -$12.00", true},
                 {"Return (12.00)", true},
                 {"Store credit refund 12.00", true},
                 {"No refunds 12.00", false},
                 {"Returns within 30 days 12.00", false},
                 {"Total - $12.00", false}};
    // The line test and the page's lookup by amount must agree. A refund's word is needed, but "No
    // refunds" and a returns policy are not refunds, and a minus on a total is not enough.
    for (const auto& c : cases) {
        EXPECT_EQ(isRefundLine(c.line), c.refund) << c.line;
        EXPECT_EQ(Page(c.line, false).printsAsRefund(1200), c.refund) << c.line;
    }
    Page page("ORGANIC BANANAS 3.98\nCOUPON -1.00", false);
    // The amount must share its line with words of the name; case and the extra "2 lb" don't
    // prevent the match.
    EXPECT_TRUE(page.printsNear(398, "Organic Bananas 2 lb"));
    EXPECT_FALSE(page.printsNear(398, "Red apples"));
    EXPECT_TRUE(page.printsNegative(100));
    EXPECT_FALSE(page.printsNegative(398));
    EXPECT_EQ(lineLabel("BOGO CEREAL -4.99"), "BOGO CEREAL");
    // Table bars, the colon and the amount with its trailing minus are cut away, leaving the
    // words.
    EXPECT_EQ(lineLabel("| Savings: $1.00- |"), "Savings");
    // Hyphens and digits part the words, so "2lb" leaves "lb".
    EXPECT_EQ(letterWords("organic-bananas 2lb"), (std::vector<std::string>{"organic", "bananas", "lb"}));
}

} // namespace
} // namespace qor
