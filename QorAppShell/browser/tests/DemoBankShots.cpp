// Pictures of the browser window on the demo bank with its run panel, under a real X display
// (Xvfb): recording, a hand-off at the sign-in, the approval of a recipe's sites and a finished
// run, in light and dark. Not part of the test suite.

#include "appcore/AppTasks.h"
#include "appearance/AppStyle.h"
#include "browser/AgentBrowserView.h"
#include "browser/SessionAgent.h"
#include "browser/tests/BrowserFixture.h"
#include "guitesting/TestSupport.h"
#include "webagent/AgentRunPanel.h"

#include <store/ImportStore.h>
#include <store/records/RecordStore.h>

#include <QMessageBox>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <cstdlib>

#include <gtest/gtest.h>

namespace qor::test {
namespace {

using Case = AgentRunner::Phase::Case;

struct Window {
    std::shared_ptr<AgentDemoBank> bank = std::make_shared<AgentDemoBank>(AgentDemoBank::Options{}, false);
    SessionProbe probe;
    std::unique_ptr<AgentSession> session;
    std::unique_ptr<SessionAgent> agent;
    std::unique_ptr<AgentBrowserView> view;

    explicit Window(bool signedIn) {
        bank->signedIn = bank->verified = signedIn;
        AgentSessionHooks hooks = probe.hooks();
        hooks.bank = bank;
        BrowserLaunch launch = BrowserFixture::shared().launch();
        launch.headless = false;
        launch.extraArguments.push_back("--ozone-platform=x11");
        // Without the sandbox (as root) the browser shows a warning bar unless it runs for tests.
        if (!launch.sandbox) launch.extraArguments.push_back("--test-type");
        session = std::make_unique<AgentSession>("Demo Bank", std::nullopt, demoBankStart(), hooks, launch);
        agent = std::make_unique<SessionAgent>(*session);
        agent->runner.timing = patientRunner();
        view = std::make_unique<AgentBrowserView>(*session, agent.get());
        view->resize(1200, 760);
        view->move(0, 0);
        view->show();
    }
    bool at(const char* path) {
        return eventually(
            [&] { return session->address == QString("quorrel-demo://harborline.bank") + path && !session->loading; });
    }
    void shoot(const QString& file, QWidget* over = nullptr) {
        QTest::qWait(2000);
        QWidget* shown = over ? over : view.get();
        const QRect frame = shown->frameGeometry();
        const QPixmap shot = view->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
        const char* folder = std::getenv("QOR_SHOTS");
        ASSERT_TRUE(folder);
        EXPECT_TRUE(shot.save(QString(folder) + "/" + file));
    }
};

TEST(DemoBankShots, RecordingHandOffApprovalAndRunLightAndDark) {
    BrowserFixture::shared();
    for (const AppAppearance appearance : {AppAppearance::light, AppAppearance::dark}) {
        // A new library each time, so that the recipe's sites are asked for again.
        auto store = makeLibraryStore();
        AppTasks::shared().openLibrary(store);
        AppAppearances::apply(appearance);
        const QString tone = appearance == AppAppearance::light ? "light" : "dark";
        {
            Window w(true);
            ASSERT_TRUE(w.at("/statements"));
            w.agent->runner.startRecording();
            w.shoot("recording-" + tone + ".png");
        }
        store->records().saveRecipe({"harborline.bank",
                                     "quorrel-demo://harborline.bank/statements",
                                     {{"#statements a", "a", "Download statement"}},
                                     {"harborline.bank", "sso.harborline.bank"},
                                     std::nullopt});
        {
            Window w(true);
            ASSERT_TRUE(w.at("/statements"));
            ASSERT_TRUE(eventually([&] { return w.view->runPanel()->button("Fetch with Recipe") != nullptr; }));
            w.view->runPanel()->fetchWithRecipe();
            ASSERT_NE(w.view->runPanel()->approvalDialog(), nullptr);
            w.shoot("approval-" + tone + ".png");
            w.view->runPanel()->approvalDialog()->reject();
            w.agent->runner.approve({"harborline.bank", "sso.harborline.bank"});
            ASSERT_TRUE(eventually(
                [&] { return w.agent->runner.allow().allows(std::optional<std::string>("sso.harborline.bank")); }));
            w.view->runPanel()->fetchWithRecipe();
            ASSERT_TRUE(eventually([&] { return w.agent->runner.phase().kind == Case::finished; }, 30000));
            w.shoot("run-finished-" + tone + ".png");
        }
        {
            Window w(false);
            ASSERT_TRUE(w.at("/login"));
            ASSERT_TRUE(eventually([&] { return w.view->runPanel()->button("Fetch with Recipe") != nullptr; }));
            w.view->runPanel()->fetchWithRecipe();
            ASSERT_TRUE(eventually([&] { return w.agent->runner.phase().kind == Case::handOff; }, 30000));
            w.shoot("handoff-" + tone + ".png");
        }
        QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
        AppTasks::shared().closeLibrary();
        closed.wait(5000);
    }
}

} // namespace
} // namespace qor::test
