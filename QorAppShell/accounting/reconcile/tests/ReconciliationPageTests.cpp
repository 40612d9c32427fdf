// The reconciliation page on a real library: a first reconciliation started by hand with its
// opening entry, refused starts, a statement period's Reconcile, the history's Reopen and CSV file.

#include "helpers/LedgerCSVExport.h"
#include "accounting/ledgerkit/LedgerTable.h"
#include "appcore/LedgerText.h"
#include "accounting/ledgerkit/PayablesParts.h"
#include "accounting/ledgerkit/PopupSelect.h"
#include "guitesting/ReconcileTestSupport.h"
#include "accounting/reconcile/ReconciliationPage.h"
#include "accounting/reconcile/CheckOffTable.h"
#include "accounting/reconcile/ReconciliationSession.h"

#include <store/ImportStore.h>
#include <store/books/JournalStore.h>
#include <store/books/ReconciliationStore.h>

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace qor {
namespace {

// Drives the reconciliation page through its widgets and checks both what it shows and what the
// store holds afterwards. Each test fills the store first and then opens the page, which reads its
// data on loading. Starting, ticking, reopening and exporting report back through signals, so the
// tests wait for a signal or a load before they read results. Statement ids the page asks to open
// are collected in a list when the page comes from openPage. Money is whole cents in the store and
// formatted text in the form, so 350000 and 3,500.00 are the same amount.
class ReconciliationPageTest : public test::ReconcileTest {
protected:
    ReconciliationPage* openPage() {
        auto* page = show(new ReconciliationPage([this](std::int64_t id) { opened.push_back(id); }));
        EXPECT_TRUE(waitForLoad(page));
        settle();
        return page;
    }
    // Selecting everything first makes the keys replace the old value, and real key events send
    // textEdited as a person's typing does. An empty text would press no key and leave the field
    // as it was.
    static void type(QLineEdit* field, const QString& text) {
        field->selectAll();
        QTest::keyClicks(field, text);
    }
    // The page 800 wide with one card statement of Harborlight Bank waiting to be reconciled.
    ReconciliationPage* openHarborlightPeriod() {
        // Beginning 812.30 and ending 331.51, in cents. The page gets a callback that does
        // nothing, so tests using this helper record no opened statements.
        addStatement("Harborlight Visa.pdf", "card_statement", "2026-08-26", "2026-09-25", 81230, 33151,
                     "Harborlight Bank");
        auto* page = show(new ReconciliationPage([](std::int64_t) {}), {800, 900});
        EXPECT_TRUE(waitForLoad(page));
        return page;
    }
    std::int64_t checking() { return byCode["1000"]; }
    std::vector<std::int64_t> opened;
};

TEST_F(ReconciliationPageTest, AFirstReconciliationByHandPostsItsOpeningBalance) {
    store->journal().postEntry("2026-03-04", "Salary", {{checking(), 250000, 0}, {byCode["4000"], 0, 250000}});
    ReconciliationPage* page = openPage();
    EXPECT_NE(page->findChild<QWidget*>(QStringLiteral("reconcile.noPeriods")), nullptr);
    EXPECT_EQ(page->setup(), nullptr);
    QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("reconcile.manualSetup")), Qt::LeftButton);
    ReconciliationSetup* setup = page->setup();
    ASSERT_NE(setup, nullptr);
    settle();
    EXPECT_EQ(setup->message(), QStringLiteral("Choose an account."));
    EXPECT_FALSE(setup->startButton()->isEnabled());
    EXPECT_TRUE(setup->endingField()->hasFocus()) << "the ending balance takes the focus";

    setup->accountSelect()->setSelection(QString::number(checking()));
    // The form listens for this signal; other tests send it without setting the selection and the
    // account is still taken.
    emit setup->accountSelect()->selected(QString::number(checking()));
    type(setup->endingField(), QStringLiteral("3,500.00"));
    type(setup->beginningField(), QStringLiteral("letters"));
    EXPECT_EQ(setup->message(), QStringLiteral("Balances are amounts, such as 1,234.56."));
    EXPECT_FALSE(setup->startButton()->isEnabled());
    // Point for thousands and comma for decimals is accepted too: this reads as 1000.00, checked
    // below as 100000 cents.
    type(setup->beginningField(), QStringLiteral("1.000,00"));
    EXPECT_TRUE(setup->startButton()->isEnabled());

    // Return in a balance field starts the reconciliation, the same as the Start button.
    QTest::keyClick(setup->endingField(), Qt::Key_Return);
    ASSERT_TRUE(waitForLoad(page));
    settle();
    EXPECT_EQ(page->notice(), QStringLiteral("Started reconciling Checking Account."));
    ASSERT_NE(page->session(), nullptr);
    const Reconciliation started = store->reconciling().reconciliations().front();
    EXPECT_EQ(started.endingCents, 350000);
    EXPECT_EQ(started.openingCents, 100000) << "the opening entry is ticked as the beginning balance";
    // The memo and the date must match on one and the same entry. The test never sets the period,
    // so the expected date is taken from the form: a period from 2026-03-01 would need an entry of
    // 2026-02-28.
    bool opening = false;
    for (const JournalEntry& entry : store->journal().journalEntries())
        opening = opening || (entry.memo == "Opening balance" &&
                              entry.date == page->form().periodStart.addDays(-1).toString("yyyy-MM-dd").toStdString());
    EXPECT_TRUE(opening);
    EXPECT_EQ(page->form().ending, QStringLiteral("3,500.00")) << "the page keeps the form's values";
}

// As an owner does it with a year of books: the statement date set to the end of March, the
// period start following it, the statement's beginning balance typed. The session opens at that
// balance and lists March alone, none of it ticked; ticking its last line keeps the Difference in
// the page's view.
TEST_F(ReconciliationPageTest, AStatementOfMarchOpensAtItsBeginningBalanceWithMarchToTick) {
    // Sales through February that the statement's beginning balance agrees with: 19,580.37.
    for (int n = 0; n < 20; ++n) {
        // Nineteen sales of 1,000.00 and one of 580.37 make 19,580.37. The dates run over odd days
        // from January 1 to February 19, so the whole sum lies before the period.
        const std::int64_t cents = n < 19 ? 100000 : 58037;
        store->journal().postEntry(QDate(2026, 1 + n / 10, 1 + 2 * (n % 10)).toString("yyyy-MM-dd").toStdString(),
                                   "Sale", {{checking(), cents, 0}, {byCode["4000"], 0, cents}});
    }
    // Two coffees a day for 31 days give 62 lines of 4.50, 279.00 in all. That takes 19,580.37
    // down to 19,301.37, the ending balance typed below.
    std::vector<std::int64_t> march;
    for (int day = 1; day <= 31; ++day)
        for (int n = 0; n < 2; ++n)
            march.push_back(store->journal().postEntry(QDate(2026, 3, day).toString("yyyy-MM-dd").toStdString(),
                                                       "Coffee", {{byCode["6170"], 450, 0}, {checking(), 0, 450}}));
    ReconciliationPage* page = openPage();
    page->setManualOpen(true);
    ReconciliationSetup* setup = page->setup();
    ASSERT_NE(setup, nullptr);
    emit setup->accountSelect()->selected(QString::number(checking()));
    auto* statementDate = setup->findChild<PayablesDateField*>(QStringLiteral("reconcile.statementDate"));
    auto* periodStart = setup->findChild<PayablesDateField*>(QStringLiteral("reconcile.periodStart"));
    ASSERT_TRUE(statementDate && periodStart);
    // Setting the statement date also moves the period start to the first of that month, which the
    // next check relies on.
    statementDate->field()->setDate(QDate(2026, 3, 31));
    EXPECT_EQ(periodStart->date(), QDate(2026, 3, 1)) << "the period start stays in another month";
    type(setup->beginningField(), QStringLiteral("19,580.37"));
    type(setup->endingField(), QStringLiteral("19,301.37"));
    // Watching begins before start() so that a refusal is not missed; its first argument is the
    // reason, printed if the check fails.
    QSignalSpy failed(setup, &ReconciliationSetup::startFailed);
    setup->start();
    ASSERT_TRUE(waitForLoad(page));
    settle();
    EXPECT_EQ(failed.count(), 0) << (failed.isEmpty() ? "" : failed[0][0].toString().toStdString());
    ReconciliationSession* session = page->session();
    ASSERT_NE(session, nullptr);
    // The lines may already be in the table once the page has loaded. Waiting for them then would
    // run into the timeout, so the wait is only for an empty table.
    if (session->table()->lines().empty()) {
        QSignalSpy lines(session, &ReconciliationSession::linesRead);
        ASSERT_TRUE(lines.wait(30000)) << "the lines never came";
    }
    EXPECT_EQ(session->figure("Beginning Balance"), ledgerMoneyText(1958037, false));
    EXPECT_EQ(session->figure("Cleared"), ledgerMoneyText(0, false));
    const std::vector<ReconcileLine>& lines = session->table()->lines();
    // All 62 March lines and none of the 20 earlier sales, which are already covered by the
    // beginning balance.
    ASSERT_EQ(lines.size(), march.size()) << "the history before March is listed";
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const ReconcileLine& l) { return l.cleared; }));

    // The last line ticked from the keyboard, the Difference still in the page's view.
    QApplication::setActiveWindow(window.get());
    CheckOffTable* table = session->table();
    table->setFocus(Qt::TabFocusReason);
    // The count starts at 1 because the first row is already current: 61 presses lead from the
    // first of 62 lines to the last.
    for (std::size_t i = 1; i < lines.size(); ++i) QTest::keyClick(table, Qt::Key_Down);
    QTest::keyClick(table, Qt::Key_Space);
    QSignalSpy reloaded(page, &ReconciliationPage::loadFinished);
    // The tick is stored and the page read again before the figures change; read earlier, Cleared
    // would still be zero.
    ASSERT_TRUE(reloaded.wait(30000)) << "the tick never came back";
    settle();
    EXPECT_EQ(session->figure("Cleared"), ledgerMoneyText(-450, false));
    QWidget* difference = session->figureLabel("Difference");
    ASSERT_NE(difference, nullptr);
    auto* scroll = page->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // Both rectangles are mapped to the window's coordinates, since the label and the viewport
    // have different parents and could not be compared otherwise.
    const QRect port(scroll->viewport()->mapTo(window.get(), QPoint(0, 0)), scroll->viewport()->size());
    const QRect shown(difference->mapTo(window.get(), QPoint(0, 0)), difference->size());
    EXPECT_TRUE(port.contains(shown)) << "the Difference scrolled out of view while ticking";
    // The row need only be partly in view, while the Difference above has to be wholly visible.
    const QRect row = table->visualRect(table->model()->index(static_cast<int>(lines.size()) - 1, 0));
    EXPECT_TRUE(table->viewport()->rect().intersects(row)) << "the ticked line is out of view";
}

TEST_F(ReconciliationPageTest, ARefusedStartKeepsTheFormAndSaysWhyInRed) {
    // The form's dates are left as they open, so the refusal depends on their falling no later
    // than this finished period's end in 2030.
    const std::int64_t done = store->reconciling().startReconciliation(checking(), "2030-03-01", "2030-03-31", 0, 0);
    store->reconciling().finishReconciliation(done);
    ReconciliationPage* page = openPage();
    page->setManualOpen(true);
    ReconciliationSetup* setup = page->setup();
    emit setup->accountSelect()->selected(QString::number(checking()));
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("reconcile.lastEnding"))->text(), ledgerMoneyText(0, false))
        << "an account reconciled before starts where it ended";
    type(setup->endingField(), QStringLiteral("12.00"));
    QSignalSpy failed(setup, &ReconciliationSetup::startFailed);
    setup->start();
    // The refusal comes from the store after start() has returned, so the message is read only
    // once the signal has arrived.
    ASSERT_TRUE(failed.wait(10000));
    EXPECT_TRUE(setup->messageIsError());
    EXPECT_TRUE(setup->message().startsWith(QStringLiteral("This account is reconciled through ")))
        << setup->message().toStdString();
    EXPECT_EQ(page->form().ending, QStringLiteral("12.00"));
    // Only the reconciliation finished above is there; the refused start left no half-made one
    // behind.
    EXPECT_EQ(store->reconciling().reconciliations().size(), 1u);
    EXPECT_EQ(page->session(), nullptr);
}

TEST_F(ReconciliationPageTest, ReconcileFillsTheFormFromTheStatementAndOpensManualSetup) {
    const std::int64_t statement =
        addStatement("Acme April.pdf", "bank_statement", "2026-04-01", "2026-04-30", -12345, 67890);
    ReconciliationPage* page = openPage();
    LedgerTable* periods = page->periodsTable();
    ASSERT_NE(periods, nullptr);
    ASSERT_EQ(periods->model()->rowCount(), 1);
    EXPECT_EQ(periods->model()->index(0, 2).data().toString(), ledgerMoneyText(-12345, false));
    // The statement's button hands its id to the callback given to the page, which openPage
    // records.
    page->findChild<QPushButton*>(QStringLiteral("reconcile.openStatement"))->click();
    EXPECT_EQ(opened, std::vector<std::int64_t>{statement});

    page->findChild<QPushButton*>(QStringLiteral("reconcile.reconcile"))->click();
    QSignalSpy wait(page, &ReconciliationPage::loadFinished);
    // The result is ignored on purpose of the check: whether or not a load follows the click, this
    // gives the page up to 300 ms of event handling.
    wait.wait(300);
    settle();
    ASSERT_TRUE(page->manualOpen());
    // The statement is not yet tied to an account in the books, so the form carries the
    // statement's id and the unposted mark, and the message says that its account will join them.
    EXPECT_EQ(page->form().statement, statement);
    EXPECT_TRUE(page->form().unposted);
    EXPECT_EQ(page->form().beginning, QStringLiteral("-123.45"));
    EXPECT_EQ(page->form().ending, QStringLiteral("678.90"));
    EXPECT_EQ(page->form().statementDate, QDate(2026, 4, 30));
    ReconciliationSetup* setup = page->setup();
    EXPECT_TRUE(setup->message().startsWith(QStringLiteral("This statement\u2019s account joins the books")));
    EXPECT_EQ(setup->endingField()->text(), QStringLiteral("678.90"));
}

TEST_F(ReconciliationPageTest, TheWaitingPeriodsFitAWindow848PixelsWideWithoutScrolling) {
    // Seven-digit and negative amounts, 1,234,567.89 and -987,654.32, make the amount columns
    // wide, which puts the fit to the test.
    addStatement("Acme Dezember.pdf", "bank_statement", "2026-12-01", "2026-12-31", 123456789, -98765432);
    auto* page = show(new ReconciliationPage([](std::int64_t) {}), {848, 900});
    ASSERT_TRUE(waitForLoad(page));
    settle();
    ASSERT_NE(page->periodsTable(), nullptr);
    // Looks at the scroll bars of the whole window, so neither the table nor the page around it
    // may scroll sideways; vertical ones are allowed.
    for (QScrollBar* bar : window->findChildren<QScrollBar*>()) {
        if (bar->orientation() != Qt::Horizontal) continue;
        EXPECT_FALSE(bar->isVisible());
    }
}

// In a window 760 or 800 wide the account takes the room the period, amounts and button leave
// beyond their content, so that its name stands whole beside them.
TEST_F(ReconciliationPageTest, TheAccountTakesTheRoomTheOtherColumnsLeaveInANarrowWindow) {
    auto* page = openHarborlightPeriod();
    LedgerTable* periods = page->periodsTable();
    ASSERT_NE(periods, nullptr);
    auto* account = page->findChild<QPushButton*>(QStringLiteral("reconcile.openStatement"));
    ASSERT_NE(account, nullptr);
    // One page is resized from 800 to 760, so the columns have to be shared out again on a resize
    // and not only when first shown.
    for (const int width : {800, 760}) {
        window->resize(width, 900);
        settle();
        // 32 pixels of the column are not counted as room for the name: a button wanting 200 needs
        // a column of at least 232.
        EXPECT_GE(periods->columnWidth(0) - 32, account->sizeHint().width())
            << width << ": \"" << account->text().toStdString() << "\" in a column " << periods->columnWidth(0)
            << " wide beside amounts of " << periods->columnWidth(2);
        for (const int c : {2, 3}) {
            const QString amount = periods->model()->index(0, c).data().toString();
            // An amount may not be shortened to fit, so the wider account column must not be won
            // at the cost of the figures.
            EXPECT_TRUE(fitAmount(appBodyFont(), amount, periods->columnWidth(c) - 32).whole)
                << width << ": " << amount.toStdString() << " in " << periods->columnWidth(c);
        }
    }
}

// Where the waiting periods do not fit, the table scrolls them sideways; the page around it keeps
// to the window, with the manual set-up open too, so that a single sideways scroll bar is shown,
// the table's.
TEST_F(ReconciliationPageTest, ANarrowWindowScrollsTheTableSidewaysAndNotThePage) {
    auto* page = openHarborlightPeriod();
    LedgerTable* periods = page->periodsTable();
    ASSERT_NE(periods, nullptr);
    auto* scroll = page->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    auto* manual = page->findChild<QPushButton*>(QStringLiteral("reconcile.manualSetup"));
    ASSERT_NE(manual, nullptr);
    struct Case {
        int width;
        bool setupOpen;
    };
    // The order matters: the cases share one page and nothing closes the set-up again, so the case
    // that opens it comes last.
    for (const Case c : {Case{800, false}, Case{760, false}, Case{760, true}}) {
        if (c.setupOpen) manual->click();
        const int width = c.width;
        window->resize(width, 900);
        settle();
        std::vector<QString> shown;
        // A scroll area keeps its bar inside a small container, so the area itself is two parents
        // up. Its name is collected, but the check below uses only how many there are.
        for (QScrollBar* bar : window->findChildren<QScrollBar*>())
            if (bar->orientation() == Qt::Horizontal && bar->isVisible())
                shown.push_back(bar->parentWidget()->parentWidget()->objectName());
        EXPECT_TRUE(periods->horizontalScrollBar()->isVisible())
            << width << ": the periods' columns (" << periods->horizontalHeader()->length()
            << ") do not scroll in a table " << periods->viewport()->width() << " wide";
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible())
            << width << ": the page scrolls sideways, its content " << scroll->widget()->width() << " wide in "
            << scroll->viewport()->width();
        EXPECT_EQ(shown.size(), 1u) << width << (c.setupOpen ? " with the set-up open" : "") << ": " << shown.size()
                                    << " sideways scroll bars";
        // Maps the table's right edge into the window; a table wider than the window would hide
        // part of its own scroll bar.
        EXPECT_LE(periods->mapTo(window.get(), QPoint(periods->width(), 0)).x(), width)
            << width << ": the table runs past the window";
    }
}

TEST_F(ReconciliationPageTest, OnlyTheLatestFinishedReconciliationReopens) {
    // Finished in date order, March before April, so April is the account's last reconciliation
    // and the one that may reopen.
    const std::int64_t march = store->reconciling().startReconciliation(checking(), "2026-03-01", "2026-03-31", 0, 0);
    store->reconciling().finishReconciliation(march);
    const std::int64_t april = store->reconciling().startReconciliation(checking(), "2026-04-01", "2026-04-30", 0, 0);
    store->reconciling().finishReconciliation(april);
    ReconciliationPage* page = openPage();
    const auto reopens = page->findChildren<QPushButton*>(QStringLiteral("reconcile.reopen"));
    ASSERT_EQ(reopens.size(), 1u);

    // The history runs newest first, so index 1 is March.
    const Reconciliation older = page->data()->history[1];
    ASSERT_EQ(older.id, march);
    QSignalSpy done(page, &ReconciliationPage::reopenFinished);
    // March has no Reopen button, so the page's method is called directly to reach the refusal.
    // The finished signal is sent for a refusal as well, and the reason is kept as the history's
    // error.
    page->reopen(older);
    ASSERT_TRUE(done.wait(10000));
    EXPECT_EQ(page->historyError(), QStringLiteral("Only the account's last reconciliation can be reopened."))
        << page->historyError().value_or("").toStdString();

    // This button was found before the refused attempt, so a refusal must leave the history's
    // widgets in place.
    reopens.front()->click();
    ASSERT_TRUE(waitForLoad(page));
    settle();
    ASSERT_NE(page->session(), nullptr);
    EXPECT_EQ(page->session()->reconciliation().id, april);
    EXPECT_TRUE(page->findChildren<QPushButton*>(QStringLiteral("reconcile.reopen")).isEmpty())
        << "no Reopen while one is open";
}

TEST_F(ReconciliationPageTest, TheCSVHoldsTheClearedLinesAndFourSummaryRows) {
    store->journal().postEntry("2026-03-02", "=Salary \"March\"",
                               {{checking(), 123456, 0}, {byCode["4000"], 0, 123456}});
    store->journal().postEntry("2026-03-03", "Caf\u00E9", {{byCode["6110"], 450, 0}, {checking(), 0, 450}});
    store->journal().postEntry("2026-03-04", "Not on the statement", {{byCode["6110"], 999, 0}, {checking(), 0, 999}});
    // The ending balance is the two lines ticked below: 123456 - 450 = 123006. The third entry
    // stays unticked and must not appear in the file.
    const std::int64_t id = store->reconciling().startReconciliation(checking(), "2026-03-01", "2026-03-31", 0, 123006);
    const auto lines = store->reconciling().reconcileLines(id);
    store->reconciling().setCleared(true, lines[0].entryID, lines[0].ord, id);
    store->reconciling().setCleared(true, lines[1].entryID, lines[1].ord, id);
    store->reconciling().finishReconciliation(id);
    ReconciliationPage* page = openPage();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.csv"));
    QSignalSpy exported(page, &ReconciliationPage::exported);
    page->exportCSV(page->data()->history.front(), path);
    ASSERT_TRUE(exported.wait(10000));
    QFile file(path);
    // Opened without text mode, so line ends are compared byte for byte as they were written.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file starts with the UTF-8 byte order mark. A description beginning with an equals sign
    // gets an apostrophe in front, so that a spreadsheet does not take it for a formula, and
    // quotes inside it are doubled. Amounts have no thousands separators, the summary rows carry
    // the statement's end date, and no line break follows the last row.
    EXPECT_EQ(file.readAll(), QByteArray("\xEF\xBB\xBF"
                                         "\"Date\",\"Description\",\"Amount\"\n"
                                         "\"2026-03-02\",\"'=Salary \"\"March\"\"\",\"1234.56\"\n"
                                         "\"2026-03-03\",\"Caf\xC3\xA9\",\"-4.50\"\n"
                                         "\"2026-03-31\",\"Beginning Balance\",\"0.00\"\n"
                                         "\"2026-03-31\",\"Cleared\",\"1230.06\"\n"
                                         "\"2026-03-31\",\"Ending Balance\",\"1230.06\"\n"
                                         "\"2026-03-31\",\"Difference\",\"0.00\""));
    EXPECT_EQ(reconciliationCSVName(page->data()->history.front()), QStringLiteral("reconciliation-2026-03-31.csv"));
}

} // namespace
} // namespace qor
