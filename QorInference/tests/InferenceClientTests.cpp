// The client against the real inference service with the tiny generated models: one connection
// shared by many calls, pieces routed to their callers, a service that dies under a call.
#include "QorInference/InferenceClient.h"

#include "QorInference/tests/ModelTestSupport.h"
#include "tests/tools/TestModels.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

namespace qor {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The pieces one caller received, filled on the connection's thread.
struct Received {
    // Guards pieces: the handler appends on the connection's thread while the test's thread polls
    // empty() and joined().
    std::mutex lock;
    std::vector<std::string> pieces;

    // The handler keeps a bare pointer to this object, so a Received must stay alive and at the
    // same address until its call has ended. The tests hold it as a local that outlives the reply,
    // or behind a unique_ptr.
    TokenRouter::Handler handler() {
        return [this](const std::string& piece) {
            const std::lock_guard guard(lock);
            pieces.push_back(piece);
        };
    }
    // Gives what has arrived up to now. The result is final only once the call's reply has been
    // taken, as pieces may still come before that.
    std::string joined() {
        const std::lock_guard guard(lock);
        std::string text;
        for (const auto& piece : pieces) text += piece;
        return text;
    }
    bool empty() {
        const std::lock_guard guard(lock);
        return pieces.empty();
    }
};

// Makes a request with a single user message. The id is also what cancel() takes, so a test that
// cancels must repeat the same text.
GenerateRequest chat(const std::string& id, const std::string& text, std::int64_t maxTokens) {
    GenerateRequest request;
    request.id = id;
    request.messages = {ChatMessage{"user", text}};
    request.maxTokens = maxTokens;
    return request;
}

// Blocks until the first piece is here, which proves that the generation is running in the
// service. After 60 seconds it returns without a failure, so the checks that follow must notice
// that nothing came.
void waitFor(Received& received) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (received.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

std::vector<UniqueFd> open(const std::filesystem::path& file) {
    std::vector<UniqueFd> files;
    // The leading :: picks the system's open; without it the name would find this function
    // instead. O_CLOEXEC closes the descriptor in a program started by exec, so the service can't
    // get the file by mere inheritance.
    files.emplace_back(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    return files;
}

class InferenceClientTest : public ::testing::Test {
protected:
    InferenceClientTest() : services("QOR_SERVICE_DIR", QOR_SERVICE_PROGRAMS) {}

    // A failed ASSERT leaves only this helper and records the failure; the body of the calling
    // test goes on.
    void loadTextModel() {
        const auto files = open(testModels().text);
        // The second number is the count of slots, four, which the test with six generations
        // exceeds on purpose. Waiting in the same statement keeps the descriptors open until the
        // reply is here.
        const LoadReply loaded = client.load({ModelRole::llm, 2048, 4, 256, 256, 0}, files).get();
        ASSERT_FALSE(loaded.error) << *loaded.error;
    }

    // Must stay declared before client: members are built in this order and destroyed in reverse,
    // so the variable is in place for the client's whole life.
    testing::EnvironmentVariable services;
    InferenceClient client;
};

TEST_F(InferenceClientTest, CallsShareOneServiceAndItsConnection) {
    EXPECT_EQ(client.serviceName(), ".inference");
    // The first call finds a fresh service with nothing loaded. Its pid is the yardstick for the
    // later status: an equal pid means that the loads and the unload in between did not start
    // another process.
    const ServiceStatus first = client.status().get();
    EXPECT_GT(first.pid, 0);
    EXPECT_THAT(first.loaded, IsEmpty());

    const auto text = open(testModels().text);
    const auto embedding = open(testModels().embedding);
    const auto reranker = open(testModels().reranker);
    ASSERT_FALSE(client.load({ModelRole::llm, 2048, 4, 256, 256, 0}, text).get().error);
    ASSERT_FALSE(client.load({ModelRole::embedder, 512, 4, 128, 128, 0}, embedding).get().error);
    ASSERT_FALSE(client.load({ModelRole::reranker, 512, 4, 128, 128, 0}, reranker).get().error);
    // The caller keeps its files.
    char magic[4] = {};
    // pread goes through the caller's own descriptor and would fail if load() had closed it. The
    // offset is explicit, so a file position moved by another reader of the same open file does
    // not matter.
    ASSERT_EQ(::pread(text.front().get(), magic, 4, 0), 4);
    EXPECT_EQ(std::string(magic, 4), "GGUF");

    // Unloading one role answers with the roles that remain, while std::nullopt below unloads them
    // all.
    EXPECT_THAT(client.unload(ModelRole::reranker).get().loaded, ElementsAre(ModelRole::llm, ModelRole::embedder));
    EXPECT_EQ(client.status().get().pid, first.pid);
    EXPECT_THAT(client.unload(std::nullopt).get().loaded, IsEmpty());
}

TEST_F(InferenceClientTest, PoolingCallsAndServiceFailuresComeBackAsReplies) {
    const auto embedding = open(testModels().embedding);
    const auto reranker = open(testModels().reranker);
    ASSERT_FALSE(client.load({ModelRole::embedder, 512, 4, 128, 128, 0}, embedding).get().error);
    ASSERT_FALSE(client.load({ModelRole::reranker, 512, 4, 128, 128, 0}, reranker).get().error);
    // Both calls are sent before either is waited for, so two requests of different kinds are
    // under way together and each future must get its own kind of reply.
    auto vectors = client.embed({{"Rechnung über 12,50 €", "", "receipt"}});
    // The inputs mix umlauts, an emoji and, above, an empty text. None may be dropped: three
    // inputs must give three results, or the caller could no longer match them by position.
    auto scores = client.rerank({"Wann ist die Miete fällig?", {"Mietvertrag", "Stromrechnung", "🧾"}});
    const EmbedReply embedded = vectors.get();
    ASSERT_FALSE(embedded.error) << *embedded.error;
    ASSERT_EQ(embedded.vectors.size(), 3u);
    EXPECT_EQ(embedded.vectors[0].size(), static_cast<std::size_t>(test_models::embeddingLength));
    const RerankReply ranked = scores.get();
    ASSERT_FALSE(ranked.error) << *ranked.error;
    EXPECT_EQ(ranked.scores.size(), 3u);

    // Without a language model or a classifier the service answers with an error, not a failure.
    EXPECT_EQ(client.count({{"abc"}}).get().error, "llm not loaded");
    // These four bytes are only the start of a PNG signature, not a whole image. With no
    // classifier loaded, the reply carries an error and an empty list of answers.
    const ClassifyReply classified = client.classify({Bytes{0x89, 'P', 'N', 'G'}}).get();
    EXPECT_TRUE(classified.error);
    EXPECT_TRUE(classified.answers.empty());
    // The same client goes on after the two error replies: once a language model is loaded, the
    // kind of call that was refused above succeeds.
    loadTextModel();
    // An empty text counts 0 tokens and "abc" counts 3, so the count includes no extra token for
    // the start or end of a text.
    EXPECT_EQ(client.count({{"", "abc"}}).get().tokens, (std::vector<std::int64_t>{0, 3}));
}

TEST_F(InferenceClientTest, GenerationsInFlightTogetherGetOnlyTheirOwnPieces) {
    loadTextModel();
    // More than the model's four slots, so some wait for a slot.
    constexpr int count = 6;
    // The pointers keep each Received at a fixed address while the vector grows, as the handlers
    // already handed out point to them. A Received couldn't be moved anyway, because of its mutex.
    std::vector<std::unique_ptr<Received>> received;
    std::vector<std::future<GenerateReply>> replies;
    // The token limits are 3 + 2 * i, so the six requests ask for at most 3, 5, 7, 9, 11 and 13
    // tokens.
    for (int i = 0; i < count; ++i) {
        received.push_back(std::make_unique<Received>());
        // Different lengths, so that a piece sent to the wrong caller shows.
        replies.push_back(client.generate(chat("g" + std::to_string(i), "Story number " + std::to_string(i), 3 + 2 * i),
                                          received.back()->handler()));
    }
    for (int i = 0; i < count; ++i) {
        // Replies are taken in the order of sending, whatever order they finish in; the id shows
        // that each future was given the reply to its own request.
        const GenerateReply reply = replies[i].get();
        ASSERT_FALSE(reply.error) << *reply.error;
        EXPECT_EQ(reply.id, "g" + std::to_string(i));
        // Every piece arrived before the reply, and they join into the start of its text.
        const std::string joined = received[i]->joined();
        EXPECT_FALSE(joined.empty());
        EXPECT_TRUE(reply.text.starts_with(joined)) << i;
    }
    // A handler left behind would still point to a Received that is about to be destroyed, so the
    // router must be empty once the replies are in.
    EXPECT_EQ(client.router().count(), 0u);
}

TEST_F(InferenceClientTest, ACancelledGenerationEndsThroughItsOwnReply) {
    loadTextModel();
    Received received;
    auto reply = client.generate(chat("long", "Tell a long story", 1500), received.handler());
    // Cancelling only after a first piece makes sure that a running generation is stopped, not one
    // still waiting to start. The limit of 1500 tokens leaves time for that.
    waitFor(received);
    client.cancel("long");
    // An id that no call uses must be ignored and must not disturb the call cancelled just before.
    client.cancel("no-such-request");
    // Cancelling makes the future neither throw nor stay open: it yields a normal reply whose stop
    // reason says cancelled, with the tokens generated so far.
    const GenerateReply ended = reply.get();
    EXPECT_EQ(ended.stop, StopReason::cancelled);
    EXPECT_LT(ended.generatedTokens, 1500);
}

// A status waited for on the calling thread, which may take the frames of other calls off the
// connection meanwhile: a generation streaming beside it still gets all its pieces and its reply.
TEST_F(InferenceClientTest, AStatusWaitedHereAnswersWhileAGenerationStreamsBesideIt) {
    loadTextModel();
    const ServiceStatus first = client.statusNow();
    // Both ways of asking reach the same process, so statusNow() does not start a service of its
    // own.
    EXPECT_EQ(first.pid, client.status().get().pid);
    EXPECT_THAT(first.loaded, ElementsAre(ModelRole::llm));

    Received received;
    auto reply = client.generate(chat("beside", "Tell a long story", 1500), received.handler());
    waitFor(received);
    // Many rounds make it likely that some pieces of the generation are taken off the connection
    // by this thread rather than the connection's own. A single status could pass without ever
    // meeting one.
    for (int i = 0; i < 200; ++i) ASSERT_EQ(client.statusNow().pid, first.pid);
    client.cancel("beside");
    const GenerateReply ended = reply.get();
    ASSERT_FALSE(ended.error) << *ended.error;
    // The joined pieces are a prefix of the text only if none was lost, doubled or swapped on its
    // way through the two threads. The reply has been taken, so no further piece can change the
    // result.
    EXPECT_TRUE(ended.text.starts_with(received.joined()));
    EXPECT_FALSE(received.joined().empty());
    EXPECT_EQ(client.router().count(), 0u);
}

// Futures waited through the client, whose thread takes frames off the connection itself: the
// statuses come right while a generation streams beside them, and the generation waited there
// gets its pieces and its reply.
TEST_F(InferenceClientTest, FuturesWaitedThroughTheClientAnswerWhileAGenerationStreamsBesideThem) {
    loadTextModel();
    const std::int32_t pid = client.statusNow().pid;
    Received received;
    auto reply = client.generate(chat("waited", "Tell a long story", 1500), received.handler());
    waitFor(received);
    for (int i = 0; i < 200; ++i) {
        auto status = client.status();
        // The limit of a minute turns a lost reply into a failure that names its round, instead of
        // a test that hangs.
        ASSERT_EQ(client.waitFor(status, std::chrono::minutes(1)), std::future_status::ready) << "status " << i;
        ASSERT_EQ(status.get().pid, pid);
    }
    client.cancel("waited");
    // The cancel goes out before this wait, so the wait lasts only until the service has ended the
    // generation, not for all 1500 tokens. The frames of the generation may now be read by this
    // thread.
    ASSERT_EQ(client.waitFor(reply, std::chrono::minutes(1)), std::future_status::ready)
        << "the generation never ended";
    const GenerateReply ended = reply.get();
    ASSERT_FALSE(ended.error) << *ended.error;
    EXPECT_TRUE(ended.text.starts_with(received.joined()));
    EXPECT_FALSE(received.joined().empty());
    EXPECT_EQ(client.router().count(), 0u);
}

TEST_F(InferenceClientTest, AServiceThatDiesFailsItsCallsAndTheNextCallStartsAnother) {
    loadTextModel();
    const std::int32_t pid = client.status().get().pid;
    Received received;
    auto reply = client.generate(chat("doomed", "Tell a long story", 1500), received.handler());
    waitFor(received);
    // SIGKILL can't be caught, so the service has no chance to send a last reply. The client has
    // to learn of the death from the connection alone.
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    try {
        // The failure comes out of the future as an exception, unlike the error replies of a
        // living service. Reaching the next line means that a reply came after all.
        reply.get();
        ADD_FAILURE() << "the generation outlived its service";
    } catch (const InferenceConnectionError& error) {
        EXPECT_EQ(error.error.kind, ConnectionError::Kind::interrupted);
    }
    // The handler must go when a call fails too, not only when its reply arrives.
    EXPECT_EQ(client.router().count(), 0u);
    const ServiceStatus restarted = client.status().get();
    // The next call starts a new process by itself, but the models were lost with the old one, so
    // a caller must load them again.
    EXPECT_NE(restarted.pid, pid);
    EXPECT_THAT(restarted.loaded, IsEmpty());
}

TEST_F(InferenceClientTest, QuitEndsTheServiceAndTheNextCallStartsItAgain) {
    // Quitting before any call has been made must do no harm.
    client.quit();
    const std::int32_t first = client.status().get().pid;
    client.quit();
    const std::int32_t second = client.status().get().pid;
    EXPECT_NE(first, second);
    // Signal 0 sends nothing and only asks whether the process exists. A child that has ended but
    // was not waited for would still exist, so this also shows that the ended service was reaped.
    EXPECT_NE(::kill(first, 0), 0);
}

TEST(InferenceClient, WithoutAServiceNothingIsSent) {
    InferenceClient client("com.example.nothing");
    EXPECT_THROW(client.status().get(), InferenceClientError);
    EXPECT_THROW(client.statusNow(), InferenceClientError);
    Received received;
    try {
        client.generate(chat("x", "hello", 4), received.handler()).get();
        ADD_FAILURE() << "a generation without a service succeeded";
    } catch (const InferenceClientError& error) {
        EXPECT_EQ(error, InferenceClientError(InferenceClientError::Case::noProxy));
    }
    // The handler must not stay behind even though the request never reached a service.
    EXPECT_EQ(client.router().count(), 0u);
    // With no connection, cancel and quit have nothing to act on and must simply return.
    client.cancel("x");
    client.quit();
}

// A service that answers with the request's own text, which is no reply record.
TEST(InferenceClient, AReplyThatDoesNotDecodeIsThrown) {
    // The order of these locals matters: they are destroyed in reverse, so the client goes first,
    // then the variable, then the folder with the program.
    const testing::TempFolder programs;
    // The link gives the test program the name of the inference service, so the client starts it
    // from the folder named below.
    std::filesystem::create_symlink(QOR_TEST_SERVICE, programs / "quorrel-inference");
    const testing::EnvironmentVariable services("QOR_SERVICE_DIR", programs.path().c_str());
    InferenceClient client;
    EXPECT_THROW(client.count({{"abc"}}).get(), DecodingError);
    client.quit();
}

TEST(TokenRouter, PiecesGoToTheHandlerInForceForTheirId) {
    TokenRouter router;
    std::vector<std::string> first;
    std::vector<std::string> second;
    router.add("a", [&](const std::string& piece) { first.push_back(piece); });
    router.token("a", "one");
    // No handler is registered for "b", so its piece is dropped without an error.
    router.token("b", "dropped");
    // Adding an id again replaces its handler instead of adding a second one: the next piece goes
    // to second alone and the count stays 1.
    router.add("a", [&](const std::string& piece) { second.push_back(piece); });
    router.token("a", "two");
    EXPECT_EQ(router.count(), 1u);
    router.remove("a");
    // Removing an id that is already gone does nothing, and a piece that comes after the removal
    // is dropped.
    router.remove("a");
    router.token("a", "late");
    EXPECT_THAT(first, ElementsAre("one"));
    EXPECT_THAT(second, ElementsAre("two"));
    EXPECT_EQ(router.count(), 0u);
}

// Handlers run outside the router's lock, so one may change the router.
TEST(TokenRouter, AHandlerMayChangeTheRouter) {
    TokenRouter router;
    int seen = 0;
    router.add("a", [&](const std::string&) {
        ++seen;
        router.remove("a");
        router.add("b", [&](const std::string&) { ++seen; });
    });
    // The first piece for "a" makes seen 1 and swaps handler "a" for "b". The second piece for "a"
    // finds no handler, and the one for "b" makes seen 2.
    router.token("a", "x");
    router.token("a", "x");
    router.token("b", "x");
    EXPECT_EQ(seen, 2);
}

} // namespace
} // namespace qor
