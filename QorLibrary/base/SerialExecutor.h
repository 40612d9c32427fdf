#pragma once

// One worker thread that runs jobs one at a time, in the order they were handed in, so that the
// state its jobs touch has one owner. The queue is bounded: a producer that finds it full is told
// so at once instead of piling work up, and decides itself what that means.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace qor {

class SerialExecutor {
public:
    using Job = std::function<void()>;

    explicit SerialExecutor(std::size_t capacity);
    // Runs the jobs still queued, then ends the worker. Never from one of its own jobs.
    ~SerialExecutor();
    SerialExecutor(const SerialExecutor&) = delete;
    SerialExecutor& operator=(const SerialExecutor&) = delete;

    // Queues job unless capacity jobs are waiting already; false when it was not taken.
    bool trySubmit(Job job);
    // Queues job whatever the queue holds, for the few jobs that must not be refused.
    void submit(Job job);

private:
    void run();

    const std::size_t capacity_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    bool stopping_ = false;
    std::thread worker_; // last, so it starts once everything it reads exists
};

} // namespace qor
