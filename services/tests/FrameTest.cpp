/*
 * These tests drive the frame code over Unix stream socket pairs, a Connection and a started
 * service process. Small helpers build calls by hand as raw little-endian bytes, so a test can
 * compare the sender's output with them or declare sizes and file counts that are untrue. The
 * layout test checks sending and reading separately against those bytes. The descriptor tests
 * follow files through a FrameReader and then a Connection, comparing the number of open files
 * before and after. The last two tests send a live service broken calls and feed mutated frames to
 * the reader and the message decoders.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "services/Frame.h"
#include "services/OutgoingQueue.h"
#include "tests/support/DescriptorRoom.h"
#include "tests/support/Mutations.h"
#include "services/ServiceMessages.h"
#include "services/tests/ServiceTestSupport.h"
#include "services/Utf8.h"
#include "services/ServiceInterfaces.h"

namespace qor {
namespace {

using testing::argList;
using testing::callFrame;
using testing::DescriptorRoom;
using testing::eventually;
using testing::fileContents;
using testing::fileList;
using testing::memoryFile;
using testing::openTestFiles;
using testing::sendWithFiles;
using testing::wireBytes;
using Json = nlohmann::json;

// Emits sizeof(T) bytes, lowest first, whatever the host's byte order. The argument's type
// therefore sets the width on the wire, which is why callers cast: a 16-bit 500 becomes f4 01,
// while the same value as an int would take four bytes on common platforms.
template <typename T>
void putLittle(std::string& out, T value) {
    for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// Lays out 16 bytes: body size (4), kind (1), a zero byte (1), file count (2) and call id (8). The
// body size does not include the header. Nothing is checked, so a test can declare a body or files
// that it does not send.
std::string rawHeader(std::uint32_t bodyBytes, FrameKind kind, std::uint16_t fdCount, std::uint64_t callId) {
    std::string header;
    putLittle(header, bodyBytes);
    header.push_back(static_cast<char>(kind));
    header.push_back(0);
    putLittle(header, fdCount);
    putLittle(header, callId);
    return header;
}

// Takes the body size from the real body, so even a call with nonsense inside ends where its
// header says and the next frame starts at the right byte. Only fdCount can disagree with what is
// sent.
std::string rawCall(std::uint64_t callId, const std::string& body, std::uint16_t fdCount = 0) {
    return rawHeader(static_cast<std::uint32_t>(body.size()), FrameKind::call, fdCount, callId) + body;
}

// Starts a call body: a 16-bit name length, the name without a terminator, then a 16-bit argument
// count. The count is the caller's claim, and the arguments themselves have to be appended with
// argPart.
std::string selectorPart(const std::string& selector, std::uint16_t argCount) {
    std::string out;
    putLittle(out, static_cast<std::uint16_t>(selector.size()));
    out += selector;
    putLittle(out, argCount);
    return out;
}

// One argument: a type byte, a 32-bit length and the payload. declaredBytes is separate from
// payload.size() so that a test can promise more than it delivers.
std::string argPart(std::uint8_t type, std::uint32_t declaredBytes, const std::string& payload) {
    std::string out(1, static_cast<char>(type));
    putLittle(out, declaredBytes);
    return out + payload;
}

// Sends raw bytes on a stream socket, blocking while its buffer is full. A failed ASSERT here
// returns from this helper only; the calling test carries on with its next line.
void writeAll(int fd, const std::string& bytes) {
    for (std::size_t sent = 0; sent < bytes.size();) {
        // send may take only part of what is left, so the loop resumes at the first unsent byte.
        // MSG_NOSIGNAL turns a closed peer into an error result instead of a SIGPIPE that would
        // end the whole test process.
        const ssize_t wrote = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        ASSERT_GT(wrote, 0);
        sent += static_cast<std::size_t>(wrote);
    }
}

// declaredFiles goes into the header alone. The call has no arguments, so no file list in the body
// backs up a nonzero value.
std::string statusCall(std::uint64_t callId, std::uint16_t declaredFiles) {
    return rawCall(callId, selectorPart(ServiceInterfaces::selector::status, 0), declaredFiles);
}

// A load call whose header and file list both declare `files` descriptors.
std::string loadCall(std::uint64_t callId, std::uint32_t files) {
    // The list holds its count in 32 bits and the header in 16, so the two agree only for values
    // up to 65535.
    std::string count;
    putLittle(count, files);
    // Type 1 carries the JSON request and type 4 the file list, whose four payload bytes are just
    // the count. The descriptors travel beside the bytes and have to be attached by whoever sends
    // the call.
    const std::string body =
        selectorPart(ServiceInterfaces::selector::load, 2) + argPart(1, 2, "{}") + argPart(4, 4, count);
    return rawCall(callId, body, static_cast<std::uint16_t>(files));
}

// Frames of every layout: all in the head, a head too long to keep in place, more pieces than a
// frame keeps in place or sends in one go, payloads larger than the socket takes at once with a
// small one after them. Each crosses byte for byte as laid out by hand, whether written in one
// go or begun by a queue's push and finished by its writer, and reads back as sent.
TEST(FrameLayoutTest, FramesOfEveryLayoutCrossWholeAndReadBackAsSent) {
    struct Case {
        const char* what;
        std::string selector;
        std::vector<std::string> payloads;
    };
    // Lengths cycle through 0, 1, 2 and 3, so the 40 payloads hold only 60 bytes and ten of them
    // are empty. This case strains the number of pieces, not the amount of data.
    std::vector<std::string> many;
    for (int i = 0; i < 40; ++i) many.emplace_back(static_cast<std::size_t>(i % 4), static_cast<char>('a' + i % 26));
    const std::vector<Case> cases{
        {"no arguments", ServiceInterfaces::selector::status, {}},
        {"a name longer than the head kept in place", std::string(300, 'n'), {"{}"}},
        {"more pieces than kept in place",
         ServiceInterfaces::selector::generate,
         {"{\"a\":1}", "", "raw", "more", "last"}},
        {"more pieces than one write takes", ServiceInterfaces::selector::embed, many},
        {"payloads larger than the socket takes at once",
         ServiceInterfaces::selector::count,
         {std::string(3 << 20, 'x'), "tail", std::string(1 << 20, 'y')}},
    };
    // The payloads go out as raw bytes arguments, matching the ArgType::bytes used for the
    // hand-built body below.
    auto argsOf = [](const Case& c) {
        std::vector<Arg> args;
        for (const std::string& payload : c.payloads) args.push_back(Arg::rawBytes(payload));
        return args;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string body = selectorPart(c.selector, static_cast<std::uint16_t>(c.payloads.size()));
        for (const std::string& payload : c.payloads)
            body +=
                argPart(static_cast<std::uint8_t>(ArgType::bytes), static_cast<std::uint32_t>(payload.size()), payload);
        // Call id 7 is used here, in both sending paths and in the check after reading back, so
        // these have to change together.
        const std::string expected = rawCall(7, body);
        for (const bool queued : {false, true}) {
            SCOPED_TRACE(queued ? "through a queue" : "in one go");
            int pair[2];
            ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
            const UniqueFd reading(pair[0]);
            UniqueFd writing(pair[1]);
            std::string received;
            // Something must drain the socket during the send: the largest case has over 4 MiB of
            // payload, and a blocking sender would otherwise wait forever on a full buffer. Until
            // the join below the checks are EXPECTs, because returning early would destroy a
            // running std::thread and terminate the process.
            std::thread reader([&] {
                char chunk[64 * 1024];
                for (ssize_t got; (got = ::recv(reading.get(), chunk, sizeof chunk, 0)) > 0;)
                    received.append(chunk, got);
            });
            if (queued) {
                // The queue is given the bare descriptor while `writing` keeps ownership, so
                // `writing` may be reset only after the writer thread has been joined.
                OutgoingQueue queue(writing.get());
                std::thread writer([&] { queue.run(); });
                EXPECT_TRUE(queue.push(OutgoingFrame(callFrame(7, c.selector, argsOf(c)))));
                // Waiting for the frame to leave before closing the queue keeps the result
                // independent of what close does with frames still pending.
                EXPECT_TRUE(
                    queue.waitUntilSent(std::chrono::duration_cast<std::chrono::milliseconds>(testing::kPatience)));
                queue.close();
                writer.join();
            } else {
                EXPECT_EQ(sendFrame(writing.get(), callFrame(7, c.selector, argsOf(c))), 0);
            }
            // Closing the sending end makes recv return 0 once the data is drained, which is what
            // ends the reader's loop. Joining before that would hang.
            writing.reset();
            reader.join();
            // Comparing inside EXPECT_TRUE and printing only the sizes keeps a failure from
            // dumping megabytes of payload into the log.
            EXPECT_TRUE(received == expected) << received.size() << " bytes received, " << expected.size() << " sent";
        }
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        const UniqueFd reading(pair[0]);
        UniqueFd writing(pair[1]);
        // The other direction: the hand-built bytes go to a FrameReader with no sender code
        // involved, so a mistake shared by sender and reader cannot cancel itself out. The write
        // needs its own thread for the same reason as the drain above.
        std::thread writer([&] {
            writeAll(writing.get(), expected);
            writing.reset();
        });
        FrameReader frames(reading.get());
        const FrameReader::ReadResult outcome = frames.next();
        writer.join();
        ASSERT_EQ(outcome.status, FrameReader::Status::frame) << outcome.problem;
        EXPECT_EQ(outcome.frame.callId, 7u);
        EXPECT_EQ(outcome.frame.selector, c.selector);
        ASSERT_EQ(outcome.frame.args.size(), c.payloads.size());
        for (std::size_t i = 0; i < c.payloads.size(); ++i)
            EXPECT_TRUE(outcome.frame.args[i].bytes == c.payloads[i]) << i;
    }
}

// Descriptors belong to the frame they came with, exactly as many as it declares: a frame with
// more, fewer, misplaced or cut-off descriptors is malformed and they are closed; the next frame
// gets its own file and no other.
TEST(FrameDescriptorTest, EachFrameGetsExactlyTheFilesSentWithIt) {
    // Bytes and the number of files attached to them in one send. Splitting a call into pieces
    // decides at which byte of the stream the files arrive.
    struct Piece {
        std::string bytes;
        int files;
    };
    // An empty `room` leaves the descriptor limit alone. `problem` must match the reader's text
    // exactly, unlike the service test below, which looks for a fragment.
    struct Case {
        const char* what;
        std::vector<Piece> pieces;
        std::optional<int> room; // descriptors the reader can still open
        const char* problem;
    };
    const char* mismatch = "the message's open files do not match its arguments";
    const std::string status = statusCall(1, 0);
    // In the split case the cut after 10 bytes falls inside the 16-byte header, two bytes into the
    // call id, so the file arrives when the frame has already begun. In the last case header, list
    // and attached files all agree on two, and only the reader's descriptor limit causes the
    // failure.
    const std::vector<Case> cases{
        {"a status call declaring none carries a file", {{status, 1}}, {}, mismatch},
        {"a load declaring one file carries two", {{loadCall(1, 1), 2}}, {}, mismatch},
        {"a load declaring two files carries one", {{loadCall(1, 2), 1}}, {}, mismatch},
        {"a file comes with the middle of a call", {{status.substr(0, 10), 0}, {status.substr(10), 1}}, {}, mismatch},
        {"a load's two files find room for one", {{loadCall(1, 2), 2}}, 1, "the message's open files were cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        UniqueFd reading(pair[0]);
        UniqueFd writing(pair[1]);
        // Taken once the socket pair exists and before files are sent, so the check at the end of
        // the case sees only what the frames left open.
        const std::size_t before = openTestFiles();
        for (const Piece& piece : c.pieces) sendWithFiles(writing.get(), piece.bytes, piece.files);
        // The good frame is already waiting behind the bad one when reading starts. A reader that
        // took too much, or kept a stray file, would show it in call 2.
        ASSERT_EQ(sendFrame(writing.get(), callFrame(2, ServiceInterfaces::selector::load,
                                                     argList(Arg::blob("{}"), Arg::files(fileList("model weights"))))),
                  0);
        FrameReader reader(reading.get());
        {
            // The limit and the bad result both end with this block, so the good frame is read
            // with room for its file and nothing of the bad frame is still held.
            std::optional<DescriptorRoom> room;
            if (c.room) room.emplace(*c.room);
            const FrameReader::ReadResult bad = reader.next();
            EXPECT_EQ(bad.status, FrameReader::Status::malformed);
            // Even a malformed frame reports its call id, which is what lets a refusal be matched
            // to the call that caused it.
            EXPECT_EQ(bad.frame.callId, 1u);
            EXPECT_EQ(bad.problem, c.problem);
        }
        const FrameReader::ReadResult good = reader.next();
        ASSERT_EQ(good.status, FrameReader::Status::frame) << good.problem;
        EXPECT_EQ(good.frame.callId, 2u);
        ASSERT_EQ(good.frame.args.size(), 2u);
        ASSERT_EQ(good.frame.args[1].fds.size(), 1u);
        EXPECT_EQ(fileContents(good.frame.args[1].fds[0].get()), "model weights");
        EXPECT_EQ(openTestFiles(), before + 1); // the good frame's file
    }
}

// Through a connection: files sent with calls that declare none are closed, never handed to a
// later call, so five such calls leave no descriptor behind.
TEST(FrameDescriptorTest, StrayFilesThroughAConnectionAreClosedAndReachNoLaterCall) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    UniqueFd peer(pair[1]);
    Connection connection{UniqueFd(pair[0])};
    // Replies with the contents of whatever files the call brought, so a stray file handed to the
    // wrong call would show up in the answer's text. The call is taken by value and its files are
    // owned by UniqueFd.
    connection.setIncomingHandler([](IncomingCall call) {
        std::string contents;
        for (const Arg& arg : call.args) {
            for (const UniqueFd& fd : arg.fds) contents += fileContents(fd.get());
        }
        call.responder.reply(argList(Arg::blob(contents)));
    });
    connection.resume();
    const std::size_t before = openTestFiles();
    for (std::uint64_t callId = 1; callId <= 5; ++callId) sendWithFiles(peer.get(), statusCall(callId, 0), 1);
    ASSERT_EQ(sendFrame(peer.get(), callFrame(6, ServiceInterfaces::selector::load,
                                              argList(Arg::blob("{}"), Arg::files(fileList("model weights"))))),
              0);
    FrameReader reader(peer.get());
    std::map<std::uint64_t, Frame> answers;
    // Counts distinct call ids: five refusals and one reply. They are looked up by id afterwards,
    // so the order in which they arrive does not matter.
    while (answers.size() < 6) {
        FrameReader::ReadResult outcome = reader.next();
        ASSERT_EQ(outcome.status, FrameReader::Status::frame) << outcome.problem;
        answers.emplace(outcome.frame.callId, std::move(outcome.frame));
    }
    for (std::uint64_t callId = 1; callId <= 5; ++callId) {
        EXPECT_EQ(answers.at(callId).kind, FrameKind::failure);
        EXPECT_NE(answers.at(callId).args.at(0).bytes.find("open files do not match"), std::string::npos);
    }
    EXPECT_EQ(answers.at(6).kind, FrameKind::reply);
    EXPECT_EQ(answers.at(6).args.at(0).bytes, "model weights");
    // Polled, not checked once: the answer to call 6 can arrive while the handler still holds that
    // call and its file.
    EXPECT_TRUE(eventually([&] { return openTestFiles() == before; }))
        << openTestFiles() << " open, " << before << " before";
}

// Frames that break the interface or the wire form, written straight onto a service's socket
// while a slow call is in flight: each is refused on its own, the slow call and the connection go on.
TEST(MalformedFrameTest, EachIsRefusedAndTheConnectionAndCallsInFlightSurvive) {
    Result<StartedService> started = startService({QOR_TEST_SERVICE, {}, {}});
    ASSERT_TRUE(started.ok());
    // Borrowed from `started`, which keeps ownership; it is valid only until the reset at the end
    // of the test.
    const int socket = started.value().socket.get();
    constexpr std::uint64_t kSlowCall = 1000;
    // The test service is expected to echo this request after its delay, so the reply is compared
    // with the same string.
    const std::string slowRequest = Json{{"sleepMs", 1500}}.dump();
    ASSERT_EQ(
        sendFrame(socket, callFrame(kSlowCall, ServiceInterfaces::selector::embed, argList(Arg::blob(slowRequest)))),
        0);

    // Fragments each refusal must contain, keyed by the id of the call sent below. In call 1 the
    // stray byte ff has to come back as ef bf bd, the UTF-8 replacement character, since the
    // refusal is itself text.
    const std::map<std::uint64_t, std::string> expected{
        {1, "unknown call \"frob\xef\xbf\xbdnicate:\""},
        {2, "takes 1 arguments, not 0"},
        {3, "argument 1 of \"generate:reply:\" has the wrong type"},
        {4, "argument 1 of \"unload:reply:\" is not UTF-8 text"},
        {5, "\"cancel:\" takes no reply"},
        {6, "takes 0 arguments, not 1"},
        {7, "truncated argument 1"},
        {8, "unknown argument type in argument 1"},
        {9, "the message's open files do not match its arguments"},
        {10, "truncated message header"},
        {11, "trailing bytes after the last argument"},
        {12, "exceeds the connection's limit of 268435456 bytes"},
        {13, "argument 2 of \"load:files:reply:\" has the wrong type"},
    };
    namespace selector = ServiceInterfaces::selector;
    ASSERT_EQ(sendFrame(socket, callFrame(1, "frob\xffnicate:", {})), 0);
    ASSERT_EQ(sendFrame(socket, callFrame(2, selector::generate, {})), 0);
    ASSERT_EQ(sendFrame(socket, callFrame(3, selector::generate, argList(Arg::text("{}")))), 0);
    ASSERT_EQ(sendFrame(socket, callFrame(4, selector::unload, argList(Arg::text("ll\xff\xfem")))), 0);
    ASSERT_EQ(sendFrame(socket, callFrame(5, selector::cancel, argList(Arg::text("g1")))), 0);
    ASSERT_EQ(sendFrame(socket, callFrame(6, selector::status, argList(Arg::blob("{}")))), 0);
    // The argument declares 100 bytes and brings 10. The header still gives the true body size, so
    // the reader can refuse the call and find the next frame.
    writeAll(socket, rawCall(7, selectorPart(selector::generate, 1) + argPart(1, 100, "only ten b")));
    writeAll(socket, rawCall(8, selectorPart(selector::generate, 1) + argPart(9, 2, "{}")));
    std::string fileCount;
    putLittle(fileCount, std::uint32_t{1});
    // Header and list both declare one file, but writeAll attaches none.
    writeAll(socket, rawCall(9, selectorPart(selector::load, 2) + argPart(1, 2, "{}") + argPart(4, 4, fileCount), 1));
    // f4 01 announces a name of 500 bytes and only the 8 of "generate" follow, so the body runs
    // out before the argument count.
    writeAll(socket, rawCall(10, std::string("\xf4\x01", 2) + "generate"));
    writeAll(socket, rawCall(11, selectorPart(selector::status, 0) + "extra"));
    // One byte over the limit. The body really is sent, because the service has to skip exactly
    // that many bytes to find call 13.
    writeAll(socket, rawHeader(kMaxFrameBodyBytes + 1, FrameKind::call, 0, 12));
    const std::string zeros(1 << 20, '\0');
    // With the limit of 268435456 bytes named in the expected text, this sends 256 blocks of 1 MiB
    // and then a single byte. The `<=` is what produces that last byte; without it the first byte
    // of call 13 would be taken as the end of this body.
    for (std::size_t sent = 0; sent <= kMaxFrameBodyBytes; sent += zeros.size()) {
        writeAll(socket, zeros.substr(0, std::min(zeros.size(), kMaxFrameBodyBytes + 1 - sent)));
    }
    ASSERT_EQ(sendFrame(socket, callFrame(13, selector::load, argList(Arg::blob("{}"), Arg::blob("[]")))), 0);
    // A valid call after all the broken ones, showing that the stream is still in step.
    ASSERT_EQ(sendFrame(socket, callFrame(14, selector::count, argList(Arg::blob("still here")))), 0);

    FrameReader reader(socket);
    std::map<std::uint64_t, Frame> answers;
    // The 13 refusals plus the answers to call 14 and the slow call, in any order. A second answer
    // to the same id fails the test.
    while (answers.size() < expected.size() + 2) {
        FrameReader::ReadResult outcome = reader.next();
        ASSERT_EQ(outcome.status, FrameReader::Status::frame) << outcome.problem;
        const std::uint64_t callId = outcome.frame.callId;
        ASSERT_TRUE(answers.emplace(callId, std::move(outcome.frame)).second) << "answered twice: " << callId;
    }
    for (const auto& [callId, text] : expected) {
        const Frame& answer = answers.at(callId);
        EXPECT_EQ(answer.kind, FrameKind::failure) << callId;
        ASSERT_EQ(answer.args.size(), 1u);
        EXPECT_NE(answer.args[0].bytes.find(text), std::string::npos) << callId << ": " << answer.args[0].bytes;
    }
    EXPECT_EQ(answers.at(14).args.at(0).bytes, "still here");
    EXPECT_EQ(answers.at(kSlowCall).kind, FrameKind::reply);
    EXPECT_EQ(answers.at(kSlowCall).args.at(0).bytes, slowRequest);
    EXPECT_FALSE(testing::processEnded(started.value().pid));
    // waitpid has no timeout, so the test counts on the service exiting once the connection
    // closes.
    started.value().socket.reset();
    ::waitpid(started.value().pid, nullptr, 0);
}

// A blob decodes, or fails with a DecodingError whose text can travel back in a reply.
template <class T>
void decodesOrFailsCleanly(const std::string& blob) {
    // Only DecodingError is caught. Any other exception leaves this function and fails the test,
    // and a successful decode is simply discarded.
    try {
        MessageCoding::decode<T>(blob);
    } catch (const DecodingError& error) {
        EXPECT_TRUE(isUtf8(error.what())) << error.what();
    }
}

// Real frames, mutated, through a socket pair with zero to two files attached: the reader answers
// each with a frame, a malformed frame or the end, the message decoders read every blob that
// arrives, failing only with their own error, and no descriptor stays open.
TEST(FrameFuzzTest, MutatedRealFramesNeverBreakTheReaderOrLeakFiles) {
    namespace selector = ServiceInterfaces::selector;
    // The text mixes UTF-8 characters of two, three and four bytes, so mutations can cut each
    // length. One literal is split after \x9f because the following "e" is a hex digit and would
    // be read as part of the escape.
    GenerateRequest generate;
    generate.id = "g\xc3\xa9n\xc3\xa9ration-1";
    generate.messages = {{"system", "Antworte kurz."},
                         {"user", "Gr\xc3\xbc\xc3\x9f"
                                  "e aus K\xc3\xb6ln \xe2\x80\x94 \xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x93\x84"}};
    generate.image = Bytes{0x89, 'P', 'N', 'G', 0, 0xff};
    generate.maxTokens = 256;
    generate.temperature = 0.7f;
    ServiceStatus status;
    status.pid = 4242;
    status.loaded = {ModelRole::llm, ModelRole::embedder};
    const std::vector<std::string> blobs{MessageCoding::encode(LoadRequest{ModelRole::llm, 4096, 2, 512, 512, 0}),
                                         MessageCoding::encode(generate), MessageCoding::encode(status)};
    // These are bytes only: the load seed still declares a file, but its descriptor is not part of
    // the string. The explicit length 13 on the raw argument keeps the bytes after the embedded
    // zero.
    const std::vector<std::string> seeds{
        wireBytes(callFrame(1, selector::status, {})),
        wireBytes(callFrame(2, selector::load, argList(Arg::blob(blobs[0]), Arg::files(fileList("model weights"))))),
        wireBytes(callFrame(3, selector::generate, argList(Arg::blob(blobs[1])))),
        wireBytes(Frame{FrameKind::reply,
                        4,
                        {},
                        argList(Arg::blob(blobs[2]), Arg::rawBytes(std::string("%PDF-1.7\n\0\xff\xfe", 13)))}),
    };
    const auto decodeEach = [](const std::string& blob) {
        decodesOrFailsCleanly<LoadRequest>(blob);
        decodesOrFailsCleanly<GenerateRequest>(blob);
        decodesOrFailsCleanly<ServiceStatus>(blob);
        decodesOrFailsCleanly<PageReply>(blob);
    };
    const std::size_t before = openTestFiles();
    const std::size_t ran =
        qor::testing::fuzzLoop(seeds, 3000, std::chrono::seconds(3), 20240611, [&](const std::string& variant) {
            int pair[2];
            ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
            const UniqueFd reading(pair[0]);
            UniqueFd writing(pair[1]);
            // The variant's own length picks zero, one or two files, so the same variant gets the
            // same number. Nothing drains the socket during this write, so seeds must stay small
            // enough for its buffer.
            sendWithFiles(writing.get(), variant, static_cast<int>(variant.size() % 3));
            // Gives the reader an end to reach; with this side open, the loop below would wait for
            // more data.
            writing.reset();
            FrameReader reader(reading.get());
            // A malformed result does not stop the loop, and whatever blobs it carries are decoded
            // too. Only the end of the stream finishes a variant.
            for (;;) {
                const FrameReader::ReadResult outcome = reader.next();
                if (outcome.status == FrameReader::Status::closed) break;
                for (const Arg& arg : outcome.frame.args) {
                    if (arg.type == ArgType::blob) decodeEach(arg.bytes);
                }
            }
        });
    EXPECT_GT(ran, 100u); // a sanitizer build on a busy machine gets through far fewer
    // Exact without polling: sockets, reader and frames all live inside the callback, and this
    // test starts no thread of its own.
    EXPECT_EQ(openTestFiles(), before);
    // Few mutated frames keep a blob that is still JSON, so the blobs get a loop of their own.
    EXPECT_GT(qor::testing::fuzzLoop(blobs, 3000, std::chrono::seconds(2), 20240612, decodeEach), 100u);
}

} // namespace
} // namespace qor
