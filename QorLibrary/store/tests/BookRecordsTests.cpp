#include "testing/BooksTestSupport.h"
#include "store/books/BookStore.h"

namespace qor::test {
namespace {

using BookRecordsTest = BooksTest;

TEST_F(BookRecordsTest, SavedReportsReplaceByNameInAnyCase) {
    const std::int64_t first = store->books().saveReport(" Monthly expenses\n", "{\"rows\":1}");
    const std::int64_t second = store->books().saveReport("MONTHLY EXPENSES", "");
    EXPECT_EQ(first, second);
    store->books().saveReport("annual", "{}");
    EXPECT_EQ(store->books().savedReports(),
              (std::vector<SavedReport>{{3, "annual", "{}"}, {first, "Monthly expenses", ""}}));
    EXPECT_EQ(failureText([&] { store->books().saveReport(" \n", "{}"); }), "A report needs a name.");
    store->books().deleteSavedReport(3);
    store->books().deleteSavedReport(42);
    EXPECT_EQ(store->books().saveReport("Quarter", "{}"), 4); // a deleted id is never given again
}

TEST_F(BookRecordsTest, VendorsKeepNamesUniqueWithoutCase) {
    const std::int64_t acme = store->books().saveVendor({0, " ACME ", std::string("  "), std::nullopt, true, true});
    EXPECT_EQ(failureText([&] {
                  store->books().saveVendor({0, "acme", std::nullopt, 30, false, true});
              }),
              "There's already a vendor acme.");
    EXPECT_EQ(store->books().saveVendor({acme, "Acme", std::string(" ap@acme.example "), 30, false, false}), acme);
    store->books().saveVendor({0, "Zeta Ltd", std::nullopt, std::nullopt, false, true});
    EXPECT_EQ(store->books().saveVendor({77, "Ghost", std::nullopt, std::nullopt, false, true}), 77);
    EXPECT_EQ(store->books().vendors(),
              (std::vector<Vendor>{{acme, "Acme", std::string("ap@acme.example"), 30, false, false},
                                   {2, "Zeta Ltd", std::nullopt, std::nullopt, false, true}}));
    EXPECT_EQ(failureText([&] {
                  store->books().saveVendor({0, "\t", std::nullopt, std::nullopt, false, true});
              }),
              "A vendor needs a name.");
}

TEST_F(BookRecordsTest, ClassesAndTransactionClasses) {
    const std::int64_t rental = store->books().saveClass(0, " rental\n", true);
    EXPECT_EQ(failureText([&] { store->books().saveClass(0, "Rental", true); }), "There's already a class Rental.");
    EXPECT_EQ(store->books().saveClass(rental, "RENTAL", false), rental);
    EXPECT_EQ(failureText([&] { store->books().saveClass(0, "  ", true); }), "A class needs a name.");
    EXPECT_EQ(store->books().ledgerClasses(), (std::vector<LedgerClass>{{rental, "RENTAL", false}}));
    const std::int64_t farm = store->books().saveClass(0, "Farm", true);
    store->books().setTransactionClass("import:1", rental);
    store->books().setTransactionClass("import:1", farm);
    store->books().setTransactionClass("7|2024-03-05|Café Ü|450", rental);
    store->books().setTransactionClass("import:9", std::nullopt);
    EXPECT_EQ(store->books().transactionClasses(),
              (std::map<std::string, std::int64_t>{{"7|2024-03-05|Café Ü|450", rental}, {"import:1", farm}}));
}

TEST_F(BookRecordsTest, TransactionLinksFollowTheirDocument) {
    store->database().withConnection([](const SQLConnection& c) {
        c.execute("INSERT INTO documents (id, sha256, name, bytes, status, added_at, updated_at) "
                  "VALUES (5, 'aa', 'Receipt', 1, 'saved', 0, 0)");
    });
    store->books().setTransactionLink(5, "import:42", TransactionLink::attached);
    store->books().setTransactionLink(5, "import:42", TransactionLink::rejected);
    store->books().setTransactionLink(5, "import:7", std::nullopt);
    EXPECT_EQ(store->books().transactionLinks().at("import:42"),
              (std::map<std::int64_t, TransactionLink>{{5, TransactionLink::rejected}}));
    EXPECT_FALSE(
        failureText([&] { store->books().setTransactionLink(6, "import:1", TransactionLink::attached); }).empty());
    store->database().withConnection([](const SQLConnection& c) { c.execute("DELETE FROM documents WHERE id = 5"); });
    EXPECT_TRUE(store->books().transactionLinks().empty());
}

} // namespace
} // namespace qor::test
