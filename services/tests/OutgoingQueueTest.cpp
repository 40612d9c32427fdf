#include "services/OutgoingQueue.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <thread>

#include "services/tests/ServiceTestSupport.h"

namespace qor {
namespace {

using testing::argList;
using testing::callFrame;
using testing::fileList;
using testing::openTestFiles;

// A peer that has stopped reading for good: once the frames waiting would pass the bound, the
// queue gives up rather than its memory; it drops what waits, closing the files, and takes no more.
TEST(OutgoingQueueTest, APeerThatStopsReadingForGoodMakesTheQueueGiveUpAtItsBound) {
    constexpr std::size_t kBound = 1 << 20;
    constexpr std::size_t kPayload = 64 * 1024;
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    const UniqueFd peer(pair[1]);
    const UniqueFd socket(pair[0]);
    const std::size_t before = openTestFiles();
    OutgoingQueue queue(socket.get(), kBound);
    std::thread writer([&] { queue.run(); });
    auto frame = [&](std::uint64_t callId) {
        return OutgoingFrame(callFrame(callId, "load:files:reply:",
                                       argList(Arg::blob(std::string(kPayload, 'q')), Arg::files(fileList("model")))));
    };
    std::uint64_t taken = 0;
    while (taken < 1000 && queue.push(frame(taken + 1))) ++taken;
    // The socket holds a few frames, the bound about sixteen more.
    EXPECT_GE(taken, kBound / kPayload);
    EXPECT_LT(taken, 2 * kBound / kPayload);
    EXPECT_FALSE(queue.push(frame(taken + 2)));
    ::shutdown(socket.get(), SHUT_RDWR); // as the connection does once the queue gave up
    writer.join();
    EXPECT_EQ(openTestFiles(), before);
}

} // namespace
} // namespace qor
