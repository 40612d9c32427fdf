// The accounting dashboard over a real library, inside the accounting area: the period and its
// defaults, the sentence, the checklist and attention row, the quick links of each mode, the custom
// days, reloads on a library change, a failed read, a period switch that reads no store and keeps
// the cards no period changes.

#include "accounting/dashboard/AccountingDashboardPage.h"
#include "accounting/AccountingPage.h"
#include "appcore/LibraryChanges.h"
#include "appcore/AppSettings.h"
#include "appearance/AppStyle.h"
#include "accounting/ledgerkit/LedgerAttentionRow.h"
#include "accounting/ledgerkit/LedgerChecklist.h"
#include "accounting/dashboard/LedgerFigureStrip.h"
#include "accounting/insights/LedgerInsightsCard.h"
#include "accounting/ledgerkit/LedgerFilters.h"
#include "accounting/ledgerkit/LedgerTabLink.h"
#include "accounting/ledgerkit/tests/SymbolGap.h"
#include "guitesting/LongWrite.h"
#include "appcore/LedgerText.h"
#include "guitesting/OpenedLibraryTest.h"
#include "states/EmptyState.h"
#include "states/QueryError.h"
#include <testing/RegisterLibrary.h>
#include "shell/ShellSidebar.h"
#include "theme/Theme.h"
#include "accounting/register/TransactionsPage.h"

#include <base/HomeCurrency.h>
#include <store/ImportStore.h>
#include <store/money/CategoryStore.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace qor::test {
namespace {

// A "yyyy-MM-dd" day counted in months from the first of this month.
std::string firstOfMonth(int monthsBack) {
    // The format letters give the year and month while "01" is copied as it stands, so the day
    // that addMonths lands on doesn't matter. On 31 March with monthsBack 1, addMonths gives the
    // last day of February and the text still ends in "-02-01".
    return QDate::currentDate().addMonths(-monthsBack).toString(QStringLiteral("yyyy-MM-01")).toStdString();
}

// A categorised bank line: money in when cents is above zero, out otherwise.
LedgerTransaction bankLine(const std::string& date, std::int64_t cents, const std::string& category) {
    // The counter runs on through the whole test program, so two rows never share an id, even when
    // two calls pass the same values. Results compared between separately built rows must
    // therefore not depend on ids.
    static int made = 0;
    LedgerTransaction row;
    row.id = "import-" + std::to_string(++made);
    row.date = date;
    // The amount is kept without its sign; kind and type carry the direction. -1000 becomes 1000
    // with purchase and withdrawal, and a zero would also count as money out.
    row.cents = cents < 0 ? -cents : cents;
    row.bank = true;
    row.kind = cents > 0 ? CardTransaction::Kind::deposit : CardTransaction::Kind::purchase;
    row.type = cents > 0 ? CardTransaction::BankType::deposit : CardTransaction::BankType::withdrawal;
    // Every row gets category id 1 whatever its name, so rows made here differ by category name
    // and not by id.
    row.category = TransactionCategory{1, category, "", ""};
    return row;
}

// A null QTime with a valid date gives midnight at the start of that day, so an end bound written
// this way names the day and not its last moment.
QDateTime day(const char* text) { return QDateTime(QDate::fromString(QString::fromUtf8(text), Qt::ISODate), QTime()); }

// The trend takes the period's months from two on, else the six months that end with the period's.
TEST(DashboardPeriod, TheTrendWindowOfAOneMonthPeriod) {
    DashboardBooks books;
    // The rows are out of date order and leave November, December and January empty, so the months
    // expected below can't simply be read off the rows.
    books.held = std::make_shared<const std::vector<LedgerTransaction>>(
        std::vector<LedgerTransaction>{bankLine("2024-10-02", -1000, "Rent"), bankLine("2025-03-10", -2000, "Rent"),
                                       bankLine("2025-02-01", 5000, "Income")});
    const DashboardPeriod month = DashboardPeriod::compute(books, {day("2025-03-01"), day("2025-03-15")}, false);
    EXPECT_EQ(month.trend.title, "Revenue & Expenses, Last 6 Months");
    std::vector<QString> ids;
    for (const LedgerFigures::Month& m : month.trend.figures.months) ids.push_back(m.id);
    // Counting back from March 2025 gives five earlier months, across the turn of the year. The
    // three months without a row must still be listed, or the chart would close up its gaps.
    EXPECT_EQ(ids, (std::vector<QString>{"2024-10", "2024-11", "2024-12", "2025-01", "2025-02", "2025-03"}));
    // The longer window belongs to the trend alone; the period's own figures still cover just
    // March.
    EXPECT_EQ(month.figures.months.size(), 1u);

    // January to mid-March touches three months, so the trend takes the period's own figures
    // instead of the six-month window, even though January has no row.
    const DashboardPeriod quarter = DashboardPeriod::compute(books, {day("2025-01-01"), day("2025-03-15")}, false);
    EXPECT_EQ(quarter.trend.title, "Revenue & Expense Trend");
    EXPECT_EQ(quarter.trend.figures, quarter.figures);
    EXPECT_EQ(quarter.toCategorize, 0);
    EXPECT_TRUE(quarter.hasCategorized);
}

// What the periods of one load share is worked out once: each period still comes out as it would
// from books of its own.
TEST(DashboardPeriod, PeriodsOfOneLoadMatchPeriodsOfFreshBooks) {
    // The cached currency is shared by the whole process and is cleared on the last line. The
    // checks in between are EXPECTs, which let the test run on to that line; an ASSERT would
    // return early and leave the currency set for later tests.
    HomeCurrency::setCachedCode(std::string("USD"));
    // Each call builds new rows and new books, so nothing worked out for one result can reach
    // another.
    const auto make = [] {
        DashboardBooks books;
        std::vector<LedgerTransaction> rows = {
            bankLine("2025-01-05", -1200, "Rent"),      bankLine("2025-02-05", -1200, "Rent"),
            bankLine("2025-03-05", -1250, "Rent"),      bankLine("2025-03-06", 400000, "Income"),
            bankLine("2025-03-07", -8800, "Groceries"), bankLine("2025-03-07", -8800, "Groceries")};
        // The last two rows have the same day, amount and category name until this line takes the
        // category from one of them, which leaves exactly one row to categorise.
        rows.back().category.reset();
        books.held = std::make_shared<const std::vector<LedgerTransaction>>(std::move(rows));
        books.categories = {{1, "Rent", "", ""}, {2, "Groceries", "", ""}};
        books.budgets = {{1, 1300}};
        // The patterns are worked out from the books' rows, so the rows must be in place before
        // this line.
        books.insightContext.patterns =
            std::make_shared<const LedgerInsightFacts::Patterns>(books.rows(), books.insightContext.resolver);
        return books;
    };
    const DashboardBooks shared = make();
    // The periods overlap but give different totals, so a result kept for one and handed to
    // another would show. Rent alone comes to 1250 for March, 3650 for January to mid-March and
    // 1200 for February.
    const LedgerRanges::Bounds periods[] = {{day("2025-03-01"), day("2025-03-31")},
                                            {day("2025-01-01"), day("2025-03-15")},
                                            {day("2025-02-01"), day("2025-02-28")}};
    // In the first round the shared books meet each period for the first time. The second round
    // asks again, when whatever they keep has already been used for all three.
    for (int round = 0; round < 2; ++round)
        for (const LedgerRanges::Bounds& bounds : periods) {
            const DashboardPeriod kept = DashboardPeriod::compute(shared, bounds, false);
            const DashboardPeriod fresh = DashboardPeriod::compute(make(), bounds, false);
            EXPECT_EQ(kept.figures, fresh.figures);
            EXPECT_EQ(kept.trend, fresh.trend);
            EXPECT_EQ(kept.budgetLines, fresh.budgetLines);
            EXPECT_EQ(kept.facts, fresh.facts);
            // The row without a category is dated 7 March, yet February expects 1 as well: this
            // count covers all the books and not the chosen period.
            EXPECT_EQ(kept.toCategorize, 1);
            // One budget is set for two categories, and a line is expected for both.
            EXPECT_EQ(kept.budgetLines.size(), 2u);
        }
    HomeCurrency::setCachedCode(std::nullopt);
}

// The functions tested here are static and take plain amounts, so this fixture opens no library
// and builds no page. It sets the currency for the money texts and clears it again for the tests
// that follow.
class SummarySentence : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        HomeCurrency::setCachedCode(std::string("USD"));
    }
    void TearDown() override { HomeCurrency::setCachedCode(std::nullopt); }
    // Expected amounts go through the app's own formatter, so these tests check the wording and
    // which amount is named, not how money is written.
    static QString whole(std::int64_t cents) { return ledgerMoneyText(cents, true); }
};

// The edge between breaking even and a profit of one whole unit lies at half a unit.
TEST_F(SummarySentence, BreaksEvenBelowHalfAUnitAndOtherwiseNamesTheDifference) {
    using O = AccountingDashboardPage::SummaryOutcome;
    // An outcome of nullopt stands for a period with neither revenue nor expenses, which is kept
    // apart from breaking even.
    struct Case {
        std::int64_t revenue;
        std::int64_t expenses;
        std::optional<O> outcome;
        QString sentence;
    };
    // A gap of 49 (120000 against 119951) breaks even, while a gap of 50 is already a profit and
    // must read as one whole unit, whole(100). The same gap the other way round is a loss.
    // Spending 45 with no revenue breaks even and doesn't count as nothing recorded, and negative
    // revenue of 500 reads as a loss of 500.
    const std::vector<Case> cases = {
        {0, 0, std::nullopt, "Nothing recorded this month."},
        {120000, 119960, O::brokeEven,
         "You earned " + whole(120000) + " and spent " + whole(119960) + " this month, so you broke even."},
        {120000, 119951, O::brokeEven,
         "You earned " + whole(120000) + " and spent " + whole(119951) + " this month, so you broke even."},
        {120000, 119950, O::profit,
         "You earned " + whole(120000) + " and spent " + whole(119950) + " this month, a profit of " + whole(100) +
             "."},
        {119950, 120000, O::loss,
         "You earned " + whole(119950) + " and spent " + whole(120000) + " this month, a loss of " + whole(100) + "."},
        {0, 45, O::brokeEven, "You earned " + whole(0) + " and spent " + whole(45) + " this month, so you broke even."},
        {0, 3000, O::loss,
         "You earned " + whole(0) + " and spent " + whole(3000) + " this month, a loss of " + whole(3000) + "."},
        {-500, 0, O::loss,
         "You earned " + whole(-500) + " and spent " + whole(0) + " this month, a loss of " + whole(500) + "."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AccountingDashboardPage::summaryOutcome(c.revenue, c.expenses), c.outcome) << c.revenue;
        // The sentence comes as a list of runs so that single amounts can be tinted; plainText
        // joins them, so the wording is compared apart from the colours.
        const auto runs = AccountingDashboardPage::summarySentence(c.revenue, c.expenses, QStringLiteral("this month"));
        EXPECT_EQ(AccountingDashboardPage::plainText(runs), c.sentence);
    }
}

TEST_F(SummarySentence, AmountsAreTintedAndTheDifferenceTakesTheColourOfItsSign) {
    using C = Theme::Color;
    // Collects the tones in reading order and skips runs without one, so the expected lists name
    // revenue, expenses and then the difference.
    const auto tones = [](const QList<AccountingDashboardPage::SentenceRun>& runs) {
        std::vector<C> seen;
        for (const auto& run : runs)
            if (run.tone) seen.push_back(*run.tone);
        return seen;
    };
    EXPECT_EQ(tones(AccountingDashboardPage::summarySentence(500000, 200000, "so far this year")),
              (std::vector<C>{C::success, C::destructive, C::success}));
    EXPECT_EQ(tones(AccountingDashboardPage::summarySentence(200000, 500000, "so far this year")),
              (std::vector<C>{C::success, C::destructive, C::destructive}));
    // Equal amounts break even, so the sentence names no difference and has no third tone.
    EXPECT_EQ(tones(AccountingDashboardPage::summarySentence(200000, 200000, "so far this year")),
              (std::vector<C>{C::success, C::destructive}));
    EXPECT_TRUE(tones(AccountingDashboardPage::summarySentence(0, 0, "last month")).empty());
}

// Each test starts with three uncategorised bank lines in an open library and builds the page
// itself through show(), so settings, categories and budgets can be put in place before the first
// load.
class DashboardPage : public OpenedLibraryTest {
protected:
    void SetUp() override {
        OpenedLibraryTest::SetUp();
        HomeCurrency::setCachedCode(std::string("USD"));
        // This month: 1,200.00 in, 450.00 out; last month: 300.00 out; none categorised.
        lines = importLines(*store, firstOfMonth(0) + ",Studio Lind invoice 1042,1200.00\n" + firstOfMonth(0) +
                                        ",Corner Grocer,-450.00\n" + firstOfMonth(1) + ",Hardware Store,-300.00\n");
        // Chosen before the accounting area exists, so the area opens on the dashboard and show()
        // finds that page as its section.
        model.setAccountingTab(AccountingTab::dashboard);
    }
    void TearDown() override {
        // The area works with the store and the model, so it goes first, while both are still
        // there.
        area.reset();
        HomeCurrency::setCachedCode(std::nullopt);
        // Some tests close the shared library. A new one is opened for them, so the base fixture's
        // teardown starts with a library open as it does after the other tests.
        if (!AppTasks::shared().hasLibrary()) AppTasks::shared().openLibrary(makeLibraryStore());
        OpenedLibraryTest::TearDown();
    }
    // Builds the area and waits until the first period is shown. As it returns a value it can't
    // use ASSERT, so on a wrong section it returns null and after a timeout a page without a
    // period; callers have to check what they use.
    AccountingDashboardPage* show() {
        area = std::make_unique<AccountingPage>(store, &model, [](std::int64_t) {});
        area->resize(1200, 900);
        area->show();
        auto* page = qobject_cast<AccountingDashboardPage*>(area->section());
        EXPECT_NE(page, nullptr);
        if (page) {
            EXPECT_TRUE(waitFor([&] { return page->shownPeriod().has_value(); }, 5000));
        }
        return page;
    }
    // Finds the button by its exact text. If no button matches, nothing is clicked and nothing
    // fails here; the caller notices when the signal it waits for doesn't come.
    static void pick(AccountingDashboardPage* page, const QString& range) {
        const auto buttons = page->periodPicker()->findChildren<QAbstractButton*>();
        for (QAbstractButton* button : buttons)
            if (button->text() == range) QTest::mouseClick(button, Qt::LeftButton);
    }
    // A page already on show follows this setting by itself, so a test that waits for the result
    // creates its signal spy before calling this.
    static void setSimple(bool simple) { AppSettings::shared().setValue(SettingKeys::accountingSimple, simple); }

    // The ids of the imported lines in the order of the text: 0 is the invoice, 1 the grocer, 2
    // last month's hardware store.
    std::vector<std::int64_t> lines;
    ShellModel model;
    // Declared after the model it points to, so it is destroyed before the model even if a test
    // leaves early.
    std::unique_ptr<AccountingPage> area;
};

TEST_F(DashboardPage, NothingStoredShowsTheModesDefaultPeriodUntilOneIsPicked) {
    AccountingDashboardPage* page = show();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->periodPicker()->selection(), "This Month");
    EXPECT_EQ(page->periodPicker()->accessibleName(), "Period");
    EXPECT_EQ(page->sentence(), "You earned " + ledgerMoneyText(120000, true) + " and spent " +
                                    ledgerMoneyText(45000, true) + " this month, a profit of " +
                                    ledgerMoneyText(75000, true) + ".");

    QSignalSpy shown(page, &AccountingDashboardPage::periodShown);
    setSimple(false);
    // wait() counts just the signals that arrive while it runs, so the page has to answer later
    // from the event loop. The long limit costs nothing when it does.
    ASSERT_TRUE(shown.wait(60000));
    EXPECT_EQ(page->periodPicker()->selection(), "Year to Date");
    // The net is taken from the page because it depends on the month the test runs in. In January
    // last month's 300.00 belongs to the year before and the net is 75000; in any other month it
    // is 45000.
    EXPECT_TRUE(page->sentence().endsWith(" so far this year, a profit of " +
                                          ledgerMoneyText(page->shownPeriod()->figures.netIncome(), true) + "."))
        << page->sentence().toStdString();
    // Falling back to a mode's default must not store it, or the default would hold on as if it
    // had been picked and the next change of mode could not replace it.
    EXPECT_FALSE(AppSettings::shared().value(LedgerRanges::storageKey).isValid()) << "nothing picked yet";

    pick(page, "Last Month");
    ASSERT_TRUE(shown.wait(60000));
    EXPECT_EQ(AppSettings::shared().value(LedgerRanges::storageKey).toString(), "Last Month");
    EXPECT_EQ(page->shownPeriod()->figures.expenses, 30000);
    EXPECT_EQ(page->sentence(), "You earned " + ledgerMoneyText(0, true) + " and spent " +
                                    ledgerMoneyText(30000, true) + " last month, a loss of " +
                                    ledgerMoneyText(30000, true) + ".");
    setSimple(true);
    // Without a stored choice, this change of mode would have brought back This Month.
    EXPECT_EQ(page->periodPicker()->selection(), "Last Month") << "a picked period holds in both modes";
}

TEST_F(DashboardPage, LoadsBesideALongWrite) {
    // Lives until the end of the test, so the page is built and does its whole load within this
    // object's lifetime. holds() is checked first, because otherwise the load would prove nothing.
    LongWrite write;
    ASSERT_TRUE(write.holds());
    AccountingDashboardPage* page = show();
    ASSERT_TRUE(page && page->shownPeriod());
    EXPECT_EQ(page->shownPeriod()->figures.revenue, 120000);
    EXPECT_EQ(page->shownPeriod()->figures.expenses, 45000);
}

// The rows are read once; choosing another period works from them, even with the library gone.
TEST_F(DashboardPage, ChoosingAPeriodReadsNoStore) {
    AccountingDashboardPage* page = show();
    ASSERT_TRUE(page);
    QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
    // Closing finishes later, so the test waits for libraryClosed before it picks a period; until
    // then a read could still succeed and hide that the page had made one.
    AppTasks::shared().closeLibrary();
    ASSERT_TRUE(closed.wait(60000));
    QSignalSpy shown(page, &AccountingDashboardPage::periodShown);
    pick(page, "Last Month");
    ASSERT_TRUE(shown.wait(60000));
    // With no library open a read would fail and leave its message here, so an empty failure shows
    // that the new figures came from the rows already held.
    EXPECT_EQ(page->failure(), std::nullopt);
    EXPECT_EQ(page->shownPeriod()->figures.revenue, 0);
    EXPECT_EQ(page->shownPeriod()->figures.expenses, 30000);
    EXPECT_EQ(page->figureStrip()->valueText(1), ledgerMoneyText(30000, true));
}

TEST_F(DashboardPage, TheAttentionRowCountsEveryRowToCategoriseAndOpensNeedsReview) {
    AccountingDashboardPage* page = show();
    ASSERT_TRUE(page);
    auto* row = qobject_cast<LedgerAttentionRow*>(page->attentionRow());
    ASSERT_TRUE(row);
    EXPECT_EQ(page->shownPeriod()->toCategorize, 3) << "last month's row counts in this month too";
    EXPECT_TRUE(row->isVisible());
    QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_EQ(model.accountingTab(), AccountingTab::transactions);
    auto* shownRegister = qobject_cast<TransactionsPage*>(area->section());
    ASSERT_TRUE(shownRegister);
    // The click must do more than change the tab: the register it opens already has its status
    // filter set to the rows that were counted.
    EXPECT_EQ(shownRegister->filters().status, "Needs Review");

    // The invoice and both purchases get a category, which takes the count from 3 to 0. The
    // dashboard isn't the open section at this moment, so it shows the change after the tab is
    // chosen again.
    store->categories().setCategories({{lines.at(0), {}, categoryID(*store, "Income")},
                                       {lines.at(1), {}, categoryID(*store, "Groceries & Supplies")},
                                       {lines.at(2), {}, categoryID(*store, "Groceries & Supplies")}});
    model.setAccountingTab(AccountingTab::dashboard);
    // The section has changed twice since show(), so the page is taken from the area again and the
    // old pointer isn't used.
    page = qobject_cast<AccountingDashboardPage*>(area->section());
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitFor([&] { return page->shownPeriod().has_value(); }, 5000));
    // With nothing to count there is no row at all, so callers of attentionRow() have to allow for
    // null.
    EXPECT_EQ(page->attentionRow(), nullptr) << "nothing left to categorise";
    EXPECT_EQ(page->checklist()->progressText(), "2 of 3 done") << "categorised, but no report run";
}

TEST_F(DashboardPage, SimpleModeKeepsThreeLinksAndNoCharts) {
    AccountingDashboardPage* page = show();
    ASSERT_TRUE(page);
    const auto titles = [&] {
        QStringList shown;
        for (LedgerTabLink* link : page->shownQuickLinks()) shown << link->text();
        return shown;
    };
    EXPECT_EQ(titles(), (QStringList{"Review Transactions", "Bank Reconciliation", "See Reports"}));
    // The charts are there in Simple mode too and are merely hidden, so charts() can be used in
    // both modes. budgets() works differently and gives null when there is no card.
    EXPECT_FALSE(page->charts()->isVisible());
    QSignalSpy shown(page, &AccountingDashboardPage::periodShown);
    setSimple(false);
    ASSERT_TRUE(shown.wait(60000));
    EXPECT_EQ(titles(), (QStringList{"Review Transactions", "Bank Reconciliation", "See Reports", "Journal Entries",
                                     "Chart of Accounts"}));
    EXPECT_TRUE(page->charts()->isVisible());
    EXPECT_EQ(page->budgets(), nullptr) << "no budget is set";
    for (LedgerTabLink* link : page->shownQuickLinks()) EXPECT_TRUE(link->isEnabled()) << link->text().toStdString();
    // Index 4 is Chart of Accounts, the last of the five links, and exists in Advanced mode only;
    // Simple mode stops at index 2.
    QTest::mouseClick(page->shownQuickLinks().at(4), Qt::LeftButton);
    EXPECT_EQ(model.accountingTab(), AccountingTab::chartOfAccounts);
}

// A quick link pressed from the keyboard, and the breadcrumb back, hand the focus to the section they
// open: the link and the crumb go from view as it opens, and Qt gave the focus to whatever came
// next in the window.
TEST_F(DashboardPage, TheSectionALinkOpensTakesTheFocus) {
    AccountingDashboardPage* page = show();
    ASSERT_TRUE(page);
    // Qt reports a focus widget only while one of the application's windows is active, so the
    // window must be active before any key is sent.
    area->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(area.get()));
    LedgerTabLink* reports = page->shownQuickLinks().at(2);
    ASSERT_EQ(reports->text(), QStringLiteral("See Reports"));
    // Looked up in the area and not in the page, because it is pressed after the dashboard has
    // given way to the reports.
    auto* crumb = area->findChild<QPushButton*>(QStringLiteral("accounting.breadcrumb"));
    // The order matters: the first step leaves the dashboard for the reports, and the second
    // starts there and comes back.
    const struct {
        QPushButton* pressed;
        AccountingTab opens;
    } steps[] = {{reports, AccountingTab::reports}, {crumb, AccountingTab::dashboard}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.pressed->text().toStdString());
        step.pressed->setFocus(Qt::TabFocusReason);
        QTest::keyClick(step.pressed, Qt::Key_Space);
        ASSERT_EQ(model.accountingTab(), step.opens);
        // Asks for the section on each call, since the key press replaces it, and is polled
        // because the focus may move a little after the tab has changed.
        const auto inSection = [&] {
            const QWidget* focused = QApplication::focusWidget();
            return focused && area->section()->isAncestorOf(focused);
        };
        EXPECT_TRUE(waitFor(inSection, 5000))
            << "the focus is on "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
    }
}

// The links' symbols are drawn in the ink of their titles, and again after the appearance changes,
// so they are never dark on a dark page.
TEST_F(DashboardPage, QuickLinkSymbolsTakeTheTitlesInkInEitherAppearance) {
    AccountingDashboardPage* page = show();
    ASSERT_TRUE(page);
    // Both passes follow a call to apply(), so neither relies on the appearance the page was built
    // in. Ending on light keeps dark from carrying over into later tests, as the appearance
    // belongs to the whole application.
    for (const AppAppearance appearance : {AppAppearance::dark, AppAppearance::light}) {
        AppAppearances::apply(appearance);
        for (LedgerTabLink* link : page->shownQuickLinks()) {
            const QImage drawn =
                link->icon().pixmap(QSize(16, 16), 1.0, QIcon::Normal).toImage().convertToFormat(QImage::Format_ARGB32);
            // Looks for the most opaque pixel, since the smoothed edges of a symbol are partly
            // transparent. The search starts from full transparency, so an empty picture ends with
            // alpha 0 and fails the next check.
            QColor ink(0, 0, 0, 0);
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x)
                    if (drawn.pixelColor(x, y).alpha() > ink.alpha()) ink = drawn.pixelColor(x, y);
            // Only a fully opaque pixel shows the ink itself. The comparison after this uses
            // rgb(), which leaves the alpha out, so it has to be settled here.
            ASSERT_EQ(ink.alpha(), 255) << link->text().toStdString();
            EXPECT_EQ(ink.rgb(), Theme::foreground().rgb()) << link->text().toStdString();
        }
    }
}

// Each link's symbol stands as clear of its title as the app's notices keep theirs, in either
// appearance (the symbol is drawn again when it changes).
TEST_F(DashboardPage, QuickLinkSymbolsStandClearOfTheirTitles) {
    // Set before the page is built, so all five links are measured and not just the three of
    // Simple mode.
    setSimple(false);
    AccountingDashboardPage* page = show();
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitFor([&] { return page->shownQuickLinks().size() == 5; }, 5000));
    for (const AppAppearance appearance : {AppAppearance::dark, AppAppearance::light}) {
        AppAppearances::apply(appearance);
        for (LedgerTabLink* link : page->shownQuickLinks())
            EXPECT_GE(symbolToTitleGap(link), 5) << link->text().toStdString();
    }
}

// The budget card shows this month's budgets in Advanced mode, whatever the period.
TEST_F(DashboardPage, TheBudgetCardShowsThisMonthInAdvancedModeOnly) {
    store->categories().setCategories({{lines.at(1), {}, categoryID(*store, "Groceries & Supplies")},
                                       {lines.at(2), {}, categoryID(*store, "Groceries & Supplies")}});
    store->categories().setBudget(60000, categoryID(*store, "Groceries & Supplies"));
    // The mode and the stored period are both in place before show(), so the very first load
    // already has last month chosen.
    setSimple(false);
    LedgerRanges::store(LedgerRange::lastMonth);
    AccountingDashboardPage* page = show();
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->budgets());
    EXPECT_TRUE(page->budgets()->isVisible());
    // Refers into the period the page holds and hides the fixture's line ids of the same name. It
    // is used only before the change of mode further down, which replaces that period.
    const std::vector<LedgerBudgetLine>& lines = page->shownPeriod()->budgetLines;
    const auto groceries = std::find_if(lines.begin(), lines.end(), [](const LedgerBudgetLine& line) {
        return line.category.name == "Groceries & Supplies";
    });
    ASSERT_NE(groceries, lines.end());
    EXPECT_EQ(groceries->budget, 60000);
    // The two months differ on purpose: last month alone would give 30000 and both together 75000,
    // so 45000 can come from this month only.
    EXPECT_EQ(groceries->spent, 45000) << "this month's spending while last month is shown";
    QSignalSpy shown(page, &AccountingDashboardPage::periodShown);
    setSimple(true);
    ASSERT_TRUE(shown.wait(60000));
    EXPECT_EQ(page->budgets(), nullptr);
}

TEST_F(DashboardPage, CustomDaysShowOnlyForCustomAndKeepTheirOrder) {
    AccountingDashboardPage* page = show();
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->startField()->isVisible());
    QSignalSpy shown(page, &AccountingDashboardPage::periodShown);
    pick(page, "Custom");
    ASSERT_TRUE(shown.wait(60000));
    ASSERT_TRUE(page->startField()->isVisible());
    // Custom starts out with the days of the year to date, so the fields hold a usable range
    // before anyone edits them.
    EXPECT_EQ(page->startField()->date(), QDate(QDate::currentDate().year(), 1, 1));
    EXPECT_EQ(page->endField()->date(), QDate::currentDate());
    EXPECT_TRUE(page->sentence().contains(" in the selected period, ")) << page->sentence().toStdString();

    // The start can't pass the end, nor the end come before the start.
    page->endField()->setDate(QDate(2020, 1, 1));
    // The early date isn't refused outright: the end stops at the start, so both fields now stand
    // on 1 January of this year.
    EXPECT_EQ(page->endField()->date(), page->startField()->date());
    const QDate firstOfLastMonth = QDate::fromString(QString::fromStdString(firstOfMonth(1)), Qt::ISODate);
    // The end still stands on 1 January, so from March on the start can't move up to last month
    // and stays where it is. In June the two edits give 1 January to 4 May, in January 1 to 4
    // December. Either range takes in last month's 300.00 and leaves out this month's 450.00.
    page->startField()->setDate(firstOfLastMonth);
    page->endField()->setDate(firstOfLastMonth.addDays(3));
    // Each edit of a field can bring its own answer, so the test waits for the final figure and
    // not for a number of signals.
    ASSERT_TRUE(waitFor([&] { return page->shownPeriod()->figures.expenses == 30000; }, 5000));
    // Three months on lies past the end, so the start stops at the end, the fourth of last month.
    page->startField()->setDate(firstOfLastMonth.addMonths(3));
    EXPECT_EQ(page->startField()->date(), firstOfLastMonth.addDays(3));
}

// A period switch sets the figures in place: the checklist, the attention row, the budgets and an
// insights card without notes stay the same widgets; of two quick switches only the second is
// shown. A change of the books drops what the load kept, and the page then shows what a fresh
// read of the library gives.
TEST_F(DashboardPage, ASwitchKeepsTheCardsAndAChangeOfTheBooksShowsWhatAFreshReadGives) {
    const std::int64_t groceries = categoryID(*store, "Groceries & Supplies");
    store->categories().setBudget(60000, groceries);
    setSimple(false);
    // Advanced mode would otherwise open on Year to Date, and the first pick below would then not
    // be a change of period.
    LedgerRanges::store(LedgerRange::thisMonth);
    AccountingDashboardPage* page = show();
    ASSERT_TRUE(page);
    // Gathers addresses, so comparing two lists tells whether the very same widgets are still in
    // use, and not just widgets that look alike.
    const auto cards = [&] {
        return std::vector<QWidget*>{page->checklist(), page->attentionRow(), page->budgets(),
                                     page->charts()->insightsCard()->findChild<EmptyState*>()};
    };
    const std::vector<QWidget*> before = cards();
    // A card that is null both times would compare as equal, so all four must exist first. The
    // budget set above is what brings the budget card.
    ASSERT_EQ(std::count(before.begin(), before.end(), nullptr), 0);
    // The yardstick for the page: it reads the store anew and works out the days the page has
    // chosen at that moment, sharing nothing with what the page keeps.
    const auto fresh = [&] {
        return DashboardPeriod::compute(DashboardBooks::load(*store), page->periodBounds(QDateTime::currentDateTime()),
                                        false);
    };
    const auto showsFresh = [&] {
        const DashboardPeriod read = fresh();
        const DashboardPeriod& shown = *page->shownPeriod();
        return shown.figures == read.figures && shown.trend == read.trend && shown.facts == read.facts &&
               shown.budgetLines == read.budgetLines && shown.toCategorize == read.toCategorize;
    };

    QSignalSpy shown(page, &AccountingDashboardPage::periodShown);
    pick(page, "Year to Date");
    // Picked before the event loop runs again, so the answer for Year to Date is already out of
    // date when it could be shown.
    pick(page, "Last Month");
    ASSERT_TRUE(shown.wait(60000));
    EXPECT_EQ(shown.count(), 1) << "the first switch's answer is dropped";
    EXPECT_EQ(page->failure(), std::nullopt);
    EXPECT_EQ(page->shownPeriod()->figures.expenses, 30000);
    EXPECT_TRUE(showsFresh());
    EXPECT_EQ(cards(), before);

    // Starts after the switches, so those ran on untouched books. From here on a commit to this
    // store reaches the page.
    LibraryChanges::shared().follow(*store);
    // The changes build on each other, so their order matters. Three lines start without a
    // category; giving last month's line one leaves 2, and the new uncategorised line makes it 3
    // again.
    const struct {
        const char* change;
        std::function<void()> make;
        std::int64_t toCategorize;
    } changes[] = {
        {"recategorised",
         [&] {
             store->categories().setCategories({{lines.at(2), {}, groceries}});
         },
         2},
        {"added", [&] { importLines(*store, firstOfMonth(1) + ",Corner Grocer,-75.00\n"); }, 3},
    };
    for (const auto& change : changes) {
        QSignalSpy finished(page, &AccountingDashboardPage::loadFinished);
        change.make();
        ASSERT_TRUE(finished.wait(60000)) << change.change;
        // The end of the load and the new period on show are separate moments, so the count is
        // waited for after the signal.
        ASSERT_TRUE(waitFor([&] { return page->shownPeriod()->toCategorize == change.toCategorize; }, 5000))
            << change.change;
        EXPECT_TRUE(showsFresh()) << change.change;
        auto* row = qobject_cast<LedgerAttentionRow*>(page->attentionRow());
        ASSERT_TRUE(row) << change.change;
        EXPECT_TRUE(row->accessibleName().contains(QString::number(change.toCategorize)))
            << change.change << ": " << row->accessibleName().toStdString();
    }
    LibraryChanges::shared().stopFollowing(*store);
    // Last month's 300.00 and the added 75.00, with Last Month still the chosen period after both
    // reloads.
    EXPECT_EQ(page->shownPeriod()->figures.expenses, 37500);
}

TEST_F(DashboardPage, ALibraryChangeReloadsInPlaceAndAFailedReadShowsThePanel) {
    AccountingDashboardPage* page = show();
    ASSERT_TRUE(page);
    // The bank lines' commit alone brings the page to read again.
    LibraryChanges::shared().follow(*store);
    // One spy serves all the loads below, because each wait() looks only for a signal newer than
    // those already recorded.
    QSignalSpy finished(page, &AccountingDashboardPage::loadFinished);
    importLines(*store, firstOfMonth(0) + ",Studio Lind invoice 1043,100.00\n");
    EXPECT_NE(page->placeholder()->isVisible(), true) << "the old content stays while reading";
    ASSERT_TRUE(finished.wait(60000));
    ASSERT_TRUE(waitFor([&] { return page->shownPeriod()->figures.revenue == 130000; }, 5000));
    LibraryChanges::shared().stopFollowing(*store);

    QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
    AppTasks::shared().closeLibrary();
    ASSERT_TRUE(closed.wait(60000));
    // Sent by hand, since the store is no longer followed and its library is closed. It makes the
    // page read again with nothing to read from, which is how the failure is brought about.
    emit LibraryChanges::shared().changed(ledgerChanges);
    ASSERT_TRUE(finished.wait(60000));
    ASSERT_TRUE(page->failure().has_value());
    auto* panel = page->findChild<QueryError*>();
    ASSERT_TRUE(panel && panel->isVisible());
    EXPECT_TRUE(panel->spokenText().contains("Couldn\u2019t read the overview"));
    EXPECT_TRUE(panel->spokenText().contains(*page->failure()));
    EXPECT_TRUE(page->periodPicker()->isVisible()) << "the period stays usable";

    // The new store also replaces the fixture's own, so the test and its teardown go on with the
    // library that is now open.
    AppTasks::shared().openLibrary(store = makeLibraryStore());
    panel->retryButton()->click();
    ASSERT_TRUE(finished.wait(60000));
    ASSERT_TRUE(waitFor([&] { return page->shownPeriod().has_value(); }, 5000));
    EXPECT_EQ(page->failure(), std::nullopt);
    // The new library has no lines, so this sentence shows that the retry read it and that none of
    // the old figures stayed.
    EXPECT_EQ(page->sentence(), "Nothing recorded this month.");
}

} // namespace
} // namespace qor::test
