#include "base/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <latch>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace qor {
namespace {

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

} // namespace
} // namespace qor
