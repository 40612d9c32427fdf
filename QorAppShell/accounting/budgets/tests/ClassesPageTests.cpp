// The classes page on a real library: each class's count and profit and loss for the chosen year,
// the card of one class shown and hidden, and classes made, renamed and deactivated.

#include "guitesting/BooksPagesTestSupport.h"
#include "guitesting/LongWrite.h"
#include "accounting/budgets/ClassesPage.h"
#include "accounting/budgets/LedgerProfitLossCard.h"
#include "accounting/ledgerkit/LedgerTable.h"
#include "appcore/LedgerText.h"
#include "states/LoadedView.h"
#include "sheets/NameSheet.h"
#include "accounting/ledgerkit/PayablesTotalLine.h"

#include <bank/BankCSV.h>
#include <store/books/BankLineStore.h>
#include <store/books/BookRecordStore.h>
#include <store/money/CategoryStore.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

namespace qor {
namespace {

// Drives the classes page through its table, year field and sheets, and compares what it shows
// with sums worked out from a small fixed ledger. A test calls fill() to write that ledger, then
// showPage(), which returns once the rows of the wanted year are there; cell() and row() read the
// table's text. The column names follow the table's order from left to right, and row() walks them
// from first to last, so a column moved in the table must move here too. Changes to the page
// arrive through the event loop, which is why the tests put a signal spy in place before acting
// and wait on it.
enum Column { classColumn, countColumn, revenueColumn, expensesColumn, netColumn, statusColumn };

class ClassesPageTest : public test::BooksPageTest {
protected:
    // The base goes first because it sets up the library the page reads; TearDown runs the other
    // way round, so the window and its page are gone before the library is.
    void SetUp() override {
        BooksPageTest::SetUp();
        window = std::make_unique<QMainWindow>();
        window->resize(1300, 900);
    }
    void TearDown() override {
        window.reset();
        BooksPageTest::TearDown();
    }
    std::int64_t category(const std::string& name) {
        for (const TransactionCategory& c : store->categories().transactionCategories())
            if (c.name == name) return c.id;
        return 0;
    }
    // Rent in, a repair and a transfer out for the flat in 2025, one repair in 2024 and one
    // charge for the caf\u00e9; a line without a class.
    void fill() {
        // The two lines of 31 December, one in 2025 and one in 2024, sit on the edge of the year
        // and show that its last day counts and the day before its first does not. The ids are
        // used in row order: 0 to 3 for the flat, 4 for the café, and 5 stays without a class.
        const std::vector<std::int64_t> ids = store->bankLines()
                                                  .importBankCSV("Date,Description,Amount\n"
                                                                 "2025-01-03,Miete Wohnung 2,1500.00\n"
                                                                 "2025-12-31,Handwerker M\u00fcller,-420.00\n"
                                                                 "2025-06-01,\u00dcbertrag Sparkonto,-300.00\n"
                                                                 "2024-12-31,Handwerker M\u00fcller,-80.00\n"
                                                                 "2025-03-03,Kaffeer\u00f6sterei,-12.40\n"
                                                                 "2025-03-04,Unclassed,-9.99\n",
                                                                 BankCSV::columns(0, 1, 2), byCode["1000"])
                                                  .ids;
        flat = store->bookRecords().saveClass(0, "Wohnung 2", true);
        cafe = store->bookRecords().saveClass(0, "Caf\u00e9", true);
        store->bookRecords().saveClass(0, "Old Project", false);
        store->categories().setMerchantRule("miete", category("Income"));
        store->categories().setMerchantRule("handwerker", category("Rent"));
        store->categories().setMerchantRule("\u00fcbertrag", category("Transfer"));
        for (std::size_t i = 0; i < 4; ++i)
            store->bookRecords().setTransactionClass("import:" + std::to_string(ids[i]), flat);
        store->bookRecords().setTransactionClass("import:" + std::to_string(ids[4]), cafe);
    }
    ClassesPage* showPage(int year) {
        auto* page = new ClassesPage({});
        QSignalSpy shown(page, &ClassesPage::rowsShown);
        window->setCentralWidget(page);
        window->show();
        // EXPECT and not ASSERT, since a fatal gtest assertion returns without a value and cannot
        // stand in a function that returns the page. A failed wait is recorded and the test goes
        // on.
        EXPECT_TRUE(shown.wait(10000));
        if (page->year() != year) {
            QSignalSpy again(page, &ClassesPage::rowsShown);
            // Selecting the old year first lets the typed digits replace it; otherwise they would
            // be added to it.
            page->yearField()->selectAll();
            QTest::keyClicks(page->yearField(), QString::number(year));
            EXPECT_TRUE(again.wait(60000));
        }
        return page;
    }
    static QString cell(ClassesPage* page, int row, int column) {
        return page->table()->model()->index(row, column).data().toString();
    }
    static QStringList row(ClassesPage* page, int r) {
        QStringList cells;
        for (int c = classColumn; c <= statusColumn; ++c) cells << cell(page, r, c);
        return cells;
    }

    // Held by pointer so that TearDown can destroy it, and the page it owns, ahead of the base's
    // own teardown.
    std::unique_ptr<QMainWindow> window;
    // Both ids stay 0 until fill() has made the classes.
    std::int64_t flat = 0;
    std::int64_t cafe = 0;
};

TEST_F(ClassesPageTest, EachClassCountsAndSumsItsTransactionsOfTheYear) {
    fill();
    ClassesPage* page = showPage(2025);
    // Expected amounts go through the page's own formatter, so the comparison holds whatever
    // currency or number format is in force.
    const QString zero = ledgerMoneyText(0, false);
    // In the store's order, by name without regard to case; the transfer counts but is no spending.
    EXPECT_EQ(row(page, 0), (QStringList{"Caf\u00e9", "1", zero, ledgerMoneyText(1240, false),
                                         ledgerMoneyText(-1240, false), "Active"}));
    // An inactive class without transactions is still listed, with zeros.
    EXPECT_EQ(row(page, 1), (QStringList{"Old Project", "0", zero, zero, zero, "Inactive"}));
    // Three lines count: 1500.00 in, 420.00 out and the 300.00 transfer. The transfer is left out
    // of both sums, so the net is 1500.00 - 420.00 = 1080.00.
    EXPECT_EQ(row(page, 2), (QStringList{"Wohnung 2", "3", ledgerMoneyText(150000, false),
                                         ledgerMoneyText(42000, false), ledgerMoneyText(108000, false), "Active"}));

    QSignalSpy again(page, &ClassesPage::rowsShown);
    QTest::mouseClick(page->findChild<QWidget*>(QStringLiteral("classes.previousYear")), Qt::LeftButton);
    ASSERT_TRUE(again.wait(60000));
    EXPECT_EQ(page->year(), 2024);
    EXPECT_EQ(page->yearField()->text(), "2024");
    // Only the repair of 31 December 2024 is left: 0.00 - 80.00 = -80.00.
    EXPECT_EQ(row(page, 2), (QStringList{"Wohnung 2", "1", zero, ledgerMoneyText(8000, false),
                                         ledgerMoneyText(-8000, false), "Active"}));
}

TEST_F(ClassesPageTest, LoadsBesideALongWrite) {
    fill();
    // Begun after fill(), which has to write itself, and held until the test ends. A page whose
    // loading waited for the writer would run out the wait in showPage().
    test::LongWrite write;
    ASSERT_TRUE(write.holds());
    ClassesPage* page = showPage(2025);
    ASSERT_TRUE(page->rows());
    ASSERT_EQ(page->rows()->size(), 3u);
    EXPECT_EQ(cell(page, 2, countColumn), "3");
}

TEST_F(ClassesPageTest, AClassesProfitAndLossShowsOnAClickAndHidesOnTheNext) {
    fill();
    ClassesPage* page = showPage(2025);
    EXPECT_FALSE(page->card());
    // Row 2 is the flat by name order. visualRect answers in the viewport's coordinates, so the
    // click has to go to the viewport and not to the table.
    const QRect flatRow = page->table()->visualRect(page->table()->model()->index(2, countColumn));
    QTest::mouseClick(page->table()->viewport(), Qt::LeftButton, {}, flatRow.center());
    EXPECT_EQ(page->selected(), flat);
    ASSERT_TRUE(page->card());
    EXPECT_EQ(page->card()->findChild<QLabel*>(QStringLiteral("profitLossTitle"))->text(),
              "Profit & Loss: Wohnung 2, 2025");
    // In cents, the same 1080.00 as the net column of the table.
    EXPECT_EQ(page->card()->findChild<PayablesTotalLine*>()->cents(), 108000);

    // Another year shows the same class's card for that year.
    QSignalSpy again(page, &ClassesPage::rowsShown);
    page->setYear(2024);
    ASSERT_TRUE(again.wait(60000));
    ASSERT_TRUE(page->card());
    EXPECT_EQ(page->card()->findChild<QLabel*>(QStringLiteral("profitLossTitle"))->text(),
              "Profit & Loss: Wohnung 2, 2024");

    page->showProfitLoss(flat);
    EXPECT_EQ(page->selected(), flat) << "showing the shown class keeps it";
    // The rectangle measured before the card opened is used again, so the flat must still be the
    // third row at the same place in the viewport.
    QTest::mouseClick(page->table()->viewport(), Qt::LeftButton, {}, flatRow.center());
    EXPECT_FALSE(page->selected());
    EXPECT_FALSE(page->card());
}

TEST_F(ClassesPageTest, ClassesAreMadeRenamedAndDeactivatedAndADuplicateNameIsRefused) {
    // Without fill() there are no classes, so the page starts on its empty state.
    ClassesPage* page = showPage(QDate::currentDate().year());
    ASSERT_TRUE(page->emptyState());

    page->newClass();
    // newClass() returns while the sheet is still open, so the sheet is picked up as the active
    // modal widget.
    auto* sheet = qobject_cast<NameSheet*>(QApplication::activeModalWidget());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->windowTitle(), "New Class");
    // The spaces around the name must be gone in the saved class.
    sheet->field()->setText(QStringLiteral("  Ferienhaus  "));
    QSignalSpy saved(page, &ClassesPage::saved);
    QSignalSpy shown(page, &ClassesPage::rowsShown);
    sheet->save();
    ASSERT_TRUE(saved.wait(60000));
    // This wait begins only after the one for saved has returned, so the new rows have to be shown
    // later than the saved signal.
    ASSERT_TRUE(shown.wait(60000));
    ASSERT_EQ(page->rows()->size(), 1u);
    // A copy, because the saves below make the page load its rows anew.
    const LedgerClass made = page->rows()->front().item;
    EXPECT_EQ(made.name, "Ferienhaus");
    EXPECT_FALSE(page->emptyState());

    // The new name differs from the class's own only in case, and that must not count as a
    // duplicate of itself.
    page->save(made.id, QStringLiteral("FERIENHAUS"), false);
    ASSERT_TRUE(shown.wait(60000));
    EXPECT_EQ(cell(page, 0, classColumn), "FERIENHAUS");
    EXPECT_EQ(cell(page, 0, statusColumn), "Inactive");

    store->bookRecords().saveClass(0, "Werkstatt", true);
    // Refused although the case differs from the stored Werkstatt: names are compared without
    // regard to it.
    page->save(made.id, QStringLiteral("werkstatt"), true);
    QMessageBox* alert = nullptr;
    // The refusal arrives later, so the alert is polled for; the lambda stores what it finds and
    // its value is the condition.
    ASSERT_TRUE(
        test::waitFor([&] { return (alert = window->findChild<QMessageBox*>(QStringLiteral("ledgerAlert"))); }, 5000));
    EXPECT_EQ(alert->text(), QStringLiteral("There's already a class werkstatt."));
    alert->accept();
    // F sorts before W, so the first class is the one whose rename was refused, still under its
    // earlier name.
    EXPECT_EQ(store->bookRecords().ledgerClasses().front().name, "FERIENHAUS");
}

} // namespace
} // namespace qor
