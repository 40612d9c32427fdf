/*
 * Checks that a thread's scheduler turn follows the scoped and the lasting settings and comes back
 * when a scope ends. Each test body runs through onAThread on a new thread, so the lasting
 * useShortSlices ends with that thread. In there, turn() asks the kernel for the current value
 * before, inside and after each scope.
 */
#include "services/ThreadSlice.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <thread>

namespace {

// The layout that sched_getattr fills, so the order and widths of the fields must stay:
// 4+4+8+4+4+8+8+8 = 48 bytes, with no padding.
struct Attributes {
    std::uint32_t size = sizeof(Attributes);
    std::uint32_t policy = 0;
    std::uint64_t flags = 0;
    std::int32_t nice = 0;
    std::uint32_t priority = 0;
    std::uint64_t runtime = 0;
    std::uint64_t deadline = 0;
    std::uint64_t period = 0;
};

// The calling thread's own turn as the system reports it, when it can.
std::optional<std::uint64_t> turn() {
    Attributes attributes;
    // Pid 0 means the calling thread, so this must run on the thread under test.
    if (::syscall(SYS_sched_getattr, 0, &attributes, sizeof attributes, 0) != 0) return std::nullopt;
    return attributes.runtime;
}

// In nanoseconds, as the kernel's runtime is: 0.1 ms.
constexpr std::uint64_t shortTurn = 100'000;

// Runs `check` on a thread of its own, so that the test's own thread keeps its turns.
template <class Check>
void onAThread(Check check) {
    std::thread thread(check);
    thread.join();
}

TEST(ThreadSliceTest, EachScopedTurnHoldsWhileItLivesAndTheThreadsOwnComesBack) {
    onAThread([] {
        const auto initial = turn();
        if (!initial) GTEST_SKIP() << "the system reports no turns";
        {
            const qor::ShortSlicesHere waits;
            // An empty optional also differs from a number, so a failed read skips too. The skip
            // returns from the lambda only.
            if (turn() != shortTurn) GTEST_SKIP() << "the system has no turns of a thread's own";
        }
        EXPECT_EQ(turn(), initial) << "the thread's own turn after a short one";

        qor::useShortSlices();
        ASSERT_EQ(turn(), shortTurn);
        {
            const qor::DefaultSlicesHere computes;
            EXPECT_NE(turn(), shortTurn) << "a computation on a thread of short turns";
            {
                // The scopes nest: the end of this one must bring back the computation's turn, not
                // the thread's short one.
                const qor::ShortSlicesHere waits;
                EXPECT_EQ(turn(), shortTurn) << "a wait inside the computation";
            }
            EXPECT_NE(turn(), shortTurn) << "the computation after the wait";
        }
        EXPECT_EQ(turn(), shortTurn) << "the thread's short turns after the computation";
    });
}

TEST(ThreadSliceTest, ADefaultTurnOnAThreadThatHasItChangesNothing) {
    onAThread([] {
        const auto initial = turn();
        if (!initial) GTEST_SKIP() << "the system reports no turns";
        {
            const qor::DefaultSlicesHere computes;
            EXPECT_EQ(turn(), initial);
        }
        EXPECT_EQ(turn(), initial);
    });
}

} // namespace
