// The statements of the books over a real library: what they show, the files they write and the
// pages they print.

#include "appcore/LibraryChanges.h"
#include "appearance/AppStyle.h"
#include "guitesting/BooksPagesTestSupport.h"
#include "accounting/ledgerreports/LedgerBooksEmpty.h"
#include "accounting/ledgerkit/LedgerContext.h"
#include "accounting/ledgerreports/LedgerReportViews.h"
#include "accounting/ledgerreports/LedgerStatements.h"
#include "appcore/LedgerText.h"
#include "states/LoadedView.h"
#include "controls/PageAction.h"
#include "accounting/ledgerkit/PayablesParts.h"
#include "accounting/ledgerkit/PayablesTotalLine.h"
#include "guitesting/PrintedPages.h"
#include "states/QueryError.h"
#include "shell/ShellSidebar.h"
#include "theme/Theme.h"
#include <store/books/ChartOfAccountsStore.h>
#include <store/books/JournalStore.h>

#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <limits>

namespace qor::test {
namespace {

// 2^62 cents fits a 64-bit amount on its own, but two of them make 2^63, one more than the largest
// signed value.
constexpr std::int64_t large = std::int64_t{1} << 62;

// Expected texts go through the formatter the reports use, so the tests pin the figures and not
// the way money is written.
QString money(std::int64_t cents) { return ledgerMoneyText(cents, false); }

// A file that can't be opened gives empty bytes, which then fail the comparison in the calling
// test.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The text of a printed PDF in reading order, or empty when pdftotext is missing.
QString pdfText(const QString& path) {
    QProcess run;
    // The -layout switch keeps a table row's cells on one line, which the row patterns below
    // depend on; the dash sends the text to standard output.
    run.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!run.waitForFinished(20000)) return {};
    return QString::fromUtf8(run.readAllStandardOutput());
}

// Text with its no-break spaces as plain ones, as a PDF's text reads back.
QString spaced(QString text) {
    // Applied to both sides of a comparison, because formatted money may hold these spaces while
    // the text read from a PDF has plain ones.
    return text.replace(QChar(0x00A0), QLatin1Char(' ')).replace(QChar(0x202F), QLatin1Char(' '));
}

// A tool that can't be started makes waitForFinished return false, so a missing tool and one that
// hangs for 20 seconds both give an empty text. Tests use that to skip their PDF checks.
QString pdfTool(const QString& tool, const QStringList& arguments) {
    QProcess run;
    run.start(tool, arguments);
    if (!run.waitForFinished(20000)) return {};
    return QString::fromUtf8(run.readAllStandardOutput());
}

QString pdfInfo(const QString& path) { return pdfTool(QStringLiteral("pdfinfo"), {path}); }

class LedgerReportsTest : public BooksPageTest {
protected:
    // Debits one account and credits the other by the same cents, so the books balance after each
    // call. The codes must be in byCode, or at() throws.
    void post(const std::string& date, const std::string& debit, const std::string& credit, std::int64_t cents) {
        store->journal().postEntry(date, "Entry " + date,
                                   {{byCode.at(debit), cents, 0}, {byCode.at(credit), 0, cents}});
    }
    // Opening capital and a loan, under names a spreadsheet would trip on.
    void postCapitalAndLoan() {
        // A leading equals sign would start a formula in a spreadsheet, and the quotes and comma
        // in the other name would break a CSV field that isn't escaped.
        store->chart().renameAccount(byCode.at("3000"), "=Capital Müller");
        store->chart().renameAccount(byCode.at("2500"), "Prêt \"court\", banque");
        // Together the two entries leave account 1000 at 620,000 cents, against 500,000 of equity
        // and 120,000 of debt.
        post("2026-01-05", "1000", "3000", 500000);
        post("2026-01-10", "1000", "2500", 120000);
    }
    void postSaleAndRent() {
        // Adds 750.50 of revenue and 250.00 of expense: a net income of 500.50, which also lifts
        // account 1000 from 6,200.00 to 6,700.50.
        post("2026-02-01", "1000", "4000", 75050);
        post("2026-02-03", "6110", "1000", 25000);
    }
    template <class Report>
    void waitLoaded(Report& report) {
        // The spy is set up before the report is shown, so the end of its first load can't slip
        // by. A report already on screen is only waited for, not shown again.
        QSignalSpy finished(&report, &Report::loadFinished);
        if (!report.isVisible()) report.show();
        ASSERT_TRUE(finished.wait(60000));
    }
    QByteArray writtenCSV(const QStringList& header, const QList<QStringList>& rows) {
        const QString path = folder.filePath(QStringLiteral("out.csv"));
        bool written = false;
        // The outcome comes through the callback, possibly after this call has returned. The local
        // flag is captured by reference, so the wait below also keeps it alive until the callback
        // has run. A write reported as failed leaves the flag false and runs into the timeout.
        writeCSVFile(nullptr, path, header, rows, [&](bool ok) { written = ok; });
        EXPECT_TRUE(test::waitFor([&] { return written; }, 5000));
        // Each call writes the same out.csv, so the bytes have to be read before the next one
        // replaces it.
        return fileBytes(path);
    }

    // Both reports must refuse the same books, each in its own words, and offer no export, so no
    // wrapped figure can reach a file.
    void expectTooLarge() {
        LedgerBalanceSheetReport sheet(QDate(2026, 3, 31));
        waitLoaded(sheet);
        auto* error = sheet.findChild<QueryError*>();
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->isVisible());
        EXPECT_EQ(error->spokenText(),
                  QStringLiteral("Couldn\u2019t read the balance sheet. The amounts are too large."));
        EXPECT_FALSE(sheet.bar()->exportButton());
        EXPECT_FALSE(sheet.bar()->printButton());
        LedgerTrialBalanceReport trial(QDate(2026, 3, 31));
        waitLoaded(trial);
        ASSERT_TRUE(trial.findChild<QueryError*>());
        EXPECT_EQ(trial.findChild<QueryError*>()->spokenText(),
                  QStringLiteral("Couldn\u2019t read the trial balance. The amounts are too large."));
        EXPECT_FALSE(trial.bar()->exportButton());
    }

    QTemporaryDir folder;
};

TEST_F(LedgerReportsTest, TheBalanceSheetCSVIsByteForByteWithAndWithoutTheNetIncomeLine) {
    postCapitalAndLoan();
    // The file opens with a byte order mark and quotes each field. Quotes inside a name are
    // doubled, and the name starting with an equals sign gets an apostrophe in front so a
    // spreadsheet reads it as text. Rows are parted by line feeds, with none after the last.
    const QString head = QStringLiteral("\uFEFF\"Section\",\"Code\",\"Account\",\"Amount\"\n"
                                        "\"Assets\",\"1000\",\"Checking Account\",\"6200.00\"\n"
                                        "\"Assets\",\"\",\"Total Assets\",\"6200.00\"\n"
                                        "\"Liabilities\",\"2500\",\"Prêt \"\"court\"\", banque\",\"1200.00\"\n"
                                        "\"Liabilities\",\"\",\"Total Liabilities\",\"1200.00\"\n"
                                        "\"Equity\",\"3000\",\"'=Capital Müller\",\"5000.00\"\n");
    // The second case reuses the head: replacing 6200.00 changes both the account's line and Total
    // Assets, while the liabilities and the capital stay as they were.
    const struct {
        bool earnings;
        QString expected;
    } cases[] = {
        {false, head + QStringLiteral("\"Equity\",\"\",\"Total Equity\",\"5000.00\"\n"
                                      "\"\",\"\",\"Total Liabilities & Equity\",\"6200.00\"")},
        {true, QString(head).replace(QStringLiteral("6200.00"), QStringLiteral("6700.50")) +
                   QStringLiteral("\"Equity\",\"\",\"Net Income to Date\",\"500.50\"\n"
                                  "\"Equity\",\"\",\"Total Equity\",\"5500.50\"\n"
                                  "\"\",\"\",\"Total Liabilities & Equity\",\"6700.50\"")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.earnings);
        // The cases share one library, so their order matters: the first must be checked before
        // the sale and the rent are posted, as nothing takes them out again.
        if (c.earnings) postSaleAndRent();
        LedgerBalanceSheetReport report(QDate(2026, 3, 31));
        waitLoaded(report);
        ASSERT_TRUE(report.statement());
        EXPECT_EQ(report.statement()->fileName(), QStringLiteral("balance-sheet-2026-03-31.csv"));
        EXPECT_EQ(writtenCSV(BalanceSheetStatement::csvHeader(), report.statement()->csvRows()), c.expected.toUtf8());
        auto* strip = report.findChild<LedgerOwnOweStrip*>();
        ASSERT_TRUE(strip);
        EXPECT_TRUE(strip->shows());
        // The strip's parts add up in both cases: 620,000 = 120,000 + 500,000 and 670,050 =
        // 120,000 + 550,050. Net income counts towards what is yours.
        EXPECT_EQ(strip->spokenText(),
                  QStringLiteral("What you own, %1: you owe %2, and %3 is yours")
                      .arg(money(c.earnings ? 670050 : 620000), money(120000), money(c.earnings ? 550050 : 500000)));
        auto* check = report.findChild<LedgerBalanceCheck*>();
        ASSERT_TRUE(check);
        EXPECT_EQ(check->statusText(), QStringLiteral("Balanced"));
        ASSERT_TRUE(report.bar()->exportButton());
        EXPECT_EQ(report.bar()->exportButton()->text(), QStringLiteral("Export\u2026"));
        EXPECT_TRUE(report.bar()->printButton());
    }
}

TEST_F(LedgerReportsTest, TheTrialBalanceCSVIsByteForByteAndEmptyBooksGiveTheTotalRowAlone) {
    // Loaded before anything is posted. Unlike the balance sheet, a trial balance without accounts
    // still offers its buttons and writes a total row of zeros.
    LedgerTrialBalanceReport empty(QDate(2026, 3, 31));
    waitLoaded(empty);
    ASSERT_TRUE(empty.statement());
    EXPECT_EQ(writtenCSV(TrialBalanceStatement::csvHeader(), empty.statement()->csvRows()),
              QStringLiteral("\uFEFF\"Code\",\"Account\",\"Type\",\"Debit\",\"Credit\"\n"
                             "\"\",\"Total\",\"\",\"0.00\",\"0.00\"")
                  .toUtf8());
    EXPECT_TRUE(empty.bar()->exportButton()) << "an empty trial balance can still be exported";
    EXPECT_TRUE(empty.bar()->printButton());
    EXPECT_EQ(empty.findChild<LedgerBalanceCheck*>()->statusText(), QStringLiteral("Balanced"));

    postCapitalAndLoan();
    postSaleAndRent();
    LedgerTrialBalanceReport report(QDate(2026, 3, 31));
    waitLoaded(report);
    EXPECT_EQ(report.statement()->fileName(), QStringLiteral("trial-balance-2026-03-31.csv"));
    // Each account fills one of the two amount columns and leaves the other blank, not zero. Both
    // totals come to 6,950.50: 6,700.50 + 250.00 in debits, 1,200.00 + 5,000.00 + 750.50 in
    // credits.
    EXPECT_EQ(writtenCSV(TrialBalanceStatement::csvHeader(), report.statement()->csvRows()),
              QStringLiteral("\uFEFF\"Code\",\"Account\",\"Type\",\"Debit\",\"Credit\"\n"
                             "\"1000\",\"Checking Account\",\"Asset\",\"6700.50\",\"\"\n"
                             "\"2500\",\"Prêt \"\"court\"\", banque\",\"Liability\",\"\",\"1200.00\"\n"
                             "\"3000\",\"'=Capital Müller\",\"Equity\",\"\",\"5000.00\"\n"
                             "\"4000\",\"Sales Revenue\",\"Revenue\",\"\",\"750.50\"\n"
                             "\"6110\",\"Rent - Business Property\",\"Expense\",\"250.00\",\"\"\n"
                             "\"\",\"Total\",\"\",\"6950.50\",\"6950.50\"")
                  .toUtf8());
    // Accounts stand in the order of their codes, 1000, 2500, 3000, 4000, which puts Sales Revenue
    // at index 3.
    const AccountBalance& sales = report.statement()->balance.accounts[3];
    EXPECT_EQ(trialBalanceLabel(sales), QStringLiteral("4000 Sales Revenue, Revenue, credit ") + money(75050));
    // One arg() fills both places marked %1, which fits here because the two totals are equal.
    EXPECT_EQ(report.findChild<QWidget*>(QStringLiteral("trialBalanceTotal"))->accessibleName(),
              QStringLiteral("Total: debits %1, credits %1").arg(money(695050)));
}

TEST_F(LedgerReportsTest, EmptyBooksShowThePlaceholderAndTheBarOnlyItsDateFieldUntilADayHasBalances) {
    postCapitalAndLoan();
    // The books hold entries, but the first is dated January 5, 2026, so on this day there are no
    // balances. Being empty is a matter of the date asked for, not of the library.
    LedgerBalanceSheetReport report(QDate(2025, 12, 31));
    waitLoaded(report);
    ASSERT_TRUE(report.statement());
    EXPECT_TRUE(report.statement()->empty);
    EXPECT_TRUE(report.findChild<LedgerBooksEmpty*>());
    EXPECT_FALSE(report.bar()->exportButton());
    EXPECT_FALSE(report.bar()->printButton());
    EXPECT_TRUE(report.dateField()->isVisible());

    // A later day reloads; the placeholder stays until the sheet arrives.
    QWidget* placeholder = report.contentView()->current();
    // Set up ahead of setAsOf, which starts the load this spy waits for.
    QSignalSpy finished(&report, &LedgerBalanceSheetReport::loadFinished);
    report.setAsOf(QDate(2026, 1, 31));
    EXPECT_EQ(report.contentView()->current(), placeholder);
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_FALSE(report.statement()->empty);
    EXPECT_TRUE(report.bar()->exportButton());
    EXPECT_TRUE(report.bar()->printButton());
    EXPECT_EQ(report.findChild<QLabel*>(QStringLiteral("statementTitle"))->text(),
              QStringLiteral("Balance Sheet as of Jan 31, 2026"));
}

TEST_F(LedgerReportsTest, ALibraryChangeLoadsTheReportAgain) {
    LedgerBalanceSheetReport report(QDate(2026, 3, 31));
    waitLoaded(report);
    EXPECT_TRUE(report.statement()->empty);
    postCapitalAndLoan();
    QSignalSpy finished(&report, &LedgerBalanceSheetReport::loadFinished);
    // The report on screen still holds the empty statement; this signal is what makes it read the
    // books again and arrive at 500,000 + 120,000.
    emit LibraryChanges::shared().changed(ledgerChanges);
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(report.statement()->totalAssets, 620000);
}

// Both halves on one account overflow the store's sum; on two assets, the sheet's total.
TEST_F(LedgerReportsTest, SumsTooLargeFailWithAPlainMessageNeverAWrappedFigure) {
    post("2026-01-05", "1000", "3000", large);
    // Account 1000 is debited twice, so its own balance would reach 2^63, while the two equity
    // accounts stay within range.
    post("2026-01-06", "1000", "3100", large);
    expectTooLarge();
}

TEST_F(LedgerReportsTest, TotalsTooLargeFailWithAPlainMessageNeverAWrappedFigure) {
    post("2026-01-05", "1000", "3000", large);
    // Here no single account is out of range; only adding 1000 and 1010 goes past the limit. Both
    // reports must therefore guard their totals as well as the balances they are given.
    post("2026-01-06", "1010", "3100", large);
    expectTooLarge();
}

TEST_F(LedgerReportsTest, ALockedLibraryShowsTheFailureAndTryAgainLoadsOnceMore) {
    postCapitalAndLoan();
    LedgerTrialBalanceReport report(QDate(2026, 3, 31));
    waitLoaded(report);
    ASSERT_TRUE(report.bar()->exportButton());
    // Closing ends with a signal, and the reload below must not start before it, or it might still
    // find the library open.
    QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
    AppTasks::shared().closeLibrary();
    ASSERT_TRUE(closed.wait(60000));
    QSignalSpy finished(&report, &LedgerTrialBalanceReport::loadFinished);
    emit LibraryChanges::shared().changed(ledgerChanges);
    // loadFinished also marks the end of a load that failed, so the same wait serves for both
    // outcomes.
    ASSERT_TRUE(finished.wait(60000));
    auto* error = report.findChild<QueryError*>();
    ASSERT_TRUE(error);
    EXPECT_EQ(report.contentView()->current(), error);
    EXPECT_EQ(error->spokenText(), QStringLiteral("Couldn\u2019t read the trial balance. The library is locked."));
    EXPECT_FALSE(report.bar()->exportButton());
    EXPECT_FALSE(report.bar()->printButton());
    // The library is still closed, so this second attempt fails too. What counts is that it ran to
    // its end.
    QTest::mouseClick(error->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(finished.wait(60000));
    // Only the press of the retry button is counted, not the first load or the one the library
    // change set off.
    EXPECT_EQ(report.reloadCount(), 1);
    EXPECT_FALSE(report.isLoaded());
}

TEST(LedgerStatements, ADayThatIsNoDayIsShownAsWritten) {
    app();
    // February 30 has the right form but doesn't exist, the second is a real day in another form,
    // and the last is empty. All three come back unchanged instead of turning into a wrong or
    // blank date.
    for (const QString& day : {QStringLiteral("2026-02-30"), QStringLiteral("31.12.2025"), QString()})
        EXPECT_EQ(statementDayText(day), day);
    EXPECT_EQ(statementDayText(QStringLiteral("2026-03-31")), payablesDisplayDate(QStringLiteral("2026-03-31")));
}

TEST_F(LedgerReportsTest, TheProfitAndLossListsAnEmptyExpensesSectionAndTintsALoss) {
    post("2026-02-01", "1000", "4000", 75050);
    LedgerProfitLossReport report(QStringLiteral("2026-01-01"), QStringLiteral("2026-12-31"));
    waitLoaded(report);
    ASSERT_TRUE(report.statement());
    const QList<QStringList> rows = report.statement()->csvRows();
    // Four rows in all: the Expenses section keeps its total of 0.00 at index 2 although no
    // account stands under it, and the net income closes the list at index 3.
    EXPECT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[2], (QStringList{QStringLiteral("Expenses"), QString(), QStringLiteral("Total Expenses"),
                                    QStringLiteral("0.00")}));
    EXPECT_EQ(rows[3], (QStringList{QString(), QString(), QStringLiteral("Net Income"), QStringLiteral("750.50")}));
    EXPECT_EQ(report.findChild<QLabel*>(QStringLiteral("statementTitle"))->text(),
              QStringLiteral("Profit & Loss: Jan 1, 2026 to Dec 31, 2026"));
    EXPECT_TRUE(report.paper());

    // An expense of 1,000.00 against revenue of 750.50 turns the result into a loss: 75,050 -
    // 100,000 = -24,950 cents.
    post("2026-03-01", "6110", "1000", 100000);
    QSignalSpy finished(&report, &LedgerProfitLossReport::loadFinished);
    emit LibraryChanges::shared().changed(ledgerChanges);
    ASSERT_TRUE(finished.wait(60000));
    // Searched for in the content now on show, so a total line left over from the statement before
    // can't be found by mistake.
    auto* net = report.contentView()->current()->findChild<PayablesTotalLine*>(QStringLiteral("profitLossNet"));
    ASSERT_TRUE(net);
    EXPECT_EQ(net->cents(), -24950);
    EXPECT_EQ(net->amountColor(), Theme::destructive());

    // Nothing is posted in 2025, so the new span must end in the placeholder. The test polls for
    // it, as it appears only once the load is done.
    report.setSpan(QStringLiteral("2025-01-01"), QStringLiteral("2025-12-31"));
    ASSERT_TRUE(waitFor([&] { return report.findChild<LedgerBooksEmpty*>() != nullptr; }, 5000));
}

TEST(LedgerOwnOweStrip, ShowsOnlyWhenItsFiguresAgree) {
    app();
    // Fixes the currency by hand, since no library is open here to supply one. It is cleared again
    // at the end so the value doesn't leak into other tests.
    HomeCurrency::setCachedCode(std::string("USD"));
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    // The cases fit one rule: the strip shows when something is owned, neither part is negative
    // and the parts add up exactly. A cent too much hides it (25,000 + 75,001). Three zeros agree
    // but leave nothing to divide. In the case with the largest value twice, adding 1 to it would
    // overflow, so the sum must be checked without wrapping.
    const struct {
        std::int64_t owned, owed, yours;
        bool shown;
    } cases[] = {
        {100000, 25000, 75000, true},
        {100000, 0, 100000, true},
        {100000, 100000, 0, true},
        {1, 0, 1, true},
        {0, 0, 0, false},
        {100000, -5000, 105000, false},
        {100000, 105000, -5000, false},
        {100000, 25000, 70000, false},
        {100000, 25000, 75001, false},
        {most, most, 1, false},
        {-100, -100, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.owned << " " << c.owed << " " << c.yours);
        QWidget holder;
        auto* column = new QVBoxLayout(&holder);
        // Without margins or spacing the label's position depends on the strip alone, so y is 0
        // exactly when the strip takes no room.
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* strip = new LedgerOwnOweStrip(c.owned, c.owed, c.yours, &holder);
        column->addWidget(strip);
        auto* below = new QLabel(QStringLiteral("Statement"), &holder);
        column->addWidget(below);
        holder.resize(600, 400);
        holder.show();
        // Lets the layout settle before positions and visibility are read.
        QApplication::processEvents();
        EXPECT_EQ(strip->shows(), c.shown);
        EXPECT_EQ(strip->isVisible(), c.shown);
        if (!c.shown) {
            EXPECT_EQ(below->y(), 0) << "a hidden strip takes no space";
        }
    }
    LedgerOwnOweStrip strip(100000, 25000, 75000);
    EXPECT_EQ(strip.findChild<QLabel*>(QStringLiteral("ownOweTitle"))->text(),
              QStringLiteral("What you own: ") + money(100000));
    EXPECT_EQ(
        strip.spokenText(),
        QStringLiteral("What you own, %1: you owe %2, and %3 is yours").arg(money(100000), money(25000), money(75000)));
    // The owed part takes its share of the width: 25,000 of 100,000 is a quarter, so 100 of 400.
    // With nothing owed it takes none, with nothing left over all of it.
    EXPECT_EQ(LedgerOwnOweBar(25000, 75000).owedWidth(400), 100);
    EXPECT_EQ(LedgerOwnOweBar(0, 75000).owedWidth(400), 0);
    EXPECT_EQ(LedgerOwnOweBar(25000, 0).owedWidth(400), 400);
    HomeCurrency::setCachedCode(std::nullopt);
}

TEST(LedgerBalanceCheck, SaysBalancedOrTheDifferenceWhicheverSideIsLarger) {
    app();
    HomeCurrency::setCachedCode(std::string("USD"));
    // The text gives the size of the difference without its sign: -123,456 reads as off by
    // 1,234.56. Only an exact zero counts as balanced; one cent is already off.
    const struct {
        std::int64_t off;
        QString text;
        bool balanced;
    } cases[] = {
        {0, QStringLiteral("Balanced"), true},
        {1, QStringLiteral("Off by ") + money(1), false},
        {-123456, QStringLiteral("Off by ") + money(123456), false},
    };
    for (const auto& c : cases) {
        LedgerBalanceCheck check(QStringLiteral("Balance Check"), c.off);
        EXPECT_EQ(check.statusText(), c.text);
        EXPECT_EQ(check.statusColor(), c.balanced ? Theme::success() : Theme::destructive());
        EXPECT_EQ(check.accessibleName(), QStringLiteral("Balance Check, ") + c.text);
    }
    // The most negative difference has no signed magnitude; it is still told, not wrapped.
    EXPECT_TRUE(LedgerBalanceCheck(std::nullopt, std::numeric_limits<std::int64_t>::min())
                    .statusText()
                    .startsWith(QStringLiteral("Off by ")));
    // Undoes the currency set at the start, so the next test finds none cached.
    HomeCurrency::setCachedCode(std::nullopt);
}

TEST(LedgerReportBar, ShowsOnlyTheButtonsItIsGiven) {
    app();
    int exported = 0;
    const auto exportAction = [&exported] { ++exported; };
    const PaperContent printing = [] { return PaperReport{}; };
    // Covers the four combinations, so neither button can depend on the other being offered.
    const struct { bool exporting, printing; } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const auto& c : cases) {
        QWidget window;
        auto* fields = new QLabel(QStringLiteral("As of Date"));
        auto* bar =
            new LedgerReportBar(c.exporting ? std::function<void()>(exportAction) : nullptr,
                                QStringLiteral("Balance Sheet"), c.printing ? printing : nullptr, fields, &window);
        window.resize(700, 80);
        // The bar is in no layout, so it is sized by hand. At 700 wide its middle is 350, the mark
        // the button positions are held against.
        bar->resize(700, 80);
        window.show();
        QApplication::processEvents();
        EXPECT_EQ(bar->exportButton() != nullptr, c.exporting);
        EXPECT_EQ(bar->printButton() != nullptr, c.printing);
        EXPECT_EQ(fields->x(), 0) << "the fields stand at the leading edge";
        if (bar->exportButton()) {
            EXPECT_GT(bar->exportButton()->x(), 350) << "the buttons stand at the trailing edge";
            EXPECT_EQ(bar->exportButton()->toolTip(), QStringLiteral("Save this report as a spreadsheet file (CSV)"));
            QTest::mouseClick(bar->exportButton(), Qt::LeftButton);
        }
        if (bar->printButton()) {
            EXPECT_GT(bar->printButton()->x(), 350);
        }
    }
    // Export was on offer in two of the four cases and clicked once in each; the print button was
    // never clicked.
    EXPECT_EQ(exported, 2);

    // A report that stops offering printing takes the window's print action away with the button.
    QWidget window;
    auto* bar = new LedgerReportBar(nullptr, QStringLiteral("Trial Balance"), printing, nullptr, &window);
    window.show();
    // The window's print action is looked up through the window and not the bar, which shows that
    // the bar registered it there and withdraws it when the offer ends.
    auto* values = FocusedValues::of(&window);
    ASSERT_TRUE(values->documentActions);
    bar->setOffers(nullptr, nullptr);
    EXPECT_FALSE(values->documentActions);
}

TEST(LedgerBooksEmpty, OffersTransactionsOnlyInsideTheAccountingArea) {
    app();
    // No accounting context stands above this widget, so there are no tabs to go to and the button
    // is left out.
    LedgerBooksEmpty outside(QStringLiteral("Nothing in your books yet"));
    outside.show();
    EXPECT_FALSE(outside.findChild<QPushButton*>());
    const auto labels = outside.findChildren<QLabel*>();
    // The explaining sentence must be there even without the button, as it is then the only
    // guidance the placeholder gives.
    const bool detailed = std::any_of(labels.begin(), labels.end(), [](QLabel* l) {
        return l->text() == QStringLiteral("This report reads your books. Post your categorized transactions to your "
                                           "books on Transactions to fill it in.");
    });
    EXPECT_TRUE(detailed);

    // Declared before the context and the area so it is destroyed after them; the context holds a
    // pointer to it.
    ShellModel model;
    LedgerContext context(&model);
    QWidget area;
    context.attach(&area);
    // Built without a parent, so it can't know of the context yet. Only when the layout moves it
    // under the area is there a context above it to find.
    auto* inside = new LedgerBooksEmpty(QStringLiteral("Nothing in your books for these dates"));
    auto* column = new QVBoxLayout(&area);
    column->addWidget(inside);
    area.show();
    QApplication::processEvents();
    auto* go = inside->findChild<QPushButton*>();
    ASSERT_TRUE(go);
    EXPECT_EQ(go->text(), QStringLiteral("Go to Transactions"));
    QTest::mouseClick(go, Qt::LeftButton);
    // The click changes the shell model directly; no sidebar or page is needed to see the result.
    EXPECT_EQ(model.accountingTab(), AccountingTab::transactions);
}

// The trial balance printed from its own button, from a dark screen: the pages are made off the
// window's thread, and they hold text (searchable, selectable, no pictures), a row never split
// between two pages and amounts that read back whole.
TEST_F(LedgerReportsTest, APrintedTrialBalanceIsTextOnLetterPagesMadeOffTheWindow) {
    // Enough accounts for the trial balance to run over a page.
    for (int i = 0; i < 70; ++i) {
        // Codes run from 1700 to 1769 and the debits from 1,000 to 1,069 cents, so each row has
        // its own code, name and amount to be recognized by in the printed text.
        const std::string code = std::to_string(1700 + i);
        byCode[code] = store->chart().addAccount(code, "Rücklage Nr. " + std::to_string(i), AccountType::asset);
        post("2026-01-05", code, "3000", 1000 + i);
    }
    postCapitalAndLoan();
    postSaleAndRent();
    // Set before the report is built, so the screen is dark when the print starts. The dark share
    // measured at the end shows whether those colors got onto the paper.
    AppAppearances::apply(AppAppearance::dark);
    LedgerTrialBalanceReport trial(QDate(2026, 3, 31));
    waitLoaded(trial);
    PrintReportButton* print = trial.bar()->printButton();
    ASSERT_TRUE(print);
    QSignalSpy printed(print, &PrintReportButton::printed);
    // Sends the print to a file in this folder. The variable is removed right after the click,
    // while the pages are still being made, so the target must be read during the click itself.
    qputenv("QOR_PRINT_TO", folder.path().toUtf8());
    print->click();
    qunsetenv("QOR_PRINT_TO");
    // The click has returned and the window goes on while the pages are made.
    EXPECT_EQ(printed.count(), 0);
    EXPECT_FALSE(print->isEnabled()) << "no second print while the first is being made";
    ASSERT_TRUE(printed.wait(20000));
    // The signal's first argument tells whether the print succeeded; its arrival alone doesn't.
    EXPECT_TRUE(printed[0][0].toBool());
    EXPECT_TRUE(print->isEnabled());
    AppAppearances::apply(AppAppearance::light);
    const QString trialPdf = folder.filePath(QStringLiteral("Trial Balance.pdf"));

    const QString info = pdfInfo(trialPdf);
    // Skipping only here means the checks on the button and its signal have run even where the PDF
    // tools are missing.
    if (info.isEmpty()) GTEST_SKIP() << "poppler-utils are not installed";
    // 612 by 792 points is 8.5 by 11 inches at 72 points to the inch.
    EXPECT_TRUE(info.contains(QStringLiteral("612 x 792 pts (letter)"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n")))) << info.toStdString();
    // The tool prints two heading lines before its list, so two line breaks mean no picture at
    // all; one picture would make three.
    EXPECT_EQ(pdfTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), trialPdf}).count(QLatin1Char('\n')), 2)
        << "the list's head alone: no picture";
    EXPECT_LT(QFileInfo(trialPdf).size(), 200 * 1024);

    const QString trialText = pdfText(trialPdf);
    EXPECT_TRUE(trialText.contains(QStringLiteral("Trial Balance as of Mar 31, 2026")));
    EXPECT_TRUE(trialText.contains(QStringLiteral("Page 1 of 2")) && trialText.contains(QStringLiteral("Page 2 of 2")));
    // The pattern allows any number of spaces between the heads because the text keeps the page's
    // column gaps.
    EXPECT_EQ(trialText.count(QRegularExpression(QStringLiteral("Code +Account +Type +Debit +Credit"))), 2)
        << "the heads stand again over the rows of the second page";
    for (int i = 0; i < 70; ++i) {
        // Asking for the type right after the number keeps Nr. 7 from matching Nr. 70, and the
        // code in front ties the name to its own row.
        const QRegularExpression name(QStringLiteral("%1 +Rücklage Nr\\. %2 +Asset +").arg(1700 + i).arg(i));
        // A row cut by a page's end would be printed in part on both pages.
        EXPECT_EQ(trialText.count(name), 1) << name.pattern().toStdString();
    }
    EXPECT_TRUE(trialText.contains(QStringLiteral("Balanced")));
    // Amounts read back whole, not split at the gaps of equal-width digits.
    EXPECT_TRUE(spaced(trialText).contains(spaced(money(trial.statement()->totalDebits))));
    EXPECT_TRUE(spaced(trialText).contains(spaced(money(1069)))) << "the last savings account's debit";
    // Printed from a dark screen, the page is still dark text on white.
    EXPECT_LT(darkShare(trialPdf, folder.filePath(QStringLiteral("trial"))), 0.08);
}

TEST_F(LedgerReportsTest, APrintedBalanceSheetHoldsItsStripSectionsAndCheck) {
    postCapitalAndLoan();
    postSaleAndRent();
    LedgerBalanceSheetReport sheet(QDate(2026, 3, 31));
    waitLoaded(sheet);
    const QString sheetPdf = folder.filePath(QStringLiteral("sheet.pdf"));
    // Written straight from the statement, without the bar's button, so this test is about the
    // content of the page alone.
    ASSERT_TRUE(writePaperPdf(sheetPdf, balanceSheetPaper(*sheet.statement())));
    const QString sheetText = pdfText(sheetPdf);
    if (sheetText.isEmpty()) GTEST_SKIP() << "poppler-utils are not installed";
    // 670,050 cents is the 620,000 of capital and loan plus the 50,050 of net income. Spaces are
    // evened out on both sides before comparing.
    for (const QString& expected :
         {QStringLiteral("What you own: ") + money(670050), QStringLiteral("Balance Sheet as of Mar 31, 2026"),
          QStringLiteral("What you owe ") + money(120000), QStringLiteral("Net Income to Date"),
          QStringLiteral("Total Liabilities & Equity"), QStringLiteral("Balance Check"), QStringLiteral("Balanced")})
        EXPECT_TRUE(spaced(sheetText).contains(spaced(expected))) << expected.toStdString() << sheetText.toStdString();
    EXPECT_LT(darkShare(sheetPdf, folder.filePath(QStringLiteral("sheet"))), 0.08);
}

// A long name on paper gives way to its amounts: it wraps between words in its own column, never
// into the type or amount columns, and both amounts read back whole.
TEST_F(LedgerReportsTest, APrintedLongAccountNameWrapsAndLeavesItsAmountsWhole) {
    // Holds several break points and one long hyphenated word, so the test can tell wrapping
    // between words from cutting inside one.
    const QString longName = QStringLiteral(
        "Rückstellungen für ungewisse Verbindlichkeiten aus Gewährleistung und Kulanz (Øresund-Zweigniederlassung)");
    byCode["1790"] = store->chart().addAccount("1790", longName.toStdString(), AccountType::asset);
    post("2026-01-05", "1790", "3000", 123456789);
    // The largest amount a line can hold, twice, in a total beyond it.
    byCode["1791"] = store->chart().addAccount("1791", "Reserve", AccountType::asset);
    post("2026-01-06", "1791", "3000", 999'999'999'999'999);
    // Account 1791 now holds 1,999,999,999,999,998 cents, checked further down as one unbroken
    // amount.
    post("2026-01-07", "1791", "3000", 999'999'999'999'999);
    LedgerTrialBalanceReport trial(QDate(2026, 3, 31));
    waitLoaded(trial);
    const QString pdf = folder.filePath(QStringLiteral("long.pdf"));
    ASSERT_TRUE(writePaperPdf(pdf, trialBalancePaper(*trial.statement())));
    const QString text = spaced(pdfText(pdf));
    if (text.isEmpty()) GTEST_SKIP() << "poppler-utils are not installed";
    const QString amount = spaced(money(123456789));
    QString line;
    // The code stands on the first line of the wrapped name, so the line found here must also
    // carry the type and the amount.
    for (const QString& l : text.split(QLatin1Char('\n')))
        if (l.contains(QStringLiteral("1790"))) line = l;
    ASSERT_FALSE(line.isEmpty()) << text.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("Rückstellungen für"))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("Asset"))) << line.toStdString();
    // The account has only a debit, so nothing may follow it on the line; the empty credit column
    // leaves just spaces, which trimmed() drops.
    EXPECT_TRUE(line.trimmed().endsWith(amount)) << line.toStdString();
    // Read in the order it was written, the name's lines follow one another.
    const QString written = pdfTool(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, QStringLiteral("-")});
    // Line breaks vanish along with the spaces, so the name compares equal wherever it was
    // wrapped. A missing or repeated piece would still show.
    EXPECT_TRUE(QString(written)
                    .remove(QRegularExpression(QStringLiteral("\\s+")))
                    .contains(QString(longName).remove(QLatin1Char(' '))))
        << "the name is whole, on its lines: " << written.toStdString();
    // A break right after the hyphen is allowed; one inside the word that follows it is not.
    EXPECT_FALSE(text.contains(QStringLiteral("Øresund-Zweig\n"))) << "and not broken inside a word";
    // Once only, in its own row: account 3000 and the totals include the reserve as well and come
    // to 2,000,000,123,456,787 cents.
    EXPECT_EQ(text.count(amount), 1) << text.toStdString();
    EXPECT_TRUE(text.contains(spaced(money(1'999'999'999'999'998)))) << text.toStdString();
    // An ellipsis would mean that a text was shortened to fit its column.
    EXPECT_FALSE(text.contains(QStringLiteral("\u2026"))) << "every amount fits whole";
}

} // namespace
} // namespace qor::test
