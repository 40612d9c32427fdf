/*
 * Checks recurring journal entries, from the run dates a schedule yields to the posted entries,
 * and then the CSV export of the journal. The schedule tests need no store, because an entry works
 * out its dates from its start, frequency and end alone. The store tests save entries, list what
 * is due by a day, post it, and read the run counter that decides the next date. Their journal
 * lines must name accounts found by code, since posting checks the accounts.
 */
#include "testing/BooksTestSupport.h"

#include "base/HomeCurrency.h"
#include "store/books/ChartOfAccountsStore.h"
#include "store/books/JournalStore.h"
#include "store/books/RecurringEntryStore.h"

namespace qor::test {
namespace {

using RecurringTest = BooksTest;
using ExportTest = BooksTest;

// Builds a balanced entry with no runs behind it. Account ids 1 and 2 are enough for date
// arithmetic; tests that save the entry replace the lines with looked-up accounts.
RecurringEntry monthly(const std::string& start, std::optional<std::string> end = std::nullopt) {
    return {0, "Insurance", RecurringFrequency::monthly, start, std::move(end), {{1, 100, 0}, {2, 0, 100}}, true, 0};
}

// Run numbers count from 0, the start date itself. A run without a date shows as "none", so one
// list can cover both the dates and the point where the schedule stops.
std::vector<std::string> runDates(const RecurringEntry& entry, int count) {
    std::vector<std::string> dates;
    for (int n = 0; n < count; ++n) dates.push_back(entry.runDate(n).value_or("none"));
    return dates;
}

TEST(RecurringSchedule, RunsCountFromTheStartAndClampMonthEnds) {
    EXPECT_EQ(runDates(monthly("2025-01-31"), 4),
              (std::vector<std::string>{"2025-01-31", "2025-02-28", "2025-03-31", "2025-04-30"}));
    EXPECT_EQ(monthly("2024-01-31").runDate(1), "2024-02-29");
    RecurringEntry yearly = monthly("2024-02-29");
    yearly.frequency = RecurringFrequency::yearly;
    EXPECT_EQ(runDates(yearly, 5),
              (std::vector<std::string>{"2024-02-29", "2025-02-28", "2026-02-28", "2027-02-28", "2028-02-29"}));
    // Each run is reckoned from the start, not from the run before it. After February is clamped
    // to the 28th, May is back on the 31st; stepping from the clamped day would have given 28 May.
    RecurringEntry quarterly = monthly("2024-08-31");
    quarterly.frequency = RecurringFrequency::quarterly;
    EXPECT_EQ(runDates(quarterly, 4),
              (std::vector<std::string>{"2024-08-31", "2024-11-30", "2025-02-28", "2025-05-31"}));
    // The end date is inclusive: the run on 15 January still happens, and the one on the 22nd does
    // not.
    RecurringEntry weekly = monthly("2025-01-01", std::string("2025-01-15"));
    weekly.frequency = RecurringFrequency::weekly;
    EXPECT_EQ(runDates(weekly, 4), (std::vector<std::string>{"2025-01-01", "2025-01-08", "2025-01-15", "none"}));
    // A start day past its month's end rolls over: February 2026 has 28 days, so the 30th becomes
    // 2 March. Text that is no date gives no run at all.
    EXPECT_EQ(monthly("2026-02-30").runDate(0), "2026-03-02");
    EXPECT_EQ(monthly("garbage").runDate(0), std::nullopt);
    // A run is due on its own day: by 15 February two runs are due, by the 14th just the one of 15
    // January.
    EXPECT_EQ(monthly("2025-01-15").dueDates("2025-02-15", 60).size(), 2u);
    EXPECT_EQ(monthly("2025-01-15").dueDates("2025-02-14", 60).size(), 1u);
    EXPECT_EQ(title(RecurringFrequency::quarterly), "Quarterly");
    EXPECT_EQ(recurringFrequency("fortnightly"), RecurringFrequency::monthly);
    // Segments that don't parse, here the empty one and "x:1", are dropped without failing the
    // lines around them.
    EXPECT_EQ(linesFromText("12:150000:0;;3:0:150000;x:1"),
              (std::vector<JournalLine>{{12, 150000, 0}, {3, 0, 150000}}));
    EXPECT_TRUE(linesFromText("").empty());
}

TEST_F(RecurringTest, DueRunsPostSixtyAtATimeInNameOrder) {
    RecurringEntry old = monthly("2017-01-15");
    old.name = "Bank";
    old.lines = {{account("6060"), 100, 0}, {account("1000"), 0, 100}};
    const std::int64_t bank = store->recurring().saveRecurringEntry(old);
    RecurringEntry apple = monthly("2025-05-15");
    apple.name = " apple\n";
    apple.lines = old.lines;
    store->recurring().saveRecurringEntry(apple);
    // Bank is far behind, so it is cut off at 60 runs: January 2017 plus 59 months is December
    // 2021. With the single run of apple that makes 61.
    const auto due = store->recurring().dueRecurringRuns("2025-05-15");
    ASSERT_EQ(due.size(), 61u);
    EXPECT_EQ(due.front().date, "2017-01-15");
    EXPECT_EQ(due[59].date, "2021-12-15");
    EXPECT_EQ(due.back().entry.name, "apple");
    const auto [posted, passed] = store->recurring().postDueRecurringRuns("2025-05-15");
    EXPECT_EQ(posted, 61);
    EXPECT_TRUE(passed.empty());
    EXPECT_EQ(store->journal().journalEntries().size(), 61u);
    // January 2017 to May 2025 holds 101 monthly runs; 60 are posted, which leaves 41.
    EXPECT_EQ(store->recurring().dueRecurringRuns("2025-05-15").size(), 41u);
    EXPECT_EQ(store->recurring().recurringEntries()[1].runs, 60);
    // After 60 runs the next date is January 2022. Skipping advances the counter without posting,
    // so the next is February.
    store->recurring().skipRecurringRun(bank);
    EXPECT_EQ(store->recurring().recurringEntries()[1].nextDate(), "2022-02-15");
    // A run that can't post, here for an inactive account, is reported by its entry's name and
    // doesn't surface as an exception.
    store->chart().setAccountActive(account("6060"), false);
    const auto [none, names] = store->recurring().postDueRecurringRuns("2025-05-15");
    EXPECT_EQ(none, 0);
    EXPECT_EQ(names, std::vector<std::string>{"Bank"});
    store->recurring().setRecurringEntryActive(bank, false);
    EXPECT_TRUE(store->recurring().dueRecurringRuns("2025-05-15").empty());
}

TEST_F(RecurringTest, SavingChecksTheTemplate) {
    RecurringEntry entry = monthly("2025-01-31", std::string("2025-01-30"));
    entry.lines = {{account("6060"), 100, 0}, {account("1000"), 0, 100}};
    // Each check is reached with the earlier fault mended, so each message belongs to one cause.
    // The final check shows that none of the refused saves left a row.
    EXPECT_EQ(failureText([&] { store->recurring().saveRecurringEntry(entry); }),
              "The end date is before the first run.");
    entry.end.reset();
    entry.name = " ";
    EXPECT_EQ(failureText([&] { store->recurring().saveRecurringEntry(entry); }), "A recurring entry needs a name.");
    entry.name = "Rent";
    entry.lines[1].credit = 99;
    EXPECT_EQ(failureText([&] { store->recurring().saveRecurringEntry(entry); }),
              "Debits (100) and credits (99) don't balance.");
    EXPECT_TRUE(store->recurring().recurringEntries().empty());
}

TEST_F(ExportTest, JournalCSVFormatsAmountsAndGuardsCells) {
    // Amounts are written in the home currency's format, so the code is pinned here and cleared at
    // the end, lest it carry over into other tests.
    HomeCurrency::setCachedCode("USD");
    post("2026-03-15", "=HYPERLINK(\"x\")", "6110", "1000", 150000);
    post("2026-03-16", "Rent, March", "6110", "1000", 5);
    // The upper bound includes its own day, so the entry of the 15th is exported and that of the
    // 16th is not. The leading "=" gets an apostrophe so that a spreadsheet shows it as text, and
    // 150000 cents are written as 1500.00.
    EXPECT_EQ(store->journal().journalCSV(std::nullopt, std::string("2026-03-15")),
              "Entry,Date,Description,Account Code,Account,Debit,Credit\n"
              "1,2026-03-15,\"'=HYPERLINK(\"\"x\"\")\",6110,Rent - Business Property,1500.00,\n"
              "1,2026-03-15,\"'=HYPERLINK(\"\"x\"\")\",1000,Checking Account,,1500.00\n");
    EXPECT_NE(store->journal().journalCSV().find("\"Rent, March\""), std::string::npos);
    EXPECT_EQ(store->journal().journalCSV(std::string("2027-01-01")),
              "Entry,Date,Description,Account Code,Account,Debit,Credit\n");
    HomeCurrency::setCachedCode(std::nullopt);
}

} // namespace
} // namespace qor::test
