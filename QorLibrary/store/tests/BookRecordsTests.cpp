/*
 * Checks the small records kept beside the books: saved reports, vendors, classes, and the classes
 * and document links given to transactions. Names are trimmed and compared without case; a report
 * saved under a taken name replaces the old one, while a vendor or class is refused. Vendors and
 * classes are added with id 0 and changed with their own id. Transactions are addressed by a text
 * key, and std::nullopt takes a class or link away.
 */
#include "testing/BooksTestSupport.h"
#include "store/books/BookRecordStore.h"

namespace qor::test {
namespace {

using BookRecordsTest = BooksTest;

TEST_F(BookRecordsTest, SavedReportsReplaceByNameInAnyCase) {
    const std::int64_t first = store->bookRecords().saveReport(" Monthly expenses\n", "{\"rows\":1}");
    // The same name in capitals finds the first report: its content is replaced, but its id and
    // spelling stay.
    const std::int64_t second = store->bookRecords().saveReport("MONTHLY EXPENSES", "");
    EXPECT_EQ(first, second);
    store->bookRecords().saveReport("annual", "{}");
    // Sorted without regard to case, or the capital M would come before the small a.
    EXPECT_EQ(store->bookRecords().savedReports(),
              (std::vector<SavedReport>{{3, "annual", "{}"}, {first, "Monthly expenses", ""}}));
    EXPECT_EQ(failureText([&] { store->bookRecords().saveReport(" \n", "{}"); }), "A report needs a name.");
    store->bookRecords().deleteSavedReport(3);
    // Deleting an id that does not exist is no error.
    store->bookRecords().deleteSavedReport(42);
    EXPECT_EQ(store->bookRecords().saveReport("Quarter", "{}"), 4); // a deleted id is never given again
}

TEST_F(BookRecordsTest, VendorsKeepNamesUniqueWithoutCase) {
    const std::int64_t acme =
        store->bookRecords().saveVendor({0, " ACME ", std::string("  "), std::nullopt, true, true});
    // The message repeats the name as just typed, not as stored.
    EXPECT_EQ(failureText([&] {
                  store->bookRecords().saveVendor({0, "acme", std::nullopt, 30, false, true});
              }),
              "There's already a vendor acme.");
    // A vendor does not clash with its own name, so its spelling can be changed under its id.
    EXPECT_EQ(store->bookRecords().saveVendor({acme, "Acme", std::string(" ap@acme.example "), 30, false, false}),
              acme);
    store->bookRecords().saveVendor({0, "Zeta Ltd", std::nullopt, std::nullopt, false, true});
    // No vendor has id 77. The call returns the id all the same, but adds no row, as the list
    // below shows.
    EXPECT_EQ(store->bookRecords().saveVendor({77, "Ghost", std::nullopt, std::nullopt, false, true}), 77);
    EXPECT_EQ(store->bookRecords().vendors(),
              (std::vector<Vendor>{{acme, "Acme", std::string("ap@acme.example"), 30, false, false},
                                   {2, "Zeta Ltd", std::nullopt, std::nullopt, false, true}}));
    EXPECT_EQ(failureText([&] {
                  store->bookRecords().saveVendor({0, "\t", std::nullopt, std::nullopt, false, true});
              }),
              "A vendor needs a name.");
}

TEST_F(BookRecordsTest, ClassesAndTransactionClasses) {
    const std::int64_t rental = store->bookRecords().saveClass(0, " rental\n", true);
    EXPECT_EQ(failureText([&] { store->bookRecords().saveClass(0, "Rental", true); }),
              "There's already a class Rental.");
    EXPECT_EQ(store->bookRecords().saveClass(rental, "RENTAL", false), rental);
    EXPECT_EQ(failureText([&] { store->bookRecords().saveClass(0, "  ", true); }), "A class needs a name.");
    EXPECT_EQ(store->bookRecords().ledgerClasses(), (std::vector<LedgerClass>{{rental, "RENTAL", false}}));
    const std::int64_t farm = store->bookRecords().saveClass(0, "Farm", true);
    store->bookRecords().setTransactionClass("import:1", rental);
    // A transaction has one class, so the later one replaces the first.
    store->bookRecords().setTransactionClass("import:1", farm);
    store->bookRecords().setTransactionClass("7|2024-03-05|Café Ü|450", rental);
    // Clearing a class that was never set does nothing.
    store->bookRecords().setTransactionClass("import:9", std::nullopt);
    EXPECT_EQ(store->bookRecords().transactionClasses(),
              (std::map<std::string, std::int64_t>{{"7|2024-03-05|Café Ü|450", rental}, {"import:1", farm}}));
}

TEST_F(BookRecordsTest, TransactionLinksFollowTheirDocument) {
    // A link needs its document to exist, so a bare row is put in first. Document 6 below has none
    // and its link is refused.
    store->database().withConnection([](const SQLConnection& c) {
        c.execute("INSERT INTO documents (id, sha256, name, bytes, status, added_at, updated_at) "
                  "VALUES (5, 'aa', 'Receipt', 1, 'saved', 0, 0)");
    });
    store->bookRecords().setTransactionLink(5, "import:42", TransactionLink::attached);
    // One document and one transaction share a single link, so rejected takes the place of
    // attached.
    store->bookRecords().setTransactionLink(5, "import:42", TransactionLink::rejected);
    store->bookRecords().setTransactionLink(5, "import:7", std::nullopt);
    EXPECT_EQ(store->bookRecords().transactionLinks().at("import:42"),
              (std::map<std::int64_t, TransactionLink>{{5, TransactionLink::rejected}}));
    EXPECT_FALSE(failureText([&] {
                     store->bookRecords().setTransactionLink(6, "import:1", TransactionLink::attached);
                 }).empty());
    // Deleted by plain SQL, past the store's own methods, so it is the database itself that
    // removes the links along with the document.
    store->database().withConnection([](const SQLConnection& c) { c.execute("DELETE FROM documents WHERE id = 5"); });
    EXPECT_TRUE(store->bookRecords().transactionLinks().empty());
}

} // namespace
} // namespace qor::test
