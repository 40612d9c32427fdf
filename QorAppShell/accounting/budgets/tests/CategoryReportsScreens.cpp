// The budgets and classes pages as a person sees them, saved as pictures into the folder QOR_SHOTS
// names: budgets with an over-budget row, a sparkline and totals; classes with one class's profit
// and loss card open on a line; light, dark and in a narrow window.

#include "guitesting/BooksPagesTestSupport.h"
#include "accounting/budgets/BudgetsPage.h"
#include "accounting/budgets/ClassesPage.h"
#include "accounting/budgets/LedgerBudgetCard.h"
#include "accounting/budgets/LedgerProfitLossCard.h"
#include "guitesting/PageScreens.h"

#include <bank/BankCSV.h>
#include <store/books/BankLineStore.h>
#include <store/books/BookRecordStore.h>
#include <store/money/CategoryStore.h>

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace qor {
namespace {

// Fills the test library with a small imported ledger, opens a page on it and saves pictures of
// what it shows. Both tests take the same path: import CSV lines, attach merchant rules, budgets
// or classes through the store, show the page in a window, wait for its signal that the rows are
// there, then shoot. The store and the account codes come from the fixture beneath. The wait
// matters, because a picture taken earlier would catch the page before its rows.
class CategoryReportsScreens : public test::PageScreens<test::BooksPageTest> {
protected:
    // Looks a category up by its exact name, case included, and gives 0 when there is none, so a
    // misspelt name goes into a rule or budget as 0 without stopping the test.
    std::int64_t category(const std::string& name) {
        for (const TransactionCategory& c : store->categories().transactionCategories())
            if (c.name == name) return c.id;
        return 0;
    }
    static QString day(const QDate& date) { return date.toString(Qt::ISODate); }
};

TEST_F(CategoryReportsScreens, BudgetsWithAnOverBudgetRowASparklineAndTotals) {
    // Counting back from the first of the month keeps each step on a first; from a 31st, addMonths
    // would clamp to the shorter month's end. The dates follow the day of the run, so the newest
    // month is the current one.
    const QDate month = QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1);
    QString csv = QStringLiteral("Date,Description,Amount\n");
    for (int back = 0; back < 6; ++back) {
        const QDate first = month.addMonths(-back);
        // Groceries grow going back: 140.40 this month, 157.40 the month before, up to 225.40 five
        // months ago, which gives the sparkline a slope.
        csv += QStringLiteral("%1,EDEKA M\u00dcNCHEN,-%2.40\n").arg(day(first.addDays(1))).arg(140 + back * 17);
        // Odd steps back write -0.00, so the café has spending in every other month: 38.00, 40.00
        // and 42.00 for back 0, 2 and 4.
        csv +=
            QStringLiteral("%1,Caf\u00e9 Gl\u00fcck,-%2.00\n").arg(day(first.addDays(3))).arg(back % 2 ? 0 : 38 + back);
        csv += QStringLiteral("%1,Stadtwerke Strom,-%2.15\n").arg(day(first.addDays(4))).arg(61 + back);
    }
    csv += QStringLiteral("%1,Miete Wohnung,-1250.00\n").arg(day(month.addDays(2)));
    store->bankLines().importBankCSV(csv.toStdString(), BankCSV::columns(0, 1, 2), byCode["1000"]);
    // The rules come after the import, so the pictures depend on them reaching lines already
    // stored. They are lower case while the descriptions are not.
    store->categories().setMerchantRule("edeka", category("Groceries & Supplies"));
    store->categories().setMerchantRule("caf\u00e9", category("Eating Out"));
    store->categories().setMerchantRule("stadtwerke", category("Bills & Utilities"));
    store->categories().setMerchantRule("miete", category("Rent"));
    // Budgets are in cents. 120.00 against this month's 140.40 makes the over-budget row; rent
    // meets its 1250.00 exactly and bills stay under 90.00 with 61.15. Eating Out gets no budget.
    store->categories().setBudget(12000, category("Groceries & Supplies"));
    store->categories().setBudget(125000, category("Rent"));
    store->categories().setBudget(9000, category("Bills & Utilities"));

    QMainWindow window;
    window.resize(1200, 900);
    auto* page = new BudgetsPage({});
    // The spy's wait counts only what is emitted after it begins, so the page must report its
    // lines from the event loop, not from within show().
    QSignalSpy shown(page, &BudgetsPage::linesShown);
    window.setCentralWidget(page);
    window.show();
    ASSERT_TRUE(shown.wait(10000));
    shootThree(&window, QStringLiteral("budgets"));
    auto* scroll = page->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    shoot(&window, QStringLiteral("budgets-totals-light"));
    page->setFilter(QStringLiteral("Over Budget"));
    shoot(&window, QStringLiteral("budgets-over-light"));

    QWidget host;
    host.resize(460, 360);
    auto* layout = new QVBoxLayout(&host);
    // The lines are there to dereference because linesShown was awaited. The host is declared
    // after the window, so the card goes before the page it took them from.
    layout->addWidget(new LedgerBudgetCard(*page->lines(), &host));
    layout->addStretch(1);
    host.show();
    shoot(&host, QStringLiteral("budget-card-light"));
    AppAppearances::apply(AppAppearance::dark);
    shoot(&host, QStringLiteral("budget-card-dark"));
}

TEST_F(CategoryReportsScreens, ClassesWithAClassesProfitAndLossCard) {
    // The ids are used below in the order of the CSV rows: 0 to 5 belong to the flat, 6 to the
    // café.
    const std::vector<std::int64_t> ids =
        store->bankLines()
            .importBankCSV("Date,Description,Amount\n"
                           "2025-01-03,Miete Wohnung 2 Januar,1500.00\n"
                           "2025-02-03,Miete Wohnung 2 Februar,1500.00\n"
                           "2025-03-12,Handwerker M\u00fcller GmbH & Co. KG Sanit\u00e4r,-420.00\n"
                           "2025-04-01,Versicherung Geb\u00e4ude,-310.20\n"
                           "2025-05-09,Baumarkt,-89.99\n"
                           "2025-05-10,Baumarkt R\u00fcckgabe,35.00\n"
                           "2025-06-15,Kaffeer\u00f6sterei,-12.40\n",
                           BankCSV::columns(0, 1, 2), byCode["1000"])
            .ids;
    // An id of 0 makes a new class and returns its id; the last argument says whether it is
    // active.
    const std::int64_t flat = store->bookRecords().saveClass(0, "Wohnung 2", true);
    const std::int64_t cafe = store->bookRecords().saveClass(0, "Caf\u00e9 am Markt", true);
    store->bookRecords().saveClass(0, "Altes Projekt", false);
    store->categories().setMerchantRule("miete", category("Income"));
    store->categories().setMerchantRule("handwerker", category("Rent"));
    store->categories().setMerchantRule("versicherung", category("Insurance"));
    // Bank lines are addressed as "import:" followed by the line's id, so a bare id would not name
    // the transaction.
    for (std::size_t i = 0; i < 6; ++i)
        store->bookRecords().setTransactionClass("import:" + std::to_string(ids[i]), flat);
    store->bookRecords().setTransactionClass("import:" + std::to_string(ids[6]), cafe);

    QMainWindow window;
    window.resize(1200, 900);
    auto* page = new ClassesPage({});
    QSignalSpy shown(page, &ClassesPage::rowsShown);
    window.setCentralWidget(page);
    window.show();
    ASSERT_TRUE(shown.wait(10000));
    // The ledger is fixed in 2025, whatever year the page opens on, so the class is selected only
    // after the rows have been shown again for that year.
    QSignalSpy again(page, &ClassesPage::rowsShown);
    page->setYear(2025);
    ASSERT_TRUE(again.wait(10000));
    page->toggleSelection(flat);
    ASSERT_TRUE(page->card());
    // Neither Baumarkt line matches a rule set here, which is what gives the card an Uncategorized
    // expense line to open. True picks the expense side of the key.
    page->card()->toggle(LedgerProfitLossCard::lineKey(true, "Uncategorized"));
    shootThree(&window, QStringLiteral("classes"));
}

} // namespace
} // namespace qor
