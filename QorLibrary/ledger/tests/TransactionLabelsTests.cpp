/*
 * Checks the text shown or exported for ledger rows and the rules for which rows count as posted,
 * covered or uncategorized, without opening a store. Small builders make nearly identical rows, so
 * a difference in a result comes from the few fields a case changes. Most tests walk a table of
 * inputs and expected text, and print the failing case where the text alone wouldn't tell. The
 * label tests run under a fixture that sets a shared currency code, while the summary tests, whose
 * sentences hold counts and no amounts, do without it.
 */
#include <base/HomeCurrency.h>
#include <ledger/PostingSummary.h>
#include <ledger/TransactionLabels.h>

#include <gtest/gtest.h>

namespace qor::test {
namespace {

using Kind = CardTransaction::Kind;
using Type = CardTransaction::BankType;

// The amount goes in without a sign: the expected cells show that kind, type and the bank flag
// decide it. Document 3 is what a journal entry has to name to record such a row.
LedgerTransaction row(const std::string& id, std::int64_t cents, Kind kind = Kind::purchase,
                      std::optional<Type> type = std::nullopt, bool bank = false) {
    LedgerTransaction t;
    t.id = id;
    t.documentID = 3;
    t.account = "Visa";
    t.date = "2024-03-01";
    t.merchant = "Coffee";
    t.cents = cents;
    t.kind = kind;
    t.type = type;
    t.bank = bank;
    return t;
}

// A row tied to a bank import instead of a document. The import holds the signed -450 while the
// row's own cents stay 450.
LedgerTransaction bankLine(const std::string& id, std::int64_t importID, std::int64_t account) {
    LedgerTransaction t = row(id, 450, Kind::purchase, std::nullopt, true);
    t.documentID.reset();
    t.bankImport = BankImport{importID, account, "2024-03-01", "Coffee", -450, std::nullopt};
    return t;
}

// With an import ID the row is covered by that bank line; without one it is covered but has no
// bank line to point to, which gives a different status.
CoveredLine coveredBy(std::optional<std::int64_t> importID) {
    CoveredLine covered;
    covered.importID = importID;
    return covered;
}

class TransactionLabels : public ::testing::Test {
protected:
    void SetUp() override { HomeCurrency::setCachedCode("USD"); }
    // The code is static state, so it is cleared here or USD would carry over into later tests in
    // the same process.
    void TearDown() override { HomeCurrency::setCachedCode(std::nullopt); }
};

TEST_F(TransactionLabels, ExportCellsCarryTheSignTypeAndStatus) {
    LedgerTransaction categorized = row("c", 1250, Kind::refund, Type::deposit);
    // The comma shows that cells come back as plain text, with no CSV quoting added.
    categorized.category = TransactionCategory{1, "Dining, out", "", ""};
    const struct {
        // Type outranks kind: a refund of type pos still comes out as -1.00. Interest turns on the
        // bank flag, 1.00 for row b and -1.00 for row d.
        LedgerTransaction row;
        std::vector<std::string> cells;
    } cases[] = {
        {row("a", 450), {"2024-03-01", "Coffee", "Visa", "", "-4.50", "", "Uncategorized"}},
        {categorized, {"2024-03-01", "Coffee", "Visa", "Deposit", "12.50", "Dining, out", "Categorized"}},
        {row("b", 100, Kind::purchase, Type::interest, true),
         {"2024-03-01", "Coffee", "Visa", "Interest", "1.00", "", "Posted"}},
        {row("d", 100, Kind::purchase, Type::interest, false),
         {"2024-03-01", "Coffee", "Visa", "Interest", "-1.00", "", "Uncategorized"}},
        {row("e", 100, Kind::purchase, Type::check),
         {"2024-03-01", "Coffee", "Visa", "Check", "-1.00", "", "Uncategorized"}},
        {row("p", 100, Kind::refund, Type::pos),
         {"2024-03-01", "Coffee", "Visa", "Card purchase", "-1.00", "", "Uncategorized"}},
        {row("f", 100, Kind::purchase, Type::atm),
         {"2024-03-01", "Coffee", "Visa", "ATM", "-1.00", "", "Uncategorized"}},
    };
    // Only b is in the posted set, so it reads Posted although it has no category.
    for (const auto& c : cases) EXPECT_EQ(transactionCSVRow(c.row, {"b"}), c.cells) << c.row.id;

    // A covered statement line says so even when it is posted.
    LedgerTransaction notInFile = row("g", 100);
    notInFile.covered = coveredBy(std::nullopt);
    EXPECT_EQ(transactionCSVRow(notInFile, {"g"})[6], "Not in the bank file");
}

TEST_F(TransactionLabels, AStatementLineIsExportedOnceWhenItsBankLineIsExportedToo) {
    LedgerTransaction statement = row("doc-1", 450);
    // Import 7 is also the bank line's import below, so the pair is one payment and the statement
    // row gives way.
    statement.covered = coveredBy(7);
    const auto both = transactionCSVRows({statement, bankLine("import-7", 7, 12)}, {});
    ASSERT_EQ(both.size(), 1u);
    // The status tells which row was kept: the statement row would have read as covered, as it
    // does when exported alone.
    EXPECT_EQ(both[0][6], "Uncategorized");
    const auto alone = transactionCSVRows({statement}, {});
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(alone[0][6], "Covered by the bank file");
}

TEST_F(TransactionLabels, RowsArePostedWhenALiveEntryRecordsThem) {
    // The key takes the unsigned 450, not the import's -450, and the account from the import.
    EXPECT_EQ(ledgerMatchKey(bankLine("i", 1, 12)), "account:12|2024-03-01|Coffee|450");
    LedgerTransaction orphan = row("o", 5);
    orphan.documentID.reset();
    orphan.date.reset();
    // A missing document becomes 0 and a missing date leaves its place empty, so the key keeps its
    // four parts.
    EXPECT_EQ(ledgerMatchKey(orphan), "doc:0||Coffee|5");

    // The entry has 450 on opposite sides of accounts 4 and 12, so bank lines of either account
    // can match it, while on-5 matches neither.
    const JournalEntry own{
        1,     "2024-03-01", "Coffee", std::nullopt, std::nullopt, std::nullopt, {{4, 450, 0}, {12, 0, 450}},
        false, std::nullopt};
    JournalEntry fromDocument = own;
    fromDocument.id = 2;
    fromDocument.documentID = 3;
    fromDocument.sourceDocument = 3;
    // Both copies still agree with the rows in account, day, text and amount, so only the reversal
    // marks keep them from counting as posted.
    JournalEntry reversed = own;
    reversed.reversedBy = 9;
    JournalEntry reversal = own;
    reversal.reverses = 1;
    const std::vector<LedgerTransaction> rows = {bankLine("on-12", 1, 12), bankLine("on-4", 2, 4),
                                                 bankLine("on-5", 3, 5), row("doc", 450)};
    EXPECT_EQ(postedTransactionIDs(rows, {own, fromDocument}), (std::set<std::string>{"on-12", "on-4", "doc"}));
    EXPECT_TRUE(postedTransactionIDs(rows, {reversed, reversal}).empty());
    // An entry with a document but no source document records nothing.
    fromDocument.sourceDocument.reset();
    EXPECT_TRUE(postedTransactionIDs({row("doc", 450)}, {fromDocument}).empty());
}

TEST_F(TransactionLabels, SearchMatchesMerchantCategoryAndAmount) {
    LedgerTransaction t = row("s", 1250);
    t.merchant = "COFFEE SHOP";
    t.category = TransactionCategory{1, "Dining", "", ""};
    // Case is ignored and part of a word or amount is enough: 12.5 is found in 12.50, but 13
    // isn't, as amounts aren't rounded.
    for (const char* search : {"", "coffee", "dIN", "12.5", "$12.50"})
        EXPECT_TRUE(transactionMatches(t, search)) << search;
    for (const char* search : {"tea", "13"}) EXPECT_FALSE(transactionMatches(t, search)) << search;
}

TEST_F(TransactionLabels, FilterDaysReadInTheLocalesOrder) {
    const struct {
        const char* text;
        const char* locale;
        // Empty when the text can't be read as a day; 31/31/2024 is refused, not rolled over into
        // a later month.
        std::optional<std::string> day;
    } cases[] = {
        {"3/4/24", "en_US", "2024-03-04"},     {"04.03.24", "de_DE", "2024-03-04"},
        {"04/03/2024", "en_GB", "2024-03-04"}, {" 2024-03-04\t", "en_US", "2024-03-04"},
        {"", "en_US", std::nullopt},           {"soon", "de_DE", std::nullopt},
        {"31/31/2024", "en_GB", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(normalizedFilterDay(c.text, c.locale), c.day) << c.text << " " << c.locale;
    EXPECT_EQ(filterDate("2024-03-04"), std::chrono::sys_days(std::chrono::year(2024) / 3 / 4));
    // Only the year-first form is taken here, so a day typed in a locale's order has to be
    // normalized first.
    EXPECT_EQ(filterDate("04/03/2024"), std::nullopt);
}

TEST(PostingSummary, SentencesOfPostingRuns) {
    const struct {
        std::int64_t posted, reversed;
        // At most three skipped lines are quoted: five give A; B; C and an ellipsis, though the
        // count still says 5.
        std::vector<std::string> skipped;
        std::int64_t uncategorized;
        const char* text;
    } cases[] = {
        {0, 0, {}, 0, "Your books are up to date: nothing new to post."},
        {0, 0, {}, 2, "Nothing new to post. 2 transactions have no category yet, so they weren't posted."},
        {1, 0, {}, 0, "Posted 1 transaction to your books."},
        {0, 2, {}, 0, "Posted 0 transactions and reversed 2 earlier postings that no longer matched."},
        {3, 1, {}, 0, "Posted 3 transactions and reversed 1 earlier posting that no longer matched."},
        {8411,
         1234,
         {},
         2500000,
         "Posted 8,411 transactions and reversed 1,234 earlier postings that no longer matched. 2,500,000 "
         "transactions have no category yet, so they weren't posted."},
        {3, 0, {"A", "B"}, 0, "Posted 3 transactions to your books. Skipped 2 lines: A; B."},
        {0,
         0,
         {"A", "B", "C", "D", "E"},
         1,
         "Nothing new to post. Skipped 5 lines: A; B; C; \u2026 1 transaction has no category yet, so it wasn't "
         "posted."},
    };
    for (const auto& c : cases) EXPECT_EQ(postingSummary(c.posted, c.reversed, c.skipped, c.uncategorized), c.text);
}

TEST(PostingSummary, SentencesOfBankImports) {
    const struct {
        // The lists hold row numbers and only their size is told: {4} is 1 row and {2, 9} is 2
        // rows. Zero counts are left out, except for the imported one.
        BankImportResult result;
        const char* text;
    } cases[] = {
        {{12, 3, {4}, 0, {}, {}}, "Imported 12 transactions \u00B7 3 already imported \u00B7 1 row couldn't be read"},
        {{0, 0, {}, 0, {}, {}}, "Imported 0 transactions"},
        {{5, 0, {}, 0, {2, 9}, {}}, "Imported 5 transactions \u00B7 2 rows in another currency, not imported"},
        {{1, 1, {}, 1, {}, {}},
         "Imported 1 transaction \u00B7 1 already imported \u00B7 1 in place of statement lines"},
        // Counts are grouped as the review before the import writes them.
        {{1000000, 12345, {}, 1000, {}, {}},
         "Imported 1,000,000 transactions \u00B7 12,345 already imported \u00B7 1,000 in place of statement lines"},
        {{999, 100000, {}, 0, {}, {}}, "Imported 999 transactions \u00B7 100,000 already imported"},
    };
    for (const auto& c : cases) EXPECT_EQ(bankImportSummary(c.result), c.text);
}

TEST(PostingSummary, OnlyUncategorizedStatementRowsWithoutCoverageCount) {
    LedgerTransaction open = row("a", 1), categorized = row("b", 1), covered = row("c", 1), card = row("d", 1);
    open.statement = categorized.statement = covered.statement = true;
    categorized.category = TransactionCategory{1, "Food", "", ""};
    covered.covered = coveredBy(std::nullopt);
    // The open row is passed twice and counts twice, so rows aren't merged by ID. The card row
    // drops out because it isn't from a statement.
    EXPECT_EQ(uncategorizedStatementCount({open, categorized, covered, card, open}), 2);
}

} // namespace
} // namespace qor::test
