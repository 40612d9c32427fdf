// The main window's shell: sidebar, folding on narrow windows, the tour.
#include "appearance/Announce.h"
#include "appcore/AppNotifications.h"
#include "appcore/AppSettings.h"
#include "shell/AppShell.h"
#include "appearance/AppStyle.h"
#include "controls/Banner.h"
#include "appcore/LibraryLock.h"
#include "appearance/FocusLanding.h"
#include "shell/ProductTour.h"
#include "appcore/QuorrelAppDelegate.h"
#include "shell/LibraryRootView.h"
#include "shell/LibraryView.h"
#include "shell/MainWindow.h"
#include "shell/QuorrelScenes.h"
#include "shell/ShellControls.h"
#include "shell/ShellSidebar.h"
#include "shell/SettingsWindow.h"
#include "custodyviews/SettingsCustodyView.h"
#include "guitesting/TestSupport.h"
#include "theme/Theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QWheelEvent>
#include <QDir>
#include <QFrame>
#include <QLayout>
#include <QListWidget>
#include <QToolButton>
#include <QMenu>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QAbstractScrollArea>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <store/ImportStore.h>
#include <store/records/NotificationStore.h>
#include <store/documents/DocumentStore.h>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

using namespace qor;

namespace {

// Gives each test a shown main window made after a reset. The helpers reach through the scenes
// each time, so they also work after a test has replaced them.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::resetShellState();
        scenes = std::make_unique<QuorrelScenes>();
        window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
    }
    // The window goes here, while the test is still being wound up, not later with the fixture's
    // members.
    void TearDown() override { scenes.reset(); }
    MainWindow* window() { return scenes->mainWindow(); }
    LibraryView* library() { return window()->root()->library(); }
    ShellSidebar* sidebar() { return library()->shell()->sidebar(); }
    // Settings shown from the sidebar, and its appearance choice; null when either isn't there.
    QComboBox* appearanceBox() {
        sidebar()->choose(sidebar()->itemForPage(ShellPage::settings));
        QWidget* settings = scenes->settingsWindow();
        if (!settings || !QTest::qWaitForWindowExposed(settings)) return nullptr;
        return settings->findChild<QComboBox*>(QStringLiteral("settings.appearance"));
    }
    QStringList rowTitles() {
        QStringList titles;
        for (int i = 0; i < sidebar()->list()->count(); ++i) {
            auto* item = sidebar()->list()->item(i);
            // Group headings stand in the same list but can't be selected, so this leaves the page
            // rows.
            if (item->flags() & Qt::ItemIsSelectable) titles.append(item->text());
        }
        return titles;
    }
    std::unique_ptr<QuorrelScenes> scenes;
};

} // namespace

TEST_F(ShellTest, SidebarListsFourteenPagesWithBadges) {
    EXPECT_EQ(rowTitles(), (QStringList{"Home", "Import", "Documents", "Notebooks", "Calendar", "Accounting",
                                        "People & Organizations", "Chat", "Fetch Statements", "Possible Matches",
                                        "Email Intake", "Duplicates", "Feedback", "Settings"}));
    // A count shows in what is spoken as well: Duplicates gains ", 3", while Chat, which has no
    // count, keeps its bare title.
    library()->model()->setCounts({{ShellPage::duplicates, 3}});
    auto* duplicates = sidebar()->itemForPage(ShellPage::duplicates);
    EXPECT_EQ(duplicates->data(Qt::AccessibleTextRole).toString(), QStringLiteral("Duplicates, 3"));
    EXPECT_EQ(sidebar()->itemForPage(ShellPage::chat)->data(Qt::AccessibleTextRole).toString(), QStringLiteral("Chat"));
}

TEST_F(ShellTest, AccountingTabsFollowSimpleModeAndReturnToTheFirstTab) {
    auto* model = library()->model();
    sidebar()->choose(sidebar()->itemForPage(ShellPage::accounting));
    EXPECT_EQ(model->page(), ShellPage::accounting);
    QStringList simple;
    // Asks for the simple tabs and takes the texts from the sidebar's own rows, so a tab without a
    // row would fail here.
    for (AccountingTab tab : AccountingTabs::sidebarTabs(true)) simple.append(sidebar()->itemForTab(tab)->text());
    EXPECT_EQ(simple, (QStringList{"Overview", "Transactions", "Reconciliation", "Reports"}));
    AppSettings::shared().setValue(SettingKeys::accountingSimple, false);
    // The same tab has two titles: it was Overview in the simple list above and is Dashboard now.
    // Code must go by the tab, not by its text.
    EXPECT_EQ(sidebar()->itemForTab(AccountingTab::dashboard)->text(), QStringLiteral("Dashboard"));
    // Currencies gets no sidebar row even outside simple mode, and asking for it gives null.
    EXPECT_EQ(sidebar()->itemForTab(AccountingTab::currencies), nullptr);
    sidebar()->choose(sidebar()->itemForTab(AccountingTab::reports));
    EXPECT_EQ(model->accountingTab(), AccountingTab::reports);
    // Choosing Accounting itself goes back to the first tab, even when another of its tabs was
    // open.
    sidebar()->choose(sidebar()->itemForPage(ShellPage::accounting));
    EXPECT_EQ(model->accountingTab(), AccountingTab::dashboard);
}

TEST_F(ShellTest, TheWindowTitleNamesTheAccountingSectionExceptTheOverview) {
    auto* model = library()->model();
    AppSettings::shared().setValue(SettingKeys::accountingSimple, false);
    sidebar()->choose(sidebar()->itemForPage(ShellPage::accounting));
    EXPECT_EQ(window()->windowTitle(), QStringLiteral("Accounting"));
    model->setAccountingTab(AccountingTab::chartOfAccounts);
    EXPECT_EQ(window()->windowTitle(), QStringLiteral("Accounting \u2014 Chart of Accounts"));
    model->setAccountingTab(AccountingTab::dashboard);
    EXPECT_EQ(window()->windowTitle(), QStringLiteral("Accounting"));
    // The tab is left on journal entries on purpose: the title of another page must not carry it
    // along.
    model->setAccountingTab(AccountingTab::journalEntries);
    sidebar()->choose(sidebar()->itemForPage(ShellPage::documents));
    EXPECT_EQ(window()->windowTitle(), QStringLiteral("Documents"));
}

// Settings is a row but not a page of this window. Choosing it opens the other window, the model
// keeps its page, and the sidebar counts one refusal and puts its selection back on Documents.
TEST_F(ShellTest, SettingsRowOpensTheSettingsWindowAndKeepsThePage) {
    sidebar()->choose(sidebar()->itemForPage(ShellPage::documents));
    sidebar()->choose(sidebar()->itemForPage(ShellPage::settings));
    EXPECT_EQ(library()->model()->page(), ShellPage::documents);
    EXPECT_EQ(sidebar()->refusedCount(), 1);
    ASSERT_TRUE(scenes->settingsWindow());
    EXPECT_TRUE(scenes->settingsWindow()->isVisible());
    EXPECT_TRUE(sidebar()->itemForPage(ShellPage::documents)->isSelected());
    auto* home = sidebar()->findChild<QPushButton*>(QStringLiteral("sidebar.home"));
    QTest::mouseClick(home, Qt::LeftButton);
    EXPECT_EQ(library()->model()->page(), ShellPage::home);
}

// Two settings work together: one says that the sidebar is folded, the other that the window's
// width folded it. Just a fold of the second kind is undone when the window grows wide again.
TEST_F(ShellTest, NarrowWindowsFoldTheSidebarOnceAndWideOnesUndoOnlyThatFold) {
    auto* shell = library()->shell();
    auto& settings = AppSettings::shared();
    // 1099 is the widest width that folds; at 1100 the sidebar comes back and both marks are
    // cleared.
    shell->trackWidth(1099);
    EXPECT_TRUE(settings.boolValue(SettingKeys::sidebarCollapsed));
    EXPECT_TRUE(settings.boolValue(SettingKeys::sidebarAutoCollapsed));
    EXPECT_FALSE(shell->sidebar()->isVisible());
    shell->trackWidth(1100);
    EXPECT_FALSE(settings.boolValue(SettingKeys::sidebarCollapsed));
    EXPECT_FALSE(settings.boolValue(SettingKeys::sidebarAutoCollapsed));
    EXPECT_TRUE(shell->sidebar()->isVisible());

    recordSidebarCollapsed(true); // the person folds it on a wide window
    // Already folded by the person, so the narrow width has nothing to fold and takes no credit
    // for it. At 1300 the fold therefore stays.
    shell->trackWidth(900);
    shell->trackWidth(1300);
    EXPECT_TRUE(settings.boolValue(SettingKeys::sidebarCollapsed));

    shell->trackWidth(900);
    recordSidebarCollapsed(false); // unfolded while narrow
    // Unfolding on a narrow window is remembered, so the next narrow width, 950, doesn't fold the
    // sidebar again. Folding by hand forgets it.
    EXPECT_TRUE(settings.boolValue(SettingKeys::sidebarOpenedNarrow));
    shell->trackWidth(950);
    EXPECT_FALSE(settings.boolValue(SettingKeys::sidebarCollapsed));
    recordSidebarCollapsed(true);
    EXPECT_FALSE(settings.boolValue(SettingKeys::sidebarOpenedNarrow));
}

TEST_F(ShellTest, RecordingTheFoldFollowsTheNarrowVerdict) {
    auto& settings = AppSettings::shared();
    // Sets the narrow verdict directly, without a width, so that recording is tested apart from
    // trackWidth.
    setShellIsNarrow(false);
    settings.setValue(SettingKeys::sidebarOpenedNarrow, true);
    recordSidebarCollapsed(false);
    EXPECT_TRUE(settings.boolValue(SettingKeys::sidebarOpenedNarrow)); // a wide unfold leaves it
    settings.setValue(SettingKeys::sidebarAutoCollapsed, true);
    // A fold by hand clears both marks: the wish to keep it open while narrow, and the note that
    // the width had folded it.
    recordSidebarCollapsed(true);
    EXPECT_FALSE(settings.boolValue(SettingKeys::sidebarOpenedNarrow));
    EXPECT_FALSE(settings.boolValue(SettingKeys::sidebarAutoCollapsed));
}

TEST_F(ShellTest, CompactSearchBelowOneThousandPixels) {
    auto* shell = library()->shell();
    // Folded already, so the narrow width doesn't fold the sidebar and lay the window out at its real width.
    AppSettings::shared().setValue(SettingKeys::sidebarCollapsed, true);
    shell->trackWidth(999);
    // The limit is 1000: at 999 the search is a square of 28 pixels, at 1000 a field 208 wide.
    EXPECT_TRUE(shell->compactSearch());
    EXPECT_EQ(shell->searchButton()->size(), QSize(28, 28));
    shell->trackWidth(1000);
    EXPECT_FALSE(shell->compactSearch());
    EXPECT_EQ(shell->searchButton()->width(), 208);
}

TEST_F(ShellTest, WaitingMenuAppearsOnlyWhenFoldedWithCounts) {
    auto* shell = library()->shell();
    recordSidebarCollapsed(true);
    // Folded but with no counts: there is nothing to report, so the menu stays away.
    EXPECT_FALSE(shell->waitingMenu()->isVisible());
    library()->model()->setCounts({{ShellPage::entities, 1}, {ShellPage::entityReview, 2}, {ShellPage::duplicates, 3}});
    EXPECT_TRUE(shell->waitingMenu()->isVisible());
    // The button adds the counts up, 1 + 2 + 3, while its menu lists them one by one.
    EXPECT_EQ(shell->waitingMenu()->text(), QStringLiteral("6 waiting"));
    const auto actions = shell->waitingMenu()->menu()->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("People && Organizations (1)")) << "an ampersand is no mnemonic";
    EXPECT_EQ(actions[1]->text(), QStringLiteral("Possible Matches (2)"));
    actions[2]->trigger();
    EXPECT_EQ(library()->model()->page(), ShellPage::duplicates);
}

TEST_F(ShellTest, TourWalksTheStepsBlocksThePageAndRemembersItIsDone) {
    auto* overlay = library()->shell()->tour();
    EXPECT_FALSE(overlay->step()); // tourDone is stored
    // post() starts the tour although it was done before, and the step is set by the time the call
    // returns.
    TourReplay::shared().post();
    ASSERT_EQ(overlay->step(), 0);
    EXPECT_TRUE(TourLive::shared().active());
    // The Go items are off while the tour runs, so the page under it can't be changed from the
    // menu.
    EXPECT_TRUE(window()->commands()->action(QStringLiteral("go.documents"))->isEnabled() == false);
    auto* next = overlay->findChild<QPushButton*>(QStringLiteral("tour.next"));
    auto* back = overlay->findChild<QPushButton*>(QStringLiteral("tour.back"));
    EXPECT_FALSE(back->isVisible());
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(overlay->step(), 1);
    EXPECT_EQ(library()->model()->page(), ShellPage::upload);
    // Four more clicks lead from step 1 to step 5, the last of the six, where the button reads
    // Done.
    for (int i = 1; i < 5; ++i) QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(next->text(), QStringLiteral("Done"));
    // The setting was already true from before. It is cleared here, so that finding it true at the
    // end shows that the last click stored it.
    AppSettings::shared().setValue(SettingKeys::tourDone, false);
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_FALSE(overlay->step());
    EXPECT_FALSE(TourLive::shared().active());
    EXPECT_TRUE(AppSettings::shared().boolValue(SettingKeys::tourDone));
}

// The arguments are the row to stand beside, the window's size and the card's height. Without a
// row the card has a fixed place.
TEST(TourCard, PlacementClampsToTheWindow) {
    EXPECT_EQ(tourCardOffset(std::nullopt, {1280, 860}, 200), QPoint(256, 20));
    // The row ends at 220 and the card stands 16 further on, at 236.
    EXPECT_EQ(tourCardOffset(QRect(0, 100, 220, 30), {1280, 860}, 200), QPoint(236, 54));
    // Beside this row the card would start at 700 + 16 = 716, past the 564 that a window 900 wide
    // allows, so it is moved left to 564.
    EXPECT_EQ(tourCardOffset(QRect(0, 100, 700, 30), {900, 860}, 200).x(), 900 - 336);
    // At 300 wide the right-hand limit would be 300 - 336, below zero. The left margin of 16 wins,
    // so the card's start stays in view.
    EXPECT_EQ(tourCardOffset(QRect(0, 100, 220, 30), {300, 860}, 200).x(), 16);
    // The same rule downwards: a card 200 tall in a window of 860 starts at 644 at the lowest, and
    // in one of 100 the top margin of 16 wins.
    EXPECT_EQ(tourCardOffset(QRect(0, 800, 220, 30), {1280, 860}, 200).y(), 860 - 200 - 16);
    EXPECT_EQ(tourCardOffset(QRect(0, 800, 220, 30), {1280, 100}, 200).y(), 16);
}

TEST(TourCard, FourthStepUsesItsEmptyTextWithoutDocuments) {
    test::app();
    QWidget host;
    // Stands alone without a shell: it is told of no rows to point at, and what it asks for at
    // each step is ignored.
    TourOverlay overlay([] { return QHash<ShellPage, QRect>{}; }, [](const TourStep&) {}, &host);
    const TourStep& inside = TourStep::all()[3];
    overlay.setHasDocument(false);
    // Only a step that has a text for the empty library changes with the documents; the first step
    // reads the same either way.
    EXPECT_EQ(overlay.bodyText(inside), *inside.emptyText);
    EXPECT_EQ(overlay.bodyText(TourStep::all()[0]), TourStep::all()[0].text);
    overlay.setHasDocument(true);
    EXPECT_EQ(overlay.bodyText(inside), inside.text);
    // The steps run from 0 to 5. One past the end and one before the start both end the tour
    // rather than being clamped.
    overlay.setStep(6);
    EXPECT_FALSE(overlay.step());
    overlay.setStep(-1);
    EXPECT_FALSE(overlay.step());
    EXPECT_EQ(TourStep::all().size(), 6);
    // U+2318 is the sign of the Command key, which has no place in the shortcuts named here.
    EXPECT_FALSE(TourStep::all()[0].text.contains(QChar(0x2318)));
}

// The window's bell reads the opened library; a row opens what it is about.
TEST_F(ShellTest, TheWindowsBellReadsTheOpenedLibraryAndARowOpensItsPlace) {
    AppAppearances::apply(AppAppearance::light);
    // The library is filled before it is opened below, so the bell finds both notifications at its
    // first reading.
    auto store = test::makeLibraryStore();
    ASSERT_TRUE(store->documents().addDocument("ab12", "Scan.pdf", 10, "queued", "test", {}));
    ASSERT_TRUE(
        store->bell().notify(BellNotification::Kind::importFailed, "Couldn't read Scan.pdf",
                             "The file is damaged and can't be opened, and importing it again won't help either.",
                             store->documents().documentIDs(ImportStatus::queued).front(), "import-failed:1:3"));
    ASSERT_TRUE(store->bell().notify(BellNotification::Kind::custody, "Chain of custody problem", "", std::nullopt,
                                     "custody:x"));
    // Opening the store is what hands it to the window; until then the bell has no library to
    // read.
    LibraryLock::shared().open(store);
    auto* bell = window()->findChild<NotificationBell*>(QStringLiteral("shell.bell"));
    ASSERT_TRUE(bell);
    QSignalSpy loaded(bell, &NotificationBell::loaded);
    // Opens the list, checks its rows and clicks one. The second wait is for the list being read
    // again after that click. An ASSERT in here leaves the lambda only, so the test itself goes
    // on.
    auto openRow = [&](int index) {
        bell->click();
        ASSERT_TRUE(loaded.wait(60000));
        const auto rows = bell->listPopup()->findChildren<QPushButton*>(QStringLiteral("notificationRow"));
        // Two rows each time: a notification that has been opened is marked as read but stays in
        // the list.
        ASSERT_EQ(rows.size(), 2);
        // Rows with wrapped text stand one under the other, each as tall as its text needs.
        for (QPushButton* row : rows) EXPECT_GE(row->height(), row->layout()->totalHeightForWidth(row->width()));
        // Rows must not overlap, though each takes its own height from its text.
        EXPECT_LE(rows[0]->geometry().bottom(), rows[1]->geometry().top());
        rows[index]->click();
        ASSERT_TRUE(loaded.wait(60000));
    };
    // The unread marks take each switch of appearance while the list is open.
    bell->click();
    ASSERT_TRUE(loaded.wait(60000));
    test::expectSheetsFollowEachSwitch(
        {{"an unread mark", bell->listPopup()->findChild<QLabel*>(QStringLiteral("notificationUnread")),
          &Theme::accent}});
    // openRow starts with a click on the bell, so the list is put away first.
    bell->listPopup()->hide();
    openRow(1); // the failed import names its document
    EXPECT_EQ(library()->model()->page(), ShellPage::documents);
    // The notification added last stands first: custody is row 0, the failed import row 1.
    openRow(0); // the custody problem opens the settings on the custody tab
    EXPECT_EQ(AppSettings::shared().value(SettingKeys::settingsTab).toString(), QStringLiteral("Chain of Custody"));
    ASSERT_TRUE(scenes->settingsWindow());
    EXPECT_TRUE(scenes->settingsWindow()->isVisible());
    EXPECT_EQ(store->bell().unreadNotificationCount(), 0);
    // The tab's check comes in after the window opened; the window grows to show it whole.
    auto* custody = scenes->settingsWindow()->findChild<SettingsCustodyView*>();
    ASSERT_TRUE(custody);
    // The check runs on its own time, and its report changes how tall the tab has to be, so the
    // height is measured after it is in.
    ASSERT_TRUE(test::waitFor([&] { return custody->report().has_value(); }, 5000));
    auto* pane = scenes->settingsWindow()->findChild<QScrollArea*>(QStringLiteral("settings.pane.5"));
    ASSERT_TRUE(pane);
    // Worked out anew at each look, because the height that wrapped text needs depends on the
    // width the pane has at that moment.
    const auto needed = [&] { return pane->widget()->heightForWidth(pane->viewport()->width()); };
    EXPECT_TRUE(test::waitFor([&] { return pane->viewport()->height() >= needed(); }, 2000))
        << needed() << " needed, " << pane->viewport()->height() << " shown";
    scenes->settingsWindow()->close();
}

// A notification naming a file whose long name has no space wraps inside the list's width: the
// name had widened the list past the pop-up, which scrolled sideways and cut every line at its edge.
TEST_F(ShellTest, TheBellsListWrapsALongFileNameInsideItsWidth) {
    auto store = test::makeLibraryStore();
    ASSERT_TRUE(store->bell().notify(
        BellNotification::Kind::importFailed,
        "Couldn't read Harborlight_Bank-statement_account-0000123456789_2026-09-30_final.version.pdf",
        "The PDF is damaged, so it can't be read. Save it again as a new PDF from the app that opens it.", std::nullopt,
        "import-failed:1:1"));
    LibraryLock::shared().open(store);
    auto* bell = window()->findChild<NotificationBell*>(QStringLiteral("shell.bell"));
    ASSERT_TRUE(bell);
    QSignalSpy loaded(bell, &NotificationBell::loaded);
    bell->click();
    ASSERT_TRUE(loaded.wait(60000));
    auto* scroll = bell->listPopup()->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    // The labels get their final places in the layout that follows the loading, so that has to run
    // before anything is measured.
    QApplication::processEvents();
    // A maximum of 0 means that the list can't be scrolled sideways at all.
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
    const int room = scroll->viewport()->width();
    // The right edge of each label is mapped into the viewport, so nested layouts and margins are
    // counted too.
    for (QLabel* label : scroll->widget()->findChildren<QLabel*>())
        EXPECT_LE(label->mapTo(scroll->viewport(), QPoint(label->width(), 0)).x(), room)
            << label->text().toStdString() << " runs past the list's " << room << " pixels";
    bell->listPopup()->hide();
}

// Handed-over files wait for the import intake while the window says they weren't imported
// yet.
TEST_F(ShellTest, FilesOpenedWhileLockedWaitAndTheWindowSaysTheyWerentImported) {
    // The queue is shared by the whole process, so what an earlier test left in it is taken out
    // first.
    OpenedFiles::shared().take();
    LibraryLock::shared().setState(LibraryLock::State::locked);
    // The file is queued while the library is locked. The banner has to stay hidden until the
    // library opens, though the file is already waiting.
    OpenedFiles::shared().append({QUrl::fromLocalFile(QStringLiteral("/tmp/a.pdf"))});
    EXPECT_FALSE(library()->openedFilesBanner()->isVisible());
    LibraryLock::shared().open(test::makeLibraryStore());
    auto* banner = library()->openedFilesBanner();
    ASSERT_TRUE(test::waitFor([banner] { return banner->isVisible(); }));
    EXPECT_EQ(banner->spokenText(), QStringLiteral("1 file wasn't imported: importing documents isn't available yet."));
    // A second file while the banner is showing: the text is brought up to date in place and turns
    // to the plural.
    OpenedFiles::shared().append({QUrl::fromLocalFile(QStringLiteral("/tmp/\u00DCberweisung M\u00E4rz.pdf"))});
    EXPECT_EQ(banner->spokenText(),
              QStringLiteral("2 files weren't imported: importing documents isn't available yet."));
    // The banner merely reports. Both files remain in the queue until something takes them, and
    // taking them hides it.
    EXPECT_EQ(OpenedFiles::shared().pending().size(), 2);
    OpenedFiles::shared().take();
    EXPECT_FALSE(banner->isVisible());
}

// The tour ends where the person was, done or skipped, with the focus in that page: not on Chat,
// where its last page step leaves the window, nor on the toolbar's bell.
TEST_F(ShellTest, TheTourEndsOnThePageItBeganWithTheFocusInIt) {
    window()->activateWindow();
    // Without an active window no widget holds the focus, and the checks below would fail for the
    // wrong reason.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    const struct {
        ShellPage start;
        bool skip;
    } cases[] = {{ShellPage::calendar, false}, {ShellPage::documents, true}, {ShellPage::home, false}};
    auto* overlay = library()->shell()->tour();
    for (const auto& c : cases) {
        SCOPED_TRACE(ShellPages::title(c.start).toStdString());
        library()->model()->requestPage(c.start);
        TourReplay::shared().post();
        ASSERT_EQ(overlay->step(), 0);
        auto* next = overlay->findChild<QPushButton*>(QStringLiteral("tour.next"));
        // One step is taken even before skipping, so the tour has already left the starting page
        // and has to find its way back.
        QTest::mouseClick(next, Qt::LeftButton);
        if (c.skip) QTest::mouseClick(overlay->findChild<QPushButton*>(QStringLiteral("tour.skip")), Qt::LeftButton);
        // The bound of ten clicks lets a tour that never ends fail the check below instead of
        // hanging the run. After a skip the loop doesn't run.
        for (int i = 0; overlay->step() && i < 10; ++i) QTest::mouseClick(next, Qt::LeftButton);
        ASSERT_FALSE(overlay->step());
        EXPECT_EQ(library()->model()->page(), c.start);
        // Pictures are saved just when this variable names a folder; an ordinary run writes
        // nothing.
        if (!qEnvironmentVariableIsEmpty("QOR_SHOTS"))
            window()->grab().save(QDir(qEnvironmentVariable("QOR_SHOTS"))
                                      .filePath(QStringLiteral("afterTour-") + ShellPages::title(c.start).toLower() +
                                                QStringLiteral(".png")));
        const QWidget* focused = QApplication::focusWidget();
        EXPECT_TRUE(holdsFocus(library()->shell()->currentPageView()))
            << (focused ? focused->metaObject()->className() : "nothing has the focus");
    }
}

// A page chosen from the Go menu takes the focus from the page that went; one chosen in the
// sidebar leaves the focus there, so the arrows go on from row to row.
TEST_F(ShellTest, APageChosenFromTheMenuTakesTheFocusAndTheSidebarKeepsIts) {
    window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    // Puts the focus in the first page, so that the menu has a page to take it from.
    landFocus(library()->shell()->currentPageView());
    ASSERT_TRUE(holdsFocus(library()->shell()->currentPageView()));
    for (const char* item : {"go.calendar", "go.chat", "go.documents"}) {
        SCOPED_TRACE(item);
        window()->commands()->action(QString::fromLatin1(item))->trigger();
        const QWidget* focused = QApplication::focusWidget();
        EXPECT_TRUE(holdsFocus(library()->shell()->currentPageView()))
            << (focused ? focused->metaObject()->className() : "nothing has the focus");
    }
    // The same change of page, but with the focus in the sidebar: there it must not be pulled into
    // the new page.
    sidebar()->list()->setFocus();
    library()->model()->requestPage(ShellPage::home);
    EXPECT_TRUE(holdsFocus(sidebar()));
}

TEST_F(ShellTest, ShowPageRequestsAreIgnoredDuringTheTour) {
    AppNotifications::shared().postShowPage(ShellPage::duplicates);
    EXPECT_EQ(library()->model()->page(), ShellPage::duplicates);
    // Starting the tour moves the window from Duplicates to Home. The request that follows is
    // dropped, not kept for later.
    TourReplay::shared().post();
    AppNotifications::shared().postShowPage(ShellPage::calendar);
    EXPECT_EQ(library()->model()->page(), ShellPage::home); // the tour's first step shows Home
}

TEST_F(ShellTest, TheShownPageIsStoredByItsTitleAndComesBack) {
    library()->model()->requestPage(ShellPage::entities);
    EXPECT_EQ(AppSettings::shared().value(SettingKeys::shellPage).toString(), QStringLiteral("People & Organizations"));
    // The new scenes are made before the old ones are destroyed, so the page has to be stored when
    // it is shown and not when the window goes.
    scenes = std::make_unique<QuorrelScenes>();
    EXPECT_EQ(library()->model()->page(), ShellPage::entities);
}

TEST_F(ShellTest, TheTourSpeaksOfAnEmptyLibraryWhileItHoldsNoDocument) {
    TourReplay::shared().post();
    // The steps count from 0, so this is the fourth, the one with a second text for an empty
    // library. No library was opened here.
    library()->shell()->tour()->setStep(3);
    const TourStep& inside = TourStep::all()[3];
    ASSERT_TRUE(inside.emptyText);
    EXPECT_TRUE(lastAnnouncement().endsWith(*inside.emptyText)) << lastAnnouncement().toStdString();
}

TEST_F(ShellTest, TourCardsStandBesideTheirRowInsideTheWindow) {
    AppShell* shell = library()->shell();
    TourOverlay* overlay = shell->tour();
    auto* card = overlay->findChild<QFrame*>(QStringLiteral("tourCard"));
    TourReplay::shared().post();
    for (int step = 0; step < TourStep::all().size(); ++step) {
        overlay->setStep(step);
        const ShellPage page = TourStep::all()[step].page;
        const QRect row = shell->sidebar()->tourAnchors().value(page);
        // The lit area is the row widened by 6 at each side and by 4 above and below, mapped from
        // the sidebar into the shell.
        const QRect lit = QRect(shell->sidebar()->mapTo(shell, row.topLeft()), row.size()).adjusted(-6, -4, 6, 4);
        // QRect::right() is one less than the true edge, hence the 1; the 16 is the gap. A row
        // from 10, 200 wide, is lit up to 216, and its card starts at 232.
        EXPECT_EQ(card->x(), lit.right() + 1 + 16) << "step " << step + 1;
        EXPECT_TRUE(overlay->rect().contains(card->geometry())) << "step " << step + 1;
    }
}

TEST_F(ShellTest, KeyboardFocusShowsOnTheSidebarAndOnButtons) {
    // Gives the control the focus as Tab does and returns the strongest contrast found in a small
    // area beside it. The area is in the control's own coordinates and may lie outside it.
    auto ringBeside = [this](QWidget* control, const QRect& area, const QColor& behind) {
        // The focus is dropped first, because setting it on a widget that already has it changes
        // nothing and draws no ring.
        control->clearFocus();
        control->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        const QImage shot = window()->grab().toImage();
        return test::strongestContrast(shot, QRect(control->mapTo(window(), area.topLeft()), area.size()), behind);
    };
    for (AppAppearance appearance : {AppAppearance::light, AppAppearance::dark}) {
        AppAppearances::apply(appearance);
        const char* name = appearance == AppAppearance::dark ? "dark" : "light";
        for (const char* id : {"shell.bell", "sidebar.home"}) {
            auto* control = window()->findChild<QWidget*>(QString::fromLatin1(id));
            // The control has to exist before its height is used for the strip below.
            ASSERT_TRUE(control) << id;
            // Two pixels just outside its left edge.
            EXPECT_GE(ringBeside(control, QRect(-3, 4, 2, control->height() - 8), Theme::paneBackground()), 3.0)
                << id << ", " << name;
        }
        QListWidget* list = sidebar()->list();
        const QRect row = list->visualItemRect(list->currentItem());
        // A strip two pixels wide at the left end of the row, kept 6 pixels from its top and
        // bottom so that rounded corners don't count.
        const QRect rowEdge(row.left() + 8, row.top() + 6, 2, row.height() - 12);
        EXPECT_GE(ringBeside(list->viewport(), rowEdge, Theme::paneBackground()), 3.0) << "the current row, " << name;
        auto* import = library()->shell()->currentPageView()->findChild<QPushButton*>();
        ASSERT_TRUE(import);
        EXPECT_GE(ringBeside(import, QRect(-3, 6, 2, import->height() - 12), Theme::background()), 3.0)
            << "a page's button, " << name;
    }
    // The look belongs to the whole application, so it is put back for the tests that follow.
    AppAppearances::apply(AppAppearance::light);
}

// Settings opened and closed again gives the main window back its focus where it was, with its
// ring when the keyboard put it there and without one after a click.
TEST_F(ShellTest, TheFocusComesBackWhereItWasOnceSettingsCloses) {
    window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    auto* import = library()->shell()->currentPageView()->findChild<QPushButton*>();
    // The Settings action is found by its object name, as a child of the main window.
    auto* open = window()->findChild<QAction*>(QStringLiteral("app.settings"));
    ASSERT_TRUE(import && open);
    for (const bool keyboard : {true, false}) {
        SCOPED_TRACE(keyboard ? "put there by the keyboard" : "put there by a click");
        import->clearFocus();
        import->setFocus(keyboard ? Qt::TabFocusReason : Qt::MouseFocusReason);
        open->trigger();
        QWidget* settings = scenes->settingsWindow();
        // Waits until Settings is really active, so that the main window has lost the focus before
        // it is asked to take it back.
        ASSERT_TRUE(settings && QTest::qWaitForWindowActive(settings));
        settings->close();
        window()->activateWindow(); // what the window manager does once Settings has gone
        ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
        EXPECT_EQ(QApplication::focusWidget(), import);
        const auto* ring = window()->findChild<QWidget*>(QStringLiteral("focusRing"));
        // No ring widget and a hidden one both count as no ring. After the keyboard it must be
        // visible, after a click it must not.
        ASSERT_EQ(ring && ring->isVisible(), keyboard);
        if (ring) {
            EXPECT_TRUE(QRect(ring->mapTo(window(), QPoint()), ring->size())
                            .contains(QRect(import->mapTo(window(), QPoint()), import->size())));
        }
    }
}

TEST_F(ShellTest, AClickGivesFocusWithoutARing) {
    auto* bell = window()->findChild<QWidget*>(QStringLiteral("shell.bell"));
    bell->setFocus(Qt::MouseFocusReason);
    // The ring is made when it is first needed, so after a mere click no such widget exists yet.
    EXPECT_FALSE(window()->findChild<QWidget*>(QStringLiteral("focusRing")));
    // Giving the focus up first makes the second setFocus a real change, this time with the reason
    // that calls for a ring.
    bell->clearFocus();
    bell->setFocus(Qt::TabFocusReason);
    auto* ring = window()->findChild<QWidget*>(QStringLiteral("focusRing"));
    ASSERT_TRUE(ring);
    EXPECT_TRUE(ring->geometry().contains(bell->geometry()));
}

namespace {

// Counts the paints of a widget and keeps the text its combo box showed at the last one.
class PaintWatch : public QObject {
public:
    // Watches without owning: the box is kept as a bare pointer and must outlive its use here. Qt
    // drops the filter by itself when this object is destroyed.
    explicit PaintWatch(QComboBox* box) : box(box) { box->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            // Text and look are noted at the moment of painting. Read later, they could already
            // have changed without having been drawn.
            shown = box->currentText();
            dark = box->palette().color(QPalette::Window).lightness() < 128;
        }
        // False lets the event go on to the box, which still has to paint itself.
        return false;
    }
    QComboBox* box;
    int paints = 0;
    QString shown;
    // Tells whether the window colour was on the dark half of the scale, below 128 of 255, at the
    // last paint.
    bool dark = false;
};

} // namespace

// A choice of appearance made in Settings redraws Settings at once, in the new look and with the
// new choice, whichever window was in use and however the choice was made.
TEST_F(ShellTest, AnAppearanceChosenInSettingsRedrawsSettingsAtOnce) {
    QComboBox* box = appearanceBox();
    ASSERT_TRUE(box);
    QWidget* settings = box->window();
    PaintWatch watch(box);
    // Each turn names the window in use and the direction. From row 0 the choices go 1, 2, 1, 2,
    // 1, so no turn runs into an end of the list, where the wheel would change nothing.
    const std::pair<QWidget*, int> turns[] = {
        {window(), 1}, {window(), 1}, {settings, -1}, {settings, 1}, {window(), -1}};
    for (const auto& [inUse, step] : turns) {
        QApplication::setActiveWindow(inUse);
        const QString before = box->currentText();
        const int paintsBefore = watch.paints;
        // A turn of the wheel over the box, as a person's, changes the choice without its list.
        const QPoint at = box->rect().center();
        // One notch of a wheel is 120. Turned towards the person it is negative and moves the box
        // one row down, so a step of 1 becomes -120.
        QWheelEvent wheel(at, box->mapToGlobal(at), {}, {0, -120 * step}, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(box, &wheel);
        const QString after = box->currentText();
        ASSERT_NE(after, before);
        // Three things have to hold together: a paint since the turn, the new choice in that
        // paint, and updates switched on again for the window.
        EXPECT_TRUE(test::waitFor(
            [&] { return watch.paints > paintsBefore && watch.shown == after && settings->updatesEnabled(); }, 20000))
            << "in use: " << inUse->objectName().toStdString() << ", shown " << watch.shown.toStdString() << " after "
            << watch.paints - paintsBefore << " paints";
        EXPECT_EQ(watch.dark, after == QStringLiteral("Dark")) << after.toStdString();
    }
    AppAppearances::apply(AppAppearance::light);
}

// The appearance's list, opened before and after a switch made from it, is drawn in the look in
// force: its window is made from the box and must take the switch as the box does.
TEST_F(ShellTest, TheAppearanceListIsDrawnInTheLookInForce) {
    // Set before Settings is opened, so that the window is first made in the dark look.
    AppAppearances::apply(AppAppearance::dark);
    QComboBox* box = appearanceBox();
    ASSERT_TRUE(box);
    QWidget* settings = box->window();
    // The share of the list's pixels in the page colour of the look in force.
    const auto inPageColour = [](QWidget* list) {
        const QImage image = list->grab().toImage();
        const QColor page = Theme::background();
        qint64 near = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Adds 1 when the three channels together differ by 12 at most. Against a page of
                // 30, 30, 30 a pixel of 34, 34, 34 counts and one of 35, 34, 34 doesn't.
                near += std::abs(pixel.red() - page.red()) + std::abs(pixel.green() - page.green()) +
                            std::abs(pixel.blue() - page.blue()) <=
                        12;
            }
        // An empty picture gives 0 and so fails the check, where the division would have no pixels
        // to divide by.
        return image.isNull() ? 0.0 : double(near) / double(image.width() * image.height());
    };
    // Dark, Light and Dark again, so that the list is switched in both directions while its window
    // already exists.
    for (const char* choice : {"Dark", "Light", "Dark"}) {
        box->showPopup();
        // Opened first in the look the window was made in.
        EXPECT_GT(inPageColour(box->view()->window()), 0.5) << "before " << choice;
        // The popup's own window, kept for the second opening: the same window has to show the new
        // look.
        QWidget* list = box->view()->window();
        ASSERT_TRUE(test::waitFor([&] { return list->isVisible(); }));
        const int row = box->findText(QString::fromLatin1(choice));
        // The row's place in the list as drawn, so that the choice is made by a real click and not
        // by setting the index.
        const QRect item = box->view()->visualRect(box->model()->index(row, 0));
        QTest::mouseClick(box->view()->viewport(), Qt::LeftButton, {}, item.center());
        ASSERT_TRUE(test::waitFor([&] { return !list->isVisible() && box->currentText() == choice; })) << choice;
        // Updates are held back during the switch. Opening the list before they are on again could
        // show a window half changed.
        ASSERT_TRUE(test::waitFor([&] { return settings->updatesEnabled(); }, 20000));
        box->showPopup();
        ASSERT_TRUE(test::waitFor([&] { return list->isVisible(); }));
        QApplication::processEvents();
        const QColor base = box->view()->palette().color(QPalette::Base);
        EXPECT_GT(inPageColour(list), 0.5) << "in " << choice << " the list's base is " << base.name().toStdString()
                                           << ", the page " << Theme::background().name().toStdString();
        box->hidePopup();
    }
    AppAppearances::apply(AppAppearance::light);
}

// The tabs name no other platform's devices, nor does the phone tab; a tab stored under the title it
// had before is still found.
TEST_F(ShellTest, SettingsNamesNoOtherPlatformsDevices) {
    // Whole words with an optional plural s: "Macs" is found, a word such as "Machine" is not.
    const QRegularExpression foreign(QStringLiteral("\\b(iPhone|iPad|Mac)s?\\b"));
    for (int index = 0; index < 6; ++index) {
        const auto tab = static_cast<SettingsPage::Tab>(index);
        EXPECT_FALSE(SettingsPage::title(tab).contains(foreign)) << SettingsPage::title(tab).toStdString();
        // Title and tab must lead to each other, since the chosen tab is stored by its title.
        EXPECT_EQ(SettingsPage::tabNamed(SettingsPage::title(tab)), tab);
    }
    EXPECT_EQ(SettingsPage::tabNamed(QStringLiteral("iPhone & iPad")), SettingsPage::Tab::phones);

    // The earlier title is stored before the window is opened, as settings kept from before would
    // have it.
    AppSettings::shared().setValue(SettingKeys::settingsTab, QStringLiteral("iPhone & iPad"));
    sidebar()->choose(sidebar()->itemForPage(ShellPage::settings));
    auto* settings = static_cast<SettingsWindow*>(scenes->settingsWindow());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings));
    EXPECT_EQ(settings->windowTitle(), QStringLiteral("Phone & Tablet"));
    QStringList shown;
    for (const QLabel* label : settings->findChildren<QLabel*>())
        if (label->isVisibleTo(settings)) shown << label->text();
    for (const QAbstractButton* button : settings->findChildren<QAbstractButton*>())
        if (button->isVisibleTo(settings)) shown << button->text() << button->accessibleName();
    // Without this an empty list would let the loop below pass with nothing checked.
    ASSERT_FALSE(shown.isEmpty());
    for (const QString& text : shown) EXPECT_FALSE(text.contains(foreign)) << text.toStdString();
}

// Starting the application again, or choosing Settings again, shows the window even when the
// person had minimized it.
TEST_F(ShellTest, AnotherStartOrChoiceBringsAMinimizedWindowBack) {
    // The window manager may take its time to minimize, so the state is waited for; otherwise a
    // window never minimized would pass as brought back.
    const auto minimized = [](QWidget* shown) {
        shown->showMinimized();
        return test::waitFor([&] { return shown->isMinimized(); }, 5000);
    };
    ASSERT_TRUE(minimized(window()));
    // Sends the signal directly, with no second process started.
    emit QuorrelAppDelegate::shared().activateRequested();
    EXPECT_FALSE(window()->isMinimized());
    EXPECT_TRUE(window()->isVisible());
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window()));

    scenes->openSettings();
    auto* settings = scenes->settingsWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings));
    ASSERT_TRUE(minimized(settings));
    // The second call must bring back the window that is there; the same pointer is asked
    // afterwards.
    scenes->openSettings();
    EXPECT_FALSE(settings->isMinimized());
    EXPECT_TRUE(QTest::qWaitForWindowExposed(settings));
}

// Each tab of Settings is made and styled while the window is open on another, so that choosing
// one only shows it.
TEST_F(ShellTest, SettingsMakesEveryTabAheadOfItsChoosing) {
    AppSettings::shared().setValue(SettingKeys::settingsTab, QStringLiteral("General"));
    sidebar()->choose(sidebar()->itemForPage(ShellPage::settings));
    auto* settings = static_cast<SettingsWindow*>(scenes->settingsWindow());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings));
    const auto pane = [&](int index) {
        return settings->findChild<QScrollArea*>(QStringLiteral("settings.pane.%1").arg(index));
    };
    // Names the tabs that aren't ready yet: no pane, or one whose contents Qt hasn't polished.
    // Polishing normally waits for the first showing, so the mark on a hidden pane means that it
    // was styled ahead.
    const auto made = [&] {
        QStringList missing;
        for (int index = 0; index < 6; ++index)
            if (!pane(index) || !pane(index)->widget()->testAttribute(Qt::WA_WState_Polished))
                missing << SettingsPage::title(static_cast<SettingsPage::Tab>(index));
        return missing;
    };
    ASSERT_TRUE(test::waitFor([&] { return made().isEmpty(); }, 60000))
        << "not made: " << made().join(QStringLiteral(", ")).toStdString();
    // Making the other tabs must not have moved the person away from the one being shown.
    EXPECT_EQ(settings->tab(), SettingsPage::Tab::general);
    for (int index = 1; index < 6; ++index) {
        QScrollArea* before = pane(index);
        AppSettings::shared().setValue(SettingKeys::settingsTab,
                                       SettingsPage::title(static_cast<SettingsPage::Tab>(index)));
        // The pointer is the same as before the choice, so the pane was shown and not made again.
        EXPECT_EQ(pane(index), before);
        EXPECT_TRUE(before->isVisible()) << index;
    }
    settings->close();
}

// Tab in Settings goes from control to control, each drawn with its ring: no stop on a pane that
// shows none.
TEST_F(ShellTest, EveryTabStopInSettingsIsAControl) {
    AppSettings::shared().setValue(SettingKeys::settingsTab, QStringLiteral("General"));
    sidebar()->choose(sidebar()->itemForPage(ShellPage::settings));
    auto* settings = static_cast<SettingsWindow*>(scenes->settingsWindow());
    settings->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(settings));
    QStringList stops;
    // Follows Tab for twelve stops and notes each class, so a failure tells the way that led to
    // it.
    for (int i = 0; i < 12; ++i) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_TRUE(focused) << "nothing has the focus after " << stops.join(QStringLiteral(", ")).toStdString();
        stops << QString::fromLatin1(focused->metaObject()->className());
        // A scroll area that takes the focus would be a stop with nothing to see, so none may turn
        // up among them.
        EXPECT_FALSE(qobject_cast<QAbstractScrollArea*>(focused))
            << "a stop without a ring, after " << stops.join(QStringLiteral(", ")).toStdString();
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    // On every tab, Tab goes down the settings in the order they stand, then back to the tabs.
    auto* bar = settings->findChild<QTabBar*>();
    for (int index = 0; index < 6; ++index) {
        const QString title = SettingsPage::title(static_cast<SettingsPage::Tab>(index));
        SCOPED_TRACE(title.toStdString());
        AppSettings::shared().setValue(SettingKeys::settingsTab, title);
        const QWidget* inset =
            settings->findChild<QScrollArea*>(QStringLiteral("settings.pane.%1").arg(index))->widget();
        // Each tab's round begins on the tab bar, so that coming back to it marks the end of the
        // round.
        bar->setFocus(Qt::TabFocusReason);
        // Starts above the pane's top edge, so the first control passes at whatever height it
        // stands.
        int above = -1;
        // Forty presses are the limit. If the bar isn't reached by then, the check after the loop
        // reports it.
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focused = QApplication::focusWidget();
            ASSERT_TRUE(focused);
            if (focused == bar) break;
            ASSERT_TRUE(inset->isAncestorOf(focused)) << focused->metaObject()->className() << " outside the tab";
            // Heights are taken in the pane's contents and not in its viewport, so scrolling to a
            // control doesn't change them. Equal heights are fine: controls may stand side by
            // side.
            const int y = focused->mapTo(inset, QPoint()).y();
            EXPECT_GE(y, above) << focused->objectName().toStdString() << " comes after a setting below it";
            above = y;
        }
        EXPECT_EQ(QApplication::focusWidget(), bar) << "Tab never came back to the tabs";
    }
    // The tabs themselves show the focus too.
    bar->clearFocus();
    // Backtab is a keyboard reason just as Tab is, so the ring has to show for it too.
    bar->setFocus(Qt::BacktabFocusReason);
    auto* ring = settings->findChild<QWidget*>(QStringLiteral("focusRing"));
    ASSERT_TRUE(ring) << "the tabs took the focus without a ring";
    EXPECT_TRUE(ring->isVisible());
    EXPECT_TRUE(ring->geometry().intersects(bar->geometry()));
    settings->close();
}

// Each heading of the General tab is a section's, with the section's rule a little below it, in
// either appearance.
TEST_F(ShellTest, EveryHeadingOfTheGeneralTabStandsOverItsRule) {
    AppSettings::shared().setValue(SettingKeys::settingsTab, QStringLiteral("General"));
    sidebar()->choose(sidebar()->itemForPage(ShellPage::settings));
    QWidget* settings = scenes->settingsWindow();
    ASSERT_TRUE(settings && QTest::qWaitForWindowExposed(settings));
    QWidget* general = settings->findChild<QScrollArea*>(QStringLiteral("settings.pane.0"))->widget();
    for (const AppAppearance appearance : {AppAppearance::light, AppAppearance::dark}) {
        AppAppearances::apply(appearance);
        // Waits for the switch of look to be over, since the picture must not be taken while
        // updates are held back.
        ASSERT_TRUE(test::waitFor([&] { return settings->updatesEnabled(); }));
        QCoreApplication::processEvents();
        const QImage shot = general->grab().toImage();
        QStringList headings;
        for (QLabel* label : general->findChildren<QLabel*>()) {
            // The property marks a label as a heading for screen readers; plain texts and hidden
            // headings are passed over.
            if (!label->property("qorAccessibleHeading").toBool() || !label->isVisible()) continue;
            headings << label->text();
            const QPoint at = label->mapTo(general, QPoint(label->width() / 2, label->height()));
            bool ruled = false;
            // Looks straight down from the label's middle, at most 24 rows and never past the
            // picture. With the label's lower edge at 40 that is rows 40 to 63. Names compare red,
            // green and blue without the transparency.
            for (int y = at.y(); y < std::min(at.y() + 24, shot.height()) && !ruled; ++y)
                ruled = shot.pixelColor(at.x(), y).name() == Theme::border().name();
            EXPECT_TRUE(ruled) << label->text().toStdString() << " has no rule below it, "
                               << (appearance == AppAppearance::dark ? "dark" : "light");
        }
        // The headings are compared as a list too, so one that lost its mark or was hidden can't
        // slip by unchecked.
        EXPECT_EQ(headings, (QStringList{"Appearance", "Memory", "Feedback"}));
    }
    AppAppearances::apply(AppAppearance::light);
    settings->close();
}

// Where the screen has room for it, the main window opens at its full 1280 by 860, whole on the
// screen; on a smaller one it takes what the screen leaves (SmallScreenTests).
TEST_F(ShellTest, TheMainWindowOpensAtItsFullSizeWhereTheScreenHasRoom) {
    const QRect room = window()->screen()->availableGeometry();
    // Stops here on a small screen: a window of 860 plus its title bar needs the height, and the
    // size below would mean nothing without it.
    ASSERT_GE(room.height(), 900) << "the tests' screen is " << room.width() << " by " << room.height();
    EXPECT_EQ(window()->size(), QSize(1280, 860));
    // The frame is measured, title bar included, because the window has to be wholly on the screen
    // and not just its contents.
    EXPECT_TRUE(room.contains(window()->frameGeometry()))
        << window()->frameGeometry().x() << "," << window()->frameGeometry().y() << " "
        << window()->frameGeometry().width() << " by " << window()->frameGeometry().height();
}

// Settings opens whole on its screen, whatever its tab, and stays whole as its tabs change height.
TEST_F(ShellTest, SettingsStaysWithinItsScreenOnEveryTab) {
    AppSettings::shared().setValue(SettingKeys::settingsTab, QStringLiteral("Security"));
    sidebar()->choose(sidebar()->itemForPage(ShellPage::settings));
    auto* settings = static_cast<SettingsWindow*>(scenes->settingsWindow());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings));
    const QRect room = settings->screen()->availableGeometry();
    for (int index = 0; index < 6; ++index) {
        const auto tab = static_cast<SettingsPage::Tab>(index);
        AppSettings::shared().setValue(SettingKeys::settingsTab, SettingsPage::title(tab));
        // The window changes its height and place some time after the tab is chosen, so its frame
        // is waited for, up to ten seconds a tab.
        EXPECT_TRUE(test::waitFor([&] { return room.contains(settings->frameGeometry()); }, 10000))
            << SettingsPage::title(tab).toStdString() << ": " << settings->frameGeometry().y() << " + "
            << settings->frameGeometry().height() << " on a screen " << room.height() << " high";
    }
    // Moved down by the person, it comes back up once its height changes.
    settings->move(settings->x(), room.bottom() - 100);
    AppSettings::shared().setValue(SettingKeys::settingsTab, QStringLiteral("AI Models"));
    EXPECT_TRUE(test::waitFor([&] { return room.contains(settings->frameGeometry()); }, 10000));
}
