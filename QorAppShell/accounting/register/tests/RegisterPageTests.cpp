// The register page over a real library filled through the store: the header's select-all box,
// checks kept across pages and every matching row selected, a search asked while a page is still
// being worked out, sorts across pages, bulk categorising with undo, redo and the notice's Undo, a
// failed write, Post to Books twice, deleting imported rows with their custody event, a stale join
// and a locked library, the filter menus built when opened, and one look held for a page's parts
// while it is built.

#include "appearance/AppStyle.h"
#include "accounting/bankimport/BankImportSheet.h"
#include "accounting/register/LedgerCategoryPicker.h"
#include "accounting/register/LedgerRowCache.h"
#include "accounting/register/LedgerTransactionSheet.h"
#include "accounting/register/TransactionsDetail.h"
#include "states/QueryError.h"
#include "guitesting/MenuClicks.h"
#include "guitesting/OpenedLibraryTest.h"
#include <testing/RegisterLibrary.h>
#include "accounting/register/TransactionsPage.h"
#include "accounting/register/TransactionsTable.h"
#include "accounting/ledgerkit/LedgerTitle.h"
#include "theme/Theme.h"
#include "accounting/ledgerkit/tests/SymbolGap.h"
#include "appcore/LibraryChanges.h"
#include "appcore/UserMessage.h"
#include "controls/Checkbox.h"

#include <base/HomeCurrency.h>
#include <store/ImportStore.h>
#include <store/custody/CustodyStore.h>
#include <store/money/CategoryStore.h>
#include <store/books/BankLineStore.h>

#include <QAccessible>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QMessageBox>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QScopeGuard>

#include <chrono>
#include <filesystem>
#include <memory>
#include <semaphore>
#include <utility>

namespace qor::test {
namespace {

class RegisterPage : public OpenedLibraryTest {
protected:
    void SetUp() override {
        OpenedLibraryTest::SetUp();
        HomeCurrency::setCachedCode(std::string("USD"));
        lines = importLines(*store, "2024-03-05,Coffee,-4.50\n2024-03-06,Salary,2500.00\n2024-03-07,Rent,-900.00\n");
        window = std::make_unique<QWidget>();
        stack = new QUndoStack(window.get());
        new QVBoxLayout(window.get());
        window->resize(1300, 800);
    }
    void TearDown() override {
        window.reset();
        OpenedLibraryTest::TearDown();
    }
    TransactionsPage* show() {
        auto* page = new TransactionsPage({}, TransactionsOpening{}, window.get());
        window->layout()->addWidget(page);
        window->show();
        EXPECT_TRUE(waitFor(
            [&] { return page->loader()->phase() == TransactionsLoader::Phase::loaded && page->settled(); }, 60000));
        return page;
    }
    std::string id(std::size_t line) const { return "import-" + std::to_string(lines.at(line)); }
    std::int64_t categorised() {
        return count(*store, "SELECT count(*) FROM bank_imports WHERE category_id IS NOT NULL");
    }
    QString alertText() {
        QMessageBox* alert = nullptr;
        waitFor([&] { return (alert = window->findChild<QMessageBox*>("ledgerAlert")) != nullptr; });
        const QString text = alert ? alert->text() : QString();
        delete alert;
        return text;
    }

    std::vector<std::int64_t> lines;
    std::unique_ptr<QWidget> window;
    QUndoStack* stack = nullptr;
};

// What assistive technology meets of that name, walking down from the interface.
QAccessibleInterface* heard(QAccessibleInterface* at, const QString& name, int depth = 0) {
    if (!at || depth > 40) return nullptr;
    if (at->text(QAccessible::Name) == name && !at->state().invisible) return at;
    for (int i = 0; i < at->childCount(); ++i)
        if (QAccessibleInterface* found = heard(at->child(i), name, depth + 1)) return found;
    return nullptr;
}

// The register's lines and the help's popover keep the theme's colours across switches of
// appearance, whichever appearance they were made in.
TEST_F(RegisterPage, ItsSheetsTakeEachAppearance) {
    AppAppearances::apply(AppAppearance::light);
    TransactionsPage* page = show();
    TransactionsFilters backwards = page->filters();
    backwards.start = QStringLiteral("2024-03-07");
    backwards.end = QStringLiteral("2024-03-05");
    page->setFilters(backwards);
    auto* warning = page->findChild<QLabel*>(QStringLiteral("transactions.rangeWarning"));
    ASSERT_TRUE(waitFor([&] { return warning && warning->isVisible(); }, 60000)) << "no warning of the range";
    page->setFilters(TransactionsFilters{});
    auto* progress = page->findChild<QLabel*>(QStringLiteral("transactions.progress"));
    ASSERT_TRUE(waitFor([&] { return page->settled() && progress && progress->isVisible(); }, 60000))
        << "no progress line";
    LedgerHelp help(QStringLiteral("Money in and out."), window.get());
    help.click();
    ASSERT_TRUE(waitFor([&] { return help.showing(); }, 60000)) << "the help does not open";
    QFrame* popover = help.popover();
    int shot = 0;
    struct Case {
        const char* what;
        QWidget* widget;
        QColor (*tone)();
    };
    const Case cases[] = {
        {"the range's warning", warning, &Theme::destructive},
        {"the progress line", progress, &Theme::mutedForeground},
        {"the help's face", popover, &Theme::background},
        {"the help's outline", popover, &Theme::border},
    };
    for (const AppAppearance appearance : {AppAppearance::light, AppAppearance::dark, AppAppearance::light}) {
        AppAppearances::apply(appearance);
        const char* when = appearance == AppAppearance::dark ? "dark" : "light";
        for (const Case& c : cases)
            EXPECT_TRUE(waitFor([&] { return drawnIn(c.widget, c.tone(), 24); }, 60000))
                << when << ": " << c.what << " is not drawn in " << c.tone().name().toStdString() << "; its sheet is "
                << c.widget->styleSheet().toStdString();
        // The help's popover, for a person to look at, when QOR_SHOTS names a folder.
        if (const QString shots = qEnvironmentVariable("QOR_SHOTS"); !shots.isEmpty())
            popover->grab().save(shots + QStringLiteral("/help-%1-%2.png").arg(++shot).arg(QLatin1String(when)));
    }
}

// The header's select-all box is heard from the window down, and pressing it from there checks the page.
TEST_F(RegisterPage, TheHeadersSelectAllBoxIsReachedByAssistiveTechnology) {
    TransactionsPage* page = show();
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window.get());
    ASSERT_TRUE(root);
    QAccessibleInterface* box = heard(root, QStringLiteral("Select all on this page"));
    ASSERT_TRUE(box) << "the box is not in the window's accessible tree";
    EXPECT_EQ(box->object(), page->table()->headerBox());
    ASSERT_TRUE(box->actionInterface());
    box->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(waitFor([&] { return page->table()->headerBox()->look() == Checkbox::Look::ticked; }, 30000));
}

TEST_F(RegisterPage, BulkCategorisingUndoesRedoesAndTheNoticesUndoWritesBack) {
    TransactionsPage* page = show();
    const std::int64_t eatingOut = categoryID(*store, "Eating Out");
    page->selection().set({QString::fromStdString(id(0)), QString::fromStdString(id(2))});
    page->categorizeChecked({eatingOut, "Eating Out", "", ""});
    EXPECT_TRUE(page->selection().selected().empty());
    ASSERT_TRUE(waitFor([&] { return page->notice().has_value(); }, 60000));
    EXPECT_EQ(page->notice()->text, "Categorized 2 transactions as Eating Out.");
    EXPECT_EQ(categorised(), 2);
    ASSERT_EQ(stack->count(), 1);
    EXPECT_EQ(stack->undoText(), "Categorize 2");
    ASSERT_TRUE(waitFor([&] {
        const std::vector<LedgerTransaction> all = page->loader()->rows().transactions();
        return std::count_if(all.begin(), all.end(),
                             [](const LedgerTransaction& r) { return r.category.has_value(); }) == 2;
    }));

    stack->undo();
    ASSERT_TRUE(waitFor([&] { return categorised() == 0; }));
    EXPECT_FALSE(page->notice());
    stack->redo();
    ASSERT_TRUE(waitFor([&] { return categorised() == 2; }));

    // A second change over one row, then the notice's Undo with nothing left on the stack.
    page->selection().set({QString::fromStdString(id(1))});
    const std::int64_t income = categoryID(*store, "Income");
    page->categorizeChecked({income, "Income", "", ""});
    ASSERT_TRUE(waitFor([&] { return categorised() == 3 && page->notice().has_value(); }, 60000));
    EXPECT_EQ(page->notice()->text, "Categorized 1 transaction as Income.");
    stack->clear();
    page->undoFromNotice();
    ASSERT_TRUE(waitFor([&] { return categorised() == 2; }));
    EXPECT_FALSE(page->notice());
}

// In the application the library's change feed tells the page of its own write, and the page
// loads again: the notice and its Undo must outlast that load.
TEST_F(RegisterPage, TheBulkNoticeOutlastsTheLoadItsOwnWriteBrings) {
    LibraryChanges::shared().follow(*store);
    TransactionsPage* page = show();
    int loads = 0;
    QObject::connect(page->loader(), &TransactionsLoader::loaded, page, [&] { ++loads; });
    page->selection().set({QString::fromStdString(id(0)), QString::fromStdString(id(2))});
    page->categorizeChecked({categoryID(*store, "Eating Out"), "Eating Out", "", ""});
    const bool loaded = waitFor([&] { return loads >= 1 && categorised() == 2 && page->settled(); }, 60000);
    LibraryChanges::shared().stopFollowing(*store);
    ASSERT_TRUE(loaded) << "loads after the write: " << loads << ", categorised: " << categorised();
    ASSERT_TRUE(page->notice()) << "the notice went with the load";
    EXPECT_EQ(page->notice()->text, "Categorized 2 transactions as Eating Out.");
    page->undoFromNotice();
    EXPECT_TRUE(waitFor([&] { return categorised() == 0; })) << "categorised: " << categorised();
}

// Picked from the selection bar's own menu, as a person picks it: the bar that holds the menu is
// drawn again only once the menu is done with the click.
TEST_F(RegisterPage, CategorizeFromTheSelectionBarsMenuAppliesTheCategory) {
    TransactionsPage* page = show();
    page->table()->headerBox()->click();
    ASSERT_TRUE(waitFor([&] { return page->settled() && page->checked().rows.size() == 3; }, 60000));
    auto* categorize = page->findChild<QPushButton*>(QStringLiteral("transactions.categorizeChecked"));
    ASSERT_NE(categorize, nullptr);
    EXPECT_EQ(categorize->text(), QStringLiteral("Categorize 3"));
    ASSERT_TRUE(pickFromMenu(categorize, QStringLiteral("Eating Out")));
    ASSERT_TRUE(waitFor([&] { return page->notice().has_value(); }, 60000)) << "no notice after the pick";
    EXPECT_EQ(page->notice()->text, "Categorized 3 transactions as Eating Out.");
    EXPECT_EQ(categorised(), 3);
    EXPECT_TRUE(page->selection().selected().empty());
    EXPECT_EQ(page->findChild<QPushButton*>(QStringLiteral("transactions.categorizeChecked")), nullptr);

    // The bar's Clear, clicked as a person clicks it, empties the checks and the bar it sits in.
    page->table()->headerBox()->click();
    ASSERT_TRUE(waitFor([&] { return page->settled() && page->checked().rows.size() == 3; }, 60000));
    auto* clear = page->findChild<QPushButton*>(QStringLiteral("transactions.clearSelection"));
    ASSERT_NE(clear, nullptr);
    ASSERT_TRUE(waitFor([&] { return clear->isVisible(); }, 60000));
    clickThroughWindow(clear);
    EXPECT_TRUE(waitFor([&] { return page->selection().selected().empty() && page->checked().rows.empty(); }, 60000));
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("transactions.selectionBar"))->isVisible());
}

// A change of the checks that keeps the bar's controls sets their texts on the same controls; one
// that takes the checks away takes the bar.
TEST_F(RegisterPage, TheSelectionBarKeepsItsControlsWhileTheChecksChange) {
    TransactionsPage* page = show();
    TransactionsTable* table = page->table();
    const auto ctrlClick = [&](int row) {
        const QPointF at = table->visualRect(static_cast<QTableView*>(table)->model()->index(row, 2)).center();
        const QPointF global = table->viewport()->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::ControlModifier);
        QApplication::sendEvent(table->viewport(), &press);
        QApplication::sendEvent(table->viewport(), &release);
    };
    const auto named = [&](const char* name) { return page->findChild<QPushButton*>(QString::fromLatin1(name)); };
    const auto countShown = [&](const QString& text) {
        const QList<QLabel*> labels = page->findChildren<QLabel*>();
        return std::any_of(labels.begin(), labels.end(), [&](QLabel* l) { return l->text() == text; });
    };
    ctrlClick(0);
    ASSERT_TRUE(waitFor([&] { return page->settled() && page->checked().rows.size() == 1; }, 60000));
    QPushButton* categorize = named("transactions.categorizeChecked");
    QPushButton* remove = named("transactions.deleteImported");
    ASSERT_NE(categorize, nullptr);
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(categorize->text(), QStringLiteral("Categorize 1"));
    EXPECT_TRUE(countShown(QStringLiteral("1 selected")));
    ctrlClick(1);
    ASSERT_TRUE(waitFor([&] { return page->settled() && page->checked().rows.size() == 2; }, 60000));
    EXPECT_EQ(named("transactions.categorizeChecked"), categorize);
    EXPECT_EQ(named("transactions.deleteImported"), remove);
    EXPECT_EQ(categorize->text(), QStringLiteral("Categorize 2"));
    EXPECT_EQ(remove->text(), QStringLiteral("Delete 2 Imported\u2026"));
    EXPECT_TRUE(countShown(QStringLiteral("2 selected")));
    ctrlClick(0);
    ctrlClick(1);
    ASSERT_TRUE(waitFor([&] { return page->settled() && page->checked().rows.empty(); }, 60000));
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("transactions.selectionBar"))->isVisible());
}

// The selection bar comes and goes above the rows without moving them from under the pointer.
TEST_F(RegisterPage, TheRowsStayPutWhenTheSelectionBarAppearsAndGoes) {
    TransactionsPage* page = show();
    auto* bar = page->findChild<QWidget*>(QStringLiteral("transactions.selectionBar"));
    const auto top = [&] { return page->table()->mapTo(window.get(), QPoint(0, 0)).y(); };
    // The page's own lines are laid out before the rows' place is taken.
    QApplication::processEvents();
    const int before = top();
    page->table()->headerBox()->click();
    ASSERT_TRUE(waitFor([&] { return page->settled() && bar->isVisible(); }, 60000)) << "no selection bar";
    QApplication::processEvents();
    EXPECT_EQ(top(), before) << "the rows moved down when the bar appeared";
    EXPECT_GE(bar->height(), bar->sizeHint().height()) << "the bar's controls are cut";
    page->table()->headerBox()->click();
    ASSERT_TRUE(waitFor([&] { return page->settled() && !bar->isVisible(); }, 60000)) << "the bar stays";
    QApplication::processEvents();
    EXPECT_EQ(top(), before);
}

TEST_F(RegisterPage, AFailedWriteRegistersNoUndoAndTellsNoSuccess) {
    TransactionsPage* page = show();
    page->selection().set({QString::fromStdString(id(0))});
    page->categorizeChecked({987654, "Gone", "", ""});
    EXPECT_FALSE(alertText().isEmpty());
    EXPECT_EQ(stack->count(), 0);
    EXPECT_FALSE(page->notice());
}

// 120 lines over three pages: "Caf\u00e9 n" for even n, "Bakery n" for odd, n cents out each, days
// running back from 2024-12-31.
class RegisterPages : public RegisterPage {
protected:
    void SetUp() override {
        RegisterPage::SetUp();
        std::string csv;
        for (int n = 1; n <= 120; ++n) {
            const QDate day = QDate(2024, 12, 31).addDays(-n);
            csv += day.toString(Qt::ISODate).toStdString() + "," + (n % 2 ? "Bakery " : "Caf\u00e9 ") +
                   std::to_string(n) + ",-" + std::to_string(n / 100) + "." + (n % 100 < 10 ? "0" : "") +
                   std::to_string(n % 100) + "\n";
        }
        importLines(*store, csv);
    }
    static bool settle(TransactionsPage* page) {
        return waitFor([&] { return page->settled(); }, 60000);
    }
    static QStringList merchants(TransactionsPage* page) {
        QStringList out;
        for (const TransactionRow* row : page->pageRows()) out << QString::fromStdString(row->txn.merchant);
        return out;
    }
    static Checkbox* headerBox(TransactionsPage* page) { return page->table()->headerBox(); }
    static QPushButton* button(TransactionsPage* page, const char* name) {
        return page->findChild<QPushButton*>(QString::fromUtf8(name));
    }
};

TEST_F(RegisterPages, ChecksStayAcrossPagesAndSelectAllMatchingTakesEveryFilteredRow) {
    TransactionsPage* page = show();
    ASSERT_EQ(page->filtered().size(), 123u);
    headerBox(page)->click();
    ASSERT_TRUE(settle(page));
    EXPECT_EQ(page->selection().selected().size(), 50u);
    EXPECT_EQ(page->checked().rows.size(), 50u);
    ASSERT_NE(button(page, "transactions.selectAllMatching"), nullptr);
    EXPECT_EQ(button(page, "transactions.selectAllMatching")->text(), "Select All 123 Matching");

    // The next page loads unchecked; the first page's checks stay and are still counted.
    page->setPage(1);
    ASSERT_TRUE(settle(page));
    EXPECT_EQ(page->pageInUse(), 1);
    EXPECT_EQ(headerBox(page)->look(), Checkbox::Look::unticked);
    EXPECT_EQ(page->checked().rows.size(), 50u);
    headerBox(page)->click();
    ASSERT_TRUE(settle(page));
    EXPECT_EQ(page->checked().rows.size(), 100u);
    page->setPage(0);
    ASSERT_TRUE(settle(page));
    EXPECT_EQ(headerBox(page)->look(), Checkbox::Look::ticked);

    // A search narrows to the bakeries and empties the checks; Select All takes the other pages too.
    TransactionsFilters bakeries = page->filters();
    bakeries.search = "BAKERY";
    page->setFilters(bakeries);
    ASSERT_TRUE(settle(page));
    ASSERT_EQ(page->filtered().size(), 60u);
    EXPECT_TRUE(page->selection().selected().empty());
    headerBox(page)->click();
    ASSERT_TRUE(settle(page));
    ASSERT_NE(button(page, "transactions.selectAllMatching"), nullptr);
    button(page, "transactions.selectAllMatching")->click();
    ASSERT_TRUE(settle(page));
    EXPECT_EQ(page->selection().selected().size(), 60u);
    EXPECT_EQ(page->checked().rows.size(), 60u);
    EXPECT_EQ(page->checked().imported.size(), 60u);
    EXPECT_EQ(button(page, "transactions.selectAllMatching"), nullptr);
    page->categorizeChecked({categoryID(*store, "Eating Out"), "Eating Out", "", ""});
    ASSERT_TRUE(waitFor([&] { return page->notice().has_value(); }, 60000));
    EXPECT_EQ(page->notice()->text, "Categorized 60 transactions as Eating Out.");
    EXPECT_EQ(count(*store, "SELECT count(*) FROM bank_imports WHERE category_id IS NOT NULL"), 60);
    EXPECT_EQ(count(*store, "SELECT count(*) FROM bank_imports WHERE category_id IS NOT NULL AND description NOT "
                            "LIKE 'Bakery %'"),
              0);
}

TEST_F(RegisterPages, ExportWritesEveryFilteredRowOfEveryPageInTheSortsOrder) {
    TransactionsPage* page = show();
    TransactionsFilters bakeries = page->filters();
    bakeries.search = "bakery";
    bakeries.sort = LedgerSort{"Amount", false};
    page->setFilters(bakeries);
    ASSERT_TRUE(settle(page));
    QTemporaryDir folder;
    const QString path = folder.filePath("bakeries.csv");
    page->exportTo(path);
    QStringList lines;
    ASSERT_TRUE(waitFor(
        [&] {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) return false;
            lines = QString::fromUtf8(file.readAll()).split(u'\n');
            return lines.size() == 61;
        },
        10000));
    EXPECT_TRUE(lines[0].endsWith("\"Date\",\"Description\",\"Account\",\"Type\",\"Amount\",\"Category\",\"Status\""));
    EXPECT_TRUE(lines[1].contains("\"Bakery 1\"")) << lines[1].toStdString();
    EXPECT_TRUE(lines[60].contains("\"Bakery 119\"")) << lines[60].toStdString();
    for (const QString& line : lines.mid(1)) EXPECT_TRUE(line.contains("Bakery ")) << line.toStdString();
}

TEST_F(RegisterPages, TheNewestAskWinsOverAPageStillBeingWorkedOut) {
    TransactionsPage* page = show();
    QStringList seen;
    QObject::connect(page, &TransactionsPage::derived, page, [&] { seen << merchants(page).join(u','); });
    // Asked one after the other without waiting: the last page of all rows, then a search.
    page->setPage(2);
    TransactionsFilters search = page->filters();
    search.search = "caf\u00c9 1";
    page->setFilters(search);
    ASSERT_TRUE(settle(page));
    EXPECT_EQ(page->pageInUse(), 0);
    const QStringList shown = merchants(page);
    ASSERT_FALSE(shown.isEmpty());
    for (const QString& merchant : shown) EXPECT_TRUE(merchant.startsWith(u"Caf\u00e9 1")) << merchant.toStdString();
    // 10, 12, ..., 18 and 100, 102, ..., 120.
    EXPECT_EQ(page->filtered().size(), 16u);
    // Whatever was drawn before the search's answer, the page ends on it and on nothing older.
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.back(), shown.join(u','));
}

TEST_F(RegisterPages, SortsCarryAcrossPagesInBothDirections) {
    TransactionsPage* page = show();
    TransactionsFilters sorted = page->filters();
    sorted.search = "caf";
    struct Case {
        const char* title;
        bool ascending;
        QString first, last; // of page one and of the last page
    };
    const std::vector<Case> cases = {
        {"Amount", true, "Caf\u00e9 120", "Caf\u00e9 2"},       {"Amount", false, "Caf\u00e9 2", "Caf\u00e9 120"},
        {"Date", true, "Caf\u00e9 120", "Caf\u00e9 2"},         {"Description", true, "Caf\u00e9 10", "Caf\u00e9 98"},
        {"Description", false, "Caf\u00e9 98", "Caf\u00e9 10"},
    };
    for (const Case& c : cases) {
        sorted.sort = LedgerSort{c.title, c.ascending};
        page->setFilters(sorted);
        page->setPage(0);
        ASSERT_TRUE(settle(page));
        ASSERT_EQ(page->filtered().size(), 60u);
        EXPECT_EQ(merchants(page).value(0), c.first) << c.title << c.ascending;
        page->setPage(1);
        ASSERT_TRUE(settle(page));
        EXPECT_EQ(merchants(page).size(), 10);
        EXPECT_EQ(merchants(page).value(9), c.last) << c.title << c.ascending;
    }
}

TEST_F(RegisterPage, PostingTwicePostsNothingTheSecondTime) {
    store->categories().setCategories({{lines.at(0), {}, categoryID(*store, "Eating Out")}});
    TransactionsPage* page = show();
    QSignalSpy posted(page, &TransactionsPage::posted);
    page->post();
    ASSERT_TRUE(posted.wait(60000));
    ASSERT_TRUE(page->notice());
    EXPECT_EQ(page->notice()->next, TransactionsNotice::Next::reports);
    EXPECT_EQ(count(*store, "SELECT count(*) FROM journal_entries"), 1);
    ASSERT_TRUE(waitFor([&] { return page->loader()->posted().contains(id(0)); }, 60000));
    page->post();
    ASSERT_TRUE(posted.wait(60000));
    EXPECT_EQ(page->notice()->next, TransactionsNotice::Next::none);
    EXPECT_EQ(count(*store, "SELECT count(*) FROM journal_entries"), 1);
}

TEST_F(RegisterPage, TheHeaderBoxSelectsEveryRowOfThePageAndClearsThemAgain) {
    TransactionsPage* page = show();
    Checkbox* all = nullptr;
    for (Checkbox* box : page->findChildren<Checkbox*>())
        if (box->accessibleName() == QStringLiteral("Select all on this page")) all = box;
    ASSERT_NE(all, nullptr);
    all->click();
    EXPECT_EQ(page->selection().selected().size(), 3u);
    EXPECT_EQ(all->look(), Checkbox::Look::ticked);
    all->click();
    EXPECT_TRUE(page->selection().selected().empty());
}

TEST_F(RegisterPage, DeletingImportedRowsRecordsCustodyAndEmptiesTheSelection) {
    TransactionsPage* page = show();
    // The rows shown are kept for the next page that asks, as they are once the library has settled:
    // the delete's own reload must not be answered with them.
    QSignalSpy loaded(page->loader(), &TransactionsLoader::loaded);
    page->reload();
    ASSERT_TRUE(waitFor([&] { return !loaded.isEmpty() && LedgerRowCache::shared().holds(); }, 60000))
        << loaded.size() << " loads";
    page->selection().set({QString::fromStdString(id(0)), QString::fromStdString(id(1))});
    QSignalSpy changed(page, &TransactionsPage::changed);
    page->deleteImported({lines.at(0)});
    ASSERT_TRUE(changed.wait(60000));
    EXPECT_TRUE(page->selection().selected().empty());
    EXPECT_EQ(page->notice()->text, "Deleted 1 imported row.");
    EXPECT_EQ(page->notice()->captions(true), QStringList{"Dismiss"});
    EXPECT_EQ(count(*store, "SELECT count(*) FROM bank_imports"), 2);
    const auto types = store->custody().custodyTypes();
    EXPECT_TRUE(std::any_of(types.begin(), types.end(), [](const auto& t) { return t.first == "bank_rows_deleted"; }));
    ASSERT_TRUE(waitFor([&] { return page->loader()->rows().size() == 2; }, 60000))
        << page->loader()->rows().size() << " rows";
    // A row already gone is not counted again.
    page->deleteImported({lines.at(0), lines.at(1)});
    ASSERT_TRUE(changed.wait(60000));
    EXPECT_EQ(page->notice()->text, "Deleted 1 imported row.");
}

// The first import into an empty register: its notice comes before its rows, and offers "Review"
// once they are in.
TEST_F(RegisterPage, TheFirstImportsNoticeOffersReviewOnceItsRowsAreIn) {
    store->bankLines().deleteBankImports(lines);
    TransactionsPage* page = show();
    ASSERT_TRUE(page->loader()->rows().empty());
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("checking.csv"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Date,Description,Amount\n2024-04-01,Bakery,-3.20\n2024-04-02,Refund,12.00\n");
    }
    page->importCSV();
    auto* chooser = window->findChild<QFileDialog*>();
    ASSERT_TRUE(chooser);
    emit chooser->fileSelected(path);
    chooser->close();
    BankImportSheet* sheet = nullptr;
    ASSERT_TRUE(waitFor(
        [&] { return (sheet = window->findChild<BankImportSheet*>()) && sheet->loaded() && sheet->settled(); }, 60000));
    sheet->setIssuer(QStringLiteral("Credit Union"));
    ASSERT_TRUE(waitFor([&] { return sheet->importButton()->isEnabled(); }, 60000));
    sheet->importButton()->click();
    ASSERT_TRUE(waitFor([&] { return page->notice().has_value(); }, 60000));
    EXPECT_EQ(page->notice()->text, "Imported 2 transactions");
    const auto reviewButton = [&]() -> QPushButton* {
        for (auto* button : window->findChildren<QPushButton*>())
            if (button->text() == "Review" && button->isVisible()) return button;
        return nullptr;
    };
    ASSERT_TRUE(waitFor([&] { return page->loader()->rows().size() == 2 && reviewButton(); }, 60000))
        << page->loader()->rows().size() << " rows, " << page->loader()->rows().facts().done << " done; notice "
        << (page->notice() ? page->notice()->text.toStdString() + " offering " +
                                 page->notice()->captions(true).join(QStringLiteral(", ")).toStdString()
                           : std::string("gone"));
    reviewButton()->click();
    ASSERT_TRUE(waitFor([&] { return page->filters().status == "Needs Review"; }, 60000));
    EXPECT_FALSE(page->notice());
}

// The title's and the selection bar's symbols stand clear of their titles, on every fill.
TEST_F(RegisterPage, ButtonSymbolsStandClearOfTheirTitles) {
    TransactionsPage* page = show();
    QSignalSpy counted(page, &TransactionsPage::checksCounted);
    page->selectAllMatching();
    ASSERT_TRUE(counted.wait(60000));
    for (const char* name :
         {"transactions.categorizeChecked", "transactions.deleteImported", "transactions.post", "transactions.more"}) {
        auto* button = window->findChild<QPushButton*>(name);
        ASSERT_TRUE(button) << name;
        ASSERT_TRUE(waitFor([&] { return button->isVisible(); }, 60000)) << name;
        EXPECT_GE(symbolToTitleGap(button), 5) << name;
    }
}

// The notice's symbol sits on the middle of its title's first line, beside buttons that make the
// notice taller than its text, and beside a title that wraps in a narrow window.
TEST_F(RegisterPage, TheNoticesSymbolIsCentredOnItsTitlesFirstLine) {
    TransactionsPage* page = show();
    for (const int width : {1300, 420}) {
        window->resize(width, 800);
        page->setNotice(TransactionsNotice{
            QStringLiteral("Accepted 2 suggestions. Each row now has the category its receipt named."),
            TransactionsNotice::Next::undo,
            {}});
        auto* notice = window->findChild<QWidget*>("transactions.notice");
        ASSERT_TRUE(notice);
        ASSERT_TRUE(waitFor([&] { return notice->isVisible(); }, 60000));
        QApplication::processEvents();
        auto* title = notice->findChild<QLabel*>("bannerTitle");
        QLabel* symbol = nullptr;
        for (auto* label : notice->findChildren<QLabel*>())
            if (!label->pixmap().isNull()) symbol = label;
        ASSERT_TRUE(title && symbol);
        const QRect at(symbol->mapTo(notice, QPoint()), symbol->size());
        const int lineMiddle = title->mapTo(notice, QPoint()).y() + title->contentsRect().top() +
                               (title->height() - title->heightForWidth(title->width())) / 2 +
                               QFontMetrics(title->font()).height() / 2;
        EXPECT_LE(std::abs(at.center().y() - lineMiddle), 1) << width;
        EXPECT_LE(at.right(), title->mapTo(notice, QPoint()).x() - 8) << width;
        page->setNotice(std::nullopt);
    }
}

// The file chooser is made while the page is read. While a chosen bank file is read the page says
// so; a later choice or Cancel drops the read, so that only the newest file opens a sheet. The read
// of the older file waits until the test lets it go.
TEST_F(RegisterPage, TheChooserIsReadyBeforeMoreAndOnlyTheNewestChoiceOfAFileOpensItsSheet) {
    delete BankImportSheet::chooser(); // one an earlier test made
    TransactionsPage* page = show();
    QTemporaryDir folder;
    const QString slow = folder.filePath(QStringLiteral("Girokonto März.csv")),
                  quick = folder.filePath(QStringLiteral("checking.csv"));
    for (const auto& [path, bytes] : {std::pair{slow, "Date,Description,Amount\n2024-04-02,Refund,12.00\n"},
                                      std::pair{quick, "Date,Description,Amount\n2024-04-01,Bakery,-3.20\n"}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Shared with the pool's reads, which may outlive a failed test; each waits a minute at most.
    const auto letGo = std::make_shared<std::counting_semaphore<2>>(0);
    BankImportSheet::readFile = [letGo,
                                 held = std::filesystem::path(slow.toStdString())](const std::filesystem::path& path) {
        if (path == held) letGo->try_acquire_for(std::chrono::minutes(1));
        return BankFile::read(path);
    };
    const auto restore = qScopeGuard([] { BankImportSheet::readFile = BankFile::read; });
    // Letting the older read go ends it; then no read is left under way.
    const auto finishSlowRead = [&] {
        ASSERT_TRUE(window->findChild<QObject*>("bankFileReading")) << "the older read is still under way";
        letGo->release();
        ASSERT_TRUE(waitFor([&] { return window->findChild<QObject*>("bankFileReading") == nullptr; }, 60000));
    };
    // The chooser is made while the page is read, before More is opened, and kept for each choice.
    QFileDialog* chooser = nullptr;
    ASSERT_TRUE(waitFor([&] { return (chooser = BankImportSheet::chooser()) != nullptr; }, 60000));
    EXPECT_FALSE(chooser->isVisible());
    const auto choose = [&](const QString& path) {
        page->importCSV();
        ASSERT_EQ(window->findChildren<QFileDialog*>(), QList<QFileDialog*>{chooser});
        ASSERT_TRUE(chooser->isVisible());
        emit chooser->fileSelected(path);
        chooser->close();
    };
    const auto sheets = [&] { return window->findChildren<BankImportSheet*>().size(); };

    choose(slow);
    ASSERT_TRUE(page->notice());
    EXPECT_EQ(page->notice()->text, "Reading \u201CGirokonto M\u00E4rz.csv\u201D\u2026");
    EXPECT_EQ(page->notice()->captions(false), QStringList{"Cancel"});
    choose(quick);
    EXPECT_EQ(page->notice()->text, "Reading \u201Cchecking.csv\u201D\u2026");
    ASSERT_TRUE(waitFor([&] { return sheets() == 1; }, 60000));
    EXPECT_FALSE(page->notice()) << "the reading notice goes when its sheet opens";
    finishSlowRead();
    EXPECT_EQ(sheets(), 1u) << "the older choice opens nothing";
    EXPECT_EQ(window->findChild<QMessageBox*>(), nullptr);
    window->findChild<BankImportSheet*>()->reject();
    ASSERT_TRUE(waitFor([&] { return sheets() == 0; }, 60000));

    choose(slow);
    auto* cancel = window->findChild<QPushButton*>("transactions.notice.cancel");
    ASSERT_TRUE(cancel);
    cancel->click();
    ASSERT_TRUE(waitFor([&] { return !page->notice(); }, 60000));
    finishSlowRead();
    EXPECT_EQ(sheets(), 0u) << "a cancelled read opens nothing";
}

TEST_F(RegisterPage, AStaleJoinShowsTheStoresSentenceAndALockedLibrarySaysItIsLocked) {
    TransactionsPage* page = show();
    page->join(JoinSuggestion{accountID(*store, "1000"), "Checking", "bank|gone", std::nullopt, "Gone Bank", 2});
    EXPECT_EQ(alertText(), "These accounts no longer look like one; nothing was joined.");
    const std::int64_t income = categoryID(*store, "Income");

    QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
    AppTasks::shared().closeLibrary();
    ASSERT_TRUE(closed.wait(60000));
    page->post();
    EXPECT_EQ(alertText(), "The library is locked.");
    page->selection().set({QString::fromStdString(id(0))});
    page->categorizeChecked({income, "Income", "", ""});
    EXPECT_EQ(alertText(), "The library is locked.");
    // A load of the locked library keeps the filters and says why in place of the table.
    page->reload();
    ASSERT_TRUE(waitFor([&] { return page->loader()->phase() == TransactionsLoader::Phase::failed; }, 60000));
    auto* failure = page->findChild<QueryError*>();
    ASSERT_NE(failure, nullptr);
    EXPECT_TRUE(failure->isVisible());
    EXPECT_TRUE(failure->spokenText().contains("The library is locked.")) << failure->spokenText().toStdString();
    EXPECT_FALSE(failure->spokenText().contains(fallbackErrorText()));
    AppTasks::shared().openLibrary(store);
}

// The account, type and category menus hold their choices as actions only once opened, then
// mark the filter in use and narrow the rows as a choice is made; a redraw rebuilds them on the
// next opening.
TEST_F(RegisterPage, TheFilterMenusAreBuiltWhenOpenedAndFilterAsChosen) {
    TransactionsPage* page = show();
    struct Case {
        const char* name;
        QString all;
        QString TransactionsFilters::*value;
    };
    int opened = 0;
    for (const Case& c :
         {Case{"transactions.account", QStringLiteral("All accounts"), &TransactionsFilters::account},
          Case{"transactions.type", QStringLiteral("All types"), &TransactionsFilters::type},
          Case{"transactions.category", QStringLiteral("All categories"), &TransactionsFilters::categoryName}}) {
        SCOPED_TRACE(c.name);
        auto* button = page->findChild<QToolButton*>(QString::fromUtf8(c.name));
        ASSERT_NE(button, nullptr);
        if (button->isHidden()) continue;
        ++opened;
        QMenu* menu = button->menu();
        EXPECT_TRUE(menu->actions().isEmpty());
        const auto open = [&] {
            menu->popup(button->mapToGlobal(QPoint(0, button->height())));
            QApplication::processEvents();
            const QList<QAction*> actions = menu->actions();
            menu->hide();
            return actions;
        };
        QList<QAction*> actions = open();
        ASSERT_GE(actions.size(), 2);
        EXPECT_EQ(actions.front()->text(), c.all);
        EXPECT_TRUE(actions.front()->isChecked());
        EXPECT_FALSE(actions[1]->isChecked());
        const QString chosen = actions[1]->text();
        actions[1]->trigger();
        ASSERT_TRUE(waitFor([&] { return page->settled(); }, 60000));
        EXPECT_FALSE((page->filters().*c.value).isEmpty());
        EXPECT_TRUE(button->text().startsWith(chosen)) << button->text().toStdString();
        actions = open();
        ASSERT_GE(actions.size(), 2);
        EXPECT_FALSE(actions.front()->isChecked());
        EXPECT_TRUE(actions[1]->isChecked());
        actions.front()->trigger();
        ASSERT_TRUE(waitFor([&] { return page->settled(); }, 60000));
        EXPECT_TRUE((page->filters().*c.value).isEmpty());
    }
    EXPECT_GE(opened, 2);
}

// A page made apart from any window holds the application's look for all its parts: none that is
// polished while the page is built (shown, hidden or measured) takes a copy of its own, which
// would be read, and read again when the page is shown.
TEST_F(RegisterPage, ThePartsOfAPageBeingBuiltTakeTheirLookFromIt) {
    const auto page = std::make_unique<TransactionsPage>(TransactionsPage::Open{}, TransactionsOpening{});
    const QString sheet = appStyleSheet();
    for (QWidget* part : page->findChildren<QWidget*>())
        EXPECT_FALSE(part->styleSheet().contains(sheet))
            << part->metaObject()->className() << " " << part->objectName().toStdString();
    EXPECT_TRUE(page->table()->testAttribute(Qt::WA_WState_Polished));
}

// The screens a person sees, saved when QOR_SHOTS names a folder.
TEST_F(RegisterPage, Screens) {
    if (qEnvironmentVariableIsEmpty("QOR_SHOTS")) GTEST_SKIP() << "set QOR_SHOTS to save the screens";
    const QDir folder(qEnvironmentVariable("QOR_SHOTS"));
    const auto shoot = [&](const char* name) {
        if (auto* shown = window->findChild<TransactionsPage*>()) waitFor([&] { return shown->settled(); }, 5000);
        // A switch of appearance is taken a turn at a time, the window unpainted until it has.
        EXPECT_TRUE(waitFor([&] { return window->updatesEnabled(); }, 60000))
            << name << ": the window never took the switch";
        QApplication::processEvents();
        window->grab().save(folder.filePath(QString::fromUtf8(name) + ".png"));
    };
    using K = CardTransaction::Kind;
    importLines(*store, "2024-03-08,Bakery Rosenthal Hauptbahnhof Filiale 12 Kartenzahlung girocard,-3.20\n"
                        "2024-03-08,BAKERY ROSENTHAL HAUPTBAHNHOF FILIALE 12 KARTENZAHLUNG GIROCARD,-3.20\n"
                        "2024-03-09,Coffee Roasters Z\u00fcrich,-12.50\n");
    store->categories().setMerchantRule("coffee", categoryID(*store, "Eating Out"));
    savedDocument(*store, "market receipt.pdf", "receipt",
                  {cardLine("Farmers Market", 2315, K::purchase, "2024-03-10")}, "2024-03-10", "Groceries");
    savedDocument(*store, "march statement.pdf", "bank_statement",
                  {cardLine("Electric company", 8900, K::payment, "2024-03-11"),
                   cardLine("Refund from hardware store", 1999, K::refund, "2024-03-20")},
                  "2024-03-31");
    TransactionsPage* page = show();
    auto* detail = TransactionsDetail::attach(page, {});
    shoot("register-light");
    const auto rowNamed = [&](const std::string& merchant) {
        for (const LedgerTransaction& row : page->loader()->rows().transactions())
            if (row.merchant == merchant) return row;
        return LedgerTransaction{};
    };
    LedgerCategoryPicker* picker = detail->pick(rowNamed("Farmers Market"));
    picker->setQuery("e");
    QApplication::processEvents();
    picker->popover()->grab().save(folder.filePath("register-picker-search.png"));
    shoot("register-picker-open");
    picker->popover()->hide();
    page->setPendingRule(
        LedgerPendingRule{"Coffee Roasters Z\u00fcrich", {categoryID(*store, "Shopping"), "Shopping", "", ""}});
    shoot("register-rule-offer");
    LedgerTransactionSheet* sheet = detail->present(rowNamed("Farmers Market"));
    waitFor([&] { return sheet->documents().has_value(); }, 60000);
    QApplication::processEvents();
    sheet->grab().save(folder.filePath("register-detail-sheet.png"));
    sheet->close();
    page->setPendingRule(std::nullopt);
    page->selection().set({QString::fromStdString(id(0)), QString::fromStdString(id(2))});
    page->setNotice(TransactionsNotice{"Accepted 2 suggestions.", TransactionsNotice::Next::undo, {}});
    page->setFilters(page->filters());
    page->table()->selectionChanged();
    emit page->table()->checksChanged();
    shoot("register-selection-notice");
    AppAppearances::apply(AppAppearance::dark);
    shoot("register-dark");
    AppAppearances::apply(AppAppearance::light);
    window->resize(760, 800);
    shoot("register-narrow");
    window->resize(1300, 800);
    TransactionsFilters none = page->filters();
    none.search = "nothing like this";
    page->setFilters(none);
    shoot("register-no-match");
    TransactionsFilters review;
    review.status = "Needs Review";
    page->setFilters(review);
    shoot("register-needs-review");
    auto empty = makeLibraryStore();
    AppTasks::shared().openLibrary(empty);
    page->reload();
    waitFor([&] { return page->loader()->rows().empty(); }, 60000);
    page->setFilters(TransactionsFilters{});
    shoot("register-empty");
}

} // namespace
} // namespace qor::test
