/*
 * Checks that queued jobs run singly and in order on a worker thread, and that a full queue
 * refuses work while a throwing job stops nothing. Both tests keep the executor in an inner scope,
 * so its destructor drains the queue before the results are read. Jobs capture locals by
 * reference, so those are declared before the executor and outlive it.
 */
#include "base/SerialExecutor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace qor {
namespace {

TEST(SerialExecutor, RunsJobsOneAtATimeInOrderOnOneThread) {
    std::mutex lock;
    std::vector<int> order;
    std::set<std::thread::id> threads;
    std::atomic<int> running{0};
    bool overlapped = false;
    {
        // Room for more than the 400 jobs, so no trySubmit is refused however slowly the worker
        // drains.
        SerialExecutor executor(1000);
        std::vector<std::thread> producers;
        for (int p = 0; p < 4; ++p)
            producers.emplace_back([&, p] {
                for (int i = 0; i < 100; ++i)
                    ASSERT_TRUE(executor.trySubmit([&, p, i] {
                        overlapped = overlapped || running.fetch_add(1) != 0;
                        {
                            std::lock_guard guard(lock);
                            // Producer 2's job 37 is stored as 2037; dividing by 1000 gives back
                            // the 2, the remainder the 37.
                            order.push_back(p * 1000 + i);
                            threads.insert(std::this_thread::get_id());
                        }
                        running.fetch_sub(1);
                    }));
            });
        for (auto& producer : producers) producer.join();
    } // the destructor runs what is still queued
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(order.size(), 400u);
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
    // Each producer's jobs keep the order in which that producer handed them in.
    int last[4] = {-1, -1, -1, -1};
    for (int job : order) {
        EXPECT_GT(job % 1000, last[job / 1000]);
        last[job / 1000] = job % 1000;
    }
}

TEST(SerialExecutor, AFullQueueRefusesUntilItDrainsAndAFailingJobLeavesTheWorkerRunning) {
    std::latch started(1), release(1);
    std::vector<int> ran;
    {
        SerialExecutor executor(2);
        ASSERT_TRUE(executor.trySubmit([&] {
            started.count_down();
            release.wait();
            throw std::runtime_error("a job's own failure");
        }));
        // Without this wait the first job might still be queued and take one of the two places.
        started.wait(); // the running job no longer counts against the queue
        EXPECT_TRUE(executor.trySubmit([&] { ran.push_back(1); }));
        EXPECT_TRUE(executor.trySubmit([&] { ran.push_back(2); }));
        EXPECT_FALSE(executor.trySubmit([&] { ran.push_back(99); }));
        executor.submit([&] { ran.push_back(3); }); // not refused, whatever the queue holds
        // Must come before the scope ends, or the destructor would wait forever on the blocked
        // job.
        release.count_down();
    }
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

} // namespace
} // namespace qor
