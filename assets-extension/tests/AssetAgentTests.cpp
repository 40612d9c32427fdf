// The download agent, started by the application's side as it is at run time (in a session of its
// own), against nginx on 127.0.0.1: killed mid-file, left running past the application, refused a
// second run, and caught by the application's check.
#include "QorInference/tests/ModelTestSupport.h"

#include "QorInference/AssetAgent.h"
#include "QorInference/UserDefaults.h"

#include <tests/support/NginxServer.h>

#include <signal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace qor {
namespace {

using testing::errorText;
using testing::NginxServer;
using testing::sha256Of;
using testing::TempFolder;

constexpr std::int64_t MiB = 1024 * 1024;
const std::string pack = "qwen3-reranker-600m";
const std::string file = ModelCatalog::files(pack).front();

// Waits up to a minute for the condition.
template <class Condition>
bool eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::uintmax_t lengthOf(const std::filesystem::path& path) {
    std::error_code missing;
    const auto length = std::filesystem::file_size(path, missing);
    return missing ? 0 : length;
}

class AssetAgentTest : public ::testing::Test {
protected:
    // nginx paced so that the file takes about two seconds: four ranges at once, then the fifth,
    // which starts only once the first has been written. "/again/" serves the same files, so that
    // the requests of a later run stand apart in the log.
    explicit AssetAgentTest(const std::string& rate = "50m")
        : bytes(testing::randomBytes(300 * MiB, 51)),
          server((testing::writeFile(served / file, bytes), served.path()),
                 "limit_rate " + rate + "; location /again/ { alias " + served.path().string() + "/; }") {}

    ModelStore store(const std::string& path = "") const {
        ModelStore made = testing::storeIn(folder.path());
        made.teamIdentifier = "TEAM123";
        made.packsURL = server.url() + path;
        made.agentProgram = QOR_ASSETS_PROGRAM;
        made.digests = {{file, sha256Of(bytes)}};
        return made;
    }
    std::filesystem::path part() const { return folder / (file + ".part"); }
    // A fetch of the application's on a thread of its own, with a stop like quitting's.
    std::future<void> fetchInBackground(const ModelStore& modelStore) {
        return std::async(std::launch::async, [this, modelStore] {
            AssetAgent::fetch(
                modelStore, {pack}, [this](double fraction) { fractions.push_back(fraction); }, quit.get_token());
        });
    }
    bool agentAt(std::uintmax_t length) const {
        return eventually([&] { return lengthOf(part()) >= length; });
    }

    TempFolder served;
    TempFolder folder;
    const std::string bytes;
    const NginxServer server;
    std::stop_source quit;
    std::vector<double> fractions;
};

TEST_F(AssetAgentTest, FetchesThePackAndTheCheckGivesItsFilesTheirNames) {
    const ModelStore modelStore = store();
    EXPECT_EQ(modelStore.downloadSize({pack}), static_cast<std::int64_t>(bytes.size()));
    modelStore.ensure({pack}, [&](double fraction) { fractions.push_back(fraction); });
    EXPECT_TRUE(modelStore.isPresent(pack));
    EXPECT_EQ(sha256Of(folder / file), sha256Of(bytes));
    EXPECT_FALSE(std::filesystem::exists(part()));
    EXPECT_FALSE(AssetAgent::isRunning(folder.path()));
    ASSERT_FALSE(fractions.empty());
    EXPECT_TRUE(std::ranges::is_sorted(fractions));
    EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
    // The agent hashed the file as it came in; the check that follows needs no read.
    const UniqueFd installed(::open((folder / file).c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_EQ(UserDefaults::standard()->value(ModelVerifier::cacheKey).value(file, ""),
              sha256Of(bytes) + " " + ModelVerifier::fileStamp(installed.get()));
    // Nothing is missing: no agent starts.
    const auto status = AssetAgent::readStatus(folder.path());
    modelStore.ensure({pack}, {});
    EXPECT_EQ(AssetAgent::readStatus(folder.path())->run, status->run);
}

// Each connection paced so that a range takes about eight seconds to come whole.
class SlowAssetAgentTest : public AssetAgentTest {
protected:
    SlowAssetAgentTest() : AssetAgentTest("8m") {}
};

// A range reaches the part file only whole: the application counts its bytes as they arrive all the
// same, from what the agent reports.
TEST_F(SlowAssetAgentTest, TheProgressCountsTheBytesOfTheRangesOnTheirWay) {
    std::atomic<double> beforeAnyWrite{0};
    auto following = std::async(std::launch::async, [&] {
        AssetAgent::fetch(
            store(), {pack},
            [&](double fraction) {
                if (lengthOf(part()) == 0) beforeAnyWrite = std::max(beforeAnyWrite.load(), fraction);
            },
            quit.get_token());
    });
    // Four ranges at 8 MB/s each: a tenth of the file is on its way after about a second.
    const bool counted = eventually([&] { return beforeAnyWrite.load() >= 0.1 || lengthOf(part()) > 0; });
    const auto status = AssetAgent::readStatus(folder.path());
    EXPECT_TRUE(counted);
    EXPECT_GE(beforeAnyWrite.load(), 0.1) << "the part file had " << lengthOf(part()) << " bytes";
    EXPECT_LT(beforeAnyWrite.load(), 1.0);
    ASSERT_TRUE(status && status->pid > 0);
    EXPECT_FALSE(status->arrived.empty());
    ::kill(static_cast<pid_t>(status->pid), SIGKILL);
    EXPECT_EQ(errorText<ModelStoreError>([&] { following.get(); }),
              "The download agent ended before the files were in.");
}

TEST_F(AssetAgentTest, AnAgentKilledMidFileIsResumedByTheNextDownload) {
    auto first = fetchInBackground(store());
    ASSERT_TRUE(agentAt(64 * MiB));
    const auto status = AssetAgent::readStatus(folder.path());
    ASSERT_TRUE(status && status->pid > 0);
    ::kill(static_cast<pid_t>(status->pid), SIGKILL);
    EXPECT_EQ(errorText<ModelStoreError>([&] { first.get(); }), "The download agent ended before the files were in.");
    const auto kept = lengthOf(part());
    ASSERT_GT(kept, 0u);
    ASSERT_LT(kept, bytes.size());
    EXPECT_FALSE(std::filesystem::exists(folder / file));

    store("again/").ensure({pack}, {});
    EXPECT_EQ(sha256Of(folder / file), sha256Of(bytes));
    std::int64_t firstStart = -1;
    for (const auto& line : server.accessLog()) {
        if (!line.starts_with("GET /again/" + file + " bytes=")) continue;
        const std::int64_t start = std::stoll(line.substr(line.find("bytes=") + 6));
        if (firstStart < 0 || start < firstStart) firstStart = start;
    }
    EXPECT_EQ(firstStart, static_cast<std::int64_t>(kept));
}

TEST_F(AssetAgentTest, TheAgentOutlivesTheApplicationAndASecondOneWaitsItsTurn) {
    auto following = fetchInBackground(store());
    // The agent takes its lock before it writes its first status.
    ASSERT_TRUE(eventually(
        [&] { return AssetAgent::isRunning(folder.path()) && AssetAgent::readStatus(folder.path()).has_value(); }));
    quit.request_stop();
    EXPECT_EQ(errorText<URLError>([&] { following.get(); }), URLError::cancellation().what());
    ASSERT_TRUE(AssetAgent::isRunning(folder.path()));
    const auto running = AssetAgent::readStatus(folder.path());
    ASSERT_TRUE(running && !running->run.empty());

    // A second agent finds the lock taken and leaves without a word.
    const std::string command = std::string(QOR_ASSETS_PROGRAM) + " --folder " + folder.path().string() +
                                " --address " + server.url() + " --run other -- " + pack;
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(AssetAgent::readStatus(folder.path())->run, running->run);

    ASSERT_TRUE(eventually([&] { return !AssetAgent::isRunning(folder.path()); }));
    const auto finished = AssetAgent::readStatus(folder.path());
    EXPECT_EQ(finished->state, AssetAgent::Status::State::done);
    EXPECT_EQ(lengthOf(part()), bytes.size());
    // The file takes its name only from the application's check, at the next start.
    EXPECT_FALSE(store().isPresent(pack));
    store().ensure({pack}, {});
    EXPECT_TRUE(store().isPresent(pack));
}

TEST_F(AssetAgentTest, AFileThatFailsTheChecksIsDeletedAndTheAgentsFailuresAreTold) {
    ModelStore wrong = store();
    wrong.digests = {{file, sha256Of(std::string("other bytes"))}};
    EXPECT_EQ(errorText<ModelStoreError>([&] { wrong.ensure({pack}, {}); }),
              ModelCatalog::fileInWords(file, true) + " arrived damaged. Try again.");
    EXPECT_FALSE(std::filesystem::exists(folder / file));
    EXPECT_FALSE(std::filesystem::exists(part()));

    const ModelStore nowhere = store("no/such/folder/");
    EXPECT_EQ(errorText<ModelStoreError>([&] { nowhere.ensure({pack}, {}); }),
              "The model server doesn't have " + ModelCatalog::fileInWords(file) + ".");
    ModelStore noAgent = store();
    noAgent.agentProgram = folder / "no-such-program";
    EXPECT_EQ(errorText<ModelStoreError>([&] { noAgent.ensure({pack}, {}); }), "Couldn't start the download agent.");
}

} // namespace
} // namespace qor
