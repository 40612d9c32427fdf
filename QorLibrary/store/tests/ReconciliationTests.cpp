/*
 * Checks how an account's journal lines are matched against a bank statement. Starting a
 * reconciliation fixes its period and balances, and for an account's first one posts an opening
 * entry where the books disagree with the beginning balance. Ticking lines then moves the
 * difference, which is ending minus opening minus cleared cents, and finishing requires it to be
 * zero. From there the tests cover reopening, discarding, adjusting, and bank postings that arrive
 * or change after lines were ticked. The fixture's helpers read from the store again on every
 * call, so the checks see stored state.
 */
#include "testing/BooksTestSupport.h"
#include "store/books/BankLineStore.h"
#include "store/books/JournalStore.h"
#include "store/books/LedgerReportStore.h"
#include "store/books/PostingStore.h"
#include "store/books/ReconciliationStore.h"

#include <limits>

namespace qor::test {
namespace {

class ReconciliationTest : public BooksTest {
protected:
    Reconciliation reconciliation(std::int64_t id) {
        for (const Reconciliation& r : store->reconciling().reconciliations())
            if (r.id == id) return r;
        // ADD_FAILURE doesn't stop the test: the caller goes on with an empty record, so later
        // checks may fail as well.
        ADD_FAILURE() << "no reconciliation " << id;
        return {};
    }
    JournalEntry entry(std::int64_t id) {
        for (const JournalEntry& e : store->journal().journalEntries())
            if (e.id == id) return e;
        ADD_FAILURE() << "no entry " << id;
        return {};
    }
    // The condition is pasted into the SQL as it stands, so text values in it need their own
    // quotes.
    std::int64_t custodyCount(const std::string& condition) {
        return scalar(store->database(), "SELECT count(*) FROM custody_events WHERE " + condition);
    }
    // The line of the entry on the account.
    void tick(std::int64_t reconciliationID, std::int64_t entryID, const std::string& code) {
        const JournalEntry e = entry(entryID);
        // The position in the entry's lines is the ord that setCleared() expects, counted from 0.
        // The first line on the account is taken, which is enough for entries that touch an
        // account once.
        for (std::size_t ord = 0; ord < e.lines.size(); ++ord)
            if (e.lines[ord].accountID == account(code))
                return store->reconciling().setCleared(true, entryID, static_cast<std::int64_t>(ord), reconciliationID);
        ADD_FAILURE() << "entry " << entryID << " has no line on " << code;
    }
    // Cents go into either the debit or the credit field and the other stays 0; the expected
    // journal lines below are built this way.
    JournalLine debit(const std::string& code, std::int64_t cents) { return {account(code), cents, 0}; }
    JournalLine credit(const std::string& code, std::int64_t cents) { return {account(code), 0, cents}; }
};

TEST_F(ReconciliationTest, TheFirstReconciliationPostsTheOpeningBalance) {
    // The first code is debited and the second credited, so the line on 1000 has ord 1 and takes
    // 450 out of the account.
    const std::int64_t coffee = post("2024-03-05", "Coffee", "6170", "1000", 450);
    const std::int64_t id =
        store->reconciling().startReconciliation(account("1000"), "2024-03-01", "2024-03-31", 100000, 99550);
    const auto entries = store->journal().journalEntries();
    ASSERT_EQ(entries.size(), 2u);
    // The opening entry is dated the day before the period, here a leap day. It comes first
    // although it was posted after the coffee, because the entries are listed by date.
    EXPECT_EQ(entries[0].date, "2024-02-29");
    EXPECT_EQ(entries[0].memo, "Opening balance");
    // Nothing was posted before March, so the whole beginning balance is missing from the books
    // and is set against equity.
    EXPECT_EQ(entries[0].lines, (std::vector<JournalLine>{debit("1000", 100000), credit("3000", 100000)}));
    EXPECT_EQ(failureText([&] { store->journal().reverseEntry(entries[0].id); }),
              "This is a reconciliation's opening balance: discard or reopen that reconciliation instead.");
    Reconciliation r = reconciliation(id);
    EXPECT_EQ(r.openingCents, 100000);
    EXPECT_EQ(r.clearedCents, 0);
    // 99550 - 100000 - 0 = -450, exactly the coffee line that isn't ticked yet.
    EXPECT_EQ(r.difference(), -450);
    // The opening entry makes the beginning balance: it is not a line to tick.
    const auto lines = store->reconciling().reconcileLines(id);
    ASSERT_EQ(lines.size(), 1u);
    // Amounts are signed from the account's side, so a credit on the bank account shows as -450.
    EXPECT_EQ(lines[0], (ReconcileLine{coffee, 1, "2024-03-05", "Coffee", -450, false}));
    EXPECT_EQ(lines[0].id(), std::to_string(coffee) + "|1");

    EXPECT_EQ(failureText([&] { store->reconciling().finishReconciliation(id); }),
              "The difference must be 0.00 to finish.");
    EXPECT_EQ(failureText([&] { store->reconciling().setCleared(true, coffee, 0, id); }),
              "That line isn't part of this reconciliation.");
    // Ticking brings cleared to -450 and the difference to 0, which lets the next call succeed.
    tick(id, coffee, "1000");
    store->reconciling().finishReconciliation(id);
    EXPECT_EQ(custodyCount("type = 'reconciliation_finished' AND json_extract(payload, '$.reconciliation') = '" +
                           std::to_string(id) + "' AND json_extract(payload, '$.statement_date') = '2024-03-31'"),
              1);
    // The opening entry's history event carries the id of the reconciliation it belongs to; the
    // coffee entry's doesn't, so the count is 1.
    EXPECT_EQ(custodyCount("type = 'ledger_entry' AND json_extract(payload, '$.reconciliation') = '" +
                           std::to_string(id) + "'"),
              1);
    EXPECT_EQ(failureText([&] { store->reconciling().setCleared(false, coffee, 1, id); }),
              "That reconciliation is finished.");
    EXPECT_EQ(failureText([&] { store->reconciling().discardReconciliation(id); }), "That reconciliation is finished.");

    // A card account owes its opening balance: equity pays it in.
    store->reconciling().startReconciliation(account("2100"), "2024-03-01", "2024-03-31", 25000, 25000);
    // Both opening entries are dated Feb 29, so the newer one is second, ahead of the March
    // coffee.
    EXPECT_EQ(store->journal().journalEntries().at(1).lines,
              (std::vector<JournalLine>{debit("3000", 25000), credit("2100", 25000)}));
}

// The history before the period is the typed beginning balance whether or not an opening entry
// was needed: it is neither counted as cleared nor listed to tick, and the period's lines are.
TEST_F(ReconciliationTest, TheHistoryBeforeThePeriodIsTheBeginningBalance) {
    struct Case {
        const char* name;
        const char* account;
        std::int64_t beginning;
        std::int64_t openingEntries;
    };
    // Each case has its own account, so the deposits of one don't count as history for the next.
    // All have 70000 + 30000 = 100000 before March: a beginning balance of 150000 needs 50000
    // more, and 60000 needs 40000 taken back.
    for (const Case& c : {Case{"books that agree post nothing", "1000", 100000, 0},
                          Case{"books short post the rest", "1010", 150000, 1},
                          Case{"books over post the excess back", "1020", 60000, 1}}) {
        SCOPED_TRACE(c.name);
        // The journal keeps growing from case to case, so the counts below are relative to this
        // one.
        const std::int64_t before = store->journal().journalEntries().size();
        post("2024-01-10", "Deposit", c.account, "4000", 70000);
        post("2024-02-10", "Deposit", c.account, "4000", 30000);
        const std::int64_t rent = post("2024-03-04", "Rent", "6110", c.account, 20000);
        const std::int64_t id =
            store->reconciling().startReconciliation(account(c.account), "2024-03-01", "2024-03-31", c.beginning, 0);
        EXPECT_EQ(std::int64_t(store->journal().journalEntries().size()), before + 3 + c.openingEntries);
        const Reconciliation r = reconciliation(id);
        EXPECT_EQ(r.openingCents, c.beginning);
        EXPECT_EQ(r.clearedCents, 0);
        // The ending balance is 0 and nothing is cleared, so the difference is the beginning
        // balance with its sign turned.
        EXPECT_EQ(r.difference(), -c.beginning);
        const auto lines = store->reconciling().reconcileLines(id);
        ASSERT_EQ(lines.size(), 1u) << "the history before the period is listed";
        EXPECT_EQ(lines[0].entryID, rent);
        EXPECT_FALSE(lines[0].cleared);
        tick(id, rent, c.account);
        EXPECT_EQ(reconciliation(id).clearedCents, -20000);
        store->reconciling().discardReconciliation(id);
        // Discarding doesn't delete the opening entry but posts a reversal, so a case that needed
        // one ends up with two extra entries.
        EXPECT_EQ(std::int64_t(store->journal().journalEntries().size()), before + 3 + 2 * c.openingEntries);
    }
}

TEST_F(ReconciliationTest, LaterReconciliationsCarryTheLastEndingBalance) {
    // Beginning and ending are equal and there are no lines, so this one can be finished without a
    // tick.
    const std::int64_t first =
        store->reconciling().startReconciliation(account("1000"), "2024-03-01", "2024-03-31", 1000, 1000);
    EXPECT_EQ(failureText(
                  [&] { store->reconciling().startReconciliation(account("1000"), "2024-04-01", "2024-04-30", 0, 0); }),
              "Finish or discard this account's open reconciliation first.");
    store->reconciling().finishReconciliation(first);
    // A statement date equal to the last one is refused too: the next has to be later.
    EXPECT_EQ(failureText(
                  [&] { store->reconciling().startReconciliation(account("1000"), "2024-03-01", "2024-03-31", 0, 0); }),
              "This account is reconciled through Mar 31, 2024. Choose a later statement date, or Reopen that "
              "reconciliation below.");
    // A month without its zero, a day that doesn't exist and another format all get the same
    // answer as a period that is the wrong way round.
    for (const std::string day : {"2024-4-30", "2024-04-31", "30.04.2024"})
        EXPECT_EQ(
            failureText([&] { store->reconciling().startReconciliation(account("1000"), "2024-04-01", day, 0, 0); }),
            "The period needs a start on or before its end.")
            << day;
    const std::size_t entries = store->journal().journalEntries().size();
    const std::int64_t deposit = post("2024-04-02", "Deposit", "1000", "4000", 500);
    // The start date and the 777 have no effect here. An account with a finished reconciliation
    // carries on from its ending balance of 1000, and 1000 + 500 from the deposit gives the 1500.
    const std::int64_t second =
        store->reconciling().startReconciliation(account("1000"), "2099-01-01", "2024-04-30", 777, 1500);
    EXPECT_EQ(store->journal().journalEntries().size(), entries + 1)
        << "a later reconciliation posted an opening balance";
    EXPECT_EQ(reconciliation(second).openingCents, 1000);
    tick(second, deposit, "1000");
    store->reconciling().finishReconciliation(second);
    EXPECT_EQ(failureText([&] { store->reconciling().reopenReconciliation(first); }),
              "Only the account's last reconciliation can be reopened.");
    // An id that doesn't exist gets the same message as one that isn't the last.
    EXPECT_EQ(failureText([&] { store->reconciling().reopenReconciliation(second + 100); }),
              "Only the account's last reconciliation can be reopened.");
    store->reconciling().reopenReconciliation(second);
    EXPECT_EQ(custodyCount("type = 'reconciliation_reopened'"), 1);
    EXPECT_FALSE(reconciliation(second).finished);

    // A first period that starts after its end is refused for a new account.
    EXPECT_EQ(failureText(
                  [&] { store->reconciling().startReconciliation(account("1010"), "2024-05-01", "2024-04-30", 0, 0); }),
              "The period needs a start on or before its end.");
}

TEST_F(ReconciliationTest, ReversedPairsShowOnceOneSideIsTicked) {
    const std::int64_t wrong = post("2024-03-05", "Wrong", "6170", "1000", 700);
    const std::int64_t reversal = store->journal().reverseEntry(wrong);
    const std::int64_t id = store->reconciling().startReconciliation(account("1000"), "2024-03-01", "2024-03-31", 0, 0);
    // An entry and its reversal cancel out, so while neither is ticked the pair is kept off the
    // list.
    EXPECT_TRUE(store->reconciling().reconcileLines(id).empty());
    store->database().withConnection([&](const SQLConnection& c) {
        // Ticks the wrong entry's bank line, ord 1, directly in the table, since the list doesn't
        // offer it at this point.
        c.execute("INSERT INTO cleared_lines (reconciliation_id, entry_id, ord) VALUES (?1, ?2, 1)", {id, wrong});
    });
    // Now the pair has to show. If it stayed hidden, the ticked -700 would remain in the
    // difference with no way to tick the 700 that offsets it.
    const auto lines = store->reconciling().reconcileLines(id);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].entryID, reversal);
    EXPECT_FALSE(lines[1].cleared);
    tick(id, reversal, "1000");
    EXPECT_EQ(reconciliation(id).difference(), 0);
}

TEST_F(ReconciliationTest, AdjustmentsCloseTheDifferenceAndDiscardingReversesThem) {
    const std::int64_t id =
        store->reconciling().startReconciliation(account("1000"), "2024-03-01", "2024-03-31", 5000, 6234);
    // 6234 - 5000 = 1234 is missing, so the account is debited and the income side credited.
    store->reconciling().adjustReconciliation(id);
    EXPECT_EQ(store->journal().journalEntries().back().lines,
              (std::vector<JournalLine>{debit("1000", 1234), credit("4200", 1234)}));
    EXPECT_EQ(store->journal().journalEntries().back().memo, "Reconciliation adjustment");
    // The adjustment counts as cleared from the moment it is posted; nobody has to tick it.
    EXPECT_EQ(reconciliation(id).difference(), 0);
    EXPECT_EQ(failureText([&] { store->reconciling().adjustReconciliation(id); }), "There's no difference to adjust.");
    const std::int64_t spent = post("2024-03-10", "Spent", "6170", "1000", 2468);
    tick(id, spent, "1000");
    // Cleared is now 1234 - 2468 = -1234, so the difference is 6234 - 5000 + 1234 = 2468 and a
    // second adjustment covers it.
    store->reconciling().adjustReconciliation(id);
    EXPECT_EQ(store->journal().journalEntries().back().lines,
              (std::vector<JournalLine>{debit("1000", 2468), credit("4200", 2468)}));
    store->database().withConnection([&](const SQLConnection& c) {
        // Lowering the ending balance by 2 makes the difference negative. The adjustment then
        // turns round: it credits the bank and debits an expense account instead of using 4200.
        c.execute("UPDATE reconciliations SET ending_cents = ending_cents - 2 WHERE id = ?1", {id});
    });
    store->reconciling().adjustReconciliation(id);
    EXPECT_EQ(store->journal().journalEntries().back().lines,
              (std::vector<JournalLine>{debit("6900", 2), credit("1000", 2)}));

    store->reconciling().discardReconciliation(id);
    EXPECT_TRUE(store->reconciling().reconciliations().empty());
    EXPECT_EQ(scalar(store->database(), "SELECT count(*) FROM cleared_lines"), 0);
    std::int64_t reversals = 0;
    for (const JournalEntry& e : store->journal().journalEntries()) reversals += e.reverses ? 1 : 0;
    EXPECT_EQ(reversals, 4) << "the opening balance and three adjustments";
    // Discarding takes back the entries the reconciliation made itself. The ordinary payment was
    // merely ticked, so it loses its tick and stays in the books.
    EXPECT_FALSE(entry(spent).reversedBy);
    EXPECT_EQ(failureText([&] { store->reconciling().discardReconciliation(id); }), "That reconciliation is gone.");
    EXPECT_EQ(failureText([&] { store->reconciling().finishReconciliation(id); }), "That reconciliation is gone.");
}

TEST_F(ReconciliationTest, BalancesTooLargeToAddUpAreRefused) {
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t least = std::numeric_limits<std::int64_t>::min();
    // The extremes of the integer type and a round 1000000000000000 are all refused, and no row is
    // left behind. One cent less is accepted further down, with either sign.
    for (const auto& [opening, ending] : std::vector<std::pair<std::int64_t, std::int64_t>>{
             {0, most}, {least, 0}, {most, least}, {1'000'000'000'000'000, 0}})
        EXPECT_EQ(failureText([&] {
                      store->reconciling().startReconciliation(account("1000"), "2024-03-01", "2024-03-31", opening,
                                                               ending);
                  }),
                  "That balance is too large.");
    EXPECT_TRUE(store->reconciling().reconciliations().empty());
    const std::int64_t id = store->reconciling().startReconciliation(account("2100"), "2024-03-01", "2024-03-31",
                                                                     -999'999'999'999'999, 999'999'999'999'999);
    // 999999999999999 - (-999999999999999): the widest gap between two accepted balances still
    // fits easily in 64 bits.
    EXPECT_EQ(reconciliation(id).difference(), 1'999'999'999'999'998);
    // A record built by hand hasn't passed the limits applied when starting, so difference() has
    // to check the amounts itself and report an error.
    EXPECT_EQ(failureText([] { (void)Reconciliation{0, 0, "", most, -1, 0, false}.difference(); }),
              "The amounts are too large to reconcile.");
}

// With an opening entry (no history before) or without one (a history that was the beginning
// balance), a line posted later into the time before the period joins the beginning balance.
TEST_F(ReconciliationTest, LinesPostedBeforeAFinishedFirstReconciliationFoldIntoIt) {
    for (const bool history : {false, true}) {
        SCOPED_TRACE(history ? "a history that made the beginning balance" : "an opening entry");
        const std::string code = history ? "1010" : "1000";
        if (history) post("2024-01-15", "Deposit", code, "4000", 100000);
        // Both rounds start and end at 100000, so they can be finished at once. What differs is
        // whether an opening entry or the January deposit makes up that balance.
        const std::int64_t id =
            store->reconciling().startReconciliation(account(code), "2024-03-01", "2024-03-31", 100000, 100000);
        store->reconciling().finishReconciliation(id);
        // Dated before the period, this line would lower the beginning balance of a finished
        // reconciliation by 450.
        const std::int64_t late = store->bankLines()
                                      .importBankCSV("Date,Description,Amount\n2024-02-20,Coffee,-4.50\n",
                                                     BankCSV::columns(0, 1, 2), account(code))
                                      .ids.at(0);
        store->database().withConnection([&](const SQLConnection& c) {
            c.execute("UPDATE bank_imports SET category_id = (SELECT id FROM categories WHERE name = 'Eating Out')\n"
                      "WHERE id = ?1",
                      {late});
        });
        EXPECT_EQ(store->posting().postToBooks().posted, 1);
        const Reconciliation r = reconciliation(id);
        EXPECT_EQ(r.openingCents, 100000);
        EXPECT_EQ(r.difference(), 0);
        EXPECT_TRUE(store->reconciling().reconcileLines(id).empty());
        // Posting the late line also posts this offset. It shares its date with an earlier opening
        // entry but was posted later, so it is the last in the list. Its 450 debit cancels the
        // coffee's credit and keeps the balance before the period at 100000.
        const JournalEntry offset = store->journal().journalEntries().back();
        EXPECT_EQ(offset.memo, "Opening balance");
        EXPECT_EQ(offset.date, "2024-02-29");
        EXPECT_EQ(offset.lines, (std::vector<JournalLine>{debit(code, 450), credit("3000", 450)}));
        // The three are the line that made the beginning balance, the late coffee and its offset.
        EXPECT_EQ(scalar(store->database(), "SELECT count(*) FROM cleared_lines WHERE reconciliation_id = ?1", {id}),
                  3);
        EXPECT_EQ(store->ledgerReports().trialBalance("9999").totalDebit(),
                  store->ledgerReports().trialBalance("9999").totalCredit());
    }
}

TEST_F(ReconciliationTest, ARepostedMovementKeepsItsTicks) {
    const std::int64_t line = store->bankLines()
                                  .importBankCSV("Date,Description,Amount\n2024-03-05,Coffee,-4.50\n",
                                                 BankCSV::columns(0, 1, 2), account("1000"))
                                  .ids.at(0);
    const auto categorise = [&](const std::string& category) {
        store->database().withConnection([&](const SQLConnection& c) {
            c.execute("UPDATE bank_imports SET category_id = (SELECT id FROM categories WHERE name = ?2) WHERE id = ?1",
                      {line, category});
        });
    };
    categorise("Eating Out");
    store->posting().postToBooks();
    const std::int64_t id =
        store->reconciling().startReconciliation(account("1000"), "2024-03-01", "2024-03-31", 0, -450);
    // The journal holds one entry, as a beginning balance of 0 with no history needed no opening
    // entry.
    tick(id, store->journal().journalEntries().back().id, "1000");
    categorise("Groceries & Supplies");
    // The change of category reverses the ticked entry and posts a new one, so the bank account
    // now has two more lines in the period.
    EXPECT_EQ(store->posting().postToBooks(), (LedgerPostResult{1, 1, {}}));
    const auto lines = store->reconciling().reconcileLines(id);
    ASSERT_EQ(lines.size(), 3u) << "the old line, its reversal and the new line";
    // The tick passes to the reversal and the new line: -450 + 450 - 450 = -450, still the ending
    // balance. Had the old line alone kept its tick, the other two would be left open for the user
    // although the money moved once.
    for (const ReconcileLine& l : lines) EXPECT_TRUE(l.cleared) << l.id();
    EXPECT_EQ(reconciliation(id).difference(), 0);
    store->reconciling().finishReconciliation(id);
}

} // namespace
} // namespace qor::test
