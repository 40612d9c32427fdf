// The accounting area inside the application's own window at its default size, 1280 by 860,
// with the sidebar beside it: the forms and pages whose controls were once squashed, past the
// window's edge or cut off. With QOR_SHOTS set each place is also saved as a picture, light and
// dark.

#include "accounting/AccountingPage.h"
#include "accounting/books/LedgerAccountDialog.h"
#include "accounting/reconcile/FixedAssetDialog.h"
#include "accounting/reports/ReportsPage.h"
#include "accounting/ledgerkit/LedgerTable.h"
#include "appearance/AppStyle.h"
#include "appcore/AppSettings.h"
#include "appcore/ShellModel.h"
#include "guitesting/BillsTestSupport.h"
#include "shell/LibraryRootView.h"
#include "shell/LibraryView.h"
#include "shell/MainWindow.h"
#include "shell/QuorrelScenes.h"

#include <books/FixedAsset.h>
#include <store/books/FixedAssetStore.h>

#include <QAbstractScrollArea>
#include <QDateEdit>
#include <QLineEdit>
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QLayout>
#include <QTest>

namespace qor::test {
namespace {

// Builds the real MainWindow through QuorrelScenes, hands it the store that BillsTest prepares and
// measures the geometry its widgets end up with. The tests reach a section through open(), find
// controls by object name or type, wait for what comes late and then compare heights or rectangles
// brought into common coordinates. The form tests go on through openedDialog() and
// expectNothingSquashed() and reject the dialog at the end. Settings and appearance belong to the
// whole process, so the fixture sets them before each test and puts the light appearance back
// after it.
class AccountingWindowTest : public BillsTest {
protected:
    // The settings are written before QuorrelScenes is built, so whatever the window reads from
    // them while it is made is already right. The store is used only once BillsTest::SetUp has
    // run.
    void SetUp() override {
        app();
        AppAppearances::apply(AppAppearance::light);
        // An accountant's window: the tour over, every section of the books shown.
        AppSettings::shared().setValue(SettingKeys::tourDone, true);
        AppSettings::shared().setValue(SettingKeys::accountingSimple, false);
        scenes = std::make_unique<QuorrelScenes>();
        BillsTest::SetUp();
        importLines(*store, "2025-03-03,Corner Bakery,-4.20\n2025-03-05,Salary,3200.00\n");
        // What the vault's unlock hands the window.
        window()->root()->library()->setLibrary(store);
        window()->resize(1280, 860);
        window()->show();
        // A fatal failure here skips the test body, which would otherwise measure a window that
        // was not laid out yet; TearDown still runs.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
        QApplication::setActiveWindow(window());
    }
    // The window goes first, before BillsTest takes down what the window was handed.
    void TearDown() override {
        scenes.reset();
        AppAppearances::apply(AppAppearance::light);
        BillsTest::TearDown();
    }
    MainWindow* window() { return scenes->mainWindow(); }
    // The tab is chosen before the page is turned to, so the accounting page comes up on the
    // wanted section instead of switching to it afterwards.
    void open(AccountingTab tab) {
        ShellModel* model = window()->root()->library()->model();
        model->setAccountingTab(tab);
        model->setPage(ShellPage::accounting);
        settle();
    }
    // The widget's whole rectangle lies in the window.
    bool inWindow(QWidget* widget) {
        // The widget's corner is mapped into the window, whose own rectangle begins at 0,0. A
        // button 100 wide at x 1200 would end at 1300, past a width of 1280, and fail.
        return widget->isVisible() &&
               window()->rect().contains(QRect(widget->mapTo(window(), QPoint(0, 0)), widget->size()));
    }
    // Every field and select of the form is at least as tall as it asks to be.
    static void expectNothingSquashed(QWidget* form) {
        for (QWidget* control : form->findChildren<QWidget*>()) {
            // Asks about visibility relative to the form, so a control that the form itself hides
            // is left out: it may have no layout yet.
            if (!control->isVisibleTo(form)) continue;
            if (!qobject_cast<QLineEdit*>(control) && !qobject_cast<QPushButton*>(control) &&
                !qobject_cast<QDateEdit*>(control) && !qobject_cast<QAbstractButton*>(control))
                continue;
            // Two pixels below the size hint are let pass, but an explicit minimum height is not:
            // with a hint of 40 and no minimum, 38 passes and 37 fails; with a minimum of 40, 39
            // fails too.
            EXPECT_GE(control->height(), std::max(control->minimumHeight(), control->sizeHint().height() - 2))
                << control->metaObject()->className() << " " << control->objectName().toStdString() << " squashed to "
                << control->height();
        }
    }
    void shoot(QWidget* widget, const QString& name) {
        // Without a folder to save to, the appearance is not touched, so an ordinary run measures
        // in light throughout. With one, each switch settles before the grab and the test gets
        // light back.
        if (qEnvironmentVariableIsEmpty("QOR_SHOTS")) return;
        for (const AppAppearance appearance : {AppAppearance::light, AppAppearance::dark}) {
            AppAppearances::apply(appearance);
            settle();
            widget->grab().save(
                QDir(qEnvironmentVariable("QOR_SHOTS"))
                    .filePath(name + (appearance == AppAppearance::dark ? QStringLiteral("-dark.png")
                                                                        : QStringLiteral("-light.png"))));
        }
        AppAppearances::apply(AppAppearance::light);
        settle();
    }
    template <class Dialog>
    Dialog* openedDialog() {
        Dialog* dialog = nullptr;
        // The condition stores what it finds, so the last look is also the result. It needs the
        // click that opens the dialog to return while the dialog is up. ASSERT cannot be used in a
        // function that returns a value, so callers check the pointer themselves.
        EXPECT_TRUE(waitFor([&] { return (dialog = window()->findChild<Dialog*>()) && dialog->isVisible(); }, 5000));
        settle();
        return dialog;
    }

    std::unique_ptr<QuorrelScenes> scenes;
};

TEST_F(AccountingWindowTest, TheNewAccountFormShowsEveryControlAtItsHeight) {
    open(AccountingTab::chartOfAccounts);
    auto* add = window()->findChild<QPushButton*>(QStringLiteral("chart.add"));
    // The pointer is tested first because the wait's lambda dereferences it.
    ASSERT_TRUE(add && waitFor([&] { return add->isVisible(); }, 5000));
    add->click();
    auto* dialog = openedDialog<LedgerAccountDialog>();
    ASSERT_TRUE(dialog);
    expectNothingSquashed(dialog);
    // Wrapped text needs more height the narrower the form is, so the need is worked out for the
    // width the dialog really has, margins included.
    EXPECT_GE(dialog->height(), dialog->layout()->totalHeightForWidth(dialog->width()))
        << "the form is cut at its foot";
    shoot(dialog, QStringLiteral("new-account-1280x860"));
    dialog->reject();
}

TEST_F(AccountingWindowTest, FixedAssetsOffersAddAssetInsideTheWindowAndItsFormShowsEveryControl) {
    // The asset is saved before the section opens, so the page is measured with a row in it. Cost
    // less salvage is 30,000.00, which over 60 months is 500.00 a month if spread evenly.
    FixedAsset van;
    van.name = "Delivery Van";
    van.costCents = 3'200'000;
    van.salvageCents = 200'000;
    van.placed = "2025-02-01";
    van.lifeMonths = 60;
    van.accountID = byCode.at("1520");
    store->assets().saveFixedAsset(van);
    open(AccountingTab::assets);
    auto* add = window()->findChild<QPushButton*>(QStringLiteral("assets.add"));
    ASSERT_TRUE(add && waitFor([&] { return add->isVisible(); }, 5000));
    EXPECT_TRUE(inWindow(add)) << "Add Asset\u2026 stands past the window's edge";
    shoot(window(), QStringLiteral("fixed-assets-1280x860"));
    add->click();
    auto* dialog = openedDialog<FixedAssetDialog>();
    ASSERT_TRUE(dialog);
    expectNothingSquashed(dialog);
    EXPECT_GE(dialog->height(), dialog->layout()->totalHeightForWidth(dialog->width()))
        << "the form is cut at its foot";
    shoot(dialog, QStringLiteral("add-asset-1280x860"));
    dialog->reject();
}

TEST_F(AccountingWindowTest, TheAgingTotalAndTheBillsStatusColumnsAreInView) {
    addBill("power.pdf", "utility_bill", 14551, "2025-01-20", "Stadtwerke München Energie und Wasser", "2025-02-15");
    addBill("rent.pdf", "invoice", 100000, "2024-10-01", "Hausverwaltung Schmidt & Partner", "2024-10-15");
    addBill("paper.pdf", "invoice", 4200, "2025-03-01", "Acme Office Supply", "2025-03-20");
    open(AccountingTab::reports);
    auto* reports = window()->findChild<ReportsPage*>();
    ASSERT_TRUE(reports);
    reports->choose(PayablesReport::aging);
    ASSERT_TRUE(waitFor([&] { return window()->findChild<QWidget*>(QStringLiteral("agingTotal")) != nullptr; }, 10000));
    settle();
    // Looked up again after settling instead of keeping the pointer from the wait, since the
    // report may have been built anew meanwhile.
    QWidget* total = window()->findChild<QWidget*>(QStringLiteral("agingTotal"));
    // The Total column is the totals line's trailing end, in view without scrolling.
    auto* scroller = window()->findChild<QAbstractScrollArea*>(QStringLiteral("fitOrScroll"));
    ASSERT_TRUE(scroller);
    // Both rectangles are in window coordinates, so they can be compared directly. The viewport is
    // used and not the scroller, because the frame and the scroll bars are no room for the table.
    const QRect line(total->mapTo(window(), QPoint(0, 0)), total->size());
    const QRect shown(scroller->viewport()->mapTo(window(), QPoint(0, 0)), scroller->viewport()->size());
    EXPECT_TRUE(window()->rect().contains(shown)) << "the table's view reaches past the window";
    EXPECT_TRUE(shown.contains(line)) << "the Total column is cut off";
    EXPECT_FALSE(scroller->horizontalScrollBar()->isVisible());
    shoot(window(), QStringLiteral("aging-1280x860"));

    open(AccountingTab::bills);
    auto* table = window()->findChild<LedgerTable*>(QStringLiteral("bills.table"));
    ASSERT_TRUE(table);
    ASSERT_TRUE(waitFor([&] { return table->model() && table->model()->rowCount() == 3; }, 10000));
    settle();
    // The column is found by its title, so the check holds when columns are reordered; -1 stays if
    // no column has that title.
    int status = -1;
    for (std::size_t c = 0; c < table->columns().size(); ++c)
        if (table->columns()[c].title == QStringLiteral("Status")) status = static_cast<int>(c);
    ASSERT_GE(status, 0);
    // Left edge plus width gives the column's right edge in the viewport: a column at 700 that is
    // 120 wide needs a viewport of at least 820. The viewport's own right edge is then held
    // against the window, as it could itself reach too far.
    const int right = table->horizontalHeader()->sectionViewportPosition(status) + table->columnWidth(status);
    EXPECT_LE(right, table->viewport()->width()) << "the Status column is cut off";
    EXPECT_LE(table->viewport()->mapTo(window(), QPoint(table->viewport()->width(), 0)).x(), window()->width())
        << "the table reaches past the window";
    shoot(window(), QStringLiteral("bills-1280x860"));
}

// Tab goes from the area's header to its section's controls and round the whole page without
// stopping on the frame that scrolls a section.
TEST_F(AccountingWindowTest, TabGoesFromTheHeaderToTheSectionsFirstControlPastItsScroller) {
    for (const AccountingTab tab : {AccountingTab::dashboard, AccountingTab::chartOfAccounts, AccountingTab::reports,
                                    AccountingTab::assets, AccountingTab::transactions}) {
        SCOPED_TRACE(AccountingTabs::title(tab).toStdString());
        ShellModel* model = window()->root()->library()->model();
        // Leaving for the home page first makes each round enter the accounting page anew, as a
        // person would, and not just change its tab.
        model->setPage(ShellPage::home);
        settle();
        open(tab);
        window()->activateWindow();
        // Keyboard focus needs an active window; without it focusWidget() would have nothing to
        // tell.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
        auto* page = window()->findChild<AccountingPage*>();
        ASSERT_TRUE(page && page->section());
        auto* header = window()->findChild<QWidget*>(QStringLiteral("accounting.advanced"));
        ASSERT_TRUE(header);
        header->setFocus(Qt::TabFocusReason);
        QTest::keyClick(header, Qt::Key_Tab);
        QWidget* first = QApplication::focusWidget();
        ASSERT_TRUE(first);
        EXPECT_TRUE(page->section()->isAncestorOf(first)) << first->metaObject()->className();
        EXPECT_FALSE(qobject_cast<QScrollArea*>(first)) << "the first Tab stops on the section's scroller";
        // Each press goes to whichever widget has the focus at that moment. The walk ends when the
        // focus is back on the header or after 60 presses.
        for (int i = 0; i < 60 && QApplication::focusWidget() != header; ++i) {
            QWidget* at = QApplication::focusWidget();
            ASSERT_TRUE(at);
            EXPECT_FALSE(qobject_cast<QScrollArea*>(at))
                << "Tab stops on a scroller inside " << at->parentWidget()->objectName().toStdString();
            QTest::keyClick(at, Qt::Key_Tab);
        }
    }
}

} // namespace
} // namespace qor::test
