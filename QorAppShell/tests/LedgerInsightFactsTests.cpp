// The facts a model's notes on the books may quote: the transactions behind them, the findings of
// a period, and the monthly charges that stopped.

#include "TestSupport.h"

#include "LedgerInsightFacts.h"
#include "LedgerText.h"

#include <HomeCurrency.h>
#include <JournalEntry.h>

#include <gtest/gtest.h>

namespace qor {
namespace {

using namespace LedgerInsightFacts;

// Sets only what most of these tests vary. The kind, the payment date and the document ids keep
// their defaults until a test assigns them.
LedgerTransaction line(const std::string& id, std::optional<std::string> date, const std::string& merchant,
                       std::int64_t cents) {
    LedgerTransaction row;
    row.id = id;
    row.date = std::move(date);
    row.merchant = merchant;
    row.cents = cents;
    return row;
}

// Takes the row by value and returns it, so it can wrap a call of line() inside a list of rows.
LedgerTransaction ofKind(LedgerTransaction row, CardTransaction::Kind kind) {
    row.kind = kind;
    return row;
}

// The resolver is static, so the returned reference stays valid for the whole run.
const EntityResolver& noEntities() {
    static const EntityResolver resolver({}, {}, {});
    return resolver;
}

// Real calendar arithmetic, so month lengths count: 45 days after 2026-03-06 is 2026-04-20.
std::string dayAfter(const std::string& day, int days) {
    return QDate::fromString(QString::fromStdString(day), Qt::ISODate)
        .addDays(days)
        .toString(Qt::ISODate)
        .toStdString();
}

class LedgerInsightFactsTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::app();
        // The cached code outlives a single test, so it is set again before each one.
        HomeCurrency::setCachedCode(std::string("USD"));
    }
};

TEST_F(LedgerInsightFactsTest, EvidenceKeepsTheTwelveLargestWithTheGreaterIdFirst) {
    std::vector<LedgerTransaction> rows;
    // Ids r10 to r21 get 1000 to 2100 cents in rising order, so keeping the input order would fail
    // the checks. The modulo holds the day to one digit: i = 9 starts again at 2026-03-01.
    for (int i = 0; i < 12; ++i)
        rows.push_back(
            line("r" + std::to_string(10 + i), "2026-03-0" + std::to_string(1 + i % 9), "Café Müller", 1000 + 100 * i));
    rows.push_back(line("r05", "2026-03-02", "Smallest", 999));
    // Fourteen rows now compete for twelve places. The amounts 1100 to 2100 fill eleven, the row
    // at 999 is out, and r10 and r99 tie at 1000 for the last place.
    rows.push_back(line("r99", "2026-03-02", "Tie, greater id", 1000));
    const std::vector<InsightRow> evidence = evidenceRows(rows);
    ASSERT_EQ(evidence.size(), 12u);
    EXPECT_EQ(evidence.front().cents, 2100);
    EXPECT_EQ(evidence[10].cents, 1100);
    // Of the two at 1000 only the greater id is kept.
    EXPECT_EQ(evidence[11].merchant, "Tie, greater id");
    EXPECT_EQ(std::count_if(evidence.begin(), evidence.end(), [](const InsightRow& r) { return r.cents <= 1000; }), 1);
    EXPECT_TRUE(evidenceRows({}).empty());
}

TEST_F(LedgerInsightFactsTest, EvidenceDatesAndDocumentsPreferThePaymentAndTheMatch) {
    LedgerTransaction paid = line("a", "2026-03-01", "Stadtwerke", 4500);
    paid.paidDate = "2026-03-09";
    paid.documentID = 7;
    paid.matchedDocument = 9;
    LedgerTransaction undated = line("b", std::nullopt, "", 300);
    LedgerTransaction own = line("c", "2026-03-04", "Bäckerei", 200);
    own.documentID = 12;
    // The rows come back by falling amount, 4500, 300, 200, whatever order they went in. The paid
    // row shows its payment date and document 9 instead of 7. Without a match the row's own
    // document is used, and a missing date becomes an empty string.
    EXPECT_EQ(evidenceRows({undated, own, paid}), (std::vector<InsightRow>{{"2026-03-09", "Stadtwerke", 4500, 9},
                                                                           {"", "", 300, std::nullopt},
                                                                           {"2026-03-04", "Bäckerei", 200, 12}}));
}

TEST_F(LedgerInsightFactsTest, NetAmountsTakeRefundsOffAndRefuseToWrap) {
    LedgerTransaction bought = line("a", "2026-03-01", "Shop", 5000);
    LedgerTransaction refund = ofKind(line("b", "2026-03-02", "Shop", 1200), CardTransaction::Kind::refund);
    EXPECT_EQ(netCents({bought, refund}), 3800);
    EXPECT_EQ(netCents({refund}), -1200);
    EXPECT_EQ(netCents({}), 0);
    // Adding 5000 to the largest 64-bit value has no representable result, so an error is expected
    // and not a wrapped total.
    LedgerTransaction huge = line("c", "2026-03-03", "Shop", std::numeric_limits<std::int64_t>::max());
    EXPECT_THROW(netCents({huge, bought}), LedgerError);
}

// Three monthly charges, the last on 2026-03-06, looked at from some days after it.
TEST_F(LedgerInsightFactsTest, AChargeStopsBetweenFortyFiveAndNinetyQuietDays) {
    // The charges lie exactly 30 days apart, so the series reads as monthly and the number of
    // quiet days is what varies below.
    const std::vector<LedgerTransaction> three{line("s1", "2026-01-05", "Streamly Plus", 1299),
                                               line("s2", "2026-02-04", "Streamly Plus", 1299),
                                               line("s3", "2026-03-06", "Streamly Plus", 1299)};
    struct Case {
        int quiet;
        bool stopped;
    };
    // Both limits belong to the range. Seen from 2026-03-06, day 45 is 2026-04-20 and day 90 is
    // 2026-06-04; one day earlier or later gives no fact.
    for (const Case c : {Case{44, false}, Case{45, true}, Case{90, true}, Case{91, false}}) {
        const auto facts = stoppedChargeFacts(three, dayAfter("2026-03-06", c.quiet), noEntities());
        ASSERT_EQ(facts.size(), c.stopped ? 1u : 0u) << c.quiet;
        if (!c.stopped) continue;
        // The expected date goes through the display function too, so the check does not depend on
        // how a date is written out.
        EXPECT_EQ(facts[0].label, "Monthly charge that stopped: Streamly Plus, last on " +
                                      payablesDisplayDate(QStringLiteral("2026-03-06")).toStdString());
        EXPECT_EQ(facts[0].value, InsightFact::Value(InsightFact::Money{1299}));
        EXPECT_TRUE(facts[0].rows.empty());
    }
    // Leaves the charges of February and March. Sixty quiet days is well inside the range, so the
    // empty result comes from having two charges instead of three.
    const std::vector<LedgerTransaction> twice(three.begin() + 1, three.end());
    EXPECT_TRUE(stoppedChargeFacts(twice, dayAfter("2026-03-06", 60), noEntities()).empty());
    EXPECT_TRUE(stoppedChargeFacts({}, "2026-06-01", noEntities()).empty());
}

// Nine fees of different sizes in March, one dated before the span and one after it.
TEST_F(LedgerInsightFactsTest, FindingsAreTheEightLargestUndismissedOnesOfTheSpan) {
    const Span march{"2026-03-01", "2026-03-31"};
    std::vector<LedgerTransaction> rows;
    const char* const names[] = {"Overdraft fee", "Wire fee",    "ATM fee",        "Card fee", "Late fee",
                                 "Paper fee",     "Foreign fee", "Stop-order fee", "Gebühr"};
    // Fee f0 is 100 cents on 2026-03-10 and f8 is 900 cents on 2026-03-18, so the smallest comes
    // first and the largest last.
    for (int i = 0; i < 9; ++i)
        rows.push_back(ofKind(line("f" + std::to_string(i), "2026-03-1" + std::to_string(i), names[i], 100 * (i + 1)),
                              CardTransaction::Kind::fee));
    // This fee and the next are far larger than the others. If the span let either in, it would
    // head the list.
    rows.push_back(ofKind(line("early", "2026-02-28", "Early fee", 99999), CardTransaction::Kind::fee));
    rows.push_back(ofKind(line("late", "2026-04-01", "Late April fee", 99999), CardTransaction::Kind::fee));
    rows.back().documentID = 4;

    // Nine fees fall in March and eight are kept, so the one of 100 cents drops out.
    std::vector<InsightFact> facts = findingFacts(rows, march, noEntities(), {});
    ASSERT_EQ(facts.size(), 8u);
    std::vector<std::int64_t> amounts;
    // std::get throws if a finding holds something other than money, so the kind of value is
    // checked along with the amount.
    for (const InsightFact& f : facts) amounts.push_back(std::get<InsightFact::Money>(f.value).cents);
    EXPECT_EQ(amounts, (std::vector<std::int64_t>{900, 800, 700, 600, 500, 400, 300, 200}));
    EXPECT_EQ(facts[0].label, "Finding, Fee Charged: Gebühr on " +
                                  payablesDisplayDate(QStringLiteral("2026-03-18")).toStdString() +
                                  " (A fee or interest charge)");
    EXPECT_EQ(facts[0].rows, (std::vector<InsightRow>{{"2026-03-18", "Gebühr", 900, std::nullopt}}));

    // Dismissing the largest brings the smallest in; the span's edges hold.
    const std::set<std::string> dismissed{"fee|" + merchantStem("Gebühr") + "|2026-03-18|900"};
    // A dismissal key joins the kind, the stem of the merchant, the day and the cents. It holds
    // the stem and not the name as written, so a key built from the raw name might not match. With
    // 900 gone, the list runs from 800 down to 100.
    facts = findingFacts(rows, march, noEntities(), dismissed);
    ASSERT_EQ(facts.size(), 8u);
    EXPECT_EQ(std::get<InsightFact::Money>(facts.front().value).cents, 800);
    EXPECT_EQ(std::get<InsightFact::Money>(facts.back().value).cents, 100);
    // A span may start and end on the same day, and that day counts: only the early fee of
    // 2026-02-28 is found.
    EXPECT_EQ(findingFacts(rows, {"2026-02-28", "2026-02-28"}, noEntities(), {}).size(), 1u);
    EXPECT_TRUE(findingFacts({}, march, noEntities(), {}).empty());
}

// The amounts are equal, so something else must decide. The expected order is neither that of the
// input (Alpha, Zulu, Mike) nor that of the dates (Mike, Alpha, Zulu): it runs from the greatest
// name down.
TEST_F(LedgerInsightFactsTest, FindingsOfEqualAmountsComeInKeyOrder) {
    std::vector<LedgerTransaction> rows{
        ofKind(line("a", "2026-03-03", "Alpha fee", 500), CardTransaction::Kind::fee),
        ofKind(line("b", "2026-03-04", "Zulu fee", 500), CardTransaction::Kind::fee),
        ofKind(line("c", "2026-03-02", "Mike fee", 500), CardTransaction::Kind::fee),
    };
    std::vector<std::string> order;
    for (const InsightFact& f : findingFacts(rows, {"2026-03-01", "2026-03-31"}, noEntities(), {}))
        order.push_back(f.rows.at(0).merchant);
    EXPECT_EQ(order, (std::vector<std::string>{"Zulu fee", "Mike fee", "Alpha fee"}));
}

} // namespace
} // namespace qor
