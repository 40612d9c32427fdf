#pragma once

// A few worker threads sharing one bounded queue, for pure work that touches no state of an owner:
// jobs run side by side, in no set order; with one thread they run in the order handed in, which is
// what the serial executor is. A full queue refuses new work at once and the producer decides what
// that means. What a job left on its worker's stack is written over before the pool is idle.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qor {

class WorkerPool {
public:
    using Job = std::function<void()>;

    // name opens the log line of a job that fails.
    WorkerPool(std::size_t threads, std::size_t capacity, const char* name = "worker pool");
    // Runs the jobs still queued, then ends the workers. Never from one of its own jobs.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues job unless capacity jobs are waiting already; false when it was not taken.
    bool trySubmit(Job job);
    // Queues job whatever the queue holds, for the few jobs that must not be refused.
    void submit(Job job);
    // Returns once no job is waiting or running. Never from one of its own jobs.
    void waitUntilIdle();

private:
    void run();

    const std::size_t capacity_;
    const char* const name_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Job> queue_;
    std::size_t running_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> workers_; // last, so they start once everything they read exists
};

} // namespace qor
