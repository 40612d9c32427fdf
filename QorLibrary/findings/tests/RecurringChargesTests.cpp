#include "testing/FindingsRows.h"

#include <findings/MerchantGrouping.h>
#include <findings/RecurringCharges.h>

#include <gtest/gtest.h>

namespace qor {
namespace {

using testing::categorized;
using testing::noEntities;
using testing::ofKind;
using testing::purchase;

std::vector<RecurringCharge> found(const std::vector<LedgerTransaction>& rows, const std::string& currency = "USD") {
    return findRecurringCharges(rows, noEntities(), currency);
}

TEST(MerchantStem, DropsWordsHoldingAnyNumber) {
    const std::pair<std::string, std::string> cases[] = {
        {"GYM PLUS #4K2 Monthly", "gym plus monthly"},
        {"STREAMCO.COM REF 7A", "streamcocom ref"},
        {"Café  Müller\tBerlin ½", "café müller berlin"}, // ½ is a number
        {"Bäckerei\nSchmidt", "bäckereischmidt"},         // a line break joins the words
        {"4711 0815", ""},
        {"", ""},
    };
    for (const auto& [text, stem] : cases) EXPECT_EQ(merchantStem(text), stem) << text;
}

TEST(MerchantAliases, StatementLinesLearnTheirReceiptsMerchantUnlessAmbiguous) {
    LedgerTransaction receipt = purchase("5-0", "2025-01-03", "Blue Bottle Coffee", 450);
    receipt.documentID = 5;
    LedgerTransaction matched = purchase("9-0", "2025-01-03", "SQ *BLUE BTL 1234", 450);
    matched.statement = true;
    matched.matchedDocument = 5;
    LedgerTransaction later = purchase("9-1", "2025-02-03", "SQ *BLUE BTL 9876", 450);
    later.statement = true;
    const MerchantGrouping grouping = learnMerchantAliases({receipt, matched, later}, noEntities());
    EXPECT_EQ(grouping.key(later), "blue bottle coffee");
    EXPECT_EQ(grouping.key(receipt), "blue bottle coffee");

    LedgerTransaction other = purchase("7-0", "2025-01-09", "Green Leaf Tea", 300);
    other.documentID = 7;
    LedgerTransaction second = purchase("9-2", "2025-01-09", "SQ *BLUE BTL 5555", 300);
    second.statement = true;
    second.matchedDocument = 7;
    const MerchantGrouping ambiguous = learnMerchantAliases({receipt, matched, other, second, later}, noEntities());
    EXPECT_EQ(ambiguous.key(later), "sq blue btl");
}

TEST(RecurringCharges, SeriesFormOnlyBetween25And35DaysAndWithinOneUnit) {
    struct Case {
        std::string second;
        std::int64_t cents;
        bool series;
    };
    const Case cases[] = {
        {"2025-01-25", 999, false}, // 24 days
        {"2025-01-26", 999, true},  // 25
        {"2025-02-05", 999, true},  // 35
        {"2025-02-06", 999, false}, // 36
        {"2025-02-01", 1099, true}, // 100 minor units apart
        {"2025-02-01", 1100, false}, {"2025-02-01", 899, true}, {"2025-02-01", 898, false},
    };
    for (const Case& c : cases) {
        const auto charges =
            found({purchase("a", "2025-01-01", "Gym Club", 999), purchase("b", c.second, "Gym Club", c.cents)});
        EXPECT_EQ(charges.size(), c.series ? 1u : 0u) << c.second << " " << c.cents;
    }
    // A three-decimal currency allows 1,000 minor units.
    EXPECT_EQ(
        found({purchase("a", "2025-01-01", "Gym", 9990), purchase("b", "2025-02-01", "Gym", 10990)}, "KWD").size(), 1u);
}

TEST(RecurringCharges, ARestartCarriesTheOlderSeriesLastAmount) {
    const auto charges =
        found({purchase("a", "2025-01-01", "Gym Club", 999), purchase("b", "2025-01-31", "Gym Club", 999),
               purchase("c", "2025-04-01", "Gym Club", 1299), purchase("d", "2025-05-01", "Gym Club", 1299)});
    ASSERT_EQ(charges.size(), 1u);
    EXPECT_EQ(charges[0], (RecurringCharge{"gym club", "Gym Club", 1299, "2025-05-01", 2, 999}));

    // A skipped month at the same amount: was equals cents.
    const auto skipped =
        found({purchase("a", "2025-01-01", "Gym Club", 999), purchase("b", "2025-01-31", "Gym Club", 999),
               purchase("c", "2025-04-01", "Gym Club", 999), purchase("d", "2025-05-01", "Gym Club", 999)});
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_EQ(skipped[0].was, 999);

    // A lone newest charge at a new amount keeps reporting the older series.
    const auto lone = found({purchase("a", "2025-01-01", "Gym Club", 999), purchase("b", "2025-01-31", "Gym Club", 999),
                             purchase("c", "2025-03-02", "Gym Club", 5000)});
    ASSERT_EQ(lone.size(), 1u);
    EXPECT_EQ(lone[0], (RecurringCharge{"gym club", "Gym Club", 999, "2025-01-31", 2, std::nullopt}));
}

TEST(RecurringCharges, AChargeJoinsTheMostRecentlyStartedSeriesItFits) {
    // Both series fit the charge of February 1st; it joins the later one, which leaves the earlier
    // one to the charge of the next day.
    const auto charges =
        found({purchase("a", "2025-01-01", "Gym Club", 999), purchase("b", "2025-01-03", "Gym Club", 1000),
               purchase("c", "2025-02-01", "Gym Club", 999), purchase("d", "2025-02-02", "Gym Club", 1000)});
    ASSERT_EQ(charges.size(), 1u);
    EXPECT_EQ(charges[0], (RecurringCharge{"gym club", "Gym Club", 1000, "2025-02-02", 2, std::nullopt}));
}

TEST(RecurringCharges, StrayChargesBeyondTheMonthsRejectTheMerchant) {
    std::vector<LedgerTransaction> rows = {purchase("a", "2025-01-01", "Corner Shop", 999),
                                           purchase("b", "2025-01-10", "Corner Shop", 5000),
                                           purchase("c", "2025-01-31", "Corner Shop", 999)};
    EXPECT_EQ(found(rows).size(), 1u);
    rows.push_back(purchase("d", "2025-01-20", "Corner Shop", 7000));
    EXPECT_TRUE(found(rows).empty());
}

TEST(RecurringCharges, MoneyInTransfersAndMatchedStatementLinesNeverCount) {
    const std::vector<LedgerTransaction> pair = {purchase("a", "2025-01-01", "Gym", 999),
                                                 purchase("b", "2025-01-31", "Gym", 999)};
    EXPECT_TRUE(found({pair[0], ofKind(pair[1], CardTransaction::Kind::refund)}).empty());
    EXPECT_TRUE(found({pair[0], categorized(pair[1], 3, "tRaNsFeR")}).empty());

    LedgerTransaction receipt = pair[1];
    receipt.documentID = 4;
    LedgerTransaction line = purchase("s", "2025-01-31", "GYM 0815", 999);
    line.statement = true;
    line.matchedDocument = 4;
    const auto charges = found({pair[0], receipt, line});
    ASSERT_EQ(charges.size(), 1u);
    EXPECT_EQ(charges[0].count, 2);
}

TEST(RecurringCharges, NewestFirstThenMerchantDescending) {
    const auto charges = found({purchase("a", "2025-01-01", "alpha", 100), purchase("b", "2025-01-31", "alpha", 100),
                                purchase("c", "2025-01-01", "Beta", 200), purchase("d", "2025-01-31", "Beta", 200),
                                purchase("e", "2025-01-05", "Zeta", 300), purchase("f", "2025-02-04", "Zeta", 300)});
    ASSERT_EQ(charges.size(), 3u);
    EXPECT_EQ(charges[0].merchant, "Zeta");
    EXPECT_EQ(charges[1].merchant, "alpha"); // lower case after upper case
    EXPECT_EQ(charges[2].merchant, "Beta");
}

TEST(RecurringCharges, NextDueKeepsTheDayOfMonthWhereItExists) {
    RecurringCharge charge{"gym", "Gym", 999, "2024-01-31", 2, std::nullopt};
    EXPECT_EQ(charge.nextDue(), "2024-02-29");
    EXPECT_EQ(charge.nextDue("2024-04-02"), "2024-04-30");
    EXPECT_EQ(charge.nextDue("2024-05-31"), "2024-05-31");
    charge.last = "someday";
    EXPECT_EQ(charge.nextDue(), "someday");
    EXPECT_EQ(charge.nextDue("2024-05-31"), "someday");
}

} // namespace
} // namespace qor
