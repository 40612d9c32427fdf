// The check-off session on a real library: ticking by keyboard and mouse, Check All and its undo,
// an adjustment, finishing and discarding, each change read back from the store.

#include "accounting/reconcile/CheckOffTable.h"
#include "appcore/LedgerText.h"
#include "guitesting/ReconcileTestSupport.h"
#include "guitesting/TestSupport.h"
#include "accounting/reconcile/ReconciliationPage.h"
#include "accounting/reconcile/ReconciliationSession.h"
#include "theme/Theme.h"

#include <store/ImportStore.h>
#include <store/books/JournalStore.h>
#include <store/books/ReconciliationStore.h>

#include <QMessageBox>
#include <QPushButton>
#include <QApplication>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

namespace qor {
namespace {

// The fixture writes entries and reconciliations straight to the store, so a test must build its
// books first and call openPage last. From then on a change made behind the page needs a reload
// before the page shows it.
class ReconciliationSessionTest : public test::ReconcileTest {
protected:
    std::int64_t checking() { return byCode["1000"]; }
    // A deposit into checking from income, or a payment out of it to an expense.
    std::int64_t deposit(const std::string& date, const std::string& memo, std::int64_t cents) {
        // Both sides carry the same cents, so the entry balances. Checking is the first line, so a
        // test that ticks a deposit names it by the entry's id and ord 0.
        return store->journal().postEntry(date, memo, {{checking(), cents, 0}, {byCode["4000"], 0, cents}});
    }
    std::int64_t payment(const std::string& date, const std::string& memo, std::int64_t cents) {
        // Here checking is the second line, so a payment is ticked with ord 1, and its amount
        // reads as negative in the session: a payment of 120000 shows as -120000. Swapping the two
        // lines would break the tests that write the ord out by hand.
        return store->journal().postEntry(date, memo, {{byCode["6110"], cents, 0}, {checking(), 0, cents}});
    }
    ReconciliationPage* openPage() {
        auto* page = show(new ReconciliationPage([](std::int64_t) {}));
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
        // stand in a function that returns the page. Callers check for a null session themselves
        // where it matters.
        EXPECT_TRUE(waitForLoad(page));
        settle();
        return page;
    }
    // Waits for the page's reload after a change, and for the lines it hands on.
    static void waitForChange(ReconciliationPage* page) {
        // The spy is built after the change was asked for, and it hears only what is emitted from
        // then on. That works as long as the reload finishes from the event loop, so nothing may
        // process events between the change and this call. A failed ASSERT leaves only this
        // helper; the test goes on.
        QSignalSpy loaded(page, &ReconciliationPage::loadFinished);
        ASSERT_TRUE(loaded.wait(10000));
        // The session is asked for only now, once the reload is done, so the spy sits on the one
        // the page holds after it. The page must still have a session, so discarding and a
        // successful finish wait for the load alone.
        QSignalSpy lines(page->session(), &ReconciliationSession::linesRead);
        ASSERT_TRUE(lines.wait(10000));
        settle();
    }
    // Reads the ticks twice, from the table and from the store, and returns the stored ones. Both
    // lists have to agree in order as well as in value, so a box that changed without being saved
    // fails here whatever the caller expects.
    std::vector<bool> ticks(ReconciliationPage* page) {
        std::vector<bool> shown;
        for (const ReconcileLine& line : page->session()->table()->lines()) shown.push_back(line.cleared);
        std::vector<bool> stored;
        for (const ReconcileLine& line : store->reconciling().reconcileLines(page->session()->reconciliation().id))
            stored.push_back(line.cleared);
        EXPECT_EQ(shown, stored) << "the check boxes show what the store holds";
        return stored;
    }
    std::int64_t openOne(std::int64_t ending) {
        // With a beginning balance of 0, the difference starts at the ending balance and falls by
        // the sum of the ticked lines. Each test picks an ending to suit its entries. It has to
        // run before openPage for the page to open with a session.
        return store->reconciling().startReconciliation(checking(), "2026-03-01", "2026-03-31", 0, ending);
    }
};

// The Difference is drawn red until it is 0.00, then green, under the window's own look.
TEST_F(ReconciliationSessionTest, TheDifferenceIsDrawnInItsTone) {
    const std::int64_t salary = deposit("2026-03-02", "Salary", 300000);
    openOne(300000);
    ReconciliationPage* page = openPage();
    ASSERT_NE(page->session(), nullptr);
    QWidget* difference = page->session()->figureLabel("Difference");
    ASSERT_TRUE(difference);
    // Nothing is ticked yet, so the whole ending balance of 300000 is still the difference.
    EXPECT_TRUE(test::drawnIn(difference, Theme::destructive())) << "a difference is not drawn red";
    // The line is handed over as it stands before the change, with its cleared flag false. Ticking
    // it takes 300000 from 300000 and leaves 0.
    page->session()->tick({salary, 0, "2026-03-02", "Salary", 300000, false});
    waitForChange(page);
    ASSERT_EQ(page->session()->figure("Difference"), ledgerMoneyText(0, false));
    // The label is looked up again instead of reusing the pointer from above, so the check does
    // not depend on the same widget living through the reload.
    EXPECT_TRUE(test::drawnIn(page->session()->figureLabel("Difference"), Theme::success()))
        << "0.00 is not drawn green";
}

// A notice that goes when the next line is ticked leaves the lines where they were, under the
// pointer that ticks them.
TEST_F(ReconciliationSessionTest, TheLinesStayPutWhenTheNoticeGoes) {
    const std::int64_t salary = deposit("2026-03-02", "Salary", 300000);
    const std::int64_t rent = payment("2026-03-05", "Rent", 120000);
    // 300000 in less 120000 out is 180000, so both lines have to be ticked to balance.
    openOne(180000);
    ReconciliationPage* page = openPage();
    ASSERT_NE(page->session(), nullptr);
    // Puts up a notice and starts a reload, just as a real change would, so the wait below has
    // something to hear.
    page->changed(QStringLiteral("Started reconciling Checking Account."));
    waitForChange(page);
    ASSERT_TRUE(page->notice());
    // Measured in the window's coordinates, since the table's position within its own parent would
    // not show a shift of everything around it. The session is fetched anew at each call because
    // reloads come between the measurements.
    const auto top = [&] { return page->session()->table()->mapTo(window.get(), QPoint(0, 0)).y(); };
    const int before = top();
    page->session()->tick({salary, 0, "2026-03-02", "Salary", 300000, false});
    waitForChange(page);
    EXPECT_FALSE(page->notice());
    EXPECT_EQ(top(), before) << "the lines moved when the notice went";
    // The second tick starts with no notice up, so it checks that the position also holds through
    // an ordinary reload.
    page->session()->tick({rent, 1, "2026-03-05", "Rent", -120000, false});
    waitForChange(page);
    EXPECT_EQ(top(), before);
}

TEST_F(ReconciliationSessionTest, KeysMoveTheCursorAndTickWhileClicksOnlyMoveIt) {
    deposit("2026-03-02", "Salary", 300000);
    payment("2026-03-05", "Rent M\u00E4rz", 120000);
    deposit("2026-03-09", "Refund", 5000);
    // The ending is the sum of all three lines, 300000 - 120000 + 5000 = 185000, so the difference
    // reaches zero only with the last tick.
    openOne(185000);
    ReconciliationPage* page = openPage();
    ReconciliationSession* session = page->session();
    ASSERT_NE(session, nullptr);
    // The lines may have come in while openPage was settling. A spy built after that signal would
    // wait out its ten seconds and fail, so it is used only while the list is still empty.
    if (session->table()->lines().empty()) {
        QSignalSpy lines(session, &ReconciliationSession::linesRead);
        ASSERT_TRUE(lines.wait(10000));
    }
    CheckOffTable* table = session->table();
    ASSERT_EQ(table->lines().size(), 3u);
    EXPECT_EQ(session->figure("Difference"), ledgerMoneyText(185000, false));
    EXPECT_FALSE(session->finishButton()->isEnabled());

    // Qt gives a widget focus only in the active window, and the table's answer to keyboard focus
    // is what is tested next. The focus reason matters too: Tab stands for arriving by keyboard.
    QApplication::setActiveWindow(window.get());
    table->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(table->cursor().toString(), QString::fromStdString(table->lines()[0].id()))
        << "focus by the keyboard puts the cursor on the first line";
    QTest::keyClick(table, Qt::Key_Escape);
    EXPECT_FALSE(table->cursor().isValid());

    // Column 2 holds the description, well away from the check box. visualRect is in viewport
    // coordinates, so the click goes to the viewport and not to the table itself.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(1, 2)).center());
    EXPECT_EQ(table->cursor().toString(), QString::fromStdString(table->lines()[1].id()));
    // No change is expected, so there is no signal to wait for. Settling gives a mistaken tick
    // time to reach the store before it is read.
    settle();
    EXPECT_EQ(ticks(page), (std::vector<bool>{false, false, false})) << "a click on the row does not tick";

    QTest::keyClick(table, Qt::Key_Escape);
    EXPECT_FALSE(table->cursor().isValid());
    QTest::keyClick(table, Qt::Key_Up);
    EXPECT_FALSE(table->cursor().isValid()) << "Up with no cursor does nothing";
    // Return without a cursor must tick nothing, which the single tick found after Space confirms.
    // Down without a cursor then starts at the first line.
    QTest::keyClick(table, Qt::Key_Return);
    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(table->cursor().toString(), QString::fromStdString(table->lines()[0].id()));

    QTest::keyClick(table, Qt::Key_Space);
    waitForChange(page);
    EXPECT_EQ(ticks(page), (std::vector<bool>{true, false, false}));
    // 185000 - 300000 = -115000: ticking more than the ending balance turns the difference
    // negative, and it is shown with its sign.
    EXPECT_EQ(session->figure("Difference"), ledgerMoneyText(-115000, false));
    // Each line is heard with the state of its box first.
    const auto spoken = [&](int row) { return table->model()->index(row, 0).data(Qt::AccessibleTextRole).toString(); };
    EXPECT_EQ(spoken(0), QStringLiteral("Cleared, Salary, ") + ledgerMoneyText(300000, false));
    EXPECT_EQ(spoken(1), QStringLiteral("Not cleared, Rent M\u00E4rz, ") + ledgerMoneyText(-120000, false));

    // Down moves to the payment and Return ticks it as Space did the first line. The cursor has to
    // come through the reload, or a person working by keyboard would start again from the top
    // after every tick.
    QTest::keyClick(table, Qt::Key_Down);
    QTest::keyClick(table, Qt::Key_Return);
    waitForChange(page);
    EXPECT_EQ(ticks(page), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(table->cursor().toString(), QString::fromStdString(table->lines()[1].id())) << "the cursor stays";

    QTest::keyClick(table, Qt::Key_A, Qt::ControlModifier);
    settle();
    EXPECT_EQ(ticks(page), (std::vector<bool>{true, true, false})) << "Ctrl+A selects nothing and ticks nothing";

    // boxRect is in viewport coordinates too. The cursor is still on the second line, so this also
    // shows that the click acts on the row under the pointer.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->boxRect(2).center());
    waitForChange(page);
    EXPECT_EQ(ticks(page), (std::vector<bool>{true, true, true})) << "a click on the box ticks";
    // 185000 - 300000 + 120000 - 5000 = 0, which allows finishing and leaves nothing to adjust.
    // With every line ticked, the bulk button offers the opposite action.
    EXPECT_EQ(session->figure("Difference"), ledgerMoneyText(0, false));
    EXPECT_TRUE(session->finishButton()->isEnabled());
    EXPECT_FALSE(session->adjustButton()->isVisible());
    EXPECT_EQ(session->bulkButton()->text(), QStringLiteral("Uncheck All"));
}

TEST_F(ReconciliationSessionTest, CheckAllIsOneUndoStepOverTheLinesItChanged) {
    // Two lines that sum to zero: after Check All the totals stay as they were, and the boxes
    // must still show the new ticks.
    deposit("2026-03-02", "In", 7000);
    payment("2026-03-03", "Out", 7000);
    deposit("2026-03-04", "Ticked before", 2500);
    const std::int64_t id = openOne(2500);
    const auto lines = store->reconciling().reconcileLines(id);
    // Ticked in the store before the page opens, so it is no step on the undo stack. It also makes
    // the difference 0 from the start: 2500 less 2500.
    store->reconciling().setCleared(true, lines[2].entryID, lines[2].ord, id);
    ReconciliationPage* page = openPage();
    ReconciliationSession* session = page->session();
    if (!session->linesLoaded()) {
        QSignalSpy read(session, &ReconciliationSession::linesRead);
        ASSERT_TRUE(read.wait(10000));
    }
    // One line is ticked and two are not. A single unticked line is enough for the button to offer
    // Check All.
    EXPECT_EQ(session->bulkButton()->text(), QStringLiteral("Check All"));
    // A copy taken before the click, to be compared whole with the stored one afterwards. The two
    // new ticks add 7000 and -7000, so it must come out equal.
    const Reconciliation before = store->reconciling().reconciliations().front();

    QTest::mouseClick(session->bulkButton(), Qt::LeftButton);
    waitForChange(page);
    EXPECT_EQ(ticks(page), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(store->reconciling().reconciliations().front(), before) << "the totals did not change";
    EXPECT_EQ(session->bulkButton()->text(), QStringLiteral("Uncheck All"));
    // Two lines changed but one step was pushed, and it covers only those two, which is why
    // undoing it spares the third.
    ASSERT_EQ(undo->count(), 1);
    EXPECT_EQ(undo->undoText(), QStringLiteral("Check All"));

    undo->undo();
    waitForChange(page);
    EXPECT_EQ(ticks(page), (std::vector<bool>{false, false, true})) << "the line ticked before stays ticked";
    undo->redo();
    waitForChange(page);
    EXPECT_EQ(ticks(page), (std::vector<bool>{true, true, true}));

    // All three are ticked now, so the same button clears them all, including the one ticked
    // beforehand.
    QTest::mouseClick(session->bulkButton(), Qt::LeftButton);
    waitForChange(page);
    EXPECT_EQ(ticks(page), (std::vector<bool>{false, false, false}));
    // Two steps in all: redoing Check All moved along the stack and pushed nothing new. This step
    // changed three lines, so undoing it ticks all three again.
    ASSERT_EQ(undo->count(), 2);
    EXPECT_EQ(undo->undoText(), QStringLiteral("Uncheck All"));
    undo->undo();
    waitForChange(page);
    EXPECT_EQ(ticks(page), (std::vector<bool>{true, true, true}));

    page->hide();
    EXPECT_EQ(undo->count(), 0) << "leaving the page leaves nothing to undo";
}

TEST_F(ReconciliationSessionTest, AnAdjustmentBalancesAndDiscardReversesIt) {
    deposit("2026-03-02", "Salary", 100000);
    // The deposit stays unticked, so the adjustment covers the full 100123 and not just the 123 by
    // which the ending exceeds it.
    openOne(100123);
    const std::size_t entriesBefore = store->journal().journalEntries().size();
    ReconciliationPage* page = openPage();
    ReconciliationSession* session = page->session();
    EXPECT_TRUE(session->adjustButton()->isVisible());

    // Returns with the question still open, so the test can find the box and press its button.
    // Nothing is posted until then.
    session->askToAdjust();
    auto* confirm = window->findChild<QMessageBox*>(QStringLiteral("reconcile.adjustConfirm"));
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->text(),
              QStringLiteral("Post an Adjustment of ") + ledgerMoneyText(100123, false) + QStringLiteral("?"));
    for (QAbstractButton* button : confirm->buttons())
        if (button->text() == QStringLiteral("Post Adjustment")) button->click();
    waitForChange(page);
    EXPECT_EQ(store->reconciling().reconciliations().front().difference(), 0) << "the adjustment balances it";
    const auto adjusted = store->journal().journalEntries();
    ASSERT_EQ(adjusted.size(), entriesBefore + 1);

    // waitForChange cannot be used here: once the reconciliation is discarded the page has no
    // session whose lines could be read.
    session->discard();
    QSignalSpy loaded(page, &ReconciliationPage::loadFinished);
    ASSERT_TRUE(loaded.wait(10000));
    settle();
    EXPECT_EQ(page->session(), nullptr);
    EXPECT_EQ(page->notice(), QStringLiteral("Discarded the Checking Account reconciliation."));
    EXPECT_TRUE(store->reconciling().reconciliations().empty());
    // A reversal adds an entry and links the pair, so a plain count would go up. Leaving out
    // entries that reverse or are reversed counts only what still stands: the one deposit out of
    // three entries.
    std::size_t live = 0;
    for (const JournalEntry& entry : store->journal().journalEntries())
        if (!entry.reverses && !entry.reversedBy) ++live;
    EXPECT_EQ(live, entriesBefore) << "the adjustment is reversed";
}

TEST_F(ReconciliationSessionTest, FinishNeedsAZeroDifferenceAndNamesTheStatementDay) {
    deposit("2026-03-02", "Salary", 50000);
    const std::int64_t id = openOne(50000);
    ReconciliationPage* page = openPage();
    ReconciliationSession* session = page->session();
    // Nothing is ticked, so the difference is 50000 and finishing is refused. The refusal arrives
    // later as a signal, which lets the spy be built after the call.
    session->finish();
    QSignalSpy failed(session, &ReconciliationSession::changeFailed);
    ASSERT_TRUE(failed.wait(10000));
    EXPECT_EQ(session->error(), QStringLiteral("The difference must be 0.00 to finish."));

    const auto lines = store->reconciling().reconcileLines(id);
    store->reconciling().setCleared(true, lines[0].entryID, lines[0].ord, id);
    // The tick above went straight to the store, so the page is reloaded before finishing is tried
    // again.
    page->reload();
    ASSERT_TRUE(waitForLoad(page));
    session->finish();
    ASSERT_TRUE(waitForLoad(page));
    settle();
    EXPECT_EQ(page->session(), nullptr);
    EXPECT_EQ(page->notice(),
              QStringLiteral("Reconciled Checking Account through ") + reconcileDayText(QStringLiteral("2026-03-31")));
    // Unlike a discarded reconciliation, a finished one stays in the store, now marked as
    // finished.
    EXPECT_TRUE(store->reconciling().reconciliations().front().finished);
}

TEST_F(ReconciliationSessionTest, UnpostedLinesAndAnEmptyPeriodSaySoInWords) {
    // The count picks the wording throughout: "isn't" and "it" for one, "aren't" and "them" for
    // three. The date is passed in as ready text and put in unchanged, as the unpadded 2026-3-31
    // below shows.
    EXPECT_EQ(ReconciliationSession::unpostedText(1, "Mar 31, 2026"),
              QStringLiteral("1 transaction from your bank file or statements through Mar 31, 2026 isn\u2019t in the "
                             "books yet. Categorize it on Transactions, then Post to Books."));
    EXPECT_EQ(ReconciliationSession::unpostedText(3, "2026-3-31"),
              QStringLiteral("3 transactions from your bank file or statements through 2026-3-31 aren\u2019t in the "
                             "books yet. Categorize them on Transactions, then Post to Books."));
    openOne(0);
    ReconciliationPage* page = openPage();
    ReconciliationSession* session = page->session();
    // An empty list is the right result here, so it cannot tell whether the lines have been read;
    // linesLoaded can.
    if (!session->linesLoaded()) {
        QSignalSpy read(session, &ReconciliationSession::linesRead);
        ASSERT_TRUE(read.wait(10000));
    }
    settle();
    EXPECT_EQ(session->emptyText(), QStringLiteral("Nothing in the books for this account through ") +
                                        reconcileDayText(QStringLiteral("2026-03-31")) +
                                        QStringLiteral(". Check the statement date, or Discard."));
    // With no lines none is unticked, so the button reads Uncheck All, but there is nothing for it
    // to act on. The difference is 0 - 0, so finishing is allowed even without a line.
    EXPECT_EQ(session->bulkButton()->text(), QStringLiteral("Uncheck All"));
    EXPECT_FALSE(session->bulkButton()->isEnabled());
    EXPECT_TRUE(session->finishButton()->isEnabled());
    EXPECT_FALSE(session->adjustButton()->isVisible());
}

// Twenty thousand lines: the cursor line keeps the cursor when the lines come back with it ticked,
// and its box and spoken state follow; other lines replace the rows.
TEST(CheckOffTableTest, ALongListKeepsTheCursorLineAndShowsEachLinesOwnState) {
    test::app();
    constexpr int count = 20000;
    std::vector<ReconcileLine> lines;
    // Row i gets entry id i + 1, amount 100 + i and a text ending in i, so each row can be told
    // from its neighbours. The dates only cycle through the 10th to the 29th.
    for (int i = 0; i < count; ++i)
        lines.push_back({i + 1, 0, "2026-03-" + std::to_string(10 + i % 20), "\u00DCberweisung " + std::to_string(i),
                         100 + i, false});
    CheckOffTable table;
    table.resize(900, 700);
    table.show();
    table.setLines(lines);
    ASSERT_EQ(table.model()->rowCount(), count);
    // The cursor is set by the line's id and not by its row, which is what lets it find its line
    // again when the list is replaced.
    table.selectRow(QString::fromStdString(lines.back().id()));
    ASSERT_EQ(table.cursorRow(), count - 1);

    lines.back().cleared = true;
    table.setLines(lines);
    EXPECT_EQ(table.cursorRow(), count - 1) << "the cursor stays on its line";
    const QModelIndex last = table.model()->index(count - 1, 0);
    EXPECT_TRUE(last.data(CheckOffTable::clearedRole).toBool());
    EXPECT_EQ(last.data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("Cleared, \u00DCberweisung 19999, ") + ledgerMoneyText(100 + count - 1, false));
    EXPECT_EQ(table.model()->index(count - 1, 2).data().toString(), QStringLiteral("\u00DCberweisung 19999"));
    EXPECT_FALSE(table.model()->index(count - 2, 0).data(CheckOffTable::clearedRole).toBool());
    // The pointer leads into the table's own list, not into the vector the test passed in.
    EXPECT_EQ(table.cursorLine(), &table.lines().back());

    // The one line left has another id than the cursor's, so the cursor is dropped and does not
    // slip to whichever row is there now.
    table.setLines({lines[5]});
    EXPECT_EQ(table.model()->rowCount(), 1);
    EXPECT_EQ(table.model()->index(0, 2).data().toString(), QStringLiteral("\u00DCberweisung 5"));
    EXPECT_EQ(table.cursorRow(), -1) << "the cursor's line is gone";
}

} // namespace
} // namespace qor
