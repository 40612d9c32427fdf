// The Fetch Statements page over a real library on the task layer: its tabs, lists, confirmations,
// the undo of "Remove from List", failures and what opens in the browser.

#include "fetchpage/TriggersPage.h"

#include "appearance/Announce.h"
#include "appearance/AppStyle.h"
#include "controls/PageBody.h"
#include "controls/SectionPicker.h"
#include "fetchpage/TriggersCreateCard.h"
#include "fetchpage/TriggersEmptyCard.h"
#include "fetchpage/TriggersHistoryTab.h"
#include "fetchpage/TriggersListEdits.h"
#include "fetchpage/TriggersQueueTab.h"
#include "fetchpage/TriggersRunCard.h"
#include "fetchpage/TriggersSitesTab.h"
#include "guitesting/OpenedLibraryTest.h"
#include "guitesting/WholeControls.h"
#include "fetchruns/TriggersRefresh.h"
#include "states/LoadedView.h"

#include <store/ImportStore.h>
#include <store/records/TriggerSiteStore.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QUndoStack>

namespace qor {
namespace {

// One request to open the browser, with the arguments as the page passed them. The site is empty
// for an address or the demo bank, and autoRun tells whether a recipe may start by itself.
struct Browsed {
    QString title;
    std::optional<std::int64_t> site;
    QUrl start;
    bool autoRun = false;
};

// The page without a browser: the browse input only notes the request in browsed. As no window
// exists to close, the page goes on counting as browsing until a test calls browserClosed()
// itself. As with the real page, the library is filled before open() or read again afterwards.
class TriggersPageTest : public test::OpenedLibraryTest {
protected:
    void SetUp() override {
        OpenedLibraryTest::SetUp();
        window = std::make_unique<QWidget>();
        // Made before the page, which finds the stack through its window and puts its removals
        // there.
        stack = new QUndoStack(window.get());
        TriggersPage::Inputs inputs;
        inputs.browse = [this](const QString& title, std::optional<std::int64_t> site, const QUrl& start,
                               bool autoRun) {
            browsed.push_back({title, site, start, autoRun});
        };
        // Hands over the map as it is at the time of the call, so a test can change running and
        // have the page ask again.
        inputs.running = [this] { return running; };
        page = new TriggersPage(AppTasks::shared(), inputs, window.get());
        window->resize(1000, 800);
    }
    void TearDown() override {
        // The page goes before the library closes, and while the members its two callbacks use
        // still exist.
        window.reset();
        OpenedLibraryTest::TearDown();
    }

    // Shows the page and waits for its first read.
    void open() {
        QSignalSpy shown(page, &TriggersPage::dataShown);
        window->show();
        ASSERT_TRUE(shown.wait(30000));
    }
    // Reads the library again and waits until the result shows. Useful to prove that nothing
    // changed: after a cancelled question there is no other signal to wait for. A read that fails
    // counts too, as dataShown comes either way.
    void readAgain() {
        QSignalSpy shown(page, &TriggersPage::dataShown);
        page->reload();
        ASSERT_TRUE(shown.wait(30000));
    }
    // The titles in the order shown. A position in this list is the number that runRequested and
    // dismissRequested take.
    std::vector<QString> queueTitles() const {
        std::vector<QString> titles;
        for (const TriggersQueueEntry& entry : page->queueTab()->entries()) titles.push_back(entry.row.title);
        return titles;
    }
    // Presses the button with exactly this label. If no button has it, the loop runs out and
    // FAIL() reports the label, so a reworded button fails here and not in a later wait.
    void confirm(QMessageBox* box, const QString& button) {
        ASSERT_NE(box, nullptr);
        for (QAbstractButton* choice : box->buttons())
            if (choice->text() == button) return choice->click();
        FAIL() << "no button " << button.toStdString();
    }

    // Owns the stack and the page; the two pointers below are invalid after TearDown() resets it.
    std::unique_ptr<QWidget> window;
    QUndoStack* stack = nullptr;
    TriggersPage* page = nullptr;
    std::vector<Browsed> browsed;
    std::map<std::int64_t, QString> running;
};

TEST_F(TriggersPageTest, EmptyLibraryOffersTheFirstSiteAndTheDemoBank) {
    open();
    // Two cards can stand in for an empty queue: this one for a library without any site, the
    // other for one where nothing is due. They must not show together.
    EXPECT_FALSE(page->queueTab()->firstUse()->isHidden());
    EXPECT_TRUE(page->queueTab()->nothingDue()->isHidden());
    page->queueTab()->firstUse()->secondButton()->click();
    ASSERT_EQ(browsed.size(), 1U);
    EXPECT_EQ(browsed[0].title, QStringLiteral("Demo Bank"));
    EXPECT_EQ(browsed[0].start.scheme(), QStringLiteral("quorrel-demo"));
    // The demo bank opens for the person to look around in, so no recipe may start.
    EXPECT_FALSE(browsed[0].autoRun);
    EXPECT_TRUE(page->browsing());
    // Stands in for the window's closing. The session is over, but the count keeps it.
    page->browserClosed();
    EXPECT_FALSE(page->browsing());
    EXPECT_EQ(page->browsedCount(), 1);

    page->queueTab()->firstUse()->actionButton()->click();
    EXPECT_EQ(page->tab(), TriggersTab::sites);
    EXPECT_FALSE(page->historyTab()->emptyCard()->isHidden());
}

TEST_F(TriggersPageTest, DismissTakesASiteOffWithUndoAndAScheduleAsksFirst) {
    // The title isn't what the queue shows for a site from an email: its row is called by the
    // host, strom.example. The scheduled site keeps its own title, Miete.
    store->triggers().addTriggerSite(TriggerSite::Source::email, "Rechnung März", "", "https://strom.example/r",
                                     std::nullopt, std::nullopt);
    store->triggers().addTriggerSite(TriggerSite::Source::schedule, "Miete", "", "https://miete.example/", 1,
                                     1'000'000);
    open();
    ASSERT_EQ(queueTitles(), (std::vector<QString>{QStringLiteral("strom.example"), QStringLiteral("Miete")}));

    QSignalSpy shown(page, &TriggersPage::dataShown);
    // A signal is an ordinary member function, so calling it does what the row's button would. Row
    // 0 is the site from the email.
    page->queueTab()->list()->dismissRequested(0);
    ASSERT_TRUE(test::waitFor([&] { return queueTitles().size() == 1; }, 30000));
    EXPECT_FALSE(page->queueTab()->banner()->isHidden());
    EXPECT_EQ(page->queueTab()->bannerText()->text(), QStringLiteral("Took “strom.example” off the list."));
    // The banner and the window's undo stack offer the same removal; the banner's button below
    // takes it back.
    EXPECT_EQ(stack->undoText(), TriggersListEdits::removeAction);
    page->queueTab()->undoButton()->click();
    ASSERT_TRUE(test::waitFor([&] { return queueTitles().size() == 2; }, 30000));
    EXPECT_TRUE(page->queueTab()->banner()->isHidden());

    // A schedule site asks; cancelling keeps it.
    page->queueTab()->list()->dismissRequested(1);
    ASSERT_NE(page->confirmation(), nullptr);
    EXPECT_EQ(page->confirmation()->text(),
              QStringLiteral("Its monthly schedule ends. Its sign-in and recipe stay; Sites removes those."));
    confirm(page->confirmation(), QStringLiteral("Cancel"));
    // Read from the library again, so the check covers what is stored and not only what the list
    // still shows.
    readAgain();
    EXPECT_EQ(queueTitles().size(), 2U);
    page->queueTab()->list()->dismissRequested(1);
    confirm(page->confirmation(), QStringLiteral("Remove"));
    ASSERT_TRUE(test::waitFor([&] { return queueTitles().size() == 1; }, 30000));
    // The confirmed removal of a schedule can be undone as well, so it brings the banner too.
    EXPECT_FALSE(page->queueTab()->banner()->isHidden());

    // Another tab takes the banner and the problem line away.
    page->selectTab(TriggersTab::history);
    EXPECT_TRUE(page->queueTab()->banner()->isHidden());
}

TEST_F(TriggersPageTest, RunOpensTheSiteOrSaysWhyNot) {
    store->triggers().addTriggerSite(TriggerSite::Source::manual, "Sparkasse", "", "https://sparkasse.example/",
                                     std::nullopt, std::nullopt);
    // Has an address, but of a scheme that the browser page doesn't open: the row is there and
    // only its Run is refused.
    store->triggers().addTriggerSite(TriggerSite::Source::manual, "Kaputt", "", "ftp://files.example/", std::nullopt,
                                     std::nullopt);
    open();
    page->queueTab()->list()->runRequested(1);
    EXPECT_EQ(page->problemLine()->text(), QStringLiteral("Kaputt doesn't have a web address the browser can open."));
    // The reason is also spoken for a screen reader, in the same words as on the page.
    EXPECT_EQ(lastAnnouncement(), page->problemLine()->text());
    EXPECT_TRUE(browsed.empty());
    page->queueTab()->list()->runRequested(0);
    // A Run that works clears the message left by the one before.
    EXPECT_TRUE(page->problemLine()->isHidden());
    ASSERT_EQ(browsed.size(), 1U);
    EXPECT_EQ(browsed[0].start, QUrl(QStringLiteral("https://sparkasse.example/")));
    // Run on a site's row lets its recipe start, unlike the demo bank and a typed address.
    EXPECT_TRUE(browsed[0].autoRun);
    ASSERT_TRUE(browsed[0].site.has_value());

    // The opener hands on a secure address; a host-less address names the session with all of it.
    page->openAddress(QUrl(QStringLiteral("https://bank.example/login")));
    EXPECT_EQ(browsed.back().title, QStringLiteral("bank.example"));
    // Without "//" the rest of the address is a path and the host is empty, so the title falls
    // back to the whole address.
    page->openAddress(QUrl(QStringLiteral("quorrel-demo:start")));
    EXPECT_EQ(browsed.back().title, QStringLiteral("quorrel-demo:start"));
}

TEST_F(TriggersPageTest, ASiteFetchingByItselfSaysSo) {
    const std::int64_t id = store->triggers().addTriggerSite(TriggerSite::Source::manual, "Sparkasse", "",
                                                             "https://sparkasse.example/", std::nullopt, std::nullopt);
    open();
    ASSERT_EQ(page->queueTab()->entries().size(), 1U);
    EXPECT_EQ(page->queueTab()->entries()[0].row.status->text, QStringLiteral("Due"));
    // Running isn't stored in the library; it comes from the input. showQueue() builds the rows
    // again from the data already read, so no new read is needed.
    running[id] = QStringLiteral("Fetching by itself");
    page->showQueue();
    const auto status = page->queueTab()->entries()[0].row.status;
    EXPECT_EQ(status->text, QStringLiteral("Fetching by itself"));
    EXPECT_EQ(status->style, PillStyle::secondary);
}

TEST_F(TriggersPageTest, HistoryDeletesARunAndClearsAfterAsking) {
    // Both runs hold a step of the same time, so the test doesn't assume which is newer but takes
    // the first of the page's data.
    for (const char* title : {"Erste", "Zweite"}) {
        const std::int64_t run = store->triggers().startTriggerRun(std::nullopt, title);
        store->triggers().addTriggerStep(
            {1'700'000'000, TriggerStep::Kind::navigation, "bank.example/", "Opened", {}, {}}, run);
    }
    open();
    page->selectTab(TriggersTab::history);
    ASSERT_EQ(page->historyTab()->cardCount(), 2);
    // Kept before the deletion, because the data is replaced by the read that follows it.
    const std::int64_t newest = page->data().runs.front().id;
    page->askToDeleteRun(page->data().runs.front());
    EXPECT_EQ(page->confirmation()->text(),
              QStringLiteral("Its pages and downloads leave the history. Files already in your library stay."));
    confirm(page->confirmation(), QStringLiteral("Delete Run"));
    ASSERT_TRUE(test::waitFor([&] { return page->historyTab()->cardCount() == 1; }, 30000));
    // No card for this id any more: the run that was asked about went, and the other one stayed.
    EXPECT_EQ(page->historyTab()->card(newest), nullptr);
    EXPECT_EQ(lastAnnouncement(), QStringLiteral("Deleted the run."));
    page->historyTab()->clearButton()->click();
    confirm(page->confirmation(), QStringLiteral("Clear History"));
    ASSERT_TRUE(test::waitFor([&] { return page->historyTab()->cardCount() == 0; }, 30000));
    EXPECT_FALSE(page->historyTab()->emptyCard()->isHidden());
}

// In a narrow window the page scrolls only for the tab it shows, not for the tallest one.
TEST_F(TriggersPageTest, OnlyTheShownTabDecidesWhetherThePageScrolls) {
    page->resize(560, 760);
    open();
    // Direct children only, as the tabs inside the body can have scroll areas of their own that
    // say nothing about the page.
    auto* scroll = page->findChild<PageBody*>()->findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(scroll, nullptr);
    const auto scrolls = [&] {
        // Lets pending layout passes run first. A maximum of 0 means that the contents fit.
        QApplication::processEvents();
        return scroll->verticalScrollBar()->maximum() > 0;
    };
    EXPECT_FALSE(scrolls()) << "To fetch";
    page->selectTab(TriggersTab::sites);
    EXPECT_TRUE(test::waitFor(scrolls, 30000)) << "Sites, with its opener, list and note, is taller";
    page->selectTab(TriggersTab::history);
    // The history comes after the taller Sites tab on purpose: the height of a tab that was shown
    // before must not linger.
    EXPECT_TRUE(test::waitFor([&] { return !scrolls(); }, 30000)) << "History";
}

// Add a Site, opened by its button, keeps every field, its Repeat choice and its day of the month
// whole in the main window at its default size and in a small window, light and dark.
TEST_F(TriggersPageTest, AddASiteKeepsItsFieldsWholeInTheDefaultAndASmallWindow) {
    open();
    page->selectTab(TriggersTab::sites);
    auto* add = page->sitesTab()->findChild<QPushButton*>(QStringLiteral("triggers.add"));
    ASSERT_NE(add, nullptr);
    QTest::mouseClick(add, Qt::LeftButton);
    TriggersCreateCard* card = page->sitesTab()->createCard();
    ASSERT_NE(card, nullptr);
    auto* repeat = card->findChild<QComboBox*>(QStringLiteral("triggers.repeat"));
    ASSERT_NE(repeat, nullptr);
    // The second choice repeats every month and brings in the day of the month, the fullest state
    // of the card.
    repeat->setCurrentIndex(1);
    // The page as the main window of 1280 by 860 holds it, beside the sidebar and under the menus.
    for (const QSize size : {QSize(1040, 830), QSize(660, 570)})
        for (const AppAppearance appearance : {AppAppearance::light, AppAppearance::dark}) {
            SCOPED_TRACE(size.width());
            AppAppearances::apply(appearance);
            window->resize(size);
            // The card opens and the window lays out in passes; on a loaded machine they come late.
            test::waitFor([&] { return test::cutControls(card).isEmpty(); }, 30000);
            // The wait above doesn't decide anything; this comparison does, and on failure it
            // prints the names of the controls that are still cut off.
            EXPECT_EQ(test::cutControls(card), QStringList());
        }
    // The appearance outlives the test, so it is put back for the tests after this one.
    AppAppearances::apply(AppAppearance::light);
}

// Adding a site starts in its first field, from the first-use card as from the Sites tab, and
// Escape gives the focus back to what opened the card, or to Add a Site where that is gone.
TEST_F(TriggersPageTest, AddingASiteStartsInItsFirstFieldAndEscapeReturnsTheFocus) {
    open();
    // Offscreen or on a busy desktop the window doesn't become active by itself, and without an
    // active window no widget gets the focus.
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto* add = page->sitesTab()->findChild<QPushButton*>(QStringLiteral("triggers.add"));
    ASSERT_NE(add, nullptr);
    // The name of the widget in focus, its class if it has no name, or "nothing", so a failure
    // says where the focus went instead.
    const auto focused = [] {
        QWidget* widget = QApplication::focusWidget();
        if (!widget) return QStringLiteral("nothing");
        return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                              : widget->objectName();
    };
    // The button is a function because it is fetched only after its tab has been selected.
    const struct {
        const char* opener;
        TriggersTab from;
        std::function<QPushButton*()> button;
    } cases[] = {
        {"Add Your First Site", TriggersTab::queue, [&] { return page->queueTab()->firstUse()->actionButton(); }},
        {"Add a Site", TriggersTab::sites, [&] { return add; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opener);
        page->selectTab(c.from);
        QPushButton* opener = c.button();
        ASSERT_EQ(opener->text(), QString::fromLatin1(c.opener));
        opener->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(opener->hasFocus());
        // Space presses the focused button, so the whole way in and out is done by keyboard.
        QTest::keyClick(opener, Qt::Key_Space);
        EXPECT_EQ(page->tab(), TriggersTab::sites);
        ASSERT_NE(page->sitesTab()->createCard(), nullptr);
        // The card takes the focus only after it has opened, so this waits.
        EXPECT_TRUE(test::waitFor([&] { return focused() == QStringLiteral("triggers.name"); }, 5000))
            << "focus on " << focused().toStdString();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_TRUE(test::waitFor([&] { return page->sitesTab()->createCard() == nullptr; }, 5000));
        // The first-use card's button went with its tab: Add a Site, beside where the card stood.
        EXPECT_TRUE(test::waitFor([&] { return focused() == QStringLiteral("triggers.add"); }, 5000))
            << "focus on " << focused().toStdString();
    }
}

TEST_F(TriggersPageTest, LockedLibraryShowsTheFailureUntilItReadsAgain) {
    open();
    // The library closes on the task layer, not within the call, so the spy has to be listening
    // beforehand.
    QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
    AppTasks::shared().closeLibrary();
    ASSERT_TRUE(closed.wait(30000));
    readAgain();
    EXPECT_TRUE(page->failed());
    EXPECT_EQ(page->refresh()->data().failure, QStringLiteral("The library is locked."));
    // The tabs' container isn't what shows: the failure has taken its place.
    EXPECT_NE(page->state()->current(), page->queueTab()->parentWidget());
    store = test::makeLibraryStore(); // a closed store stays closed: the next library is another
    AppTasks::shared().openLibrary(store);
    readAgain();
    EXPECT_FALSE(page->failed());
    // After a read that works, the tabs are back in place without the page being built anew.
    EXPECT_EQ(page->state()->current(), page->queueTab()->parentWidget());
}

} // namespace
} // namespace qor
