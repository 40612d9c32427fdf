// The report builder's CSV file of a custom report's grid, from real books: the header, the
// rows by month and the totals, byte for byte.

#include "accounting/ledgerreports/ReportBuilderPage.h"
#include "guitesting/TestSupport.h"
#include "helpers/LedgerCSVExport.h"

#include <base/HomeCurrency.h>
#include <ledgerreports/LedgerReportGrid.h>
#include <store/ImportStore.h>
#include <store/books/ChartOfAccountsStore.h>
#include <store/books/JournalStore.h>

#include <gtest/gtest.h>
#include <map>

namespace qor::test {
namespace {

using Rows = LedgerReportChoices::Rows;
using Columns = LedgerReportChoices::Columns;
using A = AccountType;

// Posts a few entries into a fresh library store, builds a grid of January to March 2025 from them
// and compares the finished CSV file byte by byte. The entries go in during SetUp, as account
// codes have to be turned into ids first; csvBytes then takes the path from journal to grid to
// file, so a change in any of these steps shows in the expected text.
class ReportGridBooks : public ::testing::Test {
protected:
    void SetUp() override {
        HomeCurrency::setCachedCode(std::string("USD"));
        app();
        store = makeLibraryStore();
        // Entries refer to accounts by id, while the tests name them by code. The map gives 0 for
        // a code that is not in the chart.
        for (const LedgerAccount& account : store->chart().accounts()) byCode[account.code] = account.id;
        // One day before the period. If it were counted, sales would show 0.99 more than the
        // expected 20.34.
        store->journal().postEntry("2024-12-31", "Before the period",
                                   {{byCode["1000"], 99, 0}, {byCode["4000"], 0, 99}});
        store->journal().postEntry("2025-01-05", "Anzeige \u201eSommer\u201c",
                                   {{byCode["6000"], 5000, 0}, {byCode["1000"], 0, 5000}});
        store->journal().postEntry("2025-01-20", "Invoice 17",
                                   {{byCode["1000"], 12000, 0}, {byCode["4100"], 0, 12000}});
        // Paid from 2100 and not from 1000, so this expense does not lower the checking account in
        // March.
        store->journal().postEntry("2025-03-02", "Card", {{byCode["6000"], 3000, 0}, {byCode["2100"], 0, 3000}});
        store->journal().postEntry("2025-03-15", "Market stall",
                                   {{byCode["1000"], 2034, 0}, {byCode["4000"], 0, 2034}});
    }

    void TearDown() override { HomeCurrency::setCachedCode(std::nullopt); }

    QByteArray csvBytes(std::set<AccountType> types) {
        // The grid gets all the entries and accounts; the period and the types given here decide
        // what is counted.
        const LedgerReportGrid grid = LedgerReportGrid::forAccounts(
            {Rows::accounts, std::move(types), Columns::month, "2025-01-01", "2025-03-31", std::nullopt},
            store->journal().journalEntries(), store->chart().accounts());
        // The header line comes from the page and the other lines from the grid; the last step
        // turns the text into the file's bytes.
        return csvFileData(csvText(ReportBuilderPage::exportHeader(grid), csvRowsOf(grid.csvRows())));
    }

    std::shared_ptr<ImportStore> store;
    std::map<std::string, std::int64_t> byCode;
};

TEST_F(ReportGridBooks, WritesTheBuilderCSVByMonth) {
    // Expenses count as negative, so the totals are the result: January 120.00 - 50.00 = 70.00,
    // March 20.34 - 30.00 = -9.66, all together 60.34. February has no entries and still keeps its
    // column. The file starts with the UTF-8 byte order mark and has no line break after the last
    // row.
    EXPECT_EQ(csvBytes({A::revenue, A::expense}),
              QByteArray("\xEF\xBB\xBF"
                         "\"Account\",\"2025-01\",\"2025-02\",\"2025-03\",\"Total\"\n"
                         "\"4000 \xC2\xB7 Sales Revenue\",\"0.00\",\"0.00\",\"20.34\",\"20.34\"\n"
                         "\"4100 \xC2\xB7 Service Revenue\",\"120.00\",\"0.00\",\"0.00\",\"120.00\"\n"
                         "\"6000 \xC2\xB7 Advertising\",\"-50.00\",\"0.00\",\"-30.00\",\"-80.00\"\n"
                         "\"Total\",\"70.00\",\"0.00\",\"-9.66\",\"60.34\""));
}

TEST_F(ReportGridBooks, WritesTheBuilderCSVWithAnAssetTypeAdded) {
    // With an asset type among the others the first heading says that changes are shown, and the
    // total row is left out. Checking gets 120.00 - 50.00 = 70.00 in January and 20.34 in March;
    // the 0.99 from December is missing because this is not a balance.
    EXPECT_EQ(csvBytes({A::asset, A::revenue, A::expense}),
              QByteArray("\xEF\xBB\xBF"
                         "\"Account (change in the period)\",\"2025-01\",\"2025-02\",\"2025-03\",\"Total\"\n"
                         "\"1000 \xC2\xB7 Checking Account\",\"70.00\",\"0.00\",\"20.34\",\"90.34\"\n"
                         "\"4000 \xC2\xB7 Sales Revenue\",\"0.00\",\"0.00\",\"20.34\",\"20.34\"\n"
                         "\"4100 \xC2\xB7 Service Revenue\",\"120.00\",\"0.00\",\"0.00\",\"120.00\"\n"
                         "\"6000 \xC2\xB7 Advertising\",\"-50.00\",\"0.00\",\"-30.00\",\"-80.00\""));
}

} // namespace
} // namespace qor::test
