// The cash flow statement and its month-end cash chart over a real library: the months charted,
// the runway sentence, the hovered month, the statement's sections, its CSV file and its loads.

#include "appcore/LibraryChanges.h"
#include "guitesting/PrintedPages.h"
#include "guitesting/BooksPagesTestSupport.h"
#include "accounting/ledgerreports/LedgerBooksEmpty.h"
#include "helpers/LedgerCSVExport.h"
#include "accounting/ledgerreports/LedgerStatements.h"
#include "appcore/LedgerText.h"
#include "appcore/LibraryLock.h"
#include "states/LoadedView.h"
#include "controls/PageBody.h"
#include "guitesting/PageScreens.h"
#include "accounting/reports/PayablesCashChart.h"
#include "accounting/reports/PayablesCashFlow.h"
#include "accounting/ledgerkit/PayablesParts.h"
#include "accounting/ledgerkit/PayablesTotalLine.h"
#include "states/QueryError.h"
#include <store/books/ChartOfAccountsStore.h>
#include <store/books/JournalStore.h>

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace qor::test {
namespace {

using Month = PayablesCashChart::Month;

// Builds one charted month by hand from its last day. The first eight characters of an ISO day,
// "2025-05-" of "2025-05-15", gain "01", so a month made here begins on the first. Braced
// initialisers run from left to right, which is why to is still whole when left(8) reads it and is
// moved only afterwards.
Month month(QString to, bool full, std::int64_t change, std::int64_t ending) {
    return {to.left(8) + QStringLiteral("01"), std::move(to), full, change, ending};
}

// The rows fix the arithmetic behind the sentence: the changes of the last three full months are
// added and divided by three, dropping the remainder, and the last month's cash is divided by that
// burn the same way. 120000 + 90000 + 90000 lost gives a burn of 100000, and cash of 1000000 then
// lasts 10 months. 150 over a burn of 100 is "about 1 month", and 299 over 300 is "less than a
// month".
TEST(CashChartRunway, TheSentenceFollowsTheLastThreeFullMonths) {
    const QString lead = QStringLiteral("At the last 3 months' pace, your cash lasts ");
    // The earlier months' ending cash is filler such as 0 or 1, since the sentence reads cash from
    // the last month alone. In the second row the running month adds its cash of 2 but not its
    // change of -999999, and January's gain is too old to count: -3 + 0 + 0 is a burn of 1, hence
    // 2 months. No sentence is expected without three full months, a burn of at least 1 and cash
    // above zero.
    const struct {
        const char* name;
        std::vector<Month> months;
        std::optional<QString> sentence;
    } cases[] = {
        {"ten months",
         {month("2025-01-31", true, -120000, 1), month("2025-02-28", true, -90000, 1),
          month("2025-03-31", true, -90000, 1000000)},
         lead + QStringLiteral("about 10 months.")},
        {"only the last three full months count, and the running month's cash",
         {month("2025-01-31", true, 5000000, 1), month("2025-02-28", true, -3, 1), month("2025-03-31", true, 0, 1),
          month("2025-04-30", true, 0, 1), month("2025-05-15", false, -999999, 2)},
         lead + QStringLiteral("about 2 months.")},
        {"one month, singular",
         {month("2025-01-31", true, -100, 0), month("2025-02-28", true, -100, 0), month("2025-03-31", true, -100, 150)},
         lead + QStringLiteral("about 1 month.")},
        {"cash smaller than the burn",
         {month("2025-01-31", true, -300, 0), month("2025-02-28", true, -300, 0), month("2025-03-31", true, -300, 299)},
         lead + QStringLiteral("less than a month.")},
        {"a loss of 3 minor units burns 1",
         {month("2025-01-31", true, -1, 0), month("2025-02-28", true, -1, 0), month("2025-03-31", true, -1, 7)},
         lead + QStringLiteral("about 7 months.")},
        {"a loss of 2 minor units is no loss",
         {month("2025-01-31", true, -1, 0), month("2025-02-28", true, -1, 0), month("2025-03-31", true, 0, 7)},
         std::nullopt},
        {"two full months",
         {month("2025-02-28", true, -500, 0), month("2025-03-31", true, -500, 100), month("2025-04-10", false, -5, 90)},
         std::nullopt},
        {"no cash left",
         {month("2025-01-31", true, -100, 0), month("2025-02-28", true, -100, 0), month("2025-03-31", true, -100, 0)},
         std::nullopt},
        {"overdrawn",
         {month("2025-01-31", true, -100, 0), month("2025-02-28", true, -100, 0), month("2025-03-31", true, -100, -50)},
         std::nullopt},
        {"no months", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PayablesCashChart::runwayText(c.months), c.sentence);
    }
}

// from, to and full of each month, as "from to" with a trailing "*" when full.
std::vector<QString> outline(const std::vector<Month>& months) {
    // Flattening each month to one string lets a whole list be compared at once, and a failure
    // prints readable days instead of raw structs.
    std::vector<QString> out;
    for (const Month& m : months) out.push_back(m.from + QLatin1Char(' ') + m.to + (m.full ? "*" : ""));
    return out;
}

// A month is full when the period holds all of it and it ended before today. A month that has
// begun is listed up to its own or the period's last day, not up to today: on 2025-06-15, June
// reads "2025-06-01 2025-06-30" without a star. Months that start after today are left out.
TEST(CashChartMonths, AReportPeriodChartsItsBegunMonthsUpToTwelve) {
    const struct {
        const char* name;
        QString start, end, today;
        std::vector<QString> months;
    } cases[] = {
        {"a year viewed in June",
         "2025-01-01",
         "2025-12-31",
         "2025-06-15",
         {"2025-01-01 2025-01-31*", "2025-02-01 2025-02-28*", "2025-03-01 2025-03-31*", "2025-04-01 2025-04-30*",
          "2025-05-01 2025-05-31*", "2025-06-01 2025-06-30"}},
        {"cut at both ends",
         "2025-03-10",
         "2025-05-20",
         "2025-09-01",
         {"2025-03-10 2025-03-31", "2025-04-01 2025-04-30*", "2025-05-01 2025-05-20"}},
        {"a month ending today is not full; one beginning today is listed",
         "2024-02-01",
         "2024-03-31",
         "2024-02-29",
         {"2024-02-01 2024-02-29"}},
        {"one beginning today",
         "2024-02-01",
         "2024-03-31",
         "2024-03-01",
         {"2024-02-01 2024-02-29*", "2024-03-01 2024-03-31"}},
        {"eighteen past months keep the last twelve",
         "2023-07-01",
         "2024-12-31",
         "2025-06-01",
         {"2024-01-01 2024-01-31*", "2024-02-01 2024-02-29*", "2024-03-01 2024-03-31*", "2024-04-01 2024-04-30*",
          "2024-05-01 2024-05-31*", "2024-06-01 2024-06-30*", "2024-07-01 2024-07-31*", "2024-08-01 2024-08-31*",
          "2024-09-01 2024-09-30*", "2024-10-01 2024-10-31*", "2024-11-01 2024-11-30*", "2024-12-01 2024-12-31*"}},
        {"a period in the future", "2026-01-01", "2026-03-31", "2025-06-01", {}},
        {"start after end", "2025-05-01", "2025-04-30", "2025-06-01", {}},
        {"a start that is no date", "2025-13-01", "2025-04-30", "2025-06-01", {}},
        {"no start", "", "2025-04-30", "2025-06-01", {}},
    };
    // The calls pass today as text, so the results don't depend on the day the tests run. Periods
    // that are reversed, lack a start or start on no real day are expected to give an empty list,
    // not an error.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outline(PayablesCashChart::monthsOf(c.start, c.end, c.today)), c.months);
    }
}

// The label needs the whole list besides its month, because the year is shown only if the list
// spans two of them. January alone is "Jan", but beside December 2024 it becomes "Jan 2025". The
// same text is the key by which the chart names its selected month.
TEST(CashChartMonths, LabelsCarryTheYearOnlyWhenTheMonthsCrossOne) {
    const std::vector<Month> within = PayablesCashChart::monthsOf("2025-01-01", "2025-02-28", "2025-12-01");
    ASSERT_EQ(within.size(), 2u);
    EXPECT_EQ(PayablesCashChart::label(within[0], within), QStringLiteral("Jan"));
    EXPECT_EQ(PayablesCashChart::label(within[1], within), QStringLiteral("Feb"));
    const std::vector<Month> across = PayablesCashChart::monthsOf("2024-12-01", "2025-01-31", "2025-12-01");
    ASSERT_EQ(across.size(), 2u);
    EXPECT_EQ(PayablesCashChart::label(across[0], across), QStringLiteral("Dec 2024"));
    EXPECT_EQ(PayablesCashChart::label(across[1], across), QStringLiteral("Jan 2025"));
}

// An account for statements put together by hand, without a library. Fields other than these three
// keep their defaults.
LedgerAccount account(std::int64_t id, std::string code, std::string name) {
    LedgerAccount a;
    a.id = id;
    a.code = std::move(code);
    a.name = std::move(name);
    return a;
}

// Expected amounts are formed by ledgerMoneyText, so the tests compare figures and don't spell out
// how money is written.
QString money(std::int64_t cents) { return ledgerMoneyText(cents, false); }

// Opened without text mode, so the byte order mark and the line ends come back as they lie on
// disk. A file that can't be opened gives no bytes, which then fails a comparison with the
// expected text.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Adds posting, waiting and reading helpers to BooksPageTest, which supplies store and byCode, the
// map from account code to id. GoogleTest makes a new fixture for each test, so the temporary
// folder isn't shared between tests and goes away with its own.
class CashFlowViewTest : public BooksPageTest {
protected:
    // Writes one entry of two lines, with the same cents as debit on the first and as credit on
    // the second, so it balances. An unknown code makes byCode.at throw, which fails the test
    // instead of posting to a wrong account.
    void post(const std::string& date, const std::string& debit, const std::string& credit, std::int64_t cents) {
        store->journal().postEntry(date, "Entry " + date,
                                   {{byCode.at(debit), cents, 0}, {byCode.at(credit), 0, cents}});
    }
    // Opening cash of 2,000.00, then in the first quarter a sale of 300.00 paid at once, one of
    // 200.00 on credit and equipment bought for 1,000.00.
    void postQuarter() {
        // The new name packs the hard cases for the CSV file into one field: a leading equals
        // sign, double quotes, a comma and a letter outside ASCII.
        store->chart().renameAccount(byCode.at("1500"), "=Équipement \"lourd\", atelier");
        // Dated before the quarter, so it counts as beginning cash and not as a change within the
        // period.
        post("2024-12-20", "1000", "3000", 200000);
        post("2025-01-15", "1000", "4000", 30000);
        // This sale raises net income but brings in no cash. The statement has to take it out
        // again through receivables: 500.00 - 200.00 = 300.00 from operations.
        post("2025-02-10", "1100", "4000", 20000);
        post("2025-03-05", "1500", "1000", 100000);
    }
    // Shows the view, if it isn't visible yet, and waits for the next loadFinished. The spy is
    // made before show() so that it is connected when the load starts. On a view that is already
    // visible this waits for a load still to finish, not for one that is done. A failed ASSERT
    // returns from this helper only, so the calling test runs on with the failure recorded.
    void waitLoaded(PayablesCashFlow& view) {
        QSignalSpy finished(&view, &PayablesCashFlow::loadFinished);
        if (!view.isVisible()) view.show();
        ASSERT_TRUE(finished.wait(60000));
    }
    // For a chart that stands on its own, outside a PayablesCashFlow: it reads nothing until
    // start() is called. The spy comes first so that the answer can't arrive unobserved.
    static void waitMonths(PayablesCashChart& chart) {
        QSignalSpy changed(&chart, &PayablesCashChart::monthsChanged);
        chart.start();
        ASSERT_TRUE(changed.wait(60000));
    }
    // Collects the amounts of the total lines that carry this object name, in the order
    // findChildren meets them. The section subtotals share one name, so expectations list them
    // from top to bottom: operating, investing, financing.
    static std::vector<QString> texts(QWidget& root, const QString& name) {
        std::vector<QString> out;
        for (auto* line : root.findChildren<PayablesTotalLine*>(name)) out.push_back(line->amountText());
        return out;
    }
    QTemporaryDir folder;
};

// Follows one quarter from the posted entries through the screen, the printed page and the file.
// Operating 300.00, investing -1000.00 and financing 0.00 add up to -700.00, and the 2000.00 at
// the start becomes 1300.00 at the end.
TEST_F(CashFlowViewTest, TheQuarterShowsItsSectionsAndWritesItsCSVByteForByte) {
    postQuarter();
    PayablesCashFlow view(QStringLiteral("2025-01-01"), QStringLiteral("2025-03-31"), QStringLiteral("Q1 2025"),
                          nullptr);
    waitLoaded(view);
    // An ASSERT, because the lines below dereference figures().
    ASSERT_TRUE(view.figures());
    EXPECT_EQ(PayablesCashFlow::fileName(view.figures()->statement),
              QStringLiteral("cash-flow-2025-01-01-to-2025-03-31.csv"));
    EXPECT_EQ(texts(view, QStringLiteral("cashFlow.subtotal")),
              (std::vector<QString>{money(30000), money(-100000), money(0)}));
    EXPECT_EQ(texts(view, QStringLiteral("cashFlow.netChange")), std::vector<QString>{money(-70000)});
    EXPECT_EQ(texts(view, QStringLiteral("cashFlow.endingCash")), std::vector<QString>{money(130000)});
    // 2000.00 - 700.00 is the 1300.00 in the cash account, so no warning may appear.
    EXPECT_FALSE(view.findChild<QLabel*>(QStringLiteral("cashFlow.mismatch")));
    // Financing has no lines and says so; operating never does.
    const auto noItems = view.findChildren<QLabel*>(QStringLiteral("cashFlow.noItems"));
    ASSERT_EQ(noItems.size(), 1);
    EXPECT_EQ(noItems[0]->parentWidget()->objectName(), QStringLiteral("cashFlow.financing"));
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("statementTitle"))->text(),
              QStringLiteral("Cash Flow Statement: Q1 2025"));
    ASSERT_TRUE(view.bar()->exportButton());
    ASSERT_TRUE(view.bar()->printButton());

    // Printed: the statement without the chart.
    ASSERT_FALSE(
        test::printedPdf(view.bar()->printButton(), folder.path(), QStringLiteral("Cash Flow Statement")).isEmpty());
    QProcess printed;
    printed.start(QStringLiteral("pdftotext"),
                  {folder.filePath(QStringLiteral("Cash Flow Statement.pdf")), QStringLiteral("-")});
    ASSERT_TRUE(printed.waitForFinished(20000));
    // The text of the page is checked only when pdftotext ends with exit code 0.
    if (printed.exitCode() == 0) {
        const QString paper = QString::fromUtf8(printed.readAllStandardOutput());
        EXPECT_TRUE(paper.contains(QStringLiteral("Cash Flow Statement: Q1 2025")));
        EXPECT_TRUE(paper.contains(QStringLiteral("Ending Cash")));
        EXPECT_FALSE(paper.contains(QStringLiteral("Cash Balance")));
    }

    const QString path = folder.filePath(QStringLiteral("out.csv"));
    // The writer reports through the callback, which sets this local by reference. The test
    // therefore waits here until it is set, for at most five seconds, before it reads the file.
    bool written = false;
    writeCSVFile(nullptr, path, PayablesCashFlow::csvHeader(), PayablesCashFlow::csvRows(*view.figures()),
                 [&](bool ok) { written = ok; });
    ASSERT_TRUE(test::waitFor([&] { return written; }, 5000));
    // Fixes the format byte by byte: a byte order mark first, each field in quotes, inner quotes
    // doubled and no line end after the last row. A name starting with an equals sign gets an
    // apostrophe in front, so a spreadsheet shows it as text instead of computing it. Amounts are
    // plain numbers without grouping, and a section without accounts still writes its subtotal.
    EXPECT_EQ(fileBytes(path), QStringLiteral("\uFEFF\"Section\",\"Code\",\"Account\",\"Amount\"\n"
                                              "\"Operating Activities\",\"\",\"Net Income\",\"500.00\"\n"
                                              "\"Operating Activities\",\"1100\",\"Accounts Receivable\",\"-200.00\"\n"
                                              "\"Operating Activities\",\"\",\"Subtotal\",\"300.00\"\n"
                                              "\"Investing Activities\",\"1500\",\"'=Équipement \"\"lourd\"\", "
                                              "atelier\",\"-1000.00\"\n"
                                              "\"Investing Activities\",\"\",\"Subtotal\",\"-1000.00\"\n"
                                              "\"Financing Activities\",\"\",\"Subtotal\",\"0.00\"\n"
                                              "\"\",\"\",\"Net Change in Cash\",\"-700.00\"\n"
                                              "\"\",\"\",\"Beginning Cash\",\"2000.00\"\n"
                                              "\"\",\"\",\"Ending Cash\",\"1300.00\"")
                                   .toUtf8());
}

// Builds the statement by hand, because a ledger of balanced entries wouldn't readily give
// sections that disagree with cash. The sections make 50000 - 20000 - 100000 = -70000, so 200000
// at the start calls for 130000 at the end. With 125000 the two differ by 50.00, and figures and
// card must both say so.
TEST_F(CashFlowViewTest, SectionsThatMissTheCashAccountsAreShownWithTheWarning) {
    CashFlowStatement s;
    s.from = "2025-01-01";
    s.to = "2025-03-31";
    s.netIncome = 50000;
    s.lines[CashFlowSection::operating] = {{account(1, "1100", "Receivables"), -20000}};
    s.lines[CashFlowSection::investing] = {{account(2, "1500", "Equipment"), -100000}};
    s.beginningCash = 200000;
    for (const std::int64_t ending : {130000, 125000}) {
        SCOPED_TRACE(ending);
        s.endingCash = ending;
        const CashFlowFigures figures(s);
        EXPECT_EQ(figures.netChange, -70000);
        EXPECT_EQ(figures.mismatch, ending != 130000);
        // The card has no parent, so the pointer owns it and frees it at the end of each round.
        std::unique_ptr<QWidget> card(makeCashFlowCard(figures, QStringLiteral("Q1")));
        auto* warning = card->findChild<QLabel*>(QStringLiteral("cashFlow.mismatch"));
        EXPECT_EQ(warning != nullptr, figures.mismatch);
        if (warning) {
            EXPECT_EQ(warning->text(), QStringLiteral("The sections don't add up to what your cash accounts did. "
                                                      "Check the Trial Balance, and the cash flow section of each "
                                                      "account in the Chart of Accounts."));
        }
    }
    // Totals past 64 bits are refused, not wrapped.
    s.lines[CashFlowSection::financing] = {{account(3, "2500", "Loan"), std::numeric_limits<std::int64_t>::max()},
                                           {account(4, "2600", "Note"), 1}};
    // The financing subtotal is already one more than 64 bits hold. The other sections' -70000
    // would bring the net change back into range, so the subtotal itself has to be checked, not
    // just the final sum. The braces matter: with parentheses the statement would be read as
    // declaring a variable named s.
    EXPECT_THROW(CashFlowFigures{s}, std::exception);
}

// Tells books without entries from books that merely had no movement in the period. The first show
// the empty state with no chart and nothing to export or print, the second a full statement whose
// net change is zero.
TEST_F(CashFlowViewTest, EmptyBooksShowTheEmptyStateAndCashAloneShowsTheStatement) {
    PayablesCashFlow view(QStringLiteral("2025-01-01"), QStringLiteral("2025-03-31"), QStringLiteral("Q1"), nullptr);
    waitLoaded(view);
    EXPECT_TRUE(view.findChild<LedgerBooksEmpty*>());
    EXPECT_FALSE(view.bar()->exportButton());
    EXPECT_FALSE(view.bar()->printButton());
    EXPECT_FALSE(view.chart()->isVisible());

    // One entry before the period is enough to leave the empty state: beginning and ending cash
    // are both 2000.00.
    post("2024-12-20", "1000", "3000", 200000);
    // Connected before the change is announced, since that signal is what makes the visible view
    // load again.
    QSignalSpy finished(&view, &PayablesCashFlow::loadFinished);
    emit LibraryChanges::shared().changed(ledgerChanges);
    ASSERT_TRUE(finished.wait(60000));
    // Searches only the page now on show, so an earlier page still attached to the view can't be
    // mistaken for it.
    EXPECT_FALSE(view.contentView()->current()->findChild<LedgerBooksEmpty*>());
    // Investing and financing each say they have no items. Operating has none either but keeps its
    // net income line.
    EXPECT_EQ(view.findChildren<QLabel*>(QStringLiteral("cashFlow.noItems")).size(), 2);
    EXPECT_EQ(texts(view, QStringLiteral("cashFlow.netChange")), std::vector<QString>{money(0)});
    EXPECT_EQ(texts(view, QStringLiteral("cashFlow.endingCash")), std::vector<QString>{money(200000)});
    EXPECT_FALSE(view.findChild<QLabel*>(QStringLiteral("cashFlow.mismatch")));
    EXPECT_TRUE(view.bar()->exportButton());
}

// The period changes before the event loop has run again, so the first load's answer can't have
// been handled yet when the second load is asked for.
TEST_F(CashFlowViewTest, ALaterPeriodWinsOverALoadStillRunning) {
    postQuarter();
    PayablesCashFlow view(QStringLiteral("2024-01-01"), QStringLiteral("2024-12-31"), QStringLiteral("2024"), nullptr);
    QSignalSpy finished(&view, &PayablesCashFlow::loadFinished);
    view.show();
    view.setPeriod(QStringLiteral("2025-01-01"), QStringLiteral("2025-03-31"), QStringLiteral("Q1 2025"));
    // The library's worker answers in order, so the first load's answer came (and went) before.
    ASSERT_TRUE(finished.wait(60000));
    // Exactly one signal: the answer for 2024 must be dropped without a loadFinished of its own.
    // Statement and chart are then both checked for the newer period, because each reads the
    // library for itself.
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(view.figures()->statement.from, "2025-01-01");
    EXPECT_EQ(view.chart()->months().front().from, QStringLiteral("2025-01-01"));
}

// Closes the library before the view is first shown, so that its very first load fails, then opens
// another and retries from the error panel.
TEST_F(CashFlowViewTest, AFailedReadOffersTryAgainAndTheStatementReplacesIt) {
    postQuarter();
    PayablesCashFlow view(QStringLiteral("2025-01-01"), QStringLiteral("2025-03-31"), QStringLiteral("Q1"), nullptr);
    // The spy is connected before closeLibrary() is called, and the view is shown only after the
    // close is confirmed. Otherwise the load could still reach an open library.
    QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
    AppTasks::shared().closeLibrary();
    ASSERT_TRUE(closed.wait(60000));
    waitLoaded(view);
    auto* error = view.findChild<QueryError*>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->spokenText(), QStringLiteral("Couldn\u2019t read the cash flow. The library is locked."));
    EXPECT_FALSE(view.bar()->exportButton());
    EXPECT_FALSE(view.chart()->isVisible());

    store = makeLibraryStore();
    LibraryLock::shared().open(store);
    // The entries go into a new store, so byCode is filled again from its chart before
    // postQuarter() looks up ids. Ids from the closed store need not match.
    for (const LedgerAccount& account : store->chart().accounts()) byCode[account.code] = account.id;
    postQuarter();
    QSignalSpy finished(&view, &PayablesCashFlow::loadFinished);
    auto* retry = error->findChild<QPushButton*>();
    ASSERT_TRUE(retry);
    EXPECT_EQ(view.contentView()->current(), error); // until the new statement arrives
    retry->click();
    ASSERT_TRUE(finished.wait(60000));
    // The click led to one reload, not several.
    EXPECT_EQ(view.reloadCount(), 1);
    // Compares addresses only, since the panel may be gone once the statement has taken its place.
    EXPECT_NE(view.contentView()->current(), error);
    EXPECT_TRUE(view.bar()->exportButton());
}

// Checks the figures first and the pointer second, on a chart without its view. Cash runs from
// 2000.00 to 2300.00 in January, stays there in February because that sale was on credit, and
// falls to 1300.00 with the purchase in March.
TEST_F(CashFlowViewTest, TheChartReadsEachMonthAndHoverPicksTheMonthUnderThePointer) {
    postQuarter();
    PayablesCashChart chart(QStringLiteral("2025-01-01"), QStringLiteral("2025-03-31"));
    waitMonths(chart);
    const auto& months = chart.months();
    ASSERT_EQ(months.size(), 3u);
    EXPECT_EQ(months[0].ending, 230000);
    EXPECT_EQ(months[0].change, 30000);
    EXPECT_EQ(months[1].ending, 230000);
    EXPECT_EQ(months[1].change, 0);
    EXPECT_EQ(months[2].ending, 130000); // the whole period's ending cash
    EXPECT_EQ(months[2].change, -100000);
    // isHidden() reads the widget's own flag, so the label below can be checked whether or not the
    // chart around it is on screen.
    EXPECT_FALSE(chart.isHidden());
    // The quarter lost 700.00: 1,300.00 lasts five months at 233.33 a month.
    EXPECT_FALSE(chart.runwayLabel()->isHidden());
    EXPECT_EQ(chart.runwayLabel()->text(),
              QStringLiteral("At the last 3 months' pace, your cash lasts about 5 months."));

    chart.resize(640, 320);
    chart.show();
    PayablesCashPlot* plot = chart.plot();
    // pointX() and the height used below need a plot that has been laid out, so wait until it has
    // a width.
    QTRY_VERIFY(plot->width() > 0);
    for (std::size_t i = 0; i < months.size(); ++i) {
        SCOPED_TRACE(i);
        QTest::mouseMove(plot, QPoint(plot->pointX(i), plot->height() / 2));
        // The selection is held as the month's label, not as its index, so the expected value is
        // built by the same label().
        QTRY_COMPARE(chart.selected(), std::optional<QString>(PayablesCashChart::label(months[i], months)));
        const QRect box = plot->annotationRect();
        // The first and last months are the hard ones, since a box centred on them could reach
        // past the plot. QRect's right() is the last column inside the box, hence width() - 1 as
        // the limit.
        EXPECT_FALSE(box.isEmpty());
        EXPECT_GE(box.left(), 0);
        EXPECT_LE(box.right(), plot->width() - 1);
    }
    // Sent by hand, as no real pointer leaves the plot here. sendEvent() returns after delivery,
    // so selection and box can be checked at once.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(plot, &leave);
    EXPECT_FALSE(chart.selected());
    EXPECT_TRUE(plot->annotationRect().isEmpty());
}

// Takes one chart through three states: months without cash, months with cash, and a library that
// can't be read. It stays hidden in the first although it holds three months, so a count of months
// doesn't tell whether there is something to draw.
TEST_F(CashFlowViewTest, AChartWithoutCashOrAFailedMonthShowsNothing) {
    PayablesCashChart chart(QStringLiteral("2025-01-01"), QStringLiteral("2025-03-31"));
    waitMonths(chart);
    EXPECT_EQ(chart.months().size(), 3u);
    EXPECT_FALSE(chart.hasFigures());
    EXPECT_TRUE(chart.isHidden());

    postQuarter();
    // This spy serves both reloads. wait() returns for a signal that arrives while it waits, so
    // the second call isn't satisfied by the first reload's signal.
    QSignalSpy changed(&chart, &PayablesCashChart::monthsChanged);
    emit LibraryChanges::shared().changed(ledgerChanges);
    ASSERT_TRUE(changed.wait(60000));
    EXPECT_TRUE(chart.hasFigures());
    EXPECT_FALSE(chart.isHidden());

    QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
    AppTasks::shared().closeLibrary();
    ASSERT_TRUE(closed.wait(60000));
    emit LibraryChanges::shared().changed(ledgerChanges);
    ASSERT_TRUE(changed.wait(60000));
    // A failed read clears the months, so figures from before the closing don't stay on the chart.
    EXPECT_TRUE(chart.months().empty());
    EXPECT_TRUE(chart.isHidden());
}

// Puts the picture helpers on top of the same fixture, so post() and the open library are
// available here too.
class CashFlowScreens : public PageScreens<CashFlowViewTest> {};

TEST_F(CashFlowScreens, TheCashFlowWithAHoveredMonth) {
    // A year of a small shop losing money after buying its van.
    post("2024-12-20", "1000", "3000", 4800000);
    for (int m = 1; m <= 12; ++m) {
        // The month is padded to two digits, as in "2025-03-", because the entries take ISO days.
        const std::string day = QStringLiteral("2025-%1-").arg(m, 2, 10, QLatin1Char('0')).toStdString();
        // m % 4 varies the takings in steps of 370.00: 9,370.00 in January, 9,740.00 in February,
        // 10,110.00 in March and 9,000.00 in April.
        post(day + "05", "1000", "4000", 900000 + 37000 * (m % 4));
        post(day + "07", "6110", "1000", 1250000);
        post(day + "20", "1100", "4000", 120000);
    }
    post("2025-03-14", "1500", "1000", 1500000);
    post("2025-06-02", "1000", "2500", 1000000);
    QMainWindow window;
    // Period fields like the ones the reports page hands over.
    auto* fields = new QWidget;
    auto* row = new QHBoxLayout(fields);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    for (const auto& [label, day] : {std::pair{"From", QDate(2025, 1, 1)}, std::pair{"To", QDate(2025, 12, 31)}}) {
        auto* field = new PayablesDateField(QString::fromLatin1(label), 176);
        field->setDate(day);
        row->addWidget(field);
    }
    auto* view = new PayablesCashFlow(QStringLiteral("2025-01-01"), QStringLiteral("2025-12-31"),
                                      QStringLiteral("Jan 1 – Dec 31, 2025"), fields);
    auto* body = new PageBody(1280, 24, true);
    body->addSection(view);
    window.setCentralWidget(body);
    window.resize(1100, 1500);
    // Both spies are made before show(), because statement and chart load separately and either
    // may finish first.
    QSignalSpy finished(view, &PayablesCashFlow::loadFinished);
    QSignalSpy charted(view->chart(), &PayablesCashChart::monthsChanged);
    window.show();
    ASSERT_TRUE(finished.wait(10000));
    // The chart may have answered during the wait for the statement. wait() would miss that
    // signal, so the count is looked at first.
    ASSERT_TRUE(charted.count() > 0 || charted.wait(10000));
    const auto& months = view->chart()->months();
    ASSERT_FALSE(months.empty());
    // Selects a month directly instead of moving a pointer, so the box is in the pictures. With
    // twelve months this is months[6], July.
    view->chart()->setSelected(PayablesCashChart::label(months[months.size() / 2], months));
    shootThree(&window, QStringLiteral("cash-flow"));

    // The same statement with its ending cash off by 50.00 carries the warning under its totals.
    CashFlowStatement off = view->figures()->statement;
    off.endingCash -= 5000;
    std::unique_ptr<QWidget> card(makeCashFlowCard(CashFlowFigures(off), QStringLiteral("Jan 1 – Dec 31, 2025")));
    // The card stands alone with no layout to size it: the width is chosen and the height is what
    // its content asks for.
    card->resize(760, card->sizeHint().height());
    card->show();
    shoot(card.get(), QStringLiteral("cash-flow-mismatch"));
}

} // namespace
} // namespace qor::test
