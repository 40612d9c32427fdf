// Financial Reports over a real library: the reports each mode offers, a stored report the mode no
// longer offers, the note on categorised lines not yet in the books, the profit and loss files of
// both modes, the loads the reports share and the insights column beside or below.

#include "appearance/Announce.h"
#include "appcore/LibraryChanges.h"
#include "appcore/AppSettings.h"
#include "guitesting/BooksPagesTestSupport.h"
#include "accounting/insights/LedgerInsightsCard.h"
#include "accounting/budgets/LedgerProfitLossCard.h"
#include "accounting/ledgerreports/LedgerStatements.h"
#include "accounting/ledgerkit/LedgerTabLink.h"
#include "accounting/ledgerreports/LedgerTaxYear.h"
#include "accounting/reports/PayablesAgingReport.h"
#include "accounting/reports/PayablesCashFlow.h"
#include "accounting/reports/PayablesRatios.h"
#include "accounting/reports/PayablesReportPeriod.h"
#include "accounting/reports/ReportsPage.h"
#include "accounting/register/TransactionsPage.h"
#include "appcore/LedgerText.h"
#include "accounting/bankimport/BankImportSheet.h"
#include "states/QueryError.h"
#include "states/SkeletonBlock.h"
#include <testing/RegisterLibrary.h>
#include <store/books/ChartOfAccountsStore.h>
#include <store/books/JournalStore.h>
#include <store/books/PostingStore.h>
#include <store/money/CategoryStore.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QDateEdit>
#include <QTest>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <atomic>
#include <chrono>
#include <thread>

namespace qor::test {
namespace {

QDateTime at(int year, int month, int day) { return QDateTime(QDate(year, month, day), QTime(0, 0)); }

class ReportsPageTest : public BooksPageTest {
protected:
    void SetUp() override {
        BooksPageTest::SetUp();
        clearSettings();
    }
    void TearDown() override {
        clearSettings();
        BooksPageTest::TearDown();
    }
    void setSimple(bool simple) { AppSettings::shared().setValue(SettingKeys::accountingSimple, simple); }
    // Shown and loaded, wide enough for the insights beside the report.
    std::unique_ptr<ReportsPage> openPage(int width = 1300) {
        auto page = std::make_unique<ReportsPage>([](std::int64_t) {});
        page->resize(width, 900);
        QSignalSpy loaded(page.get(), &ReportsPage::transactionsFinished);
        page->show();
        EXPECT_TRUE(loaded.wait(60000));
        return page;
    }
    // Bank lines of February 2026: pay in, rent out, a meal out, and one left uncategorised.
    void categorisedLines() {
        const std::vector<std::int64_t> ids = importLines(*store, "2026-02-02,Nordwind GmbH,2500.00\n"
                                                                  "2026-02-03,Hausverwaltung Müller,-900.00\n"
                                                                  "2026-02-10,\"=Café, Zürich\",-42.50\n"
                                                                  "2026-02-11,Unknown shop,-7.00\n");
        store->categories().setCategories({{ids[0], {}, categoryID(*store, "Income")},
                                           {ids[1], {}, categoryID(*store, "Rent")},
                                           {ids[2], {}, categoryID(*store, "Eating Out")}});
    }
    QStringList pickerItems(ReportsPage& page) { return page.picker()->items(); }
    // A read of the library's own holds the read lane until release is set, so that the page waits
    // behind it.
    static void holdReadLane(QObject& holder, std::atomic<bool>& release) {
        AppTasks::shared().libraryRead(
            &holder,
            [&release](ImportStore&) {
                while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            },
            [](const Outcome<Done>&) {});
    }
    // Presses Export, answers the save panel with a file of the folder and gives what was written.
    QByteArray exported(ReportsPage& page, QString* suggested) {
        EXPECT_TRUE(page.exportButton());
        if (!page.exportButton()) return {};
        page.exportButton()->click();
        QFileDialog* panel = nullptr;
        EXPECT_TRUE(waitFor([&] { return (panel = page.findChild<QFileDialog*>()) != nullptr; }, 5000));
        if (!panel) return {};
        *suggested = panel->selectedFiles().value(0).section(QLatin1Char('/'), -1);
        const QString path = folder.filePath(QStringLiteral("out.csv"));
        QFile::remove(path);
        emit panel->fileSelected(path);
        panel->close();
        delete panel;
        return exportedFile(path);
    }
    QTemporaryDir folder;
};

TEST_F(ReportsPageTest, AFreshStartShowsProfitAndLossFromNewYearWithTheFiveSimpleReports) {
    auto page = openPage();
    EXPECT_EQ(page->report(), PayablesReport::profitLoss);
    EXPECT_EQ(pickerItems(*page),
              (QStringList{"Profit & Loss", "By Payee", "Calendar Year", "Balance Sheet", "Aging"}));
    EXPECT_EQ(page->summaryLabel()->text(), "Shows your revenue minus expenses for a period");
    const QDate today = QDate::currentDate();
    EXPECT_EQ(page->startDay(), QDate(today.year(), 1, 1).toString(Qt::ISODate));
    EXPECT_EQ(page->endDay(), today.toString(Qt::ISODate));
    EXPECT_TRUE(AppSettings::shared().boolValue(PayablesReports::ranKey));

    setSimple(false);
    EXPECT_EQ(pickerItems(*page), (QStringList{"Profit & Loss", "By Payee", "Calendar Year", "Balance Sheet",
                                               "Trial Balance", "Cash Flow", "Aging", "Ratios"}));
    // Advanced mode's profit and loss is the books'.
    EXPECT_TRUE(page->shownReport()->findChild<LedgerProfitLossReport*>());
    page->choose(PayablesReport::balanceSheet);
    EXPECT_EQ(AppSettings::shared().value(PayablesReports::storageKey).toString(), "Balance Sheet");
    EXPECT_TRUE(qobject_cast<LedgerBalanceSheetReport*>(page->shownReport()));
    setSimple(true);
    EXPECT_EQ(page->report(), PayablesReport::balanceSheet);
    setSimple(false);
    EXPECT_EQ(page->report(), PayablesReport::balanceSheet);
}

// The page is shown with its report's place loading and makes the report a turn or two later, with
// its period fields; a report chosen before then is the one made, and the rows are read once.
TEST_F(ReportsPageTest, TheReportComesATurnAfterThePageWithNothingHalfMadeBefore) {
    categorisedLines();
    for (const bool chosenFirst : {false, true}) {
        SCOPED_TRACE(chosenFirst ? "By Payee chosen before the turn" : "the stored report");
        auto page = std::make_unique<ReportsPage>([](std::int64_t) {});
        page->resize(1300, 900);
        QSignalSpy loaded(page.get(), &ReportsPage::transactionsFinished);
        page->show();
        EXPECT_TRUE(qobject_cast<SkeletonBlock*>(page->shownReport()));
        EXPECT_FALSE(page->periodFields());
        EXPECT_FALSE(page->exportButton());
        EXPECT_EQ(page->summaryLabel()->text(), "Shows your revenue minus expenses for a period");
        if (chosenFirst) page->choose(PayablesReport::byPayee);
        if (!chosenFirst) {
            // The period fields are made before the report that holds them, unshown until it comes.
            ASSERT_TRUE(waitFor([&] { return page->periodFields(); }, 5000));
            if (qobject_cast<SkeletonBlock*>(page->shownReport())) {
                EXPECT_FALSE(page->periodFields()->isVisible()) << "the fields showed without their report";
            }
        }
        ASSERT_TRUE(loaded.count() > 0 || loaded.wait(60000));
        EXPECT_EQ(page->completedLoads(), 1);
        if (chosenFirst) {
            EXPECT_TRUE(page->shownReport()->findChild<LedgerPayeeReport*>());
            EXPECT_FALSE(page->periodFields());
            continue;
        }
        EXPECT_TRUE(page->shownReport()->findChild<LedgerProfitLossCard*>());
        ASSERT_TRUE(page->periodFields());
        EXPECT_TRUE(page->shownReport()->isAncestorOf(page->periodFields()));
        // January 1 to today bears the name of the first preset of those days.
        const int month = QDate::currentDate().month();
        const QString named = month == 1 ? "This Month" : month <= 3 ? "This Quarter" : "Year to Date";
        EXPECT_EQ(page->periodFields()->picker()->selection(), named);
    }
}

// While the transactions are read the page says so, and how far once the library is read; the line
// goes when the report is made from them.
TEST_F(ReportsPageTest, WhileTheTransactionsAreReadThePageSaysSo) {
    categorisedLines();
    std::atomic<bool> release{false};
    QObject holder;
    holdReadLane(holder, release);
    auto page = std::make_unique<ReportsPage>([](std::int64_t) {});
    page->resize(1300, 900);
    QSignalSpy loaded(page.get(), &ReportsPage::transactionsFinished);
    page->show();
    ASSERT_TRUE(waitFor([&] { return page->progressLabel()->isVisible(); }, 30000))
        << "nothing says the transactions are being read";
    EXPECT_TRUE(page->progressLabel()->text().startsWith(QStringLiteral("Reading your transactions")))
        << page->progressLabel()->text().toStdString();
    // A report of the books, drawn from them alone, is not told to wait for the transactions.
    page->choose(PayablesReport::balanceSheet);
    EXPECT_FALSE(page->progressLabel()->isVisibleTo(page.get()));
    page->choose(PayablesReport::profitLoss);
    EXPECT_TRUE(page->progressLabel()->isVisibleTo(page.get()));
    release = true;
    ASSERT_TRUE(loaded.wait(30000)) << "the report never came";
    EXPECT_FALSE(page->progressLabel()->isVisible()) << page->progressLabel()->text().toStdString();
}

// The report's bar keeps its form and its place when the report comes: the period buttons do not
// turn into a menu as print and Export arrive, and nothing above them goes away, in either mode.
TEST_F(ReportsPageTest, TheBarKeepsItsFormAndPlaceWhenTheReportComes) {
    // A sale of this year, so that the books' report of the year has something to print.
    store->journal().postEntry(QDate::currentDate().toString(Qt::ISODate).toStdString(), "Sale",
                               {{byCode.at("1000"), 75050, 0}, {byCode.at("4000"), 0, 75050}});
    for (const bool simple : {false, true}) {
        // The books first, before categorised lines bring the note on lines not yet in them; one of
        // them of this year, so that the categories' report of the year has something to print too.
        if (simple) {
            categorisedLines();
            const std::vector<std::int64_t> sale = importLines(
                *store, QDate::currentDate().toString(Qt::ISODate).toStdString() + ",Nordwind GmbH,120.00\n");
            store->categories().setCategories({{sale[0], {}, categoryID(*store, "Income")}});
        }
        for (const int width : {1300, 1180, 1100, 1000, 900}) {
            SCOPED_TRACE((simple ? "simple at " : "advanced at ") + std::to_string(width));
            setSimple(simple);
            std::atomic<bool> release{false};
            QObject holder;
            holdReadLane(holder, release);
            auto page = std::make_unique<ReportsPage>([](std::int64_t) {});
            page->resize(width, 900);
            QSignalSpy loaded(page.get(), &ReportsPage::transactionsFinished);
            page->show();
            ASSERT_TRUE(waitFor([&] { return page->periodFields() && page->periodFields()->isVisible(); }, 30000));
            QApplication::processEvents();
            const auto place = [&] { return page->periodFields()->mapTo(page.get(), QPoint(0, 0)); };
            const bool segmentedFirst = page->periodFields()->picker()->segmented();
            const QPoint first = place();
            release = true;
            ASSERT_TRUE(loaded.wait(30000)) << "the report never came";
            if (!simple) {
                auto* books = page->shownReport()->findChild<LedgerProfitLossReport*>();
                ASSERT_TRUE(books);
                ASSERT_TRUE(waitFor([&] { return books->isLoaded(); }, 10000));
            }
            ASSERT_TRUE(waitFor([&] { return page->printButton() && page->printButton()->isVisible(); }, 10000));
            QApplication::processEvents();
            EXPECT_EQ(page->periodFields()->picker()->segmented(), segmentedFirst);
            EXPECT_EQ(place(), first) << "the bar moved from " << first.x() << "," << first.y() << " to " << place().x()
                                      << "," << place().y();
            // Print stands beside Export, not below it.
            ASSERT_TRUE(page->exportButton());
            const QRect print(page->printButton()->mapTo(page.get(), QPoint(0, 0)), page->printButton()->size());
            const QRect exporting(page->exportButton()->mapTo(page.get(), QPoint(0, 0)), page->exportButton()->size());
            EXPECT_EQ(print.center().y(), exporting.center().y());
            EXPECT_LT(print.right(), exporting.left());
        }
    }
}

TEST_F(ReportsPageTest, AStoredReportTheModeDoesNotOfferFallsBackToProfitAndLossAndSaysSo) {
    const struct {
        QString stored;
        bool simple;
        PayablesReport shown;
        QString announced; // empty: nothing is announced
        QString storedAfter;
    } cases[] = {
        {"Cash Flow", true, PayablesReport::profitLoss, "Switched to Profit & Loss. Cash Flow is in Advanced.",
         "Profit & Loss"},
        {"Ratios", true, PayablesReport::profitLoss, "Switched to Profit & Loss. Ratios is in Advanced.",
         "Profit & Loss"},
        {"Cash Flow", false, PayablesReport::cashFlow, "", "Cash Flow"},
        {"Aging", true, PayablesReport::aging, "", "Aging"},
        {"Balance sheet", true, PayablesReport::profitLoss, "", "Balance sheet"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        AppSettings::shared().setValue(PayablesReports::storageKey, c.stored);
        setSimple(c.simple);
        announce(nullptr, QString());
        auto page = openPage();
        EXPECT_EQ(page->report(), c.shown);
        EXPECT_EQ(lastAnnouncement(), c.announced);
        EXPECT_EQ(AppSettings::shared().value(PayablesReports::storageKey).toString(), c.storedAfter);
        EXPECT_EQ(page->picker()->selection(), PayablesReports::rawValue(c.shown));
    }
    // A change of mode while Trial Balance is shown moves back the same way.
    setSimple(false);
    auto page = openPage();
    page->choose(PayablesReport::trialBalance);
    setSimple(true);
    EXPECT_EQ(page->report(), PayablesReport::profitLoss);
    EXPECT_EQ(lastAnnouncement(), "Switched to Profit & Loss. Trial Balance is in Advanced.");
}

TEST_F(ReportsPageTest, TheUnpostedNoteCountsCategorisedBankLinesNotInTheBooksOnReportsOfTheBooks) {
    const std::vector<std::int64_t> ids = importLines(*store, "2026-02-03,Hausverwaltung Müller,-900.00\n"
                                                              "2026-02-11,Unknown shop,-7.00\n");
    store->categories().setCategories({{ids[0], {}, categoryID(*store, "Rent")}});
    const struct {
        PayablesReport report;
        bool simple;
        bool note;
    } cases[] = {
        {PayablesReport::balanceSheet, true, true}, {PayablesReport::trialBalance, false, true},
        {PayablesReport::cashFlow, false, true},    {PayablesReport::ratios, false, true},
        {PayablesReport::profitLoss, false, true},  {PayablesReport::profitLoss, true, false},
        {PayablesReport::byPayee, true, false},     {PayablesReport::taxYear, true, false},
        {PayablesReport::aging, true, false},
    };
    setSimple(false);
    auto page = openPage();
    EXPECT_EQ(page->unposted(), 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(PayablesReports::rawValue(c.report).toStdString() + (c.simple ? " simple" : " advanced"));
        setSimple(c.simple);
        page->choose(c.report);
        ASSERT_EQ(page->unpostedNote() != nullptr, c.note);
        if (!c.note) continue;
        EXPECT_TRUE(page->unpostedNote()->findChild<QLabel*>(QString(), Qt::FindChildrenRecursively));
        bool worded = false;
        for (auto* label : page->unpostedNote()->findChildren<QLabel*>())
            worded = worded || label->text() == "1 categorized transaction isn\u2019t in your books yet, so this "
                                                "report leaves it out. Post to Books on Transactions adds it. Receipts "
                                                "and bills count through the bank or card line that paid them.";
        EXPECT_TRUE(worded);
        auto* link = page->unpostedNote()->findChild<LedgerTabLink*>();
        ASSERT_TRUE(link);
        EXPECT_EQ(link->text(), "Go to Transactions");
    }

    // Posted, the line is in the books and the note goes at the next load.
    setSimple(false);
    page->choose(PayablesReport::balanceSheet);
    store->posting().postToBooks();
    QSignalSpy reloaded(page.get(), &ReportsPage::transactionsFinished);
    emit LibraryChanges::shared().changed(ledgerChanges);
    ASSERT_TRUE(reloaded.wait(60000));
    EXPECT_EQ(page->unposted(), 0);
    EXPECT_FALSE(page->unpostedNote());
}

TEST(ReportsBooks, OnlyCategorisedStatementLinesTheJournalLacksCount) {
    const auto row = [](std::string id, bool statement, bool categorised) {
        LedgerTransaction r;
        r.id = std::move(id);
        r.statement = statement;
        if (categorised) r.category = TransactionCategory{1, "Rent", "", ""};
        return r;
    };
    const std::vector<LedgerTransaction> rows = {row("a", true, true), row("b", false, true), row("c", true, false),
                                                 row("d", true, true)};
    EXPECT_EQ(ReportsBooks::unpostedCount(PackedTransactions(rows, "C"), {}), 2);
    EXPECT_EQ(ReportsBooks::unpostedCount(PackedTransactions(std::vector<LedgerTransaction>{}, "C"), {}), 0);
    // The packed rows hold the covered statement lines too, which never count.
    std::vector<LedgerTransaction> withCovered = rows;
    withCovered.push_back(row("e", true, true));
    withCovered.back().covered = CoveredLine{};
    EXPECT_EQ(ReportsBooks::unpostedCount(PackedTransactions(withCovered, "C"), {}), 2);
    EXPECT_EQ(PayablesReports::unpostedText(3),
              "3 categorized transactions aren\u2019t in your books yet, so this report leaves them out. Post to Books "
              "on Transactions adds them. Receipts and bills count through the bank or card line that paid them.");
}

TEST_F(ReportsPageTest, TheSimpleProfitAndLossFileIsByteForByte) {
    categorisedLines();
    auto page = openPage();
    page->setPeriod(at(2026, 1, 1), at(2026, 3, 31));
    // The period's sums are worked out off the GUI thread, the page waiting for them.
    EXPECT_FALSE(page->figuresSettled());
    ASSERT_TRUE(waitFor([&] { return page->figuresSettled(); }, 5000));
    ASSERT_TRUE(page->shownReport()->findChild<LedgerProfitLossCard*>());
    EXPECT_TRUE(page->printButton());
    QString suggested;
    const QByteArray bytes = exported(*page, &suggested);
    EXPECT_EQ(suggested, "profit-and-loss-2026-01-01-to-2026-03-31.csv");
    EXPECT_EQ(bytes, QStringLiteral("\uFEFF\"Section\",\"Category\",\"Amount\"\n"
                                    "\"Revenue\",\"Income\",\"2500.00\"\n"
                                    "\"Revenue\",\"Total Revenue\",\"2500.00\"\n"
                                    "\"Expenses\",\"Rent\",\"900.00\"\n"
                                    "\"Expenses\",\"Eating Out\",\"42.50\"\n"
                                    "\"Expenses\",\"Uncategorized\",\"7.00\"\n"
                                    "\"Expenses\",\"Total Expenses\",\"949.50\"\n"
                                    "\"\",\"Net Income\",\"1550.50\"")
                         .toUtf8());
}

TEST_F(ReportsPageTest, TheAdvancedProfitAndLossFileIsTheBooksByteForByte) {
    store->chart().renameAccount(byCode.at("6110"), "=Miete Müller");
    store->journal().postEntry("2026-02-01", "Sale", {{byCode.at("1000"), 75050, 0}, {byCode.at("4000"), 0, 75050}});
    store->journal().postEntry("2026-02-03", "Rent", {{byCode.at("6110"), 25000, 0}, {byCode.at("1000"), 0, 25000}});
    store->journal().postEntry("2026-04-03", "Later", {{byCode.at("6110"), 100, 0}, {byCode.at("1000"), 0, 100}});
    setSimple(false);
    auto page = openPage();
    page->setPeriod(at(2026, 1, 1), at(2026, 3, 31));
    // The books' statement prints from the bar beside Export; the report holds no print of its own.
    auto* books = page->shownReport()->findChild<LedgerProfitLossReport*>();
    ASSERT_TRUE(books);
    ASSERT_TRUE(waitFor([&] { return books->isLoaded() && page->printButton(); }, 5000));
    EXPECT_FALSE(books->findChild<PrintReportButton*>());
    QString suggested;
    const QByteArray bytes = exported(*page, &suggested);
    EXPECT_EQ(suggested, "profit-and-loss-2026-01-01-to-2026-03-31.csv");
    QString income;
    for (const LedgerAccount& account : store->chart().accounts())
        if (account.code == "4000") income = QString::fromStdString(account.name);
    EXPECT_EQ(bytes, QStringLiteral("\uFEFF\"Section\",\"Code\",\"Account\",\"Amount\"\n"
                                    "\"Revenue\",\"4000\",\"%1\",\"750.50\"\n"
                                    "\"Revenue\",\"\",\"Total Revenue\",\"750.50\"\n"
                                    "\"Expenses\",\"6110\",\"'=Miete Müller\",\"250.00\"\n"
                                    "\"Expenses\",\"\",\"Total Expenses\",\"250.00\"\n"
                                    "\"\",\"\",\"Net Income\",\"500.50\"")
                         .arg(income)
                         .toUtf8());
}

// The period typed into its two fields as a person types it, each field left by Tab: the report that
// follows the period keeps the bar's buttons the focus is moving onto, in both modes.
TEST_F(ReportsPageTest, TypingThePeriodAndLeavingEachFieldByTabKeepsTheBarWhole) {
    store->journal().postEntry("2026-02-01", "Sale", {{byCode.at("1000"), 75050, 0}, {byCode.at("4000"), 0, 75050}});
    categorisedLines();
    for (const bool simple : {false, true}) {
        SCOPED_TRACE(simple ? "simple" : "advanced");
        setSimple(simple);
        auto page = openPage();
        page->setPeriod(at(2026, 2, 1), at(2026, 2, 28));
        page->activateWindow();
        ASSERT_TRUE(waitFor([&] { return page->isActiveWindow(); }, 5000));
        ASSERT_TRUE(waitFor([&] { return page->printButton() && page->exportButton(); }, 10000));
        ReportPeriodFields* fields = page->periodFields();
        ASSERT_TRUE(fields);
        const struct {
            PayablesDateField* field;
            QDate typed;
        } steps[] = {{fields->startField(), QDate(2026, 1, 1)}, {fields->endField(), QDate(2026, 12, 31)}};
        for (const auto& step : steps) {
            QDateEdit* edit = step.field->field();
            edit->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(waitFor([&] { return edit->hasFocus(); }, 5000));
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(edit, edit->locale().toString(step.typed, edit->displayFormat()));
            QTest::keyClick(edit, Qt::Key_Tab);
            QApplication::processEvents();
        }
        EXPECT_EQ(fields->start().date(), QDate(2026, 1, 1));
        EXPECT_EQ(fields->end().date(), QDate(2026, 12, 31));
        // The focus went on to the bar's Print, which is still the page's.
        QWidget* focused = QApplication::focusWidget();
        ASSERT_TRUE(focused);
        EXPECT_EQ(focused, page->printButton()) << focused->metaObject()->className();
        ASSERT_TRUE(waitFor([&] { return page->printButton() && page->printButton()->isVisible(); }, 10000));
    }
}

// Over a period without revenue or expenses Export stays in its place, disabled and saying why, and
// nothing is offered for printing; a period with lines enables Export and brings Print, in both modes.
TEST_F(ReportsPageTest, ExportIsDisabledSayingWhyWhileThePeriodHasNoLines) {
    categorisedLines();
    store->journal().postEntry("2026-02-01", "Sale", {{byCode.at("1000"), 75050, 0}, {byCode.at("4000"), 0, 75050}});
    for (const bool simple : {true, false}) {
        SCOPED_TRACE(simple ? "simple" : "advanced");
        setSimple(simple);
        auto page = openPage();
        struct Case {
            QDateTime start, end;
            bool lines;
        };
        for (const Case& c :
             {Case{at(2019, 1, 1), at(2019, 12, 31), false}, Case{at(2026, 1, 1), at(2026, 3, 31), true},
              Case{at(2019, 1, 1), at(2019, 12, 31), false}}) {
            SCOPED_TRACE(c.start.date().year());
            page->setPeriod(c.start, c.end);
            const auto settled = [&] {
                if (simple) return page->figuresSettled();
                auto* books = page->shownReport()->findChild<LedgerProfitLossReport*>();
                return books && books->isLoaded() && books->statement() && books->statement()->empty != c.lines;
            };
            ASSERT_TRUE(waitFor(settled, 10000)) << "the period's report never came";
            ASSERT_TRUE(page->exportButton());
            EXPECT_EQ(page->exportButton()->isEnabled(), c.lines);
            const QString why = c.lines ? QStringLiteral("Save this report as a spreadsheet file (CSV)")
                                        : QStringLiteral("Nothing to export: no revenue or expenses for these dates");
            EXPECT_EQ(page->exportButton()->toolTip(), why);
            EXPECT_EQ(page->printButton() != nullptr, c.lines);
        }
    }
}

TEST_F(ReportsPageTest, ExportAndPrintWaitForTheRowsInSimpleModeAndTheInsightsGoBesideOrBelow) {
    categorisedLines();
    auto page = std::make_unique<ReportsPage>([](std::int64_t) {});
    page->resize(1300, 900);
    // A period with the lines, so that there is something to print and write once they are read.
    page->setPeriod(at(2026, 1, 1), at(2026, 3, 31));
    QSignalSpy loaded(page.get(), &ReportsPage::transactionsFinished);
    page->show();
    // Until the rows are read there is nothing to print or write.
    EXPECT_FALSE(page->exportButton());
    EXPECT_FALSE(page->printButton());
    ASSERT_TRUE(loaded.wait(60000));
    EXPECT_TRUE(page->exportButton());
    EXPECT_TRUE(page->printButton());

    ASSERT_TRUE(page->insightsCard());
    EXPECT_TRUE(page->isWide());
    EXPECT_EQ(page->insightsColumn()->width(), ReportsPage::insightsWidth);
    const QWidget* section = page->shownReport();
    EXPECT_GT(page->insightsColumn()->x(), section->width() / 2);
    page->resize(800, 900);
    ASSERT_TRUE(waitFor([&] { return !page->isWide(); }));
    ASSERT_TRUE(waitFor([&] { return page->insightsColumn()->width() == section->width(); }));
    EXPECT_EQ(page->insightsColumn()->x(), 0);

    // The facts follow the period: a year without lines gives none.
    page->setPeriod(at(2026, 1, 1), at(2026, 3, 31));
    ASSERT_TRUE(waitFor([&] { return !page->insightFacts().empty(); }, 5000));
    page->setPeriod(at(2019, 1, 1), at(2019, 12, 31));
    ASSERT_TRUE(waitFor([&] { return page->insightFacts().empty(); }, 5000));
    EXPECT_TRUE(page->insightsCard()->facts().empty());
}

// While the period's transactions are read for the insights' facts, the card says so, not that the
// period has no income or spending, and offers nothing; once they are in it shows what they give.
TEST_F(ReportsPageTest, TheInsightsCardSaysTheTransactionsAreReadWhileTheyAre) {
    categorisedLines();
    auto page = std::make_unique<ReportsPage>([](std::int64_t) {});
    page->resize(1300, 900);
    const auto said = [&] {
        QStringList texts;
        if (LedgerInsightsCard* card = page->insightsCard())
            for (QLabel* label : card->findChildren<QLabel*>())
                if (!label->text().isEmpty()) texts << label->text();
        return texts.join(QLatin1Char(' '));
    };
    const QString none = QStringLiteral("No income or spending in this period.");
    QSignalSpy facts(page.get(), &ReportsPage::factsMade);
    page->show();
    ASSERT_TRUE(facts.wait(10000));
    ASSERT_TRUE(waitFor([&] { return page->insightsCard() != nullptr; }, 5000));
    EXPECT_FALSE(page->insightsCard()->awaitingFacts());
    EXPECT_FALSE(said().contains(LedgerInsightsCard::readingText));

    // Another period: its facts are worked out off the GUI thread, and until they come back the card
    // says what it waits for, then that a year without lines has none.
    for (const auto& [start, end] :
         {std::pair{at(2019, 1, 1), at(2019, 12, 31)}, std::pair{at(2026, 1, 1), at(2026, 3, 31)}}) {
        page->setPeriod(start, end);
        EXPECT_TRUE(said().contains(LedgerInsightsCard::readingText)) << said().toStdString();
        EXPECT_FALSE(said().contains(none)) << said().toStdString();
        EXPECT_EQ(page->insightsCard()->headerButton(), nullptr);
        ASSERT_TRUE(facts.wait(10000));
        EXPECT_FALSE(said().contains(LedgerInsightsCard::readingText)) << said().toStdString();
    }
    page->setPeriod(at(2019, 1, 1), at(2019, 12, 31));
    ASSERT_TRUE(facts.wait(10000));
    EXPECT_TRUE(said().contains(none)) << said().toStdString();
}

TEST_F(ReportsPageTest, TheRegisterReportsShowTheSharedRowsAndKeepThemThroughAReload) {
    categorisedLines();
    auto page = openPage();
    page->choose(PayablesReport::byPayee);
    auto* payees = page->shownReport()->findChild<LedgerPayeeReport*>();
    ASSERT_TRUE(payees);
    QSignalSpy reloaded(page.get(), &ReportsPage::transactionsFinished);
    const int loads = page->completedLoads();
    emit LibraryChanges::shared().changed(ledgerChanges);
    // The old rows stay on screen while the new ones are read.
    EXPECT_EQ(page->shownReport()->findChild<LedgerPayeeReport*>(), payees);
    ASSERT_TRUE(reloaded.wait(60000));
    EXPECT_EQ(page->completedLoads(), loads + 1);
    EXPECT_EQ(page->shownReport()->findChild<LedgerPayeeReport*>(), payees);
    page->choose(PayablesReport::taxYear);
    EXPECT_TRUE(page->shownReport()->findChild<LedgerTaxYearReport*>());
}

// A bank file imported through the register's sheet: the register and the reports each show the
// new lines, from one packed copy of the rows that both hold.
TEST_F(ReportsPageTest, AfterABankImportTheRegisterAndTheReportsShareOneCopyOfTheNewRows) {
    categorisedLines();
    // The pages hear the import's commit as they do in the application.
    struct Following {
        const ImportStore& store;
        explicit Following(const ImportStore& s) : store(s) { LibraryChanges::shared().follow(store); }
        ~Following() { LibraryChanges::shared().stopFollowing(store); }
    } following(*store);
    QWidget window;
    new QVBoxLayout(&window);
    window.resize(1300, 900);
    auto* transactions = new TransactionsPage({}, TransactionsOpening{}, &window);
    auto* reports = new ReportsPage([](std::int64_t) {}, &window);
    window.layout()->addWidget(transactions);
    window.layout()->addWidget(reports);
    window.show();
    ASSERT_TRUE(waitFor([&] { return transactions->settled() && reports->transactionsLoaded(); }, 5000));
    ASSERT_EQ(transactions->loader()->rows().size(), 4u);
    EXPECT_EQ(reports->rows(), transactions->loader()->snapshot());

    const QString path = folder.filePath(QStringLiteral("checking.csv"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Date,Description,Amount\n2026-02-14,B\u00e4ckerei \u00d6zdemir,-3.20\n"
                   "2026-02-15,\u5496\u5561\u5e97,-5.00\n");
    }
    transactions->importCSV();
    auto* chooser = window.findChild<QFileDialog*>();
    ASSERT_TRUE(chooser);
    emit chooser->fileSelected(path);
    chooser->close();
    BankImportSheet* sheet = nullptr;
    ASSERT_TRUE(waitFor(
        [&] { return (sheet = window.findChild<BankImportSheet*>()) && sheet->loaded() && sheet->settled(); }, 10000));
    sheet->setIssuer(QStringLiteral("Credit Union"));
    ASSERT_TRUE(waitFor([&] { return sheet->importButton()->isEnabled(); }, 10000));
    const int loads = reports->completedLoads();
    sheet->importButton()->click();
    ASSERT_TRUE(waitFor(
        [&] {
            return transactions->settled() && transactions->loader()->rows().size() == 6 &&
                   reports->completedLoads() > loads && reports->transactionsLoaded() &&
                   reports->rows() == transactions->loader()->snapshot();
        },
        10000));
    const PackedTransactions& rows = *reports->rows();
    std::set<std::string> merchants;
    for (std::size_t i = 0; i < rows.size(); ++i) merchants.emplace(rows.merchant(i));
    EXPECT_TRUE(merchants.count("B\u00e4ckerei \u00d6zdemir"));
    EXPECT_TRUE(merchants.count("\u5496\u5561\u5e97"));
}

// The period's lines keep only where their rows stand in the shared rows, which hold the covered
// statement lines too: an opened line lists what a statement with copies would, in order and as
// written, before and after a reload.
TEST_F(ReportsPageTest, AnOpenedLineListsItsOwnRowsWhileTheStatementKeepsNoCopies) {
    using K = CardTransaction::Kind;
    savedCardStatement(*store, {cardLine("Shop", 900, K::purchase, "2024-03-05"),
                                cardLine("Caf\u00e9 Odeon", 300, K::purchase, "2024-03-06")});
    importLines(*store, "2024-03-03,SHOP,-9.00\n2024-03-08,B\u00e4ckerei \u00d6zdemir,-3.20\n"
                        "2024-03-09,\u5496\u5561\u5e97,-5.00\n2024-03-10,Zo\u00eb,-1.00\n");
    auto page = openPage();
    page->setPeriod(at(2024, 3, 1), at(2024, 3, 31));
    ASSERT_TRUE(waitFor([&] { return page->figuresSettled(); }, 5000));
    const PackedTransactions& packed = *page->rows();
    bool anyCovered = false;
    for (std::size_t i = 0; i < packed.size(); ++i) anyCovered |= packed.entry(i).has(PackedTransactions::covered);
    ASSERT_TRUE(anyCovered);
    ASSERT_TRUE(page->periodProfitLoss());
    for (const auto* section : {&page->periodProfitLoss()->revenue, &page->periodProfitLoss()->expenses})
        for (const LedgerProfitLoss::Line& line : *section) EXPECT_TRUE(line.transactions.empty()) << line.name;

    const QString key = LedgerProfitLossCard::lineKey(true, "Uncategorized");
    const auto shown = [&] {
        auto* card = page->shownReport()->findChild<LedgerProfitLossCard*>();
        if (!card) return QStringList{QStringLiteral("no card")};
        // Closed first, so the rows are made again from what the card holds.
        if (card->expanded() == key) card->toggle(key);
        card->toggle(key);
        const ProfitLossRows* rows = card->line(key) ? card->line(key)->transactionRows() : nullptr;
        QStringList out;
        for (int r = 0; rows && r < rows->model()->rowCount(); ++r)
            out << rows->model()->index(r, 1).data().toString() + QStringLiteral(" ") +
                       rows->model()->index(r, 2).data().toString() + QStringLiteral(" ") +
                       rows->model()->index(r, 4).data().toString();
        return out;
    };
    const auto copied = [&] {
        const LedgerProfitLoss full(page->rows()->uncovered(), "2024-03-01", "2024-03-31");
        QStringList out;
        for (const LedgerProfitLoss::Line& line : full.expenses)
            if (line.name == "Uncategorized")
                for (const LedgerTransaction& t : line.transactions)
                    out << payablesDisplayDate(QString::fromStdString(*ledgerReportDay(t))) + QStringLiteral(" ") +
                               QString::fromStdString(t.merchant) + QStringLiteral(" ") +
                               ledgerMoneyText(ProfitLossRows::shownCents(t, true), false);
        return out;
    };
    const QStringList before = shown();
    EXPECT_GE(before.size(), 3);
    EXPECT_EQ(before.filter(QStringLiteral("B\u00e4ckerei \u00d6zdemir")).size(), 1);
    EXPECT_EQ(before, copied());

    importLines(*store, "2024-03-02,\u00c9picerie \u00c5sa,-2.00\n");
    QSignalSpy reloaded(page.get(), &ReportsPage::transactionsFinished);
    emit LibraryChanges::shared().changed(ledgerChanges);
    // The card of the old rows still opens them while the new ones are read.
    EXPECT_EQ(shown(), before);
    ASSERT_TRUE(reloaded.wait(60000));
    const QStringList after = shown();
    EXPECT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(after, copied());
}

TEST_F(ReportsPageTest, TheBillsAreReadOnlyWhileAgingIsChosenAndAgainOnEachReturn) {
    auto page = openPage();
    QSignalSpy read(page.get(), &ReportsPage::billsFinished);
    EXPECT_FALSE(page->bills());
    page->choose(PayablesReport::aging);
    auto* aging = qobject_cast<PayablesAgingReport*>(page->shownReport());
    ASSERT_TRUE(aging);
    ASSERT_TRUE(read.wait(60000));
    ASSERT_TRUE(page->bills());
    page->choose(PayablesReport::balanceSheet);
    page->choose(PayablesReport::aging);
    ASSERT_TRUE(read.wait(60000));
    EXPECT_EQ(read.count(), 2);
}

TEST_F(ReportsPageTest, CashFlowTakesThePeriodFieldsAndTheDayedReportsShareOneAsOfDay) {
    setSimple(false);
    auto page = openPage();
    page->choose(PayablesReport::cashFlow);
    auto* flow = qobject_cast<PayablesCashFlow*>(page->shownReport());
    ASSERT_TRUE(flow);
    EXPECT_TRUE(flow->isAncestorOf(page->periodFields()));
    EXPECT_TRUE(waitFor([&] { return page->periodFields()->isVisible(); }));
    QSignalSpy loaded(flow, &PayablesCashFlow::loadFinished);
    page->setPeriod(at(2026, 1, 1), at(2026, 3, 31));
    ASSERT_TRUE(loaded.wait(60000));
    ASSERT_TRUE(flow->figures());
    // Back on Profit & Loss the same controls stand in its bar, showing the period.
    page->choose(PayablesReport::profitLoss);
    EXPECT_TRUE(page->shownReport()->isAncestorOf(page->periodFields()));
    EXPECT_EQ(page->periodFields()->picker()->selection(), "Custom");

    page->choose(PayablesReport::aging);
    auto* aging = qobject_cast<PayablesAgingReport*>(page->shownReport());
    ASSERT_TRUE(aging);
    aging->setAsOf(QDate(2025, 6, 30));
    page->choose(PayablesReport::balanceSheet);
    auto* sheet = qobject_cast<LedgerBalanceSheetReport*>(page->shownReport());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->asOf(), QDate(2025, 6, 30));
    sheet->setAsOf(QDate(2025, 12, 31));
    page->choose(PayablesReport::trialBalance);
    EXPECT_EQ(qobject_cast<LedgerTrialBalanceReport*>(page->shownReport())->asOf(), QDate(2025, 12, 31));
    page->choose(PayablesReport::ratios);
    EXPECT_TRUE(qobject_cast<PayablesRatios*>(page->shownReport()));
}

TEST_F(ReportsPageTest, ALockedLibraryFailsTheSharedReportsAndTryAgainReadsOnceMore) {
    categorisedLines();
    auto page = openPage();
    QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
    AppTasks::shared().closeLibrary();
    ASSERT_TRUE(closed.wait(60000));
    QSignalSpy finished(page.get(), &ReportsPage::transactionsFinished);
    emit LibraryChanges::shared().changed(ledgerChanges);
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(page->transactionsFailure(), std::optional<QString>("The library is locked."));
    auto* error = page->shownReport()->findChild<QueryError*>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->spokenText(), "Couldn\u2019t build the report. The library is locked.");
    EXPECT_FALSE(page->exportButton());
    EXPECT_FALSE(page->insightsColumn()->isVisible());
    page->choose(PayablesReport::byPayee);
    error = page->shownReport()->findChild<QueryError*>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->spokenText(), "Couldn\u2019t read the transactions. The library is locked.");

    // Try Again reads once more, and fails the same way while the library stays locked.
    error->retryButton()->click();
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_FALSE(page->transactionsLoaded());
    EXPECT_EQ(page->shownReport()->findChild<QueryError*>(), error);
}

} // namespace
} // namespace qor::test
