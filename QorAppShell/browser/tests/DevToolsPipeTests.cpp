// The DevTools pipe against a browser that misbehaves: a stand-in program (hostile-browser.py)
// speaks the pipe and sends fields of the wrong kind and downloads whose names lead out of their
// folder.

#include "browser/AgentSession.h"
#include "browser/tests/BrowserFixture.h"
#include "guitesting/TestSupport.h"
#include "mail/StagingFolders.h"

#include <gtest/gtest.h>

namespace qor::test {
namespace {

namespace fs = std::filesystem;

const std::string hostileBrowser = QOR_HOSTILE_BROWSER;

TEST(DevToolsPipe, ASessionTakesOnlyDownloadsNamedAsTheBrowserNamesThemAndReadsNoWrongField) {
    SessionProbe probe;
    BrowserLaunch launch;
    launch.program = hostileBrowser;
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

} // namespace
} // namespace qor::test
