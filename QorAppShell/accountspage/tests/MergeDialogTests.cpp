// Merging accounts: the dialog's sentences; on a real library a merge that keeps the picked account
// and an unmerge through the row, with the account_merges table checked; a cancelled dialog and a
// merge on a locked library; and the screens.
#include "accountspage/CalendarMergeDialog.h"
#include "accountspage/tests/AccountsTestSupport.h"
#include "controls/Checkbox.h"
#include "guitesting/PageScreens.h"

#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

namespace qor::test {
namespace {

// Each sentence is compared whole, so a change to wording, plural or punctuation in the dialog's
// texts has to be made here too.
TEST(MergeDialogTexts, ExplanationOptionsAndConsequence) {
    // The argument counts all chosen accounts, the kept one included: 2 leaves one other, which is
    // named without a number, and 3 gives "the other 2 accounts".
    EXPECT_EQ(mergeExplanation(2),
              QStringLiteral("Choose the account to keep. The other account's documents move to it."));
    EXPECT_EQ(mergeExplanation(3),
              QStringLiteral("Choose the account to keep. The documents of the other 2 accounts move to it."));
    CalendarAccount a = account("Maple Bank");
    a.number = "\u2022\u2022\u2022\u2022 1234";
    a.sources = {{1, "a", std::nullopt}, {2, "b", std::nullopt}, {3, "c", std::nullopt}};
    CalendarAccount b = account("Birch", "subscription");
    b.status = CalendarAccount::Status::unknown;
    b.sources = {{4, "d", std::nullopt}, {5, "e", std::nullopt}};
    EXPECT_EQ(mergeOptionText(a),
              QStringLiteral("Maple Bank \u2022\u2022\u2022\u2022 1234 (Checking, Active; 3 documents)"));
    // One source left, to reach the singular "1 document".
    b.sources.resize(1);
    EXPECT_EQ(mergeOptionText(b), QStringLiteral("Birch (subscription, No recent documents; 1 document)"));
    // Back to two sources, so the total is 3 + 2 = 5 documents, and of two accounts one is
    // removed.
    b.sources.push_back({5, "e", std::nullopt});
    EXPECT_EQ(mergeConsequence({a, b}), QStringLiteral("5 documents will belong to the account you keep; 1 account "
                                                       "will be removed. Unmerge splits them again."));
}

TEST(MergeDialog, NothingToKeepWithoutAccountsAndManyScroll) {
    // The callback stands for the merge itself; with no accounts there is no id to hand it, so a
    // call fails the test.
    CalendarMergeDialog empty({}, [](const QString&) { ADD_FAILURE() << "merged without accounts"; });
    EXPECT_FALSE(empty.kept());
    EXPECT_FALSE(empty.findChild<QPushButton*>(QStringLiteral("accounts.mergeConfirm"))->isEnabled());

    std::vector<CalendarAccount> many;
    // Thirty options are far more than fit in the 300 pixels checked below, so the list inside
    // must be taller than its scroll area.
    for (int i = 0; i < 30; ++i) many.push_back(account("Bank " + std::to_string(i)));
    QStringList merged;
    CalendarMergeDialog dialog(many, [&](const QString& id) { merged << id; });
    dialog.show();
    auto* choices = dialog.findChild<QScrollArea*>(QStringLiteral("accounts.mergeChoices"));
    ASSERT_NE(choices, nullptr);
    EXPECT_LE(choices->height(), 300);
    EXPECT_GT(choices->widget()->height(), choices->height());
    dialog.pick(QStringLiteral("checking:Bank 7"));
    // Return goes to the dialog itself, not to a button, and must confirm the picked account,
    // calling back exactly once.
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_EQ(merged, QStringList{QStringLiteral("checking:Bank 7")});
    EXPECT_TRUE(dialog.isVisible()) << "the tab closes the dialog, not the dialog itself";
}

// Runs the whole path through the widgets: tick, pick, confirm, reload, then unmerge. The steps
// build on each other, so the early ones are ASSERTs.
TEST_F(AccountsTabTest, MergeKeepsThePickedAccountAndUnmergeSplitsItAgain) {
    CalendarAccountsTab& t = shown();
    // The order matters later: Birch comes before Maple, which makes it the preselected account,
    // and the test then picks the other one.
    ASSERT_EQ(ids(), (std::vector<std::string>{"checking:birch bank", "utility:city power", "checking:maple bank"}));
    EXPECT_EQ(t.countText(), QStringLiteral("3 accounts found"));
    // Visibility is asked relative to the tab, so the answer doesn't depend on whether the window
    // itself is on screen.
    EXPECT_FALSE(t.mergeChosenButton()->isVisibleTo(&t));
    QSignalSpy problems(&t, &CalendarAccountsTab::problemReported);

    QTest::mouseClick(t.mergeButton(), Qt::LeftButton);
    EXPECT_TRUE(t.isMerging());
    EXPECT_EQ(t.mergeButton()->text(), QStringLiteral("Cancel Merge"));
    const QList<Checkbox*> boxes = t.findChildren<Checkbox*>(QStringLiteral("accounts.choose"));
    ASSERT_EQ(boxes.size(), 3);
    // Ticks every account but City Power, which stays out of the merge as the row to compare with.
    for (Checkbox* box : boxes)
        if (box->accessibleName() != QStringLiteral("Select City Power")) box->click();
    ASSERT_EQ(t.chosenAccounts().size(), 2u);
    ASSERT_TRUE(t.mergeChosenButton()->isVisibleTo(&t));
    EXPECT_EQ(t.mergeChosenButton()->text(), QStringLiteral("Merge 2 Accounts\u2026"));
    QTest::mouseClick(t.mergeChosenButton(), Qt::LeftButton);
    CalendarMergeDialog* dialog = t.mergeDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->kept(), QStringLiteral("checking:birch bank")) << "the first chosen is preselected";
    // Picks against the preselection, so that a merge which ignored the pick would keep Birch and
    // fail below.
    for (QRadioButton* option : dialog->findChildren<QRadioButton*>())
        if (option->accessibleName().startsWith(QStringLiteral("Maple Bank"))) option->click();
    EXPECT_EQ(dialog->kept(), QStringLiteral("checking:maple bank"));
    QTest::keyClick(dialog, Qt::Key_Return);

    // The merge shows in the tab only after a reload; what follows is read once the account count
    // has dropped from 3 to 2.
    ASSERT_TRUE(reloaded([&] { return t.accounts().size() == 2; }));
    // Each entry holds the account merged away first, then the one that keeps its documents.
    EXPECT_EQ(merges(), (Merges{{"checking:birch bank", "checking:maple bank"}}));
    EXPECT_FALSE(t.isMerging());
    EXPECT_EQ(t.mergeDialog(), nullptr);
    // Success is reported through the same signal as failure, with an empty optional in place of a
    // message.
    ASSERT_EQ(problems.size(), 1);
    EXPECT_FALSE(problems[0][0].value<std::optional<QString>>());
    CalendarAccountRow* kept = row("checking:maple bank");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->account().sources.size(), 3u);
    ASSERT_NE(kept->unmergeButton(), nullptr);
    // Only a row that has taken in another account offers to split it.
    EXPECT_EQ(row("utility:city power")->unmergeButton(), nullptr);

    kept->unmergeButton()->click();
    // The confirmation is found as a child of the row right after the click, so it has to open
    // without blocking in its own event loop.
    auto* confirm = kept->findChild<QMessageBox*>(QStringLiteral("accounts.unmergeConfirm"));
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->windowTitle(), QStringLiteral("Unmerge Maple Bank?"));
    for (QAbstractButton* button : confirm->buttons())
        if (button->text() == QStringLiteral("Unmerge")) button->click();
    // Unmerging must bring back the third account and leave no entry in the table.
    ASSERT_TRUE(reloaded([&] { return t.accounts().size() == 3; }));
    EXPECT_TRUE(merges().empty());
}

TEST_F(AccountsTabTest, CancellingTheDialogKeepsTheTicksAndALockedMergeSaysSo) {
    CalendarAccountsTab& t = shown();
    t.setMerging(true);
    t.toggleChoice(QStringLiteral("checking:birch bank"));
    t.toggleChoice(QStringLiteral("checking:maple bank"));
    // A filter hiding one ticked account leaves it out of the count, not out of the ticks.
    t.setFilter({QStringLiteral("maple")});
    // chosenAccounts() gives only ticked accounts that pass the filter: 1 of 2 here, too few to
    // offer a merge. Both return once the filter is cleared.
    EXPECT_EQ(t.chosenAccounts().size(), 1u);
    EXPECT_FALSE(t.mergeChosenButton()->isVisibleTo(&t));
    t.clearFilters();
    ASSERT_EQ(t.chosenAccounts().size(), 2u);
    t.confirmMerge();
    ASSERT_NE(t.mergeDialog(), nullptr);
    QTest::keyClick(t.mergeDialog(), Qt::Key_Escape);
    // The tab lets go of the dialog some time after Escape, so this waits instead of checking at
    // once.
    ASSERT_TRUE(waitFor([&] { return t.mergeDialog() == nullptr; }));
    EXPECT_TRUE(t.isMerging());
    EXPECT_EQ(t.chosenAccounts().size(), 2u);

    QSignalSpy problems(&t, &CalendarAccountsTab::problemReported);
    // The spy must exist before closeLibrary(), whose end is announced by a signal; merging before
    // that could still find the library open.
    QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
    LibraryChanges::shared().stopFollowing(*store);
    AppTasks::shared().closeLibrary();
    ASSERT_TRUE(closed.wait(60000));
    // Calls the merge directly, without the dialog, to reach the failure alone.
    t.merge(QStringLiteral("checking:maple bank"));
    ASSERT_TRUE(problems.wait(60000));
    EXPECT_EQ(problems[0][0].value<std::optional<QString>>(), QStringLiteral("The library is locked."));
    // A failed merge also ends the selection and drops the ticks, unlike a cancelled dialog.
    EXPECT_FALSE(t.isMerging());
    EXPECT_TRUE(t.chosenAccounts().empty());
}

using AccountsScreens = PageScreens<AccountsTabTest>;

TEST_F(AccountsScreens, AccountsWithAnExpandedRowAndTheMergeDialog) {
    CalendarAccountsTab& t = shown();
    std::vector<CalendarEvent> events;
    for (int i = 0; i < 3; ++i) {
        CalendarEvent e;
        e.id = mapleJune;
        e.title = "Maple Bank payment";
        e.cardType = "bank_statement";
        // Due dates fall at -2, 7 and 16 days from today, so the expanded row shows one past and
        // two coming payments whenever the test runs.
        e.dueDate = QDate::currentDate().addDays(i * 9 - 2).toString(Qt::ISODate).toStdString();
        events.push_back(e);
    }
    t.setEvents(events);
    row("checking:maple bank")->setExpanded(true);
    shootThree(window.get(), QStringLiteral("accounts"));
    t.setMerging(true);
    t.toggleChoice(QStringLiteral("checking:birch bank"));
    t.toggleChoice(QStringLiteral("checking:maple bank"));
    shoot(window.get(), QStringLiteral("accounts-selecting"));
    t.confirmMerge();
    ASSERT_NE(t.mergeDialog(), nullptr);
    waitFor([&] { return t.mergeDialog()->isVisible(); });
    shoot(t.mergeDialog(), QStringLiteral("accounts-merge-dialog-light"));
    AppAppearances::apply(AppAppearance::dark);
    shoot(t.mergeDialog(), QStringLiteral("accounts-merge-dialog-dark"));
    // Light again, so the dark appearance isn't left on for whatever runs next.
    AppAppearances::apply(AppAppearance::light);
}

} // namespace
} // namespace qor::test
