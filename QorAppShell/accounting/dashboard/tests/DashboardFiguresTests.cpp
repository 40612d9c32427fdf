// A period's figures over hand-made bank lines: which days and months count, the unfinished last
// month, the largest categories, totals that do not fit, and the strip that shows them.

#include "accounting/dashboard/LedgerFigureStrip.h"
#include "accounting/dashboard/LedgerFigures.h"
#include "appcore/LedgerText.h"
#include "guitesting/TestSupport.h"

#include <base/HomeCurrency.h>
#include <base/Money.h>

#include <gtest/gtest.h>

namespace qor {
namespace {

// A bank line: money in when cents is above zero, out otherwise.
LedgerTransaction line(const std::string& date, std::int64_t cents, std::optional<std::string> category = std::nullopt,
                       std::optional<std::string> paidDate = std::nullopt) {
    // The count runs on across all tests in the process, so no two lines share an id or a
    // merchant. Tests therefore can't rely on a particular number.
    static int made = 0;
    LedgerTransaction row;
    row.id = "import-" + std::to_string(++made);
    row.account = "Checking";
    row.date = date;
    row.paidDate = std::move(paidDate);
    row.merchant = "Line " + std::to_string(made);
    // The amount is kept without its sign; the direction lives in kind and type. A line of zero
    // cents counts as money out.
    row.cents = cents < 0 ? -cents : cents;
    row.bank = true;
    row.kind = cents > 0 ? CardTransaction::Kind::deposit : CardTransaction::Kind::purchase;
    row.type = cents > 0 ? CardTransaction::BankType::deposit : CardTransaction::BankType::withdrawal;
    // The number is just the length of the name, so "Category 1" and "Category 2" both get 10. The
    // test of the eight largest categories expects such lines to stay apart all the same.
    if (category) row.category = TransactionCategory{static_cast<std::int64_t>(category->size()), *category, "", ""};
    return row;
}

// A null time with a valid date means midnight, in local time.
QDateTime day(const char* text) { return QDateTime(QDate::fromString(QString::fromUtf8(text), Qt::ISODate), QTime()); }

class DashboardFigures : public ::testing::Test {
protected:
    // Widgets need the application, and the money texts need a known currency, which TearDown
    // clears again for the next test.
    void SetUp() override {
        test::app();
        HomeCurrency::setCachedCode(std::string("USD"));
    }
    void TearDown() override { HomeCurrency::setCachedCode(std::nullopt); }
};

TEST_F(DashboardFigures, ThePeriodsDaysMonthsAndCategories) {
    const std::vector<LedgerTransaction> rows = {
        line("2025-01-03", 100000, "Income"),
        line("2025-01-05", -50000, "Rent"),
        line("2025-02-11", -10000, "Groceries & Supplies"),
        // Paid in March although dated in February.
        line("2025-02-27", -5000, "Eating Out", "2025-03-02"),
        // Paid before the period although dated in it.
        line("2025-01-20", -7000, "Eating Out", "2024-12-30"),
        line("2025-03-16", -9900, "Rent"),
        // A day with a time sorts after the period's last day.
        line("2025-03-15T10:00", -4400, "Rent"),
        line("2024-12-31", 30000, "Income"),
    };
    // Four lines fall outside: the one paid on 30 December, the one of 16 March, the one with a
    // time on the 15th and the one of 31 December. What remains is 100000 in, and 50000 + 10000 +
    // 5000 = 65000 out.
    const LedgerFigures figures(rows, day("2025-01-01"), day("2025-03-15"));
    EXPECT_EQ(figures.revenue, 100000);
    EXPECT_EQ(figures.expenses, 65000);
    EXPECT_EQ(figures.netIncome(), 35000);
    // March's 5000 is the line dated 27 February, which counts on the day it was paid.
    EXPECT_EQ(figures.months, (std::vector<LedgerFigures::Month>{
                                  {"2025-01", 100000, 50000}, {"2025-02", 0, 10000}, {"2025-03", 0, 5000}}));
    // The constructor asks the real clock, so "1–15" needs an end day in the past; today's date
    // would read "so far".
    EXPECT_EQ(figures.partialLast, QStringLiteral("1\u201315"));
    EXPECT_EQ(figures.categories, (std::vector<LedgerFigures::Category>{
                                      {"Rent", 50000}, {"Groceries & Supplies", 10000}, {"Eating Out", 5000}}));

    // Months without a line are listed with nothing in them.
    const LedgerFigures spread(rows, day("2024-10-01"), day("2025-01-31"));
    std::vector<QString> ids;
    for (const LedgerFigures::Month& month : spread.months) ids.push_back(month.id);
    EXPECT_EQ(ids, (std::vector<QString>{"2024-10", "2024-11", "2024-12", "2025-01"}));
    EXPECT_EQ(spread.months[0], (LedgerFigures::Month{"2024-10", 0, 0}));
    // 30000 is the income of 31 December, and 7000 the line dated in January but paid in December.
    EXPECT_EQ(spread.months[2], (LedgerFigures::Month{"2024-12", 30000, 7000}));
    EXPECT_EQ(spread.partialLast, std::nullopt) << "the period ends with its month";
}

TEST_F(DashboardFigures, APeriodWithoutLinesHasNoMonthsButItsPartialMark) {
    // The one line lies after the period, so nothing is summed. The mark comes from the end day
    // alone and is there even without months.
    const LedgerFigures figures({line("2025-05-02", -1000, "Rent")}, day("2025-03-01"), day("2025-03-09"));
    EXPECT_EQ(figures.revenue, 0);
    EXPECT_EQ(figures.expenses, 0);
    EXPECT_TRUE(figures.months.empty());
    EXPECT_TRUE(figures.categories.empty());
    EXPECT_EQ(figures.partialLast, QStringLiteral("1\u20139"));
}

// A key that is no calendar month of the period still gets its own month, in text order.
TEST_F(DashboardFigures, AMonthKeyOutsideTheCalendarMonthsIsListedInTextOrder) {
    // "2024-13-01" passes the period check because it sorts as text between "2024-12-01" and
    // "2025-01-31", and for the same reason its month stands between December and January. January
    // has no line and comes from the calendar months.
    const LedgerFigures figures({line("2024-12-05", -1000, "Rent"), line("2024-13-01", -2000, "Rent")},
                                day("2024-12-01"), day("2025-01-31"));
    std::vector<QString> ids;
    for (const LedgerFigures::Month& month : figures.months) ids.push_back(month.id);
    EXPECT_EQ(ids, (std::vector<QString>{"2024-12", "2024-13", "2025-01"}));
    EXPECT_EQ(figures.months[1].expenses, 2000);
}

TEST_F(DashboardFigures, TheLastMonthIsPartialUnlessThePeriodEndsWithIt) {
    // Three in the afternoon on 18 June, passed in so the cases don't depend on the day the test
    // runs.
    const QDateTime now = day("2025-06-18").addSecs(15 * 3600);
    struct Case {
        QDateTime to;
        std::optional<QString> label;
    };
    // The pairs to watch are 28 February in 2025, which ends its month, and in 2024, which
    // doesn't, and the two on 18 June, where the time of day must not matter. 30 June lies ahead
    // of now but ends its month, so it has no mark.
    const std::vector<Case> cases = {
        {day("2025-04-30"), std::nullopt},
        {day("2025-04-30").addSecs(23 * 3600 + 59 * 60), std::nullopt},
        {day("2025-02-28"), std::nullopt},
        {day("2024-02-28"), QStringLiteral("1\u201328")},
        {day("2024-02-29"), std::nullopt},
        {day("2025-04-09"), QStringLiteral("1\u20139")},
        {day("2025-06-01"), QStringLiteral("1\u20131")},
        {now, QStringLiteral("so far")},
        {day("2025-06-18"), QStringLiteral("so far")},
        {day("2025-06-30"), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LedgerFigures::partialLabel(c.to, now), c.label) << c.to.toString(Qt::ISODate).toStdString();
}

TEST_F(DashboardFigures, EightLargestCategoriesWithEqualTotalsByName) {
    std::vector<LedgerTransaction> rows;
    // The totals run from 1000 for Category 0 to 2000 for Category 10. Category 9 has 1900, the
    // same as Alpha and Beta below, so those three must come out in name order. With eight places
    // the list ends at Category 5 with 1500, and Categories 0 to 4 drop out.
    for (int i = 0; i < 11; ++i) rows.push_back(line("2025-03-02", -(1000 + i * 100), "Category " + std::to_string(i)));
    rows.push_back(line("2025-03-03", -1900, "Alpha"));
    rows.push_back(line("2025-03-03", -1900, "Beta"));
    // A refund larger than its spending leaves a category below zero; one without spending is absent.
    rows.push_back(line("2025-03-04", -500, "Refunded"));
    rows.push_back(line("2025-03-05", 800, "Refunded"));
    const LedgerFigures figures(rows, day("2025-03-01"), day("2025-03-31"));
    std::vector<QString> names;
    for (const LedgerFigures::Category& category : figures.categories) names.push_back(category.name);
    EXPECT_EQ(names, (std::vector<QString>{"Category 10", "Alpha", "Beta", "Category 9", "Category 8", "Category 7",
                                           "Category 6", "Category 5"}));
    for (const LedgerFigures::Category& category : figures.categories) EXPECT_GT(category.cents, 0);
}

// Totals whose difference would not fit give a plain message, never a wrapped figure.
TEST_F(DashboardFigures, TotalsWhoseDifferenceDoesNotFitAreRefused) {
    // This is 2^62. The two income lines add up to 2^63 - 10, which still fits. The last Rent line
    // is above zero and so is money in: it leaves Rent at 2^62 - (2^63 - 20) = 20 - 2^62, which
    // fits as well. Revenue less that is 3 * 2^62 - 30, beyond the largest 64-bit value of 2^63 -
    // 1.
    const std::int64_t half = std::numeric_limits<std::int64_t>::max() / 2 + 1;
    const std::vector<LedgerTransaction> rows = {
        line("2025-03-02", half, "Income"),
        line("2025-03-03", half - 10, "Income"),
        line("2025-03-04", -half, "Rent"),
        line("2025-03-05", (half - 10) + (half - 10), "Rent"),
    };
    // Caught by hand because the message is checked as well as the type. A constructor that
    // returns reaches ADD_FAILURE and shows the figures it made.
    try {
        const LedgerFigures figures(rows, day("2025-03-01"), day("2025-03-31"));
        ADD_FAILURE() << "computed " << figures.revenue << " and " << figures.expenses;
    } catch (const AmountTooLarge& error) {
        EXPECT_STREQ(error.what(), "The amounts are too large.");
    }
}

TEST_F(DashboardFigures, TheStripsNetIncomeColourAgreesWithItsWholeUnits) {
    struct Case {
        std::int64_t cents;
        Theme::Color tone;
    };
    // The colour turns where rounding to whole units does: 49 cents shows as 0 and stays neutral,
    // 50 shows as 1 and turns green. The same holds below zero with red.
    const std::vector<Case> cases = {
        {0, Theme::Color::foreground},        {40, Theme::Color::foreground},   {-40, Theme::Color::foreground},
        {49, Theme::Color::foreground},       {50, Theme::Color::success},      {60, Theme::Color::success},
        {-50, Theme::Color::destructive},     {-60, Theme::Color::destructive}, {123456, Theme::Color::success},
        {-123456, Theme::Color::destructive},
    };
    for (const Case& c : cases) EXPECT_EQ(LedgerFigureStrip::netIncomeTone(c.cents), c.tone) << c.cents;

    // Blocks count from 0 in the order revenue, expenses, net income, margin. A loss of 40 cents
    // rounds to zero units, so it keeps the neutral colour. Without revenue the margin shows a
    // dash, which is spoken as words.
    LedgerFigures figures;
    figures.revenue = 0;
    figures.expenses = 40;
    LedgerFigureStrip strip(figures);
    EXPECT_EQ(strip.valueText(2), ledgerMoneyText(-40, true));
    EXPECT_EQ(strip.valueColor(2), Theme::foreground());
    EXPECT_EQ(strip.valueText(3), "-");
    EXPECT_EQ(strip.spokenText(3), "not available");
    // The same strip gets new figures, so text, colour and spoken form must all follow setFigures.
    // The margin is 100000 / 400000, and now that it has a value it is spoken as shown.
    figures.revenue = 400000;
    figures.expenses = 300000;
    strip.setFigures(figures);
    EXPECT_EQ(strip.valueText(0), ledgerMoneyText(400000, true));
    EXPECT_EQ(strip.valueColor(2), Theme::success());
    EXPECT_EQ(strip.valueText(3), ledgerMarginText(400000, 300000));
    EXPECT_EQ(strip.spokenText(3), strip.valueText(3));
}

// Needs no fixture: the locale is passed in, and neither a widget nor the home currency is
// involved.
TEST(LedgerMarginText, OneFractionDigitOfTheLocaleAndADashWithoutRevenue) {
    struct Case {
        std::int64_t revenue;
        std::int64_t expenses;
        const char* locale;
        const char* expected;
    };
    // The share is of revenue, so 300000 against 400000 gives -100000 / 300000 = -33.3%, and 300
    // against 299 gives 1 / 300, rounded to 0.3%. German and French put a no-break space before
    // the sign. Revenue of -1 gives a dash although the difference is above zero.
    const std::vector<Case> cases = {
        {400000, 300000, "en_US", "25.0%"},
        {400000, 300000, "de_DE", "25,0\u00A0%"},
        {400000, 300000, "fr_FR", "25,0\u00A0%"},
        {300000, 400000, "en_US", "-33.3%"},
        {100000, 0, "en_US", "100.0%"},
        {100000, 100000, "en_US", "0.0%"},
        {300, 299, "en_US", "0.3%"},
        {1, 0, "en_US", "100.0%"},
        {1, 2, "en_US", "-100.0%"},
        {0, 0, "en_US", "-"},
        {0, 5000, "en_US", "-"},
        {-1, -5000, "en_US", "-"},
        // Totals whose difference does not fit in 64 bits still give a share.
        {INT64_MAX, -INT64_MAX, "en_US", "200.0%"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ledgerMarginText(c.revenue, c.expenses, c.locale), QString::fromUtf8(c.expected))
            << c.revenue << " " << c.expenses << " " << c.locale;
}

} // namespace
} // namespace qor
