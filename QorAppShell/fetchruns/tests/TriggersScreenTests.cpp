// The screen probe in the real headless browser: it counts the frames its page draws, and counts
// none while the desktop's screen saver (python3-dbusmock's, on the test's own bus) is active.
#include "fetchruns/TriggersScreen.h"

#include "browser/tests/BrowserFixture.h"
#include "guitesting/TestSupport.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QTest>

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

class ScreenSaver {
public:
    ScreenSaver() {
        process.setProgram(QStringLiteral("/usr/bin/python3"));
        process.setArguments({QStringLiteral("-m"), QStringLiteral("dbusmock"), service, path, service});
        process.start();
        started = process.waitForStarted() &&
                  QTest::qWaitFor(
                      [] { return QDBusConnection::sessionBus().interface()->isServiceRegistered(service).value(); },
                      browserPatience);
    }
    ~ScreenSaver() {
        process.terminate();
        if (!process.waitForFinished(5000)) process.kill();
        process.waitForFinished(5000);
    }
    void setActive(bool active) const {
        QDBusMessage add = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Mock"),
                                                          QStringLiteral("AddMethod"));
        add << service << QStringLiteral("GetActive") << QString() << QStringLiteral("b")
            << (active ? QStringLiteral("ret = True") : QStringLiteral("ret = False"));
        QDBusConnection::sessionBus().call(add);
    }

    static inline const QString service = QStringLiteral("org.freedesktop.ScreenSaver");
    static inline const QString path = QStringLiteral("/org/freedesktop/ScreenSaver");
    QProcess process;
    bool started = false;
};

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
    // The page is attached after the first look; then its count grows by the frames drawn.
    int first = 0;
    ASSERT_TRUE(waitFor([&] { return (first = countNow(*screen)) > 0; }, browserPatience));
    // A page that draws keeps counting, however slowly a busy machine lets it.
    int later = first;
    EXPECT_TRUE(waitFor([&] { return (later = countNow(*screen)) - first >= 10; }, browserPatience))
        << "drawn " << later - first << " frames";
    // Its profile is in the private runtime folder, and goes with the probe.
    EXPECT_EQ(probeProfiles(runtimeFolder).size(), 1u);
    EXPECT_EQ(probeProfiles(QDir::tempPath()), sharedBefore);

    ScreenSaver saver;
    ASSERT_TRUE(saver.started) << "python3-dbusmock did not start";
    saver.setActive(true);
    EXPECT_EQ(countNow(*screen), 0);
    saver.setActive(false);
    EXPECT_GT(countNow(*screen), first);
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
