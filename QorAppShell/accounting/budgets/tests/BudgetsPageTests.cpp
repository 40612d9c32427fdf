// The budgets page on a real library: amounts typed, refused and cleared in the table, the filters
// and totals, the sort, and stepping months from the rows already loaded.

#include "guitesting/BooksPagesTestSupport.h"
#include "guitesting/LongWrite.h"
#include "accounting/budgets/BudgetsPage.h"
#include "appearance/AppStyle.h"
#include "theme/Theme.h"
#include "accounting/ledgerkit/LedgerFilters.h"
#include "states/LoadedView.h"

#include <bank/BankCSV.h>
#include <store/books/BankLineStore.h>
#include <store/money/CategoryStore.h>

#include <QApplication>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QStandardItemModel>
#include <QTest>

namespace qor {
namespace {

// Each test gets its own window over the store that the base fixture sets up. The tests change the
// store directly or by typing into the page, then compare the page with it.
class BudgetsPageTest : public test::BooksPageTest {
protected:
    void SetUp() override {
        BooksPageTest::SetUp();
        window = std::make_unique<QMainWindow>();
        window->resize(1300, 900);
        // The page opens on the current month, so the dates are counted from today; both members
        // hold the first day of their month.
        const QDate today = QDate::currentDate();
        thisMonth = QDate(today.year(), today.month(), 1);
        lastMonth = thisMonth.addMonths(-1);
    }
    void TearDown() override {
        // The window owns the page, so both go before the base fixture takes down what they work
        // on. Left to the member's destructor, they would go only after TearDown.
        window.reset();
        BooksPageTest::TearDown();
    }
    // An unknown name marks the test as failed but does not stop it; the caller goes on with id 0.
    std::int64_t category(const std::string& name) {
        for (const TransactionCategory& c : store->categories().transactionCategories())
            if (c.name == name) return c.id;
        ADD_FAILURE() << name;
        return 0;
    }
    // Groceries this month and last, eating out last month only, a salary this month.
    void importSpending() {
        // Dates fall on the 3rd and 1st of this month and the 10th of last month. Groceries come
        // to 120.00 + 30.50 = 150.50 this month, or 15050 cents, and 6000 cents last month; eating
        // out is 4500 cents last month.
        const QString csv = QStringLiteral("Date,Description,Amount\n"
                                           "%1,EDEKA M\u00dcNCHEN,-120.00\n"
                                           "%2,EDEKA M\u00dcNCHEN,-30.50\n"
                                           "%3,EDEKA M\u00dcNCHEN,-60.00\n"
                                           "%3,Caf\u00e9 Gl\u00fcck,-45.00\n"
                                           "%1,Gehalt,2500.00\n")
                                .arg(thisMonth.addDays(2).toString(Qt::ISODate), thisMonth.toString(Qt::ISODate),
                                     lastMonth.addDays(9).toString(Qt::ISODate));
        store->bankLines().importBankCSV(csv.toStdString(), BankCSV::columns(0, 1, 2), byCode["1000"]);
        store->categories().setMerchantRule("edeka", category("Groceries & Supplies"));
        store->categories().setMerchantRule("caf\u00e9", category("Eating Out"));
        store->categories().setMerchantRule("gehalt", category("Income"));
    }
    BudgetsPage* showPage() {
        auto* page = new BudgetsPage({});
        // The spy is in place before the window shows, so the first load cannot finish unnoticed.
        QSignalSpy shown(page, &BudgetsPage::linesShown);
        window->setCentralWidget(page);
        window->show();
        // An EXPECT, because the ASSERT macros return without a value and cannot be used in a
        // function that returns the page.
        EXPECT_TRUE(shown.wait(10000));
        return page;
    }
    // Types into the category's field and leaves it by Return, then waits for the page to settle.
    void typeAndSubmit(BudgetsPage* page, std::int64_t id, const QString& text) {
        // The ASSERTs in this helper leave only the helper; a test that calls it continues after
        // the failure.
        QLineEdit* field = page->field(id);
        ASSERT_TRUE(field);
        field->setFocus();
        field->selectAll();
        // Typing an empty string would press no key and leave the old text, so the selected text
        // is deleted instead.
        if (text.isEmpty())
            QTest::keyClick(field, Qt::Key_Backspace);
        else
            QTest::keyClicks(field, text);
        QSignalSpy committed(page, &BudgetsPage::committed);
        QTest::keyClick(field, Qt::Key_Return);
        // Text that is no amount is marked at once; an amount is saved first.
        ASSERT_TRUE(!committed.isEmpty() || committed.wait(60000));
    }
    // Reads the model's text, so a row need not be scrolled into view.
    static QString cell(BudgetsPage* page, int row, int column) {
        return page->table()->model()->index(row, column).data().toString();
    }
    // A hint that does not exist counts as not shown. Visibility is asked relative to the page, so
    // it does not depend on the window being on screen.
    static bool hintShown(BudgetsPage* page, std::int64_t id) {
        auto* hint = page->field(id)->parentWidget()->findChild<QLabel*>(QStringLiteral("budgets.hint"));
        return hint && hint->isVisibleTo(page);
    }

    std::unique_ptr<QMainWindow> window;
    QDate thisMonth;
    QDate lastMonth;
};

TEST_F(BudgetsPageTest, AmountsTypedAreSavedShownPlainAndClearedAgain) {
    importSpending();
    BudgetsPage* page = showPage();
    EXPECT_EQ(page->month(), thisMonth);
    EXPECT_EQ(page->monthLabel()->text(), BudgetsPage::monthTitle(thisMonth));
    ASSERT_TRUE(page->lines());
    // Categories without spending or budget have lines too, which is why the count does not depend
    // on the import.
    EXPECT_EQ(page->lines()->size(), 16u) << "every category but Income and Transfer";
    const std::int64_t groceries = category("Groceries & Supplies");

    // The text is read in whole units and stored in cents: 250 becomes 25000.
    typeAndSubmit(page, groceries, QStringLiteral("250"));
    EXPECT_EQ(store->categories().budgets().at(groceries), 25000);
    // The store has the amount once the save is committed, but the page's lines follow later, so
    // they are waited for rather than read at once.
    ASSERT_TRUE(test::waitFor([&] { return page->lines()->front().budget == 25000; }));
    EXPECT_EQ(page->lines()->front().category.id, groceries) << "budgeted lines come first";
    EXPECT_EQ(page->lines()->front().spent, 15050);
    // The field takes its plain form with two decimals once the focus has left it, so the focus is
    // cleared before the text is compared.
    page->field(groceries)->clearFocus();
    ASSERT_TRUE(test::waitFor([&] { return page->field(groceries)->text() == QStringLiteral("250.00"); }));
    // The totals row follows the budgeted rows.
    const int totalsRow = page->table()->model()->rowCount() - 1;
    EXPECT_EQ(cell(page, totalsRow, 0), "Total budgeted");

    // An empty field removes the budget from the store; it does not save a budget of zero.
    typeAndSubmit(page, groceries, QString());
    EXPECT_FALSE(store->categories().budgets().contains(groceries));
    // With the last budget gone no line has one, so the front line shows that the page has caught
    // up.
    ASSERT_TRUE(test::waitFor([&] { return !page->lines()->front().budget; }));
    page->field(groceries)->clearFocus();
    ASSERT_TRUE(test::waitFor([&] { return page->field(groceries)->text().isEmpty(); }));
    EXPECT_EQ(page->table()->model()->rowCount(), 16) << "no totals without a budget";
}

// The page loads while a long write holds the library lane; an amount typed meanwhile is saved
// behind it and shows once the page says it is saved.
TEST_F(BudgetsPageTest, LoadsBesideALongWriteAndShowsAnAmountSavedBehindIt) {
    // The rows go into the store before the long write takes the lane, so the test's own setup
    // does not have to queue behind it.
    importSpending();
    const std::int64_t groceries = category("Groceries & Supplies");
    test::LongWrite write;
    // Without this check the test could pass with the lane free and show nothing about waiting.
    ASSERT_TRUE(write.holds());
    BudgetsPage* page = showPage();
    ASSERT_TRUE(page->lines());
    // The lines arrive while the write is still held, so loading does not wait for it.
    EXPECT_EQ(page->lines()->size(), 16u);
    QLineEdit* field = page->field(groceries);
    ASSERT_TRUE(field);
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("250"));
    // The order matters: Return is pressed while the write still holds the lane, and the write
    // ends afterwards, so the save has to queue. The spy comes before both and catches the signal
    // whenever it arrives.
    QSignalSpy committed(page, &BudgetsPage::committed);
    QTest::keyClick(field, Qt::Key_Return);
    write.end();
    ASSERT_TRUE(!committed.isEmpty() || committed.wait(60000));
    EXPECT_EQ(store->categories().budgets().at(groceries), 25000);
    ASSERT_TRUE(test::waitFor([&] { return page->lines()->front().budget == 25000; }));
    EXPECT_EQ(page->lines()->front().category.id, groceries);
}

TEST_F(BudgetsPageTest, TextThatIsNoAmountIsKeptMarkedAndNeverSaved) {
    // Sets a known appearance first, as the mark's colour is checked against the theme below.
    AppAppearances::apply(AppAppearance::light);
    importSpending();
    BudgetsPage* page = showPage();
    const std::int64_t eating = category("Eating Out");
    // "-5" is a number but no budget, so it is refused just as letters are.
    for (const QString& typed : {QStringLiteral("-5"), QStringLiteral("abc")}) {
        typeAndSubmit(page, eating, typed);
        EXPECT_TRUE(page->invalidFields().contains(eating)) << typed.toStdString();
        EXPECT_TRUE(hintShown(page, eating));
        EXPECT_EQ(page->field(eating)->accessibleDescription(), "not an amount");
        EXPECT_FALSE(store->categories().budgets().contains(eating));
    }
    // The loop has left "abc" in the field, so the mark is still there to be checked in the
    // theme's destructive colour.
    test::expectSheetsFollowEachSwitch({{"the mark", page->field(eating), &Theme::destructive}});
    // Another month keeps the text and its mark; a readable text clears the mark before any save.
    QSignalSpy shown(page, &BudgetsPage::linesShown);
    page->step(-1);
    ASSERT_TRUE(shown.wait(60000));
    EXPECT_EQ(page->field(eating)->text(), "abc");
    EXPECT_TRUE(hintShown(page, eating));
    page->field(eating)->setFocus();
    page->field(eating)->selectAll();
    // No Return follows: the mark and hint go as the text is edited, and the store stays without a
    // budget.
    QTest::keyClicks(page->field(eating), QStringLiteral("5"));
    EXPECT_FALSE(page->invalidFields().contains(eating));
    EXPECT_FALSE(hintShown(page, eating));
    EXPECT_FALSE(store->categories().budgets().contains(eating));
}

TEST_F(BudgetsPageTest, ASaveTheLibraryRefusesSaysWhyAndTheFailureOffersTryAgain) {
    BudgetsPage* page = showPage();
    const std::int64_t rent = category("Rent");
    // A save that works comes first, so the later refusal can be put down to the closed library.
    typeAndSubmit(page, rent, QStringLiteral("1200"));
    EXPECT_EQ(store->categories().budgets().at(rent), 120000);
    // Closing finishes later and is announced by a signal; the next amount is typed only after it,
    // so that save meets a closed library.
    QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
    AppTasks::shared().closeLibrary();
    ASSERT_TRUE(closed.wait(60000));

    // The page signals committed for a refused save too, otherwise this helper would wait in vain.
    typeAndSubmit(page, rent, QStringLiteral("1300"));
    QMessageBox* alert = nullptr;
    // The assignment inside the condition is intended: it keeps the alert found by the last try
    // for the lines below.
    ASSERT_TRUE(
        test::waitFor([&] { return (alert = window->findChild<QMessageBox*>(QStringLiteral("ledgerAlert"))); }));
    EXPECT_FALSE(alert->text().isEmpty());
    alert->accept();
    // Reading the budgets again fails the same way: the page says so instead of showing stale amounts.
    ASSERT_TRUE(test::waitFor([&] { return page->loadedView()->current() != page->table()->parentWidget(); }));
}

TEST_F(BudgetsPageTest, FiltersTotalsAndSortFollowTheRows) {
    importSpending();
    // The budgets are written straight to the store before the page is made, so its first load
    // already has them.
    store->categories().setBudget(10000, category("Groceries & Supplies")); // 150.50 spent: over
    store->categories().setBudget(5000, category("Eating Out"));            // nothing spent this month
    BudgetsPage* page = showPage();

    page->setFilter(QStringLiteral("Over Budget"));
    ASSERT_EQ(page->visibleRows().size(), 1u);
    EXPECT_EQ(page->visibleRows()[0].category.name, "Groceries & Supplies");
    // One row passes the filter, so row 1 is the totals row; its title follows the filter.
    EXPECT_EQ(cell(page, 1, 0), "Total over budget");
    page->setFilter(QStringLiteral("Budgeted"));
    EXPECT_EQ(page->visibleRows().size(), 2u);
    EXPECT_EQ(cell(page, 2, 0), "Total budgeted");
    // Totals are taken over the rows that pass the filter: 15050 for groceries and 0 for eating
    // out.
    EXPECT_EQ(BudgetsPage::totals(page->visibleRows())->spent, 15050);

    // Stepping back: last month the groceries were within budget, and no store is read for it.
    QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
    AppTasks::shared().closeLibrary();
    ASSERT_TRUE(closed.wait(60000));
    QSignalSpy shown(page, &BudgetsPage::linesShown);
    page->step(-1);
    ASSERT_TRUE(shown.wait(60000));
    // The Budgeted filter stays in force across the step, and of the two budgeted lines Eating Out
    // comes first by name.
    EXPECT_EQ(page->visibleRows()[0].spent, 4500); // eating out
    EXPECT_EQ(page->visibleRows()[1].spent, 6000);
    // Last month 4500 is within 5000 and 6000 within 10000, so no row is left and the empty state
    // takes over.
    page->setFilter(QStringLiteral("Over Budget"));
    EXPECT_TRUE(page->visibleRows().empty());
    ASSERT_TRUE(page->emptyState());
    EXPECT_FALSE(page->emptyState()->findChildren<QLabel*>().isEmpty());
    // The texts are gathered first because the order in which the labels are found does not
    // matter.
    QStringList texts;
    for (QLabel* label : page->emptyState()->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains("Nothing over budget"));
    EXPECT_TRUE(texts.contains("Choose All to see every category."));
}

// In a window 800 or 760 wide the category takes the room the spent and remaining columns leave
// beyond their widest amounts, so "Groceries & Supplies" stands whole and so do the amounts.
TEST_F(BudgetsPageTest, CategoriesTakeTheRoomTheAmountsLeaveInANarrowWindow) {
    importSpending();
    store->categories().setBudget(10000, category("Groceries & Supplies"));
    BudgetsPage* page = showPage();
    LedgerTable* table = page->table();
    const QFontMetrics names(appFont(14, QFont::Medium));
    // The same window is narrowed twice, so the columns have to adjust to a change of width and
    // not just to a first layout.
    for (const int width : {800, 760}) {
        window->resize(width, 900);
        const int groceries = names.horizontalAdvance(QStringLiteral("Groceries & Supplies"));
        // The columns settle some time after the resize. The result of the wait is ignored on
        // purpose: the check below fails with the widths in its message.
        test::waitFor([&] { return table->columnWidth(0) - 32 >= groceries; }, 5000);
        EXPECT_GE(table->columnWidth(0) - 32, groceries)
            << width << ": the category column is " << table->columnWidth(0) << ", spent " << table->columnWidth(2);
        // The loop runs to the model's last row and so includes the totals, whose amounts have to
        // fit as well.
        for (int r = 0; r < table->model()->rowCount(); ++r)
            for (const int c : {2, 3}) {
                const QString amount = cell(page, r, c);
                EXPECT_TRUE(fitAmount(appFont(14, QFont::DemiBold), amount, table->columnWidth(c) - 32).whole)
                    << width << ": " << amount.toStdString() << " in " << table->columnWidth(c);
            }
    }
}

TEST_F(BudgetsPageTest, SortKeysRankUnbudgetedRowsAsZero) {
    const auto line = [](const std::string& name, std::optional<std::int64_t> budget, std::int64_t spent) {
        LedgerBudgetLine l;
        // The id is the length of the name, which differs among the four sorted lines and so keeps
        // their ids distinct.
        l.category = TransactionCategory{static_cast<std::int64_t>(name.size()), name, "", ""};
        l.budget = budget;
        l.spent = spent;
        return l;
    };
    const std::vector<LedgerBudgetLine> lines = {line("Banana", std::nullopt, 0), line("apple", std::nullopt, 700),
                                                 line("Rent", 1000, 999), line("Zoo", 1000, 50)};
    const auto names = [](const std::vector<LedgerBudgetLine>& sorted) {
        std::vector<std::string> out;
        for (const LedgerBudgetLine& l : sorted) out.push_back(l.category.name);
        return out;
    };
    struct Case {
        QString title;
        bool ascending;
        std::vector<std::string> order;
    };
    // Names sort without regard to case: "apple" comes before "Banana". An unbudgeted line counts
    // as a budget of zero, so its progress is 0 and the remaining amount of "apple" is 0 - 700 =
    // -700. Equal keys keep the given order in both directions: Rent stays before Zoo when budgets
    // of 1000 sort downward, which reversing an ascending result would break.
    const std::vector<Case> cases = {
        {"Category", true, {"apple", "Banana", "Rent", "Zoo"}},
        {"Category", false, {"Zoo", "Rent", "Banana", "apple"}},
        {"Progress", true, {"Banana", "apple", "Zoo", "Rent"}},
        {"Remaining", true, {"apple", "Banana", "Rent", "Zoo"}},
        {"Monthly Budget", false, {"Rent", "Zoo", "Banana", "apple"}},
        {"Spent", false, {"Rent", "apple", "Zoo", "Banana"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(BudgetsPage::sorted(lines, LedgerSort{c.title, c.ascending})), c.order)
            << c.title.toStdString();
    // Without a chosen sort the lines keep the order they came in.
    EXPECT_EQ(names(BudgetsPage::sorted(lines, std::nullopt)), names(lines));
    // Progress is ranked as a whole number of thousandths, cut toward zero: 2 * 1000 / 3 is 666.
    // Unlike the bar's share it is not held at zero, so net refunds rank below no spending.
    EXPECT_EQ(BudgetsPage::sortKey(line("x", 3, 2), "Progress"), 666);
    EXPECT_EQ(BudgetsPage::sortKey(line("x", 3, -2), "Progress"), -666);
}

} // namespace
} // namespace qor
