#include "testing/BooksTestSupport.h"

#include "base/Regex.h"
#include "store/books/JournalStore.h"
#include "store/books/LedgerReportStore.h"
#include "store/books/PostingStore.h"
#include "store/books/ReconciliationStore.h"

#include <map>

namespace qor::test {

void BooksTest::SetUp() {
    LibraryFolder::SetUp();
    store = openStore();
}

void BooksTest::TearDown() {
    if (store) expectBooksHold(*store);
    store.reset();
    LibraryFolder::TearDown();
}

std::int64_t BooksTest::account(const std::string& code) {
    return scalar(store->database(), "SELECT id FROM accounts WHERE code = ?1", {code});
}

std::int64_t BooksTest::post(const std::string& date, const std::string& memo, const std::string& debitCode,
                             const std::string& creditCode, std::int64_t cents) {
    return store->journal().postEntry(date, memo, {{account(debitCode), cents, 0}, {account(creditCode), 0, cents}});
}

void BooksTest::tamper(const std::string& sql, const std::vector<SQLValue>& values) {
    store->database().withConnection([&](const SQLConnection& c) {
        for (const char* trigger : {"journal_entries_no_update", "journal_entries_no_delete", "journal_lines_no_update",
                                    "journal_lines_no_delete"})
            c.execute(std::string("DROP TRIGGER ") + trigger);
        c.execute(sql, values);
        for (const char* table : {"journal_entries", "journal_lines"})
            for (const char* operation : {"UPDATE", "DELETE"})
                c.execute(std::string("CREATE TRIGGER ") + table + "_no_" + lowered(std::string(operation)) +
                          " BEFORE " + operation + " ON " + table +
                          "\nBEGIN SELECT RAISE(ABORT, 'posted entries are immutable: reverse instead'); END");
    });
}

namespace {

void expectEntriesBalanced(const std::vector<JournalEntry>& entries) {
    std::map<std::int64_t, const JournalEntry*> byID;
    for (const JournalEntry& entry : entries) byID[entry.id] = &entry;
    for (const JournalEntry& entry : entries) {
        EXPECT_GE(entry.lines.size(), 2u) << "entry " << entry.id;
        std::int64_t debits = 0, credits = 0;
        for (const JournalLine& line : entry.lines) {
            EXPECT_TRUE((line.debit > 0 && line.credit == 0) || (line.credit > 0 && line.debit == 0))
                << "entry " << entry.id;
            ASSERT_FALSE(__builtin_add_overflow(debits, line.debit, &debits));
            ASSERT_FALSE(__builtin_add_overflow(credits, line.credit, &credits));
        }
        EXPECT_EQ(debits, credits) << "entry " << entry.id;
        if (!entry.reverses) continue;
        EXPECT_FALSE(entry.reversedBy) << "reversal " << entry.id << " was reversed";
        ASSERT_TRUE(byID.count(*entry.reverses)) << "entry " << entry.id;
        EXPECT_FALSE(byID[*entry.reverses]->reverses) << "entry " << entry.id << " reverses a reversal";
        EXPECT_EQ(byID[*entry.reverses]->reversedBy, entry.id);
    }
}

void expectJournalImmutable(ImportStore& store) {
    const char* refusal = "posted entries are immutable: reverse instead";
    store.database().withConnection([&](const SQLConnection& c) {
        for (const char* sql : {"UPDATE journal_entries SET memo = memo", "DELETE FROM journal_entries",
                                "UPDATE journal_lines SET debit = debit", "DELETE FROM journal_lines"}) {
            const SQLRows any =
                c.query(std::string("SELECT 1 FROM ") +
                        (std::string(sql).find("lines") != std::string::npos ? "journal_lines" : "journal_entries") +
                        " LIMIT 1");
            if (any.empty()) continue;
            EXPECT_NE(failureText([&] { c.execute(sql); }).find(refusal), std::string::npos) << sql;
        }
    });
}

} // namespace

void expectBooksHold(ImportStore& store) {
    store.posting().postToBooks();
    const LedgerPostResult rerun = store.posting().postToBooks();
    EXPECT_EQ(rerun.posted, 0) << "a posting run over unchanged books posted";
    EXPECT_EQ(rerun.reversed, 0) << "a posting run over unchanged books reversed";
    expectEntriesBalanced(store.journal().journalEntries());
    expectJournalImmutable(store);
    EXPECT_EQ(store.journal().ledgerHistoryMismatches(), std::vector<std::int64_t>{});
    const TrialBalance trial = store.ledgerReports().trialBalance("9999");
    EXPECT_EQ(trial.totalDebit(), trial.totalCredit());
    for (const Reconciliation& r : store.reconciling().reconciliations()) {
        if (r.finished) {
            EXPECT_EQ(r.difference(), 0) << "finished reconciliation " << r.id;
        }
    }
}

} // namespace qor::test
