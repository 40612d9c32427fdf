/*
 * Drives sessions of a launched browser against the fixture's local pages and checks what they
 * record and what a site's profile leaves on disk. A typical test opens a session with open or
 * openFront, acts on it with clickOn, load or go, then polls with eventually until the session's
 * steps, its fields or the probe show the outcome. Where nothing should happen, tests usually call
 * heardAll before they look. The fixture's data folder and keyring outlive a single test, so tests
 * discard the files they imported, forget sign-ins they depend on and start the keyring again
 * after stopping it.
 */
#include "browser/AgentSession.h"
#include "browser/PageScripts.h"
#include "browser/SessionOpening.h"
#include "browser/SiteProfiles.h"
#include "browser/tests/BrowserFixture.h"

#include "mail/StagingFolders.h"

#include <QTest>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>

namespace qor::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Kind = TriggerStep::Kind;

// Returns the earliest match, and compares the result by its beginning, so an empty text matches
// the first step of that kind. The pointer leads into session.steps: use it before the list
// changes.
const TriggerStep* findStep(const AgentSession& session, Kind kind, const std::string& result) {
    for (const TriggerStep& step : session.steps)
        if (step.kind == kind && step.result.starts_with(result)) return &step;
    return nullptr;
}

::testing::AssertionResult waitForStep(const AgentSession& session, Kind kind, const std::string& result) {
    // Steps recorded before the call count too. After a reload of the same page the old step would
    // satisfy this at once, which is why such tests use waitForPage instead.
    if (eventually([&] { return findStep(session, kind, result) != nullptr; })) return ::testing::AssertionSuccess();
    // A timeout lists what was recorded instead, in order, so the log shows whether the page
    // failed, went elsewhere or never answered.
    auto failure = ::testing::AssertionFailure() << "no step \"" << result << "\" among:";
    for (const TriggerStep& step : session.steps) failure << " [" << step.detail << ": " << step.result << "]";
    return failure << " at " << session.address.toStdString();
}

// Returns without waiting for the page. The session keeps a plain pointer to the runner, so tests
// declare probe and runner before the session: locals are destroyed in reverse order, and the
// session goes first.
std::unique_ptr<AgentSession> open(const QUrl& start, SessionProbe& probe, SessionRunner* runner = nullptr) {
    auto session = std::make_unique<AgentSession>("Fixture Bank", std::nullopt, start, probe.hooks(),
                                                  BrowserFixture::shared().launch());
    session->runner = runner;
    return session;
}

// A session on the site's front page, once it has loaded.
std::unique_ptr<AgentSession> openFront(SessionProbe& probe, SessionRunner* runner = nullptr) {
    auto session = open(BrowserFixture::shared().url("localhost", "/index.html"), probe, runner);
    // EXPECT, because ASSERT returns nothing and can't stand in a function that returns a value. A
    // front page that didn't load is recorded as a failure, and the session is still handed back.
    EXPECT_TRUE(waitForStep(*session, Kind::navigation, "Fixture Bank"));
    return session;
}

TEST(AgentSession, LoadsTheStartPageAndFollowsIt) {
    const auto& site = BrowserFixture::shared();
    SessionProbe probe;
    auto session = openFront(probe);
    const TriggerStep& step = *findStep(*session, Kind::navigation, "Fixture Bank");
    // The step's detail holds just host and path, without the scheme, while the session's address
    // is the full URL.
    EXPECT_EQ(step.detail, "localhost/index.html");
    EXPECT_EQ(session->address, site.url("localhost", "/index.html").toString());
    EXPECT_FALSE(session->canGoBack);
    EXPECT_TRUE(session->secure);
    EXPECT_FALSE(session->loadError.has_value());
}

TEST(AgentSession, APageAboutToGoIsToldBeforeItsLoadStarts) {
    const auto& site = BrowserFixture::shared();
    SessionProbe probe;
    auto session = openFront(probe);
    // The address alone isn't enough: it may already end in the path while the page is still
    // loading, or while a further navigation has been told but not begun.
    const auto settled = [&](const std::string& path) {
        return eventually([&] {
            return session->address.endsWith(QString::fromStdString(path)) && !session->loading &&
                   !session->navigationPending();
        });
    };
    session->load(site.url("localhost", "/next1.html"));
    // Read straight after load, before the event loop runs again, so load itself must have marked
    // the navigation as pending.
    EXPECT_TRUE(session->navigationPending());
    ASSERT_TRUE(settled("/next1.html"));

    // A click's navigation, or its download, is told before the script that clicked answers;
    // a move within the page is over by then.
    const struct {
        // The row decides what to expect: next1 leads to another page, next3 starts a download and
        // so keeps its address, and the recorder link moves to a fragment of the same page, with
        // nothing left pending.
        const char* page;
        const char* path;
        bool pending;
    } clicks[] = {{"/next1.html", "/next2.html", true},
                  {"/next3.html", "/next3.html", true},
                  {"/recorder.html", "/recorder.html#statements", false}};
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.page);
        // The first row finds next1.html already open from the load above. The later rows load
        // their page first and let it settle, so that nothing of that load is mistaken for the
        // click's.
        if (!session->address.endsWith(c.page)) {
            session->load(site.url("localhost", c.page));
            ASSERT_TRUE(settled(c.page));
        }
        // Empty until the script answers, which keeps "no answer yet" apart from an answer of
        // false.
        std::optional<bool> pending;
        // The state is read inside the callback, at the moment the answer arrives. Read after the
        // wait below, it might already have changed, as the event loop has run on.
        session->evaluate("document.querySelector('a').click(); return 'ok';", json::object(),
                          [&](const json&) { pending = session->loading || session->navigationPending(); });
        ASSERT_TRUE(eventually([&] { return pending.has_value(); }));
        EXPECT_EQ(*pending, c.pending);
        // Settling matters for the download as well: no new page loads, yet the pending mark must
        // be taken back.
        EXPECT_TRUE(settled(c.path)) << session->address.toStdString();
    }
    // The file from next3.html may arrive after the loop has moved on, so it is awaited here and
    // then removed, as a later test expects no staged files.
    ASSERT_TRUE(eventually([&] { return probe.imported.size() == 1; }));
    discardStagedFiles(probe.imported);
}

// Every file staged for the session's downloads, partial ones included.
std::vector<fs::path> stagedFiles() {
    std::vector<fs::path> files;
    std::error_code error;
    const fs::path root = BrowserFixture::shared().dataHome();
    // The error_code overloads don't throw: a missing root or a folder that can't be read ends the
    // walk, and the files found so far are returned.
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        const std::string path = it->path().string();
        if (it->is_regular_file() && path.find("Browser Downloads") != std::string::npos) files.push_back(it->path());
    }
    return files;
}

TEST(AgentSession, FilesEachDownloadByWhatItHolds) {
    struct Case {
        const char* link;
        const char* name;
        const char* result;
        bool imported;
    };
    // An inline PDF still becomes a download; a page served as a PDF never reaches the library.
    const Case cases[] = {
        {"#pdf", "statement.pdf", "Sent to the library from localhost/statement.pdf", true},
        {"#attached", "statement.pdf", "Sent to the library from localhost/attached.pdf", true},
        {"#fake", "fake.pdf", "Not imported: the file isn't a PDF", false},
        {"#csv", "small.csv", "Opened the bank import", false},
    };
    // A fresh session and probe for each row, so that a count of one and the last step belong to
    // this row's download.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        SessionProbe probe;
        auto session = openFront(probe);
        clickOn(*session, c.link);
        // The count rises for a file that arrived whole, even one refused for its content like
        // fake.pdf. A download stopped at the size limit leaves it at zero.
        ASSERT_TRUE(eventually([&] { return session->downloadCount == 1; }));
        const TriggerStep& step = session->steps.back();
        EXPECT_EQ(step.kind, Kind::download);
        // Detail is the file's name, while the result may name the address it came from. For
        // #attached they differ: statement.pdf against localhost/attached.pdf.
        EXPECT_EQ(step.detail, c.name);
        EXPECT_EQ(step.result, c.result);
        EXPECT_EQ(probe.keepAsked, 0) << "a click on the same site needs no question";
        // ASSERT, since the lines below index the first import.
        ASSERT_EQ(probe.imported.size(), c.imported ? 1u : 0u);
        if (c.imported) {
            EXPECT_TRUE(agentrules::isPDFFile(probe.imported[0]));
            // The hash in the step must be that of the staged file itself, so the record can be
            // matched with what the library received.
            EXPECT_EQ(step.sha256, agentrules::fileSHA256Hex(probe.imported[0]));
            discardStagedFiles(probe.imported);
        }
    }
    // The test discarded just the imported PDFs. The refused file and the CSV must have been
    // removed from staging by the session.
    EXPECT_TRUE(stagedFiles().empty());
}

TEST(AgentSession, BankFileOpensTheImportWithItsBytes) {
    SessionProbe probe;
    auto session = openFront(probe);
    clickOn(*session, "#csv");
    ASSERT_TRUE(eventually([&] { return session->csv.has_value(); }));
    EXPECT_EQ(session->csv->first, "small.csv");
    // The bytes come through unchanged, with the UTF-8 letters and the final line end in place.
    EXPECT_EQ(session->csv->second.toStdString(), "Date,Amount,Payee\n2026-12-01,-12.50,Bäckerei Müller\n");
}

TEST(AgentSession, StopsAFileWithoutLengthOnceItPassesTheLimit) {
    SessionProbe probe;
    auto session = openFront(probe);
    clickOn(*session, "#big");
    ASSERT_TRUE(waitForStep(*session, Kind::download, "Not imported: the file is over 20 MB"));
    EXPECT_EQ(session->steps.back().detail, "big.csv");
    // The partial file goes, and the cancelled download is no failure of its own.
    EXPECT_TRUE(eventually([] { return stagedFiles().empty(); }));
    heardAll(*session);
    // Looked for after heardAll, so that a late report of the cancelled download would have been
    // seen.
    EXPECT_EQ(findStep(*session, Kind::failed, ""), nullptr);
    EXPECT_EQ(session->downloadCount, 0);
    EXPECT_FALSE(session->csv.has_value());
}

TEST(AgentSession, NewWindowsOpenInTheSessionsOwnPage) {
    const auto& site = BrowserFixture::shared();
    for (const char* opener : {"#open", "#popup"}) {
        SCOPED_TRACE(opener);
        SessionProbe probe;
        auto session = openFront(probe);
        clickOn(*session, opener);
        ASSERT_TRUE(waitForStep(*session, Kind::navigation, "Target"));
        EXPECT_EQ(session->address, site.url("localhost", "/target.html").toString());
        // The right address doesn't prove that no second window stayed open, so the browser's own
        // target list is counted. It is asked afresh in each round until a single page is left.
        EXPECT_TRUE(eventually([&] {
            int pages = 0;
            const json targets = call(*session, "Target.getTargets");
            for (const json& target : targets.value("targetInfos", json::array()))
                pages += target.value("type", std::string()) == "page";
            return pages == 1;
        }));
    }
}

TEST(AgentSession, BlankWindowGetsNothing) {
    const auto& site = BrowserFixture::shared();
    SessionProbe probe;
    auto session = openFront(probe);
    const std::size_t before = session->steps.size();
    clickOn(*session, "#blank");
    heardAll(*session);
    // Neither a step nor a new address: the click on a blank window leaves the session as it was.
    EXPECT_EQ(session->steps.size(), before);
    EXPECT_EQ(session->address, site.url("localhost", "/index.html").toString());
}

TEST(AgentSession, PageDialogsAskThePersonOrAreAnsweredForTheRun) {
    struct Case {
        SessionRunner::Phase phase;
        const char* button;
        bool answer;
        const char* title;
        std::size_t asked;
        // The step the session must record by itself. It is set just for the running phase, where
        // nobody is asked and the dialog's text becomes the step's result.
        std::optional<std::pair<Kind, std::string>> step;
    };
    using Phase = SessionRunner::Phase;
    const Case cases[] = {
        {Phase::idle, "#alert", true, "alerted", 1, std::nullopt},
        {Phase::idle, "#confirm", true, "yes", 1, std::nullopt},
        {Phase::recording, "#confirm", false, "no", 1, std::nullopt},
        {Phase::running, "#alert", true, "alerted", 0, std::pair{Kind::navigation, "Your session ends soon"}},
        {Phase::running, "#confirm", true, "no", 0, std::pair{Kind::handoff, "Leave the page?"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " " + std::to_string(static_cast<int>(c.phase)));
        SessionProbe probe;
        // For the confirm in the running phase this is true while the page must still get "no",
        // which shows that the probe's answer wasn't used.
        probe.dialogAnswer = c.answer;
        PhaseRunner runner;
        runner.list.hosts = {"localhost"};
        auto session = openFront(probe, &runner);
        // The phase changes after the front page has loaded, so the row tests the dialog alone and
        // not the load.
        runner.current = c.phase;
        clickOn(*session, c.button);
        // The page writes the outcome into its title, so this also proves that the dialog was
        // closed and its script went on.
        ASSERT_TRUE(eventually([&] { return pageValue(*session, "document.title") == c.title; }));
        ASSERT_EQ(probe.dialogs.size(), c.asked);
        if (c.asked) {
            EXPECT_EQ(probe.dialogs[0].first, "localhost");
        }
        if (c.step) {
            const TriggerStep& step = session->steps.back();
            EXPECT_EQ(step.kind, c.step->first);
            EXPECT_EQ(step.result, c.step->second);
        }
    }
}

TEST(AgentSession, WhileRunningOnlyApprovedSitesLoadOrSendFiles) {
    const auto& site = BrowserFixture::shared();
    SessionProbe probe;
    PhaseRunner runner;
    // The fixture serves the same pages under localhost and 127.0.0.1. Approving one name makes
    // the other a foreign site.
    runner.list.hosts = {"localhost"};
    auto session = open(site.url("localhost", "/frames.html"), probe, &runner);
    ASSERT_TRUE(waitForStep(*session, Kind::navigation, "Frames"));
    // Idle, a frame of another site may send a file; the person is asked whether to keep it.
    ASSERT_TRUE(eventually([&] { return session->downloadCount == 1; }));
    EXPECT_EQ(probe.keepAsked, 1);
    discardStagedFiles(probe.imported);
    // The files are gone from disk, so the probe must not go on listing them.
    probe.imported.clear();

    runner.current = SessionRunner::Phase::running;
    session->reload();
    // A step named "Frames" is already there from the first load, so the reloaded page itself is
    // awaited.
    ASSERT_TRUE(waitForPage(*session, "Frames"));
    // The other site's page still shows in its frame; its file does not arrive.
    EXPECT_TRUE(eventually(
        [&] { return pageValue(*session, "document.getElementById('page').contentWindow.length === 0") == true; }));
    heardAll(*session);
    // Still the one file from the idle phase. The frame's second file was refused, and the empty
    // list below shows that the runner isn't told of it as a blocked page.
    EXPECT_EQ(session->downloadCount, 1);
    EXPECT_TRUE(runner.blocked.empty());

    // The main frame may not leave the approved sites: the runner hears of it and nothing loads.
    session->address = site.url("127.0.0.1", "/index.html").toString();
    // True means that the address can be loaded, not that it is approved. The refusal follows
    // later and reaches the runner.
    ASSERT_TRUE(session->go());
    ASSERT_TRUE(eventually([&] { return !runner.blocked.empty(); }));
    EXPECT_EQ(runner.blocked[0], site.url("127.0.0.1", "/index.html"));
    heardAll(*session);
    // A blocked navigation is no load failure: it leaves neither a failed step nor an error to
    // show.
    EXPECT_EQ(findStep(*session, Kind::failed, ""), nullptr);
    EXPECT_FALSE(session->loadError.has_value());
}

TEST(AgentSession, LoadFailureIsShownAnnouncedAndClearedByTheNextLoad) {
    const auto& site = BrowserFixture::shared();
    SessionProbe probe;
    // Browsers refuse port 1 as a restricted port, so the load fails the same way on each machine,
    // whatever may listen there.
    auto session = open(QUrl("https://localhost:1/"), probe);
    QStringList announced;
    // Connected before the first wait, so that the announcement of the first failure is caught.
    QObject::connect(session.get(), &AgentSession::announce, [&](const QString& text) { announced << text; });
    ASSERT_TRUE(eventually([&] { return session->loadError.has_value(); }));
    EXPECT_EQ(*session->loadError, "Not allowed to use restricted network port.");
    EXPECT_EQ(announced, QStringList{"The page didn't load. Not allowed to use restricted network port."});
    EXPECT_EQ(session->steps.back().kind, Kind::failed);
    EXPECT_EQ(session->steps.back().detail, "localhost");
    // The browser tries the address once more by itself; it is told once.
    const auto failures = [&] {
        return std::count_if(session->steps.begin(), session->steps.end(),
                             [](const TriggerStep& step) { return step.kind == Kind::failed; });
    };
    // Expected to time out: the full three seconds pass without a second failed step.
    EXPECT_FALSE(eventually([&] { return failures() > 1; }, 3000));
    EXPECT_EQ(announced.size(), 1);
    // Try Again that fails again is told again.
    session->reload();
    // The steps are kept across loads, so the repeated failure brings the count from one to two.
    EXPECT_TRUE(eventually([&] { return failures() == 2; }));
    session->address = site.url("localhost", "/index.html").toString();
    ASSERT_TRUE(session->go());
    ASSERT_TRUE(waitForPage(*session, "Fixture Bank"));
    // Cleared by a load that succeeded, so the old error doesn't stay over a good page.
    EXPECT_FALSE(session->loadError.has_value());
}

TEST(AgentSession, RefusesAnAddressItCannotLoad) {
    SessionProbe probe;
    auto session = open(BrowserFixture::shared().url("localhost", "/target.html"), probe);
    ASSERT_TRUE(waitForStep(*session, Kind::navigation, "Target"));
    const std::size_t before = session->steps.size();
    // A space inside, a scheme that isn't for web pages, a single word without a dot: go answers
    // false at once for each.
    for (const char* typed : {"bank example.com", "ftp://bank.example.com", "intranet", ""}) {
        session->address = typed;
        EXPECT_FALSE(session->go()) << typed;
    }
    heardAll(*session);
    EXPECT_EQ(session->steps.size(), before);
}

// Waits (a minute at most) for the process to end, without running the event loop: nobody hears
// of it. Its threads close its descriptors as they end, the last one before the count drops to one.
bool endsUnheard(pid_t pid) {
    // The steady clock, so that a change of the system time can't cut the wait short or stretch
    // it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(browserPatience);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        const std::string text{std::istreambuf_iterator<char>(status), {}};
        // No text means that the process has been collected and its entry in /proc is gone. State
        // Z is a process that has ended but whose parent hasn't collected it yet.
        if (text.empty() ||
            (text.find("\nState:\tZ") != std::string::npos && text.find("\nThreads:\t1\n") != std::string::npos))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST(AgentSession, ABrowserThatDiedFailsTheNextCommandAndTheRun) {
    SessionProbe probe;
    PhaseRunner runner;
    auto session = openFront(probe, &runner);
    runner.current = SessionRunner::Phase::running;
    const pid_t browser = session->browserProcess();
    // The negative number sends the signal to the whole process group, so the browser's helpers in
    // it die too. It works because the browser leads a group numbered like its own process.
    ASSERT_EQ(::kill(-browser, SIGKILL), 0);
    ASSERT_TRUE(endsUnheard(browser));
    // The write meets a pipe that nobody reads any more. GLib ignores SIGPIPE in the whole process
    // once the keyring has been asked (as here); a process that never asked it gets the signal.
    struct sigaction quiet {};
    struct sigaction fatal {};
    fatal.sa_handler = SIG_DFL;
    // Puts back the default action, which ends the process, and keeps the former one in quiet. A
    // command that let the signal through would take the whole test program down.
    ASSERT_EQ(::sigaction(SIGPIPE, &fatal, &quiet), 0);
    std::optional<std::string> error;
    session->command("Runtime.evaluate", {{"expression", "1"}},
                     [&](const json&, const std::string& message) { error = message; });
    ::sigaction(SIGPIPE, &quiet, nullptr);
    // Checked without a wait: the callback has to run before command returns, while the error is
    // still the failed write's.
    EXPECT_EQ(error, "The browser ended");
    EXPECT_TRUE(waitForStep(*session, Kind::failed, "The page stopped working"));
    EXPECT_EQ(runner.current, SessionRunner::Phase::failed);
    // Nothing more reaches the browser, and the session closes without waiting on it.
    error.reset();
    session->command("Runtime.evaluate", {{"expression", "1"}},
                     [&](const json&, const std::string& message) { error = message; });
    // A different message from the first: the session now knows that the browser is gone and
    // answers without trying to write.
    EXPECT_EQ(error, "The browser isn't running");
    session.reset();
}

// Asks the browser's cookie store and not the open page, so a cookie counts whichever site set it.
// That lets a test look from a page other than the one that signed in.
bool holdsSignIn(AgentSession& session) {
    const json cookies = call(session, "Storage.getCookies");
    for (const json& cookie : cookies.value("cookies", json::array()))
        if (cookie.value("name", std::string()) == "qorsignin") return true;
    return false;
}

// A file that can't be opened reads as empty and holds nothing, so callers can poll for one that
// the browser has yet to write.
bool fileHolds(const fs::path& file, const std::string& text) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    return bytes.find(text) != std::string::npos;
}

// Whether any file below the folder holds the text as it is.
bool anyFileHolds(const fs::path& folder, const std::string& text) {
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file() && fileHolds(it->path(), text)) return true;
    return false;
}

// A session signed in through a form page as a person does: the name and password typed, then
// Sign in pressed.
std::unique_ptr<AgentSession> signInThrough(const QUrl& form, SessionProbe& probe, const std::string& user,
                                            const std::string& password) {
    auto session = open(form, probe);
    EXPECT_TRUE(waitForStep(*session, Kind::navigation, "Online banking"));
    // The click puts the focus in the field, and insertText types into whatever has the focus, so
    // the two calls must stay in this order for each field.
    for (const auto& [field, text] : {std::pair{"#user", user}, std::pair{"#pw", password}}) {
        clickOn(*session, field);
        call(*session, "Input.insertText", {{"text", text}});
    }
    clickOn(*session, "#go");
    EXPECT_TRUE(waitForStep(*session, Kind::navigation, "Signed in"));
    return session;
}

TEST(SiteProfiles, SignInsStayWithTheirSiteUntilForgotten) {
    const auto& site = BrowserFixture::shared();
    // Profiles outlast their session, so one left by an earlier test could otherwise bring its
    // cookie along.
    forgetSiteSignIns();
    fs::path profile;
    {
        SessionProbe probe;
        auto session = open(site.url("localhost", "/setcookie"), probe);
        ASSERT_TRUE(waitForStep(*session, Kind::navigation, "Signed in"));
        ASSERT_TRUE(holdsSignIn(*session));
        // Copied while the session lives, as the files are examined after it has closed.
        profile = session->profile();
        // A browser that closes writes its cookies to their file (one left running does within
        // half a minute). It is let close at its own pace: the session's close would kill one that
        // takes longer than it is given on a busy machine, and the cookie with it.
        session->browserCommand("Browser.close", json::object());
        EXPECT_TRUE(
            eventually([&] { return fileHolds(profile / "Default" / "Cookies", "qorsignin"); }, 2 * browserPatience))
            << "the sign-in never reached the profile's cookie file";
    }
    // Mode 0700: the owner may read, write and enter, and no other account has rights on the
    // folder.
    EXPECT_EQ(fs::status(profile).permissions() & fs::perms::all, fs::perms::owner_all);
    // The browser keeps its cookies sealed under the key it keeps in the keyring.
    EXPECT_FALSE(anyFileHolds(profile, "kept-signin-9731"));
    // "v11" marks the keyring's key; "v10" would be the browser's fixed fallback key.
    EXPECT_TRUE(fileHolds(profile / "Default" / "Cookies", "v11"));
    EXPECT_FALSE(fileHolds(profile / "Default" / "Cookies", "v10"));

    struct Case {
        const char* host;
        bool shared;
    };
    const Case cases[] = {{"localhost", true},
                          {"www.localhost", true},
                          {"WWW.LocalHost", true},
                          {"other.localhost", false},
                          {"127.0.0.1", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        SessionProbe probe;
        auto session = open(site.url(c.host, "/target.html"), probe);
        ASSERT_TRUE(waitForStep(*session, Kind::navigation, "Target"));
        EXPECT_EQ(holdsSignIn(*session), c.shared);
        // Both directions are checked: the same folder where the sign-in is shared, another one
        // where it isn't.
        EXPECT_EQ(session->profile() == profile, c.shared);
    }

    forgetSiteSignIns();
    EXPECT_TRUE(SiteProfiles::identifiers().empty());
    SessionProbe probe;
    auto session = open(site.url("localhost", "/target.html"), probe);
    ASSERT_TRUE(waitForStep(*session, Kind::navigation, "Target"));
    // The same host as at the start, now in a new profile: forgetting took the cookie along with
    // the folder.
    EXPECT_FALSE(holdsSignIn(*session));
}

TEST(SiteProfiles, SigningInLeavesNoPasswordInTheSitesProfile) {
    const auto& site = BrowserFixture::shared();
    fs::path profile;
    {
        SessionProbe probe;
        auto session = signInThrough(site.url("localhost", "/login.html"), probe, "zoe-quill-4417", "hunter2-bramble");
        profile = session->profile();
    }
    // As the browser left them: neither offered to keep a password nor filled one in.
    std::ifstream in(profile / "Default" / "Preferences");
    // Parsing without exceptions turns a missing or broken file into a value that is no object,
    // which the next line reports.
    const json preferences = json::parse(in, nullptr, false);
    ASSERT_TRUE(preferences.is_object());
    // The fallback is the unwanted value, so a setting missing from the file fails the check just
    // as one left on does.
    EXPECT_EQ(preferences.value("credentials_enable_service", true), false);
    EXPECT_EQ(preferences.value("credentials_enable_autosignin", true), false);
    EXPECT_EQ(preferences.value("autofill", json::object()).value("profile_enabled", true), false);
    EXPECT_EQ(preferences.value("autofill", json::object()).value("credit_card_enabled", true), false);
    EXPECT_FALSE(anyFileHolds(profile, "hunter2-bramble"));
    EXPECT_FALSE(anyFileHolds(profile, "zoe-quill-4417")) << "the name typed into the form was kept";
}

TEST(SiteProfiles, TheProfileKeepsNoPageAddressNorSessionOnceClosed) {
    const auto& site = BrowserFixture::shared();
    fs::path profile;
    {
        SessionProbe probe;
        auto session =
            signInThrough(site.url("pages.localhost", "/getlogin.html"), probe, "zoe-quill-5521", "thistle-8830");
        // Proves the premise: the form put the password into the address. Without this, not
        // finding it on disk later would show nothing.
        ASSERT_TRUE(session->address.contains("thistle-8830")) << session->address.toStdString();
        // A statement downloaded from the page whose address holds the password.
        clickOn(*session, "#pdf");
        ASSERT_TRUE(eventually([&] { return probe.imported.size() == 1; }));
        discardStagedFiles(probe.imported);
        // Moves on to a second page, so the profile has had a visited address, a page title and a
        // download that it could have kept.
        session->load(site.url("pages.localhost", "/target.html"));
        ASSERT_TRUE(waitForStep(*session, Kind::navigation, "Target"));
        profile = session->profile();
    }
    for (const char* visited :
         {"thistle-8830", "zoe-quill-5521", "getlogin", "target.html", "statement.pdf", "Online banking"})
        EXPECT_FALSE(anyFileHolds(profile, visited)) << visited;
    // The absence of the names above isn't enough: history and saved sessions must be gone
    // altogether.
    EXPECT_FALSE(fs::exists(profile / "Default" / "History"));
    EXPECT_FALSE(fs::exists(profile / "Default" / "Sessions"));
}

TEST(AgentSession, AsTheAdministratorTheBrowserSaysWhyItWontStartWithItsSandbox) {
    // The reverse of the usual guard: the refusal occurs just for root, so other accounts skip the
    // test.
    if (::geteuid() != 0) GTEST_SKIP() << "a person's own account keeps the sandbox";
    BrowserLaunch launch = BrowserFixture::shared().launch();
    // Set on the test's own copy, so the launch settings of the other tests stay as they are.
    launch.sandbox = true;
    SessionProbe probe;
    QObject owner;
    // Empty until the callback runs. It notes whether a session came, not the session, which ends
    // with the callback's parameter.
    std::optional<std::pair<bool, QString>> answer;
    openAgentSession(
        &owner,
        {"Fixture Bank", std::nullopt, BrowserFixture::shared().url("localhost", "/target.html"), probe.hooks(),
         launch},
        [&](std::unique_ptr<AgentSession> session, QString error) { answer.emplace(session != nullptr, error); });
    ASSERT_TRUE(eventually([&] { return answer.has_value(); }, 60000));
    EXPECT_FALSE(answer->first);
    EXPECT_EQ(answer->second, QString::fromUtf8(rootSandboxMessage));
}

TEST(SiteProfiles, NoSiteOpensWithoutAKeyring) {
    auto& site = BrowserFixture::shared();
    SessionProbe probe;
    QObject owner;
    auto openNow = [&] {
        std::optional<std::pair<std::unique_ptr<AgentSession>, QString>> answer;
        openAgentSession(
            &owner, {"Fixture Bank", std::nullopt, site.url("localhost", "/target.html"), probe.hooks(), site.launch()},
            [&](std::unique_ptr<AgentSession> session, QString error) { answer.emplace(std::move(session), error); });
        EXPECT_TRUE(eventually([&] { return answer.has_value(); }));
        // If the answer never came, an empty pair is returned: the wait above has recorded the
        // failure, and the caller sees no session.
        return answer ? std::move(*answer) : std::pair<std::unique_ptr<AgentSession>, QString>{};
    };
    site.keyring().stop();
    const auto refused = openNow();
    // EXPECT in both checks, so that a failure here doesn't leave the test before the keyring is
    // started again for the tests that follow.
    EXPECT_EQ(refused.first, nullptr);
    EXPECT_EQ(refused.second, QString::fromUtf8(noKeyringMessage));
    site.keyring().start();
    auto opened = openNow();
    // ASSERT, because the next line uses the session. The refusal's text is printed if none came.
    ASSERT_NE(opened.first, nullptr) << opened.second.toStdString();
    EXPECT_TRUE(waitForStep(*opened.first, Kind::navigation, "Target"));
}

// The preferences file is the browser's: one nested deeper or holding more than it can have
// written is started afresh before it is read, where written out again it would run the stack out;
// one within the bounds keeps what it holds.
TEST(SiteProfiles, PreferencesTheBrowserCantHaveWrittenAreStartedAfresh) {
    // The process number in the name keeps test programs running side by side out of each other's
    // folder.
    const fs::path profile = fs::temp_directory_path() / ("qor-preferences-" + std::to_string(::getpid()));
    const fs::path file = profile / "Default" / "Preferences";
    fs::create_directories(file.parent_path());
    // nested(3) gives "[[[]]]". The object written around it adds one level, so a depth of
    // maxPreferencesDepth - 1 makes a file exactly as deep as the bound.
    const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    std::string wide = "[0";
    // One zero stands there already, so the loop starts at 1 and ends with maxPreferencesValues
    // zeros: a bound of 3 would give [0,0,0]. The "kept" text beside them takes the file past the
    // bound.
    for (std::size_t i = 1; i < SiteProfiles::maxPreferencesValues; ++i) wide += ",0";
    wide += "]";
    const struct {
        const char* what;
        std::string held;
        bool kept;
    } cases[] = {
        {"nested as deep as the browser reads", nested(SiteProfiles::maxPreferencesDepth - 1), true},
        {"values past the bound", wide, false},
        {"not JSON", "[", false},
        {"nested 200,000 deep", nested(200000), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The stream is a temporary that closes at the end of this statement, so the whole file is
        // written before keepOnlySignIns reads it.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << R"({"kept": "yes", "held": )" << c.held << "}";
        SiteProfiles::keepOnlySignIns(profile);
        std::ifstream in(file, std::ios::binary);
        const json written = json::parse(in, nullptr, false);
        ASSERT_TRUE(written.is_object());
        // "kept" survives when the file was read and added to, and is missing when it was started
        // afresh.
        EXPECT_EQ(written.contains("kept"), c.kept);
        // Required in both outcomes: a file started afresh still gets the settings that keep
        // passwords and history out.
        EXPECT_EQ(written.value("credentials_enable_service", true), false);
        EXPECT_EQ(written.value("history", json::object()).value("saving_disabled", false), true);
    }
    fs::remove_all(profile);
}

TEST(SiteProfiles, ForgettingOneSiteLeavesTheOthers) {
    const auto& site = BrowserFixture::shared();
    forgetSiteSignIns();
    // Each session closes at the end of its round and leaves its profile behind, so two sites are
    // there to choose from.
    for (const char* host : {"localhost", "other.localhost"}) {
        SessionProbe probe;
        auto session = open(site.url(host, "/setcookie"), probe);
        ASSERT_TRUE(waitForStep(*session, Kind::navigation, "Signed in"));
    }
    QObject owner;
    bool forgotten = false;
    forgetSignInsLater(&owner, "WWW.localhost", [&] { forgotten = true; });
    ASSERT_TRUE(eventually([&] { return forgotten; }));
    // Compares the whole list, so it shows both that localhost went and that other.localhost
    // stayed.
    ASSERT_EQ(SiteProfiles::identifiers(), std::vector{agentrules::siteDataStoreID("other.localhost")});
    // A site that has no profile is no error and takes nothing else with it.
    forgetSignIns("never.example.com");
    EXPECT_EQ(SiteProfiles::identifiers().size(), 1u);
    forgetSiteSignIns();
}

} // namespace
} // namespace qor::test
