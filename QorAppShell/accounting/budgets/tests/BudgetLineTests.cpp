// Budget lines: month keys across the year, which categories get a line and in what order, the
// spending of six months matched by name, the used share, over-budget, the average and the card's pick.

#include "accounting/budgets/LedgerBudgetBar.h"
#include "accounting/budgets/LedgerBudgetCard.h"
#include "accounting/budgets/LedgerBudgetLine.h"
#include "appcore/LedgerText.h"
#include "guitesting/TestSupport.h"

#include <base/HomeCurrency.h>

#include <gtest/gtest.h>

namespace qor::test {
namespace {

using K = CardTransaction::Kind;

// The cents are given as positive even for a refund, and the kind decides which way they count:
// below, a refund of 700 takes March from 5000 to 4300.
LedgerTransaction spend(const std::string& id, const std::string& day, std::int64_t cents, const std::string& category,
                        K kind = K::purchase) {
    LedgerTransaction t;
    t.id = id;
    t.date = day;
    t.cents = cents;
    t.kind = kind;
    t.merchant = "Edeka M\u00fcnchen";
    t.account = "Visa";
    // The category id is 1 whatever the name, and in the lines test 1 belongs to Income, so
    // spending can reach Groceries there only through its name.
    t.category = TransactionCategory{1, category, "", ""};
    return t;
}

TransactionCategory category(std::int64_t id, const std::string& name) { return {id, name, "cart", "slate"}; }

// Nothing is derived here: spent and the last month of history are independent, so a caller that
// needs them to agree has to pass both.
LedgerBudgetLine line(std::optional<std::int64_t> budget, std::int64_t spent,
                      std::array<std::int64_t, 6> history = {0, 0, 0, 0, 0, 0}) {
    LedgerBudgetLine l;
    l.category = category(1, "Groceries");
    l.budget = budget;
    l.spent = spent;
    l.history = history;
    return l;
}

class BudgetLines : public ::testing::Test {
protected:
    // The home currency is set through a static call and outlives a test; setting it before each
    // one keeps an earlier test's currency out of the money texts.
    void SetUp() override { HomeCurrency::setCachedCode(std::string("USD")); }
};

TEST_F(BudgetLines, MonthKeysStepBackAcrossYearsAndLeaveOtherTextsAlone) {
    // The number counts months back, and a negative one goes forward. From 2026-03, 5 back passes
    // January and lands on 2025-10. Years keep four digits, even 0000, and a key that does not
    // read as year and month comes back unchanged.
    const std::vector<std::tuple<std::string, int, std::string>> cases = {
        {"2026-01", 1, "2025-12"},  {"2026-01", 5, "2025-08"},
        {"2026-03", 0, "2026-03"},  {"2026-03", 5, "2025-10"},
        {"2026-12", 12, "2025-12"}, {"2026-03", -1, "2026-04"},
        {"0001-01", 1, "0000-12"},  {"2026", 1, "2026"},
        {"2026-xx", 3, "2026-xx"},  {"", 1, ""},
    };
    for (const auto& [key, back, expected] : cases)
        EXPECT_EQ(LedgerBudgetLine::monthKey(key, back), expected) << key << " - " << back;
}

TEST_F(BudgetLines, LinesMatchSpendingByNameOverSixMonthsAndOrderBudgetedFirst) {
    // Income and TRANSFER get no line, the latter despite its capitals, while Transfers is a
    // different name and keeps one.
    const std::vector<TransactionCategory> categories = {
        category(1, "Income"),    category(2, "TRANSFER"),  category(3, "Transfers"), category(4, "groceries"),
        category(5, "Groceries"), category(6, "Caf\u00e9"), category(7, "Groceries"), category(8, "Apotheke"),
    };
    // For 2026-03 the window starts at 2025-10. The September amount is large enough to stand out
    // in any sum it slipped into.
    const std::vector<LedgerTransaction> rows = {
        spend("old", "2025-09-30", 99999, "Groceries"), // the month before the six
        spend("oct", "2025-10-01", 600, "Groceries"),   spend("feb", "2026-02-28", 1200, "Groceries"),
        spend("mar", "2026-03-31", 5000, "Groceries"),  spend("ref", "2026-03-15", 700, "Groceries", K::refund),
        spend("caf", "2026-03-02", 450, "Caf\u00e9"),   spend("inc", "2026-03-02", 100000, "Income", K::deposit),
        spend("xfr", "2026-03-02", 2500, "Transfers"),
    };
    // The budgets are keyed by category id, in cents, so 6 and 8 are the budgeted categories.
    const auto lines = LedgerBudgetLine::lines(categories, {{6, 400}, {8, 10000}}, rows, "2026-03");
    std::vector<std::pair<std::int64_t, std::string>> order;
    for (const LedgerBudgetLine& l : lines) order.emplace_back(l.id(), l.category.name);
    // Budgeted first, then plain character order; equal names keep the store's order.
    EXPECT_EQ(order, (std::vector<std::pair<std::int64_t, std::string>>{{8, "Apotheke"},
                                                                        {6, "Caf\u00e9"},
                                                                        {5, "Groceries"},
                                                                        {7, "Groceries"},
                                                                        {3, "Transfers"},
                                                                        {4, "groceries"}}));
    const LedgerBudgetLine& groceries = lines[2];
    EXPECT_EQ(groceries.spent, 4300);
    // History runs from the oldest month to the asked one: October at 0, February at 4, March at
    // 5, where it equals spent.
    EXPECT_EQ(groceries.history, (std::array<std::int64_t, 6>{600, 0, 0, 0, 1200, 4300}));
    EXPECT_EQ(lines[3].history, groceries.history); // two categories of one name share the spending
    // Case matters in the match, so "groceries" gets nothing from the rows of "Groceries".
    EXPECT_EQ(lines[5].history, (std::array<std::int64_t, 6>{}));
    EXPECT_TRUE(lines[1].overBudget());
    EXPECT_EQ(lines[4].spent, 2500);
    // Lines come from the categories: a budget whose id has no category makes none, even with rows
    // present.
    EXPECT_TRUE(LedgerBudgetLine::lines({}, {{1, 5}}, rows, "2026-03").empty());
}

TEST_F(BudgetLines, UsedShareOverBudgetAndTheBarsLabel) {
    struct Case {
        LedgerBudgetLine line;
        double fraction;
        bool over;
        QString label;
    };
    // The fraction stays within 0 and 1, so 10001 of 10000 still reads 100 percent and only the
    // over mark tells it apart. Spending exactly the budget is not over. 100 of 800 is 12.5
    // percent and rounds to 13, 99 of 800 is 12.375 and rounds to 12. A budget of zero gives no
    // share but is exceeded by 500.
    const std::vector<Case> cases = {
        {line(10000, 10000), 1.0, false, "100 percent of budget"},
        {line(10000, 10001), 1.0, true, "100 percent of budget, over budget"},
        {line(10000, 9900), 0.99, false, "99 percent of budget"},
        {line(800, 100), 0.125, false, "13 percent of budget"},
        {line(800, 99), 0.12375, false, "12 percent of budget"},
        {line(10000, -2500), 0.0, false, "0 percent of budget"},
        {line(0, 500), 0.0, true, "0 percent of budget, over budget"},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(c.line.usedFraction(), c.fraction) << c.line.spent;
        EXPECT_EQ(c.line.overBudget(), c.over) << c.line.spent;
        EXPECT_EQ(LedgerBudgetBar::barLabel(c.line), c.label) << c.line.spent;
        EXPECT_EQ(LedgerBudgetBar::shape(c.line), LedgerBudgetBar::Shape::bar);
    }
    // A missing budget differs from a budget of zero: the same 500 is not over.
    EXPECT_EQ(line(std::nullopt, 500).usedFraction(), 0.0);
    EXPECT_FALSE(line(std::nullopt, 500).overBudget());
}

TEST_F(BudgetLines, LinesWithoutABudgetShowTheirAverageOnlyWhenAMonthSpent) {
    using Shape = LedgerBudgetBar::Shape;
    struct Case {
        std::array<std::int64_t, 6> history;
        Shape shape;
        std::int64_t average;
    };
    // One month above zero is enough for a sparkline, whatever the average. The average is the sum
    // over six, cut toward zero: -501 gives -83, 5 gives 0 and -13 gives -2.
    const std::vector<Case> cases = {
        {{0, 0, 0, 0, 0, 0}, Shape::empty, 0},
        {{-500, 0, -1, 0, 0, 0}, Shape::empty, -83},
        {{60000, 0, 0, 0, 0, 0}, Shape::sparkline, 10000},
        {{0, 0, 0, 0, 0, 5}, Shape::sparkline, 0},
        {{700, -100, 0, 0, 0, 0}, Shape::sparkline, 100},
        {{7, 0, 0, 0, 0, -20}, Shape::sparkline, -2},
    };
    for (const Case& c : cases) {
        // Spent is taken from the last month, to agree with the history as it does in lines made
        // from rows.
        const LedgerBudgetLine l = line(std::nullopt, c.history.back(), c.history);
        EXPECT_EQ(LedgerBudgetBar::shape(l), c.shape) << c.history[0];
        EXPECT_EQ(l.monthlyAverage(), c.average) << c.history[0];
    }
    EXPECT_EQ(LedgerBudgetBar::averageHelp(line(std::nullopt, 0, {60000, 0, 0, 0, 0, 0})),
              QStringLiteral("Averages ") + ledgerMoneyText(10000, false) + QStringLiteral(" a month"));
}

TEST_F(BudgetLines, TheCardShowsTheSixMostUsedBudgetsAndCapsShares) {
    std::vector<LedgerBudgetLine> lines;
    // Zoo at 120 of 100 is capped to a full share and ties with Books, so the name decides and
    // Books leads although Zoo was given first. Rent and Fun, with the smallest shares, fall
    // outside the six.
    const std::vector<std::tuple<std::string, std::optional<std::int64_t>, std::int64_t>> made = {
        {"Zoo", 100, 120}, {"Books", 100, 100}, {"Kids", 100, 40},
        {"Gym", 100, 10},  {"Car", 100, 20},    {"Pets", 100, 30},
        {"Rent", 100, 5},  {"Fun", 100, 1},     {"Unbudgeted", std::nullopt, 9999},
    };
    for (const auto& [name, budget, spent] : made) {
        LedgerBudgetLine l = line(budget, spent);
        l.category.name = name;
        lines.push_back(l);
    }
    std::vector<std::string> names;
    for (const LedgerBudgetLine& l : LedgerBudgetCard::selection(lines)) names.push_back(l.category.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Books", "Zoo", "Kids", "Pets", "Car", "Gym"}));
    // The card does not fill up with unbudgeted lines, however much they spent.
    EXPECT_TRUE(LedgerBudgetCard::selection({line(std::nullopt, 10)}).empty());
}

} // namespace
} // namespace qor::test
