// The DevTools pipe against a browser that misbehaves: a stand-in program (hostile-browser.py)
// speaks the pipe and floods it, sends a message that never ends, answers with fields of the
// wrong kind and offers downloads whose names lead out of their folder.

#include "browser/AgentSession.h"
#include "browser/DevToolsPipe.h"
#include "browser/EngineFields.h"
#include "browser/tests/BrowserFixture.h"
#include "guitesting/TestSupport.h"
#include "mail/StagingFolders.h"

#include <QSignalSpy>

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

extern char** environ;

namespace qor::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string hostileBrowser = QOR_HOSTILE_BROWSER;

std::vector<std::string> environment() {
    std::vector<std::string> out;
    for (char** variable = environ; variable && *variable; ++variable) out.emplace_back(*variable);
    return out;
}

// The report file's text once it holds `wanted`, without running the event loop meanwhile.
std::string reportOnceItSays(const fs::path& file, const std::string& wanted) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::string text;
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(file);
        text.assign(std::istreambuf_iterator<char>(in), {});
        if (text.find(wanted) != std::string::npos) return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "the browser's report never said " << wanted << "; it said: " << text;
    return text;
}

struct Answer {
    bool came = false;
    json result;
    std::string error;
};

DevToolsPipe::Reply into(Answer& answer) {
    return [&answer](const json& result, const std::string& error) { answer = {true, result, error}; };
}

TEST(DevToolsPipe, AFloodIsReadOffTheWindowsThreadAndWaitsInTheBrowserPastTheLimit) {
    const fs::path report = fs::path(BrowserFixture::shared().root()).parent_path() / "flood-report";
    fs::remove(report);
    DevToolsPipe::Limits limits;
    limits.message = 2u << 20;
    limits.waiting = 4u << 20;
    DevToolsPipe pipe(limits);
    int flooded = 0;
    QObject::connect(&pipe, &DevToolsPipe::event, [&](const QString& method, const json& params, const QString&) {
        if (method == "Test.flood" && engine::text(params, "pad").size() == (1u << 20)) ++flooded;
    });
    pipe.start(hostileBrowser,
               {"--scenario=flood", "--report=" + report.string(), "--count=64", "--size=" + std::to_string(1u << 20)},
               environment());
    // The window's thread runs no event loop here: whatever the browser got rid of, the pipe's own
    // thread read.
    const std::string blocked = reportOnceItSays(report, "blocked");
    const std::int64_t written = std::stoll(blocked.substr(blocked.find(' ') + 1));
    EXPECT_GE(written, std::int64_t(3) << 20) << "read on the window's thread: only the pipe's buffer was taken";
    EXPECT_LE(written, std::int64_t(9) << 20) << "read past the limit of what may wait";
    EXPECT_TRUE(eventually([&] { return flooded == 64; }, 60000)) << flooded << " of 64 events came";
    reportOnceItSays(report, "done");
    pipe.close();
}

TEST(DevToolsPipe, AMessageLongerThanTheLimitStopsTheBrowserWithASentence) {
    app();
    DevToolsPipe::Limits limits;
    limits.message = 1u << 20;
    DevToolsPipe pipe(limits);
    QSignalSpy ended(&pipe, &DevToolsPipe::ended);
    Answer answer;
    pipe.start(hostileBrowser, {"--scenario=oversize", "--size=" + std::to_string(3u << 20)}, environment());
    pipe.send("Test.good", json::object(), {}, into(answer));
    ASSERT_TRUE(eventually([&] { return !ended.isEmpty(); }, 60000)) << "the pipe went on reading the message";
    EXPECT_EQ(pipe.failure(), "The browser sent a message longer than 1 MiB, so it was stopped.");
    EXPECT_FALSE(pipe.running());
    EXPECT_TRUE(answer.came);
    EXPECT_EQ(answer.error, "The browser ended");
}

TEST(DevToolsPipe, MessagesOfTheWrongShapeAreDroppedWithASentenceAndThePipeGoesOn) {
    app();
    // Every command of a pipe waits as long for its answer: the two that expire do so on a pipe of
    // their own with a short limit, while the answered ones keep one long enough for a loaded
    // machine.
    DevToolsPipe::Limits shortLimits;
    shortLimits.answer = std::chrono::seconds(1);
    DevToolsPipe silent(shortLimits);
    silent.start(hostileBrowser, {"--scenario=answers"}, environment());
    DevToolsPipe pipe;
    QStringList unreadable;
    QObject::connect(&pipe, &DevToolsPipe::unreadable, [&](const QString& what) { unreadable << what; });
    // A receiver that takes a field for what it should be: its throw stays out of the event loop.
    QObject::connect(&pipe, &DevToolsPipe::event, [](const QString& method, const json& params, const QString&) {
        if (method == "Test.fields") (void)params.at("number").get<int>();
    });
    pipe.start(hostileBrowser, {"--scenario=answers"}, environment());

    struct Case {
        const char* method;
        std::optional<std::string> error;
        DevToolsPipe* on;
    };
    const Case cases[] = {
        {"Test.good", std::nullopt, &pipe},
        {"Test.errorText", "The browser refused the command", &pipe},
        {"Test.errorNumber", "The browser refused the command", &pipe},
        {"Test.resultArray", "The browser's answer couldn't be read", &pipe},
        {"Test.stringId", "The browser didn't answer in time", &silent},
        {"Test.never", "The browser didn't answer in time", &silent},
        {"Test.event", std::nullopt, &pipe},
        // Answers that can't be read still name their command, which fails at once.
        {"Test.wideAnswer", "The browser's answer couldn't be read", &pipe},
        {"Test.deepAnswer", "The browser's answer couldn't be read", &pipe},
        {"Test.brokenAnswer", "The browser's answer couldn't be read", &pipe},
    };
    std::vector<Answer> answers(std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        cases[i].on->send(cases[i].method, json::object(), {}, into(answers[i]));
    ASSERT_TRUE(
        eventually([&] { return std::ranges::all_of(answers, [](const Answer& a) { return a.came; }); }, 90000));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].method);
        EXPECT_EQ(answers[i].error, cases[i].error.value_or(""));
    }
    EXPECT_EQ(answers[0].result.value("method", ""), "Test.good");
    EXPECT_TRUE(silent.running()) << "a command that expired stopped the browser";
    silent.close();

    const QStringList expected{
        "The browser sent a message that isn't a JSON object.",
        "The browser sent a message that is neither an answer nor an event.",
        "The browser sent the event Test.x without its fields.",
        "The browser sent a message whose session isn't a text.",
        "The browser sent an answer without a command number.",
        "The browser sent the event Test.fields with a field of the wrong kind.",
    };
    for (const QString& text : expected) EXPECT_TRUE(unreadable.contains(text)) << text.toStdString();
    // "not json", "[1,2]", the method that isn't UTF-8 and the answer cut short are no JSON object.
    EXPECT_EQ(unreadable.count("The browser sent a message that isn't a JSON object."), 4)
        << unreadable.join("\n").toStdString();
    EXPECT_TRUE(unreadable.contains("The browser sent a message that holds more than 262144 values."));
    EXPECT_TRUE(unreadable.contains("The browser sent a message that nests deeper than 64 levels."));

    Answer after;
    pipe.send("Test.good", json::object(), {}, into(after));
    ASSERT_TRUE(eventually([&] { return after.came; }, 60000));
    EXPECT_EQ(after.error, "");
    EXPECT_TRUE(pipe.running());
    pipe.close();
}

// A message is read into a tree only within what its kind may hold: one nested too deep or holding
// too many values for an answer, or an event larger than an event may be, is dropped with a
// sentence before it is read, and a long answer of few values still comes.
TEST(DevToolsPipe, AMessageIsHeldToItsShapeBeforeItIsRead) {
    app();
    DevToolsPipe pipe;
    QStringList unreadable;
    QStringList events;
    QObject::connect(&pipe, &DevToolsPipe::unreadable, [&](const QString& what) { unreadable << what; });
    QObject::connect(&pipe, &DevToolsPipe::event,
                     [&](const QString& method, const json&, const QString&) { events << method; });
    pipe.start(hostileBrowser, {"--scenario=shapes"}, environment());
    Answer answer;
    pipe.send("Test.good", json::object(), {}, into(answer));
    ASSERT_TRUE(eventually([&] { return answer.came && events.contains("Test.fine"); }, 60000))
        << "answered: " << answer.came << "; events: " << events.join(", ").toStdString();
    EXPECT_EQ(answer.error, "");
    EXPECT_EQ(answer.result.value("data", "").size(), std::size_t(6) << 20);
    EXPECT_EQ(events, QStringList{"Test.fine"});
    const QStringList expected{
        "The browser sent a message that nests deeper than 64 levels.",
        "The browser sent the event Test.wide larger than an event may be.",
        "The browser sent the event Test.long larger than an event may be.",
        "The browser sent a message that holds more than 262144 values.",
    };
    EXPECT_EQ(unreadable, expected);
    EXPECT_TRUE(pipe.running());
    pipe.close();
}

TEST(DevToolsPipe, ASessionTakesOnlyDownloadsNamedAsTheBrowserNamesThemAndReadsNoWrongField) {
    // The application and the run's own data folder, also when this test runs alone.
    BrowserFixture::shared();
    SessionProbe probe;
    BrowserLaunch launch;
    launch.program = hostileBrowser;
    launch.sandbox = false;
    launch.extraArguments = {"--scenario=session"};
    auto session =
        std::make_unique<AgentSession>("Hostile Bank", std::nullopt, QUrl("https://x.invalid/"), probe.hooks(), launch);
    const auto refused = [&] {
        return std::ranges::count_if(session->steps, [](const TriggerStep& step) {
            return step.kind == TriggerStep::Kind::failed &&
                   step.result == "Download failed: the browser named it in a form this version doesn't take.";
        });
    };
    ASSERT_TRUE(eventually([&] { return refused() == 3 && probe.imported.size() == 1; }, 60000))
        << refused() << " downloads refused, " << probe.imported.size() << " imported";
    EXPECT_EQ(probe.imported.front().filename(), "statement.pdf");
    // The file the names led to is where the browser put it, not taken in.
    EXPECT_TRUE(fs::exists(browserDownloadsFolder() / "planted.pdf"));
    fs::remove(browserDownloadsFolder() / "planted.pdf");
    session.reset();
}

// The browser's TMPDIR as the pipe started it; empty when it can't be read.
fs::path scratchOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    for (std::string variable; std::getline(in, variable, '\0');)
        if (variable.starts_with("TMPDIR=")) return variable.substr(7);
    return {};
}

// The browser makes its single-instance socket in a folder of its own in its temporary folder,
// and leaves it there whenever it is stopped before it tidies up: the pipe gives it a folder that
// goes with the browser, however the browser ended.
TEST(DevToolsPipe, TheBrowsersScratchFolderGoesWithTheBrowser) {
    app();
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed" : "closed");
        DevToolsPipe pipe;
        QSignalSpy ended(&pipe, &DevToolsPipe::ended);
        pipe.start(hostileBrowser, {"--scenario=answers"}, environment());
        // Until the browser's program has started, its process shows the environment it was forked with.
        fs::path scratch;
        ASSERT_TRUE(eventually(
            [&] {
                scratch = scratchOf(pipe.pid());
                return !scratch.empty() && scratch != fs::temp_directory_path();
            },
            60000))
            << "the browser got no temporary folder of its own: " << scratch;
        EXPECT_EQ(fs::status(scratch).permissions() & fs::perms::all, fs::perms::owner_all);
        // What the browser leaves there when it is stopped.
        fs::create_directory(scratch / "org.chromium.Chromium.left");
        std::ofstream(scratch / "org.chromium.Chromium.left" / "SingletonCookie") << "1";
        if (killed) {
            ::kill(pipe.pid(), SIGKILL);
            ASSERT_TRUE(eventually([&] { return !ended.isEmpty(); }, 60000)) << "the pipe never saw the browser end";
        }
        pipe.close();
        EXPECT_FALSE(fs::exists(scratch)) << scratch;
    }
}

} // namespace
} // namespace qor::test
