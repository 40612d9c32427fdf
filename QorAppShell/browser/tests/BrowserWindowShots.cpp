// Pictures of the browser window for a person to look at, under a real X display (Xvfb): the
// window idle on a page, at a load failure, finding in the page (also at its narrowest), in light
// and dark. Not part of the test suite.

#include "appearance/AppStyle.h"
#include "browser/AgentBrowserView.h"
#include "browser/AgentSession.h"
#include "browser/tests/BrowserFixture.h"
#include "guitesting/TestSupport.h"

#include <QLineEdit>
#include <QScreen>
#include <QTest>

#include <cstdlib>

#include <gtest/gtest.h>

namespace qor::test {
namespace {

void shoot(const QUrl& start, const std::string& result, AppAppearance appearance, const QString& file,
           const QString& search = {}, int width = 1200) {
    AppAppearances::apply(appearance);
    SessionProbe probe;
    BrowserLaunch launch = BrowserFixture::shared().launch();
    launch.headless = false;
    launch.extraArguments.push_back("--ozone-platform=x11");
    // Without the sandbox (as root) the browser shows a warning bar unless it runs for tests.
    if (!launch.sandbox) launch.extraArguments.push_back("--test-type");
    AgentSession session("Fixture Bank", std::nullopt, start, probe.hooks(), launch);
    AgentBrowserView view(session);
    view.resize(width, 760);
    view.move(0, 0);
    view.show();
    eventually([&] {
        for (const TriggerStep& step : session.steps)
            if (step.result.starts_with(result)) return true;
        return false;
    });
    QTest::qWait(2500);
    if (!search.isEmpty()) {
        view.showFind();
        view.findChild<QLineEdit*>("browserAgent.find")->setText(search);
        view.findAgain(1);
        QTest::qWait(1000);
    }
    const QPixmap shot =
        view.screen()->grabWindow(0, view.x(), view.y(), view.frameGeometry().width(), view.frameGeometry().height());
    const char* folder = std::getenv("QOR_SHOTS");
    ASSERT_TRUE(folder);
    EXPECT_TRUE(shot.save(QString(folder) + "/" + file));
}

TEST(BrowserWindowShots, IdleFailedLightAndDark) {
    const auto& site = BrowserFixture::shared();
    shoot(site.url("localhost", "/index.html"), "Fixture Bank", AppAppearance::light, "idle-light.png");
    shoot(site.url("localhost", "/index.html"), "Fixture Bank", AppAppearance::dark, "idle-dark.png");
    shoot(QUrl("https://localhost:1/"), "Not allowed", AppAppearance::light, "load-failure-light.png");
    shoot(QUrl("https://localhost:1/"), "Not allowed", AppAppearance::dark, "load-failure-dark.png");
    const QUrl find = site.url("localhost", "/find.html");
    shoot(find, "Find", AppAppearance::light, "find-light.png", QString::fromUtf8("kontoauszüge"));
    shoot(find, "Find", AppAppearance::dark, "find-dark.png", QString::fromUtf8("kontoauszüge"));
    shoot(find, "Find", AppAppearance::light, "find-narrow-light.png", "Girokonto", 640);
}

} // namespace
} // namespace qor::test
