// The chart of accounts on a real library: groups and balances, deactivation, the account dialog
// and the category accounts with their note, undo and redo.

#include "accounting/books/LedgerAccountDialog.h"
#include "appcore/AppTasks.h"
#include "guitesting/BooksPagesTestSupport.h"
#include "guitesting/LongWrite.h"
#include "accounting/books/LedgerCategoryAccounts.h"
#include "accounting/books/ChartOfAccountsPage.h"
#include "appcore/LedgerText.h"
#include "accounting/ledgerkit/PayablesParts.h"
#include "accounting/ledgerkit/PopupSelect.h"
#include "accounting/ledgerkit/RowKeys.h"
#include "guitesting/TestSupport.h"

#include <base/HomeCurrency.h>
#include <store/ImportStore.h>
#include <store/money/CashFlowStore.h>
#include <store/money/CategoryStore.h>
#include <store/books/ChartOfAccountsStore.h>
#include <store/books/JournalStore.h>
#include <database/LibraryDatabase.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QUndoStack>
#include <gtest/gtest.h>

#include <limits>

namespace qor {
namespace {

// Shows a chart page in a window over the library of the base fixture. Tests act through the
// page's widgets and then compare what it shows with what the store holds.
class ChartOfAccountsTest : public test::BooksPageTest {
protected:
    // The page goes first, before the base class takes down its own part.
    void TearDown() override {
        page.reset();
        BooksPageTest::TearDown();
    }

    // Asks the store, not the page, so a test can tell a stored change from one merely shown. An
    // id the chart does not hold also reads as inactive.
    bool isActive(std::int64_t id) {
        for (const LedgerAccount& account : store->chart().accounts())
            if (account.id == id) return account.active;
        return false;
    }
    // A missing name marks the test as failed but lets it run on with 0.
    std::int64_t categoryID(const std::string& name) {
        for (const TransactionCategory& category : store->categories().transactionCategories())
            if (category.name == name) return category.id;
        ADD_FAILURE() << "no category " << name;
        return 0;
    }
    // The undo stack is made before the page, as a child of the same window. The spy can come
    // after the page's constructor because the load's answer arrives through the event loop.
    void showPage() {
        window = std::make_unique<QWidget>();
        stack = new QUndoStack(window.get());
        page.reset(new ChartOfAccountsPage(window.get()));
        QSignalSpy loaded(page.get(), &ChartOfAccountsPage::loadFinished);
        window->resize(1100, 800);
        window->show();
        ASSERT_TRUE(loaded.wait(60000));
        settle();
    }
    // The spy precedes the reload, so it sees the answer to this one. A failed load also ends the
    // wait, which the load failure test depends on.
    void reloadAndWait() {
        QSignalSpy loaded(page.get(), &ChartOfAccountsPage::loadFinished);
        page->reload();
        ASSERT_TRUE(loaded.wait(60000));
    }
    // Rows a rebuild replaced go at the next turn of the event loop; the tests look after it.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // Clears replaced rows first, since an old row of the same name might otherwise be found. A
    // missing row or label comes back as a text of its own, so a failed comparison says which was
    // absent instead of crashing.
    QString text(const QString& rowName, const QString& child) const {
        settle();
        auto* row = page->findChild<QWidget*>(rowName);
        if (!row) return QStringLiteral("<no row>");
        auto* label = row->findChild<QLabel*>(child);
        return label ? label->text() : QStringLiteral("<no label>");
    }

    // The page is a child of this window and has an owner of its own below. Members are destroyed
    // in reverse order, so the page goes first; the other way round the window would delete it and
    // the page's pointer would delete it again.
    std::unique_ptr<QWidget> window;
    QUndoStack* stack = nullptr;
    std::unique_ptr<ChartOfAccountsPage> page;
};

// Rent gets 120000 on the debit side and 5000 back on the credit side, leaving 115000. Cash is
// credited 120000 and the card, a liability, is debited 5000, so both stand on the side opposite
// to their normal one and read negative.
TEST_F(ChartOfAccountsTest, GroupsShowBalancesOnTheirNormalSide) {
    const std::int64_t cash = byCode["1000"];
    const std::int64_t rent = byCode["6110"];
    const std::int64_t card = byCode["2100"];
    store->journal().postEntry("2026-01-05", "Rent", {{rent, 120000, 0}, {cash, 0, 120000}});
    store->journal().postEntry("2026-01-06", "Refund to card", {{card, 5000, 0}, {rent, 0, 5000}});
    showPage();
    ASSERT_TRUE(page->chart());
    EXPECT_EQ(page->chart()->balance(cash), -120000) << "an overdrawn bank account reads negative";
    EXPECT_EQ(page->chart()->balance(rent), 115000);
    EXPECT_EQ(page->chart()->balance(card), -5000) << "a liability on its debit side reads negative";
    EXPECT_EQ(text(QStringLiteral("chart.group.asset"), QStringLiteral("chart.groupTotal")),
              ledgerMoneyText(page->chart()->total(AccountType::asset).value(), false));
    // Rent is the one expense posted to, so its group's total equals its balance.
    EXPECT_EQ(page->chart()->total(AccountType::expense), 115000);
    EXPECT_EQ(text(QStringLiteral("chart.account.") + QString::number(rent), QStringLiteral("chart.balance")),
              ledgerMoneyText(115000, false));

    // The groups start open, so the visible accounts are the whole chart.
    const std::size_t all = page->visibleAccounts().size();
    EXPECT_EQ(all, store->chart().accounts().size());
    page->toggleGroup(AccountType::expense);
    settle();
    const QWidget* rentRow = page->findChild<QWidget*>(QStringLiteral("chart.account.") + QString::number(rent));
    // The row may be gone or merely hidden; either counts as collapsed.
    EXPECT_TRUE(!rentRow || !rentRow->isVisible()) << "a collapsed group shows its accounts";
    EXPECT_LT(page->visibleAccounts().size(), all);
    // Toggles just the groups still open, as a blind toggle would open the expense group collapsed
    // above again.
    for (const AccountType type : allAccountTypes)
        if (page->isOpen(type)) page->toggleGroup(type);
    settle();
    EXPECT_TRUE(page->visibleAccounts().empty());
    EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("chart.group.asset"))->accessibleDescription(),
              QStringLiteral("Collapsed"));
}

// The keyboard cursor walks the open groups' accounts, stops at both ends, opens the dialog on
// Return, loses the accounts of a collapsed group and is cleared by Escape.
TEST_F(ChartOfAccountsTest, KeyboardCursorWalksTheOpenGroups) {
    showPage();
    // Keyboard focus needs an active window; without it the focus set below would not take effect.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // A rebuilt table is shown at the next turn of the event loop.
    QApplication::processEvents();
    const std::vector<LedgerAccount> shown = page->visibleAccounts();
    // The steps below index up to the third account.
    ASSERT_GE(shown.size(), 3u);
    auto* table = page->findChild<QWidget*>(QStringLiteral("chart.accounts"));
    ASSERT_TRUE(table);
    // Looks the row up by name on each call, so no pointer to a row from before a rebuild is kept.
    auto row = [&](std::int64_t id) {
        return page->findChild<QWidget*>(QStringLiteral("chart.account.") + QString::number(id));
    };
    auto press = [&](Qt::Key key) { QTest::keyClick(table, key); };

    table->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(page->rowKeys().cursor(), shown[0].id) << "focus by the keyboard starts on the first account";
    EXPECT_EQ(RowKeys::state(row(shown[0].id)), RowKeys::State::focusedCursor);
    press(Qt::Key_Up);
    EXPECT_EQ(page->rowKeys().cursor(), shown[0].id) << "no wrap above the first row";
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    EXPECT_EQ(page->rowKeys().cursor(), shown[2].id);
    EXPECT_EQ(RowKeys::state(row(shown[0].id)), RowKeys::State::plain);
    // The cursor stands on the third row, so with n accounts n - 3 presses reach the last one. The
    // n + 2 sent leave five more that must not move it.
    for (std::size_t i = 0; i < shown.size() + 2; ++i) press(Qt::Key_Down);
    EXPECT_EQ(page->rowKeys().cursor(), shown.back().id) << "no wrap below the last row";

    QTest::mouseClick(row(shown[1].id), Qt::LeftButton, {}, QPoint(30, 10));
    EXPECT_EQ(page->rowKeys().cursor(), shown[1].id) << "a click puts the cursor on its row";

    press(Qt::Key_Return);
    auto* dialog = page->findChild<LedgerAccountDialog*>();
    ASSERT_TRUE(dialog) << "Return opens the cursor row's account";
    // Closed and cleared away so that the dialog does not take the keys meant for the table.
    dialog->close();
    settle();

    // Collapses the group that holds the first account, so the cursor's starting point has to
    // change.
    page->toggleGroup(AccountType::asset);
    settle();
    QApplication::processEvents();
    // The dialog had taken the activation, so the window asks for it back before focus is set.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // The table is looked up again because collapsing a group may have replaced it.
    table = page->findChild<QWidget*>(QStringLiteral("chart.accounts"));
    table->setFocus(Qt::TabFocusReason);
    const std::vector<LedgerAccount> after = page->visibleAccounts();
    ASSERT_FALSE(after.empty());
    EXPECT_NE(after.front().type, AccountType::asset);
    EXPECT_EQ(page->rowKeys().cursor(), after.front().id) << "a collapsed group's accounts leave the cursor's reach";
    QTest::keyClick(table, Qt::Key_Escape);
    EXPECT_FALSE(page->rowKeys().cursor());
}

TEST_F(ChartOfAccountsTest, DeactivatedAccountStaysInItsGroupAndComesBack) {
    const std::int64_t supplies = byCode["6140"];
    showPage();
    const QString row = QStringLiteral("chart.account.") + QString::number(supplies);
    // One spy serves both clicks: wait() counts just the signals that arrive while it waits, so
    // the first load cannot satisfy the second wait.
    QSignalSpy loaded(page.get(), &ChartOfAccountsPage::loadFinished);
    page->findChild<QWidget*>(row)->findChild<PayablesRowAction*>(QStringLiteral("chart.toggle"))->click();
    ASSERT_TRUE(loaded.wait(60000));
    settle();
    bool inactiveShown = false;
    // The label is searched for by its text among the row's labels, so its place in the row does
    // not matter.
    for (QLabel* label : page->findChild<QWidget*>(row)->findChildren<QLabel*>())
        inactiveShown |= label->text() == QStringLiteral("Inactive");
    EXPECT_TRUE(inactiveShown);
    // The accessible name has to carry the state and the type too, for someone who does not see
    // the row.
    EXPECT_TRUE(page->findChild<QWidget*>(row)->accessibleName().contains(QStringLiteral(", inactive, Expense")));
    EXPECT_FALSE(isActive(supplies));

    // The row and its button are found afresh, as the reload may have rebuilt them.
    page->findChild<QWidget*>(row)->findChild<PayablesRowAction*>(QStringLiteral("chart.toggle"))->click();
    ASSERT_TRUE(loaded.wait(60000));
    settle();
    EXPECT_TRUE(isActive(supplies));
}

// The chart loads while a long write holds the library lane; an account deactivated meanwhile
// shows inactive once that is stored behind it.
TEST_F(ChartOfAccountsTest, LoadsBesideALongWriteAndShowsADeactivationStoredBehindIt) {
    const std::int64_t supplies = byCode["6140"];
    test::LongWrite write;
    // Without this check the test could pass with no write in the way at all.
    ASSERT_TRUE(write.holds());
    // Returns once the chart has loaded, with the write still holding the lane; a read that had to
    // queue behind it would run into the time limit.
    showPage();
    const QString row = QStringLiteral("chart.account.") + QString::number(supplies);
    ASSERT_TRUE(page->findChild<QWidget*>(row));
    QSignalSpy loaded(page.get(), &ChartOfAccountsPage::loadFinished);
    // Clicked while the lane is held, so the deactivation has to wait its turn until write.end().
    page->findChild<QWidget*>(row)->findChild<PayablesRowAction*>(QStringLiteral("chart.toggle"))->click();
    write.end();
    // The load may already have finished by now, and wait() would not count it, so a signal
    // recorded earlier is accepted too.
    ASSERT_TRUE(!loaded.isEmpty() || loaded.wait(60000));
    settle();
    EXPECT_TRUE(page->findChild<QWidget*>(row)->accessibleName().contains(QStringLiteral(", inactive, Expense")));
}

// A reload asked as soon as the first chart has arrived, while its category section and its table
// are still to be made, ends with one table and one section, both of the newer chart.
TEST_F(ChartOfAccountsTest, AReloadWhileTheFirstTableIsMadeEndsWithOneTableOfTheNewerChart) {
    const std::int64_t supplies = byCode["6140"];
    window = std::make_unique<QWidget>();
    stack = new QUndoStack(window.get());
    page.reset(new ChartOfAccountsPage(window.get()));
    window->resize(1100, 800);
    window->show();
    // Waits for the chart itself instead of loadFinished(), to catch the moment when the data is
    // there but its widgets may not be.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->chart().has_value(); }, 5000)) << "no chart within 5 s";
    // Changed straight in the store, so the two charts differ in something a row shows.
    store->chart().setAccountActive(supplies, false);
    QSignalSpy loaded(page.get(), &ChartOfAccountsPage::loadFinished);
    page->reload();
    const QString row = QStringLiteral("chart.account.") + QString::number(supplies);
    // A finished load alone would not tell which chart the row belongs to, so the row must also be
    // visible and read as inactive.
    const auto newerShown = [&] {
        const QWidget* shown = page->findChild<QWidget*>(row);
        return !loaded.isEmpty() && shown && shown->isVisible() &&
               shown->accessibleName().contains(QStringLiteral(", inactive, Expense"));
    };
    ASSERT_TRUE(QTest::qWaitFor(newerShown, 5000))
        << "after 5 s: " << loaded.size() << " loads finished; the row reads \""
        << (page->findChild<QWidget*>(row) ? page->findChild<QWidget*>(row)->accessibleName().toStdString() : "none")
        << "\"";
    settle();
    EXPECT_EQ(page->findChildren<QWidget*>(QStringLiteral("chart.accounts")).size(), 1);
    // The pattern ends in a dot, so it matches rows such as chart.account.7 but not the table
    // chart.accounts. A row left over from the first chart would make the count too high.
    EXPECT_EQ(page->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^chart\\.account\\."))).size(),
              store->chart().accounts().size());
    const QList<LedgerCategoryAccounts*> sections = page->findChildren<LedgerCategoryAccounts*>();
    ASSERT_EQ(sections.size(), 1);
    // The section makes its selects later than itself, so the test keeps asking until the one for
    // Rent exists.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sections.front()->select(categoryID("Rent")) != nullptr; }, 5000))
        << "the category section never made its selects";
}

TEST_F(ChartOfAccountsTest, LoadFailureShowsThePanelAndRetryRecovers) {
    showPage();
    // Closing is answered by a signal, so the spy is made before the call and the reload waits
    // until the library is really closed.
    QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
    AppTasks::shared().closeLibrary();
    ASSERT_TRUE(closed.wait(60000));
    reloadAndWait();
    // A failed load drops the earlier chart instead of leaving old figures in place.
    EXPECT_FALSE(page->chart());
    auto* retry = page->findChild<QPushButton*>();
    ASSERT_TRUE(retry);
    // The fixture's own store is replaced as well, so the tests' helpers and the page go on with
    // the same library.
    store = test::makeLibraryStore();
    AppTasks::shared().openLibrary(store);
    reloadAndWait();
    EXPECT_TRUE(page->chart());
    EXPECT_TRUE(page->findChild<LedgerCategoryAccounts*>());
}

// Goes from the checks made while typing, through a code the store refuses, to a save, all in one
// dialog, so input left from one step is still there in the next.
TEST_F(ChartOfAccountsTest, AccountDialogChecksTheCodeAndSaves) {
    bool saved = false;
    LedgerAccountDialog dialog(std::nullopt, [&] { saved = true; });
    struct Case {
        const char* code;
        const char* name;
        bool saveable;
    };
    // Pairs of code and name with whether Save is enabled. A leading space in " 510" makes four
    // characters but three digits, so length alone does not pass.
    const std::vector<Case> cases = {
        {"", "Office", false},
        {"510", "Office", false},
        {"51000", "Office", false},
        {" 510", "Office", false},
        {"\xEF\xBC\x95\xEF\xBC\x91\xEF\xBC\x90\xEF\xBC\x90", "Office", false},
        {"5100", "", false},
        {"5100", "   ", true},
        {"5100", "Office", true},
    };
    for (const Case& c : cases) {
        dialog.codeField()->setText(QString::fromUtf8(c.code));
        dialog.nameField()->setText(QString::fromUtf8(c.name));
        EXPECT_EQ(dialog.saveButton()->isEnabled(), c.saveable) << c.code << "/" << c.name;
    }
    dialog.codeField()->setText(QStringLiteral("510"));
    // Searches the dialog's labels for the exact message, since the disabled button alone would
    // not show that the person is told why.
    bool flagged = false;
    for (QLabel* label : dialog.findChildren<QLabel*>())
        flagged |= label->text() == QStringLiteral("The code needs exactly 4 digits, such as 5100.");
    EXPECT_TRUE(flagged);

    // A code another account holds: the store refuses, the sheet stays with the input.
    dialog.codeField()->setText(QStringLiteral("1000"));
    dialog.nameField()->setText(QStringLiteral("Petty Cash"));
    // The refusal comes from the store, after submit() has returned, so it is awaited as a signal.
    QSignalSpy failed(&dialog, &LedgerAccountDialog::failed);
    dialog.submit();
    ASSERT_TRUE(failed.wait(60000));
    EXPECT_FALSE(dialog.errorText().isEmpty());
    EXPECT_FALSE(saved);
    EXPECT_EQ(dialog.codeField()->text(), QStringLiteral("1000"));

    // The type does not follow the code.
    dialog.codeField()->setText(QStringLiteral("1005"));
    // The name is still "Petty Cash" from the refused try; just the code was changed.
    dialog.submit();
    ASSERT_TRUE(test::waitFor([&] { return saved; }, 5000));
    bool found = false;
    for (const LedgerAccount& account : store->chart().accounts())
        if (account.code == "1005") {
            found = true;
            // 1005 lies beside the cash account 1000, yet it is stored as an expense, because no
            // type was chosen and the one the dialog started with stays.
            EXPECT_EQ(account.type, AccountType::expense);
            EXPECT_EQ(account.name, "Petty Cash");
        }
    EXPECT_TRUE(found);
}

// Clears the account's cash flow section, then renames the account in the dialog. The dialog shows
// "operating" when none is set, and saving stores what it shows, so a plain rename fills the
// section in.
TEST_F(ChartOfAccountsTest, EditingRenamesAndKeepsTheCashFlowShown) {
    const std::int64_t cash = byCode["1000"];
    LedgerAccount account;
    for (const LedgerAccount& a : store->chart().accounts())
        if (a.id == cash) account = a;
    store->cashFlow().setAccountCashFlow(cash, std::nullopt, std::nullopt);
    // The local copy is cleared like the stored one, as the dialog is given this copy.
    account.cashFlow.reset();
    account.current.reset();
    bool saved = false;
    LedgerAccountDialog dialog(account, [&] { saved = true; });
    // An existing account keeps its code and its type: the code field is disabled and there is no
    // select for the type.
    EXPECT_FALSE(dialog.codeField()->isEnabled());
    EXPECT_FALSE(dialog.findChild<PopupSelect*>(QStringLiteral("accountDialog.type")));
    EXPECT_EQ(dialog.findChild<PopupSelect*>(QStringLiteral("accountDialog.cashFlow"))->selection(),
              QStringLiteral("operating"));
    dialog.nameField()->setText(QStringLiteral("Checking"));
    dialog.submit();
    ASSERT_TRUE(test::waitFor([&] { return saved; }, 5000));
    for (const LedgerAccount& a : store->chart().accounts())
        if (a.id == cash) {
            EXPECT_EQ(a.name, "Checking");
            EXPECT_EQ(a.cashFlow, CashFlowSection::operating);
            EXPECT_EQ(a.current, false);
        }

    LedgerAccount rent;
    for (const LedgerAccount& a : store->chart().accounts())
        if (a.code == "6110") rent = a;
    // An expense account has no cash flow select, unlike the cash account above.
    LedgerAccountDialog expense(rent, [] {});
    EXPECT_FALSE(expense.findChild<PopupSelect*>(QStringLiteral("accountDialog.cashFlow")));
}

// Follows one category's account through a change, its undo and its redo, checking the note, the
// store and the undo stack on the way.
TEST_F(ChartOfAccountsTest, CategoryAccountChangeIsNotedAndUndone) {
    const std::int64_t bills = categoryID("Bills & Utilities");
    const std::int64_t office = store->chart().addAccount("5100", "Office Supplies", AccountType::expense);
    // Starts the category without an account, so the note's "was Not posted" and the undo's target
    // are known.
    store->chart().setCategoryAccount(bills, std::nullopt);
    showPage();
    auto* section = page->findChild<LedgerCategoryAccounts*>();
    ASSERT_TRUE(section);
    QSignalSpy stored(section, &LedgerCategoryAccounts::stored);
    QSignalSpy loaded(page.get(), &ChartOfAccountsPage::loadFinished);

    // Sends the select's own signal, as a person's choice would; the value is the account's id as
    // text.
    emit section->select(bills)->selected(QString::number(office));
    ASSERT_TRUE(stored.wait(60000));
    EXPECT_EQ(section->note(), QStringLiteral("Bills & Utilities now posts to 5100 Office Supplies (was Not posted)."));
    EXPECT_EQ(store->chart().categoryAccounts().at(bills), office);
    ASSERT_TRUE(loaded.wait(60000));
    settle();
    EXPECT_EQ(page->findChild<LedgerCategoryAccounts*>(), section) << "the section and its note stay across reloads";
    EXPECT_EQ(section->select(bills)->selection(), QString::number(office));
    EXPECT_EQ(stack->undoText(), QStringLiteral("Change Account for Bills & Utilities"));

    stack->undo();
    ASSERT_TRUE(stored.wait(60000));
    EXPECT_EQ(section->note(), QStringLiteral("Bills & Utilities is back to Not posted."));
    // Going back to "Not posted" removes the category's mapping, so the check is for a missing key
    // and not for a special value.
    EXPECT_FALSE(store->chart().categoryAccounts().contains(bills));
    stack->redo();
    ASSERT_TRUE(stored.wait(60000));
    // Redo stores the change again but shows no note; the empty text also proves that the undo's
    // note is gone.
    EXPECT_EQ(section->note(), QString());
    EXPECT_EQ(store->chart().categoryAccounts().at(bills), office);
}

// Works on a chart built by hand, since balances this large are easier set than posted.
TEST_F(ChartOfAccountsTest, GroupTotalsReachTheLimitAndShowNoneBeyondIt) {
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    LedgerChart chart;
    chart.accounts = {{1, "1000", "Cash", AccountType::asset, true, {}, {}},
                      {2, "1100", "Vault", AccountType::asset, true, {}, {}},
                      {3, "2000", "Loan", AccountType::liability, true, {}, {}},
                      {4, "2100", "Card", AccountType::liability, true, {}, {}}};
    // The assets add up to most - 1 + 1, exactly the largest value, so they still have a total.
    // The liabilities are the smallest value and -1, whose sum does not fit in 64 bits with either
    // sign.
    chart.balances = {{1, most - 1}, {2, 1}, {3, std::numeric_limits<std::int64_t>::min()}, {4, -1}};
    EXPECT_EQ(chart.total(AccountType::asset), most);
    EXPECT_EQ(chart.total(AccountType::liability), std::nullopt);
    // One more makes most - 1 + 2, a single step past the limit, and the total is gone.
    chart.balances[2] = 2;
    EXPECT_EQ(chart.total(AccountType::asset), std::nullopt);
    // A group without accounts totals zero, which is different from having no total.
    EXPECT_EQ(chart.total(AccountType::equity), 0);
}

// Category 10 is mapped to the inactive account 1, so it is offered that one and the active
// account 2. Category 11 has no mapping and gets account 2 alone.
TEST_F(ChartOfAccountsTest, InactiveAccountIsOfferedOnlyWhereItIsMapped) {
    LedgerChart chart;
    chart.accounts = {{1, "5100", "Office Supplies", AccountType::expense, false, {}, {}},
                      {2, "6110", "Rent", AccountType::expense, true, {}, {}}};
    chart.categories = {{10, "Bills & Utilities", "", ""}, {11, "Rent", "", ""}};
    chart.mapping = {{10, 1}};
    EXPECT_EQ(LedgerCategoryAccounts::offered(chart, 10).size(), 2u);
    // The size is asserted because the next line reads the first element.
    ASSERT_EQ(LedgerCategoryAccounts::offered(chart, 11).size(), 1u);
    EXPECT_EQ(LedgerCategoryAccounts::offered(chart, 11)[0].id, 2);
    EXPECT_EQ(LedgerCategoryAccounts::label(chart.accounts, 1), QStringLiteral("5100 Office Supplies"));
    // An id that no account has is labelled like no account at all.
    EXPECT_EQ(LedgerCategoryAccounts::label(chart.accounts, 99), QStringLiteral("Not posted"));
    // The choice is read as a number: a plus sign is accepted, while an empty text or trailing
    // letters give no account.
    EXPECT_EQ(LedgerCategoryAccounts::chosenAccount(QStringLiteral("+2")), 2);
    EXPECT_EQ(LedgerCategoryAccounts::chosenAccount(QString()), std::nullopt);
    EXPECT_EQ(LedgerCategoryAccounts::chosenAccount(QStringLiteral("2x")), std::nullopt);
}

} // namespace
} // namespace qor
