#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "services/Frame.h"
#include "services/ServiceInterfaces.h"
#include "services/ServiceProcess.h"
#include "services/SharedPayloads.h"
#include "services/tests/ServiceTestSupport.h"

namespace qor {
namespace {

using testing::argList;
using testing::await;
using testing::callFrame;
using Json = nlohmann::json;

// Bytes of every value, non-ASCII text among them, different for each `seed`.
std::string payload(std::size_t size, int seed) {
    const std::string text = "Grüße, ½ € — 收据 #" + std::to_string(seed) + " ";
    std::string bytes;
    bytes.reserve(size);
    for (std::size_t i = 0; bytes.size() < size; ++i) {
        bytes += text;
        bytes += static_cast<char>((i * 131 + static_cast<std::size_t>(seed)) & 0xff);
    }
    bytes.resize(size);
    return bytes;
}

std::string place(std::uint64_t position, std::uint32_t length, ArgType type) {
    std::string out;
    for (int i = 0; i < 8; ++i) out += static_cast<char>((position >> (8 * i)) & 0xff);
    for (int i = 0; i < 4; ++i) out += static_cast<char>((length >> (8 * i)) & 0xff);
    out += static_cast<char>(type);
    return out;
}

Arg placed(std::uint64_t position, std::uint32_t length, ArgType type = ArgType::blob) {
    return Arg{ArgType::shared, place(position, length, type), {}};
}

Frame offerOf(const SharedPayloadRing& ring) {
    return Frame{FrameKind::region, 0, {}, argList(Arg::files(ring.forPeer()))};
}

// Descriptors open in this process: a refused offer must close what came with it.
std::size_t openFiles() {
    std::size_t count = 0;
    std::error_code ignored;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ignored);
         it != std::filesystem::directory_iterator(); it.increment(ignored))
        ++count;
    return count;
}

struct SocketPair {
    UniqueFd writing;
    UniqueFd reading;
    SocketPair() {
        int pair[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        writing.reset(pair[0]);
        reading.reset(pair[1]);
    }
};

// Payloads go in while the peer has taken enough, come out as they went in, also across the
// ring's end, and what they left is overwritten when the ring goes.
TEST(SharedPayloadRingTest, PayloadsComeOutAsPlacedWhileThereIsRoomAndAreOverwrittenAtTheEnd) {
    auto ring = std::make_unique<SharedPayloadRing>();
    ASSERT_TRUE(ring->ready());
    SharedPayloadSource source;
    ASSERT_EQ(source.adopt(ring->forPeer()), std::nullopt);

    constexpr std::size_t kSize = 1 << 20;
    std::vector<std::pair<std::uint64_t, std::string>> inRing;
    for (int i = 0; inRing.size() < 20; ++i) {
        std::string bytes = payload(kSize, i);
        const std::optional<std::uint64_t> at = ring->place(bytes);
        if (!at) break;
        inRing.emplace_back(*at, std::move(bytes));
    }
    ASSERT_EQ(inRing.size(), kSharedRingBytes / kSize) << "payloads placed before the ring was full";

    std::string out;
    ASSERT_TRUE(source.take(inRing[0].first, kSize, out));
    EXPECT_EQ(out, inRing[0].second);
    const std::string wrapped = payload(kSize, 100);
    const std::optional<std::uint64_t> again = ring->place(wrapped);
    ASSERT_TRUE(again) << "no room where the first payload was taken";
    EXPECT_EQ(*again % kSharedRingBytes, 0u);
    EXPECT_FALSE(ring->place(wrapped)) << "a payload placed over one not yet taken";
    inRing.erase(inRing.begin());
    inRing.emplace_back(*again, wrapped);
    for (const auto& [position, bytes] : inRing) {
        ASSERT_TRUE(source.take(position, bytes.size(), out));
        EXPECT_EQ(out, bytes) << "at " << position;
    }

    const std::string small = payload(kSharedPayloadMinBytes, 7);
    const std::optional<std::uint64_t> front = ring->place(small);
    ASSERT_TRUE(front);
    EXPECT_EQ(*front % kSharedRingBytes, 0u) << "an emptied ring is not used from its front";
    EXPECT_FALSE(ring->place(std::string(kSharedRingBytes + 1, 'x')));
    EXPECT_FALSE(ring->place(""));

    ring.reset();
    ASSERT_TRUE(source.take(*front, small.size(), out));
    EXPECT_EQ(out, std::string(small.size(), '\0')) << "the ring kept its payload after its end";
}

// Large payloads are copied into the ring through the cache or past it, as their recent costs
// decide, and the other way now and then: either way each comes out as placed, at any start in
// the ring and of any length.
TEST(SharedPayloadRingTest, LargePayloadsComeOutAsPlacedAtAnyStartAndLength) {
    SharedPayloadRing ring;
    ASSERT_TRUE(ring.ready());
    SharedPayloadSource source;
    ASSERT_EQ(source.adopt(ring.forPeer()), std::nullopt);
    // One payload stays in the ring while the next is placed, so that each starts where the one
    // before it ended, at odd places, rather than at the ring's front.
    std::string first = payload(kSharedPayloadMinBytes + 3, 1);
    const std::optional<std::uint64_t> firstAt = ring.place(first);
    ASSERT_TRUE(firstAt);
    std::pair<std::uint64_t, std::string> inRing{*firstAt, std::move(first)};
    const std::size_t sizes[] = {256 * 1024, 256 * 1024 + 13, (1 << 20) + 1, 3 * (1 << 20) + 7, 300 * 1024 - 5};
    std::string out;
    for (int round = 0; round < 48; ++round) {
        std::string bytes = payload(sizes[round % std::size(sizes)], round);
        const std::optional<std::uint64_t> at = ring.place(bytes);
        ASSERT_TRUE(at) << "round " << round;
        ASSERT_TRUE(source.take(inRing.first, inRing.second.size(), out));
        ASSERT_EQ(out, inRing.second) << "round " << round << ", " << out.size() << " bytes at " << inRing.first;
        inRing = {*at, std::move(bytes)};
    }
}

// A connection's reader takes the offer for itself and hands on each placed payload as the
// argument it stands for, of any size from the smallest placed to the whole ring.
TEST(SharedPayloadFrameTest, PlacedPayloadsArriveAsTheArgumentsTheyStandFor) {
    SocketPair sockets;
    SharedPayloadRing ring;
    ASSERT_TRUE(ring.ready());
    FrameReader reader(sockets.reading.get());
    reader.acceptSharedPayloads();
    ASSERT_EQ(sendFrame(sockets.writing.get(), offerOf(ring)), 0);
    EXPECT_EQ(reader.next().status, FrameReader::Status::setUp);

    const struct {
        ArgType type;
        std::size_t size;
    } cases[] = {{ArgType::blob, kSharedPayloadMinBytes},
                 {ArgType::text, (1 << 20) + 1},
                 {ArgType::bytes, kSharedRingBytes},
                 {ArgType::blob, 3 << 20}};
    std::uint64_t callId = 0;
    for (const auto& c : cases) {
        const std::string bytes = payload(c.size, static_cast<int>(++callId));
        const std::optional<std::uint64_t> at = ring.place(bytes);
        ASSERT_TRUE(at) << c.size;
        std::vector<Arg> args = argList(Arg::text("{}"), placed(*at, static_cast<std::uint32_t>(c.size), c.type));
        ASSERT_EQ(sendFrame(sockets.writing.get(), callFrame(callId, "count:reply:", std::move(args))), 0);
        FrameReader::ReadResult outcome = reader.next();
        ASSERT_EQ(outcome.status, FrameReader::Status::frame) << outcome.problem;
        ASSERT_EQ(outcome.frame.args.size(), 2u);
        EXPECT_EQ(outcome.frame.args[0].bytes, "{}");
        EXPECT_EQ(outcome.frame.args[1].type, c.type) << c.size;
        EXPECT_TRUE(outcome.frame.args[1].bytes == bytes) << c.size;
    }
}

// Whatever a peer sends for the ring, only that frame fails, its files are closed, and the next
// frame is read.
TEST(SharedPayloadFrameTest, BadOffersAndPlacesFailOnlyTheirFrame) {
    SocketPair sockets;
    FrameReader reader(sockets.reading.get());
    reader.acceptSharedPayloads();
    SharedPayloadRing ring;
    ASSERT_TRUE(ring.ready());
    const std::string bytes = payload(1 << 20, 1);
    const std::uint64_t at = ring.place(bytes).value();

    auto unsealed = [] {
        std::vector<UniqueFd> files;
        files.emplace_back(::memfd_create("unsealed", MFD_CLOEXEC));
        EXPECT_EQ(::ftruncate(files.back().get(), kSharedRingBytes), 0);
        files.emplace_back(::memfd_create("unsealed", MFD_CLOEXEC));
        EXPECT_EQ(::ftruncate(files.back().get(), kSharedNoteBytes), 0);
        return files;
    };
    auto swapped = [&] {
        std::vector<UniqueFd> files = ring.forPeer();
        std::swap(files[0], files[1]);
        return files;
    };
    auto one = [&] {
        std::vector<UniqueFd> files = ring.forPeer();
        files.pop_back();
        return files;
    };
    auto offer = [](std::vector<UniqueFd> files) {
        return Frame{FrameKind::region, 0, {}, argList(Arg::files(std::move(files)))};
    };
    auto call = [](std::vector<Arg> args) { return callFrame(1, "count:reply:", std::move(args)); };
    std::vector<Arg> overLimit;
    // Each place within the ring, together more than a message may hold: refused before any copy.
    for (int i = 0; i < 40; ++i) overLimit.push_back(placed(0, static_cast<std::uint32_t>(kSharedRingBytes)));

    struct Case {
        const char* name;
        Frame frame;
        const char* problem;
    };
    const std::size_t filesBefore = openFiles(); // the cases' own files are sent and closed
    Case cases[] = {
        {"a place before the offer", call(argList(placed(at, 100))), "the peer never offered"},
        {"an offer of one file", offer(one()), "without its two files"},
        {"an offer of unsealed files", offer(unsealed()), "not a sealed memory file of the right size"},
        {"an offer of files of the wrong sizes", offer(swapped()), "not a sealed memory file of the right size"},
        {"an offer with a name", Frame{FrameKind::region, 0, "x", argList(Arg::files(ring.forPeer()))},
         "a malformed offer"},
        {"the good offer", offerOf(ring), nullptr},
        {"a second offer", offerOf(ring), "offered its shared memory twice"},
        {"a place past the ring's end", call(argList(placed(kSharedRingBytes - 10, 11))), "outside the peer's shared"},
        {"a place of twelve bytes", call(argList(Arg{ArgType::shared, place(at, 10, ArgType::blob).substr(1), {}})),
         "a malformed place"},
        {"a place of files", call(argList(placed(at, 10, ArgType::files))), "of no payload type"},
        {"places beyond the message limit", call(std::move(overLimit)), "exceeds the connection's limit"},
    };
    for (Case& c : cases) {
        ASSERT_EQ(sendFrame(sockets.writing.get(), std::move(c.frame)), 0) << c.name;
        ASSERT_EQ(sendFrame(sockets.writing.get(), callFrame(2, "status:reply:", {})), 0) << c.name;
        FrameReader::ReadResult outcome = reader.next();
        if (!c.problem) {
            EXPECT_EQ(outcome.status, FrameReader::Status::setUp) << c.name << ": " << outcome.problem;
        } else {
            EXPECT_EQ(outcome.status, FrameReader::Status::malformed) << c.name;
            EXPECT_NE(outcome.problem.find(c.problem), std::string::npos) << c.name << ": " << outcome.problem;
        }
        FrameReader::ReadResult next = reader.next();
        ASSERT_EQ(next.status, FrameReader::Status::frame) << "after " << c.name << ": " << next.problem;
        EXPECT_EQ(next.frame.callId, 2u) << c.name;
    }
    // Every file that came with an offer is closed, refused or taken: a mapping keeps none open.
    EXPECT_EQ(openFiles(), filesBefore);

    FrameReader refusing(sockets.reading.get());
    ASSERT_EQ(sendFrame(sockets.writing.get(), call(argList(placed(at, 100)))), 0);
    const FrameReader::ReadResult refused = refusing.next();
    EXPECT_EQ(refused.status, FrameReader::Status::malformed);
    EXPECT_NE(refused.problem.find("unknown argument type"), std::string::npos) << refused.problem;
    ASSERT_EQ(sendFrame(sockets.writing.get(), offerOf(ring)), 0);
    EXPECT_NE(refusing.next().problem.find("unknown message kind"), std::string::npos);
}

// Through the real service: more large calls in flight than its rings hold come back whole and
// in order, and the large messages travel through the rings rather than the socket.
TEST(SharedPayloadServiceTest, LargeCallsInFlightBeyondWhatTheRingsHoldComeBackWhole) {
    auto service = std::make_shared<ServiceConnection>("test.inference", ServiceLaunch{QOR_TEST_SERVICE, {}, {}});
    InferenceProxy proxy(service);
    constexpr int kCalls = 24;
    std::vector<std::string> sent;
    std::vector<std::future<Result<Blob>>> replies;
    for (int i = 0; i < kCalls; ++i) {
        sent.push_back(payload((1 << 20) + static_cast<std::size_t>(i) * 4099, i));
        auto promise = std::make_shared<std::promise<Result<Blob>>>();
        replies.push_back(promise->get_future());
        proxy.count(sent.back(), [promise](Result<Blob> reply) { promise->set_value(std::move(reply)); });
    }
    for (int i = 0; i < kCalls; ++i) {
        ASSERT_EQ(replies[i].wait_for(testing::kPatience), std::future_status::ready) << "call " << i;
        Result<Blob> reply = replies[i].get();
        ASSERT_TRUE(reply.ok()) << i << ": " << reply.error().message;
        EXPECT_TRUE(reply.value() == sent[i]) << "call " << i << " came back changed";
    }
    // Mapped here: this side's ring, and the service's, which its replies came through.
    std::ifstream maps("/proc/self/maps");
    std::size_t rings = 0;
    for (std::string line; std::getline(maps, line);) rings += line.ends_with("/memfd:qor-payloads (deleted)");
    EXPECT_EQ(rings, 2u);
}

// The real service refuses a bad offer or place and answers the next call, also one whose
// payload lies in a ring offered after all.
TEST(SharedPayloadServiceTest, TheServiceRefusesBadPlacesAndServesOn) {
    Result<StartedService> started = startService({QOR_TEST_SERVICE, {}, {}});
    ASSERT_TRUE(started.ok());
    const int socket = started.value().socket.get();
    SharedPayloadRing ring;
    ASSERT_TRUE(ring.ready());
    const std::string bytes = payload(1 << 20, 3);
    const std::uint64_t at = ring.place(bytes).value();
    namespace selector = ServiceInterfaces::selector;
    auto count = [](std::uint64_t callId, Arg arg) {
        return callFrame(callId, selector::count, argList(std::move(arg)));
    };

    ASSERT_EQ(sendFrame(socket, count(1, placed(at, 1 << 20))), 0);
    std::vector<UniqueFd> unsealed;
    unsealed.emplace_back(::memfd_create("unsealed", MFD_CLOEXEC));
    unsealed.emplace_back(::memfd_create("unsealed", MFD_CLOEXEC));
    ASSERT_EQ(sendFrame(socket, Frame{FrameKind::region, 0, {}, argList(Arg::files(std::move(unsealed)))}), 0);
    ASSERT_EQ(sendFrame(socket, count(2, placed(at, 1 << 20))), 0);
    ASSERT_EQ(sendFrame(socket, offerOf(ring)), 0);
    ASSERT_EQ(sendFrame(socket, count(3, placed(kSharedRingBytes - 1, 2))), 0);
    ASSERT_EQ(sendFrame(socket, count(4, placed(at, 1 << 20))), 0);

    FrameReader reader(socket);
    reader.acceptSharedPayloads();
    std::map<std::uint64_t, Frame> answers;
    while (answers.size() < 4) {
        FrameReader::ReadResult outcome = reader.next();
        if (outcome.status == FrameReader::Status::setUp) continue;
        ASSERT_EQ(outcome.status, FrameReader::Status::frame) << outcome.problem;
        answers.emplace(outcome.frame.callId, std::move(outcome.frame));
    }
    for (const auto& [callId, problem] : std::map<std::uint64_t, std::string>{
             {1, "never offered"}, {2, "never offered"}, {3, "outside the peer's shared memory"}}) {
        const Frame& answer = answers.at(callId);
        EXPECT_EQ(answer.kind, FrameKind::failure) << callId;
        ASSERT_EQ(answer.args.size(), 1u) << callId;
        EXPECT_NE(answer.args[0].bytes.find(problem), std::string::npos) << callId << ": " << answer.args[0].bytes;
    }
    ASSERT_EQ(answers.at(4).kind, FrameKind::reply);
    ASSERT_EQ(answers.at(4).args.size(), 1u);
    EXPECT_TRUE(answers.at(4).args[0].bytes == bytes) << "the echo of a placed payload came back changed";
    EXPECT_FALSE(testing::processEnded(started.value().pid));
    started.value().socket.reset();
    ::waitpid(started.value().pid, nullptr, 0);
}

} // namespace
} // namespace qor
