/*
 * Checks the run that turns categorised bank lines into double-entry journal entries. Bank lines
 * reach bank_imports through a small CSV or direct SQL, a category is set on the row, and
 * postToBooks() then brings the journal into step and returns what it posted, reversed and
 * skipped. The tests change rows between runs and compare those counts, so the order of edits and
 * runs is part of what they check. The last test kills a run in a forked process and looks at what
 * the database holds afterwards.
 */
#include "testing/BooksTestSupport.h"
#include "store/books/BankLineStore.h"
#include "store/books/JournalStore.h"
#include "store/books/LedgerReportStore.h"
#include "store/books/PostingStore.h"

#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qor::test {
namespace {

class PostingTest : public BooksTest {
protected:
    std::int64_t category(const std::string& name) {
        return scalar(store->database(), "SELECT id FROM categories WHERE name = ?1", {name});
    }
    // Writes the row directly, so the journal doesn't change until the next postToBooks(). An
    // empty optional becomes SQL NULL, which clears the category.
    void categorise(std::int64_t line, std::optional<std::int64_t> categoryID) {
        store->database().withConnection([&](const SQLConnection& c) {
            c.execute("UPDATE bank_imports SET category_id = ?2 WHERE id = ?1", {line, SQLValue(categoryID)});
        });
    }
    // The fields go into the CSV unquoted, so a comma in the description would shift the amount
    // into the wrong column. at(0) throws if the import returned no id.
    std::int64_t importLine(const std::string& date, const std::string& description, const std::string& amount) {
        const BankImportResult result = store->bankLines().importBankCSV("Date,Description,Amount\n" + date + "," +
                                                                             description + "," + amount + "\n",
                                                                         BankCSV::columns(0, 1, 2), account("1000"));
        return result.ids.at(0);
    }
    void expectRerunChangesNothing() {
        const LedgerPostResult again = store->posting().postToBooks();
        EXPECT_EQ(again.posted, 0);
        EXPECT_EQ(again.reversed, 0);
    }
};

TEST_F(PostingTest, CategorisedBankLinesPostOnceAndFollowTheirCategory) {
    const std::int64_t coffee = importLine("2024-03-05", "Coffee", "-4.50");
    const std::int64_t salary = importLine("2024-03-06", "Salary", "2500.00");
    // Stays without a category, so the run below posts two entries out of three lines.
    importLine("2024-03-07", "Uncategorised", "-1.00");
    categorise(coffee, category("Eating Out"));
    categorise(salary, category("Income"));
    EXPECT_EQ(store->posting().postToBooks(), (LedgerPostResult{2, 0, {}}));
    expectRerunChangesNothing();
    const auto entries = store->journal().journalEntries();
    ASSERT_EQ(entries.size(), 2u);
    // A line is account, debit, credit, in cents. Money out, -4.50, debits the category's account
    // and credits the bank by 450; money in, 2500.00, debits the bank by 250000 and credits the
    // income account.
    EXPECT_EQ(entries[0].lines, (std::vector<JournalLine>{{account("6170"), 450, 0}, {account("1000"), 0, 450}}));
    EXPECT_EQ(entries[1].lines, (std::vector<JournalLine>{{account("1000"), 250000, 0}, {account("4000"), 0, 250000}}));
    EXPECT_TRUE(entries[0].followsTransaction);
    EXPECT_EQ(failureText([&] { store->journal().reverseEntry(entries[0].id); }),
              "This entry follows its transaction: change or clear the transaction's category instead.");

    // A new category account re-posts; a description alone does not; no category reverses only.
    categorise(coffee, category("Groceries & Supplies"));
    // One posted and one reversed: the old entry stays in the journal and is cancelled by a
    // reversal, and a new entry carries the new account.
    EXPECT_EQ(store->posting().postToBooks(), (LedgerPostResult{1, 1, {}}));
    store->database().withConnection([&](const SQLConnection& c) {
        c.execute("UPDATE bank_imports SET description = 'COFFEE' WHERE id = ?1", {coffee});
    });
    expectRerunChangesNothing();
    categorise(salary, std::nullopt);
    EXPECT_EQ(store->posting().postToBooks(), (LedgerPostResult{0, 1, {}}));
    // With its bank line gone the coffee entry has no source left to follow, so the next run
    // reverses it and posts nothing.
    store->bankLines().deleteBankImports({coffee});
    EXPECT_EQ(store->posting().postToBooks(), (LedgerPostResult{0, 1, {}}));
    expectRerunChangesNothing();
    // Coffee was posted twice and reversed twice, salary once each, so no account is left with a
    // balance to list.
    EXPECT_TRUE(store->ledgerReports().trialBalance("9999").accounts.empty());
}

TEST_F(PostingTest, UnpostableLinesAreReportedAndTheRestPosts) {
    // This is 999999999999999 cents, one below the 1000000000000000 set on the other line below.
    // It marks the limit from both sides: this one posts, the other is skipped.
    const std::int64_t big = importLine("2024-03-05", "Huge", "-9999999999999.99");
    const std::int64_t bigger = importLine("2024-03-05", "Too big", "-1.00");
    categorise(big, category("Other"));
    categorise(bigger, category("Other"));
    const std::int64_t checking = account("1000"), other = category("Other");
    store->database().withConnection([&](const SQLConnection& c) {
        c.execute("UPDATE bank_imports SET cents = -1000000000000000 WHERE id = ?1", {bigger});
        // Inserted by SQL rather than by import, so the rows hold exactly these dates: a wrong
        // format, a day that isn't in the calendar and an empty text.
        c.execute("INSERT INTO bank_imports (account_id, date, description, cents, occurrence, imported_at,\n"
                  "    category_id) VALUES (?1, '03/05/2024', 'Slashed', -5, 0, 0, ?2),\n"
                  "    (?1, '2024-02-30', 'No such day', -5, 0, 0, ?2), (?1, '', 'Blank', -5, 0, 0, ?2)",
                  {checking, other});
    });
    const LedgerPostResult result = store->posting().postToBooks();
    EXPECT_EQ(result.posted, 1);
    EXPECT_EQ(result.skipped, (std::vector<std::string>{"Checking Account, Too big: the amount is too large",
                                                        "Checking Account, Slashed: 03/05/2024 isn't a date",
                                                        "Checking Account, No such day: 2024-02-30 isn't a date",
                                                        "Checking Account, Blank: it has no date"}));
    // A skipped line isn't marked as dealt with: the next run reports it again, in the same order.
    EXPECT_EQ(store->posting().postToBooks().skipped, result.skipped);
}

TEST_F(PostingTest, FundingAccountsTakeTheLowestFreeCode) {
    store->database().withConnection([](const SQLConnection& c) {
        // Takes the top of the card range first. The next card still gets 2110, which shows that
        // the search looks for a gap and doesn't count on from the highest code.
        insertAccount("2199", "Last Card", AccountType::liability, c);
        // The result is the new account's row id. It depends on how many accounts exist
        // beforehand, so a change to the default accounts moves this number and the id 65 in the
        // next query together.
        EXPECT_EQ(FundingAccounts::createAccount("chase ••1234", "Chase Card ••1234", true, c), 64 + 1);
        EXPECT_EQ(c.query("SELECT code FROM accounts WHERE id = 65")[0][0].textValue(), "2110");
        EXPECT_EQ(c.query("SELECT code FROM accounts WHERE id = ?1",
                          {FundingAccounts::createAccount("", "Bank Account", false, c)})[0][0]
                      .textValue(),
                  "1030");
        // 2110 and 2199 are taken already, so these 88 codes fill the rest and the next card has
        // to be refused.
        for (int code = 2111; code <= 2198; ++code)
            insertAccount(std::to_string(code), "Card", AccountType::liability, c);
        EXPECT_EQ(failureText([&] { FundingAccounts::createAccount("x", "X Card", true, c); }),
                  "No account codes left for X Card.");
    });
}

// The run writes its postings and their history in one transaction: a process killed while it writes
// leaves the books as they were, the history chain whole, and the next run posts everything.
TEST_F(PostingTest, ARunKilledWhileItWritesLeavesNoHalfPosting) {
    // Enough rows that the run is still writing when the signal arrives.
    constexpr std::int64_t lines = 20000;
    const std::int64_t bank = account("1000"), eatingOut = category("Eating Out");
    store->database().transaction([&](const SQLConnection& c) {
        // The dates stay valid for any i: months run from 01 to 09 and days from 10 to 19. For i =
        // 25 the row is 2024-08-15 with -125 cents.
        for (std::int64_t i = 0; i < lines; ++i)
            c.execute("INSERT INTO bank_imports (account_id, date, description, cents, occurrence, imported_at, "
                      "category_id) VALUES (?1, ?2, ?3, ?4, ?5, 0, ?6)",
                      {bank, "2024-0" + std::to_string(1 + i % 9) + "-1" + std::to_string(i % 10),
                       "Caf\xC3\xA9 " + std::to_string(i % 97), -(100 + i), i, eatingOut});
    });
    // A SQLite connection must not be carried across fork(), so the parent closes its own first.
    store.reset(); // the child opens the library on its own
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, which skips the destructors and test teardown it inherited
    // from the parent.
    if (child == 0) {
        ::close(fds[0]);
        auto own = openStore();
        const char started = 1;
        if (::write(fds[1], &started, 1) != 1) ::_exit(2);
        own->posting().postToBooks();
        ::_exit(0);
    }
    ::close(fds[1]);
    char started = 0;
    // Waits until the child has its store open. The parent has closed its own write end, so if the
    // child dies early the read returns 0 and the test fails instead of hanging.
    ASSERT_EQ(::read(fds[0], &started, 1), 1);
    ::close(fds[0]);
    {
        // The write lock refused at once means the child's write transaction is open.
        auto probe = openDatabase();
        // Without a timeout of 0 the probe could wait for the lock instead of being refused at
        // once.
        probe->withConnection([](const SQLConnection& c) { c.query("PRAGMA busy_timeout = 0"); });
        const auto writing = [&] {
            return probe->withConnection([](const SQLConnection& c) {
                try {
                    c.execute("BEGIN IMMEDIATE");
                } catch (const SQLError& error) {
                    // The low byte is the primary result code, so extended forms of SQLITE_BUSY
                    // count too.
                    return (error.code() & 0xff) == SQLITE_BUSY;
                }
                // The probe got the lock, so the child isn't writing yet. It must be given back at
                // once or the probe itself would hold up the child.
                c.execute("ROLLBACK");
                return false;
            });
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool sawWriting = false;
        while (!(sawWriting = writing()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // Some of the rows are written by now; all of them take far longer.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ::kill(child, SIGKILL);
        EXPECT_TRUE(sawWriting);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that had finished would have exited normally, and the checks below would prove
    // nothing about an interrupted run.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before it was killed";

    // Opening the database again makes SQLite discard what the killed process hadn't committed.
    store = openStore();
    LibraryDatabase& db = store->database();
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM journal_entries"), 0);
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM ledger_sources"), 0);
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM custody_events WHERE type = 'ledger_entry'"), 0);
    EXPECT_EQ(brokenCustodySequence(db), 0);
    EXPECT_EQ(db.withConnection([](const SQLConnection& c) { return c.query("PRAGMA integrity_check"); }),
              (SQLRows{{"ok"}}));
    // No source row survived to mark a line as posted, so all 20000 lines post now, with one
    // history event for each.
    EXPECT_EQ(store->posting().postToBooks().posted, lines);
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM custody_events WHERE type = 'ledger_entry'"), lines);
    EXPECT_EQ(brokenCustodySequence(db), 0);
}

} // namespace
} // namespace qor::test
