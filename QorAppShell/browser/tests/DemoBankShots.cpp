// Pictures of the browser window as the application opens it on the demo bank, under a real X
// display with a window manager: the bank inside the window with the run panel, recording, the
// approval of a recipe's sites, a replay with its steps, a hand-off at the sign-in and a narrow
// window, in light and dark. Not part of the test suite.

#include "appcore/AppTasks.h"
#include "appearance/AppStyle.h"
#include "browser/AgentBrowserView.h"
#include "browser/SessionAgent.h"
#include "browser/tests/BrowserFixture.h"
#include "guitesting/TestSupport.h"
#include "webagent/AgentRunPanel.h"

#include <store/ImportStore.h>
#include <store/records/RecipeStore.h>

#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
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
    QWidget opener;
    QPointer<AgentBrowserView> view;
    AgentSession* session = nullptr;

    Window(bool signedIn, int width = 1200, int height = 760) {
        bank->signedIn = bank->verified = signedIn;
        AgentSessionHooks hooks = probe.hooks();
        hooks.bank = bank;
        BrowserLaunch launch = BrowserFixture::shared().launch();
        launch.headless = false;
        launch.extraArguments.push_back("--ozone-platform=x11");
        // The fixture's certificate switch, and the missing sandbox as root, would show a warning bar.
        launch.extraArguments.push_back("--test-type");
        auto made = std::make_unique<AgentSession>("Demo Bank", std::nullopt, demoBankStart(), hooks, launch);
        session = made.get();
        view = AgentBrowserView::present(std::move(made), &opener);
        view->agent()->runner.timing = patientRunner();
        view->resize(width, height);
        view->move(0, 0);
    }
    ~Window() {
        if (!view) return;
        view->confirmClose = [](const QString&, const QString&, const QString&) { return true; };
        view->requestClose();
        eventually([&] { return !view; });
    }
    AgentRunner& runner() { return view->agent()->runner; }
    bool at(const char* path) {
        return eventually(
            [&] { return session->address == QString("quorrel-demo://harborline.bank") + path && !session->loading; });
    }
    // Once the page shows inside the window and has drawn.
    void shoot(const QString& file, QWidget* over = nullptr, int settle = 2500) {
        QTest::qWait(settle);
        QWidget* shown = over ? over : view.data();
        const QRect frame = shown->frameGeometry();
        const QPixmap shot =
            QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
        const char* folder = std::getenv("QOR_SHOTS");
        ASSERT_TRUE(folder);
        EXPECT_TRUE(shot.save(QString(folder) + "/" + file));
    }
};

TEST(DemoBankShots, TheBankInTheWindowRecordingApprovalReplayHandOffAndNarrowLightAndDark) {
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
            ASSERT_TRUE(eventually([&] { return w.view->runPanel()->button("Record a Recipe") != nullptr; }));
            w.shoot("bank-in-window-" + tone + ".png");
            w.runner().startRecording();
            w.shoot("recording-" + tone + ".png");
        }
        {
            // A recording saved in a small window: the panel offers the recipe and its steps at once.
            Window w(true, 900, 600);
            ASSERT_TRUE(w.at("/statements"));
            ASSERT_TRUE(eventually([&] { return w.view->runPanel()->button("Record a Recipe") != nullptr; }));
            w.runner().startRecording();
            clickOn(*w.session, "#statements a");
            ASSERT_TRUE(eventually([&] { return w.view->runPanel()->button("Fetch with Recipe") != nullptr; }));
            w.shoot("recipe-saved-900x600-" + tone + ".png");
        }
        store->recipes().saveRecipe({"harborline.bank",
                                     "quorrel-demo://harborline.bank/",
                                     {{"#menu a", "a", "Accounts"},
                                      {"#accounts a", "a", "Everyday checking, the account the salary goes into"},
                                      {"#statements a", "a", "Download statement"}},
                                     {"harborline.bank"},
                                     std::nullopt});
        {
            // A recipe of three steps, each with its Remove, in the same small window.
            Window w(true, 900, 600);
            ASSERT_TRUE(w.at("/statements"));
            ASSERT_TRUE(eventually([&] { return w.view->runPanel()->button("Fetch with Recipe") != nullptr; }));
            w.shoot("recipe-steps-900x600-" + tone + ".png");
        }
        store->recipes().saveRecipe({"harborline.bank",
                                     "quorrel-demo://harborline.bank/statements",
                                     {{"#statements a", "a", "Download statement"}},
                                     {"harborline.bank", "statements.harborline-partner.example"},
                                     std::nullopt});
        {
            Window w(true);
            ASSERT_TRUE(w.at("/statements"));
            ASSERT_TRUE(eventually([&] { return w.view->runPanel()->button("Fetch with Recipe") != nullptr; }));
            w.view->runPanel()->fetchWithRecipe();
            QMessageBox* approval = w.view->runPanel()->approvalDialog();
            ASSERT_NE(approval, nullptr);
            w.shoot("approval-" + tone + ".png");
            QPushButton* allow = nullptr;
            for (QAbstractButton* button : approval->buttons())
                if (button->text() == "Allow on This Site") allow = qobject_cast<QPushButton*>(button);
            ASSERT_NE(allow, nullptr);
            allow->click();
            ASSERT_TRUE(eventually([&] { return w.runner().phase().message.starts_with("Step 1 of 1"); }));
            w.shoot("replay-step-" + tone + ".png", nullptr, 100);
            ASSERT_TRUE(eventually([&] { return w.runner().phase().kind == Case::finished; }, 3 * browserPatience));
            w.shoot("replay-finished-" + tone + ".png");
        }
        {
            Window w(false);
            ASSERT_TRUE(w.at("/login"));
            ASSERT_TRUE(eventually([&] { return w.view->runPanel()->button("Fetch with Recipe") != nullptr; }));
            w.view->runPanel()->fetchWithRecipe();
            ASSERT_TRUE(eventually([&] { return w.runner().phase().kind == Case::handOff; }, 3 * browserPatience));
            w.shoot("handoff-" + tone + ".png");
        }
        {
            Window w(true, 640);
            ASSERT_TRUE(w.at("/statements"));
            ASSERT_TRUE(eventually([&] { return w.view->runPanel()->button("Fetch with Recipe") != nullptr; }));
            w.shoot("narrow-" + tone + ".png");
        }
        QSignalSpy closed(&AppTasks::shared(), &AppTasks::libraryClosed);
        AppTasks::shared().closeLibrary();
        closed.wait(browserPatience);
    }
}

} // namespace
} // namespace qor::test
