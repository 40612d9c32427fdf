// The model files' state over a scripted store: what each operation changes, what it refuses, and
// the sentence each failure leaves.
#include "models/tests/ScriptedModelFiles.h"

#include "appcore/AppSettings.h"
#include "guitesting/TestSupport.h"
#include "models/ModelsModel.h"

#include <gtest/gtest.h>

#include <thread>

namespace qor {
namespace {

using test::ScriptedModelFiles;
using test::waitFor;

// The store is shared and outlives each model, so a test can drop one model and make another over
// the same files, as a restart would. Settings are the other state that carries over.
class ModelsModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The agreement to download lives in the application's settings, so one left by an earlier
        // test would change what a new model does.
        test::clearSettings();
        files->here = {};
    }
    // A model made as the application makes it at start, over the same files.
    std::unique_ptr<ModelsModel> start() { return std::make_unique<ModelsModel>(files); }
    // Runs an operation and waits for its end.
    template <class Operation>
    void await(Operation operation) {
        // The callback may run before the operation returns, as with a refused check, or later
        // from the event loop. The flag serves both.
        bool over = false;
        operation([&] { over = true; });
        ASSERT_TRUE(waitFor([&] { return over; }, 10000));
    }
    // Reads the stored setting rather than the model, because the setting is what a later start
    // finds.
    static bool agreed() { return AppSettings::shared().boolValue(ModelsModel::agreedKey); }

    std::shared_ptr<ScriptedModelFiles> files = std::make_shared<ScriptedModelFiles>();
};

TEST_F(ModelsModelTest, ChecksRunOnlyWhenTheyCanAndOneAtATime) {
    auto model = start();
    await([&](auto then) { model->check(true, then); });
    EXPECT_EQ(files->checks, 0) << "a check while packs are missing returns at once";
    EXPECT_FALSE(model->checked());
    EXPECT_FALSE(model->ready());

    // This changes the store alone; the model learns of the new files from the refresh.
    files->bringAll();
    model->refresh();
    await([&](auto then) { model->check(false, then); });
    EXPECT_EQ(files->checks, 1);
    EXPECT_TRUE(model->ready());
    await([&](auto then) { model->check(false, then); });
    EXPECT_EQ(files->checks, 1) << "an unforced check after a completed one";
    // A held check stays unfinished until release, which gives the test a moment in which a check
    // is surely running.
    files->holdChecks = true;
    bool firstOver = false;
    model->check(true, [&] { firstOver = true; });
    ASSERT_TRUE(waitFor([&] { return files->checkWaiting.load(); }));
    EXPECT_TRUE(model->checking());
    bool secondOver = false;
    model->check(true, [&] { secondOver = true; });
    EXPECT_TRUE(secondOver) << "a second check returns at once";
    EXPECT_FALSE(firstOver);
    files->release();
    ASSERT_TRUE(waitFor([&] { return firstOver; }));
    // The first unforced check and the held one; neither the check with packs missing nor the one
    // refused during the hold reached the store.
    EXPECT_EQ(files->checks, 2);
    EXPECT_FALSE(model->checking());
}

// The download needs its size plus a tenth, in whole bytes; the message names the size alone.
TEST_F(ModelsModelTest, TheFreeSpaceNeedsATenthOfTheSizeOnTop) {
    struct Case {
        std::int64_t size;
        std::int64_t space;
        bool enough;
    };
    // The tenth is a whole-number division: 19 needs 19 + 1 = 20, so 19 free bytes are refused.
    // For 1 the tenth is 0, so it needs 1 byte and 0 is too little, while a size of 0 fits into 0.
    const Case cases[] = {
        {10'000'000'000, 11'000'000'000, true},
        {10'000'000'000, 10'999'999'999, false},
        {19, 20, true},
        {19, 19, false},
        {1, 0, false},
        {0, 0, true},
    };
    for (const auto& [size, space, enough] : cases) {
        files->size = size;
        files->space = space;
        // A new model for each case, since the size an earlier one loaded would hide the state in
        // which no size is known.
        auto model = start();
        EXPECT_EQ(model->spaceProblem(), std::nullopt) << "no size, no space check";
        await([&](auto then) { model->loadSize(then); });
        ASSERT_EQ(model->downloadBytes(), size);
        if (enough) {
            EXPECT_EQ(model->spaceProblem(), std::nullopt) << size << " in " << space;
            continue;
        }
        EXPECT_EQ(model->spaceProblem(), ModelsModel::spaceMessage(size)) << size << " in " << space;
        // The refusal comes before anything is stored or started, so the callback still runs but
        // the store sees no download.
        await([&](auto then) { model->download({}, then); });
        EXPECT_EQ(model->problem(), ModelsModel::spaceMessage(size));
        EXPECT_FALSE(model->progress());
        EXPECT_FALSE(agreed()) << "a refusal for space leaves the agreement alone";
        EXPECT_TRUE(files->downloads.empty());
    }
    EXPECT_EQ(ModelsModel::spaceMessage(10'000'000'000),
              "There isn't enough free space. The AI models need 10 GB and a little room to spare.");
}

TEST_F(ModelsModelTest, EachFailureLeavesItsSentenceAndKeepsWhatItMust) {
    const QString lost = QStringLiteral("The network connection was lost.");
    struct Case {
        const char* failing;
        QString problem;
    };
    // Each name makes one operation of the scripted store fail; the sentence around the network
    // error shows which step the model was in.
    const Case cases[] = {
        {"size", QStringLiteral("Couldn't get the download size. Check the internet connection and try again. (") +
                     lost + QStringLiteral(")")},
        {"download", QStringLiteral("The download stopped: ") + lost},
        {"check", QStringLiteral("Couldn't check the AI model files: ") + lost},
        {"remove", QStringLiteral("Couldn't remove the damaged files: ") + lost},
    };
    for (const auto& [failing, problem] : cases) {
        SCOPED_TRACE(failing);
        // Settings and store both start over for each case: the failed download leaves its
        // agreement stored, and brought files would stay for the next case.
        test::clearSettings();
        files = std::make_shared<ScriptedModelFiles>();
        files->failing = failing;
        auto model = start();
        if (std::string(failing) == "size") {
            await([&](auto then) { model->loadSize(then); });
            EXPECT_FALSE(model->downloadBytes());
        } else if (std::string(failing) == "download") {
            // Unlike a refusal for space, a download that began and failed keeps the agreement.
            await([&](auto then) { model->download({}, then); });
            EXPECT_TRUE(agreed()) << "the next start resumes";
            EXPECT_FALSE(model->progress());
            EXPECT_FALSE(model->missing().isEmpty());
        } else if (std::string(failing) == "check") {
            files->bringAll();
            model->refresh();
            await([&](auto then) { model->check(true, then); });
            EXPECT_FALSE(model->checked());
        } else {
            files->bringAll();
            // A repair has something to remove only after a check has found damage, so this case
            // needs a bad pack and a completed check first. The removal then fails, and the pack
            // stays listed as damaged.
            files->badPacks = {ModelsModel::modelSet().front()};
            model->refresh();
            await([&](auto then) { model->check(true, then); });
            await([&](auto then) { model->repair(then); });
            EXPECT_EQ(model->damaged().size(), 1) << "nothing else changes";
            EXPECT_TRUE(model->checked());
        }
        EXPECT_EQ(model->problem(), problem);
    }
}

TEST_F(ModelsModelTest, AnAgreedDownloadCutShortResumesAtTheNextStart) {
    files->failing = "download";
    {
        // The model ends with this block, as when the application quits. The stored agreement and
        // the store remain for the next one.
        auto model = start();
        await([&](auto then) { model->loadSize(then); });
        await([&](auto then) { model->download({}, then); });
        ASSERT_TRUE(agreed());
    }
    files->failing.clear();
    auto model = start();
    bool readyToRead = false;
    model->libraryOpen = [] { return true; };
    // Connected before the resume, so a signal sent while it runs isn't missed.
    QObject::connect(model.get(), &ModelsModel::readyForReading, [&] { readyToRead = true; });
    await([&](auto then) { model->resumeIfAgreed(then); });
    // One query came from the first model's loadSize and one from the resume: a loaded size isn't
    // kept between starts. The downloads also count two, the failed one and the resumed one.
    EXPECT_EQ(files->sizeQueries, 2) << "the size is asked again";
    EXPECT_EQ(files->downloads.size(), 2u);
    EXPECT_TRUE(model->ready());
    EXPECT_FALSE(model->progress());
    EXPECT_FALSE(agreed()) << "nothing is missing any more";
    EXPECT_TRUE(readyToRead);

    // An agreement left although every pack is here: resuming just clears it.
    AppSettings::shared().setValue(ModelsModel::agreedKey, true);
    await([&](auto then) { start()->resumeIfAgreed(then); });
    EXPECT_FALSE(agreed());
    EXPECT_EQ(files->downloads.size(), 2u) << "nothing missing, nothing downloaded";
}

TEST_F(ModelsModelTest, TheDownloadShowsUntilItsCheckHasEnded) {
    auto model = start();
    // Both holds are set before the download begins, because its closing check follows without
    // another call and could otherwise end unseen.
    files->holdDownloads = true;
    files->holdChecks = true;
    bool over = false;
    model->download({}, [&] { over = true; });
    // Progress is set before download returns, which is what lets the second call below be refused
    // at once.
    ASSERT_TRUE(model->progress());
    bool again = false;
    model->download({}, [&] { again = true; });
    EXPECT_TRUE(again) << "a second download while one runs returns at once";
    ASSERT_TRUE(waitFor([&] { return files->downloadWaiting.load(); }));
    model->refresh();
    EXPECT_TRUE(model->progress()) << "a refresh leaves the download running";

    // Reports from the download's own thread arrive folded into the newest.
    int changes = 0;
    QObject::connect(model.get(), &ModelsModel::changed, [&] { ++changes; });
    std::thread([&] {
        // The last report is 10000 / 20000 = 0.5. The join blocks the test's thread, so the
        // reports pile up before its event loop runs again. One change signal for each would give
        // 10000, far over the limit of 100.
        for (int step = 1; step <= 10000; ++step) model->reportProgress(step / 20000.0);
    }).join();
    ASSERT_TRUE(waitFor([&] { return model->progress() == 0.5; }));
    EXPECT_LT(changes, 100);

    // The first release lets the download end, the second one below lets its closing check end.
    files->release();
    ASSERT_TRUE(waitFor([&] { return files->checkWaiting.load(); }));
    EXPECT_TRUE(model->checking());
    EXPECT_TRUE(model->progress()) << "the closing check still counts as the download";
    files->release();
    ASSERT_TRUE(waitFor([&] { return over; }));
    EXPECT_FALSE(model->progress());
    EXPECT_TRUE(model->ready());
}

TEST_F(ModelsModelTest, ARepairWhoseFilesStillFailEndsOutdated) {
    files->bringAll();
    const std::string bad = ModelsModel::modelSet().front();
    files->badPacks = {bad};
    // The files fetched again fail their check too, which is what separates outdated from damaged.
    files->stillDamaged = true;
    auto model = start();
    await([&](auto then) { model->check(true, then); });
    ASSERT_EQ(model->damaged(), QStringList{QString::fromStdString(bad)});
    await([&](auto then) { model->repair(then); });
    // Only the damaged pack is given up; the good ones aren't downloaded again.
    EXPECT_EQ(files->removals.back(), std::vector<std::string>{bad});
    EXPECT_TRUE(model->outdated());
    EXPECT_FALSE(model->ready());
    EXPECT_TRUE(ModelsModel::outdatedMessage().endsWith(QStringLiteral(" to its latest version.")));

    // Refused for space: the new download never starts.
    files->space = 0;
    // The removal has already happened when the space is looked at, so the damaged list is empty
    // and the outdated state is gone, and the problem that remains is the space.
    await([&](auto then) { model->repair(then); });
    EXPECT_FALSE(model->outdated());
    EXPECT_TRUE(model->damaged().isEmpty());
    EXPECT_EQ(model->problem(), ModelsModel::spaceMessage(files->size));

    // Nothing damaged: the removal is still asked, with nothing, and the files are checked again.
    files->space = files->size * 2;
    files->stillDamaged = false;
    files->badPacks.clear();
    files->bringAll();
    model->refresh();
    // Earlier repairs have already run checks, so the test compares with the count taken here.
    const int checks = files->checks;
    await([&](auto then) { model->repair(then); });
    EXPECT_TRUE(files->removals.back().empty());
    EXPECT_EQ(files->checks, checks + 1);
    EXPECT_TRUE(model->ready());
}

TEST_F(ModelsModelTest, TheLastModelStartDecidesTheStartFailure) {
    auto model = start();
    // Covers a repeated failure, a recovery, a new failure and a second recovery, so a flag that
    // could only be set, or only be cleared, would fail.
    for (const bool started : {false, false, true, false, true}) {
        model->modelStarted(started);
        EXPECT_EQ(model->startFailed(), !started);
    }
}

} // namespace
} // namespace qor
