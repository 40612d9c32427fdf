// The dashboard's period presets and the texts of its charts: month labels and the compact money of
// the axes.

#include "appcore/AppSettings.h"
#include "accounting/dashboard/LedgerChartScale.h"
#include "accounting/dashboard/LedgerChartText.h"
#include "accounting/dashboard/LedgerRange.h"
#include "guitesting/TestSupport.h"

#include <base/HomeCurrency.h>

#include <gtest/gtest.h>

namespace qor {
namespace {

// Text without an offset is read as local time, so the starts expected below are local midnights.
// Text that doesn't parse gives an invalid QDateTime rather than an error.
QDateTime at(const char* text) { return QDateTime::fromString(QString::fromUtf8(text), Qt::ISODate); }

// The presets around the turn of a year, where the month before and the quarter's first month
// lie in other years or at the year's first moment.
TEST(LedgerRange, PresetsRunFromTheFirstMidnightOfTheirPeriod) {
    struct Case {
        LedgerRange range;
        const char* now;
        const char* start;
        const char* end; // empty: the moment itself
    };
    // The end of lastMonth is the midnight that opens its last day, not the first moment of the
    // next month: from 2024-03-01 the bounds are 2024-02-01 and 2024-02-29, a leap day, and from
    // 2025-03-01 the end is 2025-02-28. Custom is expected to start with the year, as ytd does.
    const std::vector<Case> cases = {
        {LedgerRange::thisMonth, "2025-01-01T00:00:00", "2025-01-01T00:00:00", ""},
        {LedgerRange::lastMonth, "2025-01-01T00:00:00", "2024-12-01T00:00:00", "2024-12-31T00:00:00"},
        {LedgerRange::thisQuarter, "2025-01-01T00:00:00", "2025-01-01T00:00:00", ""},
        {LedgerRange::ytd, "2025-01-01T00:00:00", "2025-01-01T00:00:00", ""},
        {LedgerRange::thisMonth, "2025-01-02T09:30:00", "2025-01-01T00:00:00", ""},
        {LedgerRange::lastMonth, "2025-01-10T12:00:00", "2024-12-01T00:00:00", "2024-12-31T00:00:00"},
        {LedgerRange::lastMonth, "2024-12-31T23:59:59", "2024-11-01T00:00:00", "2024-11-30T00:00:00"},
        {LedgerRange::lastMonth, "2024-03-01T00:00:00", "2024-02-01T00:00:00", "2024-02-29T00:00:00"},
        {LedgerRange::lastMonth, "2025-03-01T08:00:00", "2025-02-01T00:00:00", "2025-02-28T00:00:00"},
        {LedgerRange::thisQuarter, "2025-05-20T10:00:00", "2025-04-01T00:00:00", ""},
        {LedgerRange::thisQuarter, "2025-12-31T23:00:00", "2025-10-01T00:00:00", ""},
        {LedgerRange::thisQuarter, "2025-03-31T23:00:00", "2025-01-01T00:00:00", ""},
        {LedgerRange::ytd, "2025-05-20T10:00:00", "2025-01-01T00:00:00", ""},
        {LedgerRange::ytd, "2025-12-31T23:59:59", "2025-01-01T00:00:00", ""},
        {LedgerRange::custom, "2025-05-20T10:00:00", "2025-01-01T00:00:00", ""},
        // The night the clocks go forward: the month still starts at its midnight.
        {LedgerRange::thisMonth, "2025-03-30T03:30:00", "2025-03-01T00:00:00", ""},
    };
    for (const Case& c : cases) {
        const QDateTime now = at(c.now);
        const LedgerRanges::Bounds bounds = LedgerRanges::bounds(c.range, now);
        // The same two assertions serve the whole table, so a failure has to name its preset and
        // moment.
        const QString label = LedgerRanges::rawValue(c.range) + QStringLiteral(" at ") + QString::fromUtf8(c.now);
        EXPECT_EQ(bounds.start, at(c.start)) << label.toStdString();
        // An empty end has the terminator as its first character, so now is expected with its time
        // of day: thisMonth at 2025-01-02T09:30 ends at 09:30, not at a midnight.
        EXPECT_EQ(bounds.end, *c.end ? at(c.end) : now) << label.toStdString();
    }
}

// The settings are shared, so they are cleared first for the nullopt check and again at the end to
// leave no choice behind for other tests. EXPECT keeps going after a failure, so the last clearing
// still runs.
TEST(LedgerRange, StoredTextsAndTheDefaultOfEachMode) {
    test::clearSettings();
    EXPECT_EQ(LedgerRanges::stored(), std::nullopt);
    // With nothing stored, the flag picks the default: true gives the month, false the year so
    // far.
    EXPECT_EQ(LedgerRanges::effective(std::nullopt, true), LedgerRange::thisMonth);
    EXPECT_EQ(LedgerRanges::effective(std::nullopt, false), LedgerRange::ytd);
    EXPECT_EQ(LedgerRanges::phrase(LedgerRanges::effective(std::nullopt, false)), "so far this year");

    // The lists are compared in order, so this fixes the sequence of the presets as well as their
    // texts.
    QStringList shown;
    for (LedgerRange range : LedgerRanges::allCases()) shown << LedgerRanges::rawValue(range);
    EXPECT_EQ(shown, (QStringList{"This Month", "Last Month", "This Quarter", "Year to Date", "Custom"}));

    LedgerRanges::store(LedgerRange::lastMonth);
    EXPECT_EQ(AppSettings::shared().value(LedgerRanges::storageKey).toString(), "Last Month");
    // A stored choice beats the default, which for true would have been thisMonth.
    EXPECT_EQ(LedgerRanges::effective(LedgerRanges::stored(), true), LedgerRange::lastMonth);
    // Stored texts must match exactly: another case, a trailing space, an abbreviation or an empty
    // text all count as no choice.
    for (const char* unreadable : {"last month", "Last Month ", "YTD", ""}) {
        AppSettings::shared().setValue(LedgerRanges::storageKey, QString::fromUtf8(unreadable));
        EXPECT_EQ(LedgerRanges::stored(), std::nullopt) << unreadable;
    }
    test::clearSettings();
}

TEST(MonthLabel, ShortNamesOfTheLocaleWithTheYearWhenAsked) {
    struct Case {
        const char* id;
        bool withYear;
        const char* locale;
        const char* expected;
    };
    // Month numbers outside 1 to 12 go to the nearer end, 13 to December and 00 to January, and
    // ids without a readable month give January. An empty id with the year asked for keeps the
    // space before the missing year.
    const std::vector<Case> cases = {
        {"2025-03", false, "en_US", "Mar"},
        {"2025-12", true, "en_US", "Dec 2025"},
        {"2024-01", true, "en_US", "Jan 2024"},
        {"2025-13", false, "en_US", "Dec"},
        {"2025-00", false, "en_US", "Jan"},
        {"2025-ab", false, "en_US", "Jan"},
        {"2025-1", false, "en_US", "Jan"},
        {"7", false, "en_US", "Jan"},
        {"", true, "en_US", "Jan "},
        {"2025-03", false, "de_DE", "M\u00E4rz"},
        {"2025-05", true, "fr_FR", "mai 2025"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(monthLabel(QString::fromUtf8(c.id), c.withYear, c.locale), QString::fromUtf8(c.expected))
            << c.id << " " << c.locale;
}

TEST(CompactMoneyText, AbbreviatesThousandsAndMillionsWithAtMostOneFractionDigit) {
    struct Case {
        double amount;
        const char* currency;
        const char* locale;
        const char* expected;
    };
    // The locale decides whether thousands are shortened: 12345 is $12.3K in en_US but stays
    // 12.345 in de_DE, where the dot groups digits and a no-break space precedes the sign.
    const std::vector<Case> cases = {
        {0, "USD", "en_US", "$0"},
        {250, "USD", "en_US", "$250"},
        {1500, "USD", "en_US", "$1.5K"},
        {12345, "USD", "en_US", "$12.3K"},
        {-20000, "USD", "en_US", "-$20K"},
        {2500000, "USD", "en_US", "$2.5M"},
        {12345, "EUR", "de_DE", "12.345\u00A0\u20AC"},
        {2500000, "EUR", "de_DE", "2,5\u00A0Mio.\u00A0\u20AC"},
        {12.34, "USD", "en_US", "$12.3"},
        // The plain C locale writes money as en_US does, not as ICU's root with a space.
        {12345, "USD", "C", "$12.3K"},
        {250, "USD", "POSIX", "$250"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(compactMoneyText(c.amount, c.currency, c.locale), QString::fromUtf8(c.expected))
            << c.amount << " " << c.locale;
}

TEST(ChartTicks, RoundStepsReachTheHighestValueSoNoPointIsCutOff) {
    struct Case {
        double lo, hi;
        int count;
        std::vector<double> expected;
    };
    // The count is a wish, not a limit: -1250 to 4100 with 4 takes steps of 1000 and needs eight
    // ticks, from -2000 to 5000. An empty range, 0 to 0, is widened to 0 to 1.
    const std::vector<Case> cases = {
        {0, 23, 5, {0, 5, 10, 15, 20, 25}},
        {0, 20, 5, {0, 5, 10, 15, 20}},
        {-1250, 4100, 4, {-2000, -1000, 0, 1000, 2000, 3000, 4000, 5000}},
        {0, 0, 5, {0, 0.2, 0.4, 0.6, 0.8, 1}},
        {37000, 37150, 4, {37000, 37050, 37100, 37150}},
    };
    for (const Case& c : cases) {
        const std::vector<double> ticks = niceTicks(c.lo, c.hi, c.count);
        // ASSERT stops the test here, because the loop below indexes the expected values by the
        // position of each tick and would run past their end.
        ASSERT_EQ(ticks.size(), c.expected.size()) << c.lo << ".." << c.hi;
        // Steps such as 0.2 have no exact double, hence the tolerance.
        for (std::size_t i = 0; i < ticks.size(); ++i)
            EXPECT_NEAR(ticks[i], c.expected[i], 1e-9) << c.lo << ".." << c.hi;
        EXPECT_LE(ticks.front(), c.lo);
        EXPECT_GE(ticks.back(), c.hi);
    }
}

} // namespace
} // namespace qor
