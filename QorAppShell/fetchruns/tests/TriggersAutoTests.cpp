// Automatic runs end to end: the real browser headless on the demo bank, over a real library, with
// the screen's frames counted by the test. The happy path's opening and closing steps, a run found
// signed out, the deadline, three failed days in a row and the manual run that clears the pause,
// the wait for the screen, locking mid-run, the sites a pass never runs, and bank lines a run
// imported taken back with the Undo of their desktop notification.
#include "fetchruns/TriggersAuto.h"
#include "fetchruns/TriggersNotices.h"
#include "fetchruns/TriggersScreen.h"
#include "fetchruns/TriggersUndo.h"
#include "fetchruns/TriggersWatcher.h"

#include "browser/tests/BrowserFixture.h"
#include "fetchruns/tests/ScreenSaverMock.h"
#include "guitesting/NotificationServer.h"
#include "guitesting/OpenedLibraryTest.h"
#include "webagent/TriggersWatch.h"

#include <bank/BankCSV.h>
#include <database/LibraryDatabase.h>
#include <store/ImportStore.h>
#include <store/books/BankLineStore.h>
#include <store/records/NotificationStore.h>
#include <store/records/RecipeStore.h>
#include <store/records/TriggerSiteStore.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <fstream>

namespace qor::test {
namespace {

using namespace std::chrono_literals;
using Kind = TriggerStep::Kind;
using Source = TriggerSite::Source;

// Frames as the test decides: thirty more each look while drawn, none while dark.
class CountedScreen : public TriggersScreen {
public:
    // A test may flip this while a pass is waiting; the next look sees it.
    bool drawn = true;
    int frames = 0;
    // Answers at once, inside the call. Two looks at a drawn screen give 30 and then 60, a count
    // that grows; two looks at a dark one give 0 and 0, which reads as a screen that draws
    // nothing.
    void frameCount(std::function<void(int)> answer) override {
        if (drawn) frames += 30;
        answer(drawn ? frames : 0);
    }
};

// The recipe the tests start from. It holds no bank import mapping (the last field), so a
// downloaded bank file has no account to go to. Tests copy it, change its steps or mapping and
// save the copy, which takes the place of the one saved in SetUp because the host is the same.
const AgentRecipe statementRecipe{"harborline.bank",
                                  "quorrel-demo://harborline.bank/statements",
                                  {{"a[href=\"/statement.pdf?month=2026-09\"]", "a", "Download statement"}},
                                  {},
                                  std::nullopt};

// Sets up one due site on the demo bank with an approved recipe and a TriggersAuto that has not
// been started. A test first adjusts the recipe, the clock or the signed-in flag, then calls
// follow(true), and passes run every 200 ms from then on. What happened is read back from the
// library's run log, the bell and the status map rather than from the runner itself.
class TriggersAutoTest : public OpenedLibraryTest {
protected:
    void SetUp() override {
        BrowserFixture::shared();
        OpenedLibraryTest::SetUp();
        // The watch list is shared by the whole process, so entries of an earlier test would be
        // counted in this one. It is emptied here and again in TearDown.
        TriggersWatch::shared().pending.clear();
        notices = std::make_unique<TriggersNotices>(AppTasks::shared(), QDBusConnection::sessionBus());
        notices->remindersOn = [] { return false; }; // every notice in the bell
        notices->libraryOpen = [] { return true; };
        automatic = std::make_unique<TriggersAuto>(AppTasks::shared(), *notices);
        automatic->launch = BrowserFixture::shared().launch();
        automatic->runnerTiming = patientRunner();
        automatic->timing.pass = 200ms;
        automatic->timing.beforeCount = 10ms;
        automatic->timing.betweenCounts = 10ms;
        automatic->timing.screenRetry = 50ms;
        // Real time plus offset, read anew at each call, so a test moves to the next day by
        // setting offset to 86'400 while the passes keep their real pace.
        automatic->clock = [this] { return secondsSince1970() + offset; };
        // The screen belongs to the TriggersAuto that asked for it; the fixture keeps a bare
        // pointer to steer it. The pointer is set only once a pass has come as far as looking at
        // the screen.
        automatic->makeScreen = [this] {
            auto made = std::make_unique<CountedScreen>();
            screen = made.get();
            return made;
        };
        // The flag is copied when a bank is made, so a test has to change signedIn before it calls
        // follow(true).
        automatic->makeBank = [this] {
            auto bank = std::make_shared<AgentDemoBank>(AgentDemoBank::Options{}, false);
            bank->signedIn = bank->verified = signedIn;
            return bank;
        };
        store->recipes().approveHosts({"harborline.bank"});
        store->recipes().saveRecipe(statementRecipe);
        site = store->triggers().addTriggerSite(Source::manual, "Harborline Bank", "",
                                                "quorrel-demo://harborline.bank/", std::nullopt, 1.0);
    }
    // TriggersAuto holds a reference to the notices, so it goes first, and both go before the base
    // class takes down the library they work on.
    void TearDown() override {
        automatic.reset();
        notices.reset();
        TriggersWatch::shared().pending.clear();
        OpenedLibraryTest::TearDown();
    }

    static double secondsSince1970() {
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    }
    // Newest first: runs()[0] is the latest run of the fixture's site.
    std::vector<TriggerRun> runs() { return store->triggers().triggerRuns(site, 50); }
    // Runs passes until one has ended after at least `count` runs of the site are stored.
    bool passesUntilRuns(std::size_t count, int milliseconds = 3 * browserPatience) {
        // A run is stored when it starts, so the count alone would be met in the middle of one.
        // The empty status map shows that it has ended. More runs than asked for also pass, so
        // tests that need an exact number compare it afterwards.
        return waitFor([&] { return runs().size() >= count && automatic->status().empty(); }, milliseconds);
    }
    // Keeps just the steps the automatic run writes about itself, as "detail | result". The first
    // tells how the run was started and the last how it ended; the browser's own steps between
    // them are left out.
    static std::vector<std::string> scheduled(const TriggerRun& run) {
        std::vector<std::string> steps;
        for (const TriggerStep& step : run.steps)
            if (step.kind == Kind::scheduled) steps.push_back(step.detail + " | " + step.result);
        return steps;
    }
    // Titles and bodies, newest notice first.
    std::vector<std::pair<std::string, std::string>> bell() {
        std::vector<std::pair<std::string, std::string>> rows;
        for (const BellNotification& n : store->bell().notifications(50)) rows.emplace_back(n.title, n.body);
        return rows;
    }

    bool signedIn = true;
    // Seconds added to the real clock.
    double offset = 0;
    std::int64_t site = 0;
    // Null until a pass asks for a screen, so tests wait for it before they use it, and one takes
    // the null as proof that no site got that far.
    CountedScreen* screen = nullptr;
    std::unique_ptr<TriggersNotices> notices;
    std::unique_ptr<TriggersAuto> automatic;
};

// Follows one fetch from start to finish: the status shown meanwhile, the steps written, the
// download put on the watch list, and then the passes that have to leave the site alone.
TEST_F(TriggersAutoTest, ADueSiteIsFetchedByItselfOnceAndItsDownloadWatched) {
    std::vector<QString> seen;
    QObject::connect(automatic.get(), &TriggersAuto::statusChanged, automatic.get(), [&] {
        // The signal also comes when the site's entry is taken away, and at() would throw then, so
        // the entry is looked for first.
        if (automatic->status().count(site)) seen.push_back(automatic->status().at(site));
    });
    automatic->follow(true);
    ASSERT_TRUE(passesUntilRuns(1));
    // The wait is also satisfied by two runs; this is what shows the site was fetched just once.
    ASSERT_EQ(runs().size(), 1u);
    const TriggerRun run = runs()[0];
    EXPECT_EQ(run.title, "Harborline Bank");
    ASSERT_FALSE(run.steps.empty());
    EXPECT_EQ(run.steps.front().kind, Kind::scheduled);
    // The whole list is compared, so an extra remark between the opening and the closing step
    // would fail here too.
    EXPECT_EQ(scheduled(run), (std::vector<std::string>{"Automatic run | Started by the schedule",
                                                        "Fetched | Sent to the library by itself"}));
    EXPECT_EQ(run.steps.back().kind, Kind::scheduled);
    EXPECT_TRUE(TriggersAutoLog::savedDownload(run));
    // One entry means that the status went straight to fetching, with no wait for the screen shown
    // before it.
    EXPECT_EQ(seen, std::vector<QString>{TriggersAuto::fetchingByItself});
    // The statement is watched until the library has read it; a fetch tells nothing by itself.
    ASSERT_EQ(TriggersWatch::shared().pending.size(), 1u);
    EXPECT_EQ(TriggersWatch::shared().pending.begin()->second.name, "statement-2026-09.pdf");
    EXPECT_TRUE(bell().empty());

    // Later passes the same day leave it: its document is still being read, and it ran today.
    QSignalSpy passes(automatic.get(), &TriggersAuto::passFinished);
    // The first signal may still belong to the pass that did the fetch, as the spy starts once the
    // status is cleared. The second comes from a pass that began afterwards and looked at the site
    // again.
    ASSERT_TRUE(waitFor([&] { return passes.size() >= 2; }, browserPatience));
    EXPECT_EQ(runs().size(), 1u);
}

TEST_F(TriggersAutoTest, ARunStartsOnItsRecipesStartPageWhereverTheSiteStarts) {
    // A bank whose address is its front page, while the statement is on a member's page.
    const BrowserFixture& fixture = BrowserFixture::shared();
    const QUrl member = fixture.url("127.0.0.1", "/member.html");
    // Leaves the new site as the only one due, so the requests and runs below can only be its own.
    store->triggers().dismissTriggerSite(site);
    store->recipes().approveHosts({"127.0.0.1"});
    store->recipes().saveRecipe({"127.0.0.1",
                                 member.toString().toStdString(),
                                 {{"#member-statement", "a", "Member statement"}},
                                 {"127.0.0.1"},
                                 std::nullopt});
    const std::int64_t bank = store->triggers().addTriggerSite(
        Source::manual, "Fixture Bank", "", fixture.url("127.0.0.1", "/").toString().toStdString(), std::nullopt, 1.0);
    // The browser fixture is shared, so its log already holds requests of earlier tests. Its
    // length is noted here and just the part after it is searched.
    const std::size_t asked = fixture.accessLog().size();
    automatic->follow(true);
    const auto ran = [&] { return store->triggers().triggerRuns(bank, 5); };
    ASSERT_TRUE(waitFor([&] { return !ran().empty() && automatic->status().empty(); }, 3 * browserPatience));
    const TriggerRun run = ran()[0];
    std::vector<std::string> steps;
    for (const TriggerStep& step : run.steps) steps.push_back(step.detail + " | " + step.result);
    EXPECT_EQ(scheduled(run).back(), "Fetched | Sent to the library by itself") << ::testing::PrintToString(steps);
    const std::vector<std::string> log = fixture.accessLog();
    const std::vector<std::string> requests(log.begin() + static_cast<std::ptrdiff_t>(asked), log.end());
    // Loading the member page proves the start: the site's own address is the front page, and the
    // link with the id member-statement is looked for on the recipe's page.
    EXPECT_NE(std::find(requests.begin(), requests.end(), "GET /member.html - 200"), requests.end())
        << ::testing::PrintToString(requests);
    EXPECT_NE(std::find(requests.begin(), requests.end(), "GET /statement.pdf - 200"), requests.end())
        << ::testing::PrintToString(requests);
}

TEST_F(TriggersAutoTest, QuittingEndsTheScreensProbeAndLeavesNoFolderOfIt) {
    PrivateRuntimeFolder runtime;
    // The variable is read after the runtime folder object is made, so the directory watched is
    // the one in force for the rest of the test.
    const QDir folder(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    const auto probes = [&] { return folder.entryList({QStringLiteral("quorrel-probe-*")}, QDir::Dirs).size(); };
    // The real probe in a headless browser, given the second it needs to count its frames.
    automatic->makeScreen = nullptr;
    // Raised from the fixture's 10 ms, which would leave the probe's folder there too briefly for
    // the polling wait below to catch it.
    automatic->timing.betweenCounts = 1000ms;
    automatic->follow(true);
    // Quit while the probe counts: its browser and folder go with it.
    ASSERT_TRUE(waitFor([&] { return probes() == 1; }, browserPatience));
    // The two checks after this do not wait, so quit() must have stopped the loop and removed the
    // probe's folder by the time it returns.
    automatic->quit();
    EXPECT_FALSE(automatic->looping());
    EXPECT_EQ(probes(), 0);
}

TEST_F(TriggersAutoTest, SignedOutItWaitsForThePersonWithANotice) {
    // Has to come before follow(true), as each bank copies the flag when it is made.
    signedIn = false;
    automatic->follow(true);
    ASSERT_TRUE(passesUntilRuns(1));
    EXPECT_EQ(scheduled(runs()[0]).back(),
              "Sign-in needed | Signed out. Nothing was typed for you: press Run in Fetch Statements and sign in.");
    // The notice may arrive after the run has ended, so it is waited for on its own.
    ASSERT_TRUE(waitFor([&] { return !bell().empty(); }, browserPatience));
    EXPECT_EQ(bell()[0], (std::pair<std::string, std::string>{
                             "Sign in to Harborline Bank",
                             "A scheduled fetch found you signed out. Open Fetch Statements and press Run."}));
    // A day later it is still left for the person.
    offset = 86'400;
    // Two more passes on the new day must add no run. A failed run is different: that site is
    // tried again the next day, until the third failure.
    QSignalSpy passes(automatic.get(), &TriggersAuto::passFinished);
    ASSERT_TRUE(waitFor([&] { return passes.size() >= 2; }, browserPatience));
    EXPECT_EQ(runs().size(), 1u);
}

TEST_F(TriggersAutoTest, ABankFileGoesToItsAccountOnlyWithAStoredMapping) {
    AgentRecipe activity = statementRecipe;
    // The step now downloads a bank file, while the mapping copied from the shared recipe is still
    // unset, so the run gets the file and has no account for it.
    activity.steps = {{"a[href=\"/activity.csv\"]", "a", "Download activity"}};
    store->recipes().saveRecipe(activity);
    automatic->follow(true);
    ASSERT_TRUE(passesUntilRuns(1));
    EXPECT_EQ(scheduled(runs()[0]).back(), "Choose an account | Downloaded a bank file and imported nothing: press Run "
                                           "in Fetch Statements and choose the account it goes into.");
    ASSERT_TRUE(waitFor([&] { return !bell().empty(); }, browserPatience));
    EXPECT_EQ(bell()[0].first, "Choose an account for Harborline Bank");
    // Passes stop here, so none can start on the new day before the mapping and the person's run
    // are both stored.
    automatic->follow(false);

    // With the account and the columns stored, a run by the person in between, the next day's run
    // imports the lines and offers to undo them.
    const std::int64_t checking = store->database().withConnection([](const SQLConnection& c) {
        return c.query("SELECT id FROM accounts WHERE code = '1000'")[0][0].intValue().value_or(0);
    });
    // Columns count from zero: date 0, description 1, amount 2, in the order of the bank file.
    activity.csvImport = AgentRecipe::CSVImport{checking, BankCSV::columns(0, 1, 2), std::nullopt};
    store->recipes().saveRecipe(activity);
    const auto manual = store->triggers().startTriggerRun(site, "Harborline Bank");
    // A plain navigation step and no scheduled one: this is how a run by the person looks in the
    // log. It takes the site out of the state in which it is left for the person.
    store->triggers().addTriggerStep({0, Kind::navigation, "harborline.bank/", "Loaded", std::nullopt, std::nullopt},
                                     manual);
    offset = 86'400;
    automatic->follow(true);
    // Three runs: the one that asked for an account, the person's, and the one that imports.
    ASSERT_TRUE(passesUntilRuns(3));
    EXPECT_EQ(scheduled(runs()[0]).back(), "Fetched | Sent to the library by itself");
    ASSERT_TRUE(waitFor([&] { return bell().size() == 2; }, browserPatience));
    // rfind with position 0 tests for a prefix, as the account's name follows and is not fixed
    // here.
    EXPECT_EQ(bell()[0].first.rfind("Added 3 transactions to ", 0), 0u) << bell()[0].first;
    EXPECT_EQ(store->bankLines().bankImports(checking).size(), 3u);
}

// A bank file whose amounts its own running balance does not bear out is read as the bank import
// reads it and left for the person with why, not imported into the recipe's account.
TEST_F(TriggersAutoTest, ABankFileWhoseAmountsItsOwnBalancesDoNotBearOutIsLeftForThePerson) {
    const BrowserFixture& fixture = BrowserFixture::shared();
    {
        // Both streams close at the end of this block, so the files are complete on disk before
        // the browser asks for them.
        std::ofstream page(fixture.root() / "activity-held.html", std::ios::binary);
        page << "<!doctype html><title>Activity</title>\n<a id=held href=/held.csv>Download activity</a>\n";
        std::ofstream file(fixture.root() / "held.csv", std::ios::binary);
        // The second row fits: 957.90 + 2150.00 = 3107.90. The third does not: 3107.90 - 84.12 =
        // 3023.78, while the file says 3100.00. That single mismatch has to hold back the whole
        // file, including the rows that agree.
        file << "Date,Description,Amount,Balance\n"
                "2026-09-03,Fernwood Fuel,-42.10,957.90\n"
                "2026-09-12,Payroll deposit,2150.00,3107.90\n"
                "2026-09-20,Harbor Electric,-84.12,3100.00\n";
    }
    const std::int64_t checking = store->database().withConnection([](const SQLConnection& c) {
        return c.query("SELECT id FROM accounts WHERE code = '1000'")[0][0].intValue().value_or(0);
    });
    store->triggers().dismissTriggerSite(site);
    store->recipes().approveHosts({"127.0.0.1"});
    const QUrl start = fixture.url("127.0.0.1", "/activity-held.html");
    // The mapping names columns 0 to 2 and leaves out the balance in column 3, so the check has to
    // find the balances in the file itself. With the account given, a missing mapping cannot be
    // the reason that nothing is imported.
    store->recipes().saveRecipe({"127.0.0.1",
                                 start.toString().toStdString(),
                                 {{"#held", "a", "Download activity"}},
                                 {"127.0.0.1"},
                                 AgentRecipe::CSVImport{checking, BankCSV::columns(0, 1, 2), std::nullopt}});
    const std::int64_t bank = store->triggers().addTriggerSite(Source::manual, "Fixture Bank", "",
                                                               start.toString().toStdString(), std::nullopt, 1.0);
    automatic->follow(true);
    const auto ran = [&] { return store->triggers().triggerRuns(bank, 5); };
    ASSERT_TRUE(waitFor([&] { return !ran().empty() && automatic->status().empty(); }, 3 * browserPatience));
    automatic->follow(false);
    const TriggerRun run = ran()[0];
    std::vector<std::string> steps;
    for (const TriggerStep& step : run.steps) steps.push_back(step.detail + " | " + step.result);
    // The remark belongs to the download and has no fixed place among the steps, so the whole log
    // is searched and printed if it is not found.
    EXPECT_NE(std::find(steps.begin(), steps.end(),
                        "held.csv | Not imported: its amounts don't match how its own balance changes, so they may "
                        "be read wrong. Press Run and check it in the bank import."),
              steps.end())
        << ::testing::PrintToString(steps);
    // The closing step is the same as for a file without a mapping; just the download's own step
    // tells the two cases apart.
    EXPECT_EQ(scheduled(run).back(), "Choose an account | Downloaded a bank file and imported nothing: press Run "
                                     "in Fetch Statements and choose the account it goes into.");
    EXPECT_TRUE(store->bankLines().bankImports(checking).empty());
}

// Takes the notice through a mock notification server: the import is announced, Undo is pressed
// while the library counts as locked, and the removal is carried out after the unlock.
TEST_F(TriggersAutoTest, TheUndoOfAFetchedBankFilesNoticeTakesItsLinesBackAlsoAfterALock) {
    NotificationServer server;
    ASSERT_TRUE(server.started) << "python3-dbusmock did not start";
    // The notices, the undo and the watcher all read this one flag through libraryOpen, so setting
    // it locks or unlocks all three at once. The real library stays open, which lets the test
    // count lines while it is "locked".
    bool locked = false;
    notices->remindersOn = [] { return true; };
    notices->libraryOpen = [&] { return !locked; };
    // Waited for before the run starts, as otherwise its notice could go to the bell instead of
    // the desktop.
    ASSERT_TRUE(waitFor([&] { return notices->remindersAllowed(); }, browserPatience));
    TriggersUndo undo(AppTasks::shared(), *notices);
    undo.libraryOpen = notices->libraryOpen;
    TriggersWatcher watcher(AppTasks::shared(), *notices, undo);
    watcher.libraryOpen = notices->libraryOpen;

    const auto [checking, account] = store->database().withConnection([](const SQLConnection& c) {
        const SQLRow row = c.query("SELECT id, name FROM accounts WHERE code = '1000'")[0];
        return std::pair{row[0].intValue().value_or(0), row[1].textValue().value_or("")};
    });
    AgentRecipe activity = statementRecipe;
    activity.steps = {{"a[href=\"/activity.csv\"]", "a", "Download activity"}};
    activity.csvImport = AgentRecipe::CSVImport{checking, BankCSV::columns(0, 1, 2), std::nullopt};
    store->recipes().saveRecipe(activity);
    const auto texts = [&] {
        // In a Notify call argument 3 is the title, 4 the body and 5 the list of actions.
        std::vector<std::pair<QString, QString>> shown;
        for (const QVariantList& args : server.calls(QStringLiteral("Notify")))
            shown.emplace_back(args.at(3).toString(), args.at(4).toString());
        return shown;
    };
    const auto shows = [&](const QString& title, const QString& body) {
        return waitFor(
            [&] {
                const auto shown = texts();
                return std::find(shown.begin(), shown.end(), std::pair{title, body}) != shown.end();
            },
            browserPatience);
    };
    const auto lines = [&] { return store->bankLines().bankImports(checking).size(); };
    // Counts the deletions written to the custody log; -1 stands for an answer without a number,
    // so it cannot pass for zero deletions.
    const auto deletions = [&] {
        return store->database().withConnection([](const SQLConnection& c) {
            return c.query("SELECT count(*) FROM custody_events WHERE type = 'bank_rows_deleted'")[0][0]
                .intValue()
                .value_or(-1);
        });
    };

    automatic->follow(true);
    ASSERT_TRUE(passesUntilRuns(1));
    // Stops the passes, so the Notify calls that follow come from the undo and not from another
    // fetch.
    automatic->follow(false);
    const TriggerRun run = runs()[0];
    EXPECT_EQ(scheduled(run).back(), "Fetched | Sent to the library by itself");
    // The run has several steps; the one wanted is the download that carries a file's hash, and
    // its result tells what the import did.
    const auto imported = std::find_if(run.steps.begin(), run.steps.end(), [](const TriggerStep& step) {
        return step.kind == Kind::download && step.sha256;
    });
    ASSERT_NE(imported, run.steps.end());
    EXPECT_EQ(imported->result.rfind("Imported 3 transactions", 0), 0u) << imported->result;
    ASSERT_EQ(lines(), 3u);
    const QString title = QStringLiteral("Added 3 transactions to ") + QString::fromStdString(account);
    ASSERT_TRUE(shows(title, "From Harborline Bank, fetched by itself. Undo removes them."));
    const QVariantList announced = server.calls(QStringLiteral("Notify")).back();
    // Actions come as pairs of key and label: "undo" is what the server sends back when the button
    // labelled "Undo" is pressed.
    EXPECT_EQ(announced.at(5).toStringList(), (QStringList{"undo", "Undo"}));
    EXPECT_TRUE(bell().empty());

    // Pressed while the library is locked: kept, and removed once the library shows again.
    locked = true;
    // The number of Notify calls so far serves as the id of the latest notification, which holds
    // while ids count up from one and no notification replaces another. Another notice sent before
    // this line would make it press the wrong one.
    server.press(static_cast<uint>(server.calls(QStringLiteral("Notify")).size()), "undo");
    ASSERT_TRUE(shows("Unlock Quorrel to undo", "The 3 transactions will be removed when you unlock."));
    // Pressing while locked must change nothing yet.
    EXPECT_EQ(lines(), 3u);
    locked = false;
    // The spy is in place before resume(), so a removal that finishes quickly is not missed.
    QSignalSpy finished(&undo, &TriggersUndo::finished);
    watcher.resume();
    ASSERT_TRUE(finished.wait(browserPatience));
    EXPECT_TRUE(finished.at(0).at(0).toBool());
    EXPECT_EQ(lines(), 0u);
    // Three lines went, but one event was written: the undo removes the import as a whole.
    EXPECT_EQ(deletions(), 1);
    EXPECT_TRUE(shows("Undone", "Removed 3 transactions."));
    // What the notification server was sent, for a person to read.
    if (const QString shots = qEnvironmentVariable("QOR_SHOTS"); !shots.isEmpty()) {
        QFile out(QDir(shots).filePath(QStringLiteral("fetch-undo-notices.txt")));
        if (out.open(QIODevice::WriteOnly | QIODevice::Text))
            for (const QVariantList& args : server.calls(QStringLiteral("Notify")))
                out.write((args.at(3).toString() + QStringLiteral(" | ") + args.at(4).toString() +
                           QStringLiteral(" | ") + args.at(5).toStringList().join(u',') + u'\n')
                              .toUtf8());
    }
}

TEST_F(TriggersAutoTest, ARunPastItsDeadlineIsStoppedAsFailed) {
    AgentRecipe stuck = statementRecipe;
    // No page has this link, so the runner keeps looking until something else stops it.
    stuck.steps = {{"#no-such-link", "a", "A link the bank doesn't have"}};
    store->recipes().saveRecipe(stuck);
    automatic->runnerTiming.locateTries = 10'000; // it would look for minutes
    // Short enough for a test, yet long enough for the run to begin. The text expected below still
    // says 10 minutes: the wording is fixed and not worked out from this value.
    automatic->timing.deadline = 1500ms;
    automatic->follow(true);
    ASSERT_TRUE(passesUntilRuns(1));
    EXPECT_EQ(scheduled(runs()[0]).back(), "Failed | It took longer than 10 minutes, so it was stopped.");
    EXPECT_TRUE(bell().empty()); // one failure asks nothing yet
}

TEST_F(TriggersAutoTest, ThreeFailedDaysPauseTheSiteUntilARunOfThePerson) {
    // Takes back the approval given in SetUp, so each run fails without waiting for any page.
    store->database().withConnection([](const SQLConnection& c) { c.execute("DELETE FROM fetch_hosts"); });
    automatic->follow(true); // the runner refuses the unapproved start page at once
    // The day is moved on after each run, also after the third. The site is therefore on a fresh
    // day when the loop ends, and only the pause can keep it from running a fourth time.
    for (std::size_t day = 1; day <= 3; ++day) {
        ASSERT_TRUE(passesUntilRuns(day)) << "day " << day;
        offset += 86'400;
    }
    // Just the beginning is compared; the reason given after it does not matter to the pause.
    for (const TriggerRun& run : runs()) EXPECT_EQ(scheduled(run).back().rfind("Failed | ", 0), 0u);
    ASSERT_TRUE(waitFor([&] { return !bell().empty(); }, browserPatience));
    // The whole bell is compared: one notice after three failures, so the first two told nothing.
    EXPECT_EQ(bell(), (std::vector<std::pair<std::string, std::string>>{
                          {"Paused: Harborline Bank", "3 automatic fetches in a row failed. Run it yourself in Fetch "
                                                      "Statements to start again."}}));
    QSignalSpy passes(automatic.get(), &TriggersAuto::passFinished);
    ASSERT_TRUE(waitFor([&] { return passes.size() >= 2; }, browserPatience));
    EXPECT_EQ(runs().size(), 3u); // paused

    // A run of the person starts the count again.
    const auto manual = store->triggers().startTriggerRun(site, "Harborline Bank");
    store->triggers().addTriggerStep({0, Kind::navigation, "harborline.bank/", "Loaded", std::nullopt, std::nullopt},
                                     manual);
    // Five runs: three failed, the person's, and a new automatic one. The clock is not moved
    // again, as the day after the third failure has had no automatic run yet.
    ASSERT_TRUE(passesUntilRuns(5));
    EXPECT_TRUE(TriggersAutoLog::isAutomatic(runs()[0]));
}

TEST_F(TriggersAutoTest, ADarkScreenKeepsTheSiteWaitingAndTheWaitIsWrittenDown) {
    automatic->follow(true);
    // The pointer is null until the pass makes its screen.
    ASSERT_TRUE(waitFor([&] { return screen != nullptr; }, browserPatience));
    screen->drawn = false;
    ASSERT_TRUE(waitFor(
        [&] {
            return automatic->status().count(site) && automatic->status().at(site) == TriggersAuto::waitingForScreen;
        },
        browserPatience));
    // 7 * 60 + 20 = 440 s, written as 7 min. The 20 s keep the result clear of the step from 6 to
    // 7, and the real seconds the test takes come on top. The clock moves before the screen wakes,
    // so the look that ends the wait already sees the later time.
    offset = 7 * 60 + 20; // the display wakes seven minutes later
    screen->drawn = true;
    ASSERT_TRUE(passesUntilRuns(1));
    EXPECT_EQ(scheduled(runs()[0]).front(),
              "Automatic run | Started by the schedule after waiting 7 min for the screen");
}

// The real probe, as the application makes it, in a browser that takes seconds to start: the pause
// between two looks as long as a probe's browser is kept after its last count, as out of the tests.
class ProbedTriggersAutoTest : public TriggersAutoTest {
protected:
    // Replaces the fixture's counted screen and its short timings after the base has set them; no
    // pass has run yet, so the new ones hold from the first.
    void SetUp() override {
        TriggersAutoTest::SetUp();
        automatic->timing.beforeCount = 500ms;
        automatic->timing.betweenCounts = 1000ms;
        automatic->timing.screenRetry = 3000ms;
        automatic->makeScreen = [this] {
            BrowserLaunch slow = BrowserFixture::shared().launch();
            slow.program = slowBrowser().toStdString();
            // A QDBusConnection built from a name that was not registered is not connected, so the
            // probe hears from the session bus alone and the state of the machine's system bus
            // cannot sway the test.
            auto made = std::make_unique<ProbeScreen>(slow, QDBusConnection::sessionBus(),
                                                      QDBusConnection(QStringLiteral("no system bus")));
            // Read when the screen is made and not in SetUp, so a test that changes screenRetry
            // before follow(true) changes this along with it.
            made->idle = automatic->timing.screenRetry;
            probe = made.get();
            return made;
        };
        // Collects the texts of all sites at each change, so the same text can appear several
        // times. The tests only ask whether the waiting text ever came up.
        QObject::connect(automatic.get(), &TriggersAuto::statusChanged, automatic.get(), [this] {
            for (const auto& [id, text] : automatic->status()) seen.push_back(text);
        });
    }
    // The browser, two seconds late.
    QString slowBrowser() {
        const QString program = folder.filePath(QStringLiteral("slow-browser"));
        QFile script(program);
        if (script.open(QIODevice::WriteOnly))
            script.write("#!/bin/sh\nsleep 2\nexec /usr/lib/chromium/chromium \"$@\"\n");
        // Closed before it is run: closing writes out the buffered text, and Linux refuses to
        // execute a file that is still open for writing.
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return program;
    }
    bool waitedForTheScreen() const {
        return std::find(seen.begin(), seen.end(), TriggersAuto::waitingForScreen) != seen.end();
    }

    PrivateRuntimeFolder runtime;
    // Holds the browser script, so it has to last as long as a run may still start it.
    QTemporaryDir folder;
    ProbeScreen* probe = nullptr;
    std::vector<QString> seen;
};

TEST_F(ProbedTriggersAutoTest, AProbeThatIsSlowToDrawIsWaitedForAndTheRunStartsOnTheFirstLook) {
    automatic->follow(true);
    ASSERT_TRUE(passesUntilRuns(1, 2 * browserPatience))
        << (probe ? probe->starts() : 0) << " probes started, " << seen.size() << " statuses";
    EXPECT_EQ(scheduled(runs()[0]).front(), "Automatic run | Started by the schedule");
    // The two seconds the browser needs must not be taken for a dark screen, which would have
    // shown the waiting status and put a pause before the next look.
    EXPECT_FALSE(waitedForTheScreen());
    ASSERT_NE(probe, nullptr);
    // One start means the slow probe was waited for and not given up and started anew.
    EXPECT_EQ(probe->starts(), 1);
    // Its browser went before the run's own started.
    EXPECT_EQ(probe->browserProcess(), 0);
}

TEST_F(ProbedTriggersAutoTest, ARunStartsWithinSecondsOfTheScreenSaverEnding) {
    ScreenSaverMock saver(browserPatience);
    ASSERT_TRUE(saver.started) << "python3-dbusmock did not start";
    // Set before the first pass and without a signal, so the probe can learn of it only by asking
    // GetActive.
    saver.setActive(true);
    automatic->timing.screenRetry = 600'000ms; // only the desktop's word can end the pause
    automatic->follow(true);
    ASSERT_TRUE(waitFor([&] { return waitedForTheScreen(); }, browserPatience));
    // No browser waits behind the saver.
    EXPECT_EQ(probe->starts(), 0);
    // The new answer is put in place before the signal goes out, so a listener that asks again on
    // hearing it is told the saver is off.
    saver.setActive(false, true);
    ASSERT_TRUE(passesUntilRuns(1, 2 * browserPatience)) << probe->starts() << " probes started";
    // The count was zero behind the saver, so this one browser was started after the signal.
    EXPECT_EQ(probe->starts(), 1);
}

TEST_F(TriggersAutoTest, TheDueSitesOfAPassWaitForTheScreenTogetherAndThenRunInTurn) {
    // On the same host as the fixture's site, so the one saved recipe serves both and both are due
    // in the same pass.
    const std::int64_t second = store->triggers().addTriggerSite(
        Source::manual, "Harborline Savings", "", "quorrel-demo://harborline.bank/savings", std::nullopt, 1.0);
    automatic->follow(true);
    ASSERT_TRUE(waitFor([&] { return screen != nullptr; }, browserPatience));
    screen->drawn = false;
    const auto waiting = [&](std::int64_t id) {
        return automatic->status().count(id) && automatic->status().at(id) == TriggersAuto::waitingForScreen;
    };
    // Both have to show the waiting text at the same moment; sites that waited one after the other
    // would not meet this.
    ASSERT_TRUE(waitFor([&] { return waiting(site) && waiting(second); }, browserPatience))
        << automatic->status().size() << " sites with a status";
    // 3 * 60 + 20 = 200 s, written as 3 min. Both runs name it, although the second site also has
    // to wait for the first one's turn to end.
    offset = 3 * 60 + 20;
    screen->drawn = true;
    ASSERT_TRUE(waitFor(
        [&] {
            return runs().size() == 1 && store->triggers().triggerRuns(second, 5).size() == 1 &&
                   automatic->status().empty();
        },
        3 * browserPatience));
    EXPECT_EQ(scheduled(runs()[0]).front(),
              "Automatic run | Started by the schedule after waiting 3 min for the screen");
    EXPECT_EQ(scheduled(store->triggers().triggerRuns(second, 5)[0]).front(),
              "Automatic run | Started by the schedule after waiting 3 min for the screen");
}

TEST_F(TriggersAutoTest, LockingMidRunStopsItWithoutAnOutcome) {
    AgentRecipe slow = statementRecipe;
    slow.steps = {{"#no-such-link", "a", "A link the bank doesn't have"}};
    store->recipes().saveRecipe(slow);
    // Keeps the run searching for the missing link, so that it is still under way when the lock
    // comes.
    automatic->runnerTiming.locateTries = 10'000;
    automatic->follow(true);
    // Both are needed: the status shows that the run is going on, and the stored run that its
    // opening step has somewhere to be. Locking earlier would test a run that had not begun.
    ASSERT_TRUE(waitFor([&] { return automatic->status().count(site) && !runs().empty(); }, browserPatience));
    automatic->follow(false);
    // Checked without a wait, so the loop must have ended when follow(false) returns, even though
    // the run itself is still unwinding.
    EXPECT_FALSE(automatic->looping());
    // The run clears its status as it unwinds, before it would write an outcome; whatever it wrote
    // is in the library once a later write is.
    EXPECT_TRUE(waitFor([&] { return automatic->status().empty(); }, browserPatience));
    bool written = false;
    QObject answer;
    // The task does nothing: it is queued behind whatever the run had sent, so its answer means
    // those writes are done. Without it, an outcome still on its way could be missed and the
    // checks below would pass too early.
    AppTasks::shared().library(
        &answer, [](ImportStore&) {}, [&](const Outcome<Done>&) { written = true; });
    ASSERT_TRUE(waitFor([&] { return written; }, browserPatience));
    ASSERT_EQ(runs().size(), 1u);
    // Just the opening step remains, so a lock is not written down as a failure.
    EXPECT_EQ(scheduled(runs()[0]), std::vector<std::string>{"Automatic run | Started by the schedule"});
    EXPECT_FALSE(TriggersAutoLog::outcome(runs()[0]).has_value());
}

TEST_F(TriggersAutoTest, APassLeavesSitesFromMailAndSitesWithoutAnApprovedRecipe) {
    store->triggers().dismissTriggerSite(site);
    AgentRecipe elsewhere = statementRecipe;
    elsewhere.host = "elsewhere.example";
    elsewhere.start = "https://elsewhere.example/statements";
    // The recipe's own host is approved below, so this single further host is what keeps the
    // recipe from counting as approved.
    elsewhere.hosts = {"tracker.example"}; // never approved
    store->recipes().saveRecipe(elsewhere);
    store->recipes().approveHosts({"elsewhere.example"});
    // Each row has its own reason to be left. The first is on a host with an approved recipe, so
    // only its coming from mail keeps it out. The second needs tracker.example, the third has no
    // recipe, and the fourth has no address that could be read. The last would have a recipe too,
    // but is not due.
    const std::vector<std::int64_t> left = {
        store->triggers().addTriggerSite(Source::email, "Harborline Bank", "bill link",
                                         "quorrel-demo://harborline.bank/bill/7", std::nullopt, 1.0),
        store->triggers().addTriggerSite(Source::manual, "Elsewhere", "", "https://elsewhere.example/", std::nullopt,
                                         1.0),
        store->triggers().addTriggerSite(Source::manual, "No recipe", "", "https://norecipe.example/", std::nullopt,
                                         1.0),
        store->triggers().addTriggerSite(Source::manual, "No address", "", "not an address", std::nullopt, 1.0),
        store->triggers().addTriggerSite(Source::schedule, "Not due", "", "quorrel-demo://harborline.bank/",
                                         static_cast<std::int64_t>(1), secondsSince1970() + 86'400 * 40),
    };
    // The spy is made before follow(true), so both passes counted are whole ones that looked at
    // all the rows.
    QSignalSpy passes(automatic.get(), &TriggersAuto::passFinished);
    automatic->follow(true);
    ASSERT_TRUE(waitFor([&] { return passes.size() >= 2; }, browserPatience));
    // No site is named here, so a run of whichever row would show up.
    EXPECT_TRUE(store->triggers().triggerRuns(std::nullopt, 10).empty());
    EXPECT_EQ(screen, nullptr); // no site came as far as the screen
}

} // namespace
} // namespace qor::test
