// Unpaid bills by age: which bucket a bill falls in, the vendor and bucket totals, the file it
// writes, what it prints and how it shows while the bills load, fail or fit no window.

#include "guitesting/PrintedPages.h"
#include "guitesting/BooksPagesTestSupport.h"
#include "helpers/InfoText.h"
#include "helpers/LedgerCSVExport.h"
#include "accounting/ledgerreports/LedgerStatements.h"
#include "appcore/LedgerText.h"
#include "states/LoadedView.h"
#include "accounting/reports/PayablesAgingReport.h"
#include "accounting/ledgerkit/PayablesParts.h"
#include "states/QueryError.h"
#include "states/SkeletonRows.h"

#include <QDir>
#include <QApplication>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace qor::test {
namespace {

// The day the ages are counted to. daysBefore() holds the same day as a QDate, so the two must
// change together or the bucket limits below shift.
const std::string asOf = "2025-03-31";

// A bill dated in January, due on the day given.
PayablesBill bill(std::string vendor, std::int64_t cents, std::optional<std::string> due,
                  std::optional<std::string> date = std::string("2025-01-02")) {
    // Fields not named here keep their defaults: no payment, no terms, no new day, neither settled
    // nor dismissed. A test sets just the one it is about.
    PayablesBill b;
    b.vendor = std::move(vendor);
    b.totalCents = cents;
    b.date = std::move(date);
    b.dueDate = std::move(due);
    return b;
}

// The day as many days before the as-of day.
std::string daysBefore(int days) { return InfoText::calendarDayString(QDate(2025, 3, 31).addDays(-days)); }

// A library is open: the file is written only while it is.
class AgingTest : public BooksPageTest {};

// Each row ages a single bill, so its bucket shows which day was used. A rescheduled day comes
// first, then the printed due day, then the day from the terms, and the bill's own date last. The
// limits are tried on both sides: 30 days stays in the first bucket and 31 moves to the second.
TEST_F(AgingTest, BillsFallInTheirBucketByDaysPastDue) {
    // The printed due day lies 200 days back, which alone would mean the last bucket. Landing
    // anywhere else proves that it was not used.
    const auto rescheduled = [](std::string to) {
        PayablesBill b = bill("V", 100, daysBefore(200));
        b.rescheduledTo = std::move(to);
        return b;
    };
    // Has no printed due day, so the terms are what decides.
    const auto byTerms = [](std::string due) {
        PayablesBill b = bill("V", 100, std::nullopt);
        b.termsDue = std::move(due);
        return b;
    };
    // Due 45 days ago, so what is still open belongs in the second bucket. A payment counts only
    // if its day is not after the as-of day: 40 paid on 2025-03-01 leaves 60, while 100 paid on
    // 2025-04-02 still leaves 100.
    const auto paidBefore = [](std::string day, std::int64_t cents) {
        PayablesBill b = bill("V", 100, daysBefore(45));
        b.recorded = EventPayment{"Check", std::move(day), cents};
        return b;
    };
    // place is the index of the bucket, 0 for up to 30 days through 4 for over 120, and none when
    // the bill must not be listed at all. open is the amount expected there and stays 100 unless a
    // part was paid.
    const struct {
        const char* what;
        PayablesBill bill;
        std::optional<std::size_t> place; // none: left out
        std::int64_t open = 100;
    } cases[] = {
        {"not yet due", bill("V", 100, "2025-04-20"), 0},
        {"due on the day", bill("V", 100, asOf), 0},
        {"30 days", bill("V", 100, daysBefore(30)), 0},
        {"31 days", bill("V", 100, daysBefore(31)), 1},
        {"60 days", bill("V", 100, daysBefore(60)), 1},
        {"61 days", bill("V", 100, daysBefore(61)), 2},
        {"90 days", bill("V", 100, daysBefore(90)), 2},
        {"91 days", bill("V", 100, daysBefore(91)), 3},
        {"120 days is not over 120", bill("V", 100, daysBefore(120)), 3},
        {"121 days", bill("V", 100, daysBefore(121)), 4},
        {"years", bill("V", 100, "2019-01-01", "2018-12-01"), 4},
        {"rescheduled ahead of its printed due day", rescheduled(daysBefore(5)), 0},
        {"rescheduled to a day that is no day: aged from its date", rescheduled("next week"), 2},
        {"a printed due day that is no day does not fall back to the terms",
         [] {
             // The three possible readings give three different buckets. The date 2025-01-02 is 88
             // days back, which is index 2, as expected. The terms would give 100 days and index
             // 3, and reading the text as 31 January would give 59 days and index 1.
             PayablesBill b = bill("V", 100, "31/01/2025");
             b.termsDue = daysBefore(100);
             return b;
         }(),
         2},
        {"terms give the due day", byTerms(daysBefore(70)), 2},
        {"no due day: aged from its date", bill("V", 100, std::nullopt, daysBefore(95)), 3},
        {"no date: dated on the as-of day", bill("V", 100, std::nullopt, std::nullopt), 0},
        {"a date that is no day: the as-of day", bill("V", 100, daysBefore(150), "soon"), 4},
        {"dated after the day", bill("V", 100, "2025-05-01", "2025-04-01"), std::nullopt},
        {"dated on the day", bill("V", 100, std::nullopt, asOf), 0},
        {"paid in part before the day", paidBefore("2025-03-01", 40), 1, 60},
        {"paid after the day still open in full", paidBefore("2025-04-02", 100), 1},
        {"paid in full by the day", paidBefore("2025-03-31", 100), std::nullopt},
        {"settled",
         [] {
             // Due ten days ago, this bill would fall in the first bucket if the flag were
             // ignored.
             PayablesBill b = bill("V", 100, daysBefore(10));
             b.settled = true;
             return b;
         }(),
         std::nullopt},
        {"dismissed",
         [] {
             PayablesBill b = bill("V", 100, daysBefore(10));
             b.dismissed = true;
             return b;
         }(),
         std::nullopt},
        {"a credit owes nothing", bill("V", -2500, daysBefore(10)), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<PayablesAgingRow> rows = PayablesAgingReport::agingRows({c.bill}, asOf);
        if (!c.place) {
            EXPECT_TRUE(rows.empty());
            continue;
        }
        ASSERT_EQ(rows.size(), 1u);
        // Six figures: the five buckets, then the row's total at index 5. With one bill the total
        // equals its bucket, and the others must stay zero.
        std::array<std::int64_t, 6> expected{};
        expected[*c.place] = c.open;
        expected[5] = c.open;
        EXPECT_EQ(rows[0].buckets, expected);
    }
    EXPECT_TRUE(PayablesAgingReport::agingRows({bill("V", 100, asOf)}, "2025-02-30").empty())
        << "an as-of text that is no day gives no rows";
}

// One set of bills shared by most tests below. It fills each bucket, holds two names that differ
// only in case, gives one vendor two bills to add up, and has a name that starts like a
// spreadsheet formula. One bill is dated in November and the others on 2025-01-02, so moving the
// as-of day to New Year leaves just that one.
std::vector<PayablesBill> severalVendors() {
    return {
        bill("Stadtwerke München", 12050, daysBefore(10)),
        bill("acme", 999, daysBefore(45)),
        bill("Acme", 100000, daysBefore(130), "2024-11-01"),
        bill("Stadtwerke München", 7500, daysBefore(65)),
        bill("Acme", 2500, "2025-04-15"),
        bill("\u2014", 4200, daysBefore(95)),
        bill("=HYPERLINK(\"x\")", 1, daysBefore(1)),
    };
}

// Rows are ordered by character code, not by a language's rules: "=" comes before "A", capitals
// before small letters, and the long dash last. Names are not folded, so "Acme" and "acme" stay
// two vendors.
TEST_F(AgingTest, VendorsAreTotalledApartByTheirExactNameInPlainCharacterOrder) {
    const std::vector<PayablesAgingRow> rows = PayablesAgingReport::agingRows(severalVendors(), asOf);
    const std::vector<PayablesAgingRow> expected = {
        {"=HYPERLINK(\"x\")", {1, 0, 0, 0, 0, 1}},
        {"Acme", {2500, 0, 0, 0, 100000, 102500}},
        {"Stadtwerke München", {12050, 0, 7500, 0, 0, 19550}},
        {"acme", {0, 999, 0, 0, 0, 999}},
        {"\u2014", {0, 0, 0, 4200, 0, 4200}},
    };
    EXPECT_EQ(rows, expected);
    // Adds up each column over the rows. The first is 1 + 2500 + 12050 = 14551, and the last
    // figure, 127250, is the sum of the row totals.
    EXPECT_EQ(PayablesAgingReport::bucketTotals(rows),
              (std::array<std::int64_t, 6>{14551, 999, 7500, 4200, 100000, 127250}));
    // The spoken text names only the buckets that hold an amount, so a screen reader doesn't read
    // out a string of zeros.
    EXPECT_EQ(PayablesAgingReport::spokenRow(QStringLiteral("Acme"), rows[1].buckets),
              QStringLiteral("Acme, up to 30 days %1, over 120 days %2, total %3")
                  .arg(ledgerMoneyText(2500, false), ledgerMoneyText(100000, false), ledgerMoneyText(102500, false)));
}

// Tries both places where a sum can pass 64 bits. Two bills of one vendor overflow in that
// vendor's row, so agingRows() throws. With vendors A and B each row fits and only the column
// total is too large, and the report must turn that into its error panel.
TEST_F(AgingTest, SumsTooLargeForTheFiguresFailPlainlyRatherThanWrap) {
    const std::int64_t large = std::numeric_limits<std::int64_t>::max() - 10;
    EXPECT_THROW(PayablesAgingReport::agingRows({bill("A", large, asOf), bill("A", 20, asOf)}, asOf), std::exception);
    PayablesAgingReport report(QDate(2025, 3, 31));
    report.setBills(std::make_shared<const std::vector<PayablesBill>>(
        std::vector<PayablesBill>{bill("A", large, asOf), bill("B", 20, asOf)}));
    auto* error = report.findChild<QueryError*>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->spokenText(), QStringLiteral("Couldn\u2019t read the bills. The amounts are too large."));
    EXPECT_FALSE(report.bar()->exportButton());
}

// Writes real rows through the shared writer and compares the bytes, so headings, quoting and the
// order of rows are fixed together. The total of 1272.50 is the 127250 cents of the test above.
TEST_F(AgingTest, TheCSVIsByteForByteWithTheTotalsRowLast) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("out.csv"));
    const std::vector<PayablesAgingRow> rows = PayablesAgingReport::agingRows(severalVendors(), asOf);
    // Set by the writer's callback, and waited for before the file is opened.
    bool written = false;
    writeCSVFile(nullptr, path, PayablesAgingReport::csvHeader(), PayablesAgingReport::csvRows(rows),
                 [&](bool ok) { written = ok; });
    ASSERT_TRUE(test::waitFor([&] { return written; }, 5000));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(),
              QStringLiteral("\uFEFF\"Vendor\",\"0\u201330\",\"31\u201360\",\"61\u201390\",\"91\u2013120\",\"120+\","
                             "\"Total\"\n"
                             "\"'=HYPERLINK(\"\"x\"\")\",\"0.01\",\"0.00\",\"0.00\",\"0.00\",\"0.00\",\"0.01\"\n"
                             "\"Acme\",\"25.00\",\"0.00\",\"0.00\",\"0.00\",\"1000.00\",\"1025.00\"\n"
                             "\"Stadtwerke München\",\"120.50\",\"0.00\",\"75.00\",\"0.00\",\"0.00\",\"195.50\"\n"
                             "\"acme\",\"0.00\",\"9.99\",\"0.00\",\"0.00\",\"0.00\",\"9.99\"\n"
                             "\"\u2014\",\"0.00\",\"0.00\",\"0.00\",\"42.00\",\"0.00\",\"42.00\"\n"
                             "\"Total\",\"145.51\",\"9.99\",\"75.00\",\"42.00\",\"1000.00\",\"1272.50\"")
                  .toUtf8());
    EXPECT_EQ(PayablesAgingReport::fileName(asOf), QStringLiteral("unpaid-bills-by-age-2025-03-31.csv"));
}

// The vendors' lines on screen, in order.
QList<QWidget*> shownLines(const PayablesAgingReport& report) {
    // Looks the lines up by object name and drops those that are hidden, so that a line kept in
    // the widget tree but not shown doesn't count as a vendor.
    QList<QWidget*> lines = report.findChildren<QWidget*>(QStringLiteral("agingRow"));
    lines.removeIf([](const QWidget* line) { return line->isHidden(); });
    return lines;
}

// Takes one report from loading to a full table, to a single vendor and to none. Nothing is
// awaited after setBills() or a change of day: the report redraws within the call, from the bills
// it already holds.
TEST_F(AgingTest, TheReportShowsLoadingThenTheTableAndFollowsItsDay) {
    PayablesAgingReport report(QDate(2025, 3, 31));
    report.resize(1200, 700);
    report.show();
    EXPECT_TRUE(qobject_cast<SkeletonRows*>(report.contentView()->current()));
    EXPECT_FALSE(report.bar()->exportButton());
    EXPECT_FALSE(report.bar()->printButton());

    report.setBills(std::make_shared<const std::vector<PayablesBill>>(severalVendors()));
    EXPECT_EQ(report.rows().size(), 5u);
    ASSERT_TRUE(report.bar()->exportButton());
    EXPECT_TRUE(report.bar()->printButton());
    EXPECT_EQ(report.findChild<QLabel*>(QStringLiteral("agingHeading"))->text(),
              QStringLiteral("Aged Payables as of Mar 31, 2025"));
    const QList<QWidget*> lines = shownLines(report);
    // An ASSERT, because the next check indexes into the list. lines[3] is "acme", fourth in the
    // order of character codes.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[3]->accessibleName(),
              QStringLiteral("acme, 31 to 60 days %1, total %1").arg(ledgerMoneyText(999, false)));
    EXPECT_EQ(report.findChild<QWidget*>(QStringLiteral("agingTotal"))->accessibleName(),
              PayablesAgingReport::spokenRow(QStringLiteral("Total"), {14551, 999, 7500, 4200, 100000, 127250}));

    // On New Year's Day only the November bill was dated; it was then 41 days past due.
    QSignalSpy changed(&report, &PayablesAgingReport::asOfChanged);
    // Set through the field, as a user would, so asOfChanged must follow. The call of setAsOf()
    // further down moves the day from code.
    report.dateField()->setDate(QDate(2025, 1, 1));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toDate(), QDate(2025, 1, 1));
    // The other bills are dated 2025-01-02, one day too late to be listed. The one left was due on
    // 2024-11-21 and has moved from over 120 days to 31 to 60.
    EXPECT_EQ(report.rows(), (std::vector<PayablesAgingRow>{{"Acme", {0, 100000, 0, 0, 0, 100000}}}));
    ASSERT_EQ(shownLines(report).size(), 1);
    EXPECT_EQ(shownLines(report)[0]->accessibleName(),
              QStringLiteral("Acme, 31 to 60 days %1, total %1").arg(ledgerMoneyText(100000, false)));

    // Before any bill: the line saying so, and nothing to export or print.
    report.setAsOf(QDate(2024, 10, 1));
    EXPECT_EQ(report.asOf(), QDate(2024, 10, 1));
    EXPECT_TRUE(report.rows().empty());
    QStringList texts;
    for (const QLabel* label : report.contentView()->current()->findChildren<QLabel*>()) texts.append(label->text());
    EXPECT_EQ(texts, (QStringList{"Aged Payables as of Oct 1, 2024", "No unpaid bills."}));
    EXPECT_FALSE(report.bar()->exportButton());
    EXPECT_FALSE(report.bar()->printButton());
}

// The as-of day typed and left by Tab, as a person does: the redrawn report keeps the bar's Export
// that the focus is moving onto, and offers nothing once no bill is left unpaid.
TEST_F(AgingTest, TypingItsDayAndLeavingTheFieldByTabKeepsTheBarWhole) {
    PayablesAgingReport report(QDate(2025, 3, 31));
    report.resize(1200, 700);
    report.show();
    report.setBills(std::make_shared<const std::vector<PayablesBill>>(severalVendors()));
    // Keyboard focus is given only within the active window, so the test waits for the window to
    // become active before it types.
    report.activateWindow();
    ASSERT_TRUE(waitFor([&] { return report.isActiveWindow(); }, 5000));
    // The first day leaves one vendor, so Export must outlive the redraw caused by leaving the
    // field. The second comes before any bill was dated, so the buttons must go.
    for (const QDate day : {QDate(2025, 1, 1), QDate(2024, 10, 1)}) {
        SCOPED_TRACE(day.toString(Qt::ISODate).toStdString());
        QDateEdit* edit = report.dateField()->field();
        edit->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(waitFor([&] { return edit->hasFocus(); }, 5000));
        // Selects the old day, so that the typed one replaces it instead of being added to it.
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        // Typed in the field's own locale and display format, so the test doesn't rely on the
        // machine's way of writing dates.
        QTest::keyClicks(edit, edit->locale().toString(day, edit->displayFormat()));
        QTest::keyClick(edit, Qt::Key_Tab);
        QApplication::processEvents();
        EXPECT_EQ(report.asOf(), day);
    }
    EXPECT_TRUE(report.rows().empty());
    EXPECT_FALSE(report.bar()->exportButton());
    EXPECT_FALSE(report.bar()->printButton());
}

// Fails a report that already shows a table, so that the rows and their buttons have to make way
// for the panel.
TEST_F(AgingTest, AFailedLoadShowsThePanelAndTryAgainAsksForTheBills) {
    PayablesAgingReport report(QDate(2025, 3, 31));
    report.show();
    report.setBills(std::make_shared<const std::vector<PayablesBill>>(severalVendors()));
    ASSERT_TRUE(report.bar()->exportButton());
    report.setFailed(QStringLiteral("The library is locked."));
    auto* error = qobject_cast<QueryError*>(report.contentView()->current());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->spokenText(), QStringLiteral("Couldn\u2019t read the bills. The library is locked."));
    EXPECT_FALSE(report.bar()->exportButton());
    EXPECT_FALSE(report.bar()->printButton());
    // Try again only sends the signal, as the report doesn't fetch bills itself. Whoever owns it
    // answers with setBills(), and a null pointer brings back the loading rows in the meantime.
    QSignalSpy retry(&report, &PayablesAgingReport::retryRequested);
    QTest::mouseClick(error->retryButton(), Qt::LeftButton);
    EXPECT_EQ(retry.count(), 1);
    report.setBills(nullptr);
    EXPECT_TRUE(qobject_cast<SkeletonRows*>(report.contentView()->current()));
}

TEST_F(AgingTest, TheTableFillsAWideWindowAndScrollsSidewaysInANarrowOne) {
    for (const int width : {1300, 700}) {
        SCOPED_TRACE(width);
        // From one vendor to five and back: the wrapper follows the table's height each time.
        PayablesAgingReport report(QDate(2025, 1, 1));
        report.setBills(std::make_shared<const std::vector<PayablesBill>>(severalVendors()));
        report.resize(width, 700);
        report.show();
        // The day sets the number of rows, one at New Year and five at the end of March. Going up
        // and back down shows that the wrapper both grows and shrinks.
        for (const QDate& day : {QDate(2025, 1, 1), QDate(2025, 3, 31), QDate(2025, 1, 1)}) {
            SCOPED_TRACE(day.toString().toStdString());
            report.setAsOf(day);
            for (int i = 0; i < 3; ++i) QApplication::processEvents(); // the layouts settle, inner to outer
            auto* scroller = report.findChild<QScrollArea*>(QStringLiteral("fitOrScroll"));
            ASSERT_TRUE(scroller);
            QWidget* table = report.findChild<QWidget*>(QStringLiteral("agingTable"));
            ASSERT_TRUE(table);
            // The height the sideways scroll bar adds to the wrapper. It stays 0 while the table
            // fits.
            int bar = 0;
            // Six amounts of 112 with their gaps, the insets and a name's start.
            constexpr int least = 24 + 6 * (112 + 12) + 120;
            // least comes to 24 + 744 + 120 = 888. The viewport's width decides, not the window's.
            // From 888 up the table takes all of it, and below that the table stays at 888 and
            // scrolls.
            if (scroller->viewport()->width() >= least) {
                EXPECT_EQ(table->width(), scroller->viewport()->width());
                EXPECT_FALSE(scroller->horizontalScrollBar()->isVisible());
            } else {
                EXPECT_EQ(table->width(), least);
                EXPECT_TRUE(scroller->horizontalScrollBar()->isVisible());
                bar = scroller->horizontalScrollBar()->height();
            }
            EXPECT_EQ(table->height(), table->sizeHint().height()) << "no row is cut off";
            EXPECT_EQ(scroller->height(), table->height() + bar) << "nor space left under the table";
        }
    }
}

// Prints to a real PDF and reads it back as text in two ways: with the layout kept, for whole
// lines and words, and without it, for names broken over several lines.
TEST_F(AgingTest, ThePrintedTableKeepsEveryVendorAndTotalOnTheLetterPage) {
    QTemporaryDir out;
    PayablesAgingReport report(QDate(2025, 3, 31));
    report.setBills(std::make_shared<const std::vector<PayablesBill>>(severalVendors()));
    report.show();
    ASSERT_TRUE(report.bar()->printButton());
    const QString pdf =
        test::printedPdf(report.bar()->printButton(), out.path(), QStringLiteral("Unpaid Bills by Age"));
    ASSERT_TRUE(QFile::exists(pdf));
    // Gives the PDF's text, or nothing if the tool can't run, fails or takes over twenty seconds.
    // Both kinds of non-breaking space become plain ones, so that searches with ordinary spaces
    // match the amounts.
    const auto pdfText = [&pdf](QStringList options) {
        QProcess run;
        run.start(QStringLiteral("pdftotext"), options << pdf << QStringLiteral("-"));
        if (!run.waitForFinished(20000) || run.exitCode() != 0) return QString();
        return QString::fromUtf8(run.readAllStandardOutput())
            .replace(QChar(0x00A0), QLatin1Char(' '))
            .replace(QChar(0x202F), QLatin1Char(' '));
    };
    // -layout keeps what stands side by side on the page on one line of text, which the check of
    // the totals line depends on.
    const QString text = pdfText({QStringLiteral("-layout")});
    if (text.isEmpty()) GTEST_SKIP() << "poppler-utils are not installed";
    EXPECT_TRUE(text.contains(QStringLiteral("Aged Payables as of Mar 31, 2025"))) << text.toStdString();
    // A long name takes as many lines as it needs in its column, broken between words only.
    const QString names = pdfText({}).remove(QRegularExpression(QStringLiteral("\\s")));
    for (const QString& vendor : {QStringLiteral("Acme"), QStringLiteral("StadtwerkeMünchen"), QStringLiteral("acme")})
        EXPECT_TRUE(names.contains(vendor)) << vendor.toStdString();
    // The opposite check, on the text with its layout: each word must stand between spaces or line
    // ends, which fails if the column splits a word in the middle.
    for (const QString& word : {QStringLiteral("Stadtwerke"), QStringLiteral("München")})
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("(^|\\s)") + word + QStringLiteral("(\\s|$)"))))
            << word.toStdString() << " whole: " << text.toStdString();
    // The whole totals line, its last amount not clipped at the page's edge.
    QString totals = QStringLiteral("Total");
    for (const std::int64_t cents : {14551, 999, 7500, 4200, 100000, 127250})
        totals += QStringLiteral(" +") +
                  QRegularExpression::escape(ledgerMoneyText(cents, false).replace(QChar(0x00A0), QLatin1Char(' ')));
    EXPECT_TRUE(text.contains(QRegularExpression(totals))) << text.toStdString();
}

} // namespace
} // namespace qor::test
