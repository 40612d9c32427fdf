// The register's packed rows: every part of a ledger row comes back as it went in, from rows made by
// hand with each part present and absent and from a real library's statement, receipt and bank
// lines, and what the filters read without unpacking agrees with the rows.

#include "ledger/PackedTransactions.h"
#include "testing/DocumentStoreTestSupport.h"
#include "testing/RegisterLibrary.h"

#include "base/HomeCurrency.h"
#include "ledger/LedgerRows.h"
#include "ledger/LedgerTransaction.h"
#include "ledger/TransactionLabels.h"
#include "store/ImportStore.h"
#include "store/books/BookRecordStore.h"
#include "store/books/JournalStore.h"
#include "store/books/PostingStore.h"
#include "store/money/CategoryStore.h"

#include <gtest/gtest.h>

#include <limits>

namespace qor::test {
namespace {

using K = CardTransaction::Kind;
using T = CardTransaction::BankType;

// Packs the rows and checks them twice: unpacked as full records, and through the accessors that
// read a single part. Ids must be unique within the rows, since find has to return the very place
// each row was put in. The size check ends only this helper when it fails; the calling test goes
// on.
void expectRoundTrip(const std::vector<LedgerTransaction>& rows) {
    const PackedTransactions packed(rows, "en_US");
    ASSERT_EQ(packed.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(packed.transaction(i), rows[i]) << "row " << i << " (" << rows[i].id << ")";
        EXPECT_EQ(packed.id(i), rows[i].id);
        EXPECT_EQ(packed.merchant(i), rows[i].merchant);
        // A row without a date reads as empty text here, while the full record compared above must
        // still come back with no date at all.
        EXPECT_EQ(packed.date(i), rows[i].date.value_or(""));
        EXPECT_EQ(packed.account(i), rows[i].account);
        // The entry carries the sign that the row leaves to its kind: a row of 900 reads as 900 if
        // it is a credit and as -900 if not.
        EXPECT_EQ(packed.entry(i).signedCents, rows[i].isCredit() ? rows[i].cents : -rows[i].cents);
        EXPECT_EQ(packed.find(rows[i].id), std::optional<std::size_t>(i));
    }
    EXPECT_EQ(packed.transactions(), rows);
    EXPECT_FALSE(packed.find("no such row"));
}

// Six rows, numbered by the order they are pushed, and the flag table below refers to them by
// those numbers. The builders are reused after each push, which stores a copy, so a later row
// keeps whatever is not reset.
TEST(PackedRows, EveryPartOfAHandMadeRowComesBack) {
    const TransactionCategory food{3, "Essen & Trinken", "fork.knife", "#ff8800"};
    const TransactionCategory travel{9, "Travel", "", ""};
    std::vector<LedgerTransaction> rows;
    LedgerTransaction bare;
    bare.id = "1-0";
    rows.push_back(bare);

    LedgerTransaction line;
    line.id = "import-77";
    line.account = "Girokonto \u2022\u20221234";
    line.documentName = line.account;
    line.date = "2024-02-29";
    line.merchant = "Caf\u00e9 Z\u00fcrich \U0001F600";
    line.cents = 123456789012345;
    line.kind = K::deposit;
    line.type = T::other;
    line.statement = true;
    line.bank = true;
    line.bankImport = BankImport{77, 4, "2024-02-29", line.merchant, 123456789012345, 3};
    line.category = food;
    line.ruled = true;
    line.classID = 12;
    // A negative document id is among the links, so the packed form has to keep the sign of the
    // ids.
    line.links = {{5, TransactionLink::attached}, {-6, TransactionLink::rejected}};
    rows.push_back(line);
    // A bank line whose own date and text differ from the row's, without a category.
    line.id = "import-78";
    // The first bank line repeats the row's day, text and amount; this one differs in all three. A
    // packed form that took them from the row would lose the import's own values.
    line.bankImport = BankImport{78, 4, "29.02.2024", "CAFE ZURICH", -std::numeric_limits<std::int64_t>::max(), {}};
    // The largest amount that 64 bits hold. Its negation still fits, so the signed amount can be
    // formed whether or not the row is a credit.
    line.cents = std::numeric_limits<std::int64_t>::max();
    line.category.reset();
    line.ruled = false;
    line.links.clear();
    rows.push_back(line);

    LedgerTransaction receipt;
    receipt.id = "12-3";
    receipt.documentID = 12;
    receipt.documentName = "receipt \u00e9t\u00e9.pdf";
    receipt.account = "Visa \u2022\u20224242";
    // Text that is no day must come back unchanged. The dated flag of this row is expected to be
    // set all the same, so it tells that a date is present and not that it can be read as one.
    receipt.date = "not a day";
    receipt.cents = -250;
    receipt.kind = K::bill;
    receipt.matchedDocument = 40;
    receipt.partner = "import-77";
    receipt.suggestion = travel;
    receipt.suggestedName = "travel";
    receipt.due = "2024-03-15";
    receipt.paidDate = "2024-03-10";
    rows.push_back(receipt);

    LedgerTransaction covered = receipt;
    covered.id = "40-0";
    covered.documentID = 40;
    covered.statement = true;
    covered.covered = CoveredLine{40, 0, 77, K::refund, "Name", "Merchant", 3, "bank", "40|2024-03-01|x|5"};
    rows.push_back(covered);
    covered.id = "40-1";
    covered.covered = CoveredLine{40, 1, std::nullopt, K::fee, "", "", std::nullopt, "", ""};
    covered.date.reset();
    rows.push_back(covered);
    expectRoundTrip(rows);

    const PackedTransactions packed(rows, "en_US");
    struct Flags {
        std::size_t row;
        std::uint8_t set;
    };
    using P = PackedTransactions;
    // Row 3 has a suggestion and no category, which makes it acceptable. Rows 4 and 5 are copies
    // with the same suggestion, but as covered statement rows they are not. Row 4 is done without
    // a category of its own, and row 5, whose covered line has its optional parts empty, is not.
    // Row 5 also lost its date.
    const std::vector<Flags> cases = {
        {0, 0},
        {1, P::done | P::statement | P::ruled | P::imported | P::dated},
        {2, P::statement | P::imported | P::dated},
        {3, P::acceptable | P::dated},
        {4, P::done | P::statement | P::covered | P::dated},
        {5, P::statement | P::covered},
    };
    for (const Flags& c : cases) {
        // The credit flag is masked out and compared with the row itself on the next line, so the
        // table need not list it.
        EXPECT_EQ(packed.entry(c.row).flags & ~P::credit, c.set) << "row " << c.row;
        EXPECT_EQ(packed.entry(c.row).has(P::credit), rows[c.row].isCredit()) << "row " << c.row;
    }
    // Done are rows 1 and 4, and statements are rows 1, 2, 4 and 5, covered ones included. Of rows
    // 2 and 5, the statement rows that are not done, just one counts as uncategorized. The empty
    // account of row 0 is missing from the account list, and the name shared by rows 1 and 2
    // stands there once.
    EXPECT_EQ(packed.facts().done, 2);
    EXPECT_EQ(packed.facts().acceptable, 1);
    EXPECT_EQ(packed.facts().statements, 4);
    EXPECT_EQ(packed.facts().uncategorizedStatements, 1);
    EXPECT_TRUE(packed.facts().ruled);
    EXPECT_EQ(packed.facts().accounts,
              (std::vector<std::string>{"Girokonto \u2022\u20221234", "Visa \u2022\u20224242"}));
}

// The descriptions must rank Alpha, then both spellings of emile, then zebra. In byte order the
// accounts would run Checking, Savings, checking, savings, and so part the names that have to
// share a rank. Only the relation between ranks is tested, not their values.
TEST(PackedRows, AccountsAndDescriptionsRankInTheLocalesOrderIgnoringCase) {
    std::vector<LedgerTransaction> rows;
    for (const auto& [merchant, account] : std::vector<std::pair<std::string, std::string>>{
             {"EMILE", "savings"}, {"zebra", "Checking"}, {"emile", "Savings"}, {"Alpha", "checking"}}) {
        LedgerTransaction row;
        row.id = merchant;
        row.merchant = merchant;
        row.account = account;
        rows.push_back(row);
    }
    // The order of the C locale, the pages' without one of the person's, and of two languages.
    for (const char* locale : {"C", "en_US", "de_DE"}) {
        SCOPED_TRACE(locale);
        const PackedTransactions packed(rows, locale);
        const auto rank = [&](std::size_t i) { return packed.entry(i).descriptionRank; };
        EXPECT_LT(rank(3), rank(2));
        EXPECT_EQ(rank(2), rank(0)) << "texts differing in case share a place";
        EXPECT_LT(rank(0), rank(1));
        EXPECT_EQ(packed.accountRank(1), packed.accountRank(3)) << "names differing in case share a place";
        EXPECT_EQ(packed.accountRank(0), packed.accountRank(2));
        EXPECT_LT(packed.accountRank(1), packed.accountRank(0));
    }
    EXPECT_TRUE(PackedTransactions().empty());
}

// A statement, a receipt and bank lines, with a rule, a class and links: pairs, coverage, links
// and classes all present.
class PackedLibraryRows : public DocumentStoreTest {
protected:
    // Stores seven rows: three statement lines, a receipt and three bank lines. SHOP, for the same
    // 9.00 as the Shop charge, is there to cover it and has a rejected link to the statement.
    // OTHER gets the class and the attached receipt, and the salary line is caught by the rule.
    void fill() {
        HomeCurrency::setCachedCode(std::string("USD"));
        const std::int64_t statement =
            savedCardStatement(*store, {cardLine("Shop", 900, K::purchase, "2024-03-05"),
                                        cardLine("Caf\u00e9 Odeon", 300, K::purchase, "2024-03-06"),
                                        cardLine("Refund", 500, K::refund, "2024-03-07")});
        const std::int64_t receipt =
            savedDocument(*store, "receipt.pdf", "receipt", {cardLine("Shop", 900, K::purchase, "2024-03-05")},
                          "2024-03-05", "Groceries");
        // The ids are used by position below, 0 for SHOP and 1 for OTHER, so a new line in this
        // text belongs at its end.
        const std::vector<std::int64_t> lines = importLines(*store, "2024-03-03,SHOP,-9.00\n2024-03-08,OTHER,-0.01\n"
                                                                    "2024-03-09,Salary \u00fcberweisung,2500.00\n");
        store->categories().setMerchantRule("salary", categoryID(*store, "Income"));
        store->bookRecords().setTransactionClass("import:" + std::to_string(lines.at(1)),
                                                 store->bookRecords().saveClass(0, "Caf\u00e9s", true));
        store->bookRecords().setTransactionLink(receipt, "import:" + std::to_string(lines.at(1)),
                                                TransactionLink::attached);
        store->bookRecords().setTransactionLink(statement, "import:" + std::to_string(lines.at(0)),
                                                TransactionLink::rejected);
    }
};

TEST_F(PackedLibraryRows, ALibrarysRowsComeBackWithTheirPairsCoverageLinksAndClasses) {
    fill();
    const std::vector<LedgerTransaction> rows = loadLedgerTransactions(*store, true);
    ASSERT_GE(rows.size(), 7u);
    // These checks prove that the library really produced coverage, a pair, links, a class and a
    // ruled row. Without them the round trip could pass on rows where those parts are absent.
    const auto has = [&](auto test) { return std::any_of(rows.begin(), rows.end(), test); };
    ASSERT_TRUE(has([](const LedgerTransaction& r) { return r.covered.has_value(); }));
    ASSERT_TRUE(has([](const LedgerTransaction& r) { return r.partner.has_value(); }));
    ASSERT_TRUE(has([](const LedgerTransaction& r) { return !r.links.empty(); }));
    ASSERT_TRUE(has([](const LedgerTransaction& r) { return r.classID.has_value(); }));
    ASSERT_TRUE(has([](const LedgerTransaction& r) { return r.ruled; }));
    expectRoundTrip(rows);
    const PackedTransactions packed(rows, "en_US");
    // The allowance has a fixed part because tables shared by the rows weigh more than a few rows
    // do. Rows that take 1000 bytes of their own may hold up to 8096.
    EXPECT_LE(packed.heldBytes(), 4 * packed.ownBytes() + 4096) << "a handful of rows carries its tables";
}

// The pages that share the packed rows read the uncovered ones and the posted ids from them: both
// are what the full records give.
TEST_F(PackedLibraryRows, TheUncoveredRowsAndThePostedIdsAreTheRecordsOwn) {
    fill();
    // Posting comes before the load and the reading of the journal, and must post at least one
    // row, or the two sets of ids compared below would both be empty.
    ASSERT_GE(store->posting().postToBooks().posted, 1);
    const LedgerRows ledger = LedgerRows::load(*store);
    ASSERT_FALSE(ledger.covered.empty());
    const PackedTransactions packed(ledger, "en_US");
    EXPECT_EQ(packed.uncovered(), ledger.uncovered);

    // Covered rows are gathered too, so that the ids worked out from full records start from the
    // same rows that the packed form was built from.
    std::vector<LedgerTransaction> all;
    ledger.forEach([&all](const LedgerTransaction& row) { all.push_back(row); });
    const std::vector<JournalEntry> entries = store->journal().journalEntries();
    const std::set<std::string> posted = postedTransactionIDs(all, entries);
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ(packed.postedIDs(entries), posted);
    EXPECT_TRUE(packed.postedIDs({}).empty());
}

} // namespace
} // namespace qor::test
