/*
 * Pins how tax documents and spending are assigned to a calendar year and what the resulting
 * figures look like in the CSV file, on paper and on screen. The plain tests call the year rules
 * directly; the figures fixture feeds one shared set of documents and transactions through the
 * calculation and compares exact file bytes; the last fixture drives the widgets against a stored
 * library. Home currency and appearance are process-wide, so tests that change them put them back.
 * Widget figures arrive asynchronously, so those tests wait for a signal or for settled() before
 * they look at a result.
 */
#include "appcore/LibraryChanges.h"
#include "appearance/AppStyle.h"
#include "guitesting/BooksPagesTestSupport.h"
#include "states/EmptyState.h"
#include "helpers/LedgerCSVExport.h"
#include "accounting/ledgerreports/LedgerReportTable.h"
#include "accounting/ledgerkit/LedgerTable.h"
#include "appcore/LedgerText.h"
#include "accounting/ledgerreports/LedgerTaxYear.h"
#include "states/LoadedView.h"
#include "accounting/ledgerkit/PayablesParts.h"
#include "accounting/ledgerkit/PopupSelect.h"
#include "guitesting/PrintedPages.h"
#include "states/QueryError.h"
#include "theme/Theme.h"
#include <testing/RegisterLibrary.h>

#include <store/core/ImportStatus.h>
#include <store/ImportStore.h>
#include <store/cards/EntityNameStore.h>

#include <QDate>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace qor {
namespace {

// Builds a row that counts as reportable unless a test changes it: saved, not marked as a
// duplicate, no currency. The id also goes into the file name, which is what the report prints
// when a document has no title, so id 4 without a title shows up as scan-4.pdf.
LibraryRow document(std::int64_t id, const std::optional<std::string>& title, const std::optional<std::string>& date,
                    const std::optional<std::string>& due = std::nullopt, const std::string& type = "tax_document") {
    LibraryRow row;
    row.id = id;
    row.name = "scan-" + std::to_string(id) + ".pdf";
    row.status = ImportStatus::saved;
    row.title = title;
    row.type = type;
    row.date = date;
    row.dueDate = due;
    return row;
}

// Builds one bank transaction with a process-wide counter in its id, so no two share an id. Cents
// stay positive for refunds too; the kind is what makes the figures subtract them. The date is the
// purchase day, and tests that need a later payment set paidDate themselves.
LedgerTransaction spending(const std::string& merchant, const std::string& day, std::int64_t cents,
                           const std::string& category, CardTransaction::Kind kind = CardTransaction::Kind::purchase) {
    static int next = 0;
    LedgerTransaction t;
    t.id = "import-" + std::to_string(++next);
    t.account = "Checking";
    t.merchant = merchant;
    t.date = day;
    t.cents = cents;
    t.kind = kind;
    t.type = kind == CardTransaction::Kind::refund    ? CardTransaction::BankType::refund
             : kind == CardTransaction::Kind::deposit ? CardTransaction::BankType::deposit
                                                      : CardTransaction::BankType::pos;
    t.bank = true;
    // The category id is derived from the name, so transactions with the same category text also
    // agree on the id without a lookup table. The remainder keeps it between 0 and 999, well
    // inside the signed type it is cast to.
    t.category = TransactionCategory{static_cast<std::int64_t>(std::hash<std::string>()(category) % 1000), category,
                                     "tag", "slate"};
    return t;
}

// Goes through the export's own text and file steps, so a comparison with lines() covers quoting,
// escaping, line breaks and the byte-order mark as well as the values.
QByteArray bytes(const QStringList& header, const QList<QStringList>& rows) {
    return csvFileData(csvText(header, rows));
}

// A file's bytes: the byte-order mark, then the lines without a final line break.
QByteArray lines(std::initializer_list<const char*> all) {
    QByteArrayList joined;
    for (const char* line : all) joined << QByteArray(line);
    return QByteArray("\xEF\xBB\xBF") + joined.join('\n');
}

// A year standing as its own word in the title wins over the dates. Without one, a document with a
// due date belongs to the year of its date, and one without a due date belongs to the year before
// if dated January to April. So 2025-04-30 gives 2024, 2025-05-01 gives 2025, and 2025-02-10 gives
// 2025 once it has a due date.
TEST(LedgerTaxYear, AStatementEarlyInTheYearReportsTheYearBeforeUnlessItIsDueOrItsTitleNamesAYear) {
    // The title cases fix what counts as a year: 12024 does not, because the digits belong to a
    // longer number, and of 2018-2019 the first is taken. The date cases show that a readable year
    // is enough: a bad or absent month just means the document is not early. With neither a title
    // year nor a readable date there is no year at all.
    const struct {
        std::optional<std::string> title, date, due;
        std::optional<int> year;
    } cases[] = {
        {"2024 Form W-2", "2025-01-28", std::nullopt, 2024},
        {"Form 1099-INT", "2025-02-10", std::nullopt, 2024}, // 1099 is no year
        {"Form 1099-INT", "2025-02-10", "2025-03-01", 2025},
        {"Form 1099-INT", "2025-04-30", std::nullopt, 2024},
        {"Form 1099-INT", "2025-05-01", std::nullopt, 2025},
        {"Lohnsteuerbescheinigung f\u00fcr 2023", "2025-01-10", std::nullopt, 2023},
        {"Bescheid \u00fcber 2019\u00e4", "2025-06-01", std::nullopt, 2025}, // no word of its own
        {"Invoice 12024", "2024-03-01", std::nullopt, 2023},
        {"Property tax 2018-2019", std::nullopt, std::nullopt, 2018},
        {std::nullopt, "2025-13-01", std::nullopt, 2025}, // month 13 is not early
        {std::nullopt, "2025-1x-01", std::nullopt, 2025},
        {std::nullopt, "2025", std::nullopt, 2025},
        {"Form 1098", std::nullopt, std::nullopt, std::nullopt},
        {"Form 1098", "abcd-01-02", std::nullopt, std::nullopt},
        {std::nullopt, "", std::nullopt, std::nullopt},
    };
    // The title and date are printed on failure because the cases share one check, and the two
    // years alone would not tell which case broke.
    for (const auto& c : cases)
        EXPECT_EQ(LedgerTaxYear::taxYear(document(1, c.title, c.date, c.due)), c.year)
            << c.title.value_or("-") << " " << c.date.value_or("-");
}

// Last year is offered even with no data, so the list is never empty here. The expected list is
// newest first, and 2025 appears once although it is both last year and the year of a transaction.
TEST(LedgerTaxYear, TheYearsOfferedAreLastYearAndThoseSomethingFallsIn) {
    EXPECT_EQ(LedgerTaxYear::availableYears({}, {}, 2026), std::vector<int>{2025});
    // Dated 2022 but paid in 2023, so it adds 2023 and not 2022: the payment day decides when
    // there is one.
    LedgerTransaction paidLater = spending("Hausverwaltung", "2022-12-28", 100, "Rent");
    paidLater.paidDate = "2023-01-03";
    LedgerTransaction undated = spending("Kiosk", "", 100, "Other");
    undated.date.reset();
    // The first row adds 2019 through its title, not 2020 from its date. The receipt adds nothing
    // because it is not a tax document, which is why 2021 is absent from the result, and the last
    // row has nothing to take a year from.
    const std::vector<LibraryRow> rows = {document(1, "2019 Form W-2", "2020-01-30"),
                                          document(2, std::nullopt, "2021-06-01", std::nullopt, "receipt"),
                                          document(3, std::nullopt, std::nullopt)};
    EXPECT_EQ(
        LedgerTaxYear::availableYears(rows, {paidLater, undated, spending("Kiosk", "2025-02-01", 1, "Other")}, 2026),
        (std::vector<int>{2025, 2023, 2019}));
}

TEST(LedgerTaxYear, OnlyReadSavedHomeCurrencyOriginalsAreReportable) {
    HomeCurrency::setCachedCode(std::string("USD"));
    // Five copies of one acceptable row, renumbered 1 to 5, so that the single field changed below
    // is the sole reason a row is dropped. Row 1 has no currency and is kept, which shows that an
    // absent currency counts as the home one; row 5 names the home currency outright.
    std::vector<LibraryRow> rows(5, document(0, "2024 Form W-2", "2025-01-20"));
    for (std::int64_t i = 0; i < 5; ++i) rows[static_cast<std::size_t>(i)].id = i + 1;
    rows[1].status = ImportStatus::reading;
    rows[2].duplicateOf = 1;
    rows[3].currency = "EUR";
    rows[4].currency = "USD";
    std::vector<std::int64_t> kept;
    for (const LibraryRow& row : LedgerTaxYear::reportable(rows)) kept.push_back(row.id);
    EXPECT_EQ(kept, (std::vector<std::int64_t>{1, 5}));
    // The cached code outlives the test, so it is cleared for those that follow. The checks above
    // are EXPECTs, which do not return early, so a failed one still gets here.
    HomeCurrency::setCachedCode(std::nullopt);
}

// Holds the home currency at a fixed code around each test. Clearing it in TearDown rather than in
// the test body matters because a failed ASSERT leaves the body early, while TearDown still runs.
class LedgerTaxYearFigures : public ::testing::Test {
protected:
    void SetUp() override {
        test::app();
        HomeCurrency::setCachedCode(std::string("USD"));
    }
    void TearDown() override { HomeCurrency::setCachedCode(std::nullopt); }

    // For 2024 the report should pick ids 3 to 7: 3 and 6 by title, 7 because a due date keeps it
    // in its own year, 4 and 5 because they are dated February 2025 without one. Id 8 falls in
    // 2023, id 10 in 2025, and id 9 is a receipt. The rows are deliberately out of order so that
    // the sorting is tested: undated first, then by date, with 4 ahead of 5 on their shared day.
    static std::vector<LibraryRow> documents() {
        LibraryRow wages = document(3, "2024 Form W-2", "2025-01-28");
        wages.issuer = "Acme GmbH";
        wages.totalCents = 8512300;
        LibraryRow interest = document(5, "Form 1099-INT", "2025-02-10");
        interest.totalCents = 4210;
        LibraryRow untitled = document(4, std::nullopt, "2025-02-10");
        untitled.totalCents = 1;
        LibraryRow undated = document(6, "Grundsteuerbescheid 2024", std::nullopt);
        LibraryRow bill = document(7, "Property tax bill", "2024-03-01", "2024-04-15");
        bill.totalCents = 81250;
        LibraryRow dueLater = document(10, "Form 1099-INT", "2025-02-10", "2025-03-01");
        dueLater.totalCents = -2000;
        return {dueLater, wages,   bill,     document(8, "Form 1099-INT", "2024-02-10"),
                interest, undated, untitled, document(9, std::nullopt, "2024-05-05", std::nullopt, "receipt")};
    }

    // The 2024 spending is 95000 rent, 14077 groceries (4523 + 10077 - 523), 12000 utilities and
    // 100 other, 121177 cents in all. The rent counts because it was paid in January 2024; the
    // deposit and the transfer are left out. The 2025 purchase must stay last, because a test
    // removes it with pop_back() to get data for a single year.
    static std::vector<LedgerTransaction> transactions() {
        LedgerTransaction rent = spending("Hausverwaltung Schmidt", "2023-12-28", 95000, "Rent");
        rent.paidDate = "2024-01-03";
        return {spending("Whole Foods Market", "2024-03-02", 4523, "Groceries"),
                spending("WHOLE FOODS MARKET #1042", "2024-07-19", 10077, "Groceries"),
                spending("Whole Foods Market", "2024-08-01", 523, "Groceries", CardTransaction::Kind::refund),
                spending("Stadtwerke M\u00fcnchen", "2024-11-30", 12000, "Utilities"),
                spending("=cmd|' /C calc'!A0", "2024-05-05", 100, "Other"),
                spending("Payroll", "2024-06-30", 500000, "Income", CardTransaction::Kind::deposit),
                spending("Savings", "2024-06-30", 70000, "Transfer"),
                rent,
                spending("Whole Foods Market", "2025-01-05", 999, "Groceries")};
    }

    // No name groups are supplied, yet the two spellings of the grocery payee, one in capitals
    // with a store number, still come out as one. That joining does not depend on recorded groups.
    static EntityResolver noGroups() { return EntityResolver({}, {}, {}); }
};

// Spending rows run from the largest amount to the smallest, and both sections end in the same
// total because they split the same transactions. A name beginning with an equals sign gets a
// leading apostrophe, so a spreadsheet reads it as text and not as a formula. The line with the
// umlaut is an ordinary literal because raw strings do not process the escapes for its two UTF-8
// bytes.
TEST_F(LedgerTaxYearFigures, TheCalendarYearFileHoldsTheDocumentsAndBothSpendingSections) {
    const LedgerTaxYear year(documents(), transactions(), 2024, noGroups());
    EXPECT_EQ(year.fileName(), QStringLiteral("calendar-year-2024.csv"));
    EXPECT_EQ(
        bytes(LedgerTaxYear::csvHeader(), year.csvRows()),
        lines(
            {R"("Section","Name","Date","Amount")", R"("Tax Documents","Grundsteuerbescheid 2024","","")",
             R"("Tax Documents","Property tax bill","2024-03-01","812.50")",
             R"("Tax Documents","2024 Form W-2","2025-01-28","85123.00")",
             R"("Tax Documents","scan-4.pdf","2025-02-10","0.01")",
             R"("Tax Documents","Form 1099-INT","2025-02-10","42.10")", R"("Spending by Category","Rent","","950.00")",
             R"("Spending by Category","Groceries","","140.77")", R"("Spending by Category","Utilities","","120.00")",
             R"("Spending by Category","Other","","1.00")", R"("Spending by Category","Total","","1211.77")",
             R"("Spending by Payee","Hausverwaltung Schmidt","","950.00")",
             R"("Spending by Payee","Whole Foods Market","","140.77")",
             "\"Spending by Payee\",\"Stadtwerke M\xC3\xBCnchen\",\"\",\"120.00\"",
             R"("Spending by Payee","'=cmd|' /C calc'!A0","","1.00")", R"("Spending by Payee","Total","","1211.77")"}));

    // The same input for the following year yields the document with a due date and the one
    // January purchase. Its negative amount is written as a plain number, without the apostrophe.
    const LedgerTaxYear next(documents(), transactions(), 2025, noGroups());
    EXPECT_EQ(next.fileName(), QStringLiteral("calendar-year-2025.csv"));
    EXPECT_EQ(
        bytes(LedgerTaxYear::csvHeader(), next.csvRows()),
        lines({R"("Section","Name","Date","Amount")", R"("Tax Documents","Form 1099-INT","2025-02-10","-20.00")",
               R"("Spending by Category","Groceries","","9.99")", R"("Spending by Category","Total","","9.99")",
               R"("Spending by Payee","Whole Foods Market","","9.99")", R"("Spending by Payee","Total","","9.99")"}));
}

TEST_F(LedgerTaxYearFigures, AnEmptyYearWritesTheHeaderAndTwoZeroTotals) {
    const LedgerTaxYear year({}, {}, 2025, noGroups());
    EXPECT_TRUE(year.documents.empty());
    EXPECT_TRUE(year.payees.rows.empty());
    EXPECT_EQ(bytes(LedgerTaxYear::csvHeader(), year.csvRows()),
              lines({R"("Section","Name","Date","Amount")", R"("Spending by Category","Total","","0.00")",
                     R"("Spending by Payee","Total","","0.00")"}));
}

// 1000 spent less 4000 refunded is -3000 cents. The sign has to survive in the category, the payee
// and both totals, and a net refund must not drop the row.
TEST_F(LedgerTaxYearFigures, ARefundLargerThanTheSpendingShowsItsMinusSign) {
    const LedgerTaxYear year({},
                             {spending("Baumarkt", "2024-02-01", 1000, "Home"),
                              spending("Baumarkt", "2024-02-09", 4000, "Home", CardTransaction::Kind::refund)},
                             2024, noGroups());
    EXPECT_EQ(bytes(LedgerTaxYear::csvHeader(), year.csvRows()),
              lines({R"("Section","Name","Date","Amount")", R"("Spending by Category","Home","","-30.00")",
                     R"("Spending by Category","Total","","-30.00")", R"("Spending by Payee","Baumarkt","","-30.00")",
                     R"("Spending by Payee","Total","","-30.00")"}));
}

// Cents are added in signed 64-bit numbers, where overflow is undefined behaviour in C++, so the
// sums have to detect it and throw. Here both amounts share a category, so the overflow already
// happens while the figures are being built.
TEST_F(LedgerTaxYearFigures, SumsBeyondSixtyFourBitsFailRatherThanWrap) {
    const std::int64_t most = std::numeric_limits<std::int64_t>::max();
    EXPECT_THROW(LedgerTaxYear({}, {spending("A", "2024-01-01", most, "Home"), spending("B", "2024-01-02", 1, "Home")},
                               2024, noGroups()),
                 std::exception);
    // With a category and a payee apiece, the single sums fit and construction succeeds. The
    // overflow appears when csvRows() adds them up for the total, so callers must expect that call
    // to throw too.
    const LedgerTaxYear apart({}, {spending("A", "2024-01-01", most, "Home"), spending("B", "2024-01-02", 1, "Rent")},
                              2024, noGroups());
    EXPECT_THROW(apart.csvRows(), std::exception);
}

// One report is given one year, then two, then none. A single year has no Total column since it
// would repeat the year's own; two years add one; with no transactions the Total column stands
// alone and the total row reads 0.00.
TEST_F(LedgerTaxYearFigures, ThePayeeFileHasAColumnPerYearAndATotalOnlyOverTwoOrMore) {
    std::vector<LedgerTransaction> oneYear = transactions();
    // Drops the 2025 purchase, leaving 2024 as the one year.
    oneYear.pop_back();
    LedgerPayeeReport report(oneYear);
    // The grid is worked out off the GUI thread.
    EXPECT_FALSE(report.settled());
    ASSERT_TRUE(test::waitFor([&] { return report.settled(); }, 5000));
    ASSERT_TRUE(report.shownGrid());
    EXPECT_EQ(
        bytes(LedgerPayeeReport::csvHeader(*report.shownGrid()), csvRowsOf(report.shownGrid()->csvRows())),
        lines({R"("Payee","2024")", R"("Hausverwaltung Schmidt","950.00")", R"("Whole Foods Market","140.77")",
               "\"Stadtwerke M\xC3\xBCnchen\",\"120.00\"", R"("'=cmd|' /C calc'!A0","1.00")", R"("Total","1211.77")"}));

    // The grocery payee now totals 14077 + 999 = 15076 cents, and payees without spending in 2025
    // get 0.00 rather than an empty cell. The wait has to be repeated after new transactions,
    // because the grid is worked out again in the background.
    report.setTransactions(transactions());
    ASSERT_TRUE(test::waitFor([&] { return report.settled(); }, 5000));
    EXPECT_EQ(bytes(LedgerPayeeReport::csvHeader(*report.shownGrid()), csvRowsOf(report.shownGrid()->csvRows())),
              lines({R"("Payee","2024","2025","Total")", R"("Hausverwaltung Schmidt","950.00","0.00","950.00")",
                     R"("Whole Foods Market","140.77","9.99","150.76")",
                     "\"Stadtwerke M\xC3\xBCnchen\",\"120.00\",\"0.00\",\"120.00\"",
                     R"("'=cmd|' /C calc'!A0","1.00","0.00","1.00")", R"("Total","1211.77","9.99","1221.76")"}));

    report.setTransactions(std::vector<LedgerTransaction>{});
    ASSERT_TRUE(test::waitFor([&] { return report.settled(); }, 5000));
    EXPECT_EQ(bytes(LedgerPayeeReport::csvHeader(*report.shownGrid()), csvRowsOf(report.shownGrid()->csvRows())),
              lines({R"("Payee","Total")", R"("Total","0.00")"}));
}

// Seven years are too many columns for the page, so paper shows the last three, while the grid
// behind the screen and the file keeps its eight columns: seven years and the total.
TEST_F(LedgerTaxYearFigures, OnPaperTheTablesKeepTheLatestYearsAndTheTotalAndSayWhatIsLeftOut) {
    std::vector<LedgerTransaction> years;
    for (int year = 2019; year <= 2025; ++year)
        years.push_back(spending("Hausverwaltung Schmidt", std::to_string(year) + "-01-03", 95000, "Rent"));
    LedgerPayeeReport report(years);
    ASSERT_TRUE(test::waitFor([&] { return report.settled(); }, 5000));
    const PaperReport paper = report.paper();
    ASSERT_EQ(paper.blocks.size(), 3u);
    QStringList titles;
    for (const PaperColumn& column : paper.blocks[1].columns) titles << column.title;
    EXPECT_EQ(titles, (QStringList{"Payee", "2023", "2024", "2025", "Total"}));
    // The total still covers all seven years, 7 x 95000 = 665000 cents, not the 285000 of the
    // three columns printed. That is why the note about the years left out is needed.
    EXPECT_EQ(paper.blocks[1].rows[0].cells.last(), ledgerMoneyText(665000, false));
    EXPECT_TRUE(paper.blocks[2].text.startsWith("Earlier years are left out here"));
    EXPECT_EQ(report.shownGrid()->columns.size(), 8u) << "the screen and the file keep every year";
}

// On a real library.

TEST_F(LedgerTaxYearFigures, PrintedFromADarkScreenThePayeePageIsStillLight) {
    std::vector<LedgerTransaction> years;
    for (int year = 2019; year <= 2025; ++year)
        years.push_back(spending("Hausverwaltung Schmidt", std::to_string(year) + "-01-03", 95000, "Rent"));
    // Dark is set before the report is built and stays on until the PDF is written, so neither the
    // widget nor the printing gets a light appearance to borrow from.
    AppAppearances::apply(AppAppearance::dark);
    LedgerPayeeReport report(years);
    ASSERT_TRUE(test::waitFor([&] { return report.settled(); }, 5000));
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("payees.pdf"));
    const bool written = writePaperPdf(pdf, report.paper());
    // Light goes back on before the result is checked, so a failed write does not leave later
    // tests running in the dark appearance.
    AppAppearances::apply(AppAppearance::light);
    ASSERT_TRUE(written);
    // The limit is above zero because the text on a light page is dark as well.
    EXPECT_LT(test::darkShare(pdf, folder.filePath(QStringLiteral("payees"))), 0.08);
}

class LedgerTaxYearReportTest : public test::BooksPageTest {
protected:
    // Stores a card in the test's library and returns its id, which the tests compare with what
    // the report lists or opens. The issuer is fixed, and the checks on the issuer column rely on
    // it.
    std::int64_t taxDocument(const std::string& name, const std::string& title, const std::string& date,
                             std::int64_t cents, const std::optional<std::string>& due = std::nullopt,
                             const std::optional<std::string>& currency = std::nullopt) {
        DocumentCard card = DocumentCard::blank();
        card.type = DocumentKind::taxDocument;
        card.title = title;
        card.issuer = "Ally Bank";
        card.date = CardDay::fromText(date);
        card.dueDate = CardDay::fromText(due);
        card.totalCents = cents;
        card.currency = currency;
        return test::savedCard(*store, name, card);
    }

    static QString cell(LedgerTable* table, int row, int column) {
        return table->model()->index(row, column).data().toString();
    }

    // Picks a year through the menu action, the way a user would, instead of calling setYear().
    // The return ends the search at the first match, so FAIL is reached when no option has that
    // text. Both ASSERT and FAIL leave just this helper; the calling test carries on.
    static void chooseYear(LedgerTaxYearReport& report, const QString& year) {
        auto* picker = report.findChild<PopupSelect*>(QStringLiteral("taxYear.year"));
        ASSERT_NE(picker, nullptr);
        for (QAction* action : picker->options()->actions())
            if (action->text() == year) return action->trigger();
        FAIL() << "no option " << year.toStdString();
    }
};

TEST_F(LedgerTaxYearReportTest, ListsTheYearsDocumentsOpensThemAndSwitchesYearsWithoutReadingAgain) {
    // The report opens on last year by the real clock, so the dates are built from today's instead
    // of being fixed.
    const int last = QDate::currentDate().year() - 1;
    const std::string lastText = std::to_string(last), thisText = std::to_string(last + 1);
    const std::int64_t interest = taxDocument("1099-int.pdf", "Form 1099-INT", thisText + "-02-10", 4210);
    // Same day as the interest form, but the due date moves it to this year. The next document is
    // early and would fall in last year, but its foreign currency keeps it out, so each year ends
    // up with exactly one.
    const std::int64_t bill =
        taxDocument("tax-bill.pdf", "Property tax bill", thisText + "-02-10", 81250, thisText + "-03-31");
    taxDocument("lohn.pdf", "Lohnsteuerbescheinigung", thisText + "-01-31", 100, std::nullopt, "EUR");
    std::vector<std::int64_t> opened;
    QWidget window;
    // The window owns the report and deletes it. The callback captures the list of opened ids by
    // reference, which works because that list is declared before the window and so is destroyed
    // after it.
    auto* report = new LedgerTaxYearReport(
        {spending("Whole Foods Market", thisText + "-01-05", 999, "Groceries")},
        [&](std::int64_t id) { opened.push_back(id); }, &window);
    window.resize(900, 1200);
    window.show();
    // Attached after show(), so the test counts on loadFinished coming later, from the event loop,
    // and not from inside show().
    QSignalSpy loaded(report, &LedgerTaxYearReport::loadFinished);
    ASSERT_TRUE(loaded.wait(60000));
    ASSERT_TRUE(report->figures());
    EXPECT_EQ(report->year(), last);
    ASSERT_EQ(report->figures()->documents.size(), 1u);
    EXPECT_EQ(report->figures()->documents[0].id, interest);
    auto* table = report->findChild<QWidget*>(QStringLiteral("taxYear.documents"))->findChild<LedgerTable*>();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(cell(table, 0, 0), QStringLiteral("Form 1099-INT"));
    EXPECT_EQ(cell(table, 0, 1), QStringLiteral("Ally Bank"));
    EXPECT_EQ(cell(table, 0, 3), ledgerMoneyText(4210, false));
    EXPECT_EQ(table->model()->index(0, 0).data(Qt::ToolTipRole).toString(), QStringLiteral("Open Form 1099-INT"));
    // Item views take mouse events on their viewport, so the click goes there, at the centre of
    // the first cell.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(0, 0)).center());
    EXPECT_EQ(opened, std::vector<std::int64_t>{interest});
    EXPECT_NE(report->findChild<QPushButton*>(QStringLiteral("report.print")), nullptr);
    const PaperReport paper = LedgerTaxYearReport::paper(*report->figures());
    ASSERT_GE(paper.blocks.size(), 3u);
    EXPECT_EQ(
        paper.blocks[2].rows[0].cells,
        (QStringList{"Form 1099-INT", "Ally Bank", payablesDisplayDate(QString::fromStdString(thisText + "-02-10")),
                     ledgerMoneyText(4210, false)}));

    // The next year comes from what was read: the library may even be closed by now.
    QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
    AppTasks::shared().closeLibrary();
    ASSERT_TRUE(closed.wait(60000));
    chooseYear(*report, QString::fromStdString(thisText));
    // The chosen year changes at once, while its figures follow with the next loadFinished; year()
    // and figures()->year can therefore differ in between.
    EXPECT_EQ(report->year(), last + 1);
    ASSERT_TRUE(loaded.wait(60000)) << "the next year's figures";
    ASSERT_TRUE(report->figures());
    EXPECT_EQ(report->figures()->year, last + 1);
    ASSERT_EQ(report->figures()->documents.size(), 1u);
    EXPECT_EQ(report->figures()->documents[0].id, bill);
    EXPECT_EQ(report->figures()->payees.rows.size(), 1u);
    EXPECT_NE(report->findChild<QWidget*>(QStringLiteral("taxYear.documents")), nullptr);
    // A year switched away from before its figures came never shows.
    report->setYear(last);
    report->setYear(last + 1);
    ASSERT_TRUE(loaded.wait(60000));
    EXPECT_EQ(report->figures()->year, last + 1);

    // A library change now fails the read, and the report says so with a way to try again.
    emit LibraryChanges::shared().changed(ledgerChanges);
    ASSERT_TRUE(loaded.wait(60000));
    auto* failure = qobject_cast<QueryError*>(report->loadedView()->current());
    ASSERT_NE(failure, nullptr);
    EXPECT_TRUE(failure->spokenText().contains(QStringLiteral("Couldn\u2019t read the tax year")));
    EXPECT_NE(failure->retryButton(), nullptr);
    EXPECT_FALSE(report->figures());
    report->setTransactions({spending("Kiosk", thisText + "-03-01", 100, "Other")});
    EXPECT_EQ(report->loadedView()->current(), failure) << "new transactions don't hide a failed read";
}

TEST_F(LedgerTaxYearReportTest, TheExportWritesTheShownYearUnderItsName) {
    const int last = QDate::currentDate().year() - 1;
    taxDocument("w2.pdf", std::to_string(last) + " Form W-2", std::to_string(last + 1) + "-01-28", 8512300);
    QWidget window;
    auto* report = new LedgerTaxYearReport(std::vector<LedgerTransaction>{}, {}, &window);
    window.show();
    QSignalSpy loaded(report, &LedgerTaxYearReport::loadFinished);
    ASSERT_TRUE(loaded.wait(60000));
    EXPECT_NE(report->findChild<EmptyState*>(QStringLiteral("taxYear.spending.empty")), nullptr);
    auto* exporting = report->findChild<QPushButton*>(QStringLiteral("report.export"));
    ASSERT_NE(exporting, nullptr);
    // The file dialog does not block: click() returns and the dialog is then found as a child of
    // the report, where its suggested name can be checked.
    exporting->click();
    auto* panel = report->findChild<QFileDialog*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->selectedFiles().value(0).section('/', -1), QStringLiteral("calendar-year-%1.csv").arg(last));
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("year.csv"));
    panel->selectFile(path);
    // QFileDialog makes accept() protected, while QDialog has it public, so the call goes through
    // the base class and still reaches the override.
    static_cast<QDialog*>(panel)->accept();
    const QByteArray year = QByteArray::number(last);
    // The document line is put together at run time because its years depend on the clock. Its
    // constData() pointer refers to a temporary that lives until the end of the full expression,
    // by which time lines() has copied the bytes.
    EXPECT_EQ(test::exportedFile(path),
              lines({R"("Section","Name","Date","Amount")",
                     ("\"Tax Documents\",\"" + year + " Form W-2\",\"" + QByteArray::number(last + 1) +
                      "-01-28\",\"85123.00\"")
                         .constData(),
                     R"("Spending by Category","Total","","0.00")", R"("Spending by Payee","Total","","0.00")"}));
}

TEST_F(LedgerTaxYearReportTest, PayeesJoinOnceTheLibrarysNameGroupsAreRead) {
    // Recorded before the report exists, so the first read of the groups already finds the
    // decision that these two names belong together.
    store->entityNames().recordEntityDecision(
        EntityDecision::ordered(EntityName::key("Amazon Marketplace"), EntityName::key("AMZN Mktp US"), true));
    QWidget window;
    auto* report = new LedgerPayeeReport({spending("Amazon Marketplace", "2024-03-02", 2599, "Shopping"),
                                          spending("AMZN Mktp US", "2024-04-11", 1250, "Shopping")},
                                         &window);
    ASSERT_TRUE(test::waitFor([&] { return report->settled(); }, 5000));
    ASSERT_TRUE(report->shownGrid());
    EXPECT_EQ(report->shownGrid()->rows.size(), 2u) << "ungrouped until the groups are read";
    // Showing the report is what starts the read of the name groups, so the spy has to be in place
    // before show(). Afterwards the two payees are one, with 2599 + 1250 = 3849 cents.
    QSignalSpy read(report, &LedgerPayeeReport::resolverRead);
    window.show();
    ASSERT_TRUE(read.wait(60000));
    ASSERT_EQ(report->shownGrid()->rows.size(), 1u);
    EXPECT_EQ(report->shownGrid()->rows[0].cents, std::vector<std::int64_t>{3849});
    EXPECT_EQ(report->screenTable()->model()->rowCount(), 2) << "the payee and the total";
    EXPECT_EQ(report->shownGrid()->columns, std::vector<std::string>{"2024"});

    // Without the library the groups can't be read: the report stays, ungrouped, and says nothing.
    QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
    AppTasks::shared().closeLibrary();
    ASSERT_TRUE(closed.wait(60000));
    // Hiding and showing again triggers another read, this time without a library. The groups from
    // the earlier read are not kept: the payees split into two rows again, resolverRead is still
    // emitted, and the failure label stays hidden.
    window.hide();
    window.show();
    ASSERT_TRUE(read.wait(60000));
    EXPECT_EQ(report->shownGrid()->rows.size(), 2u);
    EXPECT_TRUE(report->findChild<QLabel*>(QStringLiteral("payeeReport.failure"))->isHidden());
    ASSERT_TRUE(report->screenTable()->grid());
    // The table on screen must have followed the regrouping too, and not still be showing the
    // joined grid.
    EXPECT_EQ(*report->screenTable()->grid(), *report->shownGrid());
}

} // namespace
} // namespace qor
