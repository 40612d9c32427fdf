/*
 * Runs the inference and page service programs as separate processes and checks their answers,
 * their exits and their restarts. Most tests go through the fixture, where a proxy sends each
 * request over a ServiceConnection and the reply is decoded into its record. The last test starts
 * the inference program itself and exchanges frames on the raw socket, because it has to send
 * files that a call does not declare.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>

#include "services/ServiceMessages.h"
#include "services/tests/ServiceTestSupport.h"
#include "tests/tools/TestModels.h"
#include "services/ServiceInterfaces.h"

namespace qor {
namespace {

using testing::argList;
using testing::await;
using testing::callFrame;
using testing::eventually;
// The real service programs, found the way the application finds them.
class ServiceProgramsTest : public ::testing::Test {
protected:
    // Set before the first test of the suite, since the programs start later, when a connection is
    // needed. The last argument, 1, replaces a value already in the environment.
    static void SetUpTestSuite() { ::setenv("QOR_SERVICE_DIR", QOR_SERVICE_PROGRAMS, 1); }

    // Both services raise the same counter, so a test can expect 0 when neither connection was
    // lost and 2 once both have ended.
    void SetUp() override {
        inferenceService->setInvalidationHandler([this] { ++invalidations; });
        pagesService->setInvalidationHandler([this] { ++invalidations; });
    }

    // The test framework builds a new fixture for each test, so connections and the counter start
    // fresh. The proxies are declared after the connections because members are initialized in
    // declaration order and the proxies take them.
    std::shared_ptr<ServiceConnection> inferenceService =
        std::make_shared<ServiceConnection>(ServiceName::inference("com.example.quorrel"));
    std::shared_ptr<ServiceConnection> pagesService = std::make_shared<ServiceConnection>(ServiceName::pages(""));
    InferenceProxy inference{inferenceService};
    PagesProxy pages{pagesService};
    std::atomic<int> invalidations{0};
};

// A failed reply is reported as a test failure, but the function goes on and returns an empty
// record, so the caller's checks never reach for a missing value.
template <typename T>
T decodedReply(const Result<Blob>& reply) {
    EXPECT_TRUE(reply.ok()) << (reply ? "" : reply.error().message);
    return reply ? MessageCoding::decode<T>(reply.value()) : T{};
}

// The same for page replies, which arrive as a Message and not as a Blob and so need
// decodeMessage.
PageReply decodedPage(const Result<Message>& reply) {
    EXPECT_TRUE(reply.ok()) << (reply ? "" : reply.error().message);
    return reply ? MessageCoding::decodeMessage<PageReply>(reply.value()) : PageReply{};
}

TEST_F(ServiceProgramsTest, InferenceServiceAnswersStatusWithItsProcess) {
    const auto status =
        decodedReply<ServiceStatus>(await([&](BlobReply r) { inference.statusWithReply(std::move(r)); }));
    // The id the program reports must be that of the process this connection started.
    EXPECT_EQ(status.pid, inferenceService->runningConnection()->processId());
    EXPECT_TRUE(status.loaded.empty());
    const auto unloaded =
        decodedReply<ServiceStatus>(await([&](BlobReply r) { inference.unload("all", std::move(r)); }));
    // Unloading with nothing loaded still answers with a status, and the same process id shows
    // that the program kept running.
    EXPECT_EQ(unloaded.pid, status.pid);
}

// Without models the service answers with the errors its records name, engine or not.
TEST_F(ServiceProgramsTest, InferenceServiceAnswersEveryRequestWithTheRecordsErrors) {
    const std::string load = MessageCoding::encode(LoadRequest{ModelRole::llm, 4096, 1, 512, 512, 0});
    GenerateRequest generateRequest;
    generateRequest.id = "g1";
    struct Case {
        const char* what;
        std::function<void(BlobReply)> call;
        // Each request has its own reply type, so a case brings the function that decodes its
        // reply and takes the error out.
        std::function<std::optional<std::string>(const Blob&)> error;
        std::string expected; // how the error begins; empty: some description of the decoding failure
    };
    auto loadError = [](const Blob& b) { return MessageCoding::decode<LoadReply>(b).error; };
    auto generateError = [](const Blob& b) { return MessageCoding::decode<GenerateReply>(b).error; };
    // The expected errors also pin the order of checks inside the service: a malformed generate
    // request is "undecodable request" with no model loaded, so it is decoded first, while embed
    // answers "embedder not loaded" to text that is not JSON. The plain load passes no files and
    // fails as a load, not as a decoding error.
    const std::vector<Case> cases{
        {"load", [&](BlobReply r) { inference.load(load, {}, r); }, loadError, "model load failed: "},
        {"load, malformed JSON", [&](BlobReply r) { inference.load("{\"role\":", {}, r); }, loadError, ""},
        {"load, wrong type",
         [&](BlobReply r) {
             inference.load(
                 R"({"role":"llm","contextLength":"4096","slots":1,"batchSize":1,"microBatchSize":1,"draftTokens":0})",
                 {}, r);
         },
         loadError, ""},
        {"load, not UTF-8", [&](BlobReply r) { inference.load("{\"role\":\"ll\xff\xfem\"}", {}, r); }, loadError,
         "not valid JSON: "},
        {"load, out of range",
         [&](BlobReply r) {
             inference.load(
                 R"({"role":"llm","contextLength":1e30,"slots":1,"batchSize":1,"microBatchSize":1,"draftTokens":0})",
                 {}, r);
         },
         loadError, ""},
        {"generate", [&](BlobReply r) { inference.generate(MessageCoding::encodeMessage(generateRequest), r); },
         generateError, "llm not loaded"},
        {"generate, malformed", [&](BlobReply r) { inference.generate(Blob("[1,"), r); }, generateError,
         "undecodable request"},
        {"embed", [&](BlobReply r) { inference.embed("not json", r); },
         [](const Blob& b) { return MessageCoding::decode<EmbedReply>(b).error; }, "embedder not loaded"},
        {"rerank", [&](BlobReply r) { inference.rerank(R"({"query":"q","documents":["d"]})", r); },
         [](const Blob& b) { return MessageCoding::decode<RerankReply>(b).error; }, "reranker not loaded"},
        {"classify, malformed", [&](BlobReply r) { inference.classify(Blob(R"({"image":"***"})"), r); },
         [](const Blob& b) { return MessageCoding::decode<ClassifyReply>(b).error; }, "undecodable request"},
        {"count", [&](BlobReply r) { inference.count(R"({"texts":["a"]})", r); },
         [](const Blob& b) { return MessageCoding::decode<CountReply>(b).error; }, "llm not loaded"},
    };
    for (const Case& c : cases) {
        const Result<Blob> reply = await(c.call);
        // The errors travel inside the records, so the call itself has to succeed even for a
        // malformed request.
        ASSERT_TRUE(reply.ok()) << c.what << ": " << reply.error().message;
        const std::optional<std::string> error = c.error(reply.value());
        ASSERT_TRUE(error.has_value()) << c.what;
        // Only the beginning is compared, as the rest may vary. An empty expectation compares two
        // empty strings and always matches, so for those cases the check for a non-empty error
        // below does the work.
        EXPECT_EQ(error->substr(0, c.expected.size()), c.expected) << c.what;
        EXPECT_FALSE(error->empty()) << c.what;
    }
    // None of the bad requests may cost the connection.
    EXPECT_EQ(invalidations, 0);
}

TEST_F(ServiceProgramsTest, PageServiceAnswersTheEmptyReplyWithAnError) {
    // The header looks like a PDF but only spaces follow, so the failure comes from reading the
    // document.
    const std::string pdf = "%PDF-1.4\n" + std::string(100'000, ' ');
    const std::string request = MessageCoding::encode(PageRequest{0, 150, true, true, std::nullopt, false});
    const auto read = decodedPage(await<Message>([&](MessageReply r) { pages.read(request, SharedBytes(pdf), r); }));
    EXPECT_EQ(read.error, "not a readable PDF");
    // Valid JSON that lacks the other fields of the request. The reply is still a complete record:
    // an error, no pages, no lines and the source "vision".
    const auto undecodable =
        decodedPage(await<Message>([&](MessageReply r) { pages.read(R"({"page":0})", SharedBytes(pdf), r); }));
    ASSERT_TRUE(undecodable.error.has_value());
    EXPECT_EQ(undecodable.pageCount, 0);
    EXPECT_EQ(undecodable.source, "vision");
    EXPECT_TRUE(undecodable.lines.empty());
    const auto notUtf8 =
        decodedPage(await<Message>([&](MessageReply r) { pages.read("{\"page\":\"\xff\"}", SharedBytes(pdf), r); }));
    EXPECT_TRUE(notUtf8.error.value_or("").starts_with("not valid JSON: ")) << notUtf8.error.value_or("");
}

TEST_F(ServiceProgramsTest, BothServicesQuitAtOnceWithStatusZeroAndStartAgain) {
    // One call to each service gets both programs running, so that there are connections to fetch
    // below. The replies themselves do not matter here.
    await([&](BlobReply r) { inference.statusWithReply(std::move(r)); });
    await<Message>([&](MessageReply r) { pages.read("{}", SharedBytes(std::string("%PDF")), std::move(r)); });
    // Kept before quitting, because the exit status and the old process id are read from them
    // after the programs have ended.
    const std::vector<std::shared_ptr<Connection>> connections{inferenceService->runningConnection(),
                                                               pagesService->runningConnection()};
    inference.quit();
    pages.quit();
    // Both ends must have been noticed before the exit statuses are looked at.
    ASSERT_TRUE(eventually([&] { return invalidations == 2; }));
    for (const std::shared_ptr<Connection>& connection : connections) {
        ASSERT_TRUE(connection->exitStatus().has_value());
        // Tells a program that exited by itself from one ended by a signal; the exit code means
        // something only in the first case.
        EXPECT_TRUE(WIFEXITED(*connection->exitStatus()));
        EXPECT_EQ(WEXITSTATUS(*connection->exitStatus()), 0);
    }
    const auto status =
        decodedReply<ServiceStatus>(await([&](BlobReply r) { inference.statusWithReply(std::move(r)); }));
    // A new process id shows that the call after the quit started another program.
    EXPECT_NE(status.pid, connections[0]->processId());
}

// A start that waits (for memory it is lent) keeps no one from looking at the running program or
// ending it, and an end asked for meanwhile ends what it starts; the next call starts afresh.
TEST_F(ServiceProgramsTest, AWaitingStartHoldsUpNoOneAndAnEndAskedMeanwhileEndsWhatItStarts) {
    using namespace std::chrono_literals;
    std::promise<void> entered, released;
    // A shared future can be copied along with the lambda that captures it; a plain future cannot.
    auto mayGoOn = released.get_future().share();
    std::atomic<int> starts = 0;
    pagesService->setStarting([&, mayGoOn]() -> Result<ServiceStart> {
        // Only the first start signals and waits. The second, made by the last connection() call,
        // goes straight through, which gives the final count of 2.
        if (starts++ == 0) {
            entered.set_value();
            mayGoOn.wait();
        }
        return ServiceStart{};
    });
    // connection() does not return until the start is finished, so it needs a thread of its own;
    // the test goes on once that start is known to be waiting.
    auto starting = std::async(std::launch::async, [&] { return pagesService->connection(); });
    entered.get_future().wait();
    // Looking and ending run on another thread too, so that a blocked call shows up as a timeout
    // and does not hang the test.
    auto looked = std::async(std::launch::async, [&] {
        const bool running = pagesService->runningConnection() != nullptr;
        pagesService->endGracefully(1s);
        return running;
    });
    const bool answered = looked.wait_for(10s) == std::future_status::ready;
    // Released before anything is checked or collected: a future made by std::async waits for its
    // thread when destroyed, so a start still held would keep the test from ever finishing.
    released.set_value();
    EXPECT_TRUE(answered) << "looking at the service waited for its start";
    EXPECT_FALSE(looked.get());
    const auto started = starting.get();
    ASSERT_FALSE(started);
    // The end was asked for before any program was running, yet it applies to the pending start,
    // whose caller gets an interruption and not a connection.
    EXPECT_EQ(started.error().kind, ConnectionError::Kind::interrupted);
    EXPECT_FALSE(pagesService->runningConnection());
    const auto next = pagesService->connection();
    ASSERT_TRUE(next) << next.error().message;
    EXPECT_TRUE(next.value()->isValid());
    EXPECT_EQ(starts, 2);
}

// Files sent with calls that declare none are closed in the service and never reach a later load:
// five stray text files leave no descriptor open, and the model load that follows reads its model.
TEST(InferenceProgramTest, StrayFilesNeitherStayOpenNorReachTheNextLoad) {
    namespace selector = ServiceInterfaces::selector;
    Result<StartedService> started =
        startService({std::filesystem::path(QOR_SERVICE_PROGRAMS) / "quorrel-inference", {}, {}});
    ASSERT_TRUE(started.ok()) << started.error().message;
    const int socket = started.value().socket.get();
    const std::string pid = std::to_string(started.value().pid);
    FrameReader reader(socket);
    std::map<std::uint64_t, Frame> answers;
    // The count is the total of answers so far, not of new ones: 6 means the first status and the
    // five calls after it. Answers are stored by call id, so their order of arrival does not
    // matter.
    auto awaitAnswers = [&](std::size_t count) {
        while (answers.size() < count) {
            FrameReader::ReadResult outcome = reader.next();
            ASSERT_EQ(outcome.status, FrameReader::Status::frame) << outcome.problem;
            answers.emplace(outcome.frame.callId, std::move(outcome.frame));
        }
    };
    // One answered call comes first, so that the descriptors counted next are those of a program
    // already up and serving.
    ASSERT_EQ(sendFrame(socket, callFrame(1, selector::status, {})), 0);
    awaitAnswers(1);
    const std::size_t before = testing::openTestFiles(pid);
    for (std::uint64_t callId = 2; callId <= 6; ++callId) {
        testing::sendWithFiles(socket, testing::wireBytes(callFrame(callId, selector::status, {})), 1);
    }
    awaitAnswers(6);
    for (std::uint64_t callId = 2; callId <= 6; ++callId) {
        // The mismatch fails the call itself, where a bad record would come back as a reply with
        // an error inside.
        EXPECT_EQ(answers.at(callId).kind, FrameKind::failure);
        EXPECT_NE(answers.at(callId).args.at(0).bytes.find("open files do not match"), std::string::npos);
    }
    EXPECT_EQ(testing::openTestFiles(pid), before);

    std::vector<UniqueFd> model;
    // This call does declare its file: the open model travels in the arguments, and its descriptor
    // is moved into the frame. A stray file left waiting in the service could be taken for the
    // model here.
    model.emplace_back(::open(testModels().embedding.c_str(), O_RDONLY | O_CLOEXEC));
    const Blob request = MessageCoding::encode(LoadRequest{ModelRole::embedder, 512, 4, 128, 128, 0});
    ASSERT_EQ(
        sendFrame(socket, callFrame(7, selector::load, argList(Arg::blob(request), Arg::files(std::move(model))))), 0);
    awaitAnswers(7);
    // The frame kind shows only that the call was accepted; whether the model loaded is told by
    // the error in the decoded reply.
    ASSERT_EQ(answers.at(7).kind, FrameKind::reply);
    const auto loaded = MessageCoding::decode<LoadReply>(answers.at(7).args.at(0).bytes);
    EXPECT_FALSE(loaded.error) << *loaded.error << "\n" << loaded.log;
    // This end of the socket is closed before waitpid, which blocks until the program has exited
    // and then collects it, so no finished child is left behind.
    started.value().socket.reset();
    ::waitpid(started.value().pid, nullptr, 0);
}

} // namespace
} // namespace qor
