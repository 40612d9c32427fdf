/*
 * Checks the import of bank CSV files into an account: which lines are added, which count as
 * already held and which are reported as unreadable. Most tests import twice and compare the
 * counts, since recognizing earlier lines by amount and nearby date is the delicate part. The
 * custody events are read alongside, as imports and deletions each record one.
 */
#include "testing/BooksTestSupport.h"
#include "store/books/BankLineStore.h"

namespace qor::test {
namespace {

using BankImportTest = BooksTest;

// Date, description and amount in the first three columns, as in the files below.
const BankCSVMapping plain = BankCSV::columns(0, 1, 2);

std::int64_t events(ImportStore& store, const std::string& type) {
    return scalar(store.database(), "SELECT count(*) FROM custody_events WHERE type = ?1", {type});
}

// Identical lines in one file are separate payments, yet importing the file again must not double
// them. The import therefore compares how many equal lines the account holds with how many the
// file has.
TEST_F(BankImportTest, SecondImportOfTheSameFileAddsNothing) {
    const std::string file = "Date,Description,Amount\n"
                             "2024-03-05,Coffee,-4.50\n"
                             "2024-03-05,Coffee,-4.50\n"
                             "bad,Row,1\n"
                             "2024-03-06,Café Ünïcode,12.00 GBP\n";
    const BankImportResult first = store->bankLines().importBankCSV(file, plain, account("1000"));
    EXPECT_EQ(first, (BankImportResult{2, 0, {4}, 0, {5}, {}}));
    // The ids handed back are the rows the import added, as a caller that categorizes them needs.
    std::vector<std::int64_t> held;
    for (const BankImport& line : store->bankLines().bankImportsAsImported()) held.push_back(line.id);
    EXPECT_EQ(held.size(), 2u);
    EXPECT_EQ(first.ids, held);
    EXPECT_EQ(store->bankLines().importBankCSV(file, plain, account("1000")),
              (BankImportResult{0, 2, {4}, 0, {5}, {}}));
    // The two equal coffees are told apart by occurrence 0 and 1.
    EXPECT_EQ(scalar(store->database(), "SELECT max(occurrence) FROM bank_imports"), 1);
    // The second import added nothing but still records its event. Both events carry the same hash
    // because the file content is the same.
    EXPECT_EQ(events(*store, "bank_csv_imported"), 2);
    EXPECT_EQ(scalar(store->database(), "SELECT count(DISTINCT json_extract(payload, '$.sha256')) FROM custody_events "
                                        "WHERE type = 'bank_csv_imported'"),
              1);
    // One more identical line than the account holds is new and takes the next occurrence.
    const BankImportResult third = store->bankLines().importBankCSV(file + "2024-03-05,Coffee,-4.50\n", plain,
                                                                    account("1000"), std::string("f00d"));
    // The file now has three equal coffees against two in the account, so exactly one is new.
    EXPECT_EQ(third.added, 1);
    EXPECT_EQ(third.ids, std::vector<std::int64_t>{store->bankLines().bankImportsAsImported().back().id});
    EXPECT_EQ(scalar(store->database(), "SELECT max(occurrence) FROM bank_imports"), 2);
}

TEST_F(BankImportTest, LinesWithTheOppositeSignOrAFewDaysApartAreNotAddedAgain) {
    store->bankLines().importBankCSV("Date,Description,Amount\n2024-03-05,Rent,-900.00\n2024-03-10,Gym,-30.00\n", plain,
                                     account("1000"));
    // The bank's second export signs charges the other way and moved one line by two days.
    const BankImportResult again = store->bankLines().importBankCSV(
        "Date,Description,Amount\n2024-03-05,Rent,900.00\n2024-03-12,Gym,-30.00\n2024-03-20,Books,-12.00\n", plain,
        account("1000"));
    // Only Books is added. Rent matches although 900.00 stands against -900.00, and Gym matches
    // across the two days between 10 and 12 March.
    EXPECT_EQ(again.added, 1);
    EXPECT_EQ(again.duplicates, 2);
    EXPECT_EQ(store->bankLines().bankImports().size(), 3u);
}

// The two Anchor lines fix the days of the second file at 5 to 20 March. Held lines of 2 and 23
// March lie outside them, so a search limited to the file's own days would add Coffee and Bookshop
// again.
TEST_F(BankImportTest, LinesJustOutsideTheFilesDaysStillMatchIt) {
    store->bankLines().importBankCSV("Date,Description,Amount\n"
                                     "2019-06-01,Rent,-900.00\n"
                                     "2024-03-01,Gym,-30.00\n"
                                     "2024-03-02,Cafe,-4.50\n"
                                     "2024-03-05,Anchor,-1.00\n"
                                     "2024-03-20,Anchor,-2.00\n"
                                     "2024-03-23,Books,-12.00\n"
                                     "2024-03-24,Train,-8.00\n",
                                     plain, account("1000"));
    // Coffee and Bookshop are the lines three days before the file's first day and after its last;
    // Gym and Train lie four days out, Rent years before.
    const BankImportResult again = store->bankLines().importBankCSV("Date,Description,Amount\n"
                                                                    "2024-03-05,Anchor,-1.00\n"
                                                                    "2024-03-05,Coffee,-4.50\n"
                                                                    "2024-03-05,Gym Membership,-30.00\n"
                                                                    "2024-03-12,Rent,-900.00\n"
                                                                    "2024-03-20,Anchor,-2.00\n"
                                                                    "2024-03-20,Bookshop,-12.00\n"
                                                                    "2024-03-20,Rail,-8.00\n",
                                                                    plain, account("1000"));
    // Gym Membership, Rent and Rail are new. The four duplicates are both Anchors, Coffee and
    // Bookshop; Coffee matches a line called Cafe, so amount and date decide and not the
    // description.
    EXPECT_EQ(again.added, 3);
    EXPECT_EQ(again.duplicates, 4);
}

// An account of another type and an id that does not exist are refused with the same message,
// before any line or event is written.
TEST_F(BankImportTest, RefusesAccountsThatHoldNoBankLines) {
    const std::string file = "Date,Description,Amount\n2024-03-05,Coffee,-4.50\n";
    EXPECT_EQ(failureText([&] { store->bankLines().importBankCSV(file, plain, account("6110")); }),
              "Import into a bank or card account.");
    EXPECT_EQ(failureText([&] { store->bankLines().importBankCSV(file, plain, 9999); }),
              "Import into a bank or card account.");
    EXPECT_TRUE(store->bankLines().bankImports().empty());
    EXPECT_EQ(events(*store, "bank_csv_imported"), 0);
    // A file with only a header is no error: the result is empty, and the card account is
    // accepted.
    EXPECT_EQ(store->bankLines().importBankCSV("Date,Description,Amount\n", plain, account("2100")),
              (BankImportResult{0, 0, {}, 0, {}, {}}));
}

// Lists run from the latest day to the earliest across accounts. B and C share a day and stay in
// the order of their file.
TEST_F(BankImportTest, ListingAndDeletingCountOnlyRowsThatWent) {
    store->bankLines().importBankCSV("Date,Description,Amount\n2024-03-05,A,-1\n2024-03-06,B,-2\n2024-03-06,C,3\n",
                                     plain, account("1000"));
    store->bankLines().importBankCSV("Date,Description,Amount\n2024-03-07,D,-4\n", plain, account("1010"));
    const auto all = store->bankLines().bankImports();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].description, "D");
    EXPECT_EQ(all[1].description, "B");
    EXPECT_EQ(all[2].description, "C");
    EXPECT_EQ(store->bankLines().bankImports(account("1010")).size(), 1u);
    const std::int64_t newest = all[0].id;
    // The same id given twice and an unknown id are harmless: one row went, so the result and the
    // recorded event both say 1.
    EXPECT_EQ(store->bankLines().deleteBankImports({newest, newest, 12345}), 1);
    EXPECT_EQ(scalar(store->database(), "SELECT CAST(json_extract(payload, '$.count') AS INTEGER) FROM custody_events "
                                        "WHERE type = 'bank_rows_deleted'"),
              1);
    store->bankLines().importBankCSV("Date,Description,Amount\n2024-03-08,E,-5\n", plain, account("1010"));
    // The deleted row had the highest id. The next import must get a higher one, not the same
    // again, or whatever still names the old line by its id would point at a different payment.
    EXPECT_GT(store->bankLines().bankImports(account("1010"))[0].id, newest);
}

} // namespace
} // namespace qor::test
