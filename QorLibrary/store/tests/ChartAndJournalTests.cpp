/*
 * Checks the chart of accounts, the journal and the ledger reports against a real database, from
 * adding an account through posting and reversing to the figures of a report. The three suites
 * share one fixture, whose helpers turn account codes into ids and post two-line entries. Expected
 * figures are worked out by hand or by separate SQL over the same rows. Tests that alter posted
 * rows or the event log go around the store on purpose. They put the books right before they end,
 * or drop the store, because the fixture's closing check would otherwise meet the damage.
 */
#include "testing/BooksTestSupport.h"
#include "store/books/ChartOfAccountsStore.h"
#include "store/books/JournalStore.h"
#include "store/books/LedgerReportStore.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <tuple>

namespace qor::test {
namespace {

using ChartTest = BooksTest;
using JournalTest = BooksTest;
using ReportsTest = BooksTest;

// Keeps the order of the accounts, so a position found in the codes is also the position in the
// accounts.
std::vector<std::string> codes(const std::vector<LedgerAccount>& accounts) {
    std::vector<std::string> out;
    for (const LedgerAccount& a : accounts) out.push_back(a.code);
    return out;
}

TEST_F(ChartTest, NewLibraryHasTheSeededChartWithTransfersInTransit) {
    const std::vector<LedgerAccount> accounts = store->chart().accounts();
    ASSERT_EQ(accounts.size(), 63u);
    EXPECT_EQ(accounts.front().code, "1000");
    EXPECT_EQ(accounts.back().code, "6900");
    const auto list = codes(accounts);
    // The neighbours 1300 and 1400 show that the chart is listed by code.
    const auto at1350 = std::find(list.begin(), list.end(), "1350") - list.begin();
    EXPECT_EQ(list[at1350 - 1], "1300");
    EXPECT_EQ(list[at1350 + 1], "1400");
    EXPECT_EQ(accounts[at1350].name, "Transfers in Transit");
    EXPECT_EQ(accounts[at1350].cashFlow, CashFlowSection::operating);
    EXPECT_EQ(scalar(store->database(), "SELECT account_id FROM categories WHERE name = 'Transfer'"), account("1350"));
    const LedgerAccount equity =
        *std::find_if(accounts.begin(), accounts.end(), [](const LedgerAccount& a) { return a.code == "3000"; });
    EXPECT_EQ(equity.name, "Owner's Equity");
    EXPECT_EQ(equity.cashFlow, CashFlowSection::financing);
    // current is an optional, so this asks that it has no value: equity is neither current nor
    // long-term.
    EXPECT_FALSE(equity.current);
}

TEST_F(ChartTest, AddingTrimsChecksAndClassifies) {
    // The code and the name are stored trimmed, which is why plain 6300 is refused as taken on the
    // next call.
    const std::int64_t freight = store->chart().addAccount("  6300 ", "\tFreight Out  ", AccountType::expense);
    EXPECT_EQ(failureText([&] { store->chart().addAccount("6300", "Again", AccountType::expense); }),
              "Account code 6300 is taken.");
    EXPECT_EQ(failureText([&] { store->chart().addAccount(" ", "Name", AccountType::expense); }),
              "An account needs a code and a name.");
    // Codes are unique as text, so 06300 may stand beside 6300 although both read as the same
    // number.
    store->chart().addAccount("06300", "Freight Again", AccountType::expense);
    store->chart().addAccount("A1", "Letters", AccountType::asset);
    // Only the code and the type go into addAccount. The section and the current flag are what the
    // store must derive from them: asset 1095 becomes current cash, while asset 1450 becomes
    // operating and not current.
    struct Case {
        const char* code;
        AccountType type;
        std::optional<CashFlowSection> section;
        std::optional<bool> current;
    };
    // The accounts are added first and compared in a second loop, so that one reading of the chart
    // serves both the order and the classification.
    for (const Case& c : {Case{"1095", AccountType::asset, CashFlowSection::cash, true},
                          Case{"1450", AccountType::asset, CashFlowSection::operating, false},
                          Case{"2650", AccountType::liability, CashFlowSection::financing, false},
                          Case{"2750", AccountType::liability, CashFlowSection::financing, true},
                          Case{"3500", AccountType::equity, CashFlowSection::financing, std::nullopt},
                          Case{"6500", AccountType::expense, std::nullopt, std::nullopt}})
        store->chart().addAccount(c.code, "Test " + std::string(c.code), c.type);
    const auto accounts = store->chart().accounts();
    const auto list = codes(accounts);
    // Codes sort by their integer value first, and A1 has no leading digits, so it counts as 0 and
    // comes before 1000.
    EXPECT_EQ(list.front(), "A1");
    const auto at = std::find(list.begin(), list.end(), "6300");
    // Same integer, then text order: the leading zero sorts first.
    EXPECT_EQ(*(at - 1), "06300");
    EXPECT_EQ(accounts[at - list.begin()].name, "Freight Out");
    EXPECT_EQ(accounts[at - list.begin()].id, freight);
    for (const Case& c : {Case{"1095", AccountType::asset, CashFlowSection::cash, true},
                          Case{"1450", AccountType::asset, CashFlowSection::operating, false},
                          Case{"2650", AccountType::liability, CashFlowSection::financing, false},
                          Case{"2750", AccountType::liability, CashFlowSection::financing, true},
                          Case{"3500", AccountType::equity, CashFlowSection::financing, std::nullopt},
                          Case{"6500", AccountType::expense, std::nullopt, std::nullopt}}) {
        // The position among the codes picks the account, which works because both lists have the
        // same order.
        const LedgerAccount& a = accounts[std::find(list.begin(), list.end(), c.code) - list.begin()];
        EXPECT_EQ(a.cashFlow, c.section) << c.code;
        // No value means the flag doesn't apply, as for equity and expenses; that differs from
        // false, which means long-term.
        EXPECT_EQ(a.current, c.current) << c.code;
    }
}

TEST_F(ChartTest, RenameActivateAndCategoryMap) {
    // A name of blanks is empty once trimmed and is refused, so the account keeps its old name.
    EXPECT_EQ(failureText([&] { store->chart().renameAccount(account("1000"), " \t"); }), "An account needs a name.");
    store->chart().renameAccount(account("1000"), "  Main Checking ");
    // An inactive account stays in the chart at its usual place, second here, so that its past
    // entries can still be shown.
    store->chart().setAccountActive(account("1010"), false);
    const auto accounts = store->chart().accounts();
    EXPECT_EQ(accounts[0].name, "Main Checking");
    EXPECT_FALSE(accounts[1].active);
    const std::int64_t other = scalar(store->database(), "SELECT id FROM categories WHERE name = 'Other'");
    EXPECT_EQ(store->chart().categoryAccounts().at(other), account("6900"));
    // No account removes the category from the map, so a lookup must expect it to be absent.
    store->chart().setCategoryAccount(other, std::nullopt);
    EXPECT_FALSE(store->chart().categoryAccounts().count(other));
}

// Each draft must be refused with its exact sentence, and at the end neither the journal nor the
// event log may hold a trace of it.
TEST_F(JournalTest, DraftsAreCheckedBeforeAnythingIsWritten) {
    const std::int64_t cash = account("1000"), rent = account("6110");
    struct Case {
        std::string date;
        std::vector<JournalLine> lines;
        std::string message;
    };
    // The order of the checks shows in the messages. A single line of 0 and 0 breaks two rules and
    // is told about the missing line first. 2026-02-30 has the right shape but is no day. Debits
    // of INT64_MAX and 1 would pass 64 bits, so they are reported as too large, not as out of
    // balance.
    const std::vector<Case> cases{
        {"2026-3-5", {{rent, 1, 0}, {cash, 0, 1}}, "Dates are yyyy-MM-dd."},
        {"2026-03-05T10:00", {{rent, 1, 0}, {cash, 0, 1}}, "Dates are yyyy-MM-dd."},
        {"2026-02-30", {{rent, 1, 0}, {cash, 0, 1}}, "Dates are yyyy-MM-dd."},
        {"2026-03-05", {{rent, 0, 0}}, "An entry needs two lines."},
        {"2026-03-05", {{rent, 0, 0}, {cash, 0, 0}}, "Each line takes a positive debit or credit, not both."},
        {"2026-03-05", {{rent, -5, 0}, {cash, 0, -5}}, "Each line takes a positive debit or credit, not both."},
        {"2026-03-05", {{rent, 5, 5}, {cash, 0, 5}}, "Each line takes a positive debit or credit, not both."},
        {"2026-03-05", {{rent, 500, 0}, {cash, 0, 400}}, "Debits (500) and credits (400) don't balance."},
        {"2026-03-05", {{rent, INT64_MAX, 0}, {rent, 1, 0}, {cash, 0, 1}}, "The amounts are too large."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failureText([&] { store->journal().postEntry(c.date, "Rent", c.lines); }), c.message) << c.date;
    EXPECT_EQ(failureText([&] {
                  store->journal().postEntry("2026-03-05", " \n ", {{rent, 1, 0}, {cash, 0, 1}});
              }),
              "An entry needs a description.");
    // Done after the table, whose cases need rent to be active in order to reach the other checks.
    store->chart().setAccountActive(rent, false);
    EXPECT_EQ(failureText([&] {
                  store->journal().postEntry("2026-03-05", "Rent", {{rent, 1, 0}, {cash, 0, 1}});
              }),
              "Every line needs an active account.");
    // An id that isn't in the chart gets the same sentence as an inactive account.
    EXPECT_EQ(failureText([&] {
                  store->journal().postEntry("2026-03-05", "Rent", {{999, 1, 0}, {cash, 0, 1}});
              }),
              "Every line needs an active account.");
    EXPECT_TRUE(store->journal().journalEntries().empty());
    // The custody event is written together with the entry, so a refused draft must leave no event
    // either.
    EXPECT_EQ(scalar(store->database(), "SELECT count(*) FROM custody_events WHERE type = 'ledger_entry'"), 0);
}

TEST_F(JournalTest, SplitEntryPostsAndReversesOnce) {
    // One debit of 500 against credits of 300 and 200: an entry may have more than two lines as
    // long as the sums agree.
    const std::int64_t id =
        store->journal().postEntry("2026-03-05", " Office chairs\n",
                                   {{account("6090"), 500, 0}, {account("1000"), 0, 300}, {account("2100"), 0, 200}});
    // Without a date the reversal takes the date of the entry it reverses, as checked below.
    const std::int64_t reversal = store->journal().reverseEntry(id);
    const auto entries = store->journal().journalEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].memo, "Office chairs");
    // The link is kept on the original entry, and it is what refuses a second reversal.
    EXPECT_EQ(entries[0].reversedBy, reversal);
    EXPECT_EQ(entries[1].memo, "Reversal of #" + std::to_string(id) + ": Office chairs");
    EXPECT_EQ(entries[1].date, "2026-03-05");
    // A line holds the account, the debit and the credit. The reversal swaps the two amounts, so
    // the debit of 500 becomes a credit of 500.
    EXPECT_EQ(entries[1].lines[0], (JournalLine{account("6090"), 0, 500}));
    EXPECT_EQ(failureText([&] { store->journal().reverseEntry(id); }), "That entry is already reversed.");
    EXPECT_EQ(failureText([&] { store->journal().reverseEntry(reversal); }),
              "A reversal can't be reversed; post a new entry instead.");
    EXPECT_EQ(failureText([&] { store->journal().reverseEntry(999); }), "That entry is not in the ledger.");
    // The date is malformed too, but the entry's state is checked first, so the message is about
    // the reversal.
    EXPECT_EQ(failureText([&] { store->journal().reverseEntry(id, "2026-3-9"); }), "That entry is already reversed.");
    // The entry and its reversal cancel out, and accounts with nothing left are omitted. Dates
    // compare as text, so 9999 lies after both entries.
    EXPECT_EQ(store->ledgerReports().trialBalance("9999").accounts.size(), 0u);
}

TEST_F(JournalTest, EntriesOfOneDayComeInPostingOrder) {
    // Posted first but dated last, so sorting by id alone would put it in the wrong place.
    post("2026-03-06", "Later", "6110", "1000", 10);
    post("2026-03-05", "First", "6110", "1000", 10);
    post("2026-03-05", "Second", "6110", "1000", 10);
    std::vector<std::string> memos;
    for (const JournalEntry& e : store->journal().journalEntries()) memos.push_back(e.memo);
    EXPECT_EQ(memos, (std::vector<std::string>{"First", "Second", "Later"}));
    // Without an end the range is open; the start day itself is included.
    EXPECT_EQ(store->journal().journalEntries("2026-03-06", std::nullopt).size(), 1u);
}

TEST_F(JournalTest, HistoryCheckListsAlteredEntries) {
    // The bar at the end of the memo makes the trick below work: 2026-03-15 with Rent| and
    // 2026-03-15|Rent with an empty memo both join to 2026-03-15|Rent|. The check must list the
    // entry even though its digest is unchanged.
    const std::int64_t rent = post("2026-03-15", "Rent|", "6110", "1000", 150000);
    const std::int64_t fee = post("2026-03-16", "Fee", "6210", "1000", 500);
    const std::int64_t kept = post("2026-03-17", "Kept", "6210", "1000", 700);
    EXPECT_EQ(store->journal().ledgerHistoryMismatches(), std::vector<std::int64_t>{});
    // Moving text between the date and the memo leaves the digest text as it was.
    tamper("UPDATE journal_entries SET date = '2026-03-15|Rent', memo = '' WHERE id = ?1", {rent});
    // Changing one amount by a cent changes the digest, so this entry no longer matches the one
    // recorded when it was posted.
    tamper("UPDATE journal_lines SET debit = 499 WHERE entry_id = ?1 AND ord = 0", {fee});
    EXPECT_EQ(store->journal().ledgerHistoryMismatches(), (std::vector<std::int64_t>{rent, fee}));
    // The lines go before the entries they belong to.
    tamper("DELETE FROM journal_lines WHERE entry_id IN (?1, ?2)", {rent, fee});
    tamper("DELETE FROM journal_entries WHERE id IN (?1, ?2)", {rent, fee});
    // The check goes through the entries that still exist, so deleted ones aren't listed.
    EXPECT_EQ(store->journal().ledgerHistoryMismatches(), std::vector<std::int64_t>{});
    // The link to a document is covered as well, not just the date, the memo and the lines.
    tamper("UPDATE journal_entries SET document_id = 5 WHERE id = ?1", {kept});
    EXPECT_EQ(store->journal().ledgerHistoryMismatches(), std::vector<std::int64_t>{kept});
    // Puts the link back, so that the entry matches its recorded digest again.
    tamper("UPDATE journal_entries SET document_id = NULL WHERE id = ?1", {kept});
}

// The log's payloads are read whatever their JSON spelling; a payload that names no entry or is no
// JSON leaves the entry's earlier event in force.
TEST_F(JournalTest, HistoryCheckReadsEveryPayloadSpelling) {
    // listed says whether the entry must be reported once the payload is the newest event in the
    // log.
    struct Case {
        const char* payload; // {e} is the entry's id, {d} its recorded digest
        bool listed;
    };
    // The unlisted cases either match the entry or are passed over, like the empty payload and the
    // one with trailing text, so that the digest recorded at posting still counts. The listed ones
    // name the entry but don't fit it: no digest, a digest with an extra 0 in front, a repeated
    // digest ending in 0, or a reversal the entry doesn't have.
    const std::vector<Case> cases = {
        {R"({"entry":"{e}","sha256":"{d}"})", false},
        {"{ \"sha256\" : \"{d}\" ,\n\t\"entry\" : \"{e}\" }", false},
        {R"({"entry":"+{e}","sha256":"{d}","note":"Caf\u00e9 \"M\u00fcller\""})", false},
        {R"({"entry":"{e}","sha256":"{d}","reverses":7})", false},
        {"{\"entry\":\"{e}\",\"sha256\":\"{d}\",\"memo\":\"Stra\xC3\x9F"
         "e\"}",
         false},
        {R"({"entry":"{e}","sha256":"{d}"} trailing)", false},
        {R"({"entry":"{e}","sha256":"{d}","entry":"x"})", false},
        {"", false},
        {R"({"entry":"{e}"})", true},
        {R"({"entry":"{e}","sha256":"0{d}"})", true},
        {R"({"entry":"{e}","sha256":"{d}","sha256":"0"})", true},
        {R"({"entry":"{e}","sha256":"{d}","reverses":"{e}"})", true},
    };
    // The search goes on behind the inserted value, so a value that contains the key can't be
    // replaced again without end.
    const auto replaced = [](std::string text, const std::string& key, const std::string& value) {
        for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
            text.replace(at, key.size(), value);
        return text;
    };
    std::vector<std::int64_t> listed;
    std::vector<std::string> restoring;
    // Writes straight into the log, after the event that posting made, so the new row is the later
    // one for its entry. The fixed hash will do here, since the check under test reads the
    // payload.
    const auto append = [&](const std::string& payload) {
        store->database().withConnection([&](const SQLConnection& c) {
            c.execute("INSERT INTO custody_events (type, created_at, payload, hash) VALUES ('ledger_entry', '', ?1, "
                      "x'00')",
                      {payload});
        });
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Days run from 10 to 21, one per case, so the newest entry is also the last in the
        // journal and back() below finds it.
        const std::int64_t id = post("2026-03-" + std::to_string(10 + i), "Case " + std::to_string(i), "6110", "1000",
                                     100 + std::int64_t(i));
        const std::string digest = store->journal().journalEntries().back().digest();
        append(replaced(replaced(cases[i].payload, "{e}", std::to_string(id)), "{d}", digest));
        // Keeps a plain, correct event for each entry, to be written once the check has been made.
        restoring.push_back(R"({"entry":")" + std::to_string(id) + R"(","sha256":")" + digest + R"("})");
        if (cases[i].listed) listed.push_back(id);
    }
    EXPECT_EQ(store->journal().ledgerHistoryMismatches(), listed);
    // The newest event counts, so these make the entries agree with the log again.
    for (const std::string& payload : restoring) append(payload);
}

// Every slice of the journal, newest first, whichever end of it the page is nearer.
TEST_F(JournalTest, JournalPagesSliceFromEitherEnd) {
    std::vector<std::int64_t> ids;
    // Every third entry, 9 of 25, is dated a day earlier, so the order by date differs from the
    // order of posting.
    for (int i = 0; i < 25; ++i) ids.push_back(post(i % 3 ? "2026-01-10" : "2026-01-09", "Rent", "6110", "1000", 100));
    // Reverses the entries at 0, 5, 10 and 15. The journal then holds 29 entries, 4 of them
    // reversed; the reversals themselves count as not reversed.
    for (int i = 0; i < 4; ++i) store->journal().reverseEntry(ids[std::size_t(i) * 5], "2026-02-01");
    for (const std::optional<bool> reversed :
         {std::optional<bool>(), std::optional<bool>(true), std::optional(false)}) {
        // The journal comes oldest first, so inserting each id at the front gives the newest-first
        // order of the pages.
        std::vector<std::int64_t> newest;
        for (const JournalEntry& entry : store->journal().journalEntries())
            if (!reversed || entry.reversedBy.has_value() == *reversed) newest.insert(newest.begin(), entry.id);
        const auto matching = static_cast<std::int64_t>(newest.size());
        // Offsets fall near both ends, on the end and past it. With the 4 reversed entries,
        // matching - 10 is -6, so negative offsets are met there too.
        for (const auto& [limit, offset] : std::vector<std::pair<std::int64_t, std::int64_t>>{{10, 0},
                                                                                              {10, 10},
                                                                                              {10, 14},
                                                                                              {10, 20},
                                                                                              {10, matching - 10},
                                                                                              {10, matching - 3},
                                                                                              {10, matching},
                                                                                              {10, matching + 5},
                                                                                              {50, 0},
                                                                                              {50, 1},
                                                                                              {0, matching - 1},
                                                                                              {-3, 2},
                                                                                              {5, -4}}) {
            const JournalPage page = store->journal().journalPage(reversed, limit, offset);
            std::vector<std::int64_t> shown;
            for (const JournalEntry& entry : page.entries) shown.push_back(entry.id);
            // The rule for a page: a negative offset counts as 0, a negative limit as none, and
            // both ends stop at the last entry. Limit 10 at offset 26 of 29 gives 3 entries; limit
            // 5 at offset -4 gives the first 5.
            const auto from = std::clamp<std::int64_t>(offset, 0, matching);
            const auto to = std::clamp<std::int64_t>(from + std::max<std::int64_t>(limit, 0), from, matching);
            EXPECT_EQ(shown, std::vector<std::int64_t>(newest.begin() + from, newest.begin() + to))
                << "limit " << limit << ", offset " << offset << ", of " << matching;
            // matching counts what passes the filter, whereas all counts the whole journal under
            // each filter.
            EXPECT_EQ(page.matching, matching);
            EXPECT_EQ(page.all, 29);
        }
    }
}

TEST_F(JournalTest, PostedRowsRefuseChange) {
    post("2026-03-15", "Rent", "6110", "1000", 100);
    // Goes through the ordinary connection, so it is the database itself that refuses. The text is
    // searched for instead of compared whole, as the error may say more around it.
    for (const char* sql : {"UPDATE journal_entries SET memo = 'x'", "DELETE FROM journal_lines"})
        EXPECT_NE(failureText([&] {
                      store->database().withConnection([&](const SQLConnection& c) { c.execute(sql); });
                  }).find("posted entries are immutable: reverse instead"),
                  std::string::npos);
}

TEST_F(ReportsTest, EmptyBooks) {
    EXPECT_TRUE(store->ledgerReports().trialBalance("2026-12-31").accounts.empty());
    const BalanceSheet sheet = store->ledgerReports().balanceSheet("2026-12-31");
    EXPECT_EQ(sheet.totalAssets(), 0);
    // Books without entries balance, with zero on both sides.
    EXPECT_TRUE(sheet.balances());
    EXPECT_EQ(store->ledgerReports().profitAndLoss(std::nullopt, "2026-12-31").netIncome(), 0);
}

// Sums past 64 bits stop the report with our sentence, not the database's and never a wrapped figure.
TEST_F(ReportsTest, AnAccountWhoseLinesSumPast64BitsFailsPlainly) {
    // 2^62 plus 2^62 - 1 is 2^63 - 1, the largest signed 64-bit value, so the two entries just fit
    // in account 1000.
    const std::int64_t half = std::int64_t{1} << 62;
    post("2026-03-05", "Capital", "1000", "3000", half);
    post("2026-03-06", "Capital", "1000", "3100", half - 1);
    // The largest sum that fits is still a balance.
    const TrialBalance fits = store->ledgerReports().trialBalance("2026-12-31");
    ASSERT_FALSE(fits.accounts.empty());
    EXPECT_EQ(fits.accounts.front().account.code, "1000");
    EXPECT_EQ(fits.accounts.front().debit, std::numeric_limits<std::int64_t>::max());
    // One cent more takes the debits of account 1000 to 2^63, which no longer fits.
    post("2026-03-07", "Capital", "1000", "3100", 1);
    // Even the profit and loss must fail, though no revenue or expense account has a line here.
    for (const auto& read :
         std::vector<std::function<void()>>{[&] { store->ledgerReports().trialBalance("2026-12-31"); },
                                            [&] { store->ledgerReports().balanceSheet("2026-12-31"); },
                                            [&] { store->ledgerReports().profitAndLoss(std::nullopt, "2026-12-31"); }})
        EXPECT_EQ(failureText(read), "The amounts are too large.");
    store.reset(); // books that cannot be summed have no balances to check
}

// The balances of a journal over many accounts and days against one GROUP BY of its lines in SQL,
// for spans with and without a start, one day, and before the first entry.
TEST_F(ReportsTest, BalancesAgreeWithAGroupedSumOfTheLines) {
    // Assets, a liability, equity, revenue and expenses, so that the balance sheet has accounts to
    // leave out.
    const char* codes[] = {"1000", "1350", "1600", "2000", "3000", "4000", "6040", "6180"};
    std::vector<std::int64_t> entries;
    for (int i = 0; i < 60; ++i) {
        char day[16];
        // Days stay within 1 to 28, so they exist in every month. Entry 1 falls on 2026-02-08.
        std::snprintf(day, sizeof day, "2026-%02d-%02d", 1 + i % 6, 1 + (i * 7) % 28);
        // The two accounts are never the same: i and 3i + 1 always differ in parity, and so do
        // their remainders by 8. Entry 1 debits 1350 and credits 3000 by 137.
        entries.push_back(post(day, "Entry " + std::to_string(i), codes[i % 8], codes[(i * 3 + 1) % 8], 100 + i * 37));
    }
    store->journal().reverseEntry(entries[4], std::string("2026-06-20"));
    // Entry 11 is dated 2026-06-22, so this reversal comes before it. A span that ends in between
    // counts the reversal without its entry.
    store->journal().reverseEntry(entries[11], std::string("2026-02-02"));
    using Figures = std::vector<std::tuple<std::string, std::int64_t, std::int64_t>>;
    // Sums the lines anew for each span. HAVING drops accounts whose debits equal their credits,
    // and the order is by number, then text, as the reports must do.
    const auto grouped = [&](const std::string& from, const std::string& to) {
        Figures figures;
        for (const SQLRow& row : store->database().withConnection([&](const SQLConnection& c) {
                 return c.query("SELECT a.code, sum(l.debit), sum(l.credit)\n"
                                "FROM journal_lines l JOIN journal_entries e ON e.id = l.entry_id\n"
                                "    JOIN accounts a ON a.id = l.account_id\n"
                                "WHERE e.date >= ?1 AND e.date <= ?2\n"
                                "GROUP BY a.id HAVING sum(l.debit) != sum(l.credit)\n"
                                "ORDER BY CAST(a.code AS INTEGER), a.code",
                                {from, to});
             }))
            figures.emplace_back(*row[0].textValue(), *row[1].intValue(), *row[2].intValue());
        return figures;
    };
    const auto figures = [](const std::vector<AccountBalance>& balances) {
        Figures out;
        for (const AccountBalance& b : balances) out.emplace_back(b.account.code, b.debit, b.credit);
        return out;
    };
    for (const auto& [from, to] :
         std::vector<std::pair<std::optional<std::string>, std::string>>{{std::nullopt, "2026-12-31"},
                                                                         {std::nullopt, "2026-03-15"},
                                                                         {std::nullopt, "2025-12-31"},
                                                                         {std::string("2026-02-01"), "2026-04-30"},
                                                                         {std::string("2026-05-08"), "2026-05-08"},
                                                                         {std::string(""), "2026-06-20"}}) {
        SCOPED_TRACE(from.value_or("(no start)") + " to " + to);
        const Figures expected = grouped(from.value_or(""), to);
        EXPECT_EQ(figures(store->ledgerReports().accountBalances(from, to)), expected);
        // The trial balance and the balance sheet take only a closing day, so spans with a start
        // end here.
        if (from) continue;
        EXPECT_EQ(figures(store->ledgerReports().trialBalance(to).accounts), expected);
        const BalanceSheet sheet = store->ledgerReports().balanceSheet(to);
        // The sheet spreads the accounts over three lists; they are joined again to be compared
        // with the one grouped list.
        Figures split;
        for (const auto* part : {&sheet.assets, &sheet.liabilities, &sheet.equity})
            for (const AccountBalance& b : *part) split.emplace_back(b.account.code, b.debit, b.credit);
        std::sort(split.begin(), split.end());
        Figures kept = expected;
        // Compared as text, 4000, 6040 and 6180 fall out. Revenue and expenses aren't listed on
        // the sheet but reach it as earnings.
        std::erase_if(kept, [](const auto& f) { return std::get<0>(f) >= "4"; });
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(split, kept);
        EXPECT_TRUE(sheet.balances());
    }
    // Makes sure that the comparisons above weren't just between empty lists, and that the span
    // before the first entry really is empty.
    EXPECT_FALSE(grouped("", "2026-12-31").empty());
    EXPECT_TRUE(grouped("", "2025-12-31").empty());
}

TEST_F(ReportsTest, SaleAndRangesAndContraAccounts) {
    post("2026-03-05", "Sale", "1000", "4000", 250);
    const TrialBalance trial = store->ledgerReports().trialBalance("2026-03-05");
    ASSERT_EQ(trial.accounts.size(), 2u);
    // Both balances are positive: each account is measured on its own normal side, debit for the
    // asset and credit for the revenue.
    EXPECT_EQ(trial.accounts[0].balance(), 250);
    EXPECT_EQ(trial.accounts[1].balance(), 250);
    EXPECT_EQ(trial.totalDebit(), 250);
    EXPECT_EQ(trial.totalCredit(), 250);
    EXPECT_TRUE(store->ledgerReports().trialBalance("2026-03-04").accounts.empty());
    const BalanceSheet sheet = store->ledgerReports().balanceSheet("2026-03-31");
    // Revenue less expenses to date counts in equity without a closing entry, which is what makes
    // the sheet balance after a sale.
    EXPECT_EQ(sheet.earnings, 250);
    EXPECT_EQ(sheet.totalEquity(), 250);
    EXPECT_TRUE(sheet.balances());

    post("2026-03-31", "Depreciation", "6040", "1600", 40);
    const BalanceSheet later = store->ledgerReports().balanceSheet("2026-03-31");
    ASSERT_EQ(later.assets.size(), 2u);
    EXPECT_EQ(later.assets[1].account.code, "1600");
    // 1600 is an asset account with a credit balance, so it shows as -40 and lowers the assets
    // from 250 to 210. Earnings fall by the same 40.
    EXPECT_EQ(later.assets[1].balance(), -40);
    EXPECT_EQ(later.totalAssets(), 210);
    EXPECT_TRUE(later.balances());

    const std::int64_t payable = post("2026-04-01", "Bill", "6180", "2000", 90);
    const std::int64_t paid = post("2026-04-02", "Paid", "2000", "1000", 90);
    (void)payable, (void)paid;
    // The bill and its payment cancel out on 2000, so the account has no place in the trial
    // balance although it has lines.
    for (const AccountBalance& b : store->ledgerReports().trialBalance("2026-04-30").accounts)
        EXPECT_NE(b.account.code, "2000");
    // Only April counts: the bill of 90 is in, while March's sale and its depreciation of 40 are
    // out.
    const ProfitAndLoss pl = store->ledgerReports().profitAndLoss(std::string("2026-04-01"), "2026-04-30");
    ASSERT_EQ(pl.expenses.size(), 1u);
    EXPECT_EQ(pl.totalExpenses(), 90);
    EXPECT_TRUE(pl.revenue.empty());
    const std::int64_t late = post("2026-05-01", "Late", "6180", "1000", 5);
    store->journal().reverseEntry(late, std::string("2026-06-01"));
    // A reversal counts from its own date. To the end of May the expenses are 40 + 90 + 5 = 135;
    // from June 1 the 5 is gone and 130 remain.
    EXPECT_EQ(store->ledgerReports().profitAndLoss(std::nullopt, "2026-05-31").totalExpenses(), 135);
    EXPECT_EQ(store->ledgerReports().profitAndLoss(std::nullopt, "2026-06-01").totalExpenses(), 130);
}

} // namespace
} // namespace qor::test
