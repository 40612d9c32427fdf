#include "base/WorkerPool.h"
#include "testing/MemoryScan.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <latch>
#include <mutex>
#include <set>
#include <string>
#include <stdexcept>
#include <thread>
#include <vector>

namespace qor {
namespace {

// Lays the needle's plain bytes over a buffer of the frame, as parsing a statement would.
[[gnu::noinline]] void spreadOnStack(const test::Bytes& complement) {
    unsigned char buffer[4096];
    for (std::size_t at = 0; at + complement.size() <= sizeof buffer; at += complement.size())
        for (std::size_t i = 0; i < complement.size(); ++i) buffer[at + i] = static_cast<unsigned char>(~complement[i]);
    asm volatile("" : : "r"(buffer) : "memory");
}

TEST(WorkerPool, RunsJobsSideBySideOffTheCallingThread) {
    std::mutex lock;
    std::condition_variable met;
    int arrived = 0;
    std::set<std::thread::id> threads;
    bool allMet = true;
    {
        WorkerPool pool(3, 10);
        // Each job waits for the other two: three that ran one after another would never meet.
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(pool.trySubmit([&] {
                std::unique_lock guard(lock);
                threads.insert(std::this_thread::get_id());
                ++arrived;
                met.notify_all();
                if (!met.wait_for(guard, std::chrono::seconds(10), [&] { return arrived == 3; })) allMet = false;
            }));
        pool.waitUntilIdle();
        EXPECT_EQ(arrived, 3);
    }
    EXPECT_TRUE(allMet);
    EXPECT_EQ(threads.size(), 3u);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

TEST(WorkerPool, AFullQueueRefusesIdleWaitsForEveryJobAndAFailureLeavesTheWorkers) {
    std::latch started(1), release(1);
    std::atomic<int> ran{0};
    {
        WorkerPool pool(1, 2);
        ASSERT_TRUE(pool.trySubmit([&] {
            started.count_down();
            release.wait();
            throw std::runtime_error("a job's own failure");
        }));
        started.wait(); // the running job no longer counts against the queue
        EXPECT_TRUE(pool.trySubmit([&] { ++ran; }));
        EXPECT_TRUE(pool.trySubmit([&] { ++ran; }));
        EXPECT_FALSE(pool.trySubmit([&] { ran += 100; }));
        release.count_down();
        pool.waitUntilIdle();
        EXPECT_EQ(ran.load(), 2);
        // The worker that ran the failing job still takes work; the destructor runs what is queued.
        EXPECT_TRUE(pool.trySubmit([&] { ++ran; }));
    }
    EXPECT_EQ(ran.load(), 3);
}

// What a job wrote on its worker's stack is gone once the pool is idle: the frames it left would
// otherwise keep a locked library's text until a later job reached as deep.
TEST(WorkerPool, AJobLeavesNothingOnItsWorkersStack) {
    std::string marker = "QW" + std::to_string(::getpid()) + "x" +
                         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    const test::Bytes complement = test::complemented(marker);
    explicit_bzero(marker.data(), marker.size());
    test::MemoryScan scan({{"the job's text", complement}});
    WorkerPool pool(2, 10);
    for (int i = 0; i < 4; ++i) pool.submit([&complement] { spreadOnStack(complement); });
    pool.waitUntilIdle();
    const auto left = scan.places();
    EXPECT_TRUE(left.empty()) << left.begin()->second.size() << " copies, the first " << left.begin()->second.front();
}

} // namespace
} // namespace qor
