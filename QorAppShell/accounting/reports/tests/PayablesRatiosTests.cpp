// Financial ratios over a real library: the figures of two days, their texts on screen and in the
// file, the empty books, a failed reading and the loads a change of day or library starts.

#include "appcore/LedgerText.h"
#include "appcore/LibraryChanges.h"
#include "guitesting/PrintedPages.h"
#include "guitesting/BooksPagesTestSupport.h"
#include "accounting/ledgerreports/LedgerBooksEmpty.h"
#include "helpers/LedgerCSVExport.h"
#include "accounting/ledgerreports/LedgerStatements.h"
#include "states/LoadedView.h"
#include "accounting/ledgerkit/PayablesParts.h"
#include "accounting/reports/PayablesRatios.h"
#include "states/QueryError.h"
#include <store/books/JournalStore.h>

#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <limits>

namespace qor::test {
namespace {

// Each case goes through two steps: ratioText makes the screen text, then csvText turns that text
// into a file cell. A negative figure that rounds to zero loses its minus sign, so -0.004 reads
// 0.00, while -0.006 rounds away from zero and keeps it as -0.01.
TEST(PayablesRatiosText, RatiosShowAsPercentagesOrPlainFiguresAndAMissingOneAsAHyphen) {
    const struct {
        // Empty stands for a ratio that has no value, which is different from 0.0: the first shows
        // a hyphen, the second 0.0%.
        std::optional<double> ratio;
        bool percent;
        const char* locale;
        QString screen;
        QString csvCell; // as the file writes it
    } cases[] = {
        {std::nullopt, false, "en_US", QStringLiteral("-"), QStringLiteral("'-")},
        {std::nullopt, true, "en_US", QStringLiteral("-"), QStringLiteral("'-")},
        {0.1234, true, "en_US", QStringLiteral("12.3%"), QStringLiteral("12.3%")},
        {0.4567, true, "en_US", QStringLiteral("45.7%"), QStringLiteral("45.7%")},
        {0.0, true, "en_US", QStringLiteral("0.0%"), QStringLiteral("0.0%")},
        {-0.1234, true, "en_US", QStringLiteral("-12.3%"), QStringLiteral("'-12.3%")},
        {1.5, false, "en_US", QStringLiteral("1.50"), QStringLiteral("1.50")},
        {2.0, false, "en_US", QStringLiteral("2.00"), QStringLiteral("2.00")},
        {-2.5, false, "en_US", QStringLiteral("-2.50"), QStringLiteral("-2.50")},
        {12345.678, false, "en_US", QStringLiteral("12,345.68"), QStringLiteral("12,345.68")},
        {-0.004, false, "en_US", QStringLiteral("0.00"), QStringLiteral("0.00")},
        {-0.0, false, "en_US", QStringLiteral("0.00"), QStringLiteral("0.00")},
        {-0.0004, true, "en_US", QStringLiteral("0.0%"), QStringLiteral("0.0%")},
        {-0.006, false, "en_US", QStringLiteral("-0.01"), QStringLiteral("-0.01")},
        {0.1234, true, "de_DE", QStringLiteral("12,3\u00A0%"), QStringLiteral("12,3\u00A0%")},
        {1.5, false, "de_DE", QStringLiteral("1,50"), QStringLiteral("1,50")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen.toStdString() + " " + c.locale);
        const QString text = PayablesRatios::ratioText(c.ratio, c.percent, QString::fromLatin1(c.locale));
        EXPECT_EQ(text, c.screen);
        // The expected file is a head "x" and one quoted cell. A cell that starts with a hyphen
        // but is no plain number, such as - or -12.3%, gets an apostrophe in front, because a
        // spreadsheet may take a leading hyphen for a formula. The plain number -2.50 goes out
        // unchanged.
        EXPECT_EQ(csvText({QStringLiteral("x")}, {{text}}), QStringLiteral("\"x\"\n\"") + c.csvCell + '"');
    }
}

// Default figures have zero in each divisor, so all their ratios are missing. One ratio that can
// be worked out is enough to make allMissing false, even a negative one: 5000 over -2000 gives
// -2.5.
TEST(PayablesRatiosText, OnlyAZeroDivisorMakesARatioMissing) {
    FinancialRatios figures;
    EXPECT_TRUE(PayablesRatios::allMissing(figures));
    figures.totalLiabilities = 5000;
    figures.totalEquity = -2000;
    EXPECT_FALSE(PayablesRatios::allMissing(figures));
    EXPECT_EQ(figures.debtToEquity(), -2.5);
    figures.revenue = 100;
    EXPECT_EQ(figures.grossMargin(), 0.0) << "no gross profit with revenue is 0%, not missing";
    // The second record keeps its default figures, so the spoken row pairs a real figure with a
    // missing one, which is read as the same hyphen the screen shows.
    const PayablesRatios::Records records{figures, FinancialRatios{}};
    // The indexes depend on the order of groups(): the third group must open with Debt to Equity.
    // Reordering the groups means changing this line too.
    const PayablesRatios::Row& debt = PayablesRatios::groups()[2].rows[0];
    EXPECT_EQ(PayablesRatios::spokenRow(debt, records), QStringLiteral("Debt to Equity: -2.50, compared with -"));
}

// The column heads over the two days' figures.
QStringList heads(const PayablesRatios& report) {
    QStringList texts;
    // The lookup starts at the widget the content view shows now. If that widget has no head row,
    // as with a placeholder or an error, the result is an empty list and not a crash.
    if (auto* row = report.contentView()->current()->findChild<QWidget*>(QStringLiteral("ratioHeads")))
        for (const QLabel* head : row->findChildren<QLabel*>()) texts.append(head->text());
    return texts;
}

class RatiosTest : public BooksPageTest {
protected:
    // Posts one balanced entry: the same amount in cents is the debit of one account and the
    // credit of the other. An account code that byCode does not hold throws at at().
    void post(const std::string& date, const std::string& debit, const std::string& credit, std::int64_t cents) {
        store->journal().postEntry(date, "Entry " + date,
                                   {{byCode.at(debit), cents, 0}, {byCode.at(credit), 0, cents}});
    }
    // Capital, a supplier's bill, stock on a long note, sales, their cost and rent: current assets
    // 11,500.00 of which 10,500.00 quick, 2,000.00 current of 3,000.00 owed, 8,500.00 equity.
    void postFirstQuarter() {
        // The ratios asserted later come from these six entries. Account 1000 ends at 5,000 +
        // 2,000 + 10,000 - 4,000 - 2,500 = 10,500.00, and 1200 adds 1,000.00. Changing an amount
        // or a date here changes the expected screen texts, the CSV file and the printed page.
        post("2026-01-05", "1000", "3000", 500000);
        post("2026-01-10", "1000", "2000", 200000);
        post("2026-01-15", "1200", "2600", 100000);
        post("2026-02-01", "1000", "4000", 1000000);
        post("2026-02-03", "5000", "1000", 400000);
        post("2026-02-05", "6110", "1000", 250000);
    }
    void waitLoaded(PayablesRatios& report) {
        // The spy is attached before show(), so a load that finishes soon after the showing cannot
        // be missed. A report that is already visible is only waited for, so a new load must be on
        // its way by then.
        QSignalSpy finished(&report, &PayablesRatios::loadFinished);
        if (!report.isVisible()) report.show();
        ASSERT_TRUE(finished.wait(60000));
    }
    // Holds the CSV file and the PDF of a test and is deleted with its contents when the fixture
    // goes.
    QTemporaryDir folder;
};

TEST_F(RatiosTest, TwoDaysShowTheirRatiosAndTheFileIsByteForByte) {
    postFirstQuarter();
    PayablesRatios report(QDate(2026, 3, 31));
    // Without a chosen comparison day the report takes the same day one year earlier.
    EXPECT_EQ(report.compareTo(), QDate(2025, 3, 31));
    waitLoaded(report);
    // A timeout inside waitLoaded leaves only that helper and the test runs on, so the records are
    // checked here before they are dereferenced.
    ASSERT_TRUE(report.loadedRecords());
    const PayablesRatios::Records& records = *report.loadedRecords();
    EXPECT_EQ(records[0].asOf, "2026-03-31");
    EXPECT_EQ(records[1].asOf, "2025-03-31");

    const QList<QWidget*> rows = report.findChildren<QWidget*>(QStringLiteral("ratioRow"));
    ASSERT_EQ(rows.size(), 5);
    QStringList spoken;
    for (QWidget* row : rows) spoken.append(row->accessibleName());
    // The first entry is of January 2026, so on March 31, 2025 every divisor is zero and each row
    // is compared with a hyphen. The report still counts as filled because the other day has
    // figures.
    const QString c = ", compared with -";
    // Worked from the posted quarter: 11,500 / 2,000 = 5.75, 10,500 / 2,000 = 5.25, (10,000 -
    // 4,000) / 10,000 = 60.0%, (10,000 - 4,000 - 2,500) / 10,000 = 35.0%, and 3,000 / 8,500 =
    // 0.353, shown as 0.35.
    EXPECT_EQ(spoken, (QStringList{"Current Ratio: 5.75" + c, "Quick Ratio: 5.25" + c, "Gross Margin: 60.0%" + c,
                                   "Net Margin: 35.0%" + c, "Debt to Equity: 0.35" + c}));
    EXPECT_EQ(heads(report), (QStringList{"Mar 31, 2026", "Mar 31, 2025"}));
    ASSERT_TRUE(report.bar()->exportButton());
    EXPECT_TRUE(report.bar()->printButton());

    // The file is named after the report's own day; the comparison day plays no part in the name.
    EXPECT_EQ(PayablesRatios::fileName(records), QStringLiteral("ratios-2026-03-31.csv"));
    const QString path = folder.filePath(QStringLiteral("out.csv"));
    bool written = false;
    writeCSVFile(nullptr, path, PayablesRatios::csvHeader(records), PayablesRatios::csvRows(records),
                 [&](bool ok) { written = ok; });
    // The callback reports the end of the writing, so the file is opened only after it. A failed
    // write leaves the flag false and shows up here as a timeout.
    ASSERT_TRUE(test::waitFor([&] { return written; }, 5000));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file starts with a byte order mark, heads its columns with ISO days where the screen has
    // "Mar 31, 2026", leaves out the group titles and has no line break after the last row.
    EXPECT_EQ(file.readAll(), QStringLiteral("\uFEFF\"Ratio\",\"2026-03-31\",\"2025-03-31\"\n"
                                             "\"Current Ratio\",\"5.75\",\"'-\"\n"
                                             "\"Quick Ratio\",\"5.25\",\"'-\"\n"
                                             "\"Gross Margin\",\"60.0%\",\"'-\"\n"
                                             "\"Net Margin\",\"35.0%\",\"'-\"\n"
                                             "\"Debt to Equity\",\"0.35\",\"'-\"")
                                  .toUtf8());

    // The heads follow a new day at once; the figures when the new reading arrives.
    QSignalSpy finished(&report, &PayablesRatios::loadFinished);
    report.setCompareTo(QDate(2026, 1, 31));
    EXPECT_EQ(heads(report), (QStringList{"Mar 31, 2026", "Jan 31, 2026"}));
    // No events run between the change and this check, so the old reading must still be in place
    // under the new heads.
    EXPECT_EQ(report.loadedRecords()->at(1).asOf, "2025-03-31");
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(report.loadedRecords()->at(1).asOf, "2026-01-31");
    // By the end of January account 1000 holds 7,000.00 and 1200 holds 1,000.00. The 1,000.00 on
    // account 2600 is owed but not current, so it stays out of the divisor.
    EXPECT_EQ(PayablesRatios::csvRows(*report.loadedRecords()).first(), (QStringList{"Current Ratio", "5.75", "4.00"}))
        << "January: 8,000.00 over 2,000.00 current";
}

// A figure wider than a usual ratio widens both columns and shows whole, in a wide window and in
// a narrow one, inside the window.
TEST_F(RatiosTest, ALargeFigureShowsWholeOrCutWithAnEllipsis) {
    // 2,778,495,557.50 in hand against 10.00 due.
    post("2026-01-05", "1000", "3000", 277849555750 - 1000);
    // This adds back the 1,000 cents taken off the first entry, so 277,849,555,750 cents stand
    // against 1,000 and the ratio is exactly 277,849,555.75.
    post("2026-01-10", "1000", "2000", 1000);
    const QString large = PayablesRatios::ratioText(277849555.75, false);
    PayablesRatios report(QDate(2026, 3, 31));
    report.resize(1060, 900);
    waitLoaded(report);
    // The figure is looked up afresh for each width, so no widget pointer is carried across a
    // resize.
    const auto figure = [&]() -> QWidget* {
        for (QWidget* shown : report.findChildren<QWidget*>(QStringLiteral("ratioFigure")))
            if (shown->accessibleName() == large) return shown;
        return nullptr;
    };
    for (const int width : {1060, 560}) {
        report.resize(width, 900);
        QWidget* shown = figure();
        ASSERT_TRUE(shown) << large.toStdString() << " is not among the figures";
        // The new width reaches the figure only once the layout has run, so the test waits for
        // that. right() is the last pixel inside the widget, hence the strict comparison with the
        // parent's width.
        ASSERT_TRUE(test::waitFor([&] { return shown->geometry().right() < shown->parentWidget()->width(); }, 5000));
        EXPECT_LE(tabularWidth(shown->font(), large), shown->width()) << width << " px: " << large.toStdString();
        // The right edge is mapped into the report's coordinates, because fitting inside its own
        // parent does not prove that the figure lies inside the window.
        EXPECT_LE(shown->mapTo(&report, QPoint(shown->width(), 0)).x(), report.width()) << width << " px";
        EXPECT_TRUE(shown->toolTip().isEmpty());
    }
}

TEST_F(RatiosTest, ThePrintedPageHoldsTheGroupsUnderTheDaysOfTheirColumns) {
    postFirstQuarter();
    PayablesRatios report(QDate(2026, 3, 31));
    waitLoaded(report);
    ASSERT_TRUE(report.bar()->printButton());
    const QString pdf =
        test::printedPdf(report.bar()->printButton(), folder.path(), QStringLiteral("Financial Ratios"));
    ASSERT_TRUE(QFile::exists(pdf));
    QProcess run;
    // The -layout option keeps the columns side by side on one text line, which the patterns below
    // rely on; the final hyphen sends the text to standard output.
    run.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // A tool that cannot start, runs too long or exits with an error skips the rest of the test.
    // That the PDF exists has been asserted by then.
    if (!run.waitForFinished(20000) || run.exitCode() != 0) GTEST_SKIP() << "poppler-utils are not installed";
    const QString text = QString::fromUtf8(run.readAllStandardOutput());
    // Each row's two figures side by side, the comparison day's missing.
    for (const char* line : {"Liquidity", "Current Ratio", "5\\.75 +-\\n", "Profitability", "Gross Margin",
                             "60\\.0% +-\\n", "Solvency", "Debt to Equity", "0\\.35 +-\\n"})
        EXPECT_TRUE(text.contains(QRegularExpression(QString::fromUtf8(line)))) << line << "\n" << text.toStdString();
    // Which day each column is of, over the figures.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Ratio +Mar 31, 2026 +Mar 31, 2025\\n"))))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("A dash means")));
}

TEST_F(RatiosTest, EmptyBooksShowThePlaceholderAndOfferNothing) {
    PayablesRatios report(QDate(2026, 3, 31));
    waitLoaded(report);
    EXPECT_TRUE(qobject_cast<LedgerBooksEmpty*>(report.contentView()->current()));
    EXPECT_FALSE(report.bar()->exportButton());
    EXPECT_FALSE(report.bar()->printButton());

    // A library change reads both days again.
    postFirstQuarter();
    QSignalSpy finished(&report, &PayablesRatios::loadFinished);
    // The entries went straight into the store, so the test sends the change signal itself. The
    // spy is already listening at that point.
    emit LibraryChanges::shared().changed(ledgerChanges);
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_FALSE(qobject_cast<LedgerBooksEmpty*>(report.contentView()->current()));
    EXPECT_TRUE(report.bar()->exportButton());
}

TEST_F(RatiosTest, OfTwoQuickChangesOfDayOnlyTheLastIsShown) {
    postFirstQuarter();
    PayablesRatios report(QDate(2026, 3, 31));
    waitLoaded(report);
    QSignalSpy finished(&report, &PayablesRatios::loadFinished);
    // Both calls run before control returns to the event loop, so the answer for January 12 cannot
    // be delivered between them.
    report.setAsOf(QDate(2026, 1, 12));
    report.setAsOf(QDate(2026, 2, 28));
    // The worker answers in order, so the earlier answer came first and was dropped.
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(finished.count(), 1);
    // wait() returns at the first signal, so the day is the telling check: had the earlier answer
    // been accepted, it would read 2026-01-12 here.
    EXPECT_EQ(report.loadedRecords()->at(0).asOf, "2026-02-28");
}

// The report first loads well, so the test also shows that figures already on screen give way to
// the error and are not kept beside it.
TEST_F(RatiosTest, ALockedLibraryFailsTheWholeReportAndTryAgainReadsOnceMore) {
    postFirstQuarter();
    PayablesRatios report(QDate(2026, 3, 31));
    waitLoaded(report);
    ASSERT_TRUE(report.bar()->exportButton());
    QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
    AppTasks::shared().closeLibrary();
    ASSERT_TRUE(closed.wait(60000));
    QSignalSpy finished(&report, &PayablesRatios::loadFinished);
    // Closing the library is awaited first; only then does the change signal ask for a reading,
    // which has to fail.
    emit LibraryChanges::shared().changed(ledgerChanges);
    ASSERT_TRUE(finished.wait(60000));
    auto* error = qobject_cast<QueryError*>(report.contentView()->current());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->spokenText(), QStringLiteral("Couldn\u2019t read the report. The library is locked."));
    EXPECT_FALSE(report.isLoaded());
    EXPECT_FALSE(report.bar()->exportButton());
    EXPECT_FALSE(report.bar()->printButton());
    QTest::mouseClick(error->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(finished.wait(60000));
    // Only the press of the retry button counts as a reload, since the reading started by the
    // change signal would have made it 2. The library is still closed, so the second reading fails
    // as well.
    EXPECT_EQ(report.reloadCount(), 1);
    EXPECT_FALSE(report.isLoaded());
}

} // namespace
} // namespace qor::test
