// The custom report's grid: its column keys and period lists, account rows, category rows with
// class columns, payees grouped by the name resolver over the register of real books, and sums
// that would leave 64 bits.

#include "testing/BooksTestSupport.h"

#include <base/HomeCurrency.h>
#include <base/PlainError.h>
#include <ledgerreports/LedgerProfitLoss.h>
#include <ledgerreports/LedgerReportGrid.h>
#include <bank/BankCSV.h>
#include <store/ImportStore.h>
#include <store/books/BankLineStore.h>
#include <store/books/BookRecordStore.h>
#include <store/cards/EntityNameStore.h>

#include <gtest/gtest.h>
#include <cstdio>
#include <limits>
#include <map>

namespace qor::test {
namespace {

using Rows = LedgerReportChoices::Rows;
using Columns = LedgerReportChoices::Columns;
using A = AccountType;
using K = CardTransaction::Kind;
using Cents = std::vector<std::int64_t>;
using Labelled = std::vector<std::pair<std::string, Cents>>;

// One such amount fits in 64 bits and two don't, which lets a test place the overflow in the exact
// sum it wants.
constexpr std::int64_t huge = std::numeric_limits<std::int64_t>::max() - 10;

LedgerReportChoices spec(Rows rows, std::set<AccountType> types, Columns columns, std::string start, std::string end) {
    return {rows, std::move(types), columns, std::move(start), std::move(end), std::nullopt};
}

// Reduces the grid to labels and cells in row order, so an expected table checks the sorting too.
// Columns, heading and the total flag are compared separately.
Labelled labelled(const LedgerReportGrid& grid) {
    Labelled out;
    for (const LedgerReportGrid::Row& row : grid.rows) out.emplace_back(row.label, row.cents);
    return out;
}

std::string failure(const std::function<void()>& work) {
    try {
        work();
    } catch (const PlainError& error) {
        return error.userDescription().value_or("");
    }
    return "no failure";
}

LedgerAccount account(std::int64_t id, std::string code, std::string name, AccountType type) {
    LedgerAccount a;
    a.id = id;
    a.code = std::move(code);
    a.name = std::move(name);
    a.type = type;
    return a;
}

// Six accounts that cover the five types. Journal lines below refer to them by the id, 1 to 6,
// while the row labels join code and name. The list is static, so the reference handed out stays
// valid.
const std::vector<LedgerAccount>& chart() {
    static const std::vector<LedgerAccount> accounts = {
        account(1, "1000", "Checking Account", A::asset), account(2, "2100", "Credit Card Payable", A::liability),
        account(3, "3000", "Owner's Equity", A::equity),  account(4, "4000", "Sales Revenue", A::revenue),
        account(5, "6000", "Advertising", A::expense),    account(6, "6110", "B\u00fcromiete", A::expense),
    };
    return accounts;
}

// Each line is an account id, a debit and a credit: {1, 100, 0} debits Checking and {4, 0, 100}
// credits Sales. Nothing here checks that an entry balances, which the overflow test uses.
JournalEntry entry(std::string date, std::vector<JournalLine> lines) {
    JournalEntry e;
    e.date = std::move(date);
    e.lines = std::move(lines);
    return e;
}

// The defaults put a row on 10 March 2025 at one café without a class. The trailing fields must
// keep this order, because the cases fill them by position.
struct Txn {
    std::int64_t cents;
    K kind;
    std::optional<std::string> category;
    std::string date = "2025-03-10";
    std::string merchant = "Caf\u00e9 Z\u00fcrich";
    std::optional<std::int64_t> classID = std::nullopt;
};

LedgerTransaction txn(const Txn& row) {
    // Counts up for the whole test run, so no two rows made here share an id, even across tests.
    // Card payment pairs are sets of ids, and a repeated id would drop an unrelated row along with
    // the paired one.
    static int serial = 0;
    LedgerTransaction t;
    t.id = "doc-" + std::to_string(++serial);
    t.cents = row.cents;
    t.kind = row.kind;
    t.date = row.date;
    t.merchant = row.merchant;
    t.account = "Visa \u2022\u20224242";
    t.classID = row.classID;
    if (row.category) t.category = TransactionCategory{1, *row.category, "", ""};
    return t;
}

const EntityResolver& noEntities() {
    static const EntityResolver resolver({}, {}, {});
    return resolver;
}

class ReportGrid : public ::testing::Test {
protected:
    void SetUp() override { HomeCurrency::setCachedCode(std::string("USD")); }
    void TearDown() override { HomeCurrency::setCachedCode(std::nullopt); }
};

TEST_F(ReportGrid, ColumnKeysOfADay) {
    struct Case {
        const char* day;
        const char* month;
        const char* quarter;
        const char* year;
        std::optional<std::int64_t> index;
    };
    // The month key is the first seven characters, not bytes: in 2025-été it ends after the t,
    // although é takes two bytes. The quarter is (month - 1) / 3 + 1, so May gives 2. The index is
    // year * 12 + month - 1, which makes December 2025 and January 2026 neighbours, 24311 and
    // 24312.
    const std::vector<Case> cases = {
        {"2025-01-01", "2025-01", "2025 Q1", "2025", 2025 * 12},
        {"2025-03-31", "2025-03", "2025 Q1", "2025", 2025 * 12 + 2},
        {"2025-04-01", "2025-04", "2025 Q2", "2025", 2025 * 12 + 3},
        {"2025-05-17", "2025-05", "2025 Q2", "2025", 2025 * 12 + 4},
        {"2025-09-30", "2025-09", "2025 Q3", "2025", 2025 * 12 + 8},
        {"2025-12-31", "2025-12", "2025 Q4", "2025", 2025 * 12 + 11},
        // A month that does not read counts as the first quarter and gives no index.
        {"2025-xx-01", "2025-xx", "2025 Q1", "2025", std::nullopt},
        {"", "", " Q1", "", std::nullopt},
        {"2025-\u00e9t\u00e9", "2025-\u00e9t", "2025 Q1", "2025", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reportColumnKey(c.day, Columns::month), c.month) << c.day;
        EXPECT_EQ(reportColumnKey(c.day, Columns::quarter), c.quarter) << c.day;
        EXPECT_EQ(reportColumnKey(c.day, Columns::year), c.year) << c.day;
        // Class columns need a transaction's class, which a day can't give, so by day they share
        // one key with the total.
        EXPECT_EQ(reportColumnKey(c.day, Columns::classes), "Total") << c.day;
        EXPECT_EQ(reportColumnKey(c.day, Columns::total), "Total") << c.day;
        EXPECT_EQ(reportMonthIndex(c.day), c.index) << c.day;
    }
}

TEST_F(ReportGrid, PeriodColumnsListEachPeriodOnceUpToTenYears) {
    using List = std::vector<std::string>;
    struct Case {
        Columns columns;
        const char* start;
        const char* end;
        List keys;
    };
    List tenYears;
    for (int year = 2016; year <= 2025; ++year)
        for (int month = 1; month <= 12; ++month) {
            char key[16];
            std::snprintf(key, sizeof key, "%04d-%02d", year, month);
            tenYears.push_back(key);
        }
    // An empty list means the periods can't be listed, not that there is no data. December 2015 to
    // December 2025 is 121 months, one too many; an end in an earlier month or a day that doesn't
    // read gives the same answer. Only months are compared, so 31 March to 1 March still lists
    // March.
    const std::vector<Case> cases = {
        {Columns::month, "2024-11-15", "2025-02-03", {"2024-11", "2024-12", "2025-01", "2025-02"}},
        {Columns::quarter, "2024-11-15", "2025-05-03", {"2024 Q4", "2025 Q1", "2025 Q2"}},
        {Columns::year, "2023-12-31", "2025-01-01", {"2023", "2024", "2025"}},
        {Columns::month, "2025-03-31", "2025-03-01", {"2025-03"}},
        {Columns::month, "2016-01-01", "2025-12-31", tenYears},
        {Columns::month, "2015-12-01", "2025-12-31", {}},
        {Columns::month, "2025-04-01", "2025-03-31", {}},
        {Columns::month, "", "2025-03-31", {}},
        {Columns::year, "2025-01-01", "someday", {}},
    };
    for (const Case& c : cases) {
        const LedgerReportChoices s = spec(Rows::accounts, {}, c.columns, c.start, c.end);
        EXPECT_EQ(reportPeriodColumns(s), c.keys) << c.start << " to " << c.end;
    }
    // The limit counts columns, not months: thirty years of quarters are listed, thirty-one are not.
    EXPECT_EQ(reportPeriodColumns(spec(Rows::accounts, {}, Columns::quarter, "2000-01-01", "2029-12-31")).size(), 120u);
    EXPECT_EQ(reportPeriodColumns(spec(Rows::accounts, {}, Columns::quarter, "2000-01-01", "2030-01-01")).size(), 0u);
}

TEST_F(ReportGrid, ColumnsFollowThePeriodOrTheData) {
    struct Case {
        const char* what;
        Columns columns;
        const char* start;
        const char* end;
        std::vector<std::string> days;
        std::vector<std::string> keys;
        Cents sales;
    };
    // Columns come from the period when it can be listed and from the data otherwise: 2010 to 2025
    // would be 192 months, so just the months with entries appear. A Total column joins only when
    // there is more than one other column. The day 2025-1 lies inside the span when compared as
    // text, but its key is no listed month, so the grid falls back to the keys of the data, where
    // 2025-02 sorts before 2025-1.
    const std::vector<Case> cases = {
        {"quiet months keep their column",
         Columns::month,
         "2024-11-15",
         "2025-02-03",
         {"2024-12-20"},
         {"2024-11", "2024-12", "2025-01", "2025-02", "Total"},
         {0, 100, 0, 0, 100}},
        {"quarters of a year",
         Columns::quarter,
         "2025-01-01",
         "2025-12-31",
         {"2025-05-17", "2025-12-31"},
         {"2025 Q1", "2025 Q2", "2025 Q3", "2025 Q4", "Total"},
         {0, 100, 0, 100, 200}},
        {"one year gets no total column",
         Columns::year,
         "2025-01-01",
         "2025-12-31",
         {"2025-02-01", "2025-11-30"},
         {"2025"},
         {200}},
        {"past ten years only months with data, in order",
         Columns::month,
         "2010-01-01",
         "2025-12-31",
         {"2024-07-04", "2012-03-09", "2024-07-05"},
         {"2012-03", "2024-07", "Total"},
         {100, 200, 300}},
        {"past ten years one month of data",
         Columns::month,
         "2010-01-01",
         "2025-12-31",
         {"2019-05-01"},
         {"2019-05"},
         {100}},
        {"a day outside the listed periods lists the data's keys",
         Columns::month,
         "2025-01-01",
         "2025-12-31",
         {"2025-1", "2025-02-10"},
         {"2025-02", "2025-1", "Total"},
         {100, 100, 200}},
        {"class columns of accounts are one total",
         Columns::classes,
         "2025-01-01",
         "2025-12-31",
         {"2025-01-02", "2025-09-02"},
         {"Total"},
         {200}},
        {"total columns", Columns::total, "2025-01-01", "2025-12-31", {"2025-01-02", "2025-09-02"}, {"Total"}, {200}},
        {"both ends are included, a day outside is not",
         Columns::month,
         "2025-01-01",
         "2025-01-31",
         {"2024-12-31", "2025-01-01", "2025-01-31", "2025-02-01"},
         {"2025-01"},
         {200}},
    };
    for (const Case& c : cases) {
        std::vector<JournalEntry> entries;
        // Each day debits Checking and credits Sales by 100, and only revenue is asked for, so the
        // grid has the Sales row alone and its cells count the days per column.
        for (const std::string& day : c.days) entries.push_back(entry(day, {{1, 100, 0}, {4, 0, 100}}));
        const LedgerReportGrid grid = LedgerReportGrid::forAccounts(
            spec(Rows::accounts, {A::revenue}, c.columns, c.start, c.end), entries, chart());
        EXPECT_EQ(grid.columns, c.keys) << c.what;
        EXPECT_EQ(labelled(grid), (Labelled{{"4000 \u00b7 Sales Revenue", c.sales}})) << c.what;
    }
    // No account type is chosen, so no row comes out, although the entry falls in the period. A
    // grid without rows drops its twelve months for a single Total column.
    const LedgerReportGrid empty =
        LedgerReportGrid::forAccounts(spec(Rows::accounts, {}, Columns::month, "2025-01-01", "2025-12-31"),
                                      {entry("2025-03-01", {{1, 5, 0}})}, chart());
    EXPECT_EQ(empty, (LedgerReportGrid{{"Total"}, {}, "Account", true}));
}

TEST_F(ReportGrid, AccountRowsTakeTheSignOfTheirType) {
    // Checking counts debits less credits: January is 12000 - 5000 = 7000, February 2000 + 700 -
    // 700 = 2000. The other types count credits less debits, so Sales and the card debt are
    // positive and the expenses negative: Advertising shows -5000. The 2000 booked against account
    // 99 still counts on the Checking side.
    const std::vector<JournalEntry> entries = {
        entry("2025-01-05", {{5, 5000, 0}, {1, 0, 5000}}),
        entry("2025-01-20", {{1, 12000, 0}, {4, 0, 12000}}),
        entry("2025-02-03", {{6, 3000, 0}, {2, 0, 3000}}),
        // A line of an account that is not in the chart is passed over.
        entry("2025-02-04", {{1, 2000, 0}, {99, 0, 2000}}),
        // A reversal and what it reverses both count, so they cancel.
        entry("2025-02-10", {{3, 700, 0}, {1, 0, 700}}),
        entry("2025-02-11", {{1, 700, 0}, {3, 0, 700}}),
    };
    const auto grid = [&](std::set<AccountType> types) {
        return LedgerReportGrid::forAccounts(
            spec(Rows::accounts, std::move(types), Columns::month, "2025-01-01", "2025-02-28"), entries, chart());
    };
    const LedgerReportGrid all = grid({A::asset, A::liability, A::equity, A::revenue, A::expense});
    EXPECT_EQ(all.columns, (std::vector<std::string>{"2025-01", "2025-02", "Total"}));
    EXPECT_EQ(labelled(all), (Labelled{{"1000 \u00b7 Checking Account", {7000, 2000, 9000}},
                                       {"2100 \u00b7 Credit Card Payable", {0, 3000, 3000}},
                                       {"3000 \u00b7 Owner's Equity", {0, 0, 0}},
                                       {"4000 \u00b7 Sales Revenue", {12000, 0, 12000}},
                                       {"6000 \u00b7 Advertising", {-5000, 0, -5000}},
                                       {"6110 \u00b7 B\u00fcromiete", {0, -3000, -3000}}}));
    struct Case {
        std::set<AccountType> types;
        const char* heading;
        bool showsTotal;
    };
    // Revenue and expenses alone, or no types at all, make a plain Account heading. Adding asset
    // or equity accounts marks the figures as a change in the period. The total row is gone in
    // both cases with assets: a sale debits Checking and credits Sales by 12000, both rows show
    // 12000, and their sum would be 24000.
    const std::vector<Case> cases = {
        {{}, "Account", true},
        {{A::revenue, A::expense}, "Account", true},
        {{A::expense}, "Account", true},
        {{A::equity}, "Account (change in the period)", true},
        {{A::asset, A::liability}, "Account (change in the period)", false},
        {{A::asset, A::revenue, A::expense}, "Account (change in the period)", false},
    };
    for (const Case& c : cases) {
        const LedgerReportGrid g = grid(c.types);
        EXPECT_EQ(g.heading, c.heading) << c.types.size();
        EXPECT_EQ(g.showsTotal, c.showsTotal) << c.heading << " " << c.types.size();
    }
}

// A fresh library's books, with the home currency the other cases use.
class ReportGridBooks : public BooksTest {
protected:
    // The currency is set after the base set-up, so nothing done there can replace it, and
    // TearDown undoes the steps in reverse.
    void SetUp() override {
        BooksTest::SetUp();
        HomeCurrency::setCachedCode(std::string("USD"));
    }
    void TearDown() override {
        HomeCurrency::setCachedCode(std::nullopt);
        BooksTest::TearDown();
    }
};

TEST_F(ReportGridBooks, ReadsTheRegisterOfTheLibrary) {
    store->bankLines().importBankCSV("Date,Description,Amount\n"
                                     "2025-03-02,REWE Markt 0815,-45.99\n"
                                     "2025-03-20,Rewe City,-12.00\n"
                                     "2025-04-03,Aral Tankstelle,-60.00\n"
                                     "2025-04-10,Gehalt ACME GmbH,2500.00\n",
                                     BankCSV::columns(0, 1, 2), account("1000"));
    // The person said the two supermarket names are one.
    store->entityNames().recordEntityDecision(
        EntityDecision::ordered(EntityName::key("REWE Markt"), EntityName::key("Rewe City"), true));
    const std::vector<LedgerTransaction> rows = loadLedgerTransactions(*store, false);
    const LedgerReportChoices months = spec(Rows::payees, {}, Columns::month, "2025-03-01", "2025-04-30");
    // The decision joins 4599 and 1200 into 5799 under one label; the digits 0815 don't matter,
    // since the decision was made for the name without them. Payees show spending as positive
    // amounts, with the largest total first.
    EXPECT_EQ(labelled(LedgerReportGrid::forPayees(months, rows, store->entityNames().entityResolver())),
              (Labelled{{"Aral Tankstelle", {0, 6000, 6000}}, {"Rewe City", {5799, 0, 5799}}}));
    // The same rows by category turn the sign: spending is below zero and the salary above. No row
    // has a category yet, so both sides are Uncategorized, and April's -6000 is the Aral line
    // alone.
    EXPECT_EQ(labelled(LedgerReportGrid::forCategories(months, rows, store->bookRecords().ledgerClasses())),
              (Labelled{{"Revenue: Uncategorized", {0, 250000, 250000}},
                        {"Expense: Uncategorized", {-5799, -6000, -11799}}}));
}

TEST_F(ReportGrid, CategoryRowsByPeriodAndByClass) {
    // Beside the rows that count, this list has a refund of a class that isn't loaded, a row one
    // day before the period and a transfer; the last two must leave no trace in either grid.
    const std::vector<LedgerTransaction> rows = {
        txn({250000, K::deposit, "Income", "2025-01-31", "Kunde M\u00fcller", 1}),
        txn({120000, K::purchase, "Rent", "2025-01-03", "Hausverwaltung", 1}),
        txn({4550, K::purchase, "Fuel", "2025-02-14", "Aral", 2}),
        txn({1250, K::refund, "Fuel", "2025-02-20", "Aral", 77}),
        txn({999, K::purchase, "Rent", "2024-12-31", "Hausverwaltung"}),
        txn({5000, K::deposit, "Transfer", "2025-02-02", "Savings"}),
    };
    const std::vector<LedgerClass> classes = {{1, "Wohnung", true}, {2, "Auto", false}};
    const LedgerReportGrid byMonth = LedgerReportGrid::forCategories(
        spec(Rows::categories, {}, Columns::month, "2025-01-01", "2025-03-31"), rows, classes);
    EXPECT_EQ(byMonth.columns, (std::vector<std::string>{"2025-01", "2025-02", "2025-03", "Total"}));
    // Revenue first, then the expense rows in order, spending below zero.
    EXPECT_EQ(labelled(byMonth), (Labelled{{"Revenue: Income", {250000, 0, 0, 250000}},
                                           {"Expense: Fuel", {0, -3300, 0, -3300}},
                                           {"Expense: Rent", {-120000, 0, 0, -120000}}}));
    EXPECT_EQ(byMonth.heading, "Category");
    EXPECT_TRUE(byMonth.showsTotal);
    // Column totals add the signed cells, so they are the net result: 250000 - 120000 = 130000 in
    // January, and 130000 - 3300 = 126700 overall.
    EXPECT_EQ(byMonth.columnTotals(), (Cents{130000, -3300, 0, 126700}));

    // Without a class, or with one no longer loaded, a transaction falls under "No Class".
    const LedgerReportGrid byClass = LedgerReportGrid::forCategories(
        spec(Rows::categories, {}, Columns::classes, "2025-01-01", "2025-03-31"), rows, classes);
    // Class columns are sorted by name, and No Class takes its place in that order between Auto
    // and Wohnung instead of standing last.
    EXPECT_EQ(byClass.columns, (std::vector<std::string>{"Auto", "No Class", "Wohnung", "Total"}));
    EXPECT_EQ(labelled(byClass), (Labelled{{"Revenue: Income", {0, 0, 250000, 250000}},
                                           {"Expense: Fuel", {-4550, 1250, 0, -3300}},
                                           {"Expense: Rent", {0, 0, -120000, -120000}}}));

    const LedgerReportGrid quiet = LedgerReportGrid::forCategories(
        spec(Rows::categories, {}, Columns::classes, "2026-01-01", "2026-12-31"), rows, classes);
    EXPECT_EQ(quiet, (LedgerReportGrid{{"Total"}, {}, "Category", true}));
}

TEST_F(ReportGrid, EachCategoryColumnIsTheProfitAndLossOfItsRowsAlone) {
    // Months and classes interleaved as the ledger holds its rows, with refunds, income, transfers,
    // uncategorised deposits, rows outside the period and a class no longer loaded.
    const char* const names[] = {"Fuel", "Rent", "Income", "Transfer", nullptr};
    std::vector<LedgerTransaction> rows;
    // Remainders by 5, 7, 11, 3 and 4 mix the properties, so categories, kinds, months and classes
    // meet in many combinations while the data stays the same on each run. The last name is null
    // for uncategorised rows, and class 3 is not in the list of classes. Deposits come at i % 5 ==
    // 2, which is also the Income name.
    for (int i = 0; i < 300; ++i) {
        const K kind = i % 7 == 0 ? K::refund : (i % 5 == 2 ? K::deposit : K::purchase);
        char date[11];
        // Every eleventh row falls in December 2024, outside the period. The day is 1 + i * 13 %
        // 28, so 1 to 28, which exists in February too. Ten characters and the end mark fill the
        // buffer exactly.
        std::snprintf(date, sizeof date, "%s-%02d",
                      i % 11 == 0 ? "2024-12" : ("2025-0" + std::to_string(1 + i % 3)).c_str(), 1 + i * 13 % 28);
        rows.push_back(
            txn({100 + i * 37 % 5000, kind, names[i % 5] ? std::optional<std::string>(names[i % 5]) : std::nullopt,
                 date, "Payee", i % 4 == 0 ? std::nullopt : std::optional<std::int64_t>(1 + i % 3)}));
    }
    const std::vector<LedgerClass> classes = {{1, "Wohnung", true}, {2, "Auto", false}};
    // Works out a row's column on its own, without asking the grid, so the comparison isn't the
    // grid against itself. An empty class compares unequal to 1 and 2 and, like class 3, gives No
    // Class.
    const auto columnOf = [](const LedgerTransaction& t, Columns columns) -> std::string {
        if (columns == Columns::month) return t.date->substr(0, 7);
        return t.classID == 1 ? "Wohnung" : t.classID == 2 ? "Auto" : "No Class";
    };
    for (Columns columns : {Columns::month, Columns::classes}) {
        const LedgerReportGrid grid = LedgerReportGrid::forCategories(
            spec(Rows::categories, {}, columns, "2025-01-01", "2025-03-31"), rows, classes);
        // Three months or three classes plus Total. The loop below indexes the first three columns
        // and leaves Total out, since no single row belongs to it alone.
        ASSERT_EQ(grid.columns.size(), 4u);
        for (std::size_t c = 0; c < 3; ++c) {
            std::vector<LedgerTransaction> alone;
            for (const LedgerTransaction& t : rows)
                if (columnOf(t, columns) == grid.columns[c]) alone.push_back(t);
            // A profit and loss over one column's rows is the reference. That holds here because
            // the data has no card payment credits to pair; with them, a split by column could
            // part a credit from its payment, which the next test covers.
            const LedgerProfitLoss statement(alone, "2025-01-01", "2025-03-31");
            std::map<std::string, std::int64_t> expected;
            for (const LedgerProfitLoss::Line& line : statement.revenue) expected["Revenue: " + line.name] = line.cents;
            for (const LedgerProfitLoss::Line& line : statement.expenses)
                expected["Expense: " + line.name] = -line.cents;
            std::map<std::string, std::int64_t> shown;
            // A grid row has a cell in every column, while the statement lists just the lines that
            // have rows. Zero cells are skipped unless the statement has such a line too, so a sum
            // that cancels to zero still counts as shown.
            for (const LedgerReportGrid::Row& row : grid.rows)
                if (row.cents[c] != 0 || expected.count(row.label)) shown[row.label] = row.cents[c];
            EXPECT_EQ(shown, expected) << "column " << grid.columns[c];
        }
    }
}

TEST_F(ReportGrid, CategoryColumnsLeaveOutCardPaymentCreditsPairedAnywhereInTheLedger) {
    // Imported "payment received" credits against the bank's payment lines: a pair counts in no
    // column, even with its payment in another month, another class or before the period.
    const auto credit = [](const std::string& date, std::optional<std::int64_t> classID) {
        LedgerTransaction t = txn({52000, K::deposit, std::nullopt, date, "AUTOPAY PAYMENT - THANK YOU", classID});
        t.bankImport = BankImport{1, 2, date, t.merchant, 52000, std::nullopt};
        return t;
    };
    const auto bankPayment = [](const std::string& date, std::optional<std::int64_t> classID) {
        LedgerTransaction t = txn({52000, K::payment, std::nullopt, date, "Kreditkarte Zahlung", classID});
        t.statement = true;
        t.bank = true;
        t.account = "Girokonto";
        return t;
    };
    // Two credits have a payment three days before: 30 December for 2 January, and 30 January for
    // 2 February. The credit of 20 March has none within four days and stays.
    const std::vector<LedgerTransaction> rows = {
        bankPayment("2024-12-30", 1),
        credit("2025-01-02", 1),
        txn({4550, K::purchase, "Fuel", "2025-01-14", "Aral", 2}),
        bankPayment("2025-01-30", 2),
        credit("2025-02-02", 1),
        credit("2025-03-20", std::nullopt),
        txn({700, K::deposit, std::nullopt, "2025-03-21", "Zinsen", 2}),
    };
    const std::vector<LedgerClass> classes = {{1, "Wohnung", true}, {2, "Auto", false}};
    const LedgerReportGrid byMonth = LedgerReportGrid::forCategories(
        spec(Rows::categories, {}, Columns::month, "2025-01-01", "2025-03-31"), rows, classes);
    // March is 52000 + 700 = 52700. If pairs were sought within each column, the January credit
    // would miss its payment in December and show up as 52000 of revenue.
    EXPECT_EQ(labelled(byMonth),
              (Labelled{{"Revenue: Uncategorized", {0, 0, 52700, 52700}}, {"Expense: Fuel", {-4550, 0, 0, -4550}}}));
    const LedgerReportGrid byClass = LedgerReportGrid::forCategories(
        spec(Rows::categories, {}, Columns::classes, "2025-01-01", "2025-03-31"), rows, classes);
    EXPECT_EQ(byClass.columns, (std::vector<std::string>{"Auto", "No Class", "Wohnung", "Total"}));
    // The paired February credit has class 1 and its payment class 2, yet Wohnung stays at 0. What
    // is left is the 700 deposit under Auto and the unpaired credit under No Class.
    EXPECT_EQ(labelled(byClass),
              (Labelled{{"Revenue: Uncategorized", {700, 52000, 0, 52700}}, {"Expense: Fuel", {-4550, 0, 0, -4550}}}));
}

// What was paid: a bill counts once a line paid it (on the day it was paid) or it was marked paid,
// never while it is still owed, as the calendar and the aged bills see it.
TEST_F(ReportGrid, PayeesOfWhatWasPaidLeaveTheBillsStillOwed) {
    const auto bill = [](std::int64_t document, std::int64_t cents, const char* vendor) {
        LedgerTransaction t = txn({cents, K::bill, "Utilities", "2025-03-04", vendor});
        t.documentID = document;
        t.due = std::string("2025-03-20");
        return t;
    };
    LedgerTransaction paidByLine = bill(3, 5000, "Harbor Electric");
    // Paid by a line on 2 April, this bill counts without an entry in the states, and in April
    // rather than in March, the month of its date.
    paidByLine.paidDate = std::string("2025-04-02");
    const std::vector<LedgerTransaction> rows = {bill(1, 34000, "Oakline"), bill(2, 61200, "Meridian"), paidByLine,
                                                 txn({1200, K::purchase, "Groceries", "2025-03-05", "Rewe"})};
    const LedgerReportChoices months = spec(Rows::payees, {}, Columns::month, "2025-03-01", "2025-04-30");
    std::map<EventKey, EventState> states;
    states[{2, "2025-03-20"}] = EventState(EventStatus::completed);
    states[{1, "2025-03-20"}] = EventState(EventStatus::acknowledged);
    // Only the completed state makes document 2 paid; document 1 was merely acknowledged, so it is
    // still owed and Oakline's 34000 gets no row.
    const std::set<std::int64_t> paid = LedgerReportGrid::paidBillDocuments(states);
    EXPECT_EQ(paid, (std::set<std::int64_t>{2}));
    EXPECT_EQ(
        labelled(LedgerReportGrid::forPayees(months, rows, EntityResolver({}, {}, {}), &paid)),
        (Labelled{{"Meridian", {61200, 0, 61200}}, {"Harbor Electric", {0, 5000, 5000}}, {"Rewe", {1200, 0, 1200}}}));
}

TEST_F(ReportGrid, PayeesAreGroupedByTheResolver) {
    // The person merged the two spellings of the supermarket.
    const EntityResolver resolver(
        {{"REWE Markt GmbH", 3}, {"Rewe", 1}},
        {EntityDecision::ordered(EntityName::key("REWE Markt GmbH"), EntityName::key("Rewe"), true)}, {});
    // Its text differs from both spellings, and it joins the supermarket because the number after
    // the name is ignored.
    LedgerTransaction statementLine = txn({2000, K::purchase, "Groceries", "2025-03-28", "Rewe 0815"});
    statementLine.statement = true;
    std::vector<LedgerTransaction> rows = {
        txn({4599, K::purchase, "Groceries", "2025-03-02", "REWE Markt GmbH"}),
        txn({1200, K::purchase, "Groceries", "2025-04-11", "Rewe"}),
        statementLine,
        txn({1500, K::refund, "Groceries", "2025-04-12", "Rewe"}),
        txn({800, K::purchase, "Lunch", "2025-03-05", "Caf\u00e9 Z\u00fcrich"}),
        txn({800, K::purchase, "Lunch", "2025-04-05", "CAF\u00c9 Z\u00dcRICH"}),
        txn({1600, K::purchase, std::nullopt, "2025-04-05", "Aral"}),
    };
    // March for the supermarket is 4599 + 2000 = 6599. April is 1200 - 1500 = -300, so a payee's
    // cell may fall below zero when refunds exceed purchases, and the total is 6299. The two cafés
    // differ only in letter case and need no decision to be one payee.
    const LedgerReportGrid grid =
        LedgerReportGrid::forPayees(spec(Rows::payees, {}, Columns::month, "2025-03-01", "2025-04-30"), rows, resolver);
    EXPECT_EQ(grid.columns, (std::vector<std::string>{"2025-03", "2025-04", "Total"}));
    // A statement line names its payee only when no other line of the payee does; equal sums go by label.
    EXPECT_EQ(labelled(grid), (Labelled{{"REWE Markt GmbH", {6599, -300, 6299}},
                                        {"Aral", {0, 1600, 1600}},
                                        {"CAF\u00c9 Z\u00dcRICH", {800, 800, 1600}}}));
    EXPECT_EQ(grid.heading, "Payee");
    EXPECT_TRUE(grid.showsTotal);

    const LedgerReportGrid byClass = LedgerReportGrid::forPayees(
        spec(Rows::payees, {}, Columns::classes, "2025-03-01", "2025-04-30"), rows, resolver);
    EXPECT_EQ(byClass.columns, (std::vector<std::string>{"Total"}));
    EXPECT_EQ(byClass.rows.front(), (LedgerReportGrid::Row{"REWE Markt GmbH", {6299}}));
}

TEST_F(ReportGrid, PayeeRowsCountSpendingOnceAndOnlyCategorisedRefunds) {
    struct Case {
        const char* what;
        std::vector<Txn> extra;
        Cents cafe;
    };
    // Each case adds its extra rows to the same purchase of 1000, which either lowers it to 700 or
    // leaves no trace. A refund has to belong to a spending category to be taken off, so one
    // without a category or filed as income doesn't count.
    const std::vector<Case> cases = {
        {"a categorised refund lowers the payee", {{300, K::refund, "Groceries"}}, {700}},
        {"an uncategorised refund is left out", {{300, K::refund, std::nullopt}}, {1000}},
        {"a refund as income is left out in any case", {{300, K::refund, "INCOME"}}, {1000}},
        {"a transfer is left out in any case", {{300, K::purchase, "transfer"}, {300, K::refund, "Transfer"}}, {1000}},
        {"an uncategorised card payment is left out", {{300, K::payment, std::nullopt}}, {1000}},
        {"days outside the period are left out", {{300, K::purchase, "Lunch", "2025-02-28"}}, {1000}},
    };
    for (const Case& c : cases) {
        std::vector<LedgerTransaction> rows = {txn({1000, K::purchase, "Lunch"})};
        for (const Txn& extra : c.extra) rows.push_back(txn(extra));
        const LedgerReportGrid grid = LedgerReportGrid::forPayees(
            spec(Rows::payees, {}, Columns::total, "2025-03-01", "2025-03-31"), rows, noEntities());
        EXPECT_EQ(labelled(grid), (Labelled{{"Caf\u00e9 Z\u00fcrich", c.cafe}})) << c.what;
    }
    // A statement line a receipt already counts is counted once, through the receipt; the receipt's
    // merchant carries over to later lines of the same statement text and names the payee.
    LedgerTransaction receipt = txn({1000, K::purchase, "Lunch"});
    receipt.documentID = 41;
    LedgerTransaction matched = txn({1000, K::purchase, "Lunch", "2025-03-11", "SUMUP *CAFE ZURICH 4411"});
    matched.statement = true;
    matched.matchedDocument = 41;
    // Not matched to any receipt, and with 4419 in place of 4411 at the end. It still takes the
    // café's name, since the differing digits don't count, which gives 1000 + 450 = 1450.
    LedgerTransaction later = txn({450, K::purchase, "Lunch", "2025-03-25", "SUMUP *CAFE ZURICH 4419"});
    later.statement = true;
    const LedgerReportGrid grid = LedgerReportGrid::forPayees(
        spec(Rows::payees, {}, Columns::total, "2025-03-01", "2025-03-31"), {receipt, matched, later}, noEntities());
    EXPECT_EQ(labelled(grid), (Labelled{{"Caf\u00e9 Z\u00fcrich", {1450}}}));
}

TEST_F(ReportGrid, CSVRowsEndWithTheTotalsOnlyWhenShown) {
    LedgerReportGrid grid{
        {"2025", "2026", "Total"}, {{"Miete", {-1234, 5, -1229}}, {"Strom", {0, 100, 100}}}, "Category", true};
    EXPECT_EQ(grid.csvRows(), (std::vector<std::vector<std::string>>{{"Miete", "-12.34", "0.05", "-12.29"},
                                                                     {"Strom", "0.00", "1.00", "1.00"},
                                                                     {"Total", "-12.34", "1.05", "-11.29"}}));
    grid.showsTotal = false;
    EXPECT_EQ(grid.csvRows().size(), 2u);
}

TEST_F(ReportGrid, SumsBeyondSixtyFourBitsFailPlainly) {
    const std::string tooLarge = "The amounts are too large.";
    const LedgerReportChoices accounts =
        spec(Rows::accounts, {A::asset, A::revenue}, Columns::month, "2025-01-01", "2025-02-28");
    // One cell, the total column and the column totals each overflow on their own.
    EXPECT_EQ(failure([&] {
                  // Both entries are in January, so a single cell would have to hold huge twice.
                  LedgerReportGrid::forAccounts(accounts,
                                                {entry("2025-01-02", {{1, huge, 0}, {4, 0, huge}}),
                                                 entry("2025-01-03", {{1, huge, 0}, {4, 0, huge}})},
                                                chart());
              }),
              tooLarge);
    EXPECT_EQ(failure([&] {
                  // One entry in each month: the cells fit, and the sum across the row for the
                  // Total column is what overflows.
                  LedgerReportGrid::forAccounts(accounts,
                                                {entry("2025-01-02", {{1, huge, 0}, {4, 0, huge}}),
                                                 entry("2025-02-03", {{1, huge, 0}, {4, 0, huge}})},
                                                chart());
              }),
              tooLarge);
    // Both accounts are credited, so Sales and Advertising each show huge in the same column. Each
    // cell fits and the grid is built; the sum down the column fails only when totals are asked
    // for.
    const LedgerReportGrid apart = LedgerReportGrid::forAccounts(
        spec(Rows::accounts, {A::revenue, A::expense}, Columns::month, "2025-01-01", "2025-01-31"),
        {entry("2025-01-02", {{1, 0, 0}, {4, 0, huge}, {5, 0, huge}})}, chart());
    EXPECT_EQ(failure([&] { apart.columnTotals(); }), tooLarge);
    // Writing the CSV needs the column totals, so it fails in the same way instead of giving rows
    // with a wrong last line.
    EXPECT_EQ(failure([&] { apart.csvRows(); }), tooLarge);

    const LedgerReportChoices payees = spec(Rows::payees, {}, Columns::total, "2025-03-01", "2025-03-31");
    EXPECT_EQ(failure([&] {
                  LedgerReportGrid::forPayees(
                      payees, {txn({huge, K::purchase, "Lunch"}), txn({huge, K::purchase, "Lunch"})}, noEntities());
              }),
              tooLarge);
    // The lowest 64-bit value has no positive counterpart, so taking this refund off the payee's
    // spending can't be represented, although it is a single row.
    EXPECT_EQ(failure([&] {
                  LedgerReportGrid::forPayees(
                      payees, {txn({std::numeric_limits<std::int64_t>::min(), K::refund, "Groceries"})}, noEntities());
              }),
              tooLarge);
    EXPECT_EQ(failure([&] {
                  LedgerReportGrid::forCategories(
                      spec(Rows::categories, {}, Columns::total, "2025-03-01", "2025-03-31"),
                      {txn({huge, K::purchase, "Rent"}), txn({huge, K::purchase, "Rent"})}, {});
              }),
              tooLarge);
}

} // namespace
} // namespace qor::test
