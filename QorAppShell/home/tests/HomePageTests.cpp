// The home page over a real library: the first-run card of an empty library with its samples,
// the sections once documents exist, the attention rows and where they lead, and the header.

#include "appearance/AppStyle.h"
#include "appcore/AppTasks.h"
#include "library/DocumentMenu.h"
#include "feedback/FeedbackPage.h"
#include "help/HelpPage.h"
#include "home/AuditHomeUpcoming.h"
#include "vaultscreens/VaultSessionModel.h"
#include "home/FirstRunCard.h"
#include "appearance/FocusLanding.h"
#include "home/HomePage.h"
#include "home/HomeParts.h"
#include "library/ImportLines.h"
#include "library/ImportQueueModel.h"
#include "controls/Banner.h"
#include "shell/LibraryView.h"
#include "appcore/AppNotifications.h"
#include "appearance/Announce.h"
#include "librarywindow/LibraryWindow.h"
#include "librarywindow/MenuBarPanel.h"
#include "guitesting/MenuClicks.h"
#include "guitesting/OpenedLibraryTest.h"
#include "accounting/ledgerkit/tests/SymbolGap.h"
#include "shell/ShellSidebar.h"
#include "guitesting/TestSupport.h"
#include "theme/Theme.h"

#include <store/ImportStore.h>
#include <store/documents/DocumentStore.h>
#include <store/records/ManualEventStore.h>
#include <store/records/TodoStore.h>
#include <store/documents/LibraryRowStore.h>
#include <database/LibraryDatabase.h>

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cstdio>

namespace qor {
namespace {

// Tests the home page against an opened library, mostly inside the whole window, from the
// first-run card to the filled sections. The base fixture supplies the store, and open() builds
// the window over it and waits until the import model is idle. Tests write straight to the store,
// so a change made after open() is followed by model().refresh() or a reload before the page is
// checked. HomePageLoadTest adds a second page with recorded actions and a settable clock, and the
// plain TESTs need no library. Appearance, announcements and the pending calendar link are shared
// across the process, so their order and resetting matter.
class HomePageTest : public test::OpenedLibraryTest {
protected:
    // The window goes first because it was handed the store in open(); the base class then takes
    // down a library that no widget here still uses.
    void TearDown() override {
        view.reset();
        OpenedLibraryTest::TearDown();
    }

    // The page belongs to the window, so the reference holds only until view is reset or replaced.
    // Documents that should be there from the start are added before this call.
    HomePage& open() {
        view = std::make_unique<LibraryView>(std::make_shared<PaletteStore>(), LibraryView::Hooks{});
        view->resize(1100, 760);
        view->show();
        view->setLibrary(store);
        settle();
        auto* page = view->findChild<HomePage*>();
        EXPECT_TRUE(page);
        return *page;
    }
    // Needs a window that already has its library, so it can be called only after open(); view is
    // null before that.
    ImportQueueModel& model() { return *view->library()->model(); }
    // The ASSERT ends only this helper when the wait runs out: the failure is recorded, but the
    // calling test carries on with its next line.
    void settle() {
        ASSERT_TRUE(test::waitFor([this] { return !model().busy(); }, 20000));
        QCoreApplication::processEvents(); // widgets added to a shown layout show on the next pass
    }
    // Writes past the model, so an open page learns of the document only after a refresh. The id
    // is looked up by name: with two documents of one name the first row found wins, and 0 comes
    // back when no row matches.
    std::int64_t addDocument(const std::string& name, const std::string& status) {
        static int next = 0;
        char sha[65];
        // The counter is static, so it runs on through all tests of the process and gives each
        // call its own hash: the first is 63 zeros and a 1, the sixteenth ends in 10. The buffer's
        // 65 characters are 64 digits and the closing zero.
        std::snprintf(sha, sizeof sha, "%064x", ++next);
        EXPECT_TRUE(store->documents().addDocument(sha, name, 10, status, "test", {}));
        for (const LibraryRow& row : store->rows().libraryRows())
            if (row.name == name) return row.id;
        return 0;
    }
    std::vector<QString> attentionLabels(const HomePage& page) {
        std::vector<QString> labels;
        // Without loaded data the answer is empty, just as when nothing needs attention. A test
        // that expects no rows has to check the page's state as well.
        if (!page.data()) return labels;
        for (const auto& row : HomePage::attention(*page.data(), model(), QDateTime::currentDateTime()))
            labels.push_back(row.label);
        return labels;
    }
    // The todo table away and back: every home load fails meanwhile.
    void breakTodos(bool broken) {
        store->database().withConnection([broken](const SQLConnection& c) {
            c.execute(broken ? "ALTER TABLE todos RENAME TO todos_away" : "ALTER TABLE todos_away RENAME TO todos");
        });
    }

    std::unique_ptr<LibraryView> view;
};

// The times sit on both sides of each change of greeting: 4:59 is still evening and 5:00 morning,
// 11:59 morning and 12:00 afternoon, 16:59 afternoon and 17:00 evening. Midnight shows that the
// evening runs on into the next day.
TEST(HomePageTextTest, GreetingNameAndArchiveCount) {
    test::app();
    const struct {
        QTime time;
        const char* greeting;
    } cases[] = {{{4, 59}, "Good evening"},   {{5, 0}, "Good morning"},     {{11, 59}, "Good morning"},
                 {{12, 0}, "Good afternoon"}, {{16, 59}, "Good afternoon"}, {{17, 0}, "Good evening"},
                 {{0, 0}, "Good evening"}};
    for (const auto& c : cases) EXPECT_EQ(HomePage::greeting(c.time), QString::fromUtf8(c.greeting)) << c.greeting;
    // Blanks before the name and between its words don't count, so "  Jörg   Weiß " gives "Jörg".
    // An empty name still has to give a word to greet with.
    EXPECT_EQ(HomePage::firstName(QStringLiteral("  Jörg   Weiß ")), QStringLiteral("Jörg"));
    EXPECT_EQ(HomePage::firstName(QString()), QStringLiteral("there"));
    EXPECT_EQ(HomePage::archiveCountText(0), QStringLiteral("0 documents in the archive"));
    EXPECT_EQ(HomePage::archiveCountText(1), QStringLiteral("1 document in the archive"));
}

// Follows one page through the change from first run to filled sections without building the
// window again, so it also covers what must be hidden, shown and refocused on the way.
TEST_F(HomePageTest, AnEmptyLibraryOffersTheSamplesAndThenShowsItsSections) {
    HomePage& page = open();
    EXPECT_TRUE(page.firstRun()->isVisible());
    EXPECT_FALSE(page.sections()->isVisible());
    // The middle dot sets the archive count off from the date, so a line without one shows that
    // the count is left out while the library is empty.
    EXPECT_FALSE(page.dateLine()->text().contains(QStringLiteral("\u00b7")));

    QPushButton* samples = page.firstRun()->samplesButton();
    ASSERT_TRUE(samples->isEnabled());
    // The button takes the focus before it is pressed because pressing disables it, and Qt moves
    // the focus away from a disabled widget. Where it lands is checked further down.
    samples->setFocus(Qt::TabFocusReason);
    // click() runs the button's handler before it returns, so the adding state and the disabled
    // button can be checked at once, with no wait between.
    samples->click();
    EXPECT_TRUE(model().adding());
    EXPECT_FALSE(samples->isEnabled()) << "a second press would do nothing";
    ASSERT_TRUE(test::waitFor([this] { return model().counts().saved == 6; }, 20000));
    settle();
    EXPECT_FALSE(page.firstRun()->isVisible());
    EXPECT_TRUE(page.sections()->isVisible());
    // The disabled button's focus stayed on the page, not with the window's bell.
    QWidget* focused = QApplication::focusWidget();
    EXPECT_TRUE(focused && page.isAncestorOf(focused))
        << (focused ? focused->objectName().toStdString() : std::string("nothing focused"));
    EXPECT_TRUE(page.dateLine()->text().endsWith(QStringLiteral(" \u00b7 6 documents in the archive")))
        << page.dateLine()->text().toStdString();
    auto* message = page.findChild<ImportMessageLine*>();
    ASSERT_TRUE(message && message->text()->isVisible());
    EXPECT_EQ(message->text()->text(),
              QStringLiteral("Added 6 sample documents. Delete them like any other document."));
    // Six documents are saved but the recent list holds five, so this checks the list's limit too.
    // The data arrives from a load of its own, later than the model's counts, hence the second
    // wait.
    ASSERT_TRUE(test::waitFor([&] { return page.data() && page.data()->recent().size() == 5u; }, 20000));
    QCoreApplication::processEvents();
    EXPECT_EQ(view->findChildren<HomeRow*>(QStringLiteral("home.recent.row")).size(), 5);
    EXPECT_FALSE(view->findChild<QWidget*>(QStringLiteral("home.recent.none")));
}

// Each quick action's symbol stands as clear of its title as the register's buttons keep theirs,
// in either appearance (the symbol is drawn again when it changes).
TEST_F(HomePageTest, QuickActionSymbolsStandClearOfTheirTitles) {
    // One saved document is enough to end the first run; the quick actions are measured in the
    // visible sections.
    addDocument("Kontoauszug März.pdf", "saved");
    HomePage& page = open();
    ASSERT_TRUE(page.sections()->isVisible());
    const QList<QPushButton*> actions = page.findChildren<QPushButton*>(QStringLiteral("home.quickAction"));
    ASSERT_EQ(actions.size(), 3);
    // Light comes last so that the appearance, which the whole process shares, is left light for
    // the tests that follow.
    for (const AppAppearance appearance : {AppAppearance::dark, AppAppearance::light}) {
        AppAppearances::apply(appearance);
        QCoreApplication::processEvents();
        for (QPushButton* action : actions)
            EXPECT_GE(test::symbolToTitleGap(action), 5) << action->text().toStdString();
    }
}

TEST_F(HomePageTest, AttentionRowsCountTheLibraryAndLeadToTheirFilteredPage) {
    addDocument("Kontoauszug März.pdf", "queued");
    HomePage& page = open();
    EXPECT_TRUE(page.sections()->isVisible()) << "queued documents alone end the first run";
    // The queued document ends the first run but isn't counted as archived, so the sections show
    // beside a count of 0.
    EXPECT_TRUE(page.dateLine()->text().endsWith(QStringLiteral(" \u00b7 0 documents in the archive")));
    // The model being idle doesn't mean the page's own load has answered, so the empty rows are
    // looked for only once the state says loaded.
    ASSERT_TRUE(test::waitFor([&] { return page.state() == HomePage::DataState::loaded; }, 20000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(view->findChild<QWidget*>(QStringLiteral("home.attention.none"))->isVisible());
    EXPECT_TRUE(view->findChild<QWidget*>(QStringLiteral("home.recent.none"))->isVisible());

    const std::int64_t failed = addDocument("Scan.pdf", "queued");
    // Recording the failure moves the document out of the queue, which is what the attention row
    // counts. The page hears of it through the refresh that follows.
    store->documents().recordFailure(failed, "The file is damaged.", true);
    model().refresh();
    settle();
    EXPECT_EQ(attentionLabels(page), std::vector<QString>{QStringLiteral("Documents that couldn't be read")});
    // The row is picked by its accessible name, which joins the label and the count: one failed
    // document gives "Documents that couldn't be read, 1". This checks the count, which the label
    // alone doesn't carry.
    QPushButton* row = nullptr;
    for (auto* button : view->findChildren<QPushButton*>(QStringLiteral("home.attention.row")))
        if (button->accessibleName() == QStringLiteral("Documents that couldn't be read, 1")) row = button;
    ASSERT_TRUE(row);
    row->click();
    settle();
    EXPECT_EQ(view->model()->page(), ShellPage::documents);
    EXPECT_EQ(model().status(), ImportStatus::failed);
    // The counts come with the refresh; the failed document's row comes through the change feed, a
    // turn of the library's lane later, which the model's own work does not include.
    ASSERT_TRUE(test::waitFor([&] { return model().rows().size() == 1u; }, 20000))
        << model().rows().size() << " rows shown, " << model().wholeRows().size() << " held";
    // The library also holds the queued Kontoauszug, so a single row with the failed id shows that
    // the click set the filter and didn't merely change the page.
    EXPECT_EQ(model().rows().front().id, failed);
}

// Tab walks Home from top to bottom, whatever order its sections were filled in, as a person reads it.
TEST_F(HomePageTest, TabWalksThePageFromTopToBottom) {
    // A failed and a saved document give both the attention and the recent section a row, so the
    // walk crosses more than one section.
    const std::int64_t failed = addDocument("Scan.pdf", "queued");
    store->documents().recordFailure(failed, "The file is damaged.", true);
    addDocument("Rechnung April.pdf", "saved");
    HomePage& page = open();
    ASSERT_TRUE(test::waitFor([&] { return page.state() == HomePage::DataState::loaded; }, 20000));
    model().refresh();
    settle();
    // Keyboard focus is only given in the active window, so the test waits for the activation
    // before it lands the focus; otherwise no stop would be recorded.
    view->activateWindow();
    ASSERT_TRUE(test::waitFor([&] { return view->isActiveWindow(); }, 5000));
    landFocus(page.sections());
    ASSERT_TRUE(test::waitFor([&] { return holdsFocus(page.sections()); }, 5000));
    std::vector<std::pair<int, std::string>> stops;
    // The walk ends when Tab leaves the sections. The limit of 40 steps keeps it finite should the
    // focus go round inside them.
    for (int step = 0; step < 40 && holdsFocus(page.sections()); ++step) {
        QWidget* focused = QApplication::focusWidget();
        // Positions are taken relative to the sections widget, since the stops sit in different
        // parents and their own y values couldn't be compared.
        stops.emplace_back(focused->mapTo(page.sections(), QPoint(0, 0)).y(),
                           focused->metaObject()->className() + std::string(" ") + focused->objectName().toStdString());
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    // With no stop or only one, the loop below would compare nothing and pass, so a walk of at
    // least four stops is required first.
    ASSERT_GT(stops.size(), 3u);
    // Equal heights are allowed, because widgets standing side by side share one y; only a step
    // back up the page fails.
    for (std::size_t i = 1; i < stops.size(); ++i)
        EXPECT_GE(stops[i].first, stops[i - 1].first) << stops[i - 1].second << " then " << stops[i].second;
}

// What a window 760 wide shows of Home needs no sideways scroll: the banner's sentence wraps with
// its Dismiss in view, a long name is cut, and the upcoming columns stand one below the other. The
// first-run card is checked too, since the sections it stands in for are sized with it.
TEST_F(HomePageTest, ANarrowWindowNeverScrollsHomeSideways) {
    // Checks two things: the scroll bar has no range, and no visible part ends beyond the
    // viewport. The second is needed because a child can stick out and be cut off without making
    // the page wider.
    const auto within = [this](HomePage& page, const char* state) {
        SCOPED_TRACE(state);
        view->resize(760, 800);
        // One layout change can post the next, for instance when wrapped text alters a height, so
        // several passes run before anything is measured.
        for (int pass = 0; pass < 5; ++pass) QCoreApplication::processEvents();
        auto* scroll = page.findChild<QScrollArea*>();
        ASSERT_TRUE(scroll && scroll->property("pageScroll").toBool());
        EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0)
            << "the page is " << scroll->widget()->width() << " wide in a view " << scroll->viewport()->width();
        const int room = scroll->viewport()->width();
        for (QWidget* part : scroll->widget()->findChildren<QWidget*>()) {
            if (!part->isVisible() || part->width() == 0) continue;
            // Maps the point just past the part's right edge into the viewport: a part 200 wide
            // that starts at x 500 gives 700, which must not exceed the room.
            const int right = part->mapTo(scroll->viewport(), QPoint(part->width(), 0)).x();
            EXPECT_LE(right, room) << part->metaObject()->className() << " " << part->objectName().toStdString();
        }
    };
    const QString missing = QStringLiteral(
        "Couldn't add the samples. Quorrel's program quorrel-pages isn't in /usr/lib/quorrel: this build doesn't "
        "have it. Build all of Quorrel's programs (scripts/build, naming no target), then try again.");
    HomePage& first = open();
    model().showMessage(missing, true);
    auto* message = first.findChild<ImportMessageLine*>();
    ASSERT_TRUE(message && message->banner());
    within(first, "first run");
    auto* title = message->banner()->findChild<QLabel*>(QStringLiteral("bannerTitle"));
    ASSERT_TRUE(title && title->isVisible());
    // Text on one line is about one font height tall, so more than two heights shows that the
    // sentence wrapped and wasn't just cut to fit.
    EXPECT_GT(title->height(), 2 * title->fontMetrics().height()) << "the sentence stayed on one line";

    addDocument("Abrechnung der Nebenkosten für die Wohnung in der Lindenstraße 14, Erdgeschoss links, "
                "Kalenderjahr 2025 mit Nachzahlung.pdf",
                "saved");
    model().refresh();
    settle();
    HomePage& sections = *view->findChild<HomePage*>();
    ASSERT_TRUE(test::waitFor([&] { return sections.state() == HomePage::DataState::loaded; }, 20000));
    model().showMessage(missing, true);
    within(sections, "sections");
    // A summary naming a file whose long name has no space breaks inside the name.
    model().showMessage(QStringLiteral("Couldn't open "
                                       "Abrechnung_der_Nebenkosten_fuer_die_Wohnung_Lindenstrasse_14_Erdgeschoss_links_"
                                       "Kalenderjahr_2025.pdf: it's a named pipe, not a file."),
                        false);
    within(sections, "a long file name");
    auto* upcoming = sections.findChild<QWidget*>(QStringLiteral("home.upcoming"));
    ASSERT_TRUE(upcoming);
    const auto columns = upcoming->findChildren<QWidget*>(QStringLiteral("home.upcoming.empty"));
    ASSERT_EQ(columns.size(), 2);
    EXPECT_LT(columns[0]->mapTo(upcoming, QPoint()).y(), columns[1]->mapTo(upcoming, QPoint()).y())
        << "the todos stand beside the events in a narrow window";
    // Widening the same window checks the way back: the columns have to return to one height, not
    // stay stacked after having been narrow.
    view->resize(1280, 800);
    for (int pass = 0; pass < 5; ++pass) QCoreApplication::processEvents();
    EXPECT_EQ(columns[0]->mapTo(upcoming, QPoint()).y(), columns[1]->mapTo(upcoming, QPoint()).y())
        << "the todos stay below the events in a wide window";
}

// A page of its own beside the window's, on the window's model, with a clock the test moves.
class HomePageLoadTest : public HomePageTest {
protected:
    // Opens the window first, since the page works on the window's model. The wait ends on loaded
    // or failed alike, so a test can break the table beforehand; each test checks the state it
    // expects. The page has no parent and is owned by the member.
    HomePage& make() {
        open();
        HomePage::Actions actions;
        // The actions only write down where they would lead, so a click changes no page of the
        // window. A move without a tab is recorded with an empty string.
        actions.go = [this](ShellPage page) { went.push_back({page, QString()}); };
        actions.goTab = [this](ShellPage page, const QString& tab) { went.push_back({page, tab}); };
        actions.open = [](qint64) {};
        actions.upload = [] {};
        // The clock reads the member at each call, so assigning to now changes the time the page
        // sees the next time it asks.
        page = std::make_unique<HomePage>(&model(), AppTasks::shared(), actions, nullptr, [this] { return now; });
        page->resize(900, 900);
        page->show();
        EXPECT_TRUE(test::waitFor([this] { return page->state() != HomePage::DataState::loading; }, 20000));
        QCoreApplication::processEvents();
        return *page;
    }
    // The page holds a pointer to the model, which is reached through the window, so it has to go
    // before the base class resets the window.
    void TearDown() override {
        page.reset();
        HomePageTest::TearDown();
    }
    // The count is the total since the page was made, whose first load is number 1; the first
    // reload is therefore awaited as 2. It must match exactly, so a load too many fails the wait
    // unless the right count was seen first.
    void awaitLoads(int count) {
        ASSERT_TRUE(test::waitFor([&] { return page->loadsStarted() == count; }, 10000));
        // The answer of that load, whichever state it leaves.
        QSignalSpy none(page.get(), &QObject::destroyed);
        // The page isn't destroyed here, so the spy never fires and the wait simply runs the event
        // loop for 300 ms, in which the answer can arrive.
        none.wait(300);
        QCoreApplication::processEvents();
    }
    // False for a widget that was never built as well as for a hidden one, so a check for false
    // doesn't tell the two apart.
    bool visible(const char* name) {
        auto* widget = page->findChild<QWidget*>(QString::fromUtf8(name));
        return widget && widget->isVisible();
    }

    // Half a minute before midnight, so a small step reaches the next day. The clock stands still
    // until a test assigns a new time.
    QDateTime now = QDateTime(QDate(2026, 3, 10), QTime(23, 59, 30));
    std::vector<std::pair<ShellPage, QString>> went;
    std::unique_ptr<HomePage> page;
};

TEST_F(HomePageLoadTest, AFailedFirstLoadShowsBothFailureRowsAndARetryFillsThePage) {
    addDocument("Beleg.pdf", "queued");
    // The table goes before the page is made, so the page has no earlier data to fall back on.
    // That is why both sections show a failure row and the milder "refresh failed" line stays
    // hidden.
    breakTodos(true);
    HomePage& home = make();
    EXPECT_EQ(home.state(), HomePage::DataState::failed);
    EXPECT_EQ(lastAnnouncement(), QStringLiteral("Home couldn't load. Try again."));
    EXPECT_TRUE(visible("home.attention.failed"));
    EXPECT_TRUE(visible("home.recent.failed"));
    EXPECT_FALSE(home.findChild<AuditHomeUpcoming*>()) << "no upcoming panel after a failed first load";
    EXPECT_FALSE(visible("home.refreshFailed"));

    breakTodos(false);
    // Only the recent section's button is pressed, yet the attention section must recover too: a
    // retry loads the whole page, not one section.
    home.findChild<QWidget*>(QStringLiteral("home.recent.failed"))
        ->findChild<AuditHomeErrorRow*>()
        ->retryButton()
        ->click();
    ASSERT_TRUE(test::waitFor([&] { return home.state() == HomePage::DataState::loaded; }, 10000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(visible("home.attention.none"));
    EXPECT_TRUE(visible("home.recent.none"));
    EXPECT_TRUE(home.findChild<AuditHomeUpcoming*>());
}

TEST_F(HomePageLoadTest, AFailedReloadKeepsTheDataUntilALoadSucceeds) {
    const std::int64_t failed = addDocument("Scan.pdf", "queued");
    store->documents().recordFailure(failed, "The file is damaged.", true);
    HomePage& home = make();
    ASSERT_EQ(home.state(), HomePage::DataState::loaded);
    breakTodos(true);
    // The second failure in a row must leave the page as the first did. The load from make() is
    // number 1, so the attempts wait for 2 and 3.
    for (int attempt = 0; attempt < 2; ++attempt) {
        home.reload();
        awaitLoads(2 + attempt);
        // A failed refresh doesn't change the state: loaded stays, with the old data, and
        // refreshFailed() is a flag beside it.
        EXPECT_EQ(home.state(), HomePage::DataState::loaded);
        EXPECT_TRUE(home.refreshFailed());
        EXPECT_TRUE(visible("home.refreshFailed"));
        EXPECT_TRUE(visible("home.attention"));
        EXPECT_EQ(lastAnnouncement(), QStringLiteral("Home couldn't refresh."));
    }
    breakTodos(false);
    home.reload();
    ASSERT_TRUE(test::waitFor([&] { return !home.refreshFailed(); }, 10000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(visible("home.refreshFailed"));
}

// A row's menu, opened with a right click, while the page loads again under it: the row goes and
// its menu with it. Then the new row's menu copies what it names.
TEST_F(HomePageLoadTest, ARowsMenuGoesWithTheRowWhenThePageLoadsAgain) {
    addDocument("Lease agreement.pdf", "saved");
    // Due two days after the page's clock of 10 March, so the event falls inside the two weeks
    // that the upcoming section covers.
    store->manualEvents().addManualEvent({0, "Gym fee", "2026-03-12", std::nullopt, ""});
    HomePage& home = make();
    const struct {
        const char* row;
        QString pick;
        QString copied;
    } cases[] = {{"home.recent.row", QStringLiteral("Copy Name"), QStringLiteral("Lease agreement.pdf")},
                 {"home.upcoming.event", QStringLiteral("Copy Title"), QStringLiteral("Gym fee")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        // QPointer turns null when the widget is deleted, which is how the test sees the row go
        // without touching freed memory.
        QPointer<QWidget> row = home.findChild<QWidget*>(QString::fromUtf8(c.row));
        ASSERT_TRUE(row && row->isVisible());
        const int loads = home.loadsStarted();
        EXPECT_TRUE(test::withMenuOpen([&] { test::rightClickThroughWindow(row); },
                                       [&](QMenu*) {
                                           // Runs while the menu is open, so the reload's answer
                                           // deletes the row that the menu was opened on. Waiting
                                           // for that here keeps the deletion within the menu's
                                           // lifetime.
                                           home.reload();
                                           EXPECT_TRUE(test::waitFor([&] { return !row; }, 10000));
                                       }));
        ASSERT_EQ(home.loadsStarted(), loads + 1);
        ASSERT_TRUE(test::waitFor(
            [&] {
                // The reload built new widgets, so the row has to be looked up again at each try;
                // the old pointer stays null.
                row = home.findChild<QWidget*>(QString::fromUtf8(c.row));
                return row && row->isVisible();
            },
            10000));
        // Emptied first, so that text left from the case before can't pass for this one's copy.
        QGuiApplication::clipboard()->clear();
        EXPECT_TRUE(test::pickFromMenu([&] { test::rightClickThroughWindow(row); }, c.pick));
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.copied);
    }
}

TEST_F(HomePageLoadTest, OnlyTheNewestLoadStartedIsShown) {
    HomePage& home = make();
    const int before = home.loadsStarted();
    // The first of these fails and the second succeeds; had the first answer been applied last,
    // the page would say it couldn't refresh.
    const QString spoken = lastAnnouncement();
    breakTodos(true);
    home.reload();
    // The repair is queued as a library task between the two reloads. Called directly, it could
    // restore the table before the first load reads it, and then both loads would succeed and the
    // test would show nothing.
    AppTasks::shared().library(
        view.get(), [this](ImportStore&) { breakTodos(false); }, [](const Outcome<Done>&) {});
    home.reload();
    awaitLoads(before + 2);
    ASSERT_TRUE(test::waitFor([&] { return home.state() == HomePage::DataState::loaded; }, 10000));
    EXPECT_FALSE(home.refreshFailed());
    // The same announcement as before the loads means that the failure of the first wasn't spoken
    // either.
    EXPECT_EQ(lastAnnouncement(), spoken);
}

// Three saves must give one reload: the count stays put after each save and rises by one only
// after the last, since every save puts the reload off again.
TEST_F(HomePageLoadTest, SavesInABurstReloadOnceTwoSecondsAfterTheLast) {
    HomePage& home = make();
    ASSERT_EQ(home.state(), HomePage::DataState::loaded);
    const int before = home.loadsStarted();
    for (int i = 0; i < 3; ++i) {
        addDocument("Beleg " + std::to_string(i) + ".pdf", "saved");
        model().refresh();
        settle();
        EXPECT_EQ(home.loadsStarted(), before) << "still waiting after save " << i;
    }
    ASSERT_TRUE(test::waitFor([&] { return home.loadsStarted() == before + 1; }, 5000));
    QSignalSpy none(&home, &QObject::destroyed);
    // Longer than the two-second delay, so a second reload still waiting would start within this
    // time and raise the count.
    none.wait(2500);
    EXPECT_EQ(home.loadsStarted(), before + 1);
}

TEST_F(HomePageLoadTest, MidnightReloadsAtOnceAndTheHeaderShowsTheNewDay) {
    HomePage& home = make();
    const int before = home.loadsStarted();
    // tick() compares days, not minutes: with the clock still on 10 March it starts nothing, and
    // one second past midnight it starts a load before returning.
    home.tick();
    EXPECT_EQ(home.loadsStarted(), before) << "the same day";
    // The expected weekday is formatted with the default locale, so the check holds whatever
    // language the tests run in.
    EXPECT_TRUE(home.dateLine()->text().startsWith(QLocale().toString(QDate(2026, 3, 10), QStringLiteral("dddd"))));
    now = QDateTime(QDate(2026, 3, 11), QTime(0, 0, 1));
    home.tick();
    EXPECT_EQ(home.loadsStarted(), before + 1);
    EXPECT_TRUE(home.dateLine()->text().startsWith(QLocale().toString(QDate(2026, 3, 11), QStringLiteral("dddd"))));
    EXPECT_EQ(home.title()->text().section(QLatin1Char(','), 0, 0), QStringLiteral("Good evening"));
}

// logind of the test's own on its private bus: waking from sleep ticks at once, since the minute's
// timer stood still while the computer slept.
TEST_F(HomePageLoadTest, AWakeFromSleepShowsTheNewDayAtOnce) {
    QProcess logind;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"));
    logind.setProcessEnvironment(environment);
    logind.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-m"), QStringLiteral("dbusmock"),
                                                      QStringLiteral("--template"), QStringLiteral("logind")});
    ASSERT_TRUE(logind.waitForStarted(10000));
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(test::waitFor(
        [&] { return bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.login1")).value(); }, 20000))
        << logind.readAllStandardError().toStdString();
    // Asks the mock to send PrepareForSleep: true means the computer is about to sleep, false that
    // it woke. The call waits for the mock's reply, but the page gets the signal itself only when
    // the event loop runs.
    const auto sleep = [&](bool starting) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("EmitSignal"));
        call << QStringLiteral("org.freedesktop.login1.Manager") << QStringLiteral("PrepareForSleep")
             << QStringLiteral("b") << QVariantList{starting};
        const QDBusMessage answer = bus.call(call);
        EXPECT_NE(answer.type(), QDBusMessage::ErrorMessage) << answer.errorMessage().toStdString();
    };

    HomePage& home = make();
    home.watchResume(bus);
    QSignalSpy none(page.get(), &QObject::destroyed);
    // The clock moves to the new day before the sleep, so the minute's own tick, which follows the
    // wall clock, rightly reloads when it falls inside a try: that try tells nothing and the next
    // day is tried.
    for (int day = 11;; ++day) {
        ASSERT_LE(day, 13) << "the minute's timer fired during every try";
        QSignalSpy minuteTicks(&home.minuteTimer(), &QTimer::timeout);
        const int before = home.loadsStarted();
        now = QDateTime(QDate(2026, 3, day), QTime(7, 30));
        sleep(true);
        // Gives a load wrongly started by going to sleep the time to show. The count is kept and
        // judged later, once it's known that the minute's timer stayed quiet.
        none.wait(500);
        const int asleep = home.loadsStarted();
        sleep(false);
        // The result is stored, not asserted, because a tick of the minute's timer in this try can
        // add a load and push the count past the awaited one.
        const bool woke = test::waitFor([&] { return home.loadsStarted() == before + 1; }, 10000);
        if (!minuteTicks.isEmpty()) {
            // This try's wake may still be on its way: a wake at noon of the same day shows in the
            // greeting once it and all before it have come.
            now = QDateTime(QDate(2026, 3, day), QTime(12, 0));
            sleep(false);
            ASSERT_TRUE(
                test::waitFor([&] { return home.title()->text().startsWith(QStringLiteral("Good afternoon")); }, 10000))
                << home.title()->text().toStdString();
            continue;
        }
        EXPECT_EQ(asleep, before) << "going to sleep is no wake";
        ASSERT_TRUE(woke) << "loads after the wake: " << home.loadsStarted() - before;
        // Another half second of event loop, so that a second load from the same wake would be
        // caught by the exact count.
        none.wait(500);
        EXPECT_EQ(home.loadsStarted(), before + 1) << "one wake, one load";
        EXPECT_TRUE(
            home.dateLine()->text().startsWith(QLocale().toString(QDate(2026, 3, day), QStringLiteral("dddd"))));
        EXPECT_EQ(home.title()->text().section(QLatin1Char(','), 0, 0), QStringLiteral("Good morning"));
        break;
    }
    logind.terminate();
    logind.waitForFinished(5000);
}

TEST_F(HomePageLoadTest, AttentionRowsLeadToTheirTabWithTheirFilter) {
    ManualEvent late;
    late.title = "Kfz-Steuer";
    late.dueDate = "2026-03-01";
    store->manualEvents().addManualEvent(late);
    store->todos().addTodo("Überweisung", std::nullopt, Todo::Priority::p1, std::string("2026-03-02"), "");
    HomePage& home = make();
    ASSERT_EQ(home.state(), HomePage::DataState::loaded);
    std::vector<QString> labels;
    for (const auto& row : HomePage::attention(*home.data(), model(), now)) labels.push_back(row.label);
    EXPECT_EQ(labels, (std::vector<QString>{QStringLiteral("Overdue todos"), QStringLiteral("Overdue events")}));
    for (auto* button : home.findChildren<HomeRow*>(QStringLiteral("home.attention.row"))) button->click();
    EXPECT_EQ(went, (std::vector<std::pair<ShellPage, QString>>{{ShellPage::calendar, QStringLiteral("Overdue Todos")},
                                                                {ShellPage::calendar, QStringLiteral("Overdue")}}));
}

TEST(AuditHomeUpcomingTest, EmptyLinesRowsAndWhereTheyLead) {
    test::app();
    struct Case {
        const char* text;
        const char* before;
        const char* label;
        const char* after;
    } cases[] = {
        {"No open todos \u2014 [create one](quorrel-home://go).", "No open todos \u2014 ", "create one", "."},
        {"Nothing due in the next two weeks.", "Nothing due in the next two weeks.", "", ""},
        {"[a](x) and [b](y)", "", "a", " and [b](y)"},
    };
    // Only the first link is split off: "[a](x) and [b](y)" gives an empty start, the label "a"
    // and the rest " and [b](y)" untouched. Text without a link comes back whole as the part
    // before.
    for (const Case& c : cases) {
        const auto parts = AuditHomeUpcoming::linkParts(QString::fromUtf8(c.text));
        EXPECT_EQ(parts.before, QString::fromUtf8(c.before)) << c.text;
        EXPECT_EQ(parts.label, QString::fromUtf8(c.label)) << c.text;
        EXPECT_EQ(parts.after, QString::fromUtf8(c.after)) << c.text;
    }

    const QDateTime now(QDate(2026, 3, 10), QTime(9, 0));
    std::vector<std::pair<ShellPage, QString>> went;
    std::vector<qint64> opened;
    // The actions write to went and opened by reference, so both lists are declared before the
    // panels and outlive them.
    AuditHomeUpcoming::Actions actions{[&](ShellPage p) {
                                           went.push_back({p, QString()});
                                       },
                                       [&](ShellPage p, const QString& t) {
                                           went.push_back({p, t});
                                       },
                                       [&](qint64 id) { opened.push_back(id); }};
    AuditHomeData empty;
    // With no data at all, each column shows an empty line with a link of its own, the events'
    // first.
    AuditHomeUpcoming none(empty, actions, [now] { return now; });
    const auto links = none.findChildren<QPushButton*>(QStringLiteral("home.upcoming.link"));
    ASSERT_EQ(links.size(), 2);
    EXPECT_EQ(links[0]->text(), QStringLiteral("import a document"));
    EXPECT_EQ(links[1]->text(), QStringLiteral("create one"));
    for (auto* link : links) link->click();
    EXPECT_EQ(went, (std::vector<std::pair<ShellPage, QString>>{{ShellPage::upload, QString()},
                                                                {ShellPage::calendar, QStringLiteral("New Todo")}}));

    AuditHomeData data;
    CalendarEvent manual, bill, far;
    // The card type decides where a click leads: the manual event goes to the calendar, while the
    // bill opens the document with its id, 42.
    manual.id = -3;
    manual.title = "Elternabend";
    manual.cardType = "manual";
    manual.dueDate = "2026-03-10";
    bill.id = 42;
    bill.title = "Wien Energie";
    bill.cardType = "utility_bill";
    bill.dueDate = "2026-03-12";
    bill.cents = 8450;
    far = bill;
    // 51 days after the clock's 10 March and so beyond the two weeks shown: three events go in,
    // two rows come out.
    far.dueDate = "2026-04-30";
    data.events = {manual, bill, far};
    Todo todo;
    todo.id = 7;
    todo.title = "Steuererklärung";
    todo.priority = Todo::Priority::p2;
    data.todos = {todo};
    went.clear();
    AuditHomeUpcoming panel(data, actions, [now] { return now; });
    const auto events = panel.findChildren<HomeRow*>(QStringLiteral("home.upcoming.event"));
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0]->toolTip(), QStringLiteral("Open the Calendar"));
    EXPECT_EQ(events[1]->toolTip(), QStringLiteral("Open the document"));
    for (auto* row : events) row->click();
    auto* todoRow = panel.findChild<HomeRow*>(QStringLiteral("home.upcoming.todo"));
    ASSERT_TRUE(todoRow);
    EXPECT_EQ(panel.findChild<QLabel*>(QStringLiteral("home.upcoming.priority"))->text(), QStringLiteral("P2"));
    todoRow->click();
    EXPECT_EQ(opened, std::vector<qint64>{42});
    EXPECT_EQ(went, (std::vector<std::pair<ShellPage, QString>>{{ShellPage::calendar, QString()},
                                                                {ShellPage::calendar, QStringLiteral("Todos")}}));
    EXPECT_EQ(AppNotifications::shared().pendingCalendarLink, QStringLiteral("calendar.todo.7"));
    AppNotifications::shared().pendingCalendarLink.reset();
}

// A switch of appearance recolours the rows where they are: none is built again, so the row that
// holds the keyboard focus keeps it.
TEST_F(HomePageTest, ASwitchOfAppearanceKeepsTheRowsAndTheirFocus) {
    addDocument("Kontoauszug M\u00e4rz.pdf", "saved");
    HomePage& page = open();
    ASSERT_TRUE(test::waitFor([&] { return page.state() == HomePage::DataState::loaded; }, 20000));
    QCoreApplication::processEvents();
    // A rebuilt row would be a new widget and leave this pointer null, so one pointer kept across
    // both switches proves that the row itself stayed.
    QPointer<HomeRow> row = view->findChild<HomeRow*>(QStringLiteral("home.recent.row"));
    ASSERT_TRUE(row);
    QApplication::setActiveWindow(view.get());
    row->setFocus(Qt::TabFocusReason);
    for (const AppAppearance appearance : {AppAppearance::dark, AppAppearance::light}) {
        AppAppearances::apply(appearance);
        // The row is checked only once the window takes updates again, after the switch has been
        // carried through.
        ASSERT_TRUE(test::waitFor([&] { return view->updatesEnabled(); }));
        QCoreApplication::processEvents();
        ASSERT_TRUE(row) << "built again";
        EXPECT_TRUE(row->hasFocus());
    }
}

// The empty lines side by side stand on one line of text, whether each has a link or not: a link
// as high as a button put the todos' words ~11 px below the events'.
TEST(AuditHomeUpcomingTest, EmptyLinesSideBySideStandOnOneLineOfText) {
    test::app();
    const QDateTime now(QDate(2026, 3, 10), QTime(9, 0));
    CalendarEvent far;
    far.id = 42;
    far.title = "Wien Energie";
    far.cardType = "utility_bill";
    // More than two weeks after the clock's 10 March, so the column stays empty, but with other
    // words than when there are no events at all.
    far.dueDate = "2026-06-30";
    for (const bool events : {true, false}) {
        SCOPED_TRACE(events ? "an event later on" : "no events");
        AuditHomeData data;
        if (events) data.events = {far};
        AuditHomeUpcoming panel(data, {}, [now] { return now; });
        panel.resize(1000, 300);
        panel.show();
        const auto lines = panel.findChildren<QWidget*>(QStringLiteral("home.upcoming.empty"));
        ASSERT_EQ(lines.size(), 2);
        const auto left = [&](QWidget* line) { return line->mapTo(&panel, QPoint()).x(); };
        // Heights are worth comparing only when the columns stand side by side, so the test first
        // waits until the second line starts to the right of the first.
        ASSERT_TRUE(test::waitFor([&] { return lines[1]->isVisible() && left(lines[1]) > left(lines[0]); }, 5000))
            << "the columns stand side by side";
        QCoreApplication::processEvents();
        std::vector<std::pair<QString, int>> middles; // each text's and link's middle in the panel
        for (QWidget* line : lines)
            for (QWidget* part : line->findChildren<QWidget*>()) {
                // Gathers the words of labels and links alike and skips blank ones, since a spacer
                // or an empty label has no text that could stand out of line.
                const auto* label = qobject_cast<QLabel*>(part);
                const auto* link = qobject_cast<QPushButton*>(part);
                const QString words = label ? label->text() : link ? link->text() : QString();
                if (!words.trimmed().isEmpty())
                    middles.emplace_back(words, part->mapTo(&panel, part->rect().center()).y());
            }
        ASSERT_GE(middles.size(), 3u);
        // One pixel of play is needed because the middle of a widget is a whole number, and even
        // and odd heights round differently.
        for (const auto& [words, y] : middles)
            EXPECT_NEAR(y, middles.front().second, 1)
                << words.toStdString() << " against " << middles.front().first.toStdString();
    }
}

// Each todo's priority badge takes its tone from the appearance shown, after a switch too.
TEST(AuditHomeUpcomingTest, PriorityBadgesFollowTheAppearance) {
    test::app();
    AppAppearances::apply(AppAppearance::light);
    const struct {
        Todo::Priority priority;
        Theme::Color tone;
    } cases[] = {{Todo::Priority::p1, Theme::Color::destructive},
                 {Todo::Priority::p2, Theme::Color::warning},
                 {Todo::Priority::p3, Theme::Color::mutedForeground}};
    const QDateTime now = QDateTime::currentDateTime();
    for (const auto& each : cases) {
        AuditHomeData data;
        Todo todo;
        todo.id = 1;
        todo.title = "Steuererkl\u00e4rung";
        todo.priority = each.priority;
        data.todos = {todo};
        AuditHomeUpcoming panel(data, {}, [now] { return now; });
        panel.show();
        auto* badge = panel.findChild<QLabel*>(QStringLiteral("home.upcoming.priority"));
        ASSERT_TRUE(badge);
        // Light, dark and light again on the same badge, so the change is checked in both
        // directions, and the appearance ends as it began.
        for (const bool dark : {false, true, false}) {
            AppAppearances::apply(dark ? AppAppearance::dark : AppAppearance::light);
            ASSERT_TRUE(test::waitFor([&] { return panel.updatesEnabled(); }));
            // Compares the colour the label's text is drawn with against the theme's tone for that
            // appearance; name() gives the red, green and blue parts as hex, so a mismatch is
            // readable.
            EXPECT_EQ(badge->palette().color(QPalette::WindowText).name(),
                      Theme::resolve({dark, false}, each.tone).name())
                << badge->text().toStdString() << (dark ? ", dark" : ", light");
        }
    }
}

// Pictures of the window for a person to look at; only when QOR_SHOTS names a folder.
class HomePageScreens : public HomePageTest {
protected:
    // Skipping returns before the base class opens a library, and an empty QOR_SHOTS counts as
    // unset.
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QOR_SHOTS")) GTEST_SKIP() << "QOR_SHOTS is not set";
        test::app();
        VaultSessionModel::shared(); // as in the application, before a library opens
        HomePageTest::SetUp();
    }
    void TearDown() override {
        // TearDown runs even when SetUp skipped the test. There's no store then, and nothing for
        // the base class to take down.
        if (store) HomePageTest::TearDown();
    }
};

TEST_F(HomePageScreens, Screens) {
    const QString shots = qEnvironmentVariable("QOR_SHOTS");
    QDir().mkpath(shots);
    const auto grab = [&](QWidget* widget, const char* name) {
        for (int pass = 0; pass < 5; ++pass) QApplication::processEvents(); // queued rebuilds, then their layout
        widget->grab().save(shots + QLatin1Char('/') + QString::fromUtf8(name) + QStringLiteral(".png"));
    };
    HomePage& page = open();
    view->resize(1200, 800);
    grab(view.get(), "home-empty");
    page.firstRun()->samplesButton()->click();
    ASSERT_TRUE(test::waitFor([this] { return model().counts().saved == 6; }, 20000));
    settle();
    grab(view.get(), "home-samples");
    view->model()->setPage(ShellPage::documents);
    grab(view.get(), "documents");
    std::set<std::int64_t> first{model().rows().front().id};
    // The menu is the caller's to delete, which happens after its picture is saved.
    QMenu* menu = view->documentMenu()->menu(first, view.get());
    // popup() returns at once, where exec() would hold the test until the menu closed, so the open
    // menu can be grabbed next.
    menu->popup(view->mapToGlobal(QPoint(400, 300)));
    grab(menu, "context-menu");
    menu->close();
    delete menu;

    const std::int64_t queued = addDocument("Stromrechnung Jänner.pdf", "queued");
    addDocument("Kontoauszug März.pdf", "queued");
    store->documents().recordFailure(queued, "The file is damaged.", true);
    // Paused before the refresh, so that the queue doesn't start on the newly queued documents and
    // the picture keeps its paused state.
    model().setPaused(true);
    model().refresh();
    settle();
    bool done = false;
    model().removeFailed(model().rows().front().id, QStringLiteral("Arztrechnung Dr. Özdemir.pdf"),
                         [&done] { done = true; });
    // The callback sets a local flag by reference, so the test stays here until it has run.
    ASSERT_TRUE(test::waitFor([&done] { return done; }, 5000));
    settle();
    view->model()->setPage(ShellPage::home);
    grab(view.get(), "home-paused-banner");
    view->resize(760, 800);
    grab(view.get(), "home-narrow");
    AppAppearances::apply(AppAppearance::dark);
    view->resize(1200, 800);
    grab(view.get(), "home-dark");
    view->model()->setPage(ShellPage::documents);
    grab(view.get(), "documents-dark");
    MenuBarPanel panel(MenuBarPanel::Actions{});
    panel.show();
    grab(&panel, "menubar-dark");
    AppAppearances::apply(AppAppearance::light);
    // A second panel is built after the change to light, so each picture shows a panel made in its
    // own appearance.
    MenuBarPanel lightPanel(MenuBarPanel::Actions{});
    lightPanel.show();
    grab(&lightPanel, "menubar-light");
}

} // namespace
} // namespace qor

namespace qor {
namespace {

// The home, help and feedback pages in light, dark and narrow windows.
TEST_F(HomePageScreens, HomeHelpAndFeedback) {
    const QString shots = qEnvironmentVariable("QOR_SHOTS");
    QDir().mkpath(shots);
    const auto grab = [&](QWidget* widget, const QString& name) {
        for (int pass = 0; pass < 8; ++pass) QApplication::processEvents();
        widget->grab().save(shots + QLatin1Char('/') + name + QStringLiteral(".png"));
    };
    // Saves one picture for each look: light and dark at 1200 wide, and light at 720. With the
    // name "home-full" the files are home-full-light, home-full-dark and home-full-narrow. Light
    // is put back at the end, so every round starts from the same appearance.
    const auto each = [&](const QString& name, const std::function<QWidget*()>& shown) {
        const struct {
            const char* suffix;
            AppAppearance look;
            int width;
        } looks[] = {{"light", AppAppearance::light, 1200},
                     {"dark", AppAppearance::dark, 1200},
                     {"narrow", AppAppearance::light, 720}};
        for (const auto& look : looks) {
            AppAppearances::apply(look.look);
            view->resize(look.width, 860);
            // Asked for only after the look and the width are set, so the caller can hand over
            // whichever widget shows the page at that moment.
            QWidget* widget = shown();
            grab(widget, name + u'-' + QString::fromUtf8(look.suffix));
        }
        AppAppearances::apply(AppAppearance::light);
    };
    open();
    each(QStringLiteral("home-first-run"), [&] { return view.get(); });

    // A library with documents, events, todos and books to look at.
    for (int i = 0; i < 3; ++i) addDocument("Kontoauszug " + std::to_string(i) + ".pdf", "saved");
    const std::int64_t failed = addDocument("Arztrechnung Dr. Özdemir.pdf", "queued");
    store->documents().recordFailure(failed, "The file is damaged.", true);
    // The window's page runs on the real clock here, so due dates are counted from today: -2 is
    // overdue, 0 is due today, and 3 and 9 fall within the next two weeks.
    const QDate today = QDate::currentDate();
    for (const auto& [title, offset] : std::vector<std::pair<std::string, int>>{
             {"Kfz-Steuer", -2}, {"Miete März", 0}, {"Elternabend", 3}, {"Stromrechnung Wien Energie", 9}}) {
        ManualEvent event;
        event.title = title;
        event.dueDate = today.addDays(offset).toString(Qt::ISODate).toStdString();
        // The event three days ahead gets no amount, so the picture shows a row without one. The
        // others differ slightly: 84300, 84500 and 85400 cents.
        if (offset != 3) event.cents = 84500 + offset * 100;
        store->manualEvents().addManualEvent(event);
    }
    store->todos().addTodo("Steuererklärung abgeben", std::nullopt, Todo::Priority::p1,
                           today.addDays(-1).toString(Qt::ISODate).toStdString(), "");
    store->todos().addTodo("Versicherung kündigen", std::nullopt, Todo::Priority::p2,
                           today.addDays(4).toString(Qt::ISODate).toStdString(), "");
    store->todos().addTodo("Belege sortieren", std::nullopt, Todo::Priority::p4, std::nullopt, "");
    model().refresh();
    settle();
    auto* page = view->findChild<HomePage*>();
    // Loads at once instead of waiting out the delay that follows a save.
    page->reload();
    // The page may still hold the data from before the events were written, so having data isn't
    // enough; the wait goes on until events are in it.
    ASSERT_TRUE(test::waitFor([&] { return page->data() && !page->data()->events.empty(); }, 20000));
    each(QStringLiteral("home-full"), [&] { return view.get(); });

    breakTodos(true);
    page->reload();
    ASSERT_TRUE(test::waitFor([&] { return page->refreshFailed(); }, 20000));
    each(QStringLiteral("home-refresh-failed"), [&] { return view.get(); });
    // The table is put back as soon as the failure pictures are saved, so the other pages are
    // shown over a working library.
    breakTodos(false);

    view->model()->setPage(ShellPage::help);
    auto* help = view->findChild<HelpPage*>();
    ASSERT_TRUE(help);
    help->searchField()->setText(QStringLiteral("recipe"));
    each(QStringLiteral("help-search"), [&] { return view.get(); });
    help->searchField()->setText(QStringLiteral("Zebrastreifen"));
    each(QStringLiteral("help-none-found"), [&] { return view.get(); });

    view->model()->setPage(ShellPage::feedback);
    auto* feedback = view->findChild<FeedbackPage*>();
    ASSERT_TRUE(feedback);
    feedback->compose();
    FeedbackSheet* sheet = feedback->sheet();
    ASSERT_TRUE(sheet);
    // The diagnostics are filled in some time after the sheet opens; waiting for them keeps the
    // pictures from showing a half-filled form.
    ASSERT_TRUE(test::waitFor([&] { return !sheet->diagnostics().isEmpty(); }, 20000));
    sheet->titleField()->setText(QStringLiteral("Betrag falsch gelesen"));
    sheet->detailField()->setPlainText(QStringLiteral("Die Stromrechnung zeigt 84,50 € statt 845,00 €."));
    each(QStringLiteral("feedback-page"), [&] { return view.get(); });
    // Grabs the sheet by itself. The window is still resized for each look, though the picture
    // shows only the form.
    each(QStringLiteral("feedback-form"), [&] { return static_cast<QWidget*>(sheet); });
    sheet->close();
}

} // namespace
} // namespace qor
