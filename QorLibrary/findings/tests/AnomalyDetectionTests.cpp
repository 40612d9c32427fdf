#include "testing/FindingsRows.h"

#include <findings/AnomalyDetection.h>

#include <gtest/gtest.h>

namespace qor {
namespace {

using Kind = LedgerAnomaly::Kind;
using testing::categorized;
using testing::noEntities;
using testing::ofKind;
using testing::purchase;

std::vector<LedgerAnomaly> findings(const std::vector<LedgerTransaction>& rows, const std::string& today = "2025-06-30",
                                    const std::string& currency = "USD") {
    return findAnomalies(rows, today, noEntities(), currency);
}

std::vector<LedgerAnomaly> ofKindOnly(const std::vector<LedgerAnomaly>& all, Kind kind) {
    std::vector<LedgerAnomaly> some;
    for (const LedgerAnomaly& a : all)
        if (a.kind == kind) some.push_back(a);
    return some;
}

// Three earlier charges of the payee, days apart so that none is a duplicate of another.
std::vector<LedgerTransaction> history(const std::string& merchant, std::vector<std::int64_t> amounts) {
    std::vector<LedgerTransaction> rows;
    for (std::size_t i = 0; i < amounts.size(); ++i)
        rows.push_back(
            purchase("h" + std::to_string(i), "2025-01-" + std::to_string(10 + 5 * i), merchant, amounts[i]));
    return rows;
}

TEST(AnomalyDetection, UnusualAtThreeTimesTheMedianAndTheThresholdAboveIt) {
    struct Case {
        std::int64_t median;
        std::int64_t amount;
        std::string currency;
        std::optional<std::string> reason;
    };
    const Case cases[] = {
        {2000, 6000, "USD", "3\u00D7 the usual $20.00 for this payee"}, // three times binds
        {2000, 5999, "USD", std::nullopt},
        {500, 2500, "USD", "5\u00D7 the usual $5.00 for this payee"}, // the threshold binds
        {500, 2499, "USD", std::nullopt},
        {2000, 9500, "USD", "4\u00D7 the usual $20.00 for this payee"},       // truncated quotient
        {0, 2000, "USD", "2000\u00D7 the usual $0.00 for this payee"},        // a median of 0 divides by 1
        {50000, 250000, "JPY", "5\u00D7 the usual \u00A5500 for this payee"}, // hundredths of a yen
        {50000, 249999, "JPY", std::nullopt},
    };
    for (const Case& c : cases) {
        std::vector<LedgerTransaction> rows = history("Hardware Store", {c.median, c.median, c.median});
        rows.push_back(purchase("z", "2025-03-01", "Hardware Store", c.amount));
        const auto unusual = ofKindOnly(findings(rows, "2025-06-30", c.currency), Kind::unusual);
        ASSERT_EQ(unusual.size(), c.reason ? 1u : 0u) << c.median << " " << c.amount;
        if (c.reason) {
            EXPECT_EQ(unusual[0].reason, *c.reason);
        }
    }
}

TEST(AnomalyDetection, MedianOfAnEvenHistoryIsTheUpperMiddle) {
    std::vector<LedgerTransaction> rows = history("Shop", {100, 1000, 100, 1000});
    rows.push_back(purchase("z", "2025-03-01", "Shop", 3000));
    const auto unusual = ofKindOnly(findings(rows), Kind::unusual);
    ASSERT_EQ(unusual.size(), 1u);
    EXPECT_EQ(unusual[0].reason, "3\u00D7 the usual $10.00 for this payee");
}

TEST(AnomalyDetection, FirstThreeChargesOfAPayeeFallBackToTheirCategory) {
    std::vector<LedgerTransaction> rows;
    for (int i = 0; i < 3; ++i)
        rows.push_back(categorized(purchase("g" + std::to_string(i), "2025-01-0" + std::to_string(1 + 3 * i),
                                            "Market " + std::string(1, char('A' + i)), 1000),
                                   7, "Groceries"));
    rows.push_back(categorized(purchase("n", "2025-02-01", "New Deli", 9000), 7, "Groceries"));
    const auto unusual = ofKindOnly(findings(rows), Kind::unusual);
    ASSERT_EQ(unusual.size(), 1u);
    EXPECT_EQ(unusual[0].merchant, "New Deli");
    EXPECT_EQ(unusual[0].reason, "9\u00D7 the usual $10.00 in Groceries");

    // The payee's own first three charges are never measured against each other.
    EXPECT_TRUE(ofKindOnly(findings(history("Shop", {100, 10000, 90000})), Kind::unusual).empty());
}

TEST(AnomalyDetection, DuplicatesSameDayAtAnyAmountDaysApartOnlyAboveTheThreshold) {
    struct Case {
        std::vector<std::string> days;
        std::int64_t cents;
        std::optional<std::string> reason;
    };
    const Case cases[] = {
        {{"2025-03-01", "2025-03-01"}, 150, "Charged 2 times the same day"},
        {{"2025-03-01", "2025-03-02"}, 1999, std::nullopt},
        {{"2025-03-01", "2025-03-03"}, 2000, "Charged 2 times in 3 days"},
        {{"2025-03-01", "2025-03-04"}, 2000, "Charged 2 times in 4 days"},
        {{"2025-03-01", "2025-03-05"}, 5000, std::nullopt},
        {{"2025-03-01", "2025-03-03", "2025-03-05"}, 2500, "Charged 3 times in 5 days"},
        {{"2025-02-28", "2025-03-01"}, 2500, "Charged 2 times in 2 days"},
        {{"2025-02-30", "2025-03-02"}, 150, "Charged 2 times the same day"}, // February 30 rolls over
        {{"2025-03-01", "soon"}, 2500, std::nullopt},
    };
    for (const Case& c : cases) {
        std::vector<LedgerTransaction> rows;
        for (std::size_t i = 0; i < c.days.size(); ++i)
            rows.push_back(purchase("d" + std::to_string(i), c.days[i], "Gas Station", c.cents));
        const auto duplicates = ofKindOnly(findings(rows), Kind::duplicate);
        ASSERT_EQ(duplicates.size(), c.reason ? 1u : 0u) << c.days.back() << " " << c.cents;
        if (!c.reason) continue;
        EXPECT_EQ(duplicates[0].reason, *c.reason);
        EXPECT_EQ(duplicates[0].date, c.days.front());
    }
}

TEST(AnomalyDetection, TransfersAndMoneyInGiveNoFindings) {
    std::vector<LedgerTransaction> rows = history("Savings", {100, 100, 100});
    rows.push_back(purchase("z", "2025-03-01", "Savings", 90000));
    rows.push_back(purchase("y", "2025-03-01", "Savings", 90000));
    for (LedgerTransaction& row : rows) row = categorized(row, 2, "TRANSFER");
    rows.push_back(ofKind(purchase("f", "2025-03-01", "Bank", 900), CardTransaction::Kind::refund));
    EXPECT_TRUE(findings(rows).empty());
}

TEST(AnomalyDetection, NewRecurringChargesWithinFortyFiveDays) {
    const std::vector<LedgerTransaction> pair = {purchase("a", "2025-04-15", "Gym Club", 4500),
                                                 purchase("b", "2025-05-16", "Gym Club", 4500)};
    struct Case {
        std::string today;
        std::size_t found;
    };
    const Case cases[] = {{"2025-06-30", 1}, {"2025-07-01", 0}, {"2025-05-16", 1}, {"not a day", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ofKindOnly(findings(pair, c.today), Kind::newRecurring).size(), c.found) << c.today;

    const auto found = ofKindOnly(findings(pair), Kind::newRecurring);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], (LedgerAnomaly{Kind::newRecurring, "Gym Club", "2025-05-16", 4500,
                                       "Charged a month apart twice: a new subscription?", std::nullopt}));

    std::vector<LedgerTransaction> three = pair;
    three.insert(three.begin(), purchase("c", "2025-03-16", "Gym Club", 4500));
    EXPECT_TRUE(ofKindOnly(findings(three), Kind::newRecurring).empty());

    const std::vector<LedgerTransaction> raised = {
        purchase("a", "2025-01-01", "Gym Club", 3999), purchase("b", "2025-01-31", "Gym Club", 3999),
        purchase("c", "2025-04-15", "Gym Club", 4500), purchase("d", "2025-05-16", "Gym Club", 4500)};
    const auto up = ofKindOnly(findings(raised), Kind::newRecurring);
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].reason, "Up from $39.99 a month");
}

TEST(AnomalyDetection, FeesExceptOnAMerchantWithAMonthlySeries) {
    const LedgerTransaction fee = ofKind(purchase("f1", "2025-03-01", "First Bank", 1500), CardTransaction::Kind::fee);
    LedgerTransaction interest = purchase("f2", "2025-03-02", "Card Interest", 800);
    interest.type = CardTransaction::BankType::interest;
    interest.bank = false;
    EXPECT_EQ(ofKindOnly(findings({fee, interest}), Kind::fee).size(), 2u);

    std::vector<LedgerTransaction> monthly = {
        ofKind(purchase("m1", "2025-01-01", "First Bank", 1500), CardTransaction::Kind::fee),
        ofKind(purchase("m2", "2025-01-31", "First Bank", 1500), CardTransaction::Kind::fee),
        ofKind(purchase("m3", "2025-03-03", "First Bank", 999999), CardTransaction::Kind::fee)};
    EXPECT_TRUE(ofKindOnly(findings(monthly), Kind::fee).empty());

    // Two equal fees of one day come out once, for the row with the smaller id.
    LedgerTransaction first = fee, second = fee;
    first.id = "a";
    first.documentID = 1;
    second.id = "b";
    second.documentID = 2;
    const auto once = ofKindOnly(findings({second, first}), Kind::fee);
    ASSERT_EQ(once.size(), 1u);
    EXPECT_EQ(once[0].documentID, 1);
}

TEST(AnomalyDetection, DismissalKeysAndFinalOrder) {
    const std::pair<LedgerAnomaly, std::string> keys[] = {
        {{Kind::newRecurring, "GYM CLUB #12", "2025-02-03", 4500, "", std::nullopt},
         "newRecurring|gym club|2025-02-03|4500"},
        {{Kind::unusual, "Café Ünal", "2025-02-03", -120, "", 4}, "unusual|café ünal|2025-02-03|-120"},
        {{Kind::duplicate, "7-Eleven", "someday", 100000000, "", std::nullopt}, "duplicate||someday|100000000"},
        {{Kind::fee, "Bank", "", 0, "", std::nullopt}, "fee|bank||0"},
    };
    for (const auto& [anomaly, key] : keys) EXPECT_EQ(anomaly.id(), key);
    EXPECT_EQ(LedgerAnomaly::kindTitled("Possible Duplicate"), Kind::duplicate);
    EXPECT_EQ(LedgerAnomaly::kindTitled("duplicate"), std::nullopt);

    std::vector<LedgerTransaction> rows = {
        ofKind(purchase("a", "2025-03-01", "Alpha", 100), CardTransaction::Kind::fee),
        ofKind(purchase("b", "2025-03-01", "Zulu", 100), CardTransaction::Kind::fee),
        ofKind(purchase("c", "2025-03-05", "Mike", 100), CardTransaction::Kind::fee)};
    const auto all = findings(rows);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].merchant, "Mike");
    EXPECT_EQ(all[1].merchant, "Zulu");
    EXPECT_EQ(all[2].merchant, "Alpha");
    EXPECT_TRUE(findings({}).empty());
}

} // namespace
} // namespace qor
