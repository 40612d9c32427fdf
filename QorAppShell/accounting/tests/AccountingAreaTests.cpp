// The accounting area as a person meets it: sections and their names, the two modes, the section
// menu while the sidebar is folded, the breadcrumb, the switch back to Overview, the reserved
// currencies section, tab links and the register's pending opening.

#include "accounting/AccountingContent.h"
#include "accounting/dashboard/AccountingDashboardPage.h"
#include "accounting/AccountingPage.h"
#include "appearance/Announce.h"
#include "accounting/payables/BillsPage.h"
#include "appcore/AppSettings.h"
#include "appearance/AppStyle.h"
#include "accounting/ledgerkit/LedgerAttentionRow.h"
#include "accounting/ledgerkit/LedgerChecklist.h"
#include "accounting/ledgerkit/LedgerContext.h"
#include "accounting/ledgerkit/LedgerTabLink.h"
#include "accounting/ledgerkit/ModeSwitch.h"
#include "shell/ShellSidebar.h"
#include "guitesting/TestSupport.h"
#include "accounting/register/TransactionsPage.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace qor {
namespace {

using T = AccountingTab;

// Each tab carries three texts: the raw value that tabNamed() looks up, the full title, and the
// shorter label that title() gives when its second argument is true. Assets, for instance, is
// "Assets" raw, "Fixed Assets" as a title and "Assets" as a label.
TEST(AccountingTabs, NamesTitlesAndLabels) {
    struct Case {
        T tab;
        const char* raw;
        const char* title;
        const char* overviewLabel;
    };
    const std::vector<Case> cases = {
        {T::dashboard, "Dashboard", "Dashboard", "Overview"},
        {T::recurring, "Recurring", "Recurring Entries", "Recurring"},
        {T::assets, "Assets", "Fixed Assets", "Assets"},
        {T::currencies, "Currencies", "Exchange Rates", "Currencies"},
        {T::chartOfAccounts, "Chart of Accounts", "Chart of Accounts", "Chart of Accounts"},
        {T::reportBuilder, "Report Builder", "Report Builder", "Report Builder"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AccountingTabs::rawValue(c.tab), QString::fromUtf8(c.raw));
        EXPECT_EQ(AccountingTabs::title(c.tab), QString::fromUtf8(c.title));
        EXPECT_EQ(AccountingTabs::title(c.tab, true), QString::fromUtf8(c.overviewLabel));
        EXPECT_EQ(AccountingPage::tabNamed(QString::fromUtf8(c.raw)), c.tab);
    }
    // The lookup goes by the exact raw value. A title ("Fixed Assets"), an Overview label
    // ("Overview"), lower case ("reports") and an empty name all give no tab rather than a
    // fallback.
    for (const char* none : {"Fixed Assets", "Exchange Rates", "Overview", "reports", "Recurring Entries", ""})
        EXPECT_EQ(AccountingPage::tabNamed(QString::fromUtf8(none)), std::nullopt) << none;
    EXPECT_EQ(AccountingPage::overviewTabs(), (QList<T>{T::dashboard, T::transactions, T::reconciliation, T::reports}));
    const QList<T> advanced = AccountingPage::advancedTabs();
    EXPECT_EQ(advanced.size(), 14);
    EXPECT_FALSE(advanced.contains(T::currencies));
    // With 14 entries, mid(11) is the tail at indexes 11 to 13, so both the order and the end of
    // the list are pinned.
    EXPECT_EQ(advanced.mid(11), (QList<T>{T::anomalies, T::reportBuilder, T::reports}));
}

class AccountingAreaTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::app();
        test::resetShellState();
        // The pending opening is shared by the whole process, and a test may end with one still
        // set, such as the "rent" search below. Taking it here clears it, so that the first
        // register of the next test doesn't open filtered.
        TransactionsOpening::take();
        // Set before the page is built, so that the dashboard is the first section the page makes.
        model.setAccountingTab(T::dashboard);
        page = std::make_unique<AccountingPage>(nullptr, &model, [](std::int64_t) {});
        page->resize(1100, 700);
        page->show();
    }
    void TearDown() override { page.reset(); }

    QComboBox* sections() const { return page->findChild<QComboBox*>(QStringLiteral("accounting.sections")); }
    QStringList menuEntries() const {
        QStringList entries;
        for (int i = 0; i < sections()->count(); ++i) entries << sections()->itemText(i);
        return entries;
    }
    QPushButton* breadcrumb() const { return page->findChild<QPushButton*>(QStringLiteral("accounting.breadcrumb")); }
    // The breadcrumb's texts after "Accounting".
    QStringList crumbTexts() const {
        // The section's name sits in a label beside the button, not inside it, hence the search
        // from the button's parent. Empty labels are left out, so one crumb compares equal to a
        // list of one text.
        QStringList texts;
        for (QLabel* label : breadcrumb()->parentWidget()->findChildren<QLabel*>())
            if (!label->text().isEmpty()) texts << label->text();
        return texts;
    }
    ModeSwitch* advancedSwitch() const { return page->findChild<ModeSwitch*>(QStringLiteral("accounting.advanced")); }
    // The filters the register on show was opened with.
    TransactionsOpening registerOpening() const {
        auto* shownRegister = qobject_cast<TransactionsPage*>(page->section());
        // A status that no filter expectation here matches: when another section is on show the
        // comparison fails with "no register" in its message instead of dereferencing null.
        if (!shownRegister) return {"no register", "", "", ""};
        const TransactionsFilters& f = shownRegister->filters();
        return {f.status, f.search, f.start, f.end};
    }
    // Writes the stored setting directly, without the mode switch. The page follows the setting,
    // so a test can change mode without a click.
    void setSimple(bool simple) { AppSettings::shared().setValue(SettingKeys::accountingSimple, simple); }
    // Asks for the tab and waits until its section is placed and shown.
    void showSection(T tab) {
        model.setAccountingTab(tab);
        // section() already returns the newly asked-for section while the old one is still on
        // screen, so the wait ends only when the new one is visible. A failed ASSERT_TRUE leaves
        // this helper alone; the calling test goes on.
        ASSERT_TRUE(test::waitFor([&] { return page->section() && page->section()->isVisible(); }))
            << "the section of " << AccountingTabs::rawValue(tab).toStdString() << " was never shown";
    }

    // Declared before the page, which holds a pointer to it: members are destroyed in reverse
    // order, so the model outlives the page even without TearDown.
    ShellModel model;
    std::unique_ptr<AccountingPage> page;
};

TEST_F(AccountingAreaTest, TheSectionMenuListsTheModesSectionsAndShowsOnlyWhileTheSidebarIsFolded) {
    EXPECT_FALSE(sections()->isVisible());
    // The setting alone folds the area. The menu is expected to appear within this call, with no
    // turn of the event loop between.
    AppSettings::shared().setValue(SettingKeys::sidebarCollapsed, true);
    EXPECT_TRUE(sections()->isVisible());
    EXPECT_EQ(menuEntries(), (QStringList{"Overview", "Transactions", "Reconciliation", "Reports"}));
    EXPECT_EQ(sections()->accessibleName(), "Section");

    QTest::mouseClick(advancedSwitch(), Qt::LeftButton);
    EXPECT_FALSE(accountingSimple());
    const QStringList advanced = menuEntries();
    EXPECT_EQ(advanced.size(), 14);
    EXPECT_EQ(advanced.first(), "Dashboard");
    EXPECT_EQ(advanced.mid(11), (QStringList{"Anomalies", "Report Builder", "Reports"}));
    EXPECT_FALSE(advanced.contains("Currencies"));

    // Emits the signal a person's choice would emit. Setting the current index from code would not
    // do, as QComboBox sends activated only for a user's choice.
    sections()->activated(sections()->findText("Vendors"));
    EXPECT_EQ(model.accountingTab(), T::vendors);
    EXPECT_EQ(page->section()->objectName(), QStringLiteral("accounting.section.vendors"));
    AppSettings::shared().setValue(SettingKeys::sidebarCollapsed, false);
    EXPECT_FALSE(sections()->isVisible());
}

TEST_F(AccountingAreaTest, TheBreadcrumbNamesTheSectionAndLeadsBack) {
    EXPECT_FALSE(breadcrumb()->isVisible()) << "none on the dashboard";
    showSection(T::recurring);
    ASSERT_TRUE(breadcrumb()->isVisible());
    EXPECT_EQ(crumbTexts(), QStringList{"Recurring Entries"});
    EXPECT_EQ(breadcrumb()->toolTip(), "Back to the accounting overview");
    // The section stays where it is; only the mode changes, and the tooltip has to follow it on a
    // breadcrumb that is already shown.
    setSimple(false);
    EXPECT_EQ(breadcrumb()->toolTip(), "Back to the accounting dashboard");
    QTest::mouseClick(breadcrumb(), Qt::LeftButton);
    EXPECT_EQ(model.accountingTab(), T::dashboard);
    EXPECT_TRUE(qobject_cast<AccountingDashboardPage*>(page->section()));
}

// A section asked for while the area is in view is made at once, unshown, and takes the shown one's
// place at a later turn together with its name in the breadcrumb, so that the header never names a
// section not on screen; one asked for before that turn is replaced unseen.
TEST_F(AccountingAreaTest, ASectionAskedForIsPlacedWholeAtALaterTurnWithItsName) {
    // QPointer turns null when its widget is deleted, which is how the end of the test sees that
    // the replaced sections are gone. Plain pointers would dangle there.
    QPointer<QWidget> dashboard = page->section();
    ASSERT_TRUE(qobject_cast<AccountingDashboardPage*>(dashboard.data()));
    model.setAccountingTab(T::journalEntries);
    QPointer<QWidget> journal = page->section();
    ASSERT_TRUE(journal);
    EXPECT_EQ(journal->objectName(), QStringLiteral("accounting.section.journalEntries"));
    EXPECT_EQ(page->contentTab(), T::journalEntries);
    EXPECT_FALSE(journal->isVisible()) << "shown before its turn";
    EXPECT_TRUE(dashboard->isVisible()) << "the shown section went before the new one could take its place";
    EXPECT_FALSE(breadcrumb()->isVisible()) << "the header named a section not on screen";
    // Shown at any moment, the journal would have been seen.
    struct Shows : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            count += event->type() == QEvent::Show;
            return false;
        }
    } shows;
    // No events have been processed since the journal was made, so the filter is in place before
    // its turn could come.
    journal->installEventFilter(&shows);

    // The tab changes before the wait starts to process events, so the journal is replaced while
    // still waiting for its place.
    showSection(T::recurring);
    EXPECT_EQ(page->section()->objectName(), QStringLiteral("accounting.section.recurring"));
    ASSERT_TRUE(breadcrumb()->isVisible());
    EXPECT_EQ(crumbTexts(), QStringList{"Recurring Entries"});
    EXPECT_TRUE(test::waitFor([&] { return !dashboard && !journal; })) << "the sections that went were kept";
    EXPECT_EQ(shows.count, 0) << "the section replaced before its turn was shown";
}

// An advanced-only section can't stay when Overview mode is switched on, so the tab falls back to
// the dashboard and the announcement gives the section's full title. Reconciliation belongs to
// both modes: it stays and nothing is spoken.
TEST_F(AccountingAreaTest, LeavingAdvancedModeOnAnAdvancedSectionGoesToTheDashboardAndSaysSo) {
    struct Case {
        T tab;
        std::optional<QString> spoken;
    };
    const std::vector<Case> cases = {
        {T::chartOfAccounts, "Switched to Overview; Chart of Accounts is in Advanced mode"},
        {T::recurring, "Switched to Overview; Recurring Entries is in Advanced mode"},
        {T::reconciliation, std::nullopt},
    };
    for (const Case& c : cases) {
        // The click at the end of each round leaves Overview mode on, so each round has to return
        // to Advanced for its click to be a switch the right way.
        setSimple(false);
        model.setAccountingTab(c.tab);
        // Clears the last announcement. Without it the reconciliation round, which expects
        // silence, would still read the text spoken for Recurring Entries.
        announce(nullptr, QString());
        QTest::mouseClick(advancedSwitch(), Qt::LeftButton);
        EXPECT_TRUE(accountingSimple());
        EXPECT_EQ(model.accountingTab(), c.spoken ? T::dashboard : c.tab);
        EXPECT_EQ(lastAnnouncement(), c.spoken.value_or(QString()));
    }
    // The loop ended in Overview mode, and Bills is not among that mode's tabs. Only a change of
    // mode moves the tab to the dashboard, so writing true over true leaves Bills open.
    model.setAccountingTab(T::bills);
    setSimple(true);
    EXPECT_EQ(model.accountingTab(), T::bills) << "storing the same mode again is no switch";
    EXPECT_EQ(page->contentTab(), T::bills) << "Overview mode still shows a section asked for by a link";
    EXPECT_TRUE(qobject_cast<BillsPage*>(page->section()));
}

// Asking for the currencies tab shows the dashboard in its place, breadcrumb hidden as on the real
// dashboard. The menu's items carry the tab's number as data, so findData() giving -1 means that
// even Advanced mode lists no such entry.
TEST_F(AccountingAreaTest, CurrenciesIsUnreachable) {
    model.setAccountingTab(T::currencies);
    EXPECT_EQ(page->contentTab(), T::dashboard);
    EXPECT_TRUE(qobject_cast<AccountingDashboardPage*>(page->section()));
    EXPECT_FALSE(breadcrumb()->isVisible());
    setSimple(false);
    AppSettings::shared().setValue(SettingKeys::sidebarCollapsed, true);
    EXPECT_EQ(sections()->findData(static_cast<int>(T::currencies)), -1);
}

TEST_F(AccountingAreaTest, APendingOpeningIsTakenByTheNextRegisterOnly) {
    auto* link = new LedgerTabLink(T::transactions, TransactionsOpening{"Needs Review", "", "", ""});
    link->setText("Transactions need categorizing");
    // The link is made without a parent; adding it to the section's layout puts it inside the
    // area, where it finds its context and becomes enabled.
    page->section()->layout()->addWidget(link);
    link->show();
    EXPECT_TRUE(link->isEnabled());
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_EQ(model.accountingTab(), T::transactions);
    EXPECT_EQ(registerOpening().status, "Needs Review");
    EXPECT_EQ(TransactionsOpening::pending(), TransactionsOpening{}) << "taken, back to its defaults";

    // Leaving and coming back makes a new register. The first one has already taken the "Needs
    // Review" opening, so the second starts from the defaults.
    model.setAccountingTab(T::reports);
    model.setAccountingTab(T::transactions);
    EXPECT_EQ(registerOpening(), TransactionsOpening{}) << "coming back shows every status";

    auto* plain = new LedgerTabLink(T::reconciliation, std::nullopt);
    page->section()->layout()->addWidget(plain);
    // Set only after the register above was made, since that one would have taken it.
    // Reconciliation takes no opening, so "rent" is still pending after the click.
    TransactionsOpening::pending().search = "rent";
    plain->click();
    EXPECT_EQ(model.accountingTab(), T::reconciliation);
    EXPECT_EQ(TransactionsOpening::pending().search, "rent") << "a link without an opening leaves it";
}

TEST_F(AccountingAreaTest, ALinkOutsideTheAreaIsDisabledAndDoesNothing) {
    QWidget elsewhere;
    auto* link = new LedgerTabLink(T::transactions, TransactionsOpening{"Needs Review", "", "", ""}, &elsewhere);
    elsewhere.show();
    EXPECT_FALSE(link->isEnabled());
    // Called directly because a disabled button ignores clicks. Even so, neither the tab nor the
    // pending opening may change.
    link->follow();
    EXPECT_EQ(model.accountingTab(), T::dashboard);
    EXPECT_EQ(TransactionsOpening::pending(), TransactionsOpening{});
    EXPECT_EQ(LedgerContext::of(&elsewhere), nullptr);
    EXPECT_EQ(LedgerContext::of(page->section()), page->context());
}

// The accounts step counts in Advanced mode only, so the same flags give different totals. With
// accounts false and the other three true, Overview mode has 3 of 3 done and the card goes, while
// Advanced mode has 3 of 4 and keeps it.
TEST_F(AccountingAreaTest, TheChecklistKeepsTheStepsOfTheModeAndGoesWhenTheyAreDone) {
    struct Case {
        bool accounts, transactions, categorized, ranReport, simple;
        std::optional<QString> progress; // none: the card is gone
    };
    const std::vector<Case> cases = {
        {false, true, true, false, true, "2 of 3 done"},    {false, true, true, true, true, std::nullopt},
        {false, false, false, false, false, "0 of 4 done"}, {false, true, true, true, false, "3 of 4 done"},
        {false, true, true, true, true, std::nullopt},
    };
    for (const Case& c : cases) {
        AppSettings::shared().setValue("accountingRanReport", c.ranReport);
        setSimple(c.simple);
        LedgerChecklist card(c.accounts, c.transactions, c.categorized, page->section());
        // isHidden() reads the card's own state, whereas isVisible() would also depend on its
        // parents being on screen.
        EXPECT_EQ(!card.isHidden(), c.progress.has_value()) << c.simple << c.ranReport;
        if (c.progress) {
            EXPECT_EQ(card.progressText(), *c.progress);
        }
    }
    AppSettings::shared().setValue("accountingRanReport", false);
    setSimple(true);
    auto* card = new LedgerChecklist(false, true, true, page->section());
    page->section()->layout()->addWidget(card);
    QApplication::processEvents();
    auto* bar = card->findChild<LedgerBar*>();
    ASSERT_NE(bar, nullptr);
    // The missing accounts step doesn't count in Overview mode; transactions and categorized are
    // done and the report is not, which gives 2 of 3.
    EXPECT_NEAR(bar->fraction(), 2.0 / 3.0, 1e-9);
    AppSettings::shared().setValue("accountingRanReport", true);
    EXPECT_TRUE(card->isHidden()) << "the reports page opening once is read at once";
    // The report made it 3 of 3 and hid the card. Advanced mode brings the undone accounts step
    // back, so it stands at 3 of 4 and the same card has to reappear.
    setSimple(false);
    EXPECT_FALSE(card->isHidden()) << "the chart of accounts step applies again";
    // Set as a marker: had the step handed over an opening of its own, the register would open
    // without this search.
    TransactionsOpening::pending().search = "kept";
    // The click opens the register, which takes the card and its buttons away.
    QPushButton* categorize = nullptr;
    for (QPushButton* step : card->findChildren<QPushButton*>())
        if (step->accessibleName() == "Categorize your first transaction") categorize = step;
    ASSERT_NE(categorize, nullptr);
    categorize->click();
    EXPECT_EQ(model.accountingTab(), T::transactions);
    EXPECT_EQ(registerOpening().search, "kept") << "a step hands no opening of its own";
}

TEST_F(AccountingAreaTest, AnAttentionRowCountsInTheLocaleAndOpensTheRegisterFiltered) {
    // Fixes the digit grouping, so that 1234 reads "1,234" whatever the machine's locale. The
    // default locale is shared by the whole process and is put back to C at the end.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    auto* row = new LedgerAttentionRow("tag", "Transactions need categorizing", 1234, T::transactions,
                                       TransactionsOpening{"Needs Review", "", "", ""});
    page->section()->layout()->addWidget(row);
    EXPECT_EQ(LedgerAttentionRow::countText(1234), "1,234");
    EXPECT_EQ(row->accessibleName(), "Transactions need categorizing, 1,234");
    row->click();
    // No wait is needed: the new register is made during the click, and its filters can be read
    // before it is shown.
    EXPECT_EQ(registerOpening().status, "Needs Review");
    QLocale::setDefault(QLocale::c());
}

// The screens a person sees, saved when QOR_SHOTS names a folder.
TEST_F(AccountingAreaTest, Screens) {
    if (qEnvironmentVariableIsEmpty("QOR_SHOTS")) GTEST_SKIP() << "set QOR_SHOTS to save the screens";
    const QDir folder(qEnvironmentVariable("QOR_SHOTS"));
    const auto shoot = [&](QWidget* widget, const char* name) {
        // Lets waiting layout, placement and style work finish first, so that the picture shows
        // the settled screen.
        QApplication::processEvents();
        widget->grab().save(folder.filePath(QString::fromUtf8(name) + ".png"));
    };
    auto* attention = new LedgerAttentionRow("tag", "Transactions need categorizing", 1234, T::transactions,
                                             TransactionsOpening{"Needs Review", "", "", ""}, page->section());
    page->section()->layout()->addWidget(attention);
    page->section()->layout()->addWidget(new LedgerChecklist(false, true, true, page->section()));
    shoot(page.get(), "area-overview-light");
    setSimple(false);
    showSection(T::recurring);
    shoot(page.get(), "area-advanced-breadcrumb");
    // The section menu is visible only while the sidebar is folded, so this has to come before its
    // popup is opened.
    AppSettings::shared().setValue(SettingKeys::sidebarCollapsed, true);
    sections()->showPopup();
    QApplication::processEvents();
    // The popup is a window of its own and would be missing from a picture of the page, so it is
    // reached through the list's view and saved separately.
    if (auto* popup = sections()->view()->window()) shoot(popup, "area-section-menu");
    sections()->hidePopup();
    shoot(page.get(), "area-folded");
    AppAppearances::apply(AppAppearance::dark);
    shoot(page.get(), "area-advanced-dark");
    setSimple(true);
    page->resize(760, 700);
    shoot(page.get(), "area-overview-dark-narrow");
    // The appearance applies to the whole application, not just this page, so light is put back
    // for the tests that follow.
    AppAppearances::apply(AppAppearance::light);
}

} // namespace
} // namespace qor
