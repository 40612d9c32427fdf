// The report builder as a person sees it, saved as pictures into the folder QOR_SHOTS names: a
// year of accounts by month with the total row, the saved-report menu, the narrow window with the
// label column fixed, and the empty report; light, dark and narrow.

#include "guitesting/BooksPagesTestSupport.h"
#include "accounting/ledgerreports/LedgerReportTable.h"
#include "guitesting/PageScreens.h"
#include "accounting/ledgerkit/PayablesParts.h"
#include "accounting/ledgerkit/PopupSelect.h"
#include "accounting/ledgerreports/ReportBuilderPage.h"
#include <store/books/JournalStore.h>
#include <store/books/BookRecordStore.h>

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QMenu>
#include <QScrollBar>

namespace qor {
namespace {

// Puts the report builder page into a real window over books filled with known entries, brings it
// to a chosen state and saves pictures of it. The entries are posted before the page is made, and
// each test waits for the page's first grid before it touches a control. The tests that need a
// full year then set the period through the page's own controls and wait again, because grids
// arrive after the call that asked for them. Menus and scroll positions are set up only once that
// grid stands, and the dark look is applied last or between two openings of a menu.
class ReportBuilderScreens : public test::PageScreens<test::BooksPageTest> {
protected:
    // Twelve months of sales, rent, supplies and phone bills in 2025.
    void fill() {
        // The amounts grow with the month so that neighbouring columns differ: sales run from
        // 433750 cents in January to 585000 in December, supplies from 2710 to 6131.
        for (int m = 1; m <= 12; ++m) {
            const std::string day = QDate(2025, m, 1).toString(Qt::ISODate).toStdString();
            // Both lines of an entry take the same cents, one as debit and one as credit, so an
            // entry balances whatever amount is passed.
            const auto post = [&](const char* memo, const char* debit, const char* credit, std::int64_t cents) {
                store->journal().postEntry(day, memo, {{byCode[debit], cents, 0}, {byCode[credit], 0, cents}});
            };
            post("Rechnung M\u00FCller GmbH", "1000", "4000", 420000 + 13750 * m);
            // March, June, September and December only, so this row has zero months between its
            // amounts.
            if (m % 3 == 0) post("Beratung", "1000", "4100", 95000);
            post("Miete B\u00FCro", "6110", "1000", 120000);
            post("B\u00FCromaterial", "6140", "1000", 2399 + 311 * m);
            post("Telefon & Internet", "6230", "1000", 8999);
            // The credit is larger than July's phone bill (8999 - 30000 = -21001 cents), which
            // turns the sign of that one month in the phone row.
            if (m == 7) post("Gutschrift Telefon", "1000", "6230", 30000);
        }
    }
    // Triggers the menu's own action, as a person's choice would. A title that is not on the menu
    // changes nothing, and the caller notices it only by a later check.
    static void pick(PopupSelect* select, const QString& title) {
        for (QAction* item : select->options()->actions())
            if (item->text() == title) item->trigger();
    }
    static void lastYear(ReportBuilderPage* page) {
        QSignalSpy shown(page, &ReportBuilderPage::gridShown);
        // Custom comes first because the two date fields belong to that range. The start is set
        // before the end: the end field takes no day before the start, so a start still later than
        // 2025 would hold the end back.
        pick(page->controls()->rangePicker(), QStringLiteral("Custom"));
        page->controls()->startField()->setDate(QDate(2025, 1, 1));
        page->controls()->endField()->setDate(QDate(2025, 12, 31));
        // Twelve months and the Total column make 13. The wait reads the grid itself and not a
        // signal, since a grid for a half-set period may come first. A failed assertion here
        // leaves only this helper; the calling test goes on.
        ASSERT_TRUE(test::waitFor([&] { return page->shownGrid() && page->shownGrid()->columns.size() == 13; }, 5000));
    }
};

TEST_F(ReportBuilderScreens, AYearByMonthWithItsTotalRowAndTheSavedReportMenu) {
    fill();
    // Two reports are stored before the page exists; the one saved through the page later brings
    // the list to three.
    store->bookRecords().saveReport("Steuern 2025",
                                    R"({"rows":"Accounts","types":["revenue","expense"],"columns":"Quarter",)"
                                    R"("start":"2025-01-01","end":"2025-12-31"})");
    store->bookRecords().saveReport("Ausgaben nach Monat", R"({"rows":"Categories","types":[],"columns":"Month",)"
                                                           R"("start":"2025-01-01","end":"2025-12-31","range":"ytd"})");
    QMainWindow window;
    window.resize(1300, 900);
    // The window takes ownership with setCentralWidget, so the page is not deleted by hand.
    auto* page = new ReportBuilderPage({});
    QSignalSpy shown(page, &ReportBuilderPage::gridShown);
    window.setCentralWidget(page);
    window.show();
    ASSERT_TRUE(shown.wait(10000));
    lastYear(page);
    // Saving shows in the list only after a while, and the menu pictures need all three entries,
    // hence the wait on the count.
    page->save(QStringLiteral("Jahres\u00FCbersicht"));
    ASSERT_TRUE(test::waitFor([&] { return page->savedReports().size() == 3; }, 5000));
    shootThree(&window, QStringLiteral("report-builder"));

    page->savedButton()->click();
    QMenu* menu = page->savedMenu();
    ASSERT_TRUE(test::waitFor([&] { return menu->isVisible(); }));
    shoot(menu, QStringLiteral("report-builder-menu-light"));
    QMenu* removing = page->deleteMenu();
    // Without a mouse over the menu, the entry has to be marked as active and its submenu opened
    // by hand, at the top right corner of the menu.
    menu->setActiveAction(removing->menuAction());
    removing->popup(menu->mapToGlobal(QPoint(menu->width(), 0)));
    ASSERT_TRUE(test::waitFor([&] { return removing->isVisible(); }));
    shoot(removing, QStringLiteral("report-builder-delete-menu-light"));
    removing->close();
    menu->close();
    // The appearance changes while the menu is closed; the same menu object is then opened again
    // for its dark picture.
    AppAppearances::apply(AppAppearance::dark);
    page->savedButton()->click();
    ASSERT_TRUE(test::waitFor([&] { return menu->isVisible(); }));
    shoot(menu, QStringLiteral("report-builder-menu-dark"));
    menu->close();
}

TEST_F(ReportBuilderScreens, TheNarrowWindowScrollsTheMonthsBesideTheFixedLabels) {
    fill();
    QMainWindow window;
    window.resize(760, 900);
    auto* page = new ReportBuilderPage({});
    QSignalSpy shown(page, &ReportBuilderPage::gridShown);
    window.setCentralWidget(page);
    window.show();
    ASSERT_TRUE(shown.wait(10000));
    lastYear(page);
    // Taken before any scrolling: the amounts open at their trailing end, with the Total column in
    // view.
    shoot(&window, QStringLiteral("report-builder-narrow-end-light"));
    QScrollBar* bar = page->table()->amountView()->horizontalScrollBar();
    // Half of the scroll range brings the middle months beside the labels, with columns left out
    // on both sides.
    bar->setValue(bar->maximum() / 2);
    shoot(&window, QStringLiteral("report-builder-narrow-middle-light"));
    AppAppearances::apply(AppAppearance::dark);
    shoot(&window, QStringLiteral("report-builder-narrow-middle-dark"));
}

// No entries are posted here, so the page's first grid is already the one to picture.
TEST_F(ReportBuilderScreens, TheEmptyReport) {
    QMainWindow window;
    window.resize(1300, 900);
    auto* page = new ReportBuilderPage({});
    QSignalSpy shown(page, &ReportBuilderPage::gridShown);
    window.setCentralWidget(page);
    window.show();
    ASSERT_TRUE(shown.wait(10000));
    shootThree(&window, QStringLiteral("report-builder-empty"));
}

} // namespace
} // namespace qor
