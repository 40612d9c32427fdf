/*
 * Runs AgentRunner against a pretend bank and a library store, covering recording a recipe,
 * replaying it, handing the page to the person and refusing steps. The runner reaches the site
 * through the AgentPage calls that FakeSite answers, and its progress is read from phase() and
 * from the steps it logs. Runs are coroutines that go on while the event loop turns, so tests wait
 * for a phase or a logged step before they check results. Sites have to be approved before a
 * replay may open them. Pages, downloads and sign-in state are plain members that a test changes
 * in mid-run.
 */
#include "webagent/AgentRunner.h"

#include "appcore/AppTasks.h"
#include "WebAgentTestSupport.h"
#include "guitesting/TestSupport.h"

#include <store/ImportStore.h>
#include <store/records/RecipeStore.h>
#include <store/records/TriggerSiteStore.h>

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

namespace qor::test {
namespace {

using Phase = AgentRunner::Phase;

// The leading 0 is a placeholder for the element's number; snapshot() overwrites it with the
// position on the page.
AgentElement linkTo(const std::string& label, const std::string& href) { return {0, "a", "", label, "", href}; }

AgentElement input(const std::string& type, const std::string& label, const std::string& hint) {
    return {0, "input", type, label, hint, std::nullopt};
}

// A small bank behind the agent's page calls: pages by path, a sign-in that the person passes by
// setting signedIn, links that load their page, and ".pdf" links that download.
class FakeSite : public AgentPage {
public:
    // Pages are functions, not fixed lists, so each look builds the elements afresh. That is how a
    // page can show a sign-in form at one look and links at the next.
    std::map<std::string, std::function<std::vector<AgentElement>()>> pages;
    std::optional<QUrl> current;
    QUrl start{QStringLiteral("https://www.bank.example/")};
    // A PDF click raises this count, and so can a test. Replays report "Downloaded." when it has
    // gone up.
    std::int64_t downloads = 0;
    std::vector<std::string> loads;
    std::vector<TriggerStep> steps;
    bool working = false;
    bool snapshotsFail = false;
    bool loading = false;
    // Downloads that the click starts but the test finishes.
    bool downloadsLater = false;
    // Counts the snapshots asked for, so a test can prove that the runner hasn't looked yet.
    int looks = 0;
    // The element the last findTarget() call came up with. clickElement() acts on this one and
    // ignores the number it is given, so a click needs a matching search before it.
    std::optional<AgentElement> found;
    // When set, every step is also stored, as the session stores it.
    ImportStore* records = nullptr;
    // Set when the first step is stored, so that later steps of the same test join the same run.
    std::optional<std::int64_t> run;

    std::optional<QUrl> currentURL() const override { return current; }
    QUrl startURL() const override { return start; }
    bool isLoading() const override { return loading; }
    std::int64_t downloadCount() const override { return downloads; }
    // Keeps just the path, so expected lists read "/statements" without host or query. The page is
    // there at once, and the runner isn't told; tests that need the notice call pageChanged()
    // themselves.
    void load(const QUrl& url) override {
        loads.push_back(url.path().toStdString());
        current = url;
    }
    // Answers "complete" whatever the script asks.
    void evaluate(const std::string&, Answer<std::optional<std::string>> done) override { done("complete"); }
    void takeSnapshot(Answer<std::optional<AgentSnapshot>> done) override {
        ++looks;
        if (snapshotsFail) return done(std::nullopt);
        done(snapshot());
    }
    // Compares tag and label and leaves the CSS selector out, so the selectors in these recipes
    // needn't fit anything. If several elements match, the last one wins.
    void findTarget(const AgentRecipe::Target& target, Answer<std::optional<AgentElement>> done) override {
        found.reset();
        for (const AgentElement& e : snapshot().elements)
            if (e.tag == target.tag && e.label == target.label) found = e;
        done(found);
    }
    void clickElement(std::int64_t, const std::string& label, Answer<std::optional<std::string>> done) override {
        // Refuses when the element searched for last isn't the one to be clicked, as for a page
        // that changed between the search and the click.
        if (!found || found->label != label) return done("changed");
        const QUrl target = current->resolved(QUrl(QString::fromStdString(found->href.value_or(""))));
        if (target.path().endsWith(QLatin1String(".pdf")))
            downloads += downloadsLater ? 0 : 1;
        else
            load(target);
        done(std::nullopt);
    }
    void typeIntoElement(std::int64_t, const std::string&, Answer<std::optional<std::string>> done) override {
        done(std::nullopt);
    }
    void runPageScript(const std::string&, Answer<std::optional<std::string>> done) override { done(std::nullopt); }
    void logStep(TriggerStep::Kind kind, const std::string& detail, const std::string& result,
                 const std::optional<std::string>& sha256) override {
        steps.push_back({0, kind, detail, result, sha256, std::nullopt});
        // Without a store the steps are kept in memory only, which is enough for tests that don't
        // read the library.
        if (!records) return;
        if (!run) run = records->triggers().startTriggerRun(std::nullopt, "Demo Bank");
        records->triggers().addTriggerStep(steps.back(), *run);
    }
    void setWorking(bool value) override { working = value; }

    AgentSnapshot snapshot() const {
        AgentSnapshot page{current ? current->toString().toStdString() : "", "", "", {}, false};
        // An address without an entry here gives an empty page, not an error, so a wrong path
        // shows up as a step that isn't found.
        const auto found = current ? pages.find(current->path().toStdString()) : pages.end();
        if (found != pages.end()) page.elements = found->second();
        // Numbers run from 0 in page order. The default start page has two links, 0 and 1, and a
        // step that names 7 points at nothing.
        for (std::size_t i = 0; i < page.elements.size(); ++i) page.elements[i].ref = static_cast<std::int64_t>(i);
        return page;
    }
    // Joins detail and result of the steps of one kind, in the order logged, so that a test can
    // compare a whole history in one check.
    std::vector<std::string> results(TriggerStep::Kind kind) const {
        std::vector<std::string> list;
        for (const TriggerStep& step : steps)
            if (step.kind == kind) list.push_back(step.detail + " | " + step.result);
        return list;
    }
};

class AgentRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The Qt application has to exist before anything that relies on the event loop, such as
        // signals waited for and timed pauses.
        app();
        store = makeLibraryStore();
        AppTasks::shared().openLibrary(store);
        // Reads signedIn at each look, so setting it in a test acts as the person signing in, with
        // no change to the page table.
        site.pages["/"] = [this]() -> std::vector<AgentElement> {
            if (!signedIn) return {input("text", "User ID", "user username"), input("password", "Password", "pw")};
            return {linkTo("Statements", "/statements"), linkTo("Pay bill", "/pay")};
        };
        site.pages["/statements"] = [] {
            return std::vector<AgentElement>{linkTo("September 2026", "/s/2026-09.pdf")};
        };
        runner = std::make_unique<AgentRunner>();
        // The runner gets a plain pointer to the site, so the site has to outlive it. TearDown()
        // drops the runner first, and the member order below would do the same.
        runner->session = &site;
        // Small values keep the pauses of a run short enough for a test.
        // ARunWaitsForWhatThePageTellsNotForItsPauses replaces them with very long ones to show
        // that a run doesn't depend on them.
        runner->timing = {6, 2, 3, 40, 5};
    }
    void TearDown() override {
        // The runner goes before the library is closed, so no run is left that could still use the
        // store.
        runner.reset();
        // The spy is set up before closing, because a signal sent before it listens would be
        // missed and the wait would run to its full length.
        QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
        AppTasks::shared().closeLibrary();
        closed.wait(patience);
    }

    // Returns once the runner has confirmed the approval. A replay started sooner could find its
    // site not yet approved and fail for that reason.
    void approve(std::vector<std::string> hosts) {
        bool done = false;
        runner->approve(std::move(hosts), [&] { done = true; });
        ASSERT_TRUE(waitFor([&] { return done; }, patience));
    }
    // Polls until the phase has the wanted kind and gives false when time runs out. It looks at
    // the current phase first of all, so a phase left from before the last action can satisfy it;
    // tests where that matters wait for something more exact.
    bool settlesIn(Phase::Case kind, int milliseconds = patience) {
        return waitFor([&] { return runner->phase().kind == kind; }, milliseconds);
    }
    // Two steps that fit the default pages: "Statements" on "/" loads /statements, and "September
    // 2026" there is the PDF link. Tests change a copy to make one part fail.
    AgentRecipe statementsRecipe() {
        return {"bank.example",
                "https://www.bank.example/",
                {{"#nav > a", "a", "Statements"}, {"td > a", "a", "September 2026"}},
                {"www.bank.example"},
                std::nullopt};
    }

    std::shared_ptr<ImportStore> store;
    FakeSite site;
    bool signedIn = true;
    std::unique_ptr<AgentRunner> runner;
};

// Builds the message a recorded click arrives as. The page is the address the click was made on,
// from which a recording takes the recipe's start and hosts.
std::string click(const std::string& label, const std::string& page, const std::string& css = "#x") {
    return nlohmann::json{{"css", css}, {"tag", "a"}, {"label", label}, {"page", page}}.dump();
}

TEST_F(AgentRunnerTest, ARecordingKeepsTheClicksToADownloadAndStoresThemAsTheSitesRecipe) {
    site.current = QUrl(QStringLiteral("https://WWW.Bank.Example/login"));
    // A download outside a recording must change nothing, neither the phase nor the store.
    runner->recordingDownloaded();
    EXPECT_EQ(runner->phase(), Phase());
    runner->startRecording();
    ASSERT_EQ(runner->phase(), Phase::recording());
    // Eight clicks give four steps. Dropped are the one that could pay, the message without a page
    // and the text that isn't JSON, and of the two "Payees" clicks just one becomes a step. Only
    // the paying click is explained in the log; the others vanish silently.
    runner->recordedClick(click("Kontoauszüge", "https://www.bank.example/home", "#nav > a"), true);
    runner->recordedClick(click("Pay now", "https://www.bank.example/home"), true);
    runner->recordedClick(click("Payees", "https://www.bank.example/home"), false);
    runner->recordedClick(R"({"css":"#a","tag":"a","label":"x"})", true);
    runner->recordedClick("not json", true);
    runner->recordedClick(click("Payees", "https://docs.bank.example/list"), true);
    runner->recordedClick(click("September", "::not an address"), true);
    runner->recordedClick(click("Oktober", "https://DOCS.bank.example./list"), true);
    EXPECT_EQ(site.results(TriggerStep::Kind::handoff),
              std::vector<std::string>{"Pay now | Not recorded: could pay or change something"});
    EXPECT_EQ(site.results(TriggerStep::Kind::action).size(), 4u);

    runner->recordingDownloaded();
    ASSERT_TRUE(settlesIn(Phase::Case::finished));
    EXPECT_EQ(runner->phase().message, "Recipe saved. Next time, Fetch with Recipe does these steps for you and stops "
                                       "if the site asks you to sign in.");
    // The start is the page of the first recorded click, /home, and not the login page that was
    // open when recording began. "::not an address" still gives a step but adds no host, and
    // "DOCS.bank.example." is reduced to docs.bank.example, so that host is listed once.
    const AgentRecipe expected{
        "bank.example",
        "https://www.bank.example/home",
        {{"#nav > a", "a", "Kontoauszüge"}, {"#x", "a", "Payees"}, {"#x", "a", "September"}, {"#x", "a", "Oktober"}},
        {"www.bank.example", "docs.bank.example"},
        std::nullopt};
    EXPECT_EQ(store->recipes().fetchRecipes(), std::vector<AgentRecipe>{expected});
    EXPECT_EQ(store->recipes().fetchHosts(), (std::vector<std::string>{"docs.bank.example", "www.bank.example"}));
    // Saving also approves the hosts the recipe went through, so its replay isn't stopped at sites
    // the person has just used.
    EXPECT_EQ(runner->allow().hosts, (std::set<std::string>{"docs.bank.example", "www.bank.example"}));
    // A saved recording is a change of the stored recipes: the run panel reads them again.
    EXPECT_EQ(runner->edits(), 1);

    // Recorded again, the site's recipe is replaced whole; a download without a click saves nothing.
    runner->startRecording();
    runner->recordedClick(click("Statements", "https://www.bank.example/"), true);
    runner->recordingDownloaded();
    // Waits for the stored recipe and not for a phase, since the save finishes later than the
    // call. A single step left in front shows that the new recording replaced the old one and
    // wasn't added to it.
    ASSERT_TRUE(waitFor([&] { return store->recipes().fetchRecipes().front().steps.size() == 1; }, patience));
    runner->startRecording();
    runner->recordingDownloaded();
    // Nothing has to be written here, so the message is there as soon as the call returns.
    EXPECT_EQ(runner->phase().message, "Nothing was saved: no click before the download was recorded. Record again "
                                       "from the page with the link to your document.");
    runner->startRecording();
    // Stopping a recording that has no download is reported as failed, while stop() afterwards
    // replaces that with the neutral "Stopped.".
    runner->stopRecording();
    EXPECT_EQ(runner->phase().kind, Phase::Case::failed);
    runner->stop();
    EXPECT_EQ(runner->phase(), Phase::finished("Stopped."));
}

// A banner's answer is kept by the site, so it is no step of a recipe: known by its words in the
// languages banks write, or by the recorder seeing it in a banner over the page; a step of an older
// recipe that answered one is passed over once the banner is gone.
TEST_F(AgentRunnerTest, CookieBannersAreNeitherRecordedNorWaitedForOnceGone) {
    site.current = QUrl(QStringLiteral("https://www.bank.example/"));
    runner->startRecording();
    runner->recordedClick(click("Alle akzeptieren", "https://www.bank.example/"), true);
    runner->recordedClick(click("Tout refuser", "https://www.bank.example/"), true);
    // "OK" is too common a word to be taken for a banner's answer, so this click counts as one
    // just because the recorder set the banner flag.
    nlohmann::json ok = nlohmann::json::parse(click("OK", "https://www.bank.example/"));
    ok["banner"] = true;
    runner->recordedClick(ok.dump(), true);
    runner->recordedClick(click("Statements", "https://www.bank.example/", "#nav > a"), true);
    const std::string banner = " | Not recorded: it answers a cookie or consent banner, which shows once";
    EXPECT_EQ(site.results(TriggerStep::Kind::handoff),
              (std::vector<std::string>{"Alle akzeptieren" + banner, "Tout refuser" + banner, "OK" + banner}));
    EXPECT_EQ(site.results(TriggerStep::Kind::action), std::vector<std::string>{"Statements | Recorded"});
    runner->stopRecording();

    approve({"bank.example"});
    // Stands for a recipe saved with a banner's answer as its first step. The page has no such
    // button now; an ordinary missing step would end the run, but this one is logged as passed
    // over and the next is tried.
    AgentRecipe earlier = statementsRecipe();
    earlier.steps.insert(earlier.steps.begin(), AgentRecipe::Target{"#uc-accept", "button", "Alle akzeptieren"});
    runner->startReplay(earlier);
    ASSERT_TRUE(settlesIn(Phase::Case::finished)) << runner->phase().message;
    EXPECT_EQ(runner->phase().message, "Downloaded.");
    // The log wasn't cleared between recording and replay, so the recorded click is still the
    // first entry.
    EXPECT_EQ(site.results(TriggerStep::Kind::action),
              (std::vector<std::string>{"Statements | Recorded",
                                        "Alle akzeptieren | Passed over: the banner isn't shown any more",
                                        "Statements | Clicked", "September 2026 | Clicked"}));
}

TEST_F(AgentRunnerTest, ASitesRecipeIsFoundByHostThenRelatedHostThenSite) {
    const auto r = [](const char* host) { return AgentRecipe{host, "https://x.example/", {}, {}, std::nullopt}; };
    // The order matters: among recipes that fit equally well, the first in the list is taken, and
    // callers pass the newest first.
    const std::vector<AgentRecipe> newestFirst{r("online.bank.example"), r("bank.example"), r("other.example")};
    // An exact host wins over order: "bank.example" finds its own recipe though
    // online.bank.example is newer. "Bank.Example." isn't an exact match as spelled, so the newest
    // recipe that still fits is taken, which is online.bank.example. "statements.bank.example"
    // prefers its parent domain to the newer neighbour online.bank.example.
    struct Case {
        const char* host;
        const char* found;
    } cases[] = {
        {"online.bank.example", "online.bank.example"},
        {"www.bank.example", "bank.example"},
        {"bank.example", "bank.example"},
        {"Bank.Example.", "online.bank.example"},
        {"docs.online.bank.example", "online.bank.example"},
        {"statements.bank.example", "bank.example"},
        {"elsewhere.example", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        const auto found = AgentRunner::recipe(c.host, newestFirst);
        EXPECT_EQ(found ? found->host : std::string("(none)"), c.found ? c.found : "(none)") << c.host;
    }
    // Neither host contains the other here; they share just the site bank.example, which is the
    // last thing tried.
    EXPECT_EQ(AgentRunner::recipe("statements.bank.example", {r("docs.bank.example")})->host, "docs.bank.example");
    EXPECT_EQ(AgentRunner::recipe("bank.example", {}), std::nullopt);
}

TEST_F(AgentRunnerTest, AReplayFollowsTheRecipeToItsDownload) {
    approve({"bank.example"});
    std::vector<std::string> messages;
    QObject::connect(runner.get(), &AgentRunner::changed, [&] {
        // The signal can come more than once for the same message, so repeats in a row are left
        // out and the list shows what a person would have read.
        if (messages.empty() || messages.back() != runner->phase().message) messages.push_back(runner->phase().message);
    });
    runner->startReplay(statementsRecipe());
    // Working is set by the time startReplay() returns, so there is no moment in which a started
    // run looks idle.
    EXPECT_TRUE(site.working);
    ASSERT_TRUE(settlesIn(Phase::Case::finished));
    EXPECT_EQ(runner->phase().message, "Downloaded.");
    EXPECT_EQ(messages, (std::vector<std::string>{"Following your recipe", "Step 1 of 2: \u201CStatements\u201D",
                                                  "Step 2 of 2: \u201CSeptember 2026\u201D", "Downloaded."}));
    // The second step doesn't appear because a PDF link downloads and leaves the page as it is.
    EXPECT_EQ(site.loads, (std::vector<std::string>{"/", "/statements"}));
    EXPECT_EQ(site.results(TriggerStep::Kind::action),
              (std::vector<std::string>{"Statements | Clicked", "September 2026 | Clicked"}));
    EXPECT_FALSE(site.working);
}

TEST_F(AgentRunnerTest, ASignInHandsThePageOverOnceAndTheFirstStepIsSoughtOnAFreshStartPage) {
    approve({"bank.example"});
    signedIn = false;
    runner->startReplay(statementsRecipe());
    ASSERT_TRUE(settlesIn(Phase::Case::handOff));
    EXPECT_EQ(runner->phase().message, AgentGateText::signIn);
    signedIn = true;
    runner->continueRun();
    ASSERT_TRUE(settlesIn(Phase::Case::finished));
    // "/" comes twice: once at the start of the run and once after Continue, when the page that
    // asked for the sign-in is replaced by a fresh one before step 1 is looked for.
    EXPECT_EQ(site.loads, (std::vector<std::string>{"/", "/", "/statements"}));
    EXPECT_EQ(site.results(TriggerStep::Kind::handoff),
              std::vector<std::string>{"www.bank.example | " + std::string(AgentGateText::signIn)});
}

// The session runs out before the statement's page: the person signs in again as asked, and the
// site takes them somewhere of its own choosing. The run goes on from there, or from its start
// page, and never says the site changed to a person who did what was asked.
TEST_F(AgentRunnerTest, AfterASignInMidRunTheRunFindsItsPlaceFromThePageItIsOn) {
    // Both flags are captured by reference in the pages below, so changing them between two looks
    // changes the site in mid-run.
    bool expired = false;
    bool redesigned = false;
    const auto signInAgain = [] {
        return std::vector<AgentElement>{input("text", "User ID", "user username"),
                                         input("password", "Password", "pw")};
    };
    site.pages["/"] = [&]() -> std::vector<AgentElement> {
        if (redesigned) return {linkTo("Overview", "/overview")};
        return {linkTo("Statements", "/statements")};
    };
    site.pages["/statements"] = [&] { return std::vector<AgentElement>{linkTo("Show", "/list")}; };
    // The session runs out on the way to the third page: "Show" has been clicked, but /list asks
    // for the sign-in where the statement should be.
    site.pages["/list"] = [&]() -> std::vector<AgentElement> {
        if (expired) return signInAgain();
        return {linkTo("September 2026", "/s/2026-09.pdf")};
    };
    site.pages["/welcome"] = [] { return std::vector<AgentElement>{linkTo("Messages", "/messages")}; };
    const AgentRecipe recipe{
        "bank.example",
        "https://www.bank.example/",
        {{"#nav > a", "a", "Statements"}, {"form > a", "a", "Show"}, {"td > a", "a", "September 2026"}},
        {"www.bank.example"},
        std::nullopt};
    approve({"bank.example"});
    // The landing page decides how the run goes on. On /list the third step is there and is
    // clicked at once. On /statements or /welcome it isn't, so the run loads "/" and does all
    // three steps again, which gives the last three loads. In the fourth case the start page has
    // lost "Statements" too, and the run ends with a message about the takeover.
    struct Case {
        const char* landing;
        bool redesigned;
        std::vector<std::string> loads;
        std::string outcome;
    } cases[] = {
        {"/list", false, {"/", "/statements", "/list", "/list"}, "Downloaded."},
        {"/statements",
         false,
         {"/", "/statements", "/list", "/statements", "/", "/statements", "/list"},
         "Downloaded."},
        {"/welcome", false, {"/", "/statements", "/list", "/welcome", "/", "/statements", "/list"}, "Downloaded."},
        {"/welcome",
         true,
         {"/", "/statements", "/list", "/welcome", "/"},
         "Step 1 wasn't found after you took over: \u201CStatements\u201D isn't on the page the site went on "
         "to. Fetch it yourself from here, or run the recipe again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.landing);
        // One site and one runner serve all the cases, so what the last round left in the lists
        // and the count has to go before the next starts.
        site.loads.clear();
        site.steps.clear();
        site.downloads = 0;
        expired = true;
        redesigned = false;
        runner->startReplay(recipe);
        ASSERT_TRUE(settlesIn(Phase::Case::handOff)) << runner->phase().message;
        EXPECT_EQ(runner->phase().message, AgentGateText::signIn);
        // Signed in again; the site goes where it likes.
        expired = false;
        // Has to be set before Continue, because the run may go back to the start page right after
        // it.
        redesigned = c.redesigned;
        // Plays the person's own navigation. It goes through the same load() as the runner's,
        // which is why the landing page appears in the expected loads.
        site.load(QUrl(QStringLiteral("https://www.bank.example") + QString::fromLatin1(c.landing)));
        runner->continueRun();
        // Waits for either ending, so a run that ends the wrong way shows its message in the check
        // below and doesn't just time out.
        ASSERT_TRUE(waitFor(
            [&] {
                return runner->phase().kind == Phase::Case::finished || runner->phase().kind == Phase::Case::failed;
            },
            patience));
        EXPECT_EQ(runner->phase().message, c.outcome);
        EXPECT_EQ(site.loads, c.loads);
        EXPECT_EQ(runner->phase().message.find("may have changed"), std::string::npos);
    }
}

TEST_F(AgentRunnerTest, ARunWaitsForWhatThePageTellsNotForItsPauses) {
    approve({"bank.example"});
    // Pauses far longer than the test's patience: only the page's news moves the run on.
    runner->timing = {600'000, 600'000, 3, 600'000, 5};
    // A page that is still loading must not be judged: its sign-in form or links might not be
    // there yet.
    site.loading = true;
    signedIn = false;
    site.downloadsLater = true;
    runner->startReplay(statementsRecipe());
    QTest::qWait(20);
    EXPECT_EQ(site.looks, 0) << "looked at a page still loading";
    site.loading = false;
    // The loading flag alone wakes nobody. With pauses of ten minutes, the run goes on here
    // because of this call.
    runner->pageChanged();
    ASSERT_TRUE(settlesIn(Phase::Case::handOff));
    signedIn = true;
    runner->continueRun();
    // Both clicks are done at this point, but the second one started a download that the site
    // hasn't counted yet, so the run has to stay open.
    ASSERT_TRUE(waitFor([&] { return site.results(TriggerStep::Kind::action).size() == 2; }, patience));
    QTest::qWait(20);
    EXPECT_EQ(runner->phase().kind, Phase::Case::running) << "finished before its download";
    // The count has to go up before the notice, since the runner reads it when it is woken.
    ++site.downloads;
    runner->pageChanged();
    ASSERT_TRUE(settlesIn(Phase::Case::finished));
    EXPECT_EQ(runner->phase().message, "Downloaded.");
}

TEST_F(AgentRunnerTest, ASecondRunTakesOverAndARunnerThatGoesTakesItsRunWithIt) {
    approve({"bank.example"});
    signedIn = false;
    runner->startReplay(statementsRecipe());
    ASSERT_TRUE(settlesIn(Phase::Case::handOff));
    // Takes over while the first run waits for the person. The old run must neither finish nor log
    // a failure, and just the result of this one may reach the phase.
    runner->start("Following your recipe", [](std::shared_ptr<AgentRunState> run) -> Async<std::string> {
        co_await AgentSleep(run, 20);
        co_return "second";
    });
    EXPECT_EQ(runner->phase(), Phase::running("Following your recipe"));
    EXPECT_TRUE(site.working);
    ASSERT_TRUE(settlesIn(Phase::Case::finished));
    EXPECT_EQ(runner->phase().message, "second");
    EXPECT_FALSE(site.working);
    EXPECT_TRUE(site.results(TriggerStep::Kind::failed).empty());

    runner->startReplay(statementsRecipe());
    ASSERT_TRUE(settlesIn(Phase::Case::handOff));
    // The runner goes away while a run is still waiting for the person. The pause after it gives
    // anything left of that run the chance to act.
    runner.reset();
    QTest::qWait(20);
    // One load of "/" for each of the two replays. A third would mean that a run went on after its
    // end or after its runner was gone.
    EXPECT_EQ(site.loads.size(), 2u);
}

TEST_F(AgentRunnerTest, APageThePersonWavedThroughIsLeftAloneUnlessItAsksForASecret) {
    approve({"bank.example"});
    // Only a user-name field: handed over once, then waved through when it still looks the same.
    site.pages["/"] = [] {
        return std::vector<AgentElement>{input("text", "User ID", "uid"), linkTo("Statements", "/statements")};
    };
    runner->startReplay(statementsRecipe());
    ASSERT_TRUE(settlesIn(Phase::Case::handOff));
    // The page looks the same after Continue, and a user name alone is no secret, so the run takes
    // the person's word for it and clicks the link.
    runner->continueRun();
    ASSERT_TRUE(settlesIn(Phase::Case::finished));
    EXPECT_EQ(site.results(TriggerStep::Kind::handoff).size(), 1u);

    // With a password field it is handed over after every Continue, until the person stops.
    site.pages["/"] = [] { return std::vector<AgentElement>{input("password", "Password", "pw")}; };
    site.steps.clear();
    runner->startReplay(statementsRecipe());
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(settlesIn(Phase::Case::handOff));
        runner->continueRun();
        // The phase is a hand-over both before and after Continue, so waiting for that alone could
        // pass too early. The log tells them apart: one entry exists before the loop, so round 0
        // waits for two, round 1 for three and round 2 for four.
        ASSERT_TRUE(
            waitFor([&] { return site.results(TriggerStep::Kind::handoff).size() == std::size_t(i + 2); }, patience));
    }
    runner->stop();
    EXPECT_EQ(runner->phase(), Phase::finished("Stopped."));
    // Gives the ended run time to overwrite the phase, which must not happen after a stop.
    QTest::qWait(20);
    EXPECT_EQ(runner->phase(), Phase::finished("Stopped."));
    EXPECT_TRUE(site.results(TriggerStep::Kind::failed).empty());
}

TEST_F(AgentRunnerTest, AReplayFailsWithTheReasonThePersonShouldRead) {
    approve({"bank.example"});
    // Each case breaks one thing in a recipe that otherwise works. A failure of the run as a whole
    // is logged under the recipe's host, a missing step under the step's label. The start address
    // must be https even for an approved host.
    struct Case {
        const char* name;
        std::function<void(AgentRecipe&)> change;
        std::string failure;
    } cases[] = {
        {"http start", [](AgentRecipe& r) { r.start = "http://www.bank.example/"; },
         "bank.example | This site isn't on your approved sites."},
        {"unapproved start", [](AgentRecipe& r) { r.start = "https://other.example/"; },
         "bank.example | This site isn't on your approved sites."},
        {"missing step", [](AgentRecipe& r) { r.steps[1].label = "Oktober 2026"; },
         "Oktober 2026 | Step 2 didn't match: \u201COktober 2026\u201D isn't on the page. The site may have changed. "
         "Fetch it yourself, or record the recipe again."},
        {"no download", [](AgentRecipe& r) { r.steps.pop_back(); },
         "bank.example | The steps ran, but nothing was downloaded. Fetch it yourself, or record the recipe again."},
        {"paying step", [](AgentRecipe& r) { r.steps[0].label = "Pay bill"; }, ""},
    };
    for (const Case& c : cases) {
        AgentRecipe recipe = statementsRecipe();
        c.change(recipe);
        site.steps.clear();
        // The paying step is the one case without a text, and it alone runs unattended. With a
        // person there, the gate would hand the page over and the run wouldn't end as failed.
        runner->unattended = c.failure.empty();
        runner->startReplay(recipe);
        ASSERT_TRUE(settlesIn(Phase::Case::failed)) << c.name;
        const std::vector<std::string> failed = site.results(TriggerStep::Kind::failed);
        ASSERT_EQ(failed.size(), 1u) << c.name;
        if (!c.failure.empty()) {
            EXPECT_EQ(failed.front(), c.failure) << c.name;
        }
    }
    // Unattended, the gate's hand-over ends the run; only a page check would have needed the person.
    EXPECT_EQ(runner->phase().message, riskyClickMessage(linkTo("Pay bill", "/pay")).text);
    // A recipe step refused by the gate isn't reported as needing the person, while the sign-in
    // page in the next run is. The runner is still unattended from the last case above.
    EXPECT_EQ(runner->neededPerson(), std::nullopt);
    signedIn = false;
    runner->startReplay(statementsRecipe());
    // The phase was already failed from the case before, so the wait is for this exact message and
    // not just for the kind.
    ASSERT_TRUE(waitFor([&] { return runner->phase() == Phase::failed(AgentGateText::signIn); }, patience));
    EXPECT_EQ(runner->neededPerson(), AgentGateText::signIn);
}

TEST_F(AgentRunnerTest, ANavigationOffTheApprovedSitesPausesTheRunUntilAllowedOrEndsItUnattended) {
    approve({"bank.example"});
    site.current = QUrl(QStringLiteral("https://www.bank.example/statements"));
    // With nothing blocked, the call must leave everything as it is.
    runner->allowBlocked();
    runner->start("Following your recipe", [this](std::shared_ptr<AgentRunState> run) -> Async<std::string> {
        // Passes straight through, as nothing is handed over yet. The block below comes while the
        // run is in its short sleep, so the second wait is the one that holds it.
        co_await runner->waitWhileHandedOff(run);
        co_await AgentSleep(run, 5);
        co_await runner->waitWhileHandedOff(run);
        co_return "went on";
    });
    // The address carries a token in its query. The message and the log name just the host, so the
    // token appears in neither.
    runner->blockedNavigation(QUrl(QStringLiteral("https://login.partner.example/sso?token=secret")));
    EXPECT_EQ(runner->phase(), Phase::handOff("The site tried to open login.partner.example, which isn't on your "
                                              "approved sites. Allow it, go on yourself, or stop."));
    QTest::qWait(20);
    EXPECT_EQ(runner->phase().kind, Phase::Case::handOff);
    // Does three things the checks below confirm: approves the host, opens the address that was
    // stopped, and lets the run go on.
    runner->allowBlocked();
    ASSERT_TRUE(settlesIn(Phase::Case::finished));
    EXPECT_EQ(runner->phase().message, "went on");
    EXPECT_EQ(runner->blocked(), std::nullopt);
    EXPECT_TRUE(runner->allow().allows(std::string("login.partner.example")));
    EXPECT_EQ(site.loads.back(), "/sso");
    EXPECT_EQ(site.results(TriggerStep::Kind::handoff),
              std::vector<std::string>{"login.partner.example | Not on your approved sites"});

    runner->unattended = true;
    runner->startReplay(statementsRecipe());
    // Comes directly after the start, before the replay has reached its statement. With nobody
    // there to answer, a blocked address ends the run and the message drops the choices.
    runner->blockedNavigation(QUrl(QStringLiteral("https://ads.example/")));
    EXPECT_EQ(runner->phase(),
              Phase::failed("The site tried to open ads.example, which isn't on your approved sites."));
    // Leaves time for the ended replay to show itself. Had it gone on, it would have clicked
    // through to the PDF and raised the download count.
    QTest::qWait(30);
    EXPECT_EQ(runner->phase().kind, Phase::Case::failed);
    EXPECT_EQ(site.downloads, 0);
}

TEST_F(AgentRunnerTest, CodesInAPagesAddressNeverReachTheStoredSteps) {
    approve({"bank.example"});
    site.records = store.get();
    site.pages["/verify"] = [] { return std::vector<AgentElement>{input("text", "Code", "one-time-code")}; };
    // The code stands in the query and again in the fragment, so dropping just one of the two
    // would still leak it into the log.
    site.current = QUrl(QStringLiteral("https://www.bank.example/verify?code=905173&next=%2Fdocs#otp=905173"));
    runner->start("Following your recipe", [this](std::shared_ptr<AgentRunState> run) -> Async<std::string> {
        co_await runner->settle(run);
        co_return "settled";
    });
    ASSERT_TRUE(settlesIn(Phase::Case::handOff));
    EXPECT_EQ(runner->phase().message, AgentGateText::code);
    // A second way for a code to get into the log: the address of a blocked navigation, here while
    // the page is already handed over.
    runner->blockedNavigation(QUrl(QStringLiteral("https://sso.partner.example/callback?code=905173")));
    runner->stop();
    const auto runs = store->triggers().triggerRuns(std::nullopt, 10);
    ASSERT_EQ(runs.size(), 1u);
    std::vector<std::string> details;
    for (const TriggerStep& step : runs.front().steps) {
        details.push_back(step.detail);
        EXPECT_EQ((step.detail + step.result).find("905173"), std::string::npos) << step.detail;
    }
    // A handed-over page is stored with host and path, a blocked address with its host alone.
    // Neither keeps a query or a fragment.
    EXPECT_EQ(details, (std::vector<std::string>{"www.bank.example/verify", "sso.partner.example"}));
}

TEST_F(AgentRunnerTest, EveryKindOfStepGoesThroughTheGate) {
    approve({"bank.example"});
    site.current = QUrl(QStringLiteral("https://www.bank.example/"));
    // Taken once and used for all the cases, so the numbers in the actions refer to this page even
    // after one of them has navigated away.
    const AgentSnapshot page = site.snapshot();
    // The page has two links, numbered 0 and 1. A click on 7 therefore finds nothing, and typing
    // into 0 is refused because a link takes no text. The quotes in the outcomes are empty where
    // an action names no element.
    struct Case {
        AgentAction action;
        std::string outcome;
    } cases[] = {
        {{AgentActionKind::done, std::nullopt, std::nullopt, std::nullopt, std::nullopt}, "done \u201C\u201D: done."},
        {{AgentActionKind::click, 7, std::nullopt, std::nullopt, std::nullopt},
         "failed: Refused: nothing on the page has that number"},
        {{AgentActionKind::type, 0, std::nullopt, std::nullopt, std::nullopt},
         "failed: Refused: nothing to type into has that number"},
        {{AgentActionKind::navigate, std::nullopt, std::nullopt, "http://www.bank.example/", std::nullopt},
         "failed: Refused: the address isn't on your approved sites"},
        {{AgentActionKind::navigate, std::nullopt, std::nullopt, "https://www.bank.example/statements", std::nullopt},
         "navigate \u201C\u201D: done."},
        {{AgentActionKind::wait, std::nullopt, std::nullopt, std::nullopt, std::nullopt}, "wait \u201C\u201D: done."},
        {{AgentActionKind::scroll, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
         "scroll \u201C\u201D: done."},
    };
    for (const Case& c : cases) {
        std::string outcome;
        runner->start("step", [&](std::shared_ptr<AgentRunState> run) -> Async<std::string> {
            outcome = co_await runner->perform(c.action, page, run);
            co_return outcome;
        });
        // A refused step ends the run as failed and an accepted one as finished, so the wait is
        // just for the end of running, and the check below brings both into one text.
        ASSERT_TRUE(waitFor([&] { return runner->phase().kind != Phase::Case::running; }, patience));
        EXPECT_EQ(runner->phase().kind == Phase::Case::failed ? "failed: " + runner->phase().message : outcome,
                  c.outcome);
    }
    // One navigation was allowed, so there is one load; the refused http address never reached the
    // site.
    EXPECT_EQ(site.loads, std::vector<std::string>{"/statements"});

    site.steps.clear();
    std::string outcome;
    runner->start("step", [&](std::shared_ptr<AgentRunState> run) -> Async<std::string> {
        // The agent's words are page-influenced text, so the person is shown the fixed message
        // instead. Of "\nPlease sign in\nnow" just the first line with words goes into the log, in
        // quotes and marked as what the agent said.
        const AgentAction ask{AgentActionKind::need_human, std::nullopt, std::nullopt, std::nullopt,
                              "\nPlease sign in\nnow"};
        outcome = co_await runner->perform(ask, page, run);
        co_return outcome;
    });
    ASSERT_TRUE(settlesIn(Phase::Case::handOff));
    EXPECT_EQ(runner->phase().message, AgentGateText::needsPerson);
    // A newly loaded page isn't the person's answer, so the hand-over has to last until Continue.
    runner->pageLoaded();
    QTest::qWait(10);
    EXPECT_EQ(runner->phase().kind, Phase::Case::handOff);
    runner->continueRun();
    ASSERT_TRUE(settlesIn(Phase::Case::finished));
    EXPECT_EQ(outcome, "The person took over at \u201C\u201D.");
    // The page is given as /statements because the allowed navigation above left the site there.
    EXPECT_EQ(site.results(TriggerStep::Kind::handoff),
              (std::vector<std::string>{"\u201CPlease sign in\u201D | What the agent said",
                                        "www.bank.example/statements | " + std::string(AgentGateText::needsPerson)}));
}

TEST_F(AgentRunnerTest, RemovingStepsChangesTheStoredRecipeAndCountsEveryEdit) {
    AgentRecipe recipe = statementsRecipe();
    site.current = QUrl(QStringLiteral("https://www.bank.example/"));
    runner->saveRecipe(recipe, std::nullopt);
    ASSERT_TRUE(waitFor([&] { return runner->edits() == 1; }, patience));
    // The recipe has steps 0 and 1, so 2 is just past the end and -1 before it. Both are ignored
    // and count as no edit.
    for (const std::int64_t outside : {std::int64_t(2), std::int64_t(-1)}) runner->removeStep(outside);
    runner->removeStep(0);
    ASSERT_TRUE(waitFor([&] { return runner->edits() == 2; }, patience));
    // Had one of the ignored calls led to a late edit, it would show in the count after this
    // pause.
    QTest::qWait(20);
    EXPECT_EQ(runner->edits(), 2);
    ASSERT_EQ(store->recipes().fetchRecipes().size(), 1u);
    EXPECT_EQ(store->recipes().fetchRecipes().front().steps, std::vector<AgentRecipe::Target>{recipe.steps[1]});
    // Taking away the last step deletes the recipe itself, so none without steps stays in the
    // store.
    runner->removeStep(0);
    ASSERT_TRUE(waitFor([&] { return runner->edits() == 3; }, patience));
    EXPECT_TRUE(store->recipes().fetchRecipes().empty());

    // The spy listens before the close for the same reason as in TearDown(), and the save below
    // must come after the library is really closed.
    QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
    AppTasks::shared().closeLibrary();
    ASSERT_TRUE(closed.wait(patience));
    runner->saveRecipe(recipe, std::nullopt);
    // A save that fails still counts as an edit; the phase is what tells that it didn't work.
    ASSERT_TRUE(waitFor([&] { return runner->edits() == 4; }, patience));
    EXPECT_EQ(runner->phase(), Phase::failed("Couldn't change the recipe: The library is locked."));
    // TearDown() closes the library and waits for the signal, so one has to be open again by then.
    AppTasks::shared().openLibrary(store = makeLibraryStore());
}

} // namespace
} // namespace qor::test
