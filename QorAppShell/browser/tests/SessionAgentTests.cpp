/*
 * Drives the agent from end to end: a demo bank or fixture page in a real browser session, the
 * recipe runner on top, and a library store that keeps recipes, approvals and runs. The
 * DemoBankRun fixture opens the store as the application's library, and open builds the session
 * and then the agent on it. Tests act as the person by signing in and clicking, start recordings
 * or replays, and read the outcome from the runner's phase, the session's steps and the probe's
 * imported files. Since pages, runs and store writes finish later, results are mostly polled for.
 * The library and the appearance are shared by the whole application, so tests have to put them
 * back.
 */
#include "browser/AgentBrowserView.h"
#include "browser/SessionAgent.h"
#include "browser/SessionOpening.h"
#include "accounting/bankimport/BankImportSheet.h"
#include "webagent/AgentRunPanel.h"
#include "webagent/RecipeStepsList.h"
#include "browser/tests/BrowserFixture.h"

#include "appearance/AppStyle.h"
#include "appcore/AppInfo.h"
#include "appcore/AppTasks.h"
#include "guitesting/TestSupport.h"
#include "theme/Theme.h"

#include <custody/KeyedDigest.h>
#include <intake/ImportIntake.h>
#include <store/ImportStore.h>
#include <store/custody/CustodyStore.h>
#include <store/records/RecipeStore.h>
#include <store/records/TriggerSiteStore.h>

#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace qor::test {
namespace {

namespace fs = std::filesystem;
using Kind = TriggerStep::Kind;
using Case = AgentRunner::Phase::Case;
using nlohmann::json;

// Reads in binary mode so that no line ending is changed. A file that can't be opened gives an
// empty string, which then fails the caller's comparison.
std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Keeps the order of the log and joins what was acted on with what came of it, as in "Download
// statement | Recorded", so one comparison covers both.
std::vector<std::string> stepTexts(const AgentSession& session, Kind kind) {
    std::vector<std::string> texts;
    for (const TriggerStep& step : session.steps)
        if (step.kind == kind) texts.push_back(step.detail + " | " + step.result);
    return texts;
}

// The demo bank in the real browser, with the runner on a real library: nothing reaches the
// network, the bank answers every address through the session.
class DemoBankRun : public ::testing::Test {
protected:
    void SetUp() override {
        BrowserFixture::shared();
        store = makeLibraryStore();
        // The application and the test hold the same store, so what a run saves through the
        // application can be read back directly through store.
        AppTasks::shared().openLibrary(store);
    }
    void TearDown() override {
        // The agent goes first because it was built on a reference to the session. The spy is set
        // up before closeLibrary, as a signal sent before it listens would be missed.
        agent.reset();
        session.reset();
        QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
        AppTasks::shared().closeLibrary();
        closed.wait(browserPatience);
    }

    void open(const QUrl& start, std::optional<AgentSessionHooks> given = std::nullopt) {
        // Hooks passed in replace the probe's, but the bank is set on either, so a test with
        // library hooks still talks to the fixture's bank and can read its counters.
        AgentSessionHooks hooks = given ? *given : probe.hooks();
        hooks.bank = bank;
        session =
            std::make_unique<AgentSession>("Demo Bank", std::nullopt, start, hooks, BrowserFixture::shared().launch());
        agent = std::make_unique<SessionAgent>(*session);
        agent->runner.timing = patientRunner();
    }
    bool at(const QString& shown) {
        // Both conditions are needed: the address can already be the new one while its document is
        // still loading.
        return eventually([&] { return session->address == shown && !session->loading; });
    }
    bool settlesIn(Case kind, int milliseconds = 3 * browserPatience) {
        // True as soon as the phase has this kind, even if it had it before the call. A test that
        // replays twice and waits for Case::finished each time therefore needs startReplay to
        // leave the old phase at once. A run that ends in a different phase is noticed when the
        // time is up, so callers add the phase's message to the failure.
        return eventually([&] { return agent->runner.phase().kind == kind; }, milliseconds);
    }
    void fill(const std::string& name, const std::string& value) {
        // Name and value are pasted into the script as they are, so neither may hold a quote or a
        // backslash. Setting value from a script raises no input or change event in the page.
        pageValue(*session, "document.querySelector('input[name=" + name + "]').value = '" + value + "'");
    }
    // The person signs in on the page in front of them, password and code.
    void signIn() {
        // Waiting for the address before filling keeps the script from looking for a field on the
        // page before. A failed assertion here leaves this helper but not the test that called it.
        ASSERT_TRUE(at("quorrel-demo://harborline.bank/login"));
        fill("password", AgentDemoBank::password);
        clickOn(*session, "#signin");
        ASSERT_TRUE(at("quorrel-demo://harborline.bank/verify"));
        fill("code", AgentDemoBank::code);
        clickOn(*session, "button[type=submit]");
        ASSERT_TRUE(at("quorrel-demo://harborline.bank/statements"));
    }
    std::vector<AgentRecipe> recipes() { return store->recipes().fetchRecipes(); }
    // The recorder comes into a new document a moment after the page shows: a click before it is
    // the person's own, which no recording sees.
    bool recorderInPage() {
        // Shared with the callback because an answer can arrive after the poll that asked for it,
        // or after this function has returned. A poll reports what earlier questions have brought
        // so far, and once true it stays true.
        const auto seen = std::make_shared<bool>(false);
        return eventually([&] {
            session->evaluate("return window.qorRecording === true;", json::object(),
                              [seen](const json& value) { *seen = *seen || value == json(true); });
            return *seen;
        });
    }

    std::shared_ptr<ImportStore> store;
    // Held here as well as in the hooks, so that a test can read signInAttempts or set the bank
    // signed in beforehand.
    std::shared_ptr<AgentDemoBank> bank = std::make_shared<AgentDemoBank>(AgentDemoBank::Options{}, false);
    SessionProbe probe;
    // The agent is declared after the session so that it is also destroyed first, in the same
    // order as TearDown.
    std::unique_ptr<AgentSession> session;
    std::unique_ptr<SessionAgent> agent;
};

TEST_F(DemoBankRun, ServesTheBankUnderItsOwnAddressesAndFilesItsFiles) {
    open(demoBankStart());
    signIn();
    EXPECT_EQ(bank->signInAttempts, 1);
    EXPECT_FALSE(session->secure);
    EXPECT_TRUE(eventually([&] { return session->pageTitle == QString::fromUtf8("Statements · Demo Bank"); }));
    // Step logs carry the bank's addresses, never the reserved host the browser loads.
    for (const TriggerStep& step : session->steps) EXPECT_EQ(step.detail.find("invalid"), std::string::npos);

    // The two kinds of file part ways here: the CSV stays in the session as a name and its bytes,
    // while the PDF goes through the import hook and shows up in probe.imported.
    clickOn(*session, "a[href=\"/activity.csv\"]");
    ASSERT_TRUE(eventually([&] { return session->csv.has_value(); }));
    EXPECT_EQ(session->csv->first, "activity.csv");
    EXPECT_TRUE(session->csv->second.startsWith("Date,Description,Amount\n2026-09-03,Fernwood Fuel,-42.10\n"));

    clickOn(*session, "a[href=\"/statement.pdf?month=2026-08\"]");
    ASSERT_TRUE(eventually([&] { return probe.imported.size() == 1; }));
    EXPECT_EQ(probe.imported[0].filename(), "statement-2026-08.pdf");
    EXPECT_TRUE(bytesOf(probe.imported[0]).starts_with("%PDF-"));
    const auto downloads = stepTexts(*session, Kind::download);
    // Both files are logged as downloads in the order of the clicks, so index 1 is the PDF. Its
    // name comes from the month asked for: month=2026-08 gives statement-2026-08.pdf.
    ASSERT_EQ(downloads.size(), 2u);
    EXPECT_EQ(downloads[1], "statement-2026-08.pdf | Sent to the library from harborline.bank/statement.pdf");

    // A typed bank address goes to the bank, a mistyped one nowhere.
    session->address = "quorrel-demo://harborline.bank/nowhere";
    ASSERT_TRUE(session->go());
    ASSERT_TRUE(at("quorrel-demo://harborline.bank/nowhere"));
    EXPECT_TRUE(eventually([&] { return session->pageTitle == QString::fromUtf8("Not found · Demo Bank"); }));
    // This address has the right scheme but no host, so go refuses it and returns false instead of
    // starting a load.
    session->address = "quorrel-demo:///";
    EXPECT_FALSE(session->go());
}

TEST_F(DemoBankRun, TheBankFollowsTheApplicationsAppearanceAsItChanges) {
    const auto background = [&] { return pageValue(*session, "getComputedStyle(document.body).backgroundColor"); };
    // Computed styles come back as decimal rgb() text whatever the style sheet wrote; 28, 28, 30
    // is the colour #1c1c1e.
    const json white = "rgb(255, 255, 255)", dark = "rgb(28, 28, 30)";
    // Applied before the session exists, so the first page has to pick it up at opening and not
    // from a change heard later.
    AppAppearances::apply(AppAppearance::dark);
    open(demoBankStart());
    ASSERT_TRUE(at("quorrel-demo://harborline.bank/login"));
    EXPECT_EQ(background(), dark) << "dark from the first page";
    AppAppearances::apply(AppAppearance::light);
    EXPECT_TRUE(eventually([&] { return background() == white; }));
    AppAppearances::apply(AppAppearance::dark);
    EXPECT_TRUE(eventually([&] { return background() == dark; }));
    // The next page keeps it.
    session->address = "quorrel-demo://harborline.bank/nowhere";
    ASSERT_TRUE(session->go());
    ASSERT_TRUE(at("quorrel-demo://harborline.bank/nowhere"));
    // A page whose emulation was lost stays white; a settling one answers nothing for a moment.
    EXPECT_TRUE(eventually([&] { return background() == dark; })) << background();
    // The appearance outlives this fixture, so it is set back to light for the tests that follow.
    AppAppearances::apply(AppAppearance::light);
}

TEST_F(DemoBankRun, RecordsAClickToAStatementThenReplaysItSignedInAndOut) {
    AppAppearances::apply(AppAppearance::light);
    open(demoBankStart());
    signIn();
    // Built before the recording starts, so that the checks below show it following the runner's
    // changes while it stays open.
    AgentRunPanel panel(agent->runner);
    ASSERT_TRUE(eventually([&] { return panel.button("Record a Recipe") != nullptr; }));
    // Without this wait the click could come before the recorder is in the page, and the recording
    // would go on waiting for a download it never saw begin.
    ASSERT_TRUE(recorderInPage());
    agent->runner.startRecording();
    ASSERT_EQ(agent->phase(), SessionRunner::Phase::recording);
    clickOn(*session, "a[href=\"/statement.pdf?month=2026-09\"]");
    // Nothing stops the recording by hand: the download that the click leads to ends it and saves
    // the recipe.
    ASSERT_TRUE(settlesIn(Case::finished));
    // Searching backwards from position 0 can match at the very start and nowhere else, so this is
    // a prefix test that allows more text after "Recipe saved."
    EXPECT_EQ(agent->runner.phase().message.rfind("Recipe saved.", 0), 0u) << agent->runner.phase().message;
    // The panel offers the saved recipe and lists its steps at once, without being opened again.
    EXPECT_TRUE(eventually([&] { return panel.button("Fetch with Recipe") != nullptr; }));
    EXPECT_NE(panel.button("Record Again"), nullptr);
    EXPECT_EQ(panel.button("Record a Recipe"), nullptr);
    EXPECT_NE(panel.findChild<RecipeStepsList*>(), nullptr);
    ASSERT_TRUE(eventually([&] { return recipes().size() == 1; }));
    const AgentRecipe recipe = recipes()[0];
    EXPECT_EQ(recipe.host, "harborline.bank");
    // The recipe starts at the page where the recording began. The sign-in came before it and is
    // no part of the recipe, which is why the signed-out replay further down has to hand it over.
    EXPECT_EQ(recipe.start, "quorrel-demo://harborline.bank/statements");
    ASSERT_EQ(recipe.steps.size(), 1u);
    EXPECT_EQ(recipe.steps[0].label, "Download statement");
    EXPECT_EQ(stepTexts(*session, Kind::action), std::vector<std::string>{"Download statement | Recorded"});
    // The click made while recording fetches its file for real, so this is import 1; the signed-in
    // replay adds the second and the signed-out one the third.
    ASSERT_EQ(probe.imported.size(), 1u);

    // Signed in: the recipe runs to its download by itself, each step told as it goes.
    std::vector<std::string> said;
    // The context object of the connection: the lambda is disconnected when it is destroyed. It is
    // declared after said, so it goes first and the lambda can't write to a list that is gone.
    QObject listening;
    QObject::connect(&agent->runner, &AgentRunner::changed, &listening,
                     [&] { said.push_back(agent->runner.phase().message); });
    agent->runner.startReplay(recipe);
    ASSERT_TRUE(settlesIn(Case::finished)) << agent->runner.phase().message;
    EXPECT_EQ(agent->runner.phase().message, "Downloaded.");
    // The step's message can pass between two polls, so it is looked for among the messages
    // collected on each change and not in the current phase.
    EXPECT_NE(std::find(said.begin(), said.end(), "Step 1 of 1: \u201CDownload statement\u201D"), said.end());
    ASSERT_EQ(probe.imported.size(), 2u);
    EXPECT_EQ(probe.imported[1].filename(), "statement-2026-09.pdf");

    // Signed out: the run hands the sign-in to the person and carries on once they are through.
    pageValue(*session, "location.href = '/signout'");
    ASSERT_TRUE(at("quorrel-demo://harborline.bank/login"));
    agent->runner.startReplay(recipe);
    ASSERT_TRUE(settlesIn(Case::handOff)) << agent->runner.phase().message;
    EXPECT_EQ(agent->phase(), SessionRunner::Phase::handOff);
    const auto handOff = [&] { return panel.findChild<QWidget*>(QStringLiteral("browserAgent.handOff")); };
    ASSERT_TRUE(eventually([&] { return handOff() != nullptr; }));
    // The expected sheet is given as a function, so its colours are read from the theme at the
    // time of the comparison and follow a switch. HexArgb is needed for the fill because the plain
    // colour name leaves out the alpha.
    test::expectSheetsFollowEachSwitch({{"the hand-off's box", handOff(), [] {
                                             QColor tint = Theme::warning();
                                             tint.setAlphaF(0.1);
                                             return QStringLiteral("background: %1; border: 1px solid %2;")
                                                 .arg(tint.name(QColor::HexArgb), Theme::warning().name());
                                         }}});
    // No second startReplay follows: the waiting run notices that the person is through and goes
    // on to the download.
    signIn();
    ASSERT_TRUE(settlesIn(Case::finished)) << agent->runner.phase().message;
    EXPECT_EQ(agent->runner.phase().message, "Downloaded.");
    EXPECT_EQ(probe.imported.size(), 3u);
    // One attempt from the start of the test and one from the hand-off; the signed-in replay in
    // between needed none.
    EXPECT_EQ(bank->signInAttempts, 2);
}

TEST_F(DemoBankRun, EachStepActsOnThePageTheStepBeforeOpened) {
    store->recipes().approveHosts({"localhost"});
    const QUrl start = BrowserFixture::shared().url("localhost", "/next1.html");
    open(start);
    // The approval was written to the store, and the runner's own list may take it up later.
    // Starting before that would test the refusal instead of the steps.
    ASSERT_TRUE(eventually([&] { return agent->runner.allow().allows(std::optional<std::string>("localhost")); }));
    // The same target serves for three steps, so a step that acted on the page before it would
    // find a link there too. Only the list of pages visited shows that the run really moved on.
    const AgentRecipe::Target next{"#next", "a", "Next"};
    agent->runner.startReplay(
        {"localhost", start.toString().toStdString(), {next, next, next}, {"localhost"}, std::nullopt});
    ASSERT_TRUE(settlesIn(Case::finished)) << agent->runner.phase().message;
    EXPECT_EQ(agent->runner.phase().message, "Downloaded.");
    std::vector<std::string> pages;
    // Neighbouring repeats count once, since the start page can be logged both by open and by the
    // replay. A log of Next 1, Next 1, Next 2 becomes Next 1, Next 2.
    for (const TriggerStep& step : session->steps)
        if (step.kind == Kind::navigation && (pages.empty() || pages.back() != step.result))
            pages.push_back(step.result);
    EXPECT_EQ(pages, (std::vector<std::string>{"Next 1", "Next 2", "Next 3"}));
    // Three clicks but two page changes: the click on "Next 3" leads to the file, which is the one
    // import.
    EXPECT_EQ(stepTexts(*session, Kind::action).size(), 3u);
    EXPECT_EQ(probe.imported.size(), 1u);
}

TEST_F(DemoBankRun, AnUnapprovedSiteStopsTheRunAndAGoneAgentLeavesThePersonDriving) {
    open(demoBankStart());
    signIn();
    const AgentRecipe recipe{"harborline.bank",
                             "quorrel-demo://harborline.bank/statements",
                             {{"#partner", "a", "Partner site"}},
                             {"harborline.bank"},
                             std::nullopt};
    // Just the bank is approved, so the partner's site is outside the list whichever way the page
    // tries to reach it.
    agent->runner.approve({"harborline.bank"});
    // The partner link leaves the bank for a site nobody approved; it is found by its label.
    agent->runner.unattended = true;
    agent->runner.startReplay(recipe);
    ASSERT_TRUE(settlesIn(Case::failed)) << agent->runner.phase().message;
    EXPECT_EQ(agent->runner.phase().message, "Refused: the link leaves your approved sites");
    EXPECT_EQ(session->address, "quorrel-demo://harborline.bank/statements");

    // A page that leaves by itself while the run works is stopped at the request.
    agent->runner.start("Looking", [this](std::shared_ptr<AgentRunState> run) -> Async<std::string> {
        // Sent straight to the browser and not through a click, so the refusal has to come from
        // watching the page's requests, not from checking a link's target.
        session->command("Runtime.evaluate", {{"expression", "location.href = 'https://rewards.example.net/collect'"}});
        // Keeps the run working while the request is made. If the function returned at once, the
        // run would finish before the page tried to leave.
        co_await AgentSleep(run, 60000);
        co_return "";
    });
    ASSERT_TRUE(settlesIn(Case::failed)) << agent->runner.phase().message;
    EXPECT_EQ(agent->runner.phase().message,
              "The site tried to open rewards.example.net, which isn't on your approved sites.");
    EXPECT_EQ(session->address, "quorrel-demo://harborline.bank/statements");

    // With the agent gone the session stays usable: its runner pointer is cleared, and the next
    // download still reaches the import hook.
    agent.reset();
    EXPECT_EQ(session->runner, nullptr);
    clickOn(*session, "a[href=\"/statement.pdf?month=2026-07\"]");
    ASSERT_TRUE(eventually([&] { return probe.imported.size() == 1; }));
}

// A German bank's statements behind its cookie banner, as a person records them: the banner's
// "Alle akzeptieren" is answered once and kept as a cookie, so the recipe holds only the download,
// which runs whether the banner shows or not.
TEST_F(DemoBankRun, ARecordingLeavesOutTheCookieBannerItsPersonAnswered) {
    const BrowserFixture& fixture = BrowserFixture::shared();
    {
        // The inner scope closes the stream, so the page is complete on disk before the browser
        // asks for it. The page removes its own banner on loading when the cookie says it was
        // answered, so later loads show the link at once.
        std::ofstream page(fixture.root() / "konto.html", std::ios::binary);
        page << "<!doctype html><meta charset=utf-8><title>Kontoauszüge</title>\n"
                "<div id=b1 style='position:fixed;inset:0;background:#fff'>"
                "<p>Wir verwenden Cookies, um unsere Website zu verbessern.</p>"
                "<button id=ja onclick=\"document.cookie='zustimmung=1; path=/'; this.parentElement.remove()\">"
                "Alle akzeptieren</button></div>\n"
                "<script>if (document.cookie.includes('zustimmung=1')) document.getElementById('b1').remove()"
                "</script>\n<a id=auszug href=/statement.pdf>Kontoauszug September</a>\n";
    }
    store->recipes().approveHosts({"localhost"});
    open(fixture.url("localhost", "/konto.html"));
    ASSERT_TRUE(eventually([&] { return agent->runner.allow().allows(std::optional<std::string>("localhost")); }));
    ASSERT_TRUE(eventually([&] { return pageValue(*session, "!!document.getElementById('ja')") == json(true); }));
    ASSERT_TRUE(recorderInPage());
    agent->runner.startRecording();
    ASSERT_EQ(agent->phase(), SessionRunner::Phase::recording);
    clickOn(*session, "#ja");
    // The banner covers the whole window, so the link beneath can't be clicked until it has been
    // removed.
    ASSERT_TRUE(eventually([&] { return pageValue(*session, "!!document.getElementById('b1')") == json(false); }));
    clickOn(*session, "#auszug");
    ASSERT_TRUE(settlesIn(Case::finished)) << agent->runner.phase().message;
    ASSERT_TRUE(eventually([&] { return recipes().size() == 1; }));
    ASSERT_EQ(recipes()[0].steps.size(), 1u);
    EXPECT_EQ(recipes()[0].steps[0].label, "Kontoauszug September");
    // The banner's click is not dropped silently: it is logged as a hand-off step with the reason
    // it was left out of the recipe.
    EXPECT_EQ(stepTexts(*session, Kind::handoff),
              std::vector<std::string>{
                  "Alle akzeptieren | Not recorded: it answers a cookie or consent banner, which shows once"});

    // The cookie is kept: the next run meets no banner and downloads.
    agent->runner.startReplay(recipes()[0]);
    ASSERT_TRUE(settlesIn(Case::finished)) << agent->runner.phase().message;
    EXPECT_EQ(agent->runner.phase().message, "Downloaded.");
    EXPECT_EQ(probe.imported.size(), 2u);

    // A recipe recorded before, with the banner's answer as its first step, passes it over.
    AgentRecipe earlier = recipes()[0];
    // The kept cookie means "#ja" is no longer on the page when this recipe runs. The missing
    // first step must not fail the run, and the second step brings import number 3.
    earlier.steps.insert(earlier.steps.begin(), AgentRecipe::Target{"#ja", "button", "Alle akzeptieren"});
    agent->runner.startReplay(earlier);
    ASSERT_TRUE(settlesIn(Case::finished)) << agent->runner.phase().message;
    EXPECT_EQ(agent->runner.phase().message, "Downloaded.");
    EXPECT_EQ(probe.imported.size(), 3u);
}

// A bank whose session runs out before its statement's page: the person signs in again as asked,
// and the bank takes them back to its form. The run goes on to the download.
TEST_F(DemoBankRun, ASignInMidRunThatLandsOnAnotherPageStillEndsInTheDownload) {
    const BrowserFixture& fixture = BrowserFixture::shared();
    // The stream closes when the lambda returns, so a page is fully written before the next one or
    // before it is opened. The file name doubles as the title.
    const auto write = [&](const char* name, const std::string& body) {
        std::ofstream page(fixture.root() / name, std::ios::binary);
        page << "<!doctype html><meta charset=utf-8><title>" << name << "</title>\n" << body;
    };
    write("bank-start.html", "<a id=auszuege href=/bank-form.html>Kontoauszüge</a>\n");
    write("bank-form.html", "<form><a id=show href=/bank-list.html>Anzeigen</a></form>\n");
    // One address with two contents: the statement's link when the cookie sitzung=1 is there,
    // otherwise a sign-in form. Its button sets the cookie and goes to bank-form.html, one page
    // before the list, so the run finds itself at an earlier step than the one it was waiting to
    // do.
    write("bank-list.html", "<div id=list></div><script>\n"
                            "document.getElementById('list').innerHTML = document.cookie.includes('sitzung=1')\n"
                            "  ? '<a id=pdf href=/statement.pdf>Kontoauszug September</a>'\n"
                            "  : '<label>Benutzer-ID <input name=user autocomplete=username></label>' +\n"
                            "    '<label>Passwort <input name=password type=password></label>' +\n"
                            "    '<button id=login onclick=\"document.cookie = \\'sitzung=1; path=/\\'; "
                            "location.href = \\'/bank-form.html\\'\">Anmelden</button>';\n"
                            "</script>\n");
    store->recipes().approveHosts({"localhost"});
    const QUrl start = fixture.url("localhost", "/bank-start.html");
    open(start);
    ASSERT_TRUE(eventually([&] { return agent->runner.allow().allows(std::optional<std::string>("localhost")); }));
    agent->runner.startReplay(
        {"localhost",
         start.toString().toStdString(),
         {{"#auszuege", "a", "Kontoauszüge"}, {"#show", "a", "Anzeigen"}, {"#pdf", "a", "Kontoauszug September"}},
         {"localhost"},
         std::nullopt});
    // The first two steps reach the list page without the cookie, so the run meets the sign-in
    // form where its third step expects "#pdf".
    ASSERT_TRUE(settlesIn(Case::handOff)) << agent->runner.phase().message;
    EXPECT_EQ(agent->runner.phase().message, AgentGateText::signIn);
    fill("password", "geheim");
    clickOn(*session, "#login");
    // Waiting for either end lets a failed run show its message right away instead of using up the
    // whole wait for Case::finished.
    ASSERT_TRUE(eventually([&] {
        const Case now = agent->runner.phase().kind;
        return now == Case::finished || now == Case::failed;
    }));
    EXPECT_EQ(agent->runner.phase().message, "Downloaded.");
    EXPECT_EQ(probe.imported.size(), 1u);
}

TEST(AgentRunPanel, AsksOnceForEverySiteTheRecipeNeeds) {
    const QString tail = " It stops and hands you the page at any sign-in, code, CAPTCHA or payment page, never types "
                         "passwords or codes, and never presses a button or picks a menu choice that pays, orders or "
                         "changes settings.";
    // With no host the title speaks of "This Site"; otherwise it names the first host. Further
    // hosts go into the message, separated by commas: with three hosts, the second and third are
    // listed there. The fixed closing text is the same for any number of hosts.
    const struct {
        std::vector<std::string> hosts;
        QString title;
        QString message;
    } cases[] = {
        {{}, "Let " + appName() + " Fetch from This Site?", "It works on this site only and only downloads." + tail},
        {{"harborline.bank"},
         "Let " + appName() + " Fetch from harborline.bank?",
         "It works on this site only and only downloads." + tail},
        {{"harborline.bank", "sso.harborline.bank", "statements.example.net"},
         "Let " + appName() + " Fetch from harborline.bank?",
         "It works on this site only and only downloads. It also works on sso.harborline.bank, "
         "statements.example.net, where the recipe's clicks go." +
             tail},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AgentRunPanel::approvalTitle(c.hosts), c.title);
        EXPECT_EQ(AgentRunPanel::approvalMessage(c.hosts), c.message);
    }
}

TEST_F(DemoBankRun, TheRunPanelApprovesTheRecipesSitesThenFetches) {
    open(demoBankStart());
    signIn();
    // The second host is not needed for the click, but it belongs to the recipe's sites, so the
    // approval has to cover it too.
    store->recipes().saveRecipe({"harborline.bank",
                                 "quorrel-demo://harborline.bank/statements",
                                 {{"#statements a", "a", "Download statement"}},
                                 {"harborline.bank", "sso.harborline.bank"},
                                 std::nullopt});
    AgentRunPanel panel(agent->runner);
    EXPECT_TRUE(panel.findChildren<QLabel*>().size() >= 1);
    ASSERT_TRUE(eventually([&] { return panel.button("Fetch with Recipe") != nullptr; }));
    EXPECT_NE(panel.button("Record Again"), nullptr);
    // The run adds a page action while it works: none here, one once the run is going.
    EXPECT_TRUE(AgentRunPanel::pageActions(agent->runner).isEmpty());

    panel.button("Fetch with Recipe")->click();
    ASSERT_NE(panel.approvalDialog(), nullptr);
    // Pressing the button has merely asked. The runner stays idle until the dialog is answered, so
    // nothing is fetched without the approval.
    EXPECT_EQ(agent->runner.phase().kind, Case::idle);
    QPushButton* allow = nullptr;
    for (QAbstractButton* b : panel.approvalDialog()->buttons())
        if (b->text() == "Allow on This Site") allow = qobject_cast<QPushButton*>(b);
    ASSERT_NE(allow, nullptr);
    allow->click();
    ASSERT_TRUE(settlesIn(Case::running));
    EXPECT_EQ(AgentRunPanel::pageActions(agent->runner).size(), 1);
    EXPECT_NE(panel.button("Stop"), nullptr);
    ASSERT_TRUE(settlesIn(Case::finished)) << agent->runner.phase().message;
    EXPECT_EQ(agent->runner.phase().message, "Downloaded.");
    // One answer approved both of the recipe's hosts, including the one this run did not visit.
    EXPECT_TRUE(agent->runner.allow().allows(std::optional<std::string>("sso.harborline.bank")));
    // Approved now: the next fetch starts at once.
    ASSERT_TRUE(eventually([&] { return panel.button("Fetch with Recipe") != nullptr; }));
    panel.button("Fetch with Recipe")->click();
    // Checked without waiting: the approvals are known, so the click itself must start the run
    // with no dialog in between.
    EXPECT_EQ(agent->runner.phase().kind, Case::running);
    agent->runner.stop();
}

// A missing menu and an empty one both give an empty list, so a test that has to tell them apart
// checks has_value itself.
QStringList titles(const std::optional<QList<PageAction>>& actions) {
    QStringList out;
    for (const PageAction& action : actions.value_or(QList<PageAction>{})) out << action.title;
    return out;
}

TEST_F(DemoBankRun, TheWindowStartsTheRecipeOnOpenAndOffersItsCommands) {
    // Approved beforehand, so the run that starts with the window has no question to wait for.
    store->recipes().approveHosts({"harborline.bank"});
    store->recipes().saveRecipe({"harborline.bank",
                                 "quorrel-demo://harborline.bank/statements",
                                 {{"#statements a", "a", "Download statement"}},
                                 {"harborline.bank"},
                                 std::nullopt});
    // Both flags are needed to count as signed in, as the bank asks for a password and then a
    // code. Set here, they let the start lead to the statements without a hand-off.
    bank->signedIn = bank->verified = true;
    open(demoBankStart());
    // Has to be set before the window is shown, since opening is the moment at which the recipe
    // starts by itself.
    session->autoRun = true;
    // Shown at once, as Run opens it: the recipe starts while the browser is still opening.
    AgentBrowserView view(*session, agent.get());
    view.show();
    ASSERT_TRUE(settlesIn(Case::running));
    EXPECT_EQ(agent->runner.driver, "recipe");
    // A copy of the actions at this moment. "Stop" is offered while the run is going, so the check
    // after the run asks the window again.
    PageActionSet actions = view.pageActions();
    EXPECT_EQ(titles(actions.file), (QStringList{QString::fromUtf8("Open Location…"), "Done"}));
    EXPECT_EQ(titles(actions.view), (QStringList{"Zoom Page In", "Zoom Page Out", "Actual Page Size", "Stop"}));
    EXPECT_FALSE(actions.newAction.has_value());
    ASSERT_TRUE(settlesIn(Case::finished)) << agent->runner.phase().message;
    EXPECT_EQ(titles(view.pageActions().view), (QStringList{"Zoom Page In", "Zoom Page Out", "Actual Page Size"}));

    // The action index follows the order of the titles above: 0 zooms in, 1 zooms out, 2 goes back
    // to actual size. From 1 a step in gives 1.1, from 4.8 it lands on 5 and not 4.9, and from
    // 0.26 a step out gives 0.25. Since setZoom comes first, no row depends on the one before.
    const struct {
        double from;
        int action;
        double to;
    } zooms[] = {{4.8, 0, 5}, {0.26, 1, 0.25}, {3.3, 2, 1}, {1, 0, 1.1}};
    for (const auto& z : zooms) {
        view.setZoom(z.from);
        (*view.pageActions().view)[z.action].run();
        EXPECT_DOUBLE_EQ(view.zoom(), z.to) << z.from;
    }

    // A bank file waits in the import sheet; closing the sheet lets it go.
    clickOn(*session, "a[href=\"/activity.csv\"]");
    ASSERT_TRUE(eventually([&] { return view.importSheet() != nullptr; }));
    view.importSheet()->reject();
    ASSERT_TRUE(eventually([&] { return !session->csv.has_value(); }));
    // Plays the part of a finished import, with account 41. The account and mapping are kept with
    // the host's existing recipe, so there must still be one recipe afterwards and not a second.
    view.csvImported("Imported 3 transactions.", 41, BankCSVMapping{});
    ASSERT_TRUE(eventually([&] {
        const auto kept = recipes();
        return kept.size() == 1 && kept[0].csvImport.has_value();
    }));
    EXPECT_EQ(recipes()[0].csvImport->account, 41);
    EXPECT_EQ(stepTexts(*session, Kind::download).back(), "activity.csv | Imported 3 transactions.");
}

TEST_F(DemoBankRun, TheWindowKeepsEveryRemoveWholeInANineHundredBySixHundredWindow) {
    store->recipes().approveHosts({"harborline.bank"});
    AgentRecipe recipe{
        "harborline.bank", "quorrel-demo://harborline.bank/statements", {}, {"harborline.bank"}, std::nullopt};
    // Eight clicks, as a bank with a menu, an account list and a documents archive takes.
    for (const char* label :
         {"Menu", "Accounts and cards", "Everyday checking, the account the salary goes into", "Documents", "Archive",
          "Statements and documents of the last twelve months", "2026", "Download statement"})
        recipe.steps.push_back({"#statements a", "a", label});
    // Saved before the window is built, so the panel has all eight rows to lay out, among them
    // labels too long for one short line.
    store->recipes().saveRecipe(recipe);
    open(demoBankStart());
    AgentBrowserView view(*session, agent.get());
    view.resize(900, 600);
    view.show();
    ASSERT_TRUE(eventually([&] { return view.runPanel()->button("Fetch with Recipe") != nullptr; }));
    // A failure's text above the steps, as after a run that didn't match.
    agent->runner.fail("Step 1 didn't match: \u201CAccounts and cards\u201D isn't on the page. The site may have "
                       "changed. Fetch it yourself, or record the recipe again.");
    ASSERT_TRUE(eventually([&] { return view.runPanel()->button("Fetch with Recipe") != nullptr; }));
    // The panel's new content is laid out before the window is measured.
    for (int i = 0; i < 3; ++i) {
        // Widgets marked for later deletion go away only when this event is delivered, and
        // processEvents alone may leave them in place. Old rows would then still count in the
        // layout. Several rounds let events posted by one pass be handled in the next.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    // A window can't become smaller than its layout's minimum, so asking again for 900 by 600
    // shows whether the new content has pushed that minimum up.
    view.resize(900, 600);
    EXPECT_EQ(view.size(), QSize(900, 600)) << "the panel made the window " << view.height() << " high";
    const auto* steps = view.runPanel()->findChild<RecipeStepsList*>();
    ASSERT_NE(steps, nullptr);
    for (int i = 0; i < 8; ++i) {
        const QPushButton* remove = steps->removeButton(i);
        ASSERT_NE(remove, nullptr);
        // Its row is as high as it asks, and holds the whole button.
        const QWidget* row = remove->parentWidget();
        // Two separate ways to be cut off: the row squeezed below the height it asks for, or the
        // button reaching past the row's edge. A button's geometry is given in its parent's
        // coordinates, so it can be compared with the row's own rect.
        EXPECT_GE(row->height(), row->sizeHint().height()) << "step " << i + 1;
        EXPECT_TRUE(row->rect().contains(remove->geometry())) << "step " << i + 1;
    }
}

TEST(BrowserOrigin, NamesTheSiteOnlyByItsKeyedDigest) {
    SymmetricKey key{};
    key.fill(7);
    // Worked out with the same function and key that the origin should use, so the rows below
    // check how the origin is put together and not the digest itself.
    const std::string digest = keyedDigestHex("harborline.bank", key);
    const struct {
        std::optional<std::string> host;
        bool keyed;
        std::string origin;
    } cases[] = {
        {"harborline.bank", true, "browser:" + digest},
        {"HarborLine.Bank", true, "browser:" + digest},
        {"harborline.bank", false, "browser"},
        {"", true, "browser"},
        {std::nullopt, true, "browser"},
    };
    // "HarborLine.Bank" must give the same origin as its lower-case form, so the host is brought
    // to one case before the digest. Without a key or a host the origin is plain "browser", which
    // names no site.
    for (const auto& c : cases)
        EXPECT_EQ(browserOrigin(c.host, c.keyed ? &key : nullptr), c.origin) << c.host.value_or("(none)");
}

TEST_F(DemoBankRun, KeepsStepsAndFilesInTheLibrary) {
    QObject context;
    auto key = std::make_shared<SymmetricKey>();
    key->fill(9);
    AgentSessionHooks hooks = libraryHooks("Demo Bank", std::nullopt, &context, [key] { return key; });
    std::vector<std::string> origins;
    // Kept as a copy before the hook is replaced. The new function calls this copy; calling
    // hooks.importFiles would lead back to itself.
    const auto import = hooks.importFiles;
    hooks.importFiles = [&, import](const std::vector<fs::path>& files) {
        // The origin is read before the files are passed on to the real import, which still runs,
        // so the library gets them as usual.
        for (const fs::path& file : files) origins.push_back(ImportIntake::origin(file)["origin"]);
        import(files);
    };
    // The library hooks are used for the rest, but page dialogs go to the probe.
    hooks.pageDialog = probe.hooks().pageDialog;
    open(demoBankStart(), hooks);
    signIn();
    clickOn(*session, "a[href=\"/statement.pdf?month=2026-09\"]");
    ASSERT_TRUE(eventually([&] { return store->triggers().triggerDownloads().size() == 1; }))
        << stepTexts(*session, Kind::download).size();
    EXPECT_EQ(origins, std::vector<std::string>{"browser:" + keyedDigestHex("harborline.bank", *key)});

    // One run holds every step; each step but a navigation has its custody event, told by the person.
    ASSERT_TRUE(eventually([&] {
        // The steps reach the store later than the session's own log, so the counts are compared
        // until they agree. Exactly one run must hold them, however many pages were visited.
        const auto runs = store->triggers().triggerRuns(std::nullopt, 10);
        return runs.size() == 1 && runs[0].steps.size() == session->steps.size();
    }));
    const TriggerRun run = store->triggers().triggerRuns(std::nullopt, 10)[0];
    EXPECT_EQ(run.title, "Demo Bank");
    std::size_t custodied = 0;
    // A comparison adds 0 or 1, so this counts the steps that aren't navigations. The pages passed
    // while signing in add nothing, and the statement's download makes it 1, to be matched by one
    // fetch_step event.
    for (const TriggerStep& step : run.steps) custodied += step.kind != Kind::navigation;
    std::size_t events = 0;
    for (const auto& [type, document] : store->custody().custodyTypes()) events += type == "fetch_step";
    EXPECT_EQ(custodied, 1u);
    EXPECT_EQ(events, custodied);
}

} // namespace
} // namespace qor::test
