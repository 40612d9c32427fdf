// A custom report from a real library: what one read of the store holds, and the grid each row kind
// and column split make of it, with the books' entries, the imported bank lines and their class.

#include "testing/BooksTestSupport.h"

#include <base/HomeCurrency.h>
#include <ledgerreports/LedgerReportSource.h>
#include <bank/BankCSV.h>
#include <store/ImportStore.h>
#include <store/books/BankLineStore.h>
#include <store/books/BookRecordStore.h>

#include <gtest/gtest.h>

namespace qor::test {
namespace {

using Rows = LedgerReportChoices::Rows;
using Columns = LedgerReportChoices::Columns;
using A = AccountType;
using Labelled = std::vector<std::pair<std::string, std::vector<std::int64_t>>>;

// Fixture whose account 1000 has both journal entries and imported bank lines, so a grid that took
// its figures from the wrong one of the two would show different sums.
class ReportSource : public BooksTest {
protected:
    // The base set-up runs first, because the store, post and account used below belong to the
    // base fixture.
    void SetUp() override {
        BooksTest::SetUp();
        HomeCurrency::setCachedCode(std::string("USD"));
        // Amounts are in cents with the debit account named first. Account 1000 loses 5000 to
        // advertising and gains 12000 from the invoice, a change of 7000.
        post("2025-01-05", "Anzeige \u201eSommer\u201c", "6000", "1000", 5000);
        post("2025-02-20", "Invoice 17", "1000", "4100", 12000);
        const std::vector<std::int64_t> lines = store->bankLines()
                                                    .importBankCSV("Date,Description,Amount\n"
                                                                   "2025-01-10,Baumarkt M\u00fcller,-80.00\n"
                                                                   "2025-02-03,Baumarkt M\u00fcller,-20.00\n"
                                                                   "2025-02-15,Tenant Rent,900.00\n"
                                                                   "2025-03-02,Caf\u00e9 Z\u00fcrich,-4.50\n",
                                                                   BankCSV::columns(0, 1, 2), account("1000"))
                                                    .ids;
        const std::int64_t rental = store->bookRecords().saveClass(0, "Rental", true);
        // The expected figures rely on ids coming back in CSV order, header not counted: rows 0
        // (-80.00) and 2 (900.00) become Rental, while row 1 (-20.00) stays without a class to
        // fill the No Class column.
        store->bookRecords().setTransactionClass("import:" + std::to_string(lines.at(0)), rental);
        store->bookRecords().setTransactionClass("import:" + std::to_string(lines.at(2)), rental);
    }
    void TearDown() override {
        // The currency code is set through a static call and would outlive the fixture, so it is
        // cleared here lest a later test in the same process inherit it.
        HomeCurrency::setCachedCode(std::nullopt);
        BooksTest::TearDown();
    }
};

TEST_F(ReportSource, EachRowKindReadsItsPartOfTheLibrary) {
    struct Case {
        const char* what;
        LedgerReportChoices spec;
        std::vector<std::string> columns;
        std::string heading;
        Labelled rows;
    };
    // Revenue is expected as positive and expense as negative cents. The asset case spans the
    // whole year yet expects 7000, so bank lines must not leak into account rows. By class, Rental
    // holds 90000 and -8000, No Class holds -2000, and expenses total -10000. The payee row turns
    // spending positive, 8000 + 2000 = 10000, and the tenant's incoming payment gets no row.
    const std::vector<Case> cases = {
        {"accounts by month over the journal",
         {Rows::accounts, {A::revenue, A::expense}, Columns::month, "2025-01-01", "2025-02-28", std::nullopt},
         {"2025-01", "2025-02", "Total"},
         "Account",
         {{"4100 \u00b7 Service Revenue", {0, 12000, 12000}}, {"6000 \u00b7 Advertising", {-5000, 0, -5000}}}},
        {"an asset account's change in the period",
         {Rows::accounts, {A::asset}, Columns::total, "2025-01-01", "2025-12-31", std::nullopt},
         {"Total"},
         "Account (change in the period)",
         {{"1000 \u00b7 Checking Account", {7000}}}},
        {"categories by the classes of the bank lines",
         {Rows::categories, {}, Columns::classes, "2025-01-01", "2025-02-28", std::nullopt},
         {"No Class", "Rental", "Total"},
         "Category",
         {{"Revenue: Uncategorized", {0, 90000, 90000}}, {"Expense: Uncategorized", {-2000, -8000, -10000}}}},
        {"payees of the register, a day past the period left out",
         {Rows::payees, {}, Columns::total, "2025-01-01", "2025-02-28", std::nullopt},
         {"Total"},
         "Payee",
         {{"Baumarkt M\u00fcller", {10000}}}},
    };
    const LedgerReportSource source = LedgerReportSource::read(*store);
    for (const Case& c : cases) {
        const LedgerReportGrid grid = reportGrid(c.spec, source);
        // Flattened to label and cents so that one comparison covers the labels, the figures and
        // the order of the rows.
        Labelled rows;
        for (const LedgerReportGrid::Row& row : grid.rows) rows.emplace_back(row.label, row.cents);
        EXPECT_EQ(grid.columns, c.columns) << c.what;
        EXPECT_EQ(grid.heading, c.heading) << c.what;
        EXPECT_EQ(rows, c.rows) << c.what;
    }
}

} // namespace
} // namespace qor::test
