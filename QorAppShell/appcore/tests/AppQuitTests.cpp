// The application's quit against a keyring that asks for a prompt and never shows it: what waits
// on the keyring then, a long job (as the phone link's start) and the library lane's commit (which
// records the library's last change there), ends within seconds of the quit, where each waited out
// its call's minute before.
#include "appcore/AppQuit.h"
#include "appcore/AppTasks.h"

#include <platform/SecretService.h>
#include <database/LibraryDatabase.h>
#include <store/ImportStore.h>
#include <tests/support/HangingSecretService.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>

using namespace qor;

namespace {

TEST(AppQuitTest, AKeyringThatNeverAnswersHoldsTheQuitUpForSecondsNotItsDeadline) {
    static int argc = 1;
    static char name[] = "AppQuitTests";
    static char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::filesystem::path root = folder.path().toStdString();
    std::filesystem::create_directories(root / "Files");
    SymmetricKey filesKey{};
    filesKey.fill(4);
    AppTasks::shared().openLibrary(std::make_shared<ImportStore>(
        std::make_shared<LibraryDatabase>(root / "library.db", DatabaseKey(32, 6)), root / "Files", filesKey));

    // Never ends even the dismissed prompt: the call's thread is left behind, the quit isn't.
    qor::testing::HangingSecretService hanging(false);
    ASSERT_TRUE(hanging.ready());
    AppQuit quit;
    std::atomic<int> ended{0};
    std::atomic<int> cancelled{0};
    const auto keep = [&](const char* account) {
        try {
            SecretService::store("qor.test", account, "Quorrel test item", {'q'});
        } catch (const SecretServiceError& error) {
            cancelled += error.kind == SecretServiceError::Kind::cancelled;
        }
        ++ended;
    };
    QObject owner;
    AppTasks::shared().longJob(
        &owner, [&](const LongJob&) { keep("job"); }, [](const Outcome<Done>&) {});
    AppTasks::shared().library(
        &owner, [&](ImportStore&) { keep("lane"); }, [](const Outcome<Done>&) {});
    QElapsedTimer waited;
    waited.start();
    while (hanging.prompted() < 2 && waited.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_EQ(hanging.prompted(), 2) << "the two calls didn't both reach their prompts";

    const auto started = std::chrono::steady_clock::now();
    AppTasks::shared().finishLibraryWork();
    const auto took = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
    EXPECT_LT(took, SecretService::deadline() / 2) << "the quit waited " << took.count() << " s on the keyring";
    EXPECT_EQ(ended, 2);
    EXPECT_EQ(cancelled, 2) << "a call ended otherwise than cancelled by the quit";
    EXPECT_EQ(hanging.dismissed(), 2) << "a prompt left open at the quit";
}

} // namespace
