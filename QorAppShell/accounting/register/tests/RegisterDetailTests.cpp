// A register row's detail sheet and category picking, with the page built as the accounting area
// builds it, over a real library filled through the store: a pick with undo and redo, the merchant
// rule offer and its trimmed text, removing a rule, a category made on the spot and the release of
// a statement line the bank file lacks.

#include "accounting/AccountingContent.h"
#include "accounting/register/LedgerCategoryPicker.h"
#include "accounting/register/LedgerCoveredLabel.h"
#include "accounting/register/LedgerRuleOffer.h"
#include "accounting/register/LedgerTransactionSheet.h"
#include "guitesting/OpenedLibraryTest.h"
#include <testing/RegisterLibrary.h>
#include "accounting/register/TransactionsDetail.h"
#include "accounting/register/TransactionsPage.h"
#include "accounting/register/TransactionsTable.h"

#include <base/HomeCurrency.h>
#include <store/ImportStore.h>
#include <store/money/CategoryStore.h>

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QUndoStack>
#include <QVBoxLayout>

namespace qor::test {
namespace {

// The window owns the page and the undo stack, so the raw pointers here are good only while it
// lives. A test calls show() after it has filled the library, since the page and detail pointers
// are null until then.
class RegisterDetail : public OpenedLibraryTest {
protected:
    void SetUp() override {
        OpenedLibraryTest::SetUp();
        HomeCurrency::setCachedCode(std::string("USD"));
        window = std::make_unique<QWidget>();
        // show() hands over only the window, never the stack. The stack is a child of that window,
        // and this is where the tests find the page's picks.
        stack = new QUndoStack(window.get());
        new QVBoxLayout(window.get());
        window->resize(1300, 800);
    }
    void TearDown() override {
        // The page and its sheets go with the window, before the base class takes down the library
        // they work on.
        window.reset();
        OpenedLibraryTest::TearDown();
    }
    // The page as the accounting area makes it for its transactions tab.
    TransactionsPage* show() {
        QWidget* content = accountingContent(
            AccountingTab::transactions, store, [this](std::int64_t id) { opened.push_back(id); }, window.get());
        page = qobject_cast<TransactionsPage*>(content);
        EXPECT_NE(page, nullptr);
        window->layout()->addWidget(content);
        window->show();
        // Waits for the rows to be loaded and for the page to settle, because the tests read rows
        // and click cells as soon as this returns.
        EXPECT_TRUE(waitFor(
            [&] { return page->loader()->phase() == TransactionsLoader::Phase::loaded && page->settled(); }, 5000));
        detail = page->findChild<TransactionsDetail*>();
        EXPECT_NE(detail, nullptr);
        return page;
    }
    // Builds a new row from what the loader holds at this moment, so calling it again after a
    // change shows the new state. The first row with that merchant wins, and a missing one fails
    // the test and gives nullopt.
    std::optional<TransactionRow> row(const std::string& merchant) const {
        const PackedTransactions& rows = page->loader()->rows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows.merchant(i) == merchant) return TransactionRow::make(rows.transaction(i), "USD");
        ADD_FAILURE() << "no row " << merchant;
        return std::nullopt;
    }
    // Gives nullopt for a row without a category, which lets an undo be awaited by its absence. It
    // reads the loader's rows and not the database.
    std::optional<std::string> categoryOf(const std::string& merchant) const {
        const std::optional<TransactionRow> r = row(merchant);
        if (!r || !r->txn.category) return std::nullopt;
        return r->txn.category->name;
    }
    // Types into the picker's search and takes the first match, else makes the typed category.
    static void pickTyped(LedgerCategoryPicker* picker, const QString& typed) {
        // GoogleTest's ASSERT macros need a function returning void, and a failure here leaves
        // only this helper, not the test that called it.
        ASSERT_NE(picker, nullptr);
        picker->openPopover();
        picker->setQuery(typed);
        QTest::keyClick(picker->searchField(), Qt::Key_Return);
    }
    // The alert turns up after the call that caused it, so it is waited for. It is deleted once
    // read, so that a later call cannot find the same one again.
    QString alertText() {
        QMessageBox* alert = nullptr;
        waitFor([&] { return (alert = window->findChild<QMessageBox*>("ledgerAlert")) != nullptr; });
        const QString text = alert ? alert->text() : QString();
        delete alert;
        return text;
    }

    std::unique_ptr<QWidget> window;
    QUndoStack* stack = nullptr;
    TransactionsPage* page = nullptr;
    TransactionsDetail* detail = nullptr;
    std::vector<std::int64_t> opened;
};

TEST_F(RegisterDetail, OpeningARowPresentsItsSheetWhosePickIsStoredWithUndoAndRedo) {
    importLines(*store, "2024-03-05,Coffee,-4.50\n2024-03-06,Salary,2500.00\n");
    show();
    TransactionsTable* table = page->table();
    ASSERT_EQ(table->pageRows().size(), 2u);
    // The id and merchant are copied out before the pick, so the later checks do not depend on a
    // row pointer from before the row changed.
    const QString first = table->pageRows()[0]->id;
    const std::string merchant = table->pageRows()[0]->txn.merchant;
    // The table has a member named model that hides the base class's model() function, hence the
    // qualified call. The rectangle is in viewport coordinates, so the double click goes to the
    // viewport and not to the table.
    const QRect cell = table->visualRect(table->QTableView::model()->index(0, 2));
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    LedgerTransactionSheet* sheet = nullptr;
    ASSERT_TRUE(waitFor([&] { return (sheet = window->findChild<LedgerTransactionSheet*>()) != nullptr; }));
    EXPECT_EQ(sheet, detail->sheet());
    EXPECT_EQ(QString::fromStdString(sheet->transaction().id), first);

    // "Eating" is only part of the name: Return takes the first match, the category Eating Out.
    pickTyped(sheet->findChild<LedgerCategoryPicker*>(), "Eating");
    ASSERT_TRUE(waitFor([&] { return categoryOf(merchant) == "Eating Out"; }, 5000));
    // One pick makes one undo step.
    ASSERT_EQ(stack->count(), 1);
    EXPECT_EQ(stack->undoText(), "Categorize");
    // The open sheet follows the row: its header and its picker show the stored category.
    ASSERT_TRUE(sheet->transaction().category.has_value());
    EXPECT_EQ(sheet->transaction().category->name, "Eating Out");
    ASSERT_TRUE(waitFor([&] {
        const auto* chip = sheet->findChild<LedgerCategoryChip*>();
        return chip && chip->isVisible();
    }));

    stack->undo();
    // Undo and redo also change the library asynchronously, so each is followed by a wait for the
    // loader's row.
    ASSERT_TRUE(waitFor([&] { return !categoryOf(merchant); }, 5000));
    EXPECT_FALSE(sheet->transaction().category);
    stack->redo();
    ASSERT_TRUE(waitFor([&] { return categoryOf(merchant) == "Eating Out"; }, 5000));
    // Read from the database: after the redo exactly one import has a category, so the pick was
    // stored again and not just shown.
    EXPECT_EQ(count(*store, "SELECT count(*) FROM bank_imports WHERE category_id IS NOT NULL"), 1);
}

TEST_F(RegisterDetail, TheRuleOfferTakesTheTrimmedTextAndCategorisesTheOtherMatchingRows) {
    importLines(*store, "2024-03-05,ACME STORE 12,-4.50\n2024-03-06,ACME STORE 34,-7.25\n2024-03-07,Coffee,-3.00\n");
    show();
    const QString id = row("ACME STORE 12")->id;
    // A single click on the category cell opens the picker without the sheet that a double click
    // brings.
    QTest::mouseClick(page->table()->viewport(), Qt::LeftButton, {}, page->table()->categoryCell(id).center());
    ASSERT_NE(detail->picker(), nullptr);
    EXPECT_TRUE(detail->picker()->isOpen());
    pickTyped(detail->picker(), "Shopping");
    // The offer comes only some time after the pick, so it has to be waited for.
    ASSERT_TRUE(waitFor([&] { return page->ruleOffer() != nullptr; }, 5000));
    EXPECT_EQ(page->pendingRule()->merchant, "ACME STORE 12");
    EXPECT_EQ(page->pendingRule()->category.name, "Shopping");
    // No rule exists yet, so the menu entry for rules is hidden. It shows once the offer below has
    // created the first one.
    EXPECT_FALSE(page->rulesMenuItem()->isVisible());

    // Trimmed, this is "ACME STORE", which both ACME rows contain. The row ending in 34 gets
    // Shopping from the rule and is marked ruled. The row ending in 12 keeps its hand pick and
    // stays unmarked, and Coffee does not match.
    page->ruleOffer()->field()->setText("  ACME STORE \t");
    page->ruleOffer()->createButton()->click();
    ASSERT_TRUE(waitFor([&] { return categoryOf("ACME STORE 34") == "Shopping"; }, 5000));
    EXPECT_TRUE(row("ACME STORE 34")->txn.ruled);
    EXPECT_FALSE(row("ACME STORE 12")->txn.ruled);
    EXPECT_FALSE(categoryOf("Coffee"));
    EXPECT_FALSE(page->pendingRule());
    EXPECT_EQ(page->ruleOffer(), nullptr);
    // The rules are looked up by lower-case text, whatever capitals were typed.
    EXPECT_EQ(store->categories().merchantRules().count("acme store"), 1u);
    EXPECT_TRUE(page->rulesMenuItem()->isVisible());
}

TEST_F(RegisterDetail, ARuleIsOfferedOnlyForAHandPickThatTheRuleDoesNotAlreadyGive) {
    importLines(*store, "2024-03-05,Coffee Roasters,-4.50\n2024-03-06,Bakery,-3.00\n");
    // Set before the page is shown, so the first load already gives Coffee Roasters its category
    // from the rule.
    store->categories().setMerchantRule("coffee", categoryID(*store, "Eating Out"));
    show();
    struct Case {
        std::string merchant;
        std::optional<std::string> category;
        bool offered;
    };
    // The "coffee" rule already gives Eating Out, so picking that offers nothing, but Shopping
    // differs from it and does. Clearing Bakery offers nothing, while a category picked for it
    // does, since no rule matches it.
    for (const Case& c : std::vector<Case>{{"Coffee Roasters", "Eating Out", false},
                                           {"Bakery", std::nullopt, false},
                                           {"Coffee Roasters", "Shopping", true},
                                           {"Bakery", "Groceries & Supplies", true}}) {
        // An offer left from the previous case would otherwise be taken for this one's.
        page->setPendingRule(std::nullopt);
        QSignalSpy checked(detail, &TransactionsDetail::ruleChecked);
        const LedgerTransaction txn = row(c.merchant)->txn;
        detail->choose(txn, c.category ? std::optional(categoryID(*store, *c.category)) : std::nullopt);
        // Only a pick is followed by a wait for the rule check. After a clearing the pending rule
        // is read at once.
        if (c.category) {
            ASSERT_TRUE(checked.wait(60000));
        }
        EXPECT_EQ(page->pendingRule().has_value(), c.offered) << c.merchant;
        if (c.offered) {
            EXPECT_EQ(page->pendingRule()->merchant, c.merchant);
        }
    }
}

TEST_F(RegisterDetail, RemovingARuleFromThePickerRemovesTheLongerMatchOnly) {
    importLines(*store, "2024-03-05,ACME STORE 12,-4.50\n");
    // Both rules match "ACME STORE 12" and the longer text wins, so the row starts as Groceries &
    // Supplies. With "acme store" removed, "acme" takes over and gives Shopping, which is why the
    // row is still ruled at the end.
    store->categories().setMerchantRule("acme", categoryID(*store, "Shopping"));
    store->categories().setMerchantRule("acme store", categoryID(*store, "Groceries & Supplies"));
    show();
    ASSERT_EQ(categoryOf("ACME STORE 12"), "Groceries & Supplies");
    LedgerCategoryPicker* picker = detail->pick(row("ACME STORE 12")->txn);
    QAbstractButton* remove = nullptr;
    // The row's title names the merchant, not the text of the rule that will go.
    for (QAbstractButton* button : picker->rows())
        if (button->text() == "Remove Rule for ACME STORE 12") remove = button;
    ASSERT_NE(remove, nullptr);
    remove->click();
    ASSERT_TRUE(waitFor([&] { return categoryOf("ACME STORE 12") == "Shopping"; }, 5000));
    EXPECT_TRUE(row("ACME STORE 12")->txn.ruled);
    const MerchantRules rules = store->categories().merchantRules();
    EXPECT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules.count("acme"), 1u);
}

TEST_F(RegisterDetail, ANewCategoryFromThePickerCategorisesTheRowAndATakenNameChangesNothing) {
    importLines(*store, "2024-03-05,Tierarzt M\u00fcller,-80.00\n");
    show();
    const std::size_t before = store->categories().transactionCategories().size();
    // The typed name is stored without its outer spaces. No category matches it, so Return creates
    // it and gives it to the row in one go.
    pickTyped(detail->pick(row("Tierarzt M\u00fcller")->txn), "  Haustiere  ");
    ASSERT_TRUE(waitFor([&] { return categoryOf("Tierarzt M\u00fcller") == "Haustiere"; }, 5000));
    EXPECT_EQ(store->categories().transactionCategories().size(), before + 1);
    EXPECT_EQ(page->loader()->categories().back().name, "Haustiere");
    // Unlike picking an existing category for a row without a rule, creating one brings no rule
    // offer.
    EXPECT_FALSE(page->pendingRule());
    EXPECT_EQ(stack->undoText(), "Categorize");

    // Called directly because typing "Rent" into the picker would match the existing category and
    // choose it, so the taken name would never be tried.
    detail->createCategory("Rent", row("Tierarzt M\u00fcller")->txn);
    EXPECT_EQ(alertText(), "There's already a category \u201CRent\u201D.");
    EXPECT_EQ(store->categories().transactionCategories().size(), before + 1);
    EXPECT_EQ(categoryOf("Tierarzt M\u00fcller"), "Haustiere");
}

TEST_F(RegisterDetail, ALineTheBankFileLacksShowsItsLabelAndItsReleaseReloadsItAsAnOrdinaryRow) {
    using K = CardTransaction::Kind;
    // The bank file below has the 9.00 purchase, dated two days earlier, but nothing for 3.00.
    // Café Odeon is therefore the line without an import row.
    savedCardStatement(*store, {cardLine("Shop", 900, K::purchase, "2024-03-05"),
                                cardLine("Caf\u00e9 Odeon", 300, K::purchase, "2024-03-06")});
    importLines(*store, "2024-03-03,SHOP,-9.00\n2024-03-08,OTHER,-0.01\n");
    show();
    const std::optional<TransactionRow> lacking = row("Caf\u00e9 Odeon");
    ASSERT_TRUE(lacking && lacking->txn.covered);
    // A covered line without an importID is the one case in which the label offers to post anyway.
    ASSERT_FALSE(lacking->txn.covered->importID);

    LedgerTransactionSheet* sheet = detail->present(lacking->txn);
    auto* label = sheet->findChild<LedgerCoveredLabel*>();
    ASSERT_NE(label, nullptr);
    // While the line is covered, the label stands where the category picker would be.
    EXPECT_EQ(sheet->findChild<LedgerCategoryPicker*>(), nullptr);
    ASSERT_NE(label->postAnyway(), nullptr);
    QSignalSpy released(detail, &TransactionsDetail::released);
    label->postAnyway()->click();
    ASSERT_TRUE(released.wait(60000));
    // The signal reports the release. The row loses its covered mark only when the loader has new
    // rows, so that needs a wait of its own.
    ASSERT_TRUE(waitFor([&] { return !row("Caf\u00e9 Odeon")->txn.covered; }, 5000));
    // The open sheet now offers the picker in the label's place.
    ASSERT_TRUE(waitFor([&] { return sheet->findChild<LedgerCategoryPicker*>() != nullptr; }));
    // The release is kept in the library as a single row, so it does not live only in the open
    // page.
    EXPECT_EQ(count(*store, "SELECT count(*) FROM released_lines"), 1);
}

} // namespace
} // namespace qor::test
