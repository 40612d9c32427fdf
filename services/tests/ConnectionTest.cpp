#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <thread>
#include <tuple>

#include "services/Frame.h"
#include "services/tests/ServiceTestSupport.h"
#include "services/ServiceInterfaces.h"
#include "services/ServiceProcess.h"
#include "services/TaskThreads.h"

namespace qor {
namespace {

using testing::argList;
using testing::await;
using testing::callFrame;
using testing::eventually;
using testing::fileList;
using testing::memoryFile;
using testing::openTestFiles;
using Json = nlohmann::json;

std::string randomBytes(std::size_t size) {
    std::mt19937 random(static_cast<unsigned>(size));
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    return bytes;
}

// The scripted test service behind the inference interface, with the application's token log.
class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        service->setExportedHandler(ServiceInterfaces::inferenceClient(tokens));
        service->setInvalidationHandler([this] { ++invalidations; });
    }

    pid_t statusPid() {
        Result<Blob> status = await([&](BlobReply reply) { proxy.statusWithReply(std::move(reply)); });
        EXPECT_TRUE(status.ok()) << (status ? "" : status.error().message);
        return status ? Json::parse(status.value()).at("pid").get<pid_t>() : 0;
    }

    std::shared_ptr<ServiceConnection> service =
        std::make_shared<ServiceConnection>("test.inference", ServiceLaunch{QOR_TEST_SERVICE, {}, {}});
    std::shared_ptr<testing::TokenLog> tokens = std::make_shared<testing::TokenLog>();
    InferenceProxy proxy{service};
    std::atomic<int> invalidations{0};
};

// Callers on several threads share one connection; a slow call does not hold up the others.
TEST_F(ConnectionTest, ManyConcurrentCallsShareOneConnectionAndRepliesComeInAnyOrder) {
    const pid_t pid = statusPid();
    std::mutex mutex;
    std::vector<std::string> finished;
    std::atomic<int> wrong{0};
    auto embed = [&](Json request, BlobReply done) {
        const Blob blob = request.dump();
        proxy.embed(blob, [&, blob, done](Result<Blob> reply) {
            if (!reply || reply.value() != blob) ++wrong;
            {
                std::lock_guard lock(mutex);
                finished.push_back(Json::parse(blob).at("tag"));
            }
            done(std::move(reply));
        });
    };
    embed({{"tag", "slow"}, {"sleepMs", 1000}}, [](Result<Blob>) {});
    std::vector<std::thread> callers;
    for (int thread = 0; thread < 8; ++thread) {
        callers.emplace_back([&, thread] {
            for (int i = 0; i < 25; ++i) {
                await([&](BlobReply done) {
                    embed({{"tag", std::to_string(thread * 100 + i)}, {"sleepMs", (i * 7) % 5}}, done);
                });
            }
        });
    }
    for (std::thread& caller : callers) caller.join();
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return finished.size() == 201;
    }));
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(finished.back(), "slow"); // sent first, answered last
    EXPECT_EQ(statusPid(), pid);
    EXPECT_EQ(invalidations, 0);
}

// A peer that starts more calls at once than a connection runs gets the excess refused as busy,
// at once; the calls within the limit finish and the connection goes on.
TEST_F(ConnectionTest, CallsBeyondTheLimitAtOnceAreRefusedAsBusy) {
    const pid_t pid = statusPid();
    constexpr std::size_t kExtra = 8;
    std::mutex mutex;
    std::vector<Result<Blob>> replies;
    const Blob slow = Json{{"sleepMs", 1000}}.dump();
    for (std::size_t i = 0; i < ServiceInterfaces::kMaxCallsAtOnce + kExtra; ++i) {
        proxy.embed(slow, [&](Result<Blob> reply) {
            std::lock_guard lock(mutex);
            replies.push_back(std::move(reply));
        });
    }
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return replies.size() == ServiceInterfaces::kMaxCallsAtOnce + kExtra;
    }));
    std::size_t answered = 0;
    std::size_t busy = 0;
    for (const Result<Blob>& reply : replies) {
        if (reply) {
            answered += reply.value() == slow;
            continue;
        }
        EXPECT_EQ(reply.error().kind, ConnectionError::Kind::invalid);
        EXPECT_EQ(reply.error().message, ServiceInterfaces::kBusy);
        ++busy;
    }
    EXPECT_EQ(answered, ServiceInterfaces::kMaxCallsAtOnce);
    EXPECT_EQ(busy, kExtra);
    EXPECT_EQ(statusPid(), pid);
    EXPECT_EQ(invalidations, 0);
}

TEST_F(ConnectionTest, PiecesOfEachGenerationArriveInOrderBeforeItsReply) {
    constexpr int kPieces = 300;
    std::atomic<int> done{0};
    std::vector<std::string> failures(4);
    for (int g = 0; g < 4; ++g) {
        const std::string id = "g" + std::to_string(g);
        proxy.generate(Json{{"id", id}, {"pieces", kPieces}}.dump(), [&, id, g](Result<Blob> reply) {
            std::string expected;
            for (int i = 0; i < kPieces; ++i) expected += "<" + std::to_string(i) + ">";
            std::string streamed;
            for (const std::string& piece : tokens->pieces(id)) streamed += piece;
            if (!reply)
                failures[g] = reply.error().message;
            else if (streamed != expected)
                failures[g] = "pieces out of order or missing before the reply";
            else if (Json::parse(reply.value()).at("text") != expected)
                failures[g] = "reply text differs";
            ++done;
        });
    }
    ASSERT_TRUE(eventually([&] { return done == 4; }));
    for (const std::string& failure : failures) EXPECT_EQ(failure, "");
}

// Callers that wait for their replies read the socket themselves while generations stream: each
// generation's pieces still arrive whole and in order before its reply, every waited call gets
// its own answer, and a waiting caller is failed like any other call when the service dies.
TEST_F(ConnectionTest, WaitingCallersTakeTheirOwnRepliesAndFramesForOthersKeepTheirOrder) {
    const pid_t pid = statusPid();
    constexpr int kPieces = 300;
    std::atomic<int> done{0};
    std::vector<std::string> failures(4);
    for (int g = 0; g < 4; ++g) {
        const std::string id = "w" + std::to_string(g);
        proxy.generate(Json{{"id", id}, {"pieces", kPieces}, {"delayMs", 1}}.dump(), [&, id, g](Result<Blob> reply) {
            std::string expected;
            for (int i = 0; i < kPieces; ++i) expected += "<" + std::to_string(i) + ">";
            std::string streamed;
            for (const std::string& piece : tokens->pieces(id)) streamed += piece;
            if (!reply || streamed != expected)
                failures[g] = reply ? "pieces out of order or missing" : reply.error().message;
            ++done;
        });
    }
    std::atomic<int> wrong{0};
    std::vector<std::thread> waiters;
    for (int thread = 0; thread < 4; ++thread) {
        waiters.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                Result<Blob> status = proxy.status();
                if (!status || Json::parse(status.value()).at("pid").get<pid_t>() != pid) ++wrong;
            }
        });
    }
    for (std::thread& waiter : waiters) waiter.join();
    ASSERT_TRUE(eventually([&] { return done == 4; }));
    for (const std::string& failure : failures) EXPECT_EQ(failure, "");
    EXPECT_EQ(wrong, 0);

    std::shared_ptr<Connection> connection = service->connection().value();
    Result<std::vector<Arg>> refused =
        connection->request(ServiceInterfaces::selector::rerank, argList(Arg::blob("error")));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind, ConnectionError::Kind::invalid);
    auto hanging = std::async(std::launch::async, [&] {
        return connection->request(ServiceInterfaces::selector::rerank, argList(Arg::blob("hang")));
    });
    EXPECT_EQ(hanging.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    ASSERT_EQ(hanging.wait_for(testing::kPatience), std::future_status::ready);
    Result<std::vector<Arg>> interrupted = hanging.get();
    ASSERT_FALSE(interrupted.ok());
    EXPECT_EQ(interrupted.error().kind, ConnectionError::Kind::interrupted);
    EXPECT_FALSE(connection->request(ServiceInterfaces::selector::status, {}).ok());
    EXPECT_NE(statusPid(), pid);
}

// The reader steps aside while callers read for themselves and comes back once they stop: what the
// service sends after a run of waited calls (a generation's pieces and reply, then its end)
// arrives without another call to fetch it.
TEST_F(ConnectionTest, WhatTheServiceSendsAfterWaitedCallsArrivesWithoutAnotherCall) {
    const pid_t pid = statusPid();
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(proxy.status().ok());
    std::atomic<bool> replied{false};
    proxy.generate(Json{{"id", "after"}, {"pieces", 3}, {"delayMs", 1}}.dump(),
                   [&](Result<Blob> reply) { replied = reply.ok(); });
    ASSERT_TRUE(eventually([&] { return replied.load(); }));
    EXPECT_EQ(tokens->pieces("after").size(), 3u);
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(proxy.status().ok());
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    EXPECT_TRUE(eventually([&] { return invalidations == 1; }));
}

// Until a caller waits, the reader blocks in its own read; the first waited call on a connection
// is answered through it, after the frames ahead of its reply, and is interrupted when the
// service dies under it.
TEST_F(ConnectionTest, TheFirstWaitedCallOnAConnectionIsAnsweredOrInterruptedThroughTheReader) {
    std::shared_ptr<Connection> first = service->connection().value();
    auto generated = std::async(std::launch::async, [&] {
        return first->request(ServiceInterfaces::selector::generate,
                              argList(Arg::blob(Json{{"id", "first"}, {"pieces", 50}}.dump())));
    });
    ASSERT_EQ(generated.wait_for(testing::kPatience), std::future_status::ready);
    Result<std::vector<Arg>> reply = generated.get();
    ASSERT_TRUE(reply.ok()) << reply.error().message;
    std::string streamed;
    for (const std::string& piece : tokens->pieces("first")) streamed += piece;
    EXPECT_EQ(Json::parse(reply.value().at(0).bytes).at("text"), streamed);
    EXPECT_EQ(tokens->pieces("first").size(), 50u);
    first->invalidate();

    std::shared_ptr<Connection> second = service->connection().value();
    ASSERT_NE(second, first);
    auto hanging = std::async(std::launch::async, [&] {
        return second->request(ServiceInterfaces::selector::rerank, argList(Arg::blob("hang")));
    });
    EXPECT_EQ(hanging.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    ASSERT_EQ(::kill(second->processId(), SIGKILL), 0);
    ASSERT_EQ(hanging.wait_for(testing::kPatience), std::future_status::ready);
    Result<std::vector<Arg>> interrupted = hanging.get();
    ASSERT_FALSE(interrupted.ok());
    EXPECT_EQ(interrupted.error().kind, ConnectionError::Kind::interrupted);
}

TEST_F(ConnectionTest, OpenFilesTravelWithTheCallAndAreReadThroughDevFd) {
    const std::vector<std::string> contents{"model weights", "", randomBytes(300'000)};
    std::vector<UniqueFd> files;
    for (const std::string& content : contents) files.push_back(memoryFile(content));
    Result<Blob> reply = await([&](BlobReply done) { proxy.load("{}", std::move(files), std::move(done)); });
    ASSERT_TRUE(reply.ok()) << reply.error().message;
    std::string expected;
    for (const std::string& content : contents) expected += std::to_string(content.size()) + ":" + content;
    EXPECT_EQ(reply.value(), expected);
}

TEST_F(ConnectionTest, OneWayCallsReachTheService) {
    proxy.cancel("nothing running"); // no service yet: nothing is started for it
    EXPECT_EQ(service->runningConnection(), nullptr);
    statusPid();
    proxy.cancel("g7");
    // Every call runs as a task of its own, so a later status may overtake the cancel.
    EXPECT_TRUE(eventually([&] {
        Result<Blob> status = await([&](BlobReply reply) { proxy.statusWithReply(std::move(reply)); });
        return status && Json::parse(status.value()).at("cancelled") == Json::array({"g7"});
    }));
}

TEST_F(ConnectionTest, KilledServiceFailsEveryCallInFlightAndTheNextCallRestartsIt) {
    const pid_t first = statusPid();
    std::atomic<int> interrupted{0};
    std::atomic<int> answered{0};
    auto count = [&](Result<Blob> reply) {
        if (!reply && reply.error().kind == ConnectionError::Kind::interrupted) ++interrupted;
        ++answered;
    };
    for (int i = 0; i < 3; ++i) proxy.rerank("hang", count);
    proxy.generate(Json{{"id", "long"}, {"pieces", 1000}, {"delayMs", 10}}.dump(), count);
    ASSERT_TRUE(eventually([&] { return !tokens->pieces("long").empty(); }));
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    ASSERT_TRUE(eventually([&] { return answered == 4; }));
    EXPECT_EQ(interrupted, 4);
    EXPECT_TRUE(eventually([&] { return invalidations == 1; }));
    const pid_t second = statusPid();
    EXPECT_NE(second, 0);
    EXPECT_NE(second, first);
}

TEST_F(ConnectionTest, EachCallIsAnsweredExactlyOnceWhateverTheServiceDoes) {
    struct Case {
        const char* request;
        bool ok;
        const char* expected; // the reply, or a part of the error
    };
    const Case cases[] = {
        {"drop", false, "without a reply"},   {"twice", true, "first"},
        {"error", false, "scripted failure"}, {"throw", false, "the service failed: scripted exception"},
        {"normal", true, "second"},
    };
    const pid_t pid = statusPid();
    for (const Case& c : cases) {
        std::atomic<int> calls{0};
        Result<Blob> reply = await([&](BlobReply done) {
            proxy.rerank(c.request, [&calls, done](Result<Blob> result) {
                if (++calls == 1) done(std::move(result));
            });
        });
        ASSERT_EQ(reply.ok(), c.ok) << c.request;
        if (c.ok) {
            EXPECT_EQ(reply.value(), c.expected);
        } else {
            EXPECT_EQ(reply.error().kind, ConnectionError::Kind::invalid);
            EXPECT_NE(reply.error().message.find(c.expected), std::string::npos) << reply.error().message;
        }
        EXPECT_EQ(statusPid(), pid); // also lets a stray second answer arrive
        EXPECT_EQ(calls, 1) << c.request;
    }
}

TEST_F(ConnectionTest, RepliesAboveTheFrameLimitAreRefusedAndTheConnectionGoesOn) {
    const pid_t pid = statusPid();
    Result<Blob> big = await([&](BlobReply reply) {
        proxy.classify(Json{{"bytes", 8 << 20}}.dump(), std::move(reply));
    });
    ASSERT_TRUE(big.ok());
    EXPECT_EQ(big.value().size(), std::size_t{8} << 20);
    // Filling a quarter of a gigabyte takes the service seconds on a busy machine.
    Result<Blob> tooBig = await(
        [&](BlobReply reply) {
            proxy.classify(Json{{"bytes", kMaxFrameBodyBytes}}.dump(), std::move(reply));
        },
        std::chrono::seconds(40));
    ASSERT_FALSE(tooBig.ok());
    EXPECT_EQ(tooBig.error().kind, ConnectionError::Kind::invalid);
    EXPECT_NE(tooBig.error().message.find("exceeds the connection's limit"), std::string::npos)
        << tooBig.error().message;
    EXPECT_EQ(statusPid(), pid);
}

// An image beside its request's blob reaches the service as it was sent, of any size up to the
// frame's limit; an empty one arrives as empty bytes, not as none.
TEST_F(ConnectionTest, BytesBesideARequestsBlobArriveIntact) {
    for (const std::size_t size : {std::size_t{0}, std::size_t{3}, std::size_t{6} << 20}) {
        const std::string image = randomBytes(size);
        Result<Blob> echoed = await([&](BlobReply reply) { proxy.classify(Message{"{}", image}, std::move(reply)); });
        ASSERT_TRUE(echoed.ok()) << echoed.error().message;
        EXPECT_TRUE(echoed.value() == image) << size;
    }
}

TEST_F(ConnectionTest, QuitEndsTheServiceWithStatusZero) {
    statusPid();
    std::shared_ptr<Connection> connection = service->runningConnection();
    ASSERT_TRUE(connection);
    proxy.quit();
    ASSERT_TRUE(eventually([&] { return invalidations == 1; }));
    ASSERT_TRUE(connection->exitStatus().has_value());
    EXPECT_TRUE(WIFEXITED(*connection->exitStatus()));
    EXPECT_EQ(WEXITSTATUS(*connection->exitStatus()), 0);
}

// Ending the connection right after a quit still lets the service read it and end itself, rather
// than killing it first; one that was sent no quit is ended when the bound passes.
TEST_F(ConnectionTest, EndingGracefullyAfterAQuitLetsTheServiceEndItself) {
    for (int round = 0; round < 20; ++round) {
        statusPid();
        std::shared_ptr<Connection> connection = service->runningConnection();
        ASSERT_TRUE(connection);
        proxy.quit();
        service->endGracefully(testing::kPatience);
        ASSERT_TRUE(connection->exitStatus().has_value()) << "round " << round;
        ASSERT_TRUE(WIFEXITED(*connection->exitStatus())) << "round " << round;
        EXPECT_EQ(WEXITSTATUS(*connection->exitStatus()), 0);
    }
    statusPid();
    std::shared_ptr<Connection> connection = service->runningConnection();
    const auto start = std::chrono::steady_clock::now();
    service->endGracefully(std::chrono::milliseconds(200));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(200));
    EXPECT_LT(waited, testing::kPatience);
    EXPECT_FALSE(connection->isValid());
    EXPECT_TRUE(eventually([&] { return connection->exitStatus().has_value(); }));
}

TEST_F(ConnectionTest, ServiceEndsWithTheProcessThatStartedIt) {
    // The test service starts a service of its own, then dies as a crashing application would.
    Result<Blob> spawned = await([&](BlobReply reply) { proxy.unload("spawn", std::move(reply)); });
    ASSERT_TRUE(spawned.ok());
    const pid_t grandchild = std::stoi(spawned.value());
    EXPECT_FALSE(testing::processEnded(grandchild));
    ASSERT_EQ(::kill(service->runningConnection()->processId(), SIGKILL), 0);
    EXPECT_TRUE(eventually([&] { return testing::processEnded(grandchild); }));
    // The drop is reported before the test's state goes.
    EXPECT_TRUE(eventually([&] { return invalidations == 1; }));
}

TEST(ServiceConnectionTest, ServicesThatCannotStartGiveInvalid) {
    ServiceConnection missing("test.inference", ServiceLaunch{"/nonexistent/quorrel-inference", {}, {}});
    ServiceConnection unnamed("test.unknown");
    for (ServiceConnection* service : {&missing, &unnamed}) {
        Result<std::shared_ptr<Connection>> connection = service->connection();
        ASSERT_FALSE(connection.ok());
        EXPECT_EQ(connection.error().kind, ConnectionError::Kind::invalid);
    }
    EXPECT_NE(missing.connection().error().message.find("No such file"), std::string::npos);
    EXPECT_NE(unnamed.connection().error().message.find("no service is installed"), std::string::npos);
}

// A call that fails at once is still answered from another thread, never inside the call, so a
// caller may hold a lock around the call that its callback takes.
TEST(ReplyCallbackThreadTest, CallsThatFailAtOnceAreAnsweredOnAnotherThread) {
    InferenceProxy unstartable(
        std::make_shared<ServiceConnection>("test.inference", ServiceLaunch{"/nonexistent/quorrel-inference", {}, {}}));
    int pairs[2][2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pairs[0]), 0);
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pairs[1]), 0);
    const UniqueFd peers[] = {UniqueFd(pairs[0][1]), UniqueFd(pairs[1][1])};
    Connection down{UniqueFd(pairs[0][0])};
    down.invalidate();
    Connection up{UniqueFd(pairs[1][0])};
    up.resume();
    using Done = std::function<void(bool failed)>;
    const struct {
        const char* what;
        std::function<void(Done)> start;
    } cases[] = {
        {"the service cannot start",
         [&](Done done) { unstartable.statusWithReply([done](Result<Blob> reply) { done(!reply.ok()); }); }},
        {"the connection is down",
         [&](Done done) {
             down.call("statusWithReply:", {}, [done](Result<std::vector<Arg>> reply) { done(!reply.ok()); });
         }},
        {"the call's name is too long",
         [&](Done done) {
             up.call(std::string(70'000, 'x'), {}, [done](Result<std::vector<Arg>> reply) { done(!reply.ok()); });
         }},
    };
    for (const auto& c : cases) {
        auto answered = std::make_shared<std::promise<std::thread::id>>();
        c.start([answered](bool failed) {
            EXPECT_TRUE(failed);
            answered->set_value(std::this_thread::get_id());
        });
        std::future<std::thread::id> thread = answered->get_future();
        ASSERT_EQ(thread.wait_for(testing::kPatience), std::future_status::ready) << c.what;
        EXPECT_NE(thread.get(), std::this_thread::get_id()) << c.what;
    }
}

TEST(ServiceProgramTest, RefusesToRunWithoutItsApplication) {
    const int status =
        std::system((std::string(QOR_TEST_SERVICE) + " --connection-fd 3 3</dev/null 2>/dev/null").c_str());
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

// A peer whose replies break the wire form: only that call fails, as `invalid`; calls still open
// when the peer goes fail as `interrupted`, and so does every call after.
TEST(ConnectionReplyTest, UndecodableReplyFailsItsCallAloneAndADroppedPeerInterruptsTheRest) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    UniqueFd peer(pair[1]);
    Connection connection{UniqueFd(pair[0])};
    std::atomic<int> invalidated{0};
    connection.setInvalidationHandler([&] { ++invalidated; });
    connection.resume();
    std::vector<std::shared_ptr<std::promise<Result<std::vector<Arg>>>>> replies;
    for (int i = 0; i < 3; ++i) {
        auto promise = std::make_shared<std::promise<Result<std::vector<Arg>>>>();
        replies.push_back(promise);
        connection.call("count:reply:", {},
                        [promise](Result<std::vector<Arg>> result) { promise->set_value(std::move(result)); });
    }
    FrameReader reader(peer.get());
    std::vector<std::uint64_t> callIds;
    for (int i = 0; i < 3; ++i) callIds.push_back(reader.next().frame.callId);
    std::vector<Arg> values;
    values.push_back(Arg::blob("fine"));
    ASSERT_EQ(sendFrame(peer.get(), Frame{FrameKind::reply, 9999, {}, {}}), 0); // answers nothing
    ASSERT_EQ(sendFrame(peer.get(), Frame{FrameKind::reply, callIds[0], {}, std::move(values)}), 0);
    const std::string brokenBody = std::string("\0\0\x01\0\x01\x10\0\0\0", 9) + "short";
    std::string header(kFrameHeaderBytes, '\0');
    header[0] = static_cast<char>(brokenBody.size());
    header[4] = static_cast<char>(FrameKind::reply);
    header[8] = static_cast<char>(callIds[1]);
    ASSERT_EQ(::write(peer.get(), (header + brokenBody).data(), header.size() + brokenBody.size()),
              static_cast<ssize_t>(header.size() + brokenBody.size()));

    auto first = replies[0]->get_future().get();
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(first.value().at(0).bytes, "fine");
    auto second = replies[1]->get_future().get();
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().kind, ConnectionError::Kind::invalid);
    EXPECT_NE(second.error().message.find("truncated argument 1"), std::string::npos) << second.error().message;
    EXPECT_TRUE(connection.isValid());

    peer.reset();
    auto third = replies[2]->get_future().get();
    ASSERT_FALSE(third.ok());
    EXPECT_EQ(third.error().kind, ConnectionError::Kind::interrupted);
    EXPECT_TRUE(eventually([&] { return invalidated == 1; }));
    std::promise<Result<std::vector<Arg>>> late;
    connection.call("count:reply:", {}, [&](Result<std::vector<Arg>> result) { late.set_value(std::move(result)); });
    auto after = late.get_future().get();
    ASSERT_FALSE(after.ok());
    EXPECT_EQ(after.error().kind, ConnectionError::Kind::interrupted);
}

// An in-process connection with a bare socket at the other end, read by the test when it likes.
class QueuedConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        peer = UniqueFd(pair[1]);
        ownEnd = pair[0];
        connection = std::make_unique<Connection>(UniqueFd(pair[0]));
        connection->setInvalidationHandler([this] { ++invalidations; });
    }

    // Calls whose answers are kept by the index given to `record`.
    struct Answers {
        std::mutex mutex;
        std::map<int, std::vector<std::string>> byCall;

        Connection::ReplyCallback record(int index) {
            return [this, index](Result<std::vector<Arg>> result) {
                std::lock_guard lock(mutex);
                byCall[index].push_back(result ? "reply" : result.error().message);
            };
        }
    };

    UniqueFd peer;
    int ownEnd = -1; // the connection's end, to see what waits unread on it
    std::unique_ptr<Connection> connection;
    std::atomic<int> invalidations{0};
};

// While the peer reads nothing, replies from the reader, one-way messages and a call are all taken
// at once, far more than the socket holds; once it reads, each sender's messages come in order.
TEST_F(QueuedConnectionTest, SendersNeverWaitForAPeerThatIsNotReadingAndOrderIsKept) {
    constexpr std::uint64_t kCalls = 100; // from the peer, each answered with 64 KiB
    constexpr int kMessages = 2000;       // one-way, 4 KiB each
    std::atomic<std::uint64_t> handled{0};
    connection->setIncomingHandler([&](IncomingCall call) {
        call.responder.reply(argList(Arg::blob(std::string(64 * 1024, 'r'))));
        ++handled;
    });
    connection->resume();
    for (std::uint64_t callId = 1; callId <= kCalls; ++callId) {
        ASSERT_EQ(sendFrame(peer.get(), callFrame(callId, "count:reply:", {})), 0);
    }
    auto sending = std::async(std::launch::async, [&] {
        const std::string filler(4096, 'x');
        for (int i = 0; i < kMessages; ++i) {
            connection->send("token:piece:", argList(Arg::text(std::to_string(i)), Arg::text(filler)));
        }
        connection->call("count:reply:", argList(Arg::blob("last")), [](Result<std::vector<Arg>>) {});
    });
    EXPECT_EQ(sending.wait_for(testing::kPatience), std::future_status::ready) << "a sender waited for the peer";
    EXPECT_TRUE(eventually([&] { return handled == kCalls; })) << "a reply waited for the peer";

    FrameReader reader(peer.get());
    std::uint64_t lastReply = 0;
    int nextMessage = 0;
    bool called = false;
    for (std::uint64_t frames = 0; frames < kCalls + kMessages + 1; ++frames) {
        FrameReader::ReadResult outcome = reader.next();
        ASSERT_EQ(outcome.status, FrameReader::Status::frame) << outcome.problem;
        const Frame& frame = outcome.frame;
        if (frame.kind == FrameKind::reply) {
            EXPECT_EQ(frame.callId, lastReply + 1);
            lastReply = frame.callId;
        } else if (frame.kind == FrameKind::oneway) {
            EXPECT_EQ(frame.args.at(0).bytes, std::to_string(nextMessage++));
        } else {
            EXPECT_EQ(nextMessage, kMessages) << "the call overtook a message sent before it";
            called = true;
        }
    }
    EXPECT_EQ(lastReply, kCalls);
    EXPECT_EQ(nextMessage, kMessages);
    EXPECT_TRUE(called);
    EXPECT_EQ(invalidations, 0);
}

// Where the system allows a socket buffer of a few MiB, a message of 1 MiB goes into the socket
// whole on the thread that sends it, before `call` returns, with no piece left for the writer.
TEST_F(QueuedConnectionTest, AMessageOfAMebibyteGoesIntoTheSocketAtOnce) {
    std::ifstream limit("/proc/sys/net/core/wmem_max");
    long most = 0;
    if (!(limit >> most) || most < (2 << 20)) GTEST_SKIP() << "net.core.wmem_max is " << most << " bytes";
    connection->resume();
    const std::string blob(1 << 20, 'b');
    const std::size_t frameBytes = OutgoingFrame(FrameKind::call, 1, "count:reply:", argList(Arg::blob(blob))).bytes();
    connection->call("count:reply:", argList(Arg::blob(blob)), [](Result<std::vector<Arg>>) {});
    int waiting = 0;
    ASSERT_EQ(::ioctl(peer.get(), FIONREAD, &waiting), 0);
    EXPECT_EQ(static_cast<std::size_t>(waiting), frameBytes);
}

// The peer goes while calls with files wait in the queue: each call fails as interrupted exactly
// once, and the waiting files are closed.
TEST_F(QueuedConnectionTest, ADropWithCallsQueuedInterruptsEachOnceAndClosesTheirFiles) {
    connection->resume();
    constexpr int kCalls = 50;
    const std::size_t before = openTestFiles();
    Answers answers;
    auto calling = std::async(std::launch::async, [&] {
        for (int i = 0; i < kCalls; ++i) {
            connection->call(ServiceInterfaces::selector::load,
                             argList(Arg::blob(std::string(64 * 1024, 'q')), Arg::files(fileList("model"))),
                             answers.record(i));
        }
    });
    EXPECT_EQ(calling.wait_for(testing::kPatience), std::future_status::ready) << "a caller waited for the peer";
    peer.reset();
    calling.wait();
    ASSERT_TRUE(eventually([&] { return invalidations == 1; }));
    connection.reset(); // its threads end: nothing can answer after this
    ASSERT_EQ(answers.byCall.size(), std::size_t{kCalls});
    for (const auto& [index, got] : answers.byCall) {
        EXPECT_EQ(got, std::vector<std::string>{ConnectionError::interrupted().message}) << index;
    }
    EXPECT_EQ(openTestFiles(), before);
}

// A call whose reply the test waits for in `receiveUntil`, on the future its callback fulfils,
// with the thread the callback ran on.
struct WaitedCall {
    std::shared_ptr<std::promise<std::pair<Result<std::vector<Arg>>, std::thread::id>>> promise =
        std::make_shared<std::promise<std::pair<Result<std::vector<Arg>>, std::thread::id>>>();
    std::future<std::pair<Result<std::vector<Arg>>, std::thread::id>> future = promise->get_future();

    Connection::ReplyCallback callback() const {
        return [promise = promise](Result<std::vector<Arg>> result) {
            promise->set_value({std::move(result), std::this_thread::get_id()});
        };
    }
    bool ready() const { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
    bool receive(Connection& connection, std::chrono::steady_clock::duration bound) const {
        return connection.receiveUntil([this] { return ready(); }, std::chrono::steady_clock::now() + bound);
    }
};

// The peer's answer to the call it reads next, as raw bytes: a header declaring `bodyBytes` and
// the start of a body.
std::string rawReply(std::uint64_t callId, std::uint32_t bodyBytes, const std::string& body) {
    std::string header(kFrameHeaderBytes, '\0');
    for (int i = 0; i < 4; ++i) header[i] = static_cast<char>((bodyBytes >> (8 * i)) & 0xff);
    header[4] = static_cast<char>(FrameKind::reply);
    for (int i = 0; i < 8; ++i) header[8 + i] = static_cast<char>((callId >> (8 * i)) & 0xff);
    return header + body;
}

bool writeRaw(int fd, const std::string& bytes) {
    return ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

// A reply's body of one blob argument of `payloadBytes` declared, followed by `payload`.
std::string blobBody(std::uint32_t payloadBytes, const std::string& payload) {
    std::string body("\0\0\x01\0\x01", 5);
    for (int i = 0; i < 4; ++i) body += static_cast<char>((payloadBytes >> (8 * i)) & 0xff);
    return body + payload;
}

// A caller waiting in `receiveUntil` takes its reply off the connection itself while a generation
// streams on it through a callback: its replies come right, and on its own thread when it took the
// receiving role before sending, and the generation's pieces arrive whole and in order before its
// reply. Without the role, a reply that comes before the wait begins is the reader's to hand over,
// which depends only on how soon this thread runs again.
TEST_F(ConnectionTest, ACallerWaitingForItsFutureTakesItsReplyWhileAGenerationStreams) {
    const pid_t pid = statusPid();
    std::shared_ptr<Connection> connection = service->connection().value();
    constexpr int kPieces = 200;
    std::promise<std::string> generated;
    proxy.generate(Json{{"id", "streamed"}, {"pieces", kPieces}, {"delayMs", 1}}.dump(), [&](Result<Blob> reply) {
        std::string expected;
        for (int i = 0; i < kPieces; ++i) expected += "<" + std::to_string(i) + ">";
        std::string streamed;
        for (const std::string& piece : tokens->pieces("streamed")) streamed += piece;
        generated.set_value(!reply ? reply.error().message : streamed == expected ? "" : "pieces out of order");
    });
    // The first wait turns the reader from reading at once to looking first, once it has read the
    // next frame, which comes by the second reply at the latest: the role is taken from the third
    // call on, by every other caller.
    int receivers = 0, handedOver = 0;
    for (int i = 0; i < 100; ++i) {
        const bool receives = i >= 2 && i % 2 == 0;
        receivers += receives;
        std::optional<Connection::Receiving> receiving;
        if (receives) receiving.emplace(*connection);
        WaitedCall waited;
        connection->call(ServiceInterfaces::selector::status, {}, waited.callback());
        ASSERT_TRUE(waited.receive(*connection, testing::kPatience)) << "status " << i << " got no reply";
        receiving.reset();
        auto [result, thread] = waited.future.get();
        ASSERT_TRUE(result.ok()) << result.error().message;
        EXPECT_EQ(Json::parse(result.value().at(0).bytes).at("pid").get<pid_t>(), pid);
        if (receives && thread != std::this_thread::get_id()) ++handedOver;
    }
    EXPECT_EQ(handedOver, 0) << "replies handed over by the reader to the " << receivers
                             << " callers that took the receiving role";
    auto outcome = generated.get_future();
    ASSERT_EQ(outcome.wait_for(testing::kPatience), std::future_status::ready) << "the generation never ended";
    EXPECT_EQ(outcome.get(), "");
}

// A waiting caller takes only frames that have wholly arrived. A reply that stops mid-payload, or
// whose header declares more than the connection's limit, leaves it waiting no longer than its
// deadline, and the reader reads on: the rest of a reply completes it; a peer that goes
// interrupts it. An argument that declares more than its message holds fails its call alone.
TEST_F(QueuedConnectionTest, AWaitingCallerKeepsItsDeadlineWhateverThePeerSends) {
    connection->resume();
    FrameReader reader(peer.get());
    auto callOne = [&](WaitedCall& waited) {
        connection->call("count:reply:", {}, waited.callback());
        return reader.next().frame.callId;
    };
    constexpr auto kShort = std::chrono::milliseconds(200);

    // Small enough to be waited for whole by the caller, and large enough to be left to the reader.
    for (const std::size_t size : {std::size_t{1000}, std::size_t{100000}}) {
        const std::string payload(size, 'p');
        WaitedCall stopped;
        const std::uint64_t callId = callOne(stopped);
        const std::string whole = rawReply(callId, 5 + 4 + static_cast<std::uint32_t>(size),
                                           blobBody(static_cast<std::uint32_t>(size), payload));
        ASSERT_TRUE(writeRaw(peer.get(), whole.substr(0, 500)));
        EXPECT_FALSE(stopped.receive(*connection, kShort)) << "a reply stopped mid-payload was answered, " << size;
        ASSERT_TRUE(writeRaw(peer.get(), whole.substr(500)));
        ASSERT_TRUE(stopped.receive(*connection, testing::kPatience))
            << "the rest of the reply never completed it, " << size;
        auto [completed, onThread] = stopped.future.get();
        ASSERT_TRUE(completed.ok()) << completed.error().message;
        EXPECT_EQ(completed.value().at(0).bytes, payload);
    }

    WaitedCall overdeclared;
    const std::uint64_t second = callOne(overdeclared);
    ASSERT_TRUE(writeRaw(peer.get(), rawReply(second, 5 + 4 + 5, blobBody(0xfffffff0u, "short"))));
    ASSERT_TRUE(overdeclared.receive(*connection, testing::kPatience)) << "an over-declared argument got no answer";
    auto [refused, refusedOn] = overdeclared.future.get();
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind, ConnectionError::Kind::invalid);
    EXPECT_NE(refused.error().message.find("truncated argument 1"), std::string::npos) << refused.error().message;
    EXPECT_TRUE(connection->isValid());

    WaitedCall huge;
    const std::uint64_t third = callOne(huge);
    ASSERT_TRUE(writeRaw(peer.get(), rawReply(third, 0xfffffff0u, std::string(1000, 'h'))));
    EXPECT_FALSE(huge.receive(*connection, kShort)) << "a reply above the limit was answered";
    peer.reset();
    ASSERT_TRUE(huge.receive(*connection, testing::kPatience)) << "the peer went and the call was not interrupted";
    auto [interrupted, interruptedOn] = huge.future.get();
    ASSERT_FALSE(interrupted.ok());
    EXPECT_EQ(interrupted.error().kind, ConnectionError::Kind::interrupted);
}

// True while the thread sleeps on the socket, holding the connection's reading: in epoll_wait,
// where a caller of `receiveUntil` waits for it, or, when `orInARead`, in a read, where one of
// `request` does.
bool waitsOnTheSocket(pid_t thread, bool orInARead = false) {
    std::ifstream wchan("/proc/self/task/" + std::to_string(thread) + "/wchan");
    std::string where;
    return wchan >> where && (where.find("epoll_wait") != std::string::npos ||
                              (orInARead && where.find("unix_stream_read") != std::string::npos));
}

// A call on the connection whose frame the peer has read: its id.
std::uint64_t callRead(Connection& connection, FrameReader& peer, const WaitedCall& waited) {
    connection.call("count:reply:", {}, waited.callback());
    return peer.next().frame.callId;
}

std::string replyTo(std::uint64_t callId) { return rawReply(callId, 5 + 4 + 1, blobBody(1, "w")); }

// The first wait turns the reader from reading at once to looking first, once it has read the
// next frame: the second's reply. Later waits find the socket free.
void waitTwice(Connection& connection, int peer, FrameReader& reader) {
    for (int i = 0; i < 2; ++i) {
        WaitedCall waited;
        ASSERT_TRUE(writeRaw(peer, replyTo(callRead(connection, reader, waited))));
        ASSERT_TRUE(waited.receive(connection, testing::kPatience));
    }
}

// Three replies in one write while a caller waits for the middle one: the waiting caller takes the
// frame in front and its own, on its thread, and leaves the next on the socket, where the reader
// finds it for a call nobody waits on but its future.
TEST_F(QueuedConnectionTest, AWaitingCallerTakesOnlyItsFrameAndTheReaderGetsTheNext) {
    connection->resume();
    FrameReader reader(peer.get());
    waitTwice(*connection, peer.get(), reader);
    for (int round = 0; round < 20; ++round) {
        WaitedCall before, waited, after;
        const std::string replies = replyTo(callRead(*connection, reader, before)) +
                                    replyTo(callRead(*connection, reader, waited)) +
                                    replyTo(callRead(*connection, reader, after));
        std::atomic<pid_t> waiter{0};
        std::thread::id waiterThread;
        auto waiting = std::async(std::launch::async, [&] {
            waiterThread = std::this_thread::get_id();
            waiter = ::gettid();
            return waited.receive(*connection, testing::kPatience);
        });
        ASSERT_TRUE(eventually([&] { return waiter != 0 && waitsOnTheSocket(waiter); }))
            << "the caller never waited on the socket, round " << round;
        ASSERT_TRUE(writeRaw(peer.get(), replies));
        ASSERT_TRUE(waiting.get()) << "the waited reply never came, round " << round;
        ASSERT_EQ(after.future.wait_for(testing::kPatience), std::future_status::ready)
            << "the next reply stayed unread, round " << round;
        EXPECT_EQ(before.future.get().second, waiterThread) << "the frame in front was left, round " << round;
        EXPECT_EQ(waited.future.get().second, waiterThread) << round;
        EXPECT_NE(after.future.get().second, waiterThread) << "the caller read past its reply, round " << round;
    }
    EXPECT_TRUE(connection->isValid());
}

// A caller that stops waiting, answered or at its deadline, hands the socket back: a reply that
// comes after it reaches a call nobody waits on but its future, by the reader.
TEST_F(QueuedConnectionTest, ACallerThatStopsWaitingHandsTheSocketBackToTheReader) {
    connection->resume();
    FrameReader reader(peer.get());
    waitTwice(*connection, peer.get(), reader);
    for (const bool answered : {true, false}) {
        WaitedCall waited, alone;
        const std::uint64_t waitedId = callRead(*connection, reader, waited);
        const std::uint64_t aloneId = callRead(*connection, reader, alone);
        if (answered) {
            ASSERT_TRUE(writeRaw(peer.get(), replyTo(waitedId)));
            ASSERT_TRUE(waited.receive(*connection, testing::kPatience)) << "the waited reply never came";
        } else {
            EXPECT_FALSE(waited.receive(*connection, std::chrono::milliseconds(200))) << "answered with no reply";
            ASSERT_TRUE(writeRaw(peer.get(), replyTo(waitedId)));
        }
        ASSERT_TRUE(writeRaw(peer.get(), replyTo(aloneId)));
        for (WaitedCall* left : {&waited, &alone}) {
            ASSERT_EQ(left->future.wait_for(testing::kPatience), std::future_status::ready)
                << "a reply after the wait stayed unread, answered " << answered;
        }
        EXPECT_TRUE(waited.future.get().first.ok());
        auto [result, thread] = alone.future.get();
        EXPECT_TRUE(result.ok());
        EXPECT_NE(thread, std::this_thread::get_id());
    }
}

// The state of one of this process's threads: 'R' while it runs or waits for a core.
char threadState(const std::string& thread) {
    std::ifstream stat("/proc/self/task/" + thread + "/stat");
    const std::string line((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t named = line.rfind(')');
    return named != std::string::npos && named + 2 < line.size() ? line[named + 2] : '?';
}

// True while every other thread of this process sleeps: one woken before has had its turn.
bool othersAsleep() {
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        const std::string thread = task.path().filename();
        if (thread != std::to_string(::gettid()) && threadState(thread) == 'R') return false;
    }
    return true;
}

// Times the other threads of this process went to sleep.
long othersSleeps() {
    long sleeps = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        if (task.path().filename() == std::to_string(::gettid())) continue;
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("voluntary_ctxt_switches:")) sleeps += std::atol(line.c_str() + 24);
    }
    return sleeps;
}

int unreadBytes(int socket) {
    int unread = -1;
    return ::ioctl(socket, FIONREAD, &unread) == 0 ? unread : -1;
}

// A caller that takes the receiving role before it sends: its reply, come before its wait, wakes
// no other thread and stays on the socket, and the caller takes it on its own thread. Let go, the
// reader reads again; dropped while held, the connection ends.
TEST_F(QueuedConnectionTest, AReplyBeforeTheWaitStaysForTheCallerThatTookItsRoleBeforeSending) {
    connection->resume();
    FrameReader reader(peer.get());
    waitTwice(*connection, peer.get(), reader);
    for (int round = 0; round < 20; ++round) {
        WaitedCall waited;
        const Connection::Receiving receiving(*connection);
        const std::string reply = replyTo(callRead(*connection, reader, waited));
        ASSERT_TRUE(eventually([] { return othersAsleep() && othersAsleep(); })) << "round " << round;
        const long sleeps = othersSleeps();
        ASSERT_TRUE(writeRaw(peer.get(), reply));
        ASSERT_TRUE(eventually([] { return othersAsleep() && othersAsleep(); })) << "round " << round;
        EXPECT_EQ(othersSleeps(), sleeps) << "the reply woke another thread, round " << round;
        ASSERT_EQ(unreadBytes(ownEnd), static_cast<int>(reply.size())) << "the reader took the reply, round " << round;
        ASSERT_TRUE(waited.receive(*connection, testing::kPatience)) << round;
        EXPECT_EQ(waited.future.get().second, std::this_thread::get_id()) << round;
    }
    WaitedCall alone;
    ASSERT_TRUE(writeRaw(peer.get(), replyTo(callRead(*connection, reader, alone))));
    ASSERT_EQ(alone.future.wait_for(testing::kPatience), std::future_status::ready) << "the reader never read again";
    EXPECT_NE(alone.future.get().second, std::this_thread::get_id());
    {
        const Connection::Receiving receiving(*connection);
        connection.reset();
    }
    EXPECT_TRUE(eventually([&] { return invalidations == 1; })) << invalidations << " invalidations";
}

// The peer goes while a caller sleeps on the socket for its reply: its call and one with only a
// callback are each interrupted, and the connection is heard gone once.
TEST_F(QueuedConnectionTest, APeerThatGoesWhileACallerWaitsInterruptsEveryOpenCall) {
    connection->resume();
    FrameReader reader(peer.get());
    waitTwice(*connection, peer.get(), reader);
    WaitedCall waited, alone;
    callRead(*connection, reader, waited);
    callRead(*connection, reader, alone);
    std::atomic<pid_t> waiter{0};
    auto waiting = std::async(std::launch::async, [&] {
        waiter = ::gettid();
        return waited.receive(*connection, testing::kPatience);
    });
    ASSERT_TRUE(eventually([&] { return waiter != 0 && waitsOnTheSocket(waiter); })) << "the caller never waited";
    peer.reset();
    ASSERT_EQ(waiting.wait_for(testing::kPatience), std::future_status::ready) << "the wait outlived the peer";
    EXPECT_TRUE(waiting.get());
    for (WaitedCall* open : {&waited, &alone}) {
        ASSERT_EQ(open->future.wait_for(testing::kPatience), std::future_status::ready) << "a call was left open";
        auto [result, thread] = open->future.get();
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind, ConnectionError::Kind::interrupted);
    }
    EXPECT_TRUE(eventually([&] { return invalidations == 1; }));
    EXPECT_FALSE(connection->isValid());
}

// The page interface over the echoing test service: the service reads exactly the bytes sent.
// A connection whose last holder lets go while a caller waits on it, with what the test has seen
// so far. Shared with the threads, which a hang leaves behind.
struct DropScene {
    enum class By { incomingCall, replyCallback, otherThread };
    bool request = true; // the caller waits in `request`, else in `receiveUntil`
    By by = By::incomingCall;
    // For each step, where a sound connection takes a moment.
    static constexpr auto kBound = std::chrono::seconds(20);

    UniqueFd peer;
    std::shared_ptr<Connection> held;
    Connection* connection = nullptr; // the waiting caller's, which may outlive the object
    std::shared_ptr<std::atomic<int>> invalidations = std::make_shared<std::atomic<int>>(0);
    std::promise<std::thread::id> dropped; // set once the destructor returned, with its thread
    std::thread caller;
    std::atomic<pid_t> waiter{0};
    std::thread::id waiterThread;
    std::promise<std::string> waited; // how the caller's wait ended
    WaitedCall future;                // the call `receiveUntil` waits for, unless the dropping one
    std::atomic<bool> settled{false}; // by the dropping reply's callback
    std::mutex mutex;
    std::string seen = "nothing";

    ~DropScene() {
        if (caller.joinable()) caller.detach(); // left waiting by a failure, and holding this scene
    }
    void reached(std::string what) {
        const std::lock_guard lock(mutex);
        seen = std::move(what);
    }
    std::string last() {
        const std::lock_guard lock(mutex);
        return seen;
    }
    void drop() {
        held.reset();
        dropped.set_value(std::this_thread::get_id());
    }
};

// Plays one scene on this thread; what went wrong, or nothing.
std::string playDrop(const std::shared_ptr<DropScene>& scene) {
    using By = DropScene::By;
    constexpr auto kBound = DropScene::kBound;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return "no socket pair";
    scene->peer = UniqueFd(pair[1]);
    scene->held = std::make_shared<Connection>(UniqueFd(pair[0]));
    Connection& connection = *(scene->connection = scene->held.get());
    connection.setInvalidationHandler([invalidations = scene->invalidations] { ++*invalidations; });
    DropScene* raw = scene.get();
    if (scene->by == By::incomingCall) connection.setIncomingHandler([raw](IncomingCall) { raw->drop(); });
    connection.resume();
    FrameReader reader(scene->peer.get());
    waitTwice(connection, scene->peer.get(), reader);
    if (::testing::Test::HasFatalFailure()) return "the connection never settled";

    std::uint64_t dropping = 0; // the call whose reply drops the connection from its callback
    if (scene->by == By::replyCallback) {
        connection.call("count:reply:", {}, [raw](Result<std::vector<Arg>>) {
            raw->drop();
            raw->settled = true;
        });
        dropping = reader.next().frame.callId;
    } else if (!scene->request) {
        connection.call("count:reply:", {}, scene->future.callback());
    }
    scene->caller = std::thread([scene] {
        scene->waiterThread = std::this_thread::get_id();
        scene->waiter = ::gettid();
        if (scene->request) {
            const Result<std::vector<Arg>> result = scene->connection->request("count:reply:", {});
            scene->waited.set_value(result ? "a reply" : result.error().message);
            return;
        }
        const bool answered =
            scene->connection->receiveUntil([&] { return scene->settled.load() || scene->future.ready(); },
                                            std::chrono::steady_clock::now() + DropScene::kBound);
        scene->waited.set_value(answered ? "answered" : "not answered");
    });
    if (scene->request) reader.next();
    if (!eventually([&] { return scene->waiter != 0 && waitsOnTheSocket(scene->waiter, scene->request); }))
        return "the caller never waited on the socket";
    switch (scene->by) {
    case By::incomingCall:
        if (sendFrame(scene->peer.get(), {FrameKind::oneway, 0, "note:", {}}) != 0) return "no incoming call";
        scene->reached("an incoming call that drops it was sent");
        break;
    case By::replyCallback:
        if (!writeRaw(scene->peer.get(), replyTo(dropping))) return "no reply";
        scene->reached("a reply whose callback drops it was sent");
        break;
    case By::otherThread:
        scene->reached("the test's thread began dropping it");
        scene->drop();
        break;
    }
    std::future<std::thread::id> dropped = scene->dropped.get_future();
    if (dropped.wait_for(kBound) != std::future_status::ready) return "the destructor never returned";
    if ((dropped.get() == scene->waiterThread) != (scene->by != By::otherThread))
        return "the connection was not dropped on the thread meant";
    scene->reached("the destructor returned");
    std::future<std::string> waited = scene->waited.get_future();
    if (waited.wait_for(kBound) != std::future_status::ready) return "the caller's wait never ended";
    const std::string how = waited.get();
    if (how != (scene->request ? ConnectionError::interrupted().message : "answered")) return "the wait ended " + how;
    if (scene->future.ready() && scene->future.future.get().first.ok())
        return "the waited call was answered by a dropped connection";
    scene->caller.join();
    if (!eventually([&] { return *scene->invalidations >= 1; })) return "the connection was never heard gone";
    return *scene->invalidations == 1 ? "" : "the connection was heard gone more than once";
}

// The last holder lets go of a connection while a caller waits on it: from an incoming call's
// handler or a reply's callback run on that caller's own thread, as it receives, or from another
// thread. The destructor returns, the caller's wait ends, and the connection is heard gone once.
TEST(DroppedConnectionTest, TheLastHolderLetsGoWhileACallerWaitsOnItAndNothingHangs) {
    using By = DropScene::By;
    const std::vector<std::tuple<const char*, bool, By>> scenes{
        {"request, an incoming call", true, By::incomingCall},
        {"request, another call's reply", true, By::replyCallback},
        {"receiveUntil, the reply that settles it", false, By::replyCallback},
        {"request, another thread", true, By::otherThread},
        {"receiveUntil, another thread", false, By::otherThread},
    };
    for (const auto& [name, request, by] : scenes) {
        auto scene = std::make_shared<DropScene>();
        scene->request = request;
        scene->by = by;
        // Played on a thread of its own, which a hang leaves behind with the caller.
        auto played = std::make_shared<std::promise<std::string>>();
        std::future<std::string> outcome = played->get_future();
        std::thread player([scene, played] { played->set_value(playDrop(scene)); });
        if (outcome.wait_for(std::chrono::seconds(45)) != std::future_status::ready) {
            ADD_FAILURE() << name << ": hung after " << scene->last();
            player.detach();
            return;
        }
        player.join();
        ASSERT_EQ(outcome.get(), "") << name << ", after " << scene->last();
    }
}

class PdfBytesTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(PdfBytesTest, ArriveIntactInlineOrAsASealedFile) {
    auto service = std::make_shared<ServiceConnection>("test.pages", ServiceLaunch{QOR_TEST_SERVICE, {"--pages"}, {}});
    PagesProxy pages(service);
    const std::string pdf = randomBytes(GetParam());
    for (const char* request : {"{}", "beside"}) {
        // Back inside the reply's blob, or beside it.
        Result<Message> reply =
            await<Message>([&](MessageReply done) { pages.read(request, SharedBytes(pdf), std::move(done)); });
        ASSERT_TRUE(reply.ok()) << reply.error().message;
        const Message& message = reply.value();
        EXPECT_EQ(message.bytes ? *message.bytes : message.blob, pdf) << request;
        EXPECT_EQ(message.bytes.has_value(), std::string_view(request) == "beside");
    }
}

TEST_P(PdfBytesTest, PicturesAndPdfsArriveIntactBesideTheFileToWrite) {
    auto service = std::make_shared<ServiceConnection>("test.pages", ServiceLaunch{QOR_TEST_SERVICE, {"--pages"}, {}});
    PagesProxy pages(service);
    const std::string bytes = randomBytes(GetParam());
    using Writing = void (PagesProxy::*)(Blob, SharedBytes, UniqueFd, BlobReply);
    for (const auto& [name, call] : std::vector<std::pair<const char*, Writing>>{{"convert", &PagesProxy::convert},
                                                                                 {"copy", &PagesProxy::copy},
                                                                                 {"archive", &PagesProxy::archive},
                                                                                 {"letters", &PagesProxy::letters},
                                                                                 {"samples", &PagesProxy::samples}}) {
        Result<Blob> reply =
            await([&](BlobReply done) { (pages.*call)("{}", SharedBytes(bytes), memoryFile(""), std::move(done)); });
        ASSERT_TRUE(reply.ok()) << name << ": " << reply.error().message;
        EXPECT_EQ(reply.value(), bytes) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, PdfBytesTest,
                         ::testing::Values(0, 1000, ServiceInterfaces::kSealedBytesThreshold - 1,
                                           ServiceInterfaces::kSealedBytesThreshold, std::size_t{5} << 20));

TEST(SharedBytesTest, SealedFileCannotBeChangedAndUnsealedFilesAreRefused) {
    const std::string bytes = randomBytes(100'000);
    Result<UniqueFd> sealed = SharedBytes(bytes).sealedFile();
    ASSERT_TRUE(sealed.ok());
    EXPECT_LT(::write(sealed.value().get(), "x", 1), 0);
    EXPECT_LT(::ftruncate(sealed.value().get(), 10), 0);
    Result<SharedBytes> mapped = SharedBytes::fromSealedFile(sealed.value());
    ASSERT_TRUE(mapped.ok());
    EXPECT_EQ(mapped.value().view(), bytes);

    // A page service handed a file that the sender could still change refuses the call.
    auto service = std::make_shared<ServiceConnection>("test.pages", ServiceLaunch{QOR_TEST_SERVICE, {"--pages"}, {}});
    Result<std::shared_ptr<Connection>> connection = service->connection();
    ASSERT_TRUE(connection.ok());
    Result<Blob> reply = await([&](BlobReply done) {
        std::vector<Arg> args;
        args.push_back(Arg::blob("{}"));
        args.push_back(Arg::sealed(memoryFile(bytes)));
        connection.value()->call(
            ServiceInterfaces::selector::read, std::move(args), [done](Result<std::vector<Arg>> result) {
                done(result ? Result<Blob>(std::move(result.value().front().bytes)) : Result<Blob>(result.error()));
            });
    });
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error().kind, ConnectionError::Kind::invalid);
    EXPECT_NE(reply.error().message.find("sealed"), std::string::npos);
}

TEST(SharedBytesTest, ReceivedBytesCrossOnInTheirOwnFile) {
    Result<UniqueFd> sealed = SharedBytes(randomBytes(100'000)).sealedFile();
    ASSERT_TRUE(sealed.ok());
    Result<SharedBytes> mapped = SharedBytes::fromSealedFile(sealed.value());
    ASSERT_TRUE(mapped.ok());
    Result<UniqueFd> again = mapped.value().sealedFile();
    ASSERT_TRUE(again.ok());
    struct stat first = {};
    struct stat second = {};
    ASSERT_EQ(::fstat(sealed.value().get(), &first), 0);
    ASSERT_EQ(::fstat(again.value().get(), &second), 0);
    EXPECT_EQ(first.st_ino, second.st_ino);
    EXPECT_NE(sealed.value().get(), again.value().get());
}
TEST(SharedBytesTest, BytesSentAgainGoInTheFileTheyWentInBefore) {
    const SharedBytes bytes(randomBytes(100'000));
    const SharedBytes copy = bytes;
    auto identity = [](const Result<UniqueFd>& file) {
        struct stat status {};
        EXPECT_TRUE(file);
        EXPECT_EQ(::fstat(file.value().get(), &status), 0);
        return std::pair(status.st_dev, status.st_ino);
    };
    const auto first = bytes.sealedFile();
    EXPECT_EQ(identity(first), identity(bytes.sealedFile()));
    EXPECT_EQ(identity(first), identity(copy.sealedFile()));
    EXPECT_FALSE(bytes.mappedFile());
    Result<SharedBytes> mapped = SharedBytes::fromSealedFile(first.value());
    ASSERT_TRUE(mapped);
    ASSERT_TRUE(mapped.value().mappedFile());
    EXPECT_EQ(mapped.value().mappedFile()->inode, identity(first).second);
    EXPECT_EQ(mapped.value().view(), bytes.view());
}

TEST(PagesDispatchTest, EveryCallThatWritesTakesExactlyOneFileToWriteInto) {
    auto service = std::make_shared<ServiceConnection>("test.pages", ServiceLaunch{QOR_TEST_SERVICE, {"--pages"}, {}});
    Result<std::shared_ptr<Connection>> connection = service->connection();
    ASSERT_TRUE(connection.ok());
    const std::vector<std::pair<const char*, const char*>> calls{
        {ServiceInterfaces::selector::convert, "\"convert\" takes one file to write the PDF into"},
        {ServiceInterfaces::selector::copy, "\"copy\" takes one file to write the copy into"},
        {ServiceInterfaces::selector::archive, "\"archive\" takes one file to write the archive copy into"},
        {ServiceInterfaces::selector::letters, "\"letters\" takes one file to write the pages into"},
        {ServiceInterfaces::selector::samples, "\"samples\" takes one file to write the sample into"}};
    for (const auto& [selector, refusal] : calls)
        for (std::size_t files : {0, 2}) {
            Result<Blob> reply = await([&](BlobReply done) {
                std::vector<UniqueFd> given;
                for (std::size_t i = 0; i < files; ++i) given.push_back(memoryFile(""));
                std::vector<Arg> args;
                args.push_back(Arg::blob("{}"));
                args.push_back(Arg::rawBytes("picture"));
                args.push_back(Arg::files(std::move(given)));
                connection.value()->call(selector, std::move(args), [done](Result<std::vector<Arg>> result) {
                    done(result ? Result<Blob>(std::move(result.value().front().bytes)) : Result<Blob>(result.error()));
                });
            });
            ASSERT_FALSE(reply.ok()) << files;
            EXPECT_EQ(reply.error().message, refusal) << files;
        }
}

// The process's threads by id. A joined thread stays listed until the kernel releases it, a
// moment after the join returns, and on a loaded machine that moment shows: a check waits until no
// thread is listed that was not there before, and counts none that merely lingers.
std::set<std::string> threadIds() {
    std::set<std::string> ids;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ids.insert(task.path().filename().string());
    return ids;
}

std::string newThreads(const std::set<std::string>& before) {
    std::string named;
    for (const std::string& id : threadIds())
        if (!before.contains(id)) named += (named.empty() ? "" : ", ") + id;
    return named;
}

// Every thread the connection layer starts is joined by the end: the task threads and the one that
// starts services at quit, and a connection's reader when the connection ends from its own callback
// or from one run on a caller that waits on it.
// Quitting the service threads is for good in a process, so this runs in a process of its own,
// where no other test's threads are counted either.
void everyThreadIsJoinedAndNoneIsLeftAfterQuit() {
    // A sanitizer starts a thread of its own with the first thread: it is counted from the start.
    std::thread([] {}).join();
    const std::set<std::string> before = threadIds();
    {
        auto service = std::make_shared<ServiceConnection>("test.inference", ServiceLaunch{QOR_TEST_SERVICE, {}, {}});
        ASSERT_TRUE(service->connection().ok());
        service->connection().value()->invalidate();
    }
    // The peer gone before `resume` too: the reader may then end the connection before `resume` returns.
    for (const bool goneFirst : {false, true}) {
        int sockets[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
        UniqueFd peer(sockets[1]);
        auto ending = std::make_shared<std::promise<void>>();
        auto held = std::make_shared<std::shared_ptr<Connection>>(std::make_shared<Connection>(UniqueFd(sockets[0])));
        (*held)->setInvalidationHandler([held, ending] {
            held->reset();
            ending->set_value();
        });
        if (goneFirst) peer.reset();
        (*held)->resume();
        peer.reset();
        ASSERT_EQ(ending->get_future().wait_for(testing::kPatience), std::future_status::ready) << goneFirst;
    }
    const auto waitedOn = std::make_shared<DropScene>();
    ASSERT_EQ(playDrop(waitedOn), "") << "after " << waitedOn->last();
    std::atomic<int> ran{0};
    for (int i = 0; i < 8; ++i) TaskThreads::shared().run([&] { ++ran; });
    ASSERT_TRUE(eventually([&] { return ran == 8; }));
    finishServiceThreads();
    const auto allGone = [&] { return eventually([&] { return newThreads(before).empty(); }); };
    EXPECT_TRUE(allGone()) << "threads left after quit: " << newThreads(before);
    std::thread::id where;
    TaskThreads::shared().run([&] { where = std::this_thread::get_id(); });
    EXPECT_NE(where, std::thread::id());
    EXPECT_NE(where, std::this_thread::get_id());
    EXPECT_TRUE(allGone()) << "threads left by a task run after quit: " << newThreads(before);
    EXPECT_FALSE(ServiceConnection("test.inference", ServiceLaunch{QOR_TEST_SERVICE, {}, {}}).connection().ok());
}

TEST(ServiceThreadsTest, EveryThreadIsJoinedAndNoneIsLeftAfterQuit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            everyThreadIsJoinedAndNoneIsLeftAfterQuit();
            // Only what the child writes to stderr is shown with the death test's failure.
            const ::testing::TestResult* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
            for (int i = 0; i < result->total_part_count(); ++i)
                if (result->GetTestPartResult(i).failed())
                    std::fprintf(stderr, "%s\n", result->GetTestPartResult(i).summary());
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

// After quit, a connection whose peer went ends from its own reader, which hands its join over;
// the process then exits. The reader's last step waits until this thread sleeps in its exit.
[[noreturn]] void dropOnItsReaderAfterQuitAndExit() {
    finishServiceThreads();
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) std::_Exit(2);
    UniqueFd peer(sockets[1]);
    static std::atomic<bool> exiting{false};
    static std::promise<void> dropped;
    const std::string exiter = std::to_string(::gettid());
    auto held = std::make_shared<std::shared_ptr<Connection>>(std::make_shared<Connection>(UniqueFd(sockets[0])));
    (*held)->setInvalidationHandler([held, exiter] {
        held->reset();
        dropped.set_value();
        if (eventually([&] { return exiting && threadState(exiter) == 'S'; }))
            std::fputs("the reader ended while the process waited for it\n", stderr);
    });
    (*held)->resume();
    peer.reset();
    if (dropped.get_future().wait_for(testing::kPatience) != std::future_status::ready) std::_Exit(3);
    exiting = true;
    std::exit(0);
}

// A reader handed over after the task threads finished, as at quit, is joined at the process's
// exit, so its last work is done before the process ends.
TEST(ServiceThreadsTest, AReaderHandedOverAfterQuitIsJoinedAtExit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(dropOnItsReaderAfterQuitAndExit(), ::testing::ExitedWithCode(0),
                "the reader ended while the process waited for it");
}

} // namespace
} // namespace qor
