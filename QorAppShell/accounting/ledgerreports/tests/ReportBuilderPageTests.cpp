// The report builder on a real library: one load, settings that recompute without the library,
// reports saved, replaced by a name in another case, opened, damaged and deleted, and the CSV
// files byte for byte.

#include "appearance/Announce.h"
#include "appcore/LibraryChanges.h"
#include "guitesting/BooksPagesTestSupport.h"
#include "accounting/ledgerreports/LedgerReportTable.h"
#include "states/LoadedView.h"
#include "sheets/NameSheet.h"
#include "accounting/ledgerkit/PayablesParts.h"
#include "accounting/ledgerkit/PopupSelect.h"
#include "states/QueryError.h"
#include "accounting/ledgerreports/ReportBuilderPage.h"

#include <bank/BankCSV.h>
#include <store/books/BankLineStore.h>
#include <store/books/JournalStore.h>
#include <store/books/BookRecordStore.h>
#include <store/money/CategoryStore.h>

#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

namespace qor {
namespace {

// Goes through the select's own menu actions, so a test takes the same path as a user's choice. A
// title that matches no entry triggers nothing, and the mistake then shows up as a timeout in the
// wait around the call.
void pick(PopupSelect* select, const QString& title) {
    for (QAction* item : select->options()->actions())
        if (item->text() == title) item->trigger();
}

// Compares the whole text, case included, so "Taxes" and "taxes" are different entries here. The
// tests call trigger() on the result directly, so the title has to be in the menu at that moment.
QAction* menuEntry(QMenu* menu, const QString& title) {
    for (QAction* item : menu->actions())
        if (item->text() == title) return item;
    return nullptr;
}

// Fixture that hosts the page in a real window over the library set up by the base class. The
// helpers pair each change with the page signal that reports its completion, because results
// arrive through the event loop.
class ReportBuilderPageTest : public test::BooksPageTest {
protected:
    void SetUp() override {
        BooksPageTest::SetUp();
        window = std::make_unique<QMainWindow>();
        window->resize(1300, 900);
    }
    void TearDown() override {
        // The window owns the page as its central widget, so this destroys the page while the base
        // fixture's state still exists. The base teardown has to come after it.
        window.reset();
        BooksPageTest::TearDown();
    }
    // Sales in January, rent in January and February, supplies in March 2025, a rent payment from
    // 2024 outside the period, and the bank lines of the register.
    void fill() {
        // Posts a balanced two-line entry: the debit account gets the cents in the first amount,
        // the credit account in the second. Amounts are whole cents, so 4599 appears as 45.99 in
        // the exported files.
        const auto post = [&](const char* day, const char* memo, const char* debit, const char* credit,
                              std::int64_t cents) {
            store->journal().postEntry(day, memo, {{byCode[debit], cents, 0}, {byCode[credit], 0, cents}});
        };
        post("2025-01-10", "Rechnung M\u00FCller GmbH", "1000", "4000", 500000);
        post("2025-01-31", "Miete Januar", "6110", "1000", 120000);
        post("2025-02-28", "Miete Februar", "6110", "1000", 120000);
        post("2025-03-15", "B\u00FCromaterial", "6140", "1000", 4599);
        post("2024-12-31", "Miete Dezember", "6110", "1000", 120000);
        // Columns 0, 1 and 2 are date, description and amount, and the lines belong to account
        // 1000. They create no journal entries here: the account report's figures come out without
        // the 420.00 and the 12.40.
        store->bankLines().importBankCSV("Date,Description,Amount\n"
                                         "2025-01-03,Handwerker M\u00FCller,-420.00\n"
                                         "2025-02-04,Kaffeer\u00F6sterei,-12.40\n",
                                         BankCSV::columns(0, 1, 2), byCode["1000"]);
        // Set after the import and written in lower case, while the imported description starts
        // with a capital. The other bank line gets no rule.
        store->categories().setMerchantRule("handwerker", category("Rent"));
    }
    // Looks the id up by exact name; 0 means that no category has that name.
    std::int64_t category(const std::string& name) {
        for (const TransactionCategory& c : store->categories().transactionCategories())
            if (c.name == name) return c.id;
        return 0;
    }
    ReportBuilderPage* showPage() {
        // Created without a parent; setCentralWidget below hands ownership to the window, so no
        // test deletes the page itself.
        auto* page = new ReportBuilderPage({});
        // The spy is connected before the window is shown, so the first grid can't slip past it.
        QSignalSpy shown(page, &ReportBuilderPage::gridShown);
        window->setCentralWidget(page);
        window->show();
        // EXPECT rather than ASSERT, since a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_TRUE(shown.wait(10000));
        return page;
    }
    // The first quarter of 2025 through the page's own range picker and date fields.
    static void firstQuarter(ReportBuilderPage* page) {
        // The picker and the two date fields are three separate changes, and a grid may be shown
        // in between. One signal is therefore not enough: the wait also asks for four columns,
        // January to March plus Total. The spy condition rules out a grid from before the call
        // that happened to have four columns.
        QSignalSpy shown(page, &ReportBuilderPage::gridShown);
        pick(page->controls()->rangePicker(), QStringLiteral("Custom"));
        page->controls()->startField()->setDate(QDate(2025, 1, 1));
        page->controls()->endField()->setDate(QDate(2025, 3, 31));
        ASSERT_TRUE(test::waitFor(
            [&] { return page->shownGrid() && page->shownGrid()->columns.size() == 4 && !shown.isEmpty(); }));
    }
    // QSignalSpy::wait counts only emissions that arrive while it runs, so this suits changes
    // whose grid is delivered later through the event loop. A failed ASSERT leaves just this
    // helper; the calling test continues with its next line.
    static void waitForGrid(ReportBuilderPage* page, const std::function<void()>& change) {
        QSignalSpy shown(page, &ReportBuilderPage::gridShown);
        change();
        ASSERT_TRUE(shown.wait(60000));
    }
    // Same pattern for changes to the list of saved reports: it returns once the page has
    // announced the new list, so store and page can be compared afterwards.
    static void waitForSaved(ReportBuilderPage* page, const std::function<void()>& change) {
        QSignalSpy saved(page, &ReportBuilderPage::savedChanged);
        change();
        ASSERT_TRUE(saved.wait(60000));
    }
    // Exports through the save panel into a file of the folder and gives its bytes.
    static QByteArray exported(ReportBuilderPage* page, const QTemporaryDir& folder, QString* suggested) {
        // A closed panel waiting for its deferred deletion would still be a child of the page, and
        // findChild below could return it instead of the new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // earlier panels
        EXPECT_TRUE(page->exportButton()->isEnabled());
        QTest::mouseClick(page->exportButton(), Qt::LeftButton);
        // The panel has to be open without blocking as soon as the click returns, otherwise this
        // line would not be reached. Without a panel the result is empty and the caller's byte
        // comparison fails.
        auto* panel = page->findChild<QFileDialog*>();
        if (!panel) return {};
        *suggested = QFileInfo(panel->selectedFiles().value(0)).fileName();
        // Keeps the name the page proposed and changes just the folder, so the caller can check
        // the proposal while the file lands in its temporary directory.
        const QString path = folder.filePath(*suggested);
        QFile::remove(path); // the panel would ask before replacing it
        panel->setDirectory(folder.path());
        panel->selectFile(path);
        // QFileDialog declares accept() protected, while it is public in QDialog. The cast makes
        // it callable, and virtual dispatch still runs the file dialog's version.
        static_cast<QDialog*>(panel)->accept();
        return test::exportedFile(path);
    }
    // Owns the page under test through the central widget; created in SetUp and released first in
    // TearDown.
    std::unique_ptr<QMainWindow> window;
};

// Builds the page by hand instead of through showPage(), because the first checks concern the
// state before the window is shown and a load has finished.
TEST_F(ReportBuilderPageTest, ExportIsOffUntilThereAreRowsAndAnEmptyReportSaysSo) {
    auto* page = new ReportBuilderPage({});
    window->setCentralWidget(page);
    EXPECT_FALSE(page->exportButton()->isEnabled()) << "nothing loaded yet";
    EXPECT_EQ(page->exportButton()->toolTip(), QStringLiteral("There are no rows to export."));
    // isVisibleTo(page) tells whether the widget would show if the page did, so it gives a
    // meaningful answer while the window is still hidden.
    EXPECT_FALSE(page->savedButton()->isVisibleTo(page)) << "no saved reports, no menu";
    EXPECT_FALSE(page->statusLine()->isVisibleTo(page));
    window->show();
    // An empty library still produces a grid, one without rows. A missing grid means that nothing
    // has been computed yet, which is a different state with the same export tooltip.
    ASSERT_TRUE(test::waitFor([&] { return page->shownGrid().has_value(); }, 10000));
    EXPECT_TRUE(page->shownGrid()->rows.empty()) << "an empty library";
    EXPECT_TRUE(page->table()->emptyState());
    EXPECT_FALSE(page->exportButton()->isEnabled());
    EXPECT_EQ(page->exportButton()->toolTip(), QStringLiteral("There are no rows to export."));
}

TEST_F(ReportBuilderPageTest, SettingsRecomputeFromTheLoadedBooksWithTheLibraryClosed) {
    fill();
    ReportBuilderPage* page = showPage();
    firstQuarter(page);
    EXPECT_EQ(page->shownGrid()->heading, "Account");
    // Accounts 4000, 6110 and 6140. Checking account 1000 takes part in each entry but is an
    // asset, a type that is off until its chip is clicked. The December 2024 rent lies before the
    // period.
    EXPECT_EQ(page->shownGrid()->rows.size(), 3u);
    EXPECT_TRUE(page->exportButton()->isEnabled());
    EXPECT_TRUE(page->exportButton()->toolTip().isEmpty());

    // No setting goes back to the library: with it closed every change still shows.
    QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
    AppTasks::shared().closeLibrary();
    // Closing finishes asynchronously; going on earlier could let a change still reach an open
    // library and prove nothing.
    ASSERT_TRUE(closed.wait(60000));
    waitForGrid(page, [&] { pick(page->controls()->rowsPicker(), QStringLiteral("Categories")); });
    EXPECT_EQ(page->shownGrid()->heading, "Category");
    std::vector<std::string> labels;
    for (const LedgerReportGrid::Row& row : page->shownGrid()->rows) labels.push_back(row.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Expense: Rent", "Expense: Uncategorized"}));
    waitForGrid(page, [&] { pick(page->controls()->columnsPicker(), QStringLiteral("Quarter")); });
    // A single period column gets no Total beside it, unlike the three months, which give four
    // columns.
    EXPECT_EQ(page->shownGrid()->columns, std::vector<std::string>{"2025 Q1"});
    waitForGrid(page, [&] { pick(page->controls()->rowsPicker(), QStringLiteral("Payees")); });
    EXPECT_EQ(page->shownGrid()->heading, "Payee");
    EXPECT_EQ(page->loadedView()->current(), page->table());

    // A load that fails now takes the table's place.
    QSignalSpy loaded(page, &ReportBuilderPage::loadFinished);
    // Announcing a ledger change makes the page load again, and with the library closed that load
    // fails. loadFinished is emitted for failed loads too, so the wait ends either way.
    emit LibraryChanges::shared().changed(ledgerChanges);
    ASSERT_TRUE(loaded.wait(60000));
    // qobject_cast gives null if the view still shows the table, which the next line turns into a
    // test failure.
    auto* failure = qobject_cast<QueryError*>(page->loadedView()->current());
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->spokenText().startsWith(QStringLiteral("Something went wrong. ")))
        << failure->spokenText().toStdString();
    // The books from the earlier load are still held, so a new grid is computed and gridShown
    // fires although the error panel covers the table.
    waitForGrid(page, [&] { pick(page->controls()->rowsPicker(), QStringLiteral("Accounts")); });
    EXPECT_EQ(page->loadedView()->current(), failure) << "the panel stays until a load succeeds";
}

TEST_F(ReportBuilderPageTest, CSVFilesByMonthAndWithAssetsAddedByteForByte) {
    fill();
    ReportBuilderPage* page = showPage();
    firstQuarter(page);
    QTemporaryDir folder;
    QString name;
    const QByteArray byMonth = exported(page, folder, &name);
    EXPECT_EQ(name, QStringLiteral("report-2025-01-01-to-2025-03-31.csv"));
    // The file starts with a UTF-8 byte order mark, quotes each field, and has no line break after
    // the last row. Income counts as positive and expenses as negative, so the Total row is the
    // result: January 5000.00 - 1200.00 = 3800.00, and the quarter 5000.00 - 2400.00 - 45.99 =
    // 2554.01.
    EXPECT_EQ(byMonth, QByteArray("\xEF\xBB\xBF"
                                  "\"Account\",\"2025-01\",\"2025-02\",\"2025-03\",\"Total\"\n"
                                  "\"4000 \xC2\xB7 Sales Revenue\",\"5000.00\",\"0.00\",\"0.00\",\"5000.00\"\n"
                                  "\"6110 \xC2\xB7 Rent - Business Property\",\"-1200.00\",\"-1200.00\",\"0.00\","
                                  "\"-2400.00\"\n"
                                  "\"6140 \xC2\xB7 Supplies\",\"0.00\",\"0.00\",\"-45.99\",\"-45.99\"\n"
                                  "\"Total\",\"3800.00\",\"-1200.00\",\"-45.99\",\"2554.01\""));

    // Adding assets changes the heading and brings in account 1000. Its row equals the former
    // Total row, since each posted entry has that account on its other side.
    waitForGrid(page, [&] { QTest::mouseClick(page->controls()->chip(AccountType::asset), Qt::LeftButton); });
    // The period is unchanged, so the proposed name is too, and exported() removes the first file
    // before writing this one.
    const QByteArray withAssets = exported(page, folder, &name);
    EXPECT_EQ(withAssets,
              QByteArray("\xEF\xBB\xBF"
                         "\"Account (change in the period)\",\"2025-01\",\"2025-02\",\"2025-03\",\"Total\"\n"
                         "\"1000 \xC2\xB7 Checking Account\",\"3800.00\",\"-1200.00\",\"-45.99\","
                         "\"2554.01\"\n"
                         "\"4000 \xC2\xB7 Sales Revenue\",\"5000.00\",\"0.00\",\"0.00\",\"5000.00\"\n"
                         "\"6110 \xC2\xB7 Rent - Business Property\",\"-1200.00\",\"-1200.00\",\"0.00\","
                         "\"-2400.00\"\n"
                         "\"6140 \xC2\xB7 Supplies\",\"0.00\",\"0.00\",\"-45.99\",\"-45.99\""))
        << "no total row once a balance sheet type takes part";

    // A custom period whose start lies after its end is exported under those days as they stand.
    page->settings().start = QDate(2025, 3, 31);
    page->settings().end = QDate(2025, 1, 1);
    // The name is derived from the spec alone, so the dates written straight into the settings are
    // enough and no new grid has to be awaited.
    EXPECT_EQ(ReportBuilderPage::exportFileName(page->currentSpec()),
              QStringLiteral("report-2025-03-31-to-2025-01-01.csv"));
}

TEST_F(ReportBuilderPageTest, ReportsAreSavedReplacedInAnyCaseOpenedAndDeletedByName) {
    fill();
    ReportBuilderPage* page = showPage();
    firstQuarter(page);

    QTest::mouseClick(page->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(page->naming());
    // The surrounding blanks and the line break must be gone from the stored name, which is
    // checked as plain "Taxes" below.
    page->nameSheet()->field()->setText(QStringLiteral("  Taxes \n"));
    waitForSaved(page, [&] { page->nameSheet()->save(); });
    EXPECT_FALSE(page->naming());
    ASSERT_EQ(store->bookRecords().savedReports().size(), 1u);
    EXPECT_EQ(store->bookRecords().savedReports()[0].name, "Taxes");
    // Parses the stored text back and compares it with the live settings, so a setting lost in
    // writing or reading would show up here.
    EXPECT_EQ(reportSpecFromText(store->bookRecords().savedReports()[0].spec), page->currentSpec());
    EXPECT_EQ(page->note(), QStringLiteral("Saved as \u201CTaxes\u201D."));
    EXPECT_EQ(page->updateButton()->text(), QStringLiteral("Update \u201CTaxes\u201D"));
    // The spoken form leaves out the quotation marks that the visible note has.
    EXPECT_EQ(lastAnnouncement(), QStringLiteral("Saved as Taxes"));
    EXPECT_TRUE(page->savedButton()->isVisibleTo(page));

    // The same name in lower case replaces the stored settings and keeps the stored name.
    waitForGrid(page, [&] { pick(page->controls()->columnsPicker(), QStringLiteral("Quarter")); });
    // Calls save() directly, without the name sheet. The columns were switched to quarters just
    // before, so the stored spec reveals whether it was really replaced.
    waitForSaved(page, [&] { page->save(QStringLiteral("taxes")); });
    ASSERT_EQ(page->savedReports().size(), 1u);
    EXPECT_EQ(page->savedReports()[0].name, "Taxes");
    EXPECT_EQ(reportSpecFromText(page->savedReports()[0].spec)->columns, LedgerReportChoices::Columns::quarter);
    // The page remembers the name as typed, while the store keeps "Taxes". The deletion further
    // down depends on this difference.
    EXPECT_EQ(page->loadedName(), QStringLiteral("taxes"));
    EXPECT_EQ(page->note(), QStringLiteral("Saved as \u201Ctaxes\u201D."));

    // A damaged one says so and changes nothing else.
    store->bookRecords().saveReport("Broken",
                                    R"({"rows":"accounts","types":[],"columns":"Month","start":"","end":""})");
    QSignalSpy loaded(page, &ReportBuilderPage::loadFinished);
    // The damaged report was written straight to the store, so the page learns of it only through
    // this reload; until then its menu has no "Broken" entry.
    emit LibraryChanges::shared().changed(ledgerChanges);
    ASSERT_TRUE(loaded.wait(60000));
    ASSERT_EQ(page->savedReports().size(), 2u);
    menuEntry(page->savedMenu(), QStringLiteral("Broken"))->trigger();
    EXPECT_EQ(page->note(), QStringLiteral("\u201CBroken\u201D can't be opened; its saved settings are damaged."));
    EXPECT_EQ(lastAnnouncement(), *page->note());
    EXPECT_EQ(page->loadedName(), QStringLiteral("taxes"));
    EXPECT_TRUE(page->updateButton()->isVisibleTo(page));
    // Still the quarter columns chosen earlier: the damaged text must be rejected as a whole
    // before any of it reaches the settings.
    EXPECT_EQ(page->settings().spec.columns, LedgerReportChoices::Columns::quarter);

    // Deleting "Taxes" while "taxes" is loaded leaves the status line; its update saves anew.
    ASSERT_TRUE(page->deleteMenu());
    // The menu lists the stored name, "Taxes". The page compares it with the loaded name "taxes"
    // case by case, finds them different, and so keeps its status line.
    menuEntry(page->deleteMenu(), QStringLiteral("Taxes"))->trigger();
    // The confirmation is looked up by object name right after the trigger, so it too has to open
    // without blocking.
    auto* confirmation = window->findChild<QMessageBox*>(QStringLiteral("report.deleteConfirmation"));
    ASSERT_TRUE(confirmation);
    EXPECT_EQ(confirmation->text(), QStringLiteral("Delete \u201CTaxes\u201D?"));
    EXPECT_EQ(confirmation->informativeText(), QStringLiteral("Only the saved settings go; your books don't change."));
    waitForSaved(page, [&] {
        QTest::mouseClick(confirmation->findChild<QPushButton*>(QStringLiteral("report.confirmDelete")),
                          Qt::LeftButton);
    });
    // "Broken" is the one left.
    ASSERT_EQ(page->savedReports().size(), 1u);
    EXPECT_EQ(page->loadedName(), QStringLiteral("taxes"));
    EXPECT_TRUE(page->statusLine()->isVisibleTo(page));
    // With "Taxes" gone there is no record to replace in any case, so the update creates a new one
    // under the loaded name, this time spelled "taxes".
    waitForSaved(page, [&] { QTest::mouseClick(page->updateButton(), Qt::LeftButton); });
    ASSERT_EQ(store->bookRecords().savedReports().size(), 2u);
    EXPECT_EQ(store->bookRecords().savedReports()[1].name, "taxes");

    // Opening a report takes its settings; a custom one keeps its stored days.
    waitForGrid(page, [&] {
        // Moves both rows and range away from the saved values, so the checks after opening can
        // pass only if the report brings them back.
        pick(page->controls()->rowsPicker(), QStringLiteral("Payees"));
        pick(page->controls()->rangePicker(), QStringLiteral("Last Year"));
    });
    waitForGrid(page, [&] { menuEntry(page->savedMenu(), QStringLiteral("taxes"))->trigger(); });
    EXPECT_EQ(page->settings().spec.rows, LedgerReportChoices::Rows::accounts);
    EXPECT_EQ(page->settings().range, QStringLiteral("custom"));
    EXPECT_EQ(page->settings().start, QDate(2025, 1, 1));
    EXPECT_EQ(page->settings().end, QDate(2025, 3, 31));
    EXPECT_EQ(page->statusText()->text(), QStringLiteral("Saved report: taxes"));
    EXPECT_EQ(page->shownGrid()->columns, std::vector<std::string>{"2025 Q1"});

    // Cancelling the confirmation keeps the report; deleting the loaded one ends the status line.
    menuEntry(page->deleteMenu(), QStringLiteral("taxes"))->trigger();
    confirmation = window->findChild<QMessageBox*>(QStringLiteral("report.deleteConfirmation"));
    ASSERT_TRUE(confirmation);
    confirmation->reject();
    // Clears the dismissed box; otherwise the next lookup by the same object name could find it
    // again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(store->bookRecords().savedReports().size(), 2u);
    menuEntry(page->deleteMenu(), QStringLiteral("taxes"))->trigger();
    confirmation = window->findChild<QMessageBox*>(QStringLiteral("report.deleteConfirmation"));
    ASSERT_TRUE(confirmation);
    waitForSaved(page, [&] {
        QTest::mouseClick(confirmation->findChild<QPushButton*>(QStringLiteral("report.confirmDelete")),
                          Qt::LeftButton);
    });
    // This time the deleted name and the loaded name are identical, so the page forgets the report
    // and its note along with it.
    EXPECT_FALSE(page->loadedName());
    EXPECT_FALSE(page->note());
    EXPECT_FALSE(page->statusLine()->isVisibleTo(page));
}

TEST_F(ReportBuilderPageTest, ASavedReportWithoutRangeOpensOnItsDaysAndAnUnknownKeyIsYearToDate) {
    ReportBuilderPage* page = showPage();
    // Opened from a value without storing it first. The text has its keys in another order, an
    // unknown key, a type listed twice and no range, and it still opens: the missing range becomes
    // "custom" and the duplicate type collapses in the set.
    page->openSaved({1, "Old",
                     R"({"end":"2024-06-30","start":"2024-02-30","columns":"Year","types":["asset","asset"],)"
                     R"("rows":"Accounts","extra":1})"});
    EXPECT_EQ(page->loadedName(), QStringLiteral("Old"));
    EXPECT_EQ(page->settings().range, QStringLiteral("custom"));
    // 30 February doesn't parse, so the start stays at the date the page had before, while the
    // valid end date is taken over.
    EXPECT_EQ(page->settings().start, QDate(QDate::currentDate().year(), 1, 1)) << "no such day keeps the date";
    EXPECT_EQ(page->settings().end, QDate(2024, 6, 30));
    EXPECT_EQ(page->settings().spec.types, (std::set<AccountType>{AccountType::asset}));

    page->openSaved({2, "Fiscal",
                     R"({"rows":"Payees","types":[],"columns":"Month","start":"2020-01-01",)"
                     R"("end":"2020-12-31","range":"fiscal"})"});
    // The unknown key is kept as it is instead of being replaced by a known one.
    EXPECT_EQ(page->settings().range, QStringLiteral("fiscal"));
    const LedgerReportChoices spec = page->currentSpec();
    // The stored days of 2020 are ignored because the range isn't custom; the start is worked out
    // anew as 1 January of the current year.
    EXPECT_EQ(spec.start, QDate(QDate::currentDate().year(), 1, 1).toString(Qt::ISODate).toStdString());
    EXPECT_EQ(spec.range, std::optional<std::string>("fiscal"));
}

TEST_F(ReportBuilderPageTest, ANarrowWindowKeepsTheLabelColumnAndScrollsTheMonths) {
    fill();
    ReportBuilderPage* page = showPage();
    window->resize(760, 900);
    waitForGrid(page, [&] {
        pick(page->controls()->rangePicker(), QStringLiteral("Custom"));
        page->controls()->startField()->setDate(QDate(2024, 1, 1));
        page->controls()->endField()->setDate(QDate(2025, 3, 31));
    });
    // January 2024 to March 2025 is 15 months, plus Total makes 16. The wait above may end on a
    // grid from between the three changes, so this polls for the final one.
    ASSERT_TRUE(test::waitFor([&] { return page->shownGrid()->columns.size() == 16; }));
    LedgerTable* labels = page->table()->labelView();
    LedgerTable* amounts = page->table()->amountView();
    QScrollBar* bar = amounts->horizontalScrollBar();
    // The scroll range is known only after layout, so a maximum above 0 is awaited before the
    // position is checked.
    ASSERT_TRUE(test::waitFor([&] { return bar->maximum() > 0; }));
    // The table opens scrolled to its right end, where the latest months and the total stand.
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(labels->width(), LedgerReportTable::labelWidth);
    // Labels and amounts are separate views, and just the amounts scroll. The label view's
    // position in the window is taken before scrolling to the far left and must be the same
    // afterwards.
    const QPoint at = labels->mapTo(window.get(), QPoint(0, 0));
    bar->setValue(0);
    EXPECT_EQ(labels->mapTo(window.get(), QPoint(0, 0)), at);
    EXPECT_LE(page->table()->mapTo(window.get(), QPoint(page->table()->width(), 0)).x(), 760);

    // The stacked settings give every picker its whole height, and the dates stand under the range.
    LedgerReportControls* controls = page->controls();
    ASSERT_TRUE(controls->stacked());
    for (PopupSelect* picker : {controls->rowsPicker(), controls->columnsPicker(), controls->rangePicker()})
        EXPECT_EQ(picker->height(), 40) << picker->objectName().toStdString();
    // Both rectangles are mapped into the coordinates of the controls, because the picker and the
    // dates row may have different parents and their own positions would not be comparable.
    const QRect range(controls->rangePicker()->mapTo(controls, QPoint(0, 0)), controls->rangePicker()->size());
    const QRect dates(controls->datesRow()->mapTo(controls, QPoint(0, 0)), controls->datesRow()->size());
    EXPECT_GE(dates.top(), range.bottom()) << "the dates overlap the range picker";
    EXPECT_LE(dates.bottom(), controls->height());
    // Distance from the lower edge of the dates row to the top of the table, both in page
    // coordinates. With the row ending at 180 and the table starting at 196 it is 16; a negative
    // value would mean that they overlap.
    const int gap = page->table()->mapTo(page, QPoint(0, 0)).y() -
                    controls->datesRow()->mapTo(page, QPoint(0, controls->datesRow()->height())).y();
    EXPECT_TRUE(gap >= 0 && gap <= 24) << "the dates stand " << gap << " pixels above the table";
}

} // namespace
} // namespace qor
