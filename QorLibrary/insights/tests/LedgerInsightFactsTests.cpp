// The facts a model's notes on the books may quote: the transactions behind them, the findings of
// a period, the monthly charges that stopped, the merchants behind a change, the three periods of a
// range, the changes around the significance bound, categories, months and the whole list, and the
// rows of a span found by day and summed into lines sorted once.

#include "insights/LedgerDayIndex.h"
#include "insights/LedgerInsightFacts.h"
#include "insights/LedgerLineTable.h"

#include "base/DayWriting.h"
#include "base/HomeCurrency.h"
#include "base/Money.h"

#include <gtest/gtest.h>

#include <ctime>

namespace qor {
namespace {

using namespace LedgerInsightFacts;

// The kind keeps its default, which the reports below count as spending; tests that need another
// kind wrap the row in ofKind.
LedgerTransaction line(const std::string& id, std::optional<std::string> date, const std::string& merchant,
                       std::int64_t cents) {
    LedgerTransaction row;
    row.id = id;
    row.date = std::move(date);
    row.merchant = merchant;
    row.cents = cents;
    return row;
}

LedgerTransaction ofKind(LedgerTransaction row, CardTransaction::Kind kind) {
    row.kind = kind;
    return row;
}

// Static because a MerchantGrouping points at its resolver: the groupings learned below outlive
// the expression that makes them, and a temporary resolver would leave them dangling.
const EntityResolver& noEntities() {
    static const EntityResolver resolver({}, {}, {});
    return resolver;
}

// The day must be a valid "yyyy-MM-dd", since the parsed value is dereferenced without a check.
std::string dayAfter(const std::string& day, int days) { return CalendarDay::fromIso(day)->plusDays(days)->iso(); }

// The facts' days and months are written in one locale here, whatever the computer's.
const std::string locale = "en_US";

// Expected labels get their dates from the same writer as the facts, so that the tests do not
// depend on how the installed ICU words a date.
std::string written(int year, int month, int day, const char* skeleton) {
    return DayWriting::written(*CalendarDay::of(year, month, day), skeleton, locale).value();
}

class LedgerInsightFactsTest : public ::testing::Test {
protected:
    // Set before each test because the cached code outlives a test: the significance test below
    // leaves it at BHD, whose bound is 25000 and not 2500.
    void SetUp() override { HomeCurrency::setCachedCode(std::string("USD")); }
};

TEST_F(LedgerInsightFactsTest, EvidenceKeepsTheTwelveLargestWithTheGreaterIdFirst) {
    std::vector<LedgerTransaction> rows;
    // Twelve rows from 10.00 to 21.00 in steps of 1.00. The day cycles through 1 to 9 so that the
    // single digit after the "0" always makes a valid date.
    for (int i = 0; i < 12; ++i)
        rows.push_back(
            line("r" + std::to_string(10 + i), "2026-03-0" + std::to_string(1 + i % 9), "Café Müller", 1000 + 100 * i));
    rows.push_back(line("r05", "2026-03-02", "Smallest", 999));
    // Fourteen rows now compete for twelve places. Eleven lie above 10.00, which leaves one place
    // for r10 and r99, both at exactly 10.00; "r99" is the greater id and takes it.
    rows.push_back(line("r99", "2026-03-02", "Tie, greater id", 1000));
    const std::vector<InsightRow> evidence = evidenceRows(rows);
    ASSERT_EQ(evidence.size(), 12u);
    EXPECT_EQ(evidence.front().cents, 2100);
    EXPECT_EQ(evidence[10].cents, 1100);
    // Of the two at 1000 only the greater id is kept.
    EXPECT_EQ(evidence[11].merchant, "Tie, greater id");
    // Counts the kept row at 10.00, and so shows that both r10 and the row at 9.99 were cut.
    EXPECT_EQ(std::count_if(evidence.begin(), evidence.end(), [](const InsightRow& r) { return r.cents <= 1000; }), 1);
    EXPECT_TRUE(evidenceRows({}).empty());
}

TEST_F(LedgerInsightFactsTest, EvidenceDatesAndDocumentsPreferThePaymentAndTheMatch) {
    LedgerTransaction paid = line("a", "2026-03-01", "Stadtwerke", 4500);
    // Both pairs of fields are set to different values, so the expected row tells which one wins:
    // the paid date over the date, and document 9 over document 7.
    paid.paidDate = "2026-03-09";
    paid.documentID = 7;
    paid.matchedDocument = 9;
    LedgerTransaction undated = line("b", std::nullopt, "", 300);
    LedgerTransaction own = line("c", "2026-03-04", "Bäckerei", 200);
    own.documentID = 12;
    // Passed in as 3.00, 2.00 and 45.00, the rows come back by amount. A missing date becomes
    // empty text, and a row with no match falls back on its own document.
    EXPECT_EQ(evidenceRows({undated, own, paid}), (std::vector<InsightRow>{{"2026-03-09", "Stadtwerke", 4500, 9},
                                                                           {"", "", 300, std::nullopt},
                                                                           {"2026-03-04", "Bäckerei", 200, 12}}));
}

TEST_F(LedgerInsightFactsTest, NetAmountsTakeRefundsOffAndRefuseToWrap) {
    LedgerTransaction bought = line("a", "2026-03-01", "Shop", 5000);
    LedgerTransaction refund = ofKind(line("b", "2026-03-02", "Shop", 1200), CardTransaction::Kind::refund);
    EXPECT_EQ(netCents({bought, refund}), 3800);
    // A refund with no purchase beside it gives a negative net; it is not held at zero.
    EXPECT_EQ(netCents({refund}), -1200);
    EXPECT_EQ(netCents({}), 0);
    // The largest 64-bit amount plus 50.00 cannot be represented, so the sum has to throw and not
    // wrap round to a negative number.
    LedgerTransaction huge = line("c", "2026-03-03", "Shop", std::numeric_limits<std::int64_t>::max());
    EXPECT_THROW(netCents({huge, bought}), AmountTooLarge);
}

// Three monthly charges, the last on 2026-03-06, looked at from some days after it.
TEST_F(LedgerInsightFactsTest, AChargeStopsBetweenFortyFiveAndNinetyQuietDays) {
    // Each charge comes 30 days after the one before, which makes the series monthly.
    const std::vector<LedgerTransaction> three{line("s1", "2026-01-05", "Streamly Plus", 1299),
                                               line("s2", "2026-02-04", "Streamly Plus", 1299),
                                               line("s3", "2026-03-06", "Streamly Plus", 1299)};
    struct Case {
        int quiet;
        bool stopped;
    };
    // Both ends of the window count: 45 days after 6 March is 20 April and 90 days after is 4
    // June, and the days just outside them, 44 and 91, give nothing.
    for (const Case c : {Case{44, false}, Case{45, true}, Case{90, true}, Case{91, false}}) {
        const auto facts = stoppedChargeFacts(three, dayAfter("2026-03-06", c.quiet), noEntities(), locale);
        ASSERT_EQ(facts.size(), c.stopped ? 1u : 0u) << c.quiet;
        if (!c.stopped) continue;
        EXPECT_EQ(facts[0].label,
                  "Monthly charge that stopped: Streamly Plus, last on " + written(2026, 3, 6, "yMMMd"));
        EXPECT_EQ(facts[0].value, InsightFact::Value(InsightFact::Money{1299}));
        EXPECT_TRUE(facts[0].rows.empty());
    }
    // Leaves the charges of February and March. Sixty quiet days lie inside the window, so it is
    // the count of two, below the three needed, that gives no fact.
    const std::vector<LedgerTransaction> twice(three.begin() + 1, three.end());
    EXPECT_TRUE(stoppedChargeFacts(twice, dayAfter("2026-03-06", 60), noEntities(), locale).empty());
    EXPECT_TRUE(stoppedChargeFacts({}, "2026-06-01", noEntities(), locale).empty());
}

// Nine fees of different sizes in March, one dated before the span and one after it.
TEST_F(LedgerInsightFactsTest, FindingsAreTheEightLargestUndismissedOnesOfTheSpan) {
    const Span march{"2026-03-01", "2026-03-31"};
    std::vector<LedgerTransaction> rows;
    const char* const names[] = {"Overdraft fee", "Wire fee",    "ATM fee",        "Card fee", "Late fee",
                                 "Paper fee",     "Foreign fee", "Stop-order fee", "Gebühr"};
    // Fee i falls on 1i March and costs i + 1 units, so the amounts run from 1.00 on the 10th to
    // 9.00 on the 18th.
    for (int i = 0; i < 9; ++i)
        rows.push_back(ofKind(line("f" + std::to_string(i), "2026-03-1" + std::to_string(i), names[i], 100 * (i + 1)),
                              CardTransaction::Kind::fee));
    // Far larger than the fees of March: were the span not applied, this one and the April fee
    // would head the list.
    rows.push_back(ofKind(line("early", "2026-02-28", "Early fee", 99999), CardTransaction::Kind::fee));
    rows.push_back(ofKind(line("late", "2026-04-01", "Late April fee", 99999), CardTransaction::Kind::fee));
    rows.back().documentID = 4;

    std::vector<InsightFact> facts = findingFacts(rows, march, noEntities(), {}, locale);
    ASSERT_EQ(facts.size(), 8u);
    std::vector<std::int64_t> amounts;
    for (const InsightFact& f : facts) amounts.push_back(std::get<InsightFact::Money>(f.value).cents);
    // Nine fees lie in the span and eight are kept, so the one at 1.00 is missing.
    EXPECT_EQ(amounts, (std::vector<std::int64_t>{900, 800, 700, 600, 500, 400, 300, 200}));
    EXPECT_EQ(facts[0].label,
              "Finding, Fee Charged: Gebühr on " + written(2026, 3, 18, "yMMMd") + " (A fee or interest charge)");
    EXPECT_EQ(facts[0].rows, (std::vector<InsightRow>{{"2026-03-18", "Gebühr", 900, std::nullopt}}));

    // Dismissing the largest brings the smallest in; the span's edges hold.
    const std::set<std::string> dismissed{"fee|" + merchantStem("Gebühr") + "|2026-03-18|900"};
    // Dismissal comes before the cut to eight. With the 9.00 fee gone, the eight left run from
    // 8.00 down to 1.00; cutting first would have left seven. The key joins the kind of finding,
    // the merchant's stem, the day and the cents.
    facts = findingFacts(rows, march, noEntities(), dismissed, locale);
    ASSERT_EQ(facts.size(), 8u);
    EXPECT_EQ(std::get<InsightFact::Money>(facts.front().value).cents, 800);
    EXPECT_EQ(std::get<InsightFact::Money>(facts.back().value).cents, 100);
    // A span of one day still finds the fee dated on it, since both ends are inclusive.
    EXPECT_EQ(findingFacts(rows, {"2026-02-28", "2026-02-28"}, noEntities(), {}, locale).size(), 1u);
    EXPECT_TRUE(findingFacts({}, march, noEntities(), {}, locale).empty());
}

TEST_F(LedgerInsightFactsTest, FindingsOfEqualAmountsComeInKeyOrder) {
    std::vector<LedgerTransaction> rows{
        ofKind(line("a", "2026-03-03", "Alpha fee", 500), CardTransaction::Kind::fee),
        ofKind(line("b", "2026-03-04", "Zulu fee", 500), CardTransaction::Kind::fee),
        ofKind(line("c", "2026-03-02", "Mike fee", 500), CardTransaction::Kind::fee),
    };
    std::vector<std::string> order;
    for (const InsightFact& f : findingFacts(rows, {"2026-03-01", "2026-03-31"}, noEntities(), {}, locale))
        order.push_back(f.rows.at(0).merchant);
    // The greater key comes first. No other order gives this result: the rows were loaded as
    // Alpha, Zulu, Mike, and from newest to oldest they would be Zulu, Alpha, Mike.
    EXPECT_EQ(order, (std::vector<std::string>{"Zulu fee", "Mike fee", "Alpha fee"}));
}

// The hour of the day in the local time zone.
std::chrono::system_clock::time_point at(const char* day, int hour = 0) {
    // The day must be valid, as the result is dereferenced unchecked. A std::tm counts years from
    // 1900 and months from 0, hence the offsets below.
    const CalendarDay read = *CalendarDay::fromIso(day);
    std::tm local{};
    local.tm_year = read.year() - 1900;
    local.tm_mon = read.month() - 1;
    local.tm_mday = read.day();
    local.tm_hour = hour;
    // Minus one lets mktime work out whether daylight saving time holds on that day; a fixed 0
    // would move times on summer days by an hour where clocks change.
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

TEST_F(LedgerInsightFactsTest, ThePeriodsOfARange) {
    struct Case {
        const char* from;
        const char* to;
        // Read as noon of this day. A range that ends later is cut to it, and the day itself still
        // counts: 1 to 31 March seen on the 15th becomes 1 to 15 March.
        const char* now;
        Span current;
        // A range starting on a 1st moves back by the months it touches: 1 January to 15 June
        // touches six, which gives 1 July to 15 December. Others move back by their length: 10 to
        // 24 March is 15 days, which gives 23 February to 9 March.
        Span previous;
        // Absent for the whole year 2025, where it would repeat the previous period. The range of
        // thirteen months has both, since its previous period starts in December 2023 and its last
        // year in January 2024.
        std::optional<Span> lastYear;
    };
    // Days that a target month lacks fall back to its last day: 31 March less one month is 28
    // February, and 29 February 2024 less one year is 28 February 2023.
    const Case cases[] = {
        // A month so far, a past quarter, a year so far, a past year and a span of days.
        {"2026-03-01",
         "2026-03-31",
         "2026-03-15",
         {"2026-03-01", "2026-03-15"},
         {"2026-02-01", "2026-02-15"},
         Span{"2025-03-01", "2025-03-15"}},
        {"2026-01-01",
         "2026-03-31",
         "2026-06-01",
         {"2026-01-01", "2026-03-31"},
         {"2025-10-01", "2025-12-31"},
         Span{"2025-01-01", "2025-03-31"}},
        {"2026-01-01",
         "2026-12-31",
         "2026-06-15",
         {"2026-01-01", "2026-06-15"},
         {"2025-07-01", "2025-12-15"},
         Span{"2025-01-01", "2025-06-15"}},
        {"2025-01-01",
         "2025-12-31",
         "2026-06-15",
         {"2025-01-01", "2025-12-31"},
         {"2024-01-01", "2024-12-31"},
         std::nullopt},
        {"2025-01-01",
         "2026-01-31",
         "2026-06-15",
         {"2025-01-01", "2026-01-31"},
         {"2023-12-01", "2024-12-31"},
         Span{"2024-01-01", "2025-01-31"}},
        {"2026-03-10",
         "2026-03-24",
         "2026-06-15",
         {"2026-03-10", "2026-03-24"},
         {"2026-02-23", "2026-03-09"},
         Span{"2025-03-10", "2025-03-24"}},
        // One month back from the 31st is the end of February; an end before the start is the start.
        {"2026-03-01",
         "2026-03-31",
         "2026-04-02",
         {"2026-03-01", "2026-03-31"},
         {"2026-02-01", "2026-02-28"},
         Span{"2025-03-01", "2025-03-31"}},
        {"2026-03-10",
         "2026-03-01",
         "2026-06-15",
         {"2026-03-10", "2026-03-10"},
         {"2026-03-09", "2026-03-09"},
         Span{"2025-03-10", "2025-03-10"}},
        {"2024-02-29",
         "2024-03-01",
         "2026-06-15",
         {"2024-02-29", "2024-03-01"},
         {"2024-02-27", "2024-02-28"},
         Span{"2023-02-28", "2023-03-01"}},
    };
    for (const Case& c : cases) {
        // The end is given as 23:00 local time, so reading it in another time zone could put it on
        // the next day and make the range a day too long.
        const Periods p = periods(at(c.from), at(c.to, 23), at(c.now, 12));
        EXPECT_EQ(p, (Periods{c.current, c.previous, c.lastYear})) << c.from << " to " << c.to;
    }
}

TEST_F(LedgerInsightFactsTest, ChangesAroundTheSignificanceBound) {
    // The expected values are listed in the order the facts come: the comparison amount, the
    // change in money, the percentage.
    struct Case {
        const char* currency;
        std::int64_t now;
        std::int64_t before;
        std::vector<InsightFact::Value> values;
    };
    using M = InsightFact::Money;
    using C = InsightFact::Change;
    using P = InsightFact::Percent;
    // The bound is 25 whole units: 2500 in USD with two decimals, 25000 in BHD with three. So
    // 225.00 against 200.00 gives all three facts, and 224.99 just the comparison amount. The
    // percentage is taken of the comparison's size without its sign, so going from -100.00 to
    // 50.00 is +150 percent. Against zero there is no fact at all, not even the comparison amount.
    const Case cases[] = {
        {"USD", 15000, 20000, {M{20000}, C{-5000}, P{-25.0}}},
        {"USD", 40000, 30000, {M{30000}, C{10000}, P{33.3}}},
        {"USD", 5000, -10000, {M{-10000}, C{15000}, P{150.0}}},
        {"USD", 21000, 20000, {M{20000}}},
        {"USD", 22500, 20000, {M{20000}, C{2500}, P{12.5}}},
        {"USD", 22499, 20000, {M{20000}}},
        {"USD", 17500, 20000, {M{20000}, C{-2500}, P{-12.5}}},
        {"USD", 17501, 20000, {M{20000}}},
        {"USD", 20001, 30000, {M{30000}, C{-9999}, P{-33.3}}},
        {"USD", 10500, 8000, {M{8000}, C{2500}, P{31.3}}}, // 31.25: halves away from zero
        {"USD", 5500, 8000, {M{8000}, C{-2500}, P{-31.3}}},
        {"USD", 50000, 0, {}},
        {"BHD", 24999, 1, {M{1}}},
        {"BHD", 25001, 1, {M{1}, C{25000}, P{2500000.0}}},
    };
    for (const Case& c : cases) {
        // Set for each case because the bound depends on the currency in force when changeFacts is
        // called.
        HomeCurrency::setCachedCode(std::string(c.currency));
        std::vector<InsightFact::Value> values;
        std::vector<std::string> labels;
        for (const InsightFact& f : changeFacts("Expenses", c.now, c.before, "previous")) {
            values.push_back(f.value);
            labels.push_back(f.label);
            EXPECT_TRUE(f.rows.empty());
        }
        EXPECT_EQ(values, c.values) << c.currency << " " << c.now << " against " << c.before;
        // The labels are compared with as many of these as there are expected values, so a case
        // with one value must carry the first label and a case with none no label.
        const std::vector<std::string> named{"Expenses, previous", "Expenses in money vs previous",
                                             "Expenses vs previous"};
        EXPECT_EQ(labels, std::vector<std::string>(named.begin(), named.begin() + c.values.size()));
    }
}

// Taken and returned by value like ofKind, so the helpers nest in one expression.
LedgerTransaction in(LedgerTransaction row, std::int64_t id, const std::string& category) {
    row.category = TransactionCategory{id, category, "", ""};
    return row;
}

// Money in by its kind and under a category the report takes as income, which is what puts these
// rows among the revenue lines. The id stays 99 whatever the name, since the lines go by name.
LedgerTransaction income(const std::string& id, const std::string& date, const std::string& merchant,
                         std::int64_t cents, const std::string& category = "Income") {
    return in(ofKind(line(id, date, merchant, cents), CardTransaction::Kind::deposit), 99, category);
}

// Keeps the order of the facts, so comparing the result checks both which facts there are and how
// they are sorted.
std::vector<std::string> labelsOf(const std::vector<InsightFact>& facts) {
    std::vector<std::string> labels;
    for (const InsightFact& f : facts) labels.push_back(f.label);
    return labels;
}

// Groceries rose by 60.00: the market by 80.00, the bakery fell by 20.00, the kiosk stayed.
std::vector<LedgerTransaction> groceryMonths() {
    // February adds up to 150.00 and March to 210.00, a rise of 40 percent; tests further down
    // rely on these sums. The number after the market's name differs between the months, so its
    // two rows become one merchant through the grouping alone.
    return {in(line("g1", "2026-02-03", "Rewe Markt 0815", 10000), 1, "Groceries"),
            in(line("g2", "2026-02-05", "Bäckerei Schmidt", 4000), 1, "Groceries"),
            in(line("g3", "2026-02-07", "Kiosk", 1000), 1, "Groceries"),
            in(line("g4", "2026-03-03", "Rewe Markt 4711", 18000), 1, "Groceries"),
            in(line("g5", "2026-03-05", "Bäckerei Schmidt", 2000), 1, "Groceries"),
            in(line("g6", "2026-03-07", "Kiosk", 1000), 1, "Groceries")};
}

TEST_F(LedgerInsightFactsTest, MerchantsThatMovedACategoryTheWayItMoved) {
    std::vector<LedgerTransaction> rows = groceryMonths();
    // A new category, the largest change, takes a place but names nobody.
    rows.push_back(in(line("n1", "2026-03-09", "Fitness Studio", 90000), 2, "Sport"));
    // Dining moved by less than 25.00 although one restaurant moved by 30.00.
    rows.push_back(in(line("d1", "2026-02-10", "Trattoria", 3000), 3, "Dining"));
    rows.push_back(in(line("d2", "2026-03-10", "Sushi Bar", 4000), 3, "Dining"));
    // Dining goes from 50.00 in February to 40.00 in March. The line itself moved by 10.00, under
    // the bound, so none of its merchants is named, however far each of them moved.
    rows.push_back(in(line("d3", "2026-02-11", "Imbiss", 2000), 3, "Dining"));
    const LedgerProfitLoss march(rows, "2026-03-01", "2026-03-31");
    const LedgerProfitLoss february(rows, "2026-02-01", "2026-02-28");
    // Learned from the rows of both months, so that the market's two names get one key. With
    // separate keys it would show as one merchant gone and another one new.
    const MerchantGrouping grouping = learnMerchantAliases(rows, noEntities());
    const std::vector<InsightFact> facts = merchantFacts(march.expenses, february.expenses, grouping);
    // What is left is the market, up by 80.00 like its category. The bakery moved the other way
    // and the kiosk not at all.
    ASSERT_EQ(facts.size(), 1u);
    EXPECT_EQ(facts[0].label, "Expenses: Groceries, merchant Rewe Markt 4711 in money vs previous period");
    EXPECT_EQ(facts[0].value, InsightFact::Value(InsightFact::Change{8000}));
    // The rows behind the change come from both periods, the largest first, each with the
    // merchant's name as its own row has it.
    EXPECT_EQ(facts[0].rows, (std::vector<InsightRow>{{"2026-03-03", "Rewe Markt 4711", 18000, std::nullopt},
                                                      {"2026-02-03", "Rewe Markt 0815", 10000, std::nullopt}}));
    EXPECT_TRUE(merchantFacts({}, {}, grouping).empty());
}

TEST_F(LedgerInsightFactsTest, AMerchantGoneSinceLastPeriodAndARefundCount) {
    // Groceries fell by 75.00: the market left (-100.00), the bakery refunded 30.00 of 40.00.
    const std::vector<LedgerTransaction> rows{
        in(line("a", "2026-02-03", "Rewe Markt", 10000), 1, "Groceries"),
        in(line("b", "2026-02-05", "Bäckerei Schmidt", 4000), 1, "Groceries"),
        in(line("c", "2026-03-05", "Bäckerei Schmidt", 4000), 1, "Groceries"),
        in(ofKind(line("d", "2026-03-06", "Bäckerei Schmidt", 3000), CardTransaction::Kind::refund), 1, "Groceries"),
        in(line("e", "2026-03-07", "Kiosk", 4500), 1, "Groceries")};
    const LedgerProfitLoss march(rows, "2026-03-01", "2026-03-31");
    const LedgerProfitLoss february(rows, "2026-02-01", "2026-02-28");
    // The kiosk is new in March and rose by 45.00, more than the bound, but the category fell, so
    // it is not named.
    const auto facts = merchantFacts(march.expenses, february.expenses, learnMerchantAliases(rows, noEntities()));
    EXPECT_EQ(labelsOf(facts),
              (std::vector<std::string>{"Expenses: Groceries, merchant Rewe Markt in money vs previous period",
                                        "Expenses: Groceries, merchant Bäckerei Schmidt in money vs previous period"}));
    ASSERT_EQ(facts.size(), 2u);
    EXPECT_EQ(facts[0].value, InsightFact::Value(InsightFact::Change{-10000}));
    // In March the bakery counts 40.00 less the refund of 30.00, so 10.00 against 40.00 in
    // February. Without the refund it would not have moved.
    EXPECT_EQ(facts[1].value, InsightFact::Value(InsightFact::Change{-3000}));
}

// Two merchants with equal changes come in the order of their keys, whatever the order loaded.
TEST_F(LedgerInsightFactsTest, EqualMerchantChangesComeInKeyOrder) {
    // Each of the three merchants goes from 10.00 to 60.00, so their amounts cannot order them and
    // the key has to.
    std::vector<LedgerTransaction> rows{in(line("a", "2026-02-03", "Zeitungskiosk", 1000), 1, "Groceries"),
                                        in(line("b", "2026-02-04", "Apotheke", 1000), 1, "Groceries"),
                                        in(line("c", "2026-02-05", "Markt", 1000), 1, "Groceries"),
                                        in(line("d", "2026-03-03", "Zeitungskiosk", 6000), 1, "Groceries"),
                                        in(line("e", "2026-03-04", "Apotheke", 6000), 1, "Groceries"),
                                        in(line("f", "2026-03-05", "Markt", 6000), 1, "Groceries")};
    std::vector<std::string> first;
    // There are six rows, so six turns put each of them first once.
    for (int turn = 0; turn < 6; ++turn) {
        std::rotate(rows.begin(), rows.begin() + 1, rows.end());
        const LedgerProfitLoss march(rows, "2026-03-01", "2026-03-31");
        const LedgerProfitLoss february(rows, "2026-02-01", "2026-02-28");
        const auto labels =
            labelsOf(merchantFacts(march.expenses, february.expenses, learnMerchantAliases(rows, noEntities())));
        if (turn == 0) first = labels;
        EXPECT_EQ(labels, first);
    }
    // Two merchants at most are named for a line, so the third in key order, the Zeitungskiosk,
    // drops out although it moved just as much.
    EXPECT_EQ(first, (std::vector<std::string>{"Expenses: Groceries, merchant Apotheke in money vs previous period",
                                               "Expenses: Groceries, merchant Markt in money vs previous period"}));
}

TEST_F(LedgerInsightFactsTest, CategoriesTakeTheLargestLinesAndUncategorizedSpending) {
    std::vector<LedgerTransaction> rows;
    // Twelve expense lines, 120.00 down to 10.00, "Uncategorized" the tenth; six revenue lines.
    for (int i = 0; i < 12; ++i) {
        // The amounts fall with i, so the order of the loop is also the order by size.
        LedgerTransaction spent = line("e" + std::to_string(i), "2026-03-0" + std::to_string(1 + i % 9),
                                       "Payee " + std::to_string(i), 1000 * (12 - i));
        // The tenth row goes without a category and lands in the report's "Uncategorized" line at
        // 30.00; the letter J is skipped.
        rows.push_back(i == 9 ? spent : in(spent, 10 + i, "Category " + std::string(1, static_cast<char>('A' + i))));
    }
    // Six revenue lines: Income in as many letter cases.
    const char* const cases[] = {"Income", "income", "INCOME", "InCome", "iNcome", "incomE"};
    // From 300.00 down to 50.00. Spellings that differ just in case stay six separate lines, as
    // the size check below confirms, which gives more revenue lines than the four that are kept.
    for (int i = 0; i < 6; ++i)
        rows.push_back(income("r" + std::to_string(i), "2026-03-02", "Client", 5000 * (6 - i), cases[i]));
    const LedgerProfitLoss march(rows, "2026-03-01", "2026-03-31");
    ASSERT_EQ(march.revenue.size(), 6u);
    // No row is dated in February, so these categories have nothing to be compared with.
    const LedgerProfitLoss february(rows, "2026-02-01", "2026-02-28");
    std::vector<std::string> thisPeriod;
    for (const InsightFact& f : categoryFacts(march, february, std::nullopt))
        if (f.label.ends_with(", this period")) thisPeriod.push_back(f.label);
    std::vector<std::string> expected;
    // The revenue names are read from the report, whose lines come largest first, so its first
    // four are the four to expect.
    for (const LedgerProfitLoss::Line& l :
         std::vector<LedgerProfitLoss::Line>(march.revenue.begin(), march.revenue.begin() + 4))
        expected.push_back("Revenue: " + l.name + ", this period");
    for (char c = 'A'; c <= 'H'; ++c) expected.push_back(std::string("Expenses: Category ") + c + ", this period");
    expected.push_back("Expenses: Uncategorized, this period");
    EXPECT_EQ(thisPeriod, expected);
}

TEST_F(LedgerInsightFactsTest, ACategoryCarriesItsTransactionsOfBothPeriods) {
    std::vector<LedgerTransaction> rows = groceryMonths();
    rows.push_back(in(line("x", "2026-02-20", "Hardware", 7000), 5, "Household")); // none in March
    // As much as Groceries in March, 210.00. The difference from last year is therefore zero, and
    // the last label expected below has no change or percentage after it.
    rows.push_back(in(line("y", "2025-03-04", "Rewe Markt", 21000), 1, "Groceries"));
    const LedgerProfitLoss march(rows, "2026-03-01", "2026-03-31");
    const LedgerProfitLoss february(rows, "2026-02-01", "2026-02-28");
    const LedgerProfitLoss lastYear(rows, "2025-03-01", "2025-03-31");
    const auto facts = categoryFacts(march, february, lastYear);
    // Household had spending in February alone, so it gets no fact: the categories are taken from
    // the lines of the current period.
    EXPECT_EQ(labelsOf(facts),
              (std::vector<std::string>{"Expenses: Groceries, this period", "Expenses: Groceries, previous",
                                        "Expenses: Groceries in money vs previous", "Expenses: Groceries vs previous",
                                        "Expenses: Groceries, same period last year"}));
    ASSERT_EQ(facts.size(), 5u);
    // Up by 60.00 from 150.00.
    EXPECT_EQ(facts[3].value, InsightFact::Value(InsightFact::Percent{40.0}));
    for (const InsightFact& f : facts) {
        // Every fact of the category carries the same rows, the one about last year included:
        // three of February and three of March. Last year's own row is not among them, or there
        // would be seven, with 210.00 in front.
        ASSERT_EQ(f.rows.size(), 6u);
        EXPECT_EQ(f.rows.front().cents, 18000);
        EXPECT_EQ(f.rows.back().cents, 1000);
    }
}

TEST_F(LedgerInsightFactsTest, MonthsOfARangeOverTwoMonthsOrMore) {
    std::vector<LedgerTransaction> rows = groceryMonths();
    rows.push_back(income("s", "2026-03-28", "Arbeitgeber GmbH", 250000));
    // A span within one month gives nothing, as its month would just repeat the totals.
    EXPECT_TRUE(monthFacts(rows, {"2026-03-01", "2026-03-31"}, locale).empty());
    // Starting on the 4th makes February a partial month; it still counts as one of the two.
    const auto facts = monthFacts(rows, {"2026-02-04", "2026-03-31"}, locale);
    const std::string feb = written(2026, 2, 1, "yMMMM");
    const std::string mar = written(2026, 3, 1, "yMMMM");
    // Months come in order of time, revenue before expenses. February had no revenue, and a zero
    // gets no fact.
    EXPECT_EQ(labelsOf(facts),
              (std::vector<std::string>{"Expenses in " + feb, "Revenue in " + mar, "Expenses in " + mar}));
    ASSERT_EQ(facts.size(), 3u);
    // The span starts on the 4th: February's first grocery bill lies outside it.
    EXPECT_EQ(facts[0].value, InsightFact::Value(InsightFact::Money{5000}));
    EXPECT_EQ(facts[1].value, InsightFact::Value(InsightFact::Money{250000}));
    // The three purchases of March: 180.00, 20.00 and 10.00.
    EXPECT_EQ(facts[2].value, InsightFact::Value(InsightFact::Money{21000}));
}

TEST_F(LedgerInsightFactsTest, APeriodsListInOrderAndTheSameForTheSameBooks) {
    std::vector<LedgerTransaction> rows = groceryMonths();
    // The same salary in both months, so revenue itself does not change.
    rows.push_back(income("s1", "2026-02-27", "Arbeitgeber GmbH", 250000));
    rows.push_back(income("s2", "2026-03-27", "Arbeitgeber GmbH", 250000));
    rows.push_back(ofKind(line("fee", "2026-03-12", "Overdraft fee", 3500), CardTransaction::Kind::fee));
    // Three charges 30 days apart, the last on 19 January. That is 71 days before the end of
    // March, inside the window of 45 to 90 days, so the charge counts as stopped.
    rows.push_back(line("t1", "2025-11-20", "Streamly Plus", 1299));
    rows.push_back(line("t2", "2025-12-20", "Streamly Plus", 1299));
    rows.push_back(line("t3", "2026-01-19", "Streamly Plus", 1299));
    // Its patterns stay empty, so each call of facts with it learns merchants and series from the
    // rows anew; the results serve as the measure for the learned set further down.
    Context context;
    context.locale = locale;
    // Now lies after the range, so March is not cut short.
    const auto list = facts(rows, at("2026-03-01"), at("2026-03-31", 23), at("2026-04-10"), context);
    const std::vector<std::string> labels = labelsOf(list);
    // The index of the first label that begins with the text, or the number of labels when none
    // does.
    const auto position = [&](const std::string& start) {
        return std::find_if(labels.begin(), labels.end(), [&](const std::string& l) { return l.starts_with(start); }) -
               labels.begin();
    };
    EXPECT_EQ(labels.front(), "Revenue, this period");
    EXPECT_LT(position("Net income, this period"), position("Revenue: Income, this period"));
    EXPECT_LT(position("Expenses: Groceries, this period"), position("Expenses: Groceries, merchant Rewe"));
    EXPECT_LT(position("Expenses: Groceries, merchant Rewe"), position("Finding, Fee Charged: Overdraft fee"));
    EXPECT_LT(position("Finding, Fee Charged"), position("Monthly charge that stopped: Streamly Plus"));
    // One month: no month facts.
    const std::string march = written(2026, 3, 1, "yMMMM");
    // A position equal to the number of labels means that no such label exists.
    EXPECT_EQ(position("Expenses in " + march), static_cast<std::ptrdiff_t>(labels.size()));
    // The earliest row is from November 2025, so March 2025 has nothing to compare with.
    EXPECT_EQ(std::count_if(labels.begin(), labels.end(),
                            [](const std::string& l) { return l.find("same period last year") != std::string::npos; }),
              0);

    // The list must not depend on the order in which the rows were loaded, since notes are kept
    // under the whole list.
    std::reverse(rows.begin(), rows.end());
    EXPECT_EQ(facts(rows, at("2026-03-01"), at("2026-03-31", 23), at("2026-04-10"), context), list);
    // Merchants and monthly series learned once per load, as the dashboard keeps them: the same list.
    Context learned = context;
    // Made after the reversal, because what is kept by position, such as the line table, holds
    // just for rows in the order it was made from. Built in place in the shared pointer: a
    // Patterns cannot be copied, as its grouping points at its own resolver.
    learned.patterns = std::make_shared<const Patterns>(rows, learned.resolver);
    EXPECT_EQ(facts(rows, at("2026-03-01"), at("2026-03-31", 23), at("2026-04-10"), learned), list);
    // One learned set serves every period a page switches to, the findings that depend on the day
    // included, as fresh learning would.
    const std::pair<const char*, const char*> spans[] = {
        {"2026-01-01", "2026-01-31"}, {"2026-02-01", "2026-03-15"}, {"2025-12-01", "2026-03-31"}};
    for (const auto& [from, to] : spans)
        EXPECT_EQ(facts(rows, at(from), at(to, 23), at("2026-04-10"), learned),
                  facts(rows, at(from), at(to, 23), at("2026-04-10"), context))
            << from << " to " << to;
    context.dismissed = {"fee|" + merchantStem("Overdraft fee") + "|2026-03-12|3500"};
    // Exactly one fact goes, the finding about the fee. The fee itself still counts in the totals,
    // which a dismissal does not touch.
    EXPECT_EQ(facts(rows, at("2026-03-01"), at("2026-03-31", 23), at("2026-04-10"), context).size(), list.size() - 1);
    // Nothing earned or spent in the period: no facts, whatever was found.
    EXPECT_TRUE(facts(rows, at("2026-05-01"), at("2026-05-31", 23), at("2026-06-10"), context).empty());
}

// A span's rows found by day are the rows a pass over every row takes, in the books' order, from
// any copy of the rows; other rows are searched row by row.
TEST_F(LedgerInsightFactsTest, ASpansRowsByDayAreThoseOfAPassOverEveryRow) {
    // The rows are not in day order, so a search by day has to restore the order of the books. Row
    // c has no date and row e an empty one, and neither is found by any span.
    std::vector<LedgerTransaction> rows = {
        line("a", "2026-03-31", "A", 100), line("b", "2026-03-01", "B", 100), line("c", std::nullopt, "C", 100),
        line("d", "2026-04-01", "D", 100), line("e", "", "E", 100),           line("f", "2026-03-01", "F", 100),
        line("g", "2026-2-30", "G", 100),  line("h", "2026-02-28", "H", 100), line("i", "2026-03-15", "I", 100)};
    rows[3].paidDate = "2026-03-20"; // paid within March, dated in April
    // The day of payment counts where there is one, so this row belongs to April and not to
    // February.
    rows[7].paidDate = "2026-04-02";
    const LedgerDayIndex index(rows);
    // Joins the ids in the order found, so one comparison checks both the rows and their order.
    const auto ids = [](const LedgerDayIndex::Rows& found) {
        std::string text;
        for (const LedgerTransaction* row : found) text += row->id;
        return text;
    };
    const struct {
        // The rows expected by exact days and by whole months. From 2 to 30 March the days give d
        // and i, while the months take in the 1st and the 31st as well. Row g has the malformed
        // day "2026-2-30", which as text sorts after "2026-12-31", so just the span reaching into
        // 2027 finds it. A span that ends before it starts finds nothing.
        std::string from, to, days, months;
    } spans[] = {
        {"2026-03-01", "2026-03-31", "abdfi", "abdfi"}, {"2026-03-02", "2026-03-30", "di", "abdfi"},
        {"2026-03-01", "2026-03-01", "bf", "abdfi"},    {"2026-02-01", "2026-02-28", "", ""},
        {"2026-04-01", "2026-04-30", "h", "h"},         {"2025-01-01", "2027-12-31", "abdfghi", "abdfghi"},
        {"2026-05-01", "2026-05-31", "", ""},           {"2026-04-30", "2026-03-01", "", ""},
    };
    const std::vector<LedgerTransaction> copy = rows;
    std::vector<LedgerTransaction> other = rows;
    // One row fewer, so the positions learned from rows no longer fit; the row dropped is i.
    other.pop_back();
    for (const auto& span : spans) {
        const std::string months[] = {span.from.substr(0, 7), span.to.substr(0, 7)};
        EXPECT_EQ(ids(index.days(rows, span.from, span.to)), span.days) << span.from << ".." << span.to;
        EXPECT_EQ(ids(index.months(rows, months[0], months[1])), span.months) << span.from << ".." << span.to;
        const LedgerDayIndex::Rows inCopy = index.days(copy, span.from, span.to);
        EXPECT_EQ(ids(inCopy), span.days);
        // The index keeps no hold on the rows it was made from: what it returns for a copy must
        // point into that copy.
        for (const LedgerTransaction* row : inCopy) EXPECT_TRUE(row >= copy.data() && row < copy.data() + copy.size());
        // The same rows without i, which the shortened books no longer have.
        std::string without = span.days;
        std::erase(without, 'i');
        EXPECT_EQ(ids(index.days(other, span.from, span.to)), without);
    }
}

// Lines summed from each row's line found once are the report's, for rows of every kind: money in
// and out, categorised as income, spending or a transfer or not at all, matched statement lines,
// a paired payment, refunds; over any span's rows.
TEST_F(LedgerInsightFactsTest, LinesFoundOnceSumAsTheReportSortsThem) {
    using Kind = CardTransaction::Kind;
    const std::optional<TransactionCategory> categories[] = {std::nullopt, TransactionCategory{1, "Income", "", ""},
                                                             TransactionCategory{2, "Rent", "", ""},
                                                             TransactionCategory{3, "TRANSFER", "", ""}};
    std::vector<LedgerTransaction> rows;
    int made = 0;
    // Six kinds, four categories and four forms make 96 rows, one for each combination.
    for (Kind kind : {Kind::purchase, Kind::bill, Kind::fee, Kind::refund, Kind::payment, Kind::deposit})
        for (const auto& category : categories)
            for (int form = 0; form < 4; ++form) {
                ++made;
                // The running number spreads the rows over January to March, the 10th to the 19th
                // and seven shops, and gives each its own amount.
                LedgerTransaction row =
                    ofKind(line("r" + std::to_string(made),
                                "2026-0" + std::to_string(1 + made % 3) + "-1" + std::to_string(made % 10),
                                "Shop " + std::to_string(made % 7), 1000 + 37 * made),
                           kind);
                row.category = category;
                // The two bits of form set the bank and statement flags independently, so all four
                // combinations occur.
                row.bank = form & 1;
                // A bank row also has a direction, chosen to agree with its kind: money in for
                // deposits and refunds, money out for the rest.
                if (row.bank)
                    row.type = kind == Kind::deposit || kind == Kind::refund ? CardTransaction::BankType::deposit
                                                                             : CardTransaction::BankType::withdrawal;
                row.statement = form & 2;
                if (made % 5 == 0) row.matchedDocument = made;
                rows.push_back(std::move(row));
            }
    // Filled with the first two deposits that have no category, r81 and r82, dated in January and
    // February, so the set matters in the first span.
    LedgerProfitLoss::PairedPayments paired;
    for (const LedgerTransaction& row : rows)
        if (row.kind == Kind::deposit && !row.category && paired.size() < 2) paired.insert(row.id);
    const LedgerDayIndex days(rows);
    const LedgerLineTable table(rows, paired);
    // The table is made from rows and asked about a copy, as it goes by position and not by
    // address.
    const std::vector<LedgerTransaction> copy = rows;
    // Compares just the number of rows; that their order is the same too is up to the caller.
    ASSERT_TRUE(table.holds(copy));
    // The three months together, a single month, a span cutting into two months, and one without
    // any rows.
    const std::pair<std::string, std::string> spans[] = {{"2026-01-01", "2026-03-31"},
                                                         {"2026-02-01", "2026-02-28"},
                                                         {"2026-02-13", "2026-03-15"},
                                                         {"2026-05-01", "2026-05-31"}};
    for (const auto& [from, to] : spans) {
        // Gives the rows in the order of the books, which the table needs to add up the amounts in
        // the same order as the report.
        const LedgerDayIndex::Rows some = days.days(copy, from, to);
        EXPECT_EQ(table.sums(copy, some), LedgerProfitLoss::sums(copy, from, to, paired)) << from << ".." << to;
        const LedgerProfitLoss::LineRows lines = table.lineRows(copy, some);
        // Both sides hold pointers into copy, so they are equal just when each name has the very
        // same rows in the same order.
        const LedgerProfitLoss::LineRows sorted = LedgerProfitLoss::rowsOfLines(copy, from, to, paired);
        EXPECT_EQ(lines.revenue, sorted.revenue) << from << ".." << to;
        EXPECT_EQ(lines.expenses, sorted.expenses) << from << ".." << to;
    }
    // Makes sure that the comparisons above were not all between empty revenue sections.
    EXPECT_FALSE(LedgerProfitLoss::sums(copy, "2026-01-01", "2026-03-31", paired).revenue.empty());
}

} // namespace
} // namespace qor
