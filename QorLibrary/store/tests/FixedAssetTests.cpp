/*
 * Checks the arithmetic of a fixed asset on its own, without a store. Months are counted from 0,
 * so the last one is life minus 1, and it takes whatever rounding left over. The monthly share
 * takes its rounding step as an argument, while the accumulated amount uses the step of the cached
 * home currency and the months already posted; book value is the cost less that amount. Due months
 * join the two sides: they start at the posted count and pair each month index with its end date.
 */
#include "books/FixedAsset.h"
#include "base/HomeCurrency.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

using Due = std::vector<std::pair<std::int64_t, std::string>>;

FixedAsset asset(std::int64_t cost, std::int64_t salvage, std::int64_t life, std::string placed = "2024-01-10") {
    return {1, "Laptop", cost, salvage, std::move(placed), life, 7, std::nullopt, 0, std::nullopt};
}

class FixedAssetTest : public ::testing::Test {
protected:
    // Some tests cache a home currency, which is static and would otherwise carry over into the
    // next test.
    void TearDown() override { HomeCurrency::setCachedCode(std::nullopt); }
};

// Shares are rounded down to the step, and the last month takes the rest. 100000 over 36 gives
// 2777 and leaves 100000 - 35 × 2777 = 2805; with a step of 100 it gives 2700 and leaves 5500.
TEST_F(FixedAssetTest, MonthlySharesLeaveTheRemainderToTheLastMonth) {
    const FixedAsset a = asset(100000, 0, 36);
    EXPECT_EQ(a.monthlyCents(0, 1), 2777);
    EXPECT_EQ(a.monthlyCents(34, 1), 2777);
    EXPECT_EQ(a.monthlyCents(35, 1), 2805);
    EXPECT_EQ(a.monthlyCents(0, 100), 2700);
    EXPECT_EQ(a.monthlyCents(35, 100), 5500);
    // Indexes outside the life get the ordinary share, not the last month's.
    EXPECT_EQ(a.monthlyCents(-1, 100), 2700);
    EXPECT_EQ(a.monthlyCents(36, 100), 2700);
    // The set holds the share under the given step and under a step of 1, so it shrinks to a
    // single value when the two agree.
    EXPECT_EQ(a.possibleMonthlyCents(0, 100), (std::set<std::int64_t>{2700, 2777}));
    EXPECT_EQ(a.possibleMonthlyCents(35, 100), (std::set<std::int64_t>{5500, 2805}));
    EXPECT_EQ(a.possibleMonthlyCents(3, 1), (std::set<std::int64_t>{2777}));
    // A step of zero or below must neither divide by zero nor lose a cent: the shares still add up
    // to the cost.
    for (std::int64_t step : {1, 10, 100, 0, -5}) {
        std::int64_t sum = 0;
        for (std::int64_t m = 0; m < 36; ++m) sum += a.monthlyCents(m, step);
        EXPECT_EQ(sum, 100000) << step;
    }
    // With a life of one month the first month is also the last, so the amount isn't rounded.
    EXPECT_EQ(asset(99999, 0, 1).monthlyCents(0, 100), 99999);
    EXPECT_EQ(asset(50000, 60000, 12).monthlyCents(11, 1), 0);
    EXPECT_EQ(asset(99999, 0, 0).monthlyCents(0, 100), 99900); // no stored asset has life 0
}

// Whole yen are steps of 100 in stored units, so twelve months give 12 × 2700 = 32400 in place of
// 12 × 2777 = 33324.
TEST_F(FixedAssetTest, AccumulationFollowsTheHomeCurrencysStep) {
    struct Case {
        std::string currency;
        std::int64_t step;
        std::int64_t afterTwelve;
    };
    // Stored minor units are hundredths for two decimals and none, thousandths for three.
    for (const Case& c : {Case{"USD", 1, 33324}, Case{"JPY", 100, 32400}, Case{"KWD", 1, 33324}}) {
        HomeCurrency::setCachedCode(c.currency);
        EXPECT_EQ(depreciationRoundingStep(), c.step) << c.currency;
        FixedAsset a = asset(100000, 0, 36);
        a.monthsPosted = 12;
        EXPECT_EQ(a.accumulatedCents(), c.afterTwelve) << c.currency;
        a.monthsPosted = 36;
        EXPECT_EQ(a.accumulatedCents(), 100000);
        // A posted count beyond the life is held at the full amount.
        a.monthsPosted = 40;
        EXPECT_EQ(a.accumulatedCents(), 100000);
        EXPECT_TRUE(a.isFullyDepreciated());
    }
    EXPECT_EQ(depreciationRoundingStep("BHD"), 1);
    EXPECT_EQ(depreciationRoundingStep("EUR"), 1);
    EXPECT_EQ(depreciationRoundingStep("ISK"), 100);
}

// The depreciable amount is 120000 - 20000 = 100000. Sixty months give 1666 each and 1706 in the
// last, so twelve months make 19992 and leave a book value of 100008.
TEST_F(FixedAssetTest, BookValueEndsAtTheSalvageValue) {
    HomeCurrency::setCachedCode(std::string("USD"));
    FixedAsset a = asset(120000, 20000, 60);
    EXPECT_EQ(a.monthlyCents(0, 1), 1666);
    EXPECT_EQ(a.monthlyCents(59, 1), 1706);
    a.monthsPosted = 12;
    EXPECT_EQ(a.accumulatedCents(), 19992);
    EXPECT_EQ(a.bookValueCents(), 100008);
    EXPECT_FALSE(a.isFullyDepreciated());
    a.monthsPosted = 60;
    EXPECT_EQ(a.bookValueCents(), 20000);
    EXPECT_TRUE(a.isFullyDepreciated());

    // A salvage value above the cost depreciates nothing, and the book value stays at the cost and
    // doesn't rise.
    FixedAsset over = asset(50000, 60000, 12);
    over.monthsPosted = 12;
    EXPECT_EQ(over.accumulatedCents(), 0);
    EXPECT_EQ(over.bookValueCents(), 50000);
    // A life of zero counts as fully depreciated from the start and has no months to post.
    FixedAsset none = asset(1000, 0, 0);
    EXPECT_EQ(none.accumulatedCents(), 0);
    EXPECT_TRUE(none.isFullyDepreciated());
    EXPECT_TRUE(none.dueMonths("2100-01-01").empty());

    // The total must stay exact, without overflow or a lost cent, at fifteen digits and 1200
    // months.
    FixedAsset largest = asset(999'999'999'999'999, 0, 1200);
    largest.monthsPosted = 1200;
    EXPECT_EQ(largest.accumulatedCents(), 999'999'999'999'999);
}

// The index is added to the month of the In Service date, whose day plays no part in the result:
// 31 January plus one month ends on 29 February.
TEST_F(FixedAssetTest, MonthEndsCountCalendarMonths) {
    struct Case {
        std::string placed;
        std::int64_t month;
        std::optional<std::string> end;
    };
    // Month numbers out of range carry over, so month 13 of 2024 is January 2025 and month 0 is
    // December 2023. 1900 is no leap year but 2000 is. Text that can't be read as a date gives no
    // end, and neither does the last year, which as a number fits 64 bits but passes their limit
    // once multiplied by 12.
    for (const Case& c : std::vector<Case>{{"2024-01-31", 0, "2024-01-31"},
                                           {"2024-01-31", 1, "2024-02-29"},
                                           {"2024-01-31", 13, "2025-02-28"},
                                           {"2023-11-15", 2, "2024-01-31"},
                                           {"1900-02-10", 0, "1900-02-28"},
                                           {"2000-02-01", 0, "2000-02-29"},
                                           {"2024-1-5", 0, "2024-01-31"},
                                           {"2024-13-05", 0, "2025-01-31"},
                                           {"2024-00-05", 0, "2023-12-31"},
                                           {"+2024-06-01", 0, "2024-06-30"},
                                           {"0999-06-01", 0, "0999-06-30"},
                                           {"2024/01/15", 0, std::nullopt},
                                           {"2024-01-15T10", 0, std::nullopt},
                                           {"2024--01--15", 0, "2024-01-31"},
                                           {"2024-01", 0, std::nullopt},
                                           {"", 0, std::nullopt},
                                           {"0000-00-01", 0, std::nullopt},
                                           {"99999999999999999999-01-01", 0, std::nullopt},
                                           {"768614336404564651-01-01", 0, std::nullopt}})
        EXPECT_EQ(asset(1000, 0, 12, c.placed).monthEndDate(c.month), c.end) << c.placed << " +" << c.month;
}

TEST_F(FixedAssetTest, MonthsFallDueOnTheirLastDayAndNotAfterTheDisposalMonth) {
    FixedAsset a = asset(100000, 0, 36, "2024-01-10");
    EXPECT_EQ(a.dueMonths("2024-03-30"), (Due{{0, "2024-01-31"}, {1, "2024-02-29"}}));
    EXPECT_EQ(a.dueMonths("2024-03-31").size(), 3u);
    // The list begins at the posted count, so index 2, March, comes first.
    a.monthsPosted = 2;
    EXPECT_EQ(a.dueMonths("2024-05-31"), (Due{{2, "2024-03-31"}, {3, "2024-04-30"}, {4, "2024-05-31"}}));
    a.monthsPosted = 0;
    // A disposal on 5 February still leaves February due, under its month end and not the day of
    // disposal.
    a.disposed = "2024-02-05";
    EXPECT_EQ(a.dueMonths("2024-12-31"), (Due{{0, "2024-01-31"}, {1, "2024-02-29"}}));
    a.disposed = "2023-12-20";
    EXPECT_TRUE(a.dueMonths("2024-12-31").empty());
    a.disposed.reset();
    a.monthsPosted = 36;
    EXPECT_TRUE(a.dueMonths("2099-12-31").empty());
    // An In Service date that can't be read has no month ends, so nothing falls due.
    EXPECT_TRUE(asset(100000, 0, 36, "2024/01/10").dueMonths("2099-12-31").empty());
}

} // namespace
} // namespace qor
