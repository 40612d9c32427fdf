// What the Fetch Statements page opens, in the real browser headless over a real library: the
// opener's address served on 127.0.0.1, a site row's Run and the demo bank. Every window has the
// run panel; a person records a recipe on the demo bank, approves its site and has it replayed
// signed in and signed out. Each window's session keeps its steps in the library under the run it
// opened, and closing it ends the page's browsing.

#include "fetchpage/TriggersOpener.h"
#include "fetchpage/TriggersPage.h"
#include "fetchpage/TriggersSitesTab.h"

#include "browser/AgentBrowserView.h"
#include "browser/SessionAgent.h"
#include "browser/tests/BrowserFixture.h"
#include "fetchpage/TriggersInboxRow.h"
#include "guitesting/OpenedLibraryTest.h"
#include "webagent/AgentRunPanel.h"

#include <agent/AgentActionGate.h>
#include <store/ImportStore.h>
#include <store/records/RecipeStore.h>
#include <store/records/TriggerSiteStore.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace qor::test {
namespace {

using Case = AgentRunner::Phase::Case;
using Kind = TriggerStep::Kind;

// The product's waits of a run: a replay settles each page through 80 looks, so a run of the
// demo bank's one step takes some seconds, more on a loaded machine.
constexpr int runDeadline = 180000;

// The browser windows on screen now. Visibility is part of the test because a top-level widget can
// still be listed after it was closed and before it is deleted. Qt promises no order for this
// list, so taking the front one is only meaningful while a single browser window is open.
std::vector<AgentBrowserView*> browserWindows() {
    std::vector<AgentBrowserView*> found;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* view = qobject_cast<AgentBrowserView*>(top); view && view->isVisible()) found.push_back(view);
    return found;
}

// Text for a failed assertion: the number of the runner's phase, a space and the phase's message,
// or "no agent" for a view without one. A wait that runs out says only "false", so this tells
// where the run stood.
std::string phaseOf(AgentBrowserView* view) {
    return view->agent() ? std::to_string(static_cast<int>(view->agent()->runner.phase().kind)) + " " +
                               view->agent()->runner.phase().message
                         : "no agent";
}

// The page with its real browser. SetUp() builds the page but doesn't show it, so that a test can
// first put sites, recipes or approved hosts into the store; open() then shows it and waits for
// the first read. Tests that open several windows close each one with closeAndCount() before the
// next, since browserWindow() picks whichever one is visible.
class TriggersPageBrowserTest : public OpenedLibraryTest {
protected:
    void SetUp() override {
        BrowserFixture::shared();
        OpenedLibraryTest::SetUp();
        window = std::make_unique<QWidget>();
        // The browse input stays unset, so the page opens AgentBrowserView windows itself with the
        // fixture's launch settings.
        TriggersPage::Inputs inputs;
        inputs.launch = BrowserFixture::shared().launch();
        page = new TriggersPage(AppTasks::shared(), inputs, window.get());
        window->resize(1000, 800);
    }
    // The order matters: the browser windows close while the page still lives, the page reports
    // that its browsing ended, then the page goes with its window, and the library goes last. This
    // also clears up after a test that an assertion ended early with a window still open.
    void TearDown() override {
        for (AgentBrowserView* view : browserWindows()) {
            // A window whose run is unfinished may ask before it closes. Nobody is there to
            // answer, so the question is replaced by a yes.
            view->confirmClose = [](const QString&, const QString&, const QString&) { return true; };
            view->requestClose();
        }
        EXPECT_TRUE(waitFor([&] { return !page->browsing(); }, 30000));
        window.reset();
        OpenedLibraryTest::TearDown();
    }
    // A void function, as ASSERT_TRUE requires. The spy is connected before show(), so the signal
    // of the first read can't come before anyone listens.
    void open() {
        QSignalSpy shown(page, &TriggersPage::dataShown);
        window->show();
        ASSERT_TRUE(shown.wait(30000));
    }
    // The browser window over the page's window, once it shows.
    AgentBrowserView* browserWindow() {
        // Null when no window shows within 60 seconds; callers assert on it before they use it.
        // The window comes some time after the request, so the list of top-level widgets is asked
        // for again on each look.
        AgentBrowserView* found = nullptr;
        waitFor(
            [&] {
                const auto shown = browserWindows();
                found = shown.empty() ? nullptr : shown.front();
                return found != nullptr;
            },
            60000);
        return found;
    }
    // The first stored run with a page loaded, as the window's session wrote it.
    std::optional<TriggerRun> loadedRun() {
        // The store is read anew on each look, as the session writes its steps while the page
        // loads. A run counts once it holds a navigation step, so firstPage() finds one in any run
        // returned from here. No value comes back if none was written in 60 seconds.
        std::optional<TriggerRun> found;
        waitFor(
            [&] {
                for (const TriggerRun& run : store->triggers().triggerRuns(std::nullopt, 10))
                    for (const TriggerStep& step : run.steps)
                        if (step.kind == Kind::navigation) found = run;
                return found.has_value();
            },
            60000);
        return found;
    }
    // Points into the run's own steps: the run passed in has to outlive the pointer, which is why
    // callers keep it in a local. Null for a run that loaded no page.
    static const TriggerStep* firstPage(const TriggerRun& run) {
        for (const TriggerStep& step : run.steps)
            if (step.kind == Kind::navigation) return &step;
        return nullptr;
    }
    // The count is the page's total of browsing sessions so far, not of windows open now: a test
    // that opens three windows in turn passes 1, 2 and 3. The wait comes first because a window's
    // closing ends the browsing only after its session has wound down.
    void closeAndCount(AgentBrowserView* browser, int count = 1) {
        browser->requestClose();
        ASSERT_TRUE(waitFor([&] { return !page->browsing(); }, 30000));
        EXPECT_EQ(page->browsedCount(), count);
    }
    // The panel's button of that title, once the panel shows it.
    QPushButton* panelButton(AgentBrowserView* view, const QString& title) {
        // The assignment sits inside the condition, so the pointer returned is the one that ended
        // the wait. After 60 seconds without such a button it is null.
        QPushButton* found = nullptr;
        waitFor([&] { return (found = view->runPanel()->button(title)) != nullptr; }, 60000);
        return found;
    }
    // The address alone isn't enough: it can change while the page is still loading, and a click
    // sent then could miss its element. The address must match in full.
    bool at(AgentBrowserView* view, const QString& shown) {
        return waitFor([&] { return view->session().address == shown && !view->session().loading; }, 60000);
    }
    // Waits for exactly this phase. A run that ends in another phase, such as failed instead of
    // finished, isn't noticed early and uses up the whole deadline, so callers add phaseOf() to
    // the assertion. A phase already reached returns at once; to see a new run finish, the phase
    // has to have left finished before this is called.
    bool settlesIn(AgentBrowserView* view, Case kind) {
        return waitFor([&] { return view->agent()->runner.phase().kind == kind; }, runDeadline);
    }
    // The person types into a field of the page, as keys do.
    static void typeInto(AgentSession& session, const std::string& selector, const std::string& text) {
        // The click comes first to put the focus into the field, because Input.insertText names no
        // element and writes to whatever has the focus.
        clickOn(session, selector);
        call(session, "Input.insertText", {{"text", text}});
    }
    // The demo bank's sign-in and code, on the page in front of the person.
    void signIn(AgentBrowserView* view) {
        // Starts on the login page and ends on the statements page. Each address is awaited before
        // the next field is touched, as the following form exists only once its page has loaded.
        // The same steps serve before a recording and in the middle of a run that handed the
        // sign-in over.
        ASSERT_TRUE(at(view, "quorrel-demo://harborline.bank/login"));
        typeInto(view->session(), "input[name=password]", AgentDemoBank::password);
        clickOn(view->session(), "#signin");
        ASSERT_TRUE(at(view, "quorrel-demo://harborline.bank/verify"));
        typeInto(view->session(), "input[name=code]", AgentDemoBank::code);
        clickOn(view->session(), "button[type=submit]");
        ASSERT_TRUE(at(view, "quorrel-demo://harborline.bank/statements"));
    }
    // Counts in the live session of this window, not in the store. The steps add up over the runs
    // of one window, so a second replay in the same window makes 2, while a new window starts
    // again at 0.
    std::size_t stepsSentToTheLibrary(AgentBrowserView* view) {
        return std::ranges::count_if(view->session().steps, [](const TriggerStep& step) {
            return step.kind == Kind::download && step.result.starts_with("Sent to the library");
        });
    }

    // Owns the page as its child; the page pointer below dangles once this is reset.
    std::unique_ptr<QWidget> window;
    TriggersPage* page = nullptr;
};

// Follows a typed address the whole way: field, page, browser window, and the run that its session
// writes into the library.
TEST_F(TriggersPageBrowserTest, TheOpenerShowsTheTypedAddressInTheBrowserWindow) {
    open();
    page->selectTab(TriggersTab::sites);
    auto* field = page->sitesTab()->opener()->findChild<QLineEdit*>(QStringLiteral("browserAgent.addressField"));
    ASSERT_NE(field, nullptr);
    const QUrl address = BrowserFixture::shared().url("127.0.0.1", "/index.html");
    field->setText(address.toString());
    QTest::keyClick(field, Qt::Key_Return);
    // True straight after Return, before any window shows: the page counts as browsing from the
    // request on.
    EXPECT_TRUE(page->browsing());

    AgentBrowserView* browser = browserWindow();
    ASSERT_NE(browser, nullptr);
    // A typed address has no name of its own, so the window and the run are both called by its
    // host.
    EXPECT_EQ(browser->windowTitle(), QStringLiteral("127.0.0.1"));
    EXPECT_NE(browser->runPanel(), nullptr);
    const auto run = loadedRun();
    ASSERT_TRUE(run);
    EXPECT_EQ(run->title, "127.0.0.1");
    // The address belongs to no site in the list, so its run stands without one.
    EXPECT_FALSE(run->siteID);
    const TriggerStep* loaded = firstPage(*run);
    ASSERT_NE(loaded, nullptr);
    // The detail holds host and path only; the scheme is left out.
    EXPECT_EQ(loaded->detail, "127.0.0.1/index.html");
    EXPECT_EQ(loaded->result, "Fixture Bank"); // the page's own title, served by the fixture
    auto* shown = browser->findChild<QLineEdit*>(QStringLiteral("browserAgent.address"));
    ASSERT_NE(shown, nullptr);
    // The browser's own address field follows the session with some delay, hence a wait instead of
    // a plain comparison.
    EXPECT_TRUE(waitFor([&] { return shown->text().contains(QStringLiteral("127.0.0.1")); }, 30000))
        << shown->text().toStdString();
    closeAndCount(browser);
}

TEST_F(TriggersPageBrowserTest, ReturnInTheAddressFieldLoadsTheAddressAndKeepsTheWindow) {
    open();
    page->openAddress(BrowserFixture::shared().url("localhost", "/index.html"));
    AgentBrowserView* browser = browserWindow();
    ASSERT_NE(browser, nullptr);
    // The first page has to be in before an address is typed, or its late arrival could change the
    // address field under the keys.
    ASSERT_TRUE(waitFor([&] { return browser->session().pageTitle == "Fixture Bank"; }, 60000));
    // Keyboard focus goes only to a widget of the active window.
    browser->activateWindow();
    auto* address = browser->findChild<QLineEdit*>(QStringLiteral("browserAgent.address"));
    ASSERT_NE(address, nullptr);
    // Two addresses in a row show that the field still works after its first Return.
    for (const char* path : {"/target.html", "/find.html"}) {
        SCOPED_TRACE(path);
        address->setFocus();
        // With everything selected, the first key replaces the old address instead of adding to
        // it.
        address->selectAll();
        QTest::keyClicks(address, BrowserFixture::shared().url("localhost", path).toString());
        QTest::keyClick(address, Qt::Key_Return);
        // In a dialog-like window Return can press a default button; here it must only load the
        // address.
        EXPECT_TRUE(browser->isVisible()) << "Return closed the window";
        // Only the end is compared, so the host and port that the fixture serves on don't matter.
        ASSERT_TRUE(waitFor([&] { return browser->session().address.endsWith(path); }, 60000))
            << browser->session().address.toStdString();
        EXPECT_TRUE(page->browsing());
    }
    // The title belongs to the page, not the address, and so shows that the second page really
    // loaded.
    ASSERT_TRUE(waitFor([&] { return browser->session().pageTitle == "Find"; }, 60000));
    closeAndCount(browser);
}

TEST_F(TriggersPageBrowserTest, ASiteRowsRunOpensTheSiteUnderItsOwnRunWithTheRunPanel) {
    // Added before open(), so the first read already includes it. The id is kept to find it again
    // as the run's site.
    const std::int64_t site = store->triggers().addTriggerSite(TriggerSite::Source::manual, "Harborline Bank", "",
                                                               "quorrel-demo://harborline.bank/", std::nullopt, 1.0);
    open();
    page->selectTab(TriggersTab::sites);
    ASSERT_TRUE(waitFor([&] { return page->sitesTab()->rows().size() == 1; }, 30000));
    // Sends the list's own signal with row 0 in place of a mouse click; the number is an index
    // into sitesTab()->rows().
    emit page->sitesTab()->list()->runRequested(0);

    AgentBrowserView* browser = browserWindow();
    ASSERT_NE(browser, nullptr);
    // Here the site's title names the window, where a typed address would give the host.
    EXPECT_EQ(browser->windowTitle(), QStringLiteral("Harborline Bank"));
    ASSERT_NE(browser->runPanel(), nullptr);
    // No recipe yet: the panel says what one is and offers to record it.
    EXPECT_NE(panelButton(browser, "Record a Recipe"), nullptr);
    const auto run = loadedRun();
    ASSERT_TRUE(run);
    EXPECT_EQ(run->siteID, site);
    EXPECT_EQ(run->title, "Harborline Bank");
    const TriggerStep* loaded = firstPage(*run);
    ASSERT_NE(loaded, nullptr);
    // The demo bank's own page, under its own scheme's host.
    EXPECT_EQ(loaded->detail.rfind("harborline.bank", 0), 0u) << loaded->detail;
    EXPECT_FALSE(loaded->result.empty());
    closeAndCount(browser);
}

// One library and three windows in turn. The first records a recipe and so approves the bank; the
// second replays it signed in, then signed out; the third meets a recipe with a host not yet
// approved. Each part builds on what the one before left in the store and in the browser's
// sign-in, so the order can't be changed.
TEST_F(TriggersPageBrowserTest, OnTheDemoBankAPersonRecordsApprovesAndReplaysSignedInAndOut) {
    open();
    // Try the Demo Bank: the person signs in and records the click to a statement.
    page->openDemoBank();
    AgentBrowserView* browser = browserWindow();
    ASSERT_NE(browser, nullptr);
    ASSERT_NE(browser->runPanel(), nullptr);
    signIn(browser);
    QTest::mouseClick(panelButton(browser, "Record a Recipe"), Qt::LeftButton);
    ASSERT_TRUE(settlesIn(browser, Case::recording)) << phaseOf(browser);
    const auto badges = browser->findChildren<QLabel*>();
    EXPECT_TRUE(
        std::ranges::any_of(badges, [](QLabel* l) { return l->isVisible() && l->text().endsWith("Recording"); }));
    // This one click is the whole recording: the download it starts ends it, and the phase goes
    // from recording to finished without another button. The recipe therefore has a single step to
    // replay.
    clickOn(browser->session(), "a[href=\"/statement.pdf?month=2026-09\"]");
    ASSERT_TRUE(settlesIn(browser, Case::finished)) << phaseOf(browser);
    EXPECT_EQ(browser->agent()->runner.phase().message.rfind("Recipe saved.", 0), 0u) << phaseOf(browser);
    ASSERT_TRUE(waitFor([&] { return store->recipes().fetchRecipes().size() == 1; }, 30000));
    EXPECT_EQ(store->recipes().fetchRecipes()[0].hosts, std::vector<std::string>{"harborline.bank"});
    // The statement clicked during the recording is itself fetched into the library, not only
    // noted for the recipe.
    EXPECT_TRUE(waitFor([&] { return stepsSentToTheLibrary(browser) == 1; }, 60000));
    closeAndCount(browser);

    // The site's Run: the recording approved its site, so the recipe starts as the window opens.
    store->triggers().addTriggerSite(TriggerSite::Source::manual, "Harborline Bank", "",
                                     "quorrel-demo://harborline.bank/", std::nullopt, 1.0);
    page->selectTab(TriggersTab::sites);
    // Filled by siteRow below with the index of a row that has a site. The Sites tab can also hold
    // rows without one, so the index isn't assumed to be 0.
    int row = -1;
    const auto siteRow = [&] {
        const auto& rows = page->sitesTab()->rows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].site) row = static_cast<int>(i);
        return row >= 0;
    };
    ASSERT_TRUE(waitFor(siteRow, 30000));
    emit page->sitesTab()->list()->runRequested(row);
    browser = browserWindow();
    ASSERT_NE(browser, nullptr);
    // Nothing was clicked in this window and nobody signed in: the run started by itself and still
    // had the sign-in made in the first window.
    ASSERT_TRUE(settlesIn(browser, Case::finished)) << phaseOf(browser);
    EXPECT_EQ(browser->agent()->runner.phase().message, "Downloaded.");
    EXPECT_TRUE(waitFor([&] { return stepsSentToTheLibrary(browser) == 1; }, 60000));

    // Signed out: the run hands the sign-in to the person and carries on once they are through.
    browser->session().address = "quorrel-demo://harborline.bank/signout";
    ASSERT_TRUE(browser->session().go());
    ASSERT_TRUE(at(browser, "quorrel-demo://harborline.bank/login"));
    QTest::mouseClick(panelButton(browser, "Fetch with Recipe"), Qt::LeftButton);
    // The phase was finished from the replay before. Seeing handOff proves that a new run began
    // and stopped at the sign-in.
    ASSERT_TRUE(settlesIn(browser, Case::handOff)) << phaseOf(browser);
    ASSERT_TRUE(waitFor(
        [&] {
            auto* box = browser->findChild<QWidget*>("browserAgent.handOff");
            return box && box->isVisible();
        },
        browserPatience));
    // Done in the same window while the run waits. No button is pressed afterwards: the run itself
    // notices the statements page and goes on to finished.
    signIn(browser);
    ASSERT_TRUE(settlesIn(browser, Case::finished)) << phaseOf(browser);
    EXPECT_EQ(browser->agent()->runner.phase().message, "Downloaded.");
    // Two, because this window's session already holds the download of its signed-in replay.
    EXPECT_TRUE(waitFor([&] { return stepsSentToTheLibrary(browser) == 2; }, 60000));
    closeAndCount(browser, 2);

    // A recipe that goes through a site not yet approved waits for the person's Fetch with Recipe,
    // which asks first.
    AgentRecipe recipe = store->recipes().fetchRecipes().front();
    // The recipe now names one approved host and one that isn't. A single host without approval is
    // enough to stop the run from starting as the window opens.
    recipe.hosts.push_back("statements.harborline-partner.example");
    store->recipes().saveRecipe(recipe);
    ASSERT_TRUE(waitFor(siteRow, 30000));
    emit page->sitesTab()->list()->runRequested(row);
    browser = browserWindow();
    ASSERT_NE(browser, nullptr);
    QTest::mouseClick(panelButton(browser, "Fetch with Recipe"), Qt::LeftButton);
    QMessageBox* approval = browser->runPanel()->approvalDialog();
    ASSERT_NE(approval, nullptr);
    EXPECT_EQ(approval->text(), "Let Quorrel Fetch from harborline.bank?");
    // While the question is open the runner hasn't begun; the answer decides.
    EXPECT_EQ(browser->agent()->runner.phase().kind, Case::idle);
    // The button is found by its label. If the label changes, allow stays null and the assertion
    // below stops the test before the click.
    QPushButton* allow = nullptr;
    for (QAbstractButton* button : approval->buttons())
        if (button->text() == "Allow on This Site") allow = qobject_cast<QPushButton*>(button);
    ASSERT_NE(allow, nullptr);
    QTest::mouseClick(allow, Qt::LeftButton);
    ASSERT_TRUE(settlesIn(browser, Case::finished)) << phaseOf(browser);
    EXPECT_EQ(browser->agent()->runner.phase().message, "Downloaded.");
    // The question named only harborline.bank, yet the yes approved both hosts of the recipe, and
    // the bank stands in the list once although it was approved before.
    EXPECT_EQ(store->recipes().fetchHosts(),
              (std::vector<std::string>{"harborline.bank", "statements.harborline-partner.example"}));
    closeAndCount(browser, 3);
}

// Three recipes that must not run to their end. Two stop with a hand-off, at a card field and at a
// CAPTCHA, and one fails at a link that leads off the approved site.
TEST_F(TriggersPageBrowserTest, AShownRunHandsCardFieldsAndCaptchasToThePersonAndRefusesAnUnapprovedSite) {
    // Approved beforehand, so that Fetch with Recipe starts at once and what stops the run is the
    // page, not the question about the site.
    store->recipes().approveHosts({"localhost"});
    open();
    // One case: the page to start on, the links to click in order, and the phase and message in
    // which the run must end.
    struct Row {
        const char* name;
        const char* start;
        std::vector<AgentRecipe::Target> steps;
        Case kind;
        std::string message;
    };
    const Row rows[] = {
        {"a card-number field",
         "/gate.html",
         {{"#bank", "a", "Bank"}, {"#pdf", "a", "Statement"}},
         Case::handOff,
         AgentGateText::payment},
        {"a CAPTCHA frame",
         "/gate.html",
         {{"#scripts", "a", "Scripts"}, {"#statements > a", "a", "Statements"}},
         Case::handOff,
         AgentGateText::captcha},
        {"a link to a site not approved",
         "/away.html",
         {{"#away", "a", "Elsewhere"}},
         Case::failed,
         AgentGateText::leavesSites},
    };
    int opened = 0;
    for (const Row& c : rows) {
        SCOPED_TRACE(c.name);
        const QUrl start = BrowserFixture::shared().url("localhost", c.start);
        // Saved before the window opens, so its panel has a recipe to offer. The recipe's hosts
        // hold only localhost, so the link in the third case leads outside them.
        store->recipes().saveRecipe(
            {"localhost", start.toString().toStdString(), c.steps, {"localhost"}, std::nullopt});
        page->openAddress(start);
        AgentBrowserView* browser = browserWindow();
        ASSERT_NE(browser, nullptr);
        QTest::mouseClick(panelButton(browser, "Fetch with Recipe"), Qt::LeftButton);
        ASSERT_TRUE(settlesIn(browser, c.kind)) << phaseOf(browser);
        EXPECT_EQ(browser->agent()->runner.phase().message, c.message);
        if (c.kind == Case::handOff) {
            // More than one widget can carry this name, so the loop looks for one that is visible;
            // the message is read from that box alone.
            QWidget* box = nullptr;
            ASSERT_TRUE(waitFor(
                [&] {
                    for (QWidget* shown : browser->findChildren<QWidget*>("browserAgent.handOff"))
                        if (shown->isVisible()) box = shown;
                    return box != nullptr;
                },
                browserPatience))
                << "no hand-off box shows";
            QStringList shown;
            for (QLabel* label : box->findChildren<QLabel*>()) shown << label->text();
            // The list must contain a label whose whole text is the message; a label that merely
            // includes it wouldn't do.
            EXPECT_TRUE(shown.contains(QString::fromStdString(c.message))) << shown.join(" | ").toStdString();
        }
        // In the hand-off cases the run is still waiting, and closing may ask about that; the yes
        // lets closeAndCount() go through.
        browser->confirmClose = [](const QString&, const QString&, const QString&) { return true; };
        // Raised before it is passed, so the first case expects 1 and the third 3.
        closeAndCount(browser, ++opened);
    }
}

} // namespace
} // namespace qor::test
