// The screen probe in the real headless browser: it counts the frames its page draws, and counts
// none while the desktop's screen saver (python3-dbusmock's, on the test's own bus) is active.
#include "fetchruns/TriggersScreen.h"

#include "browser/tests/BrowserFixture.h"
#include "guitesting/TestSupport.h"
#include "fetchruns/tests/ScreenSaverMock.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSignalSpy>

#include <optional>

#include <signal.h>

namespace qor::test {
namespace {

int countNow(TriggersScreen& screen) {
    std::optional<int> frames;
    screen.frameCount([&](int counted) { frames = counted; });
    waitFor([&] { return frames.has_value(); }, browserPatience);
    return frames.value_or(-1);
}

std::vector<std::string> probeProfiles(const QString& folder) {
    std::vector<std::string> found;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("quorrel-probe-*")}, QDir::Dirs))
        found.push_back(name.toStdString());
    return found;
}

TEST(ProbeScreen, CountsTheFramesItsPageDrawsUnlessTheScreenSaverIsOn) {
    PrivateRuntimeFolder runtime;
    const QString runtimeFolder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const std::vector<std::string> sharedBefore = probeProfiles(QDir::tempPath());
    std::optional<ProbeScreen> screen(std::in_place, BrowserFixture::shared().launch(), QDBusConnection::sessionBus(),
                                      QDBusConnection(QStringLiteral("no system bus")));
    // The first look waits until the page is attached and has drawn; then its count grows by the
    // frames drawn.
    const int first = countNow(*screen);
    ASSERT_GT(first, 0);
    // A page that draws keeps counting, however slowly a busy machine lets it.
    int later = first;
    EXPECT_TRUE(waitFor([&] { return (later = countNow(*screen)) - first >= 10; }, browserPatience))
        << "drawn " << later - first << " frames";
    // Its profile is in the private runtime folder, and goes with the probe.
    EXPECT_EQ(probeProfiles(runtimeFolder).size(), 1u);
    EXPECT_EQ(probeProfiles(QDir::tempPath()), sharedBefore);

    ScreenSaverMock saver(browserPatience);
    ASSERT_TRUE(saver.started) << "python3-dbusmock did not start";
    saver.setActive(true);
    EXPECT_EQ(countNow(*screen), 0);
    // No browser waits behind the saver; the next look starts one that counts again.
    EXPECT_EQ(screen->browserProcess(), 0);
    EXPECT_TRUE(probeProfiles(runtimeFolder).empty());
    QSignalSpy woken(&*screen, &TriggersScreen::changed);
    saver.setActive(false, true);
    EXPECT_TRUE(woken.wait(browserPatience)) << "the saver's end wasn't told";
    EXPECT_GT(countNow(*screen), 0);
    EXPECT_EQ(screen->starts(), 2);
    screen.reset();
    EXPECT_TRUE(probeProfiles(runtimeFolder).empty());
}

TEST(ProbeScreen, ItsBrowserEndsWithItsProfileOnceNoCountIsAskedAndStartsAgainOnTheNext) {
    PrivateRuntimeFolder runtime;
    const QString runtimeFolder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    ProbeScreen screen(BrowserFixture::shared().launch(), QDBusConnection::sessionBus(),
                       QDBusConnection(QStringLiteral("no system bus")));
    screen.idle = std::chrono::milliseconds(1500);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(waitFor([&] { return countNow(screen) > 0; }, browserPatience));
        const pid_t browser = screen.browserProcess();
        ASSERT_GT(browser, 0);
        EXPECT_EQ(probeProfiles(runtimeFolder).size(), 1u);
        ASSERT_TRUE(waitFor([&] { return screen.browserProcess() == 0; }, browserPatience))
            << "the probe's browser stayed after its last count";
        // Not one of its helpers is left once reaped, nor its profile.
        EXPECT_TRUE(waitFor([&] { return ::kill(-browser, 0) == -1; }, browserPatience)) << "helpers of " << browser;
        EXPECT_TRUE(probeProfiles(runtimeFolder).empty());
    }
}

} // namespace
} // namespace qor::test
