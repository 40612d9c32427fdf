// Pictures of an automatic run's desktop notification on a real display with a real notification
// server (dunst, on the program's bus): the demo bank's activity fetched headless on its due day and
// imported into Checking, the notification with its Undo, the person's press on it and what it
// took back. Not part of the test suite: run under a display and `dbus-run-session -- sh -c
// 'dunst & exec fetch_notice_shots'` with QOR_SHOTS naming the folder.

#include "fetchruns/TriggersAuto.h"
#include "fetchruns/TriggersNotices.h"
#include "fetchruns/TriggersScreen.h"
#include "fetchruns/TriggersUndo.h"
#include "fetchruns/TriggersWatcher.h"

#include "browser/tests/BrowserFixture.h"
#include "guitesting/OpenedLibraryTest.h"
#include "webagent/TriggersWatch.h"

#include <bank/BankCSV.h>
#include <database/LibraryDatabase.h>
#include <store/ImportStore.h>
#include <store/books/BankLineStore.h>
#include <store/records/RecipeStore.h>
#include <store/records/TriggerSiteStore.h>

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTest>

namespace qor::test {
namespace {

// Frames as a drawn screen gives them.
class DrawnScreen : public TriggersScreen {
public:
    int frames = 0;
    void frameCount(std::function<void(int)> answer) override { answer(frames += 30); }
};

// The notification server's count of notifications it shows.
int shownNotices() {
    QProcess count;
    count.start(QStringLiteral("dunstctl"), {QStringLiteral("count"), QStringLiteral("displayed")});
    count.waitForFinished(browserPatience);
    return count.readAllStandardOutput().trimmed().toInt();
}

void shoot(const QString& file) {
    // The notification server draws its popup a moment after it has it.
    QTest::qWait(1500);
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    EXPECT_TRUE(shot.save(QDir(qEnvironmentVariable("QOR_SHOTS")).filePath(file)));
}

class FetchNoticeShots : public OpenedLibraryTest {};

TEST_F(FetchNoticeShots, AnAutomaticRunsNoticeAndItsUndo) {
    BrowserFixture::shared();
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("QOR_SHOTS"));
    TriggersNotices notices(AppTasks::shared(), QDBusConnection::sessionBus());
    notices.remindersOn = [] { return true; };
    notices.libraryOpen = [] { return true; };
    ASSERT_TRUE(waitFor([&] { return notices.remindersAllowed(); }, browserPatience)) << "no notification server";
    TriggersUndo undo(AppTasks::shared(), notices);
    undo.libraryOpen = notices.libraryOpen;
    TriggersWatcher watcher(AppTasks::shared(), notices, undo);
    watcher.libraryOpen = notices.libraryOpen;

    TriggersAuto automatic(AppTasks::shared(), notices);
    automatic.launch = BrowserFixture::shared().launch();
    automatic.runnerTiming = patientRunner();
    automatic.makeScreen = [] { return std::make_unique<DrawnScreen>(); };
    automatic.makeBank = [] {
        auto bank = std::make_shared<AgentDemoBank>(AgentDemoBank::Options{}, false);
        bank->signedIn = bank->verified = true;
        return bank;
    };
    const std::int64_t checking = store->database().withConnection([](const SQLConnection& c) {
        return c.query("SELECT id FROM accounts WHERE code = '1000'")[0][0].intValue().value_or(0);
    });
    store->recipes().approveHosts({"harborline.bank"});
    store->recipes().saveRecipe({"harborline.bank",
                                 "quorrel-demo://harborline.bank/statements",
                                 {{"a[href=\"/activity.csv\"]", "a", "Download activity (CSV)"}},
                                 {"harborline.bank"},
                                 AgentRecipe::CSVImport{checking, BankCSV::columns(0, 1, 2), std::nullopt}});
    store->triggers().addTriggerSite(TriggerSite::Source::manual, "Harborline Bank", "",
                                     "quorrel-demo://harborline.bank/", std::nullopt, 1.0);
    const auto lines = [&] { return store->bankLines().bankImports(checking).size(); };

    automatic.follow(true);
    ASSERT_TRUE(waitFor([&] { return lines() == 3 && shownNotices() >= 1; }, 3 * browserPatience))
        << lines() << " lines, " << shownNotices() << " notices shown";
    automatic.follow(false);
    shoot(QStringLiteral("automatic-run-notice.png"));

    // The person presses the notification: its one action is Undo.
    QProcess::execute(QStringLiteral("dunstctl"), {QStringLiteral("action"), QStringLiteral("0")});
    ASSERT_TRUE(waitFor([&] { return lines() == 0; }, browserPatience)) << lines() << " lines left";
    ASSERT_TRUE(waitFor([&] { return shownNotices() >= 1; }, browserPatience));
    shoot(QStringLiteral("automatic-run-undone.png"));
}

} // namespace
} // namespace qor::test
