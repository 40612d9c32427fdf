#pragma once

// A few worker threads sharing one bounded queue, for pure work that touches no state of an owner:
// jobs run side by side, in no set order. As with the serial executor, a full queue refuses new
// work at once and the producer decides what that means.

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

    WorkerPool(std::size_t threads, std::size_t capacity);
    // Runs the jobs still queued, then ends the workers. Never from one of its own jobs.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues job unless capacity jobs are waiting already; false when it was not taken.
    bool trySubmit(Job job);
    // Returns once no job is waiting or running. Never from one of its own jobs.
    void waitUntilIdle();

private:
    void run();

    const std::size_t capacity_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Job> queue_;
    std::size_t running_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> workers_; // last, so they start once everything they read exists
};

} // namespace qor
