#pragma once

// One worker thread that runs jobs one at a time, in the order they were handed in, so that the
// state its jobs touch has one owner. The queue is bounded: a producer that finds it full is told
// so at once instead of piling work up, and decides itself what that means.

#include "base/WorkerPool.h"

#include <cstddef>
#include <functional>
#include <utility>

namespace qor {

class SerialExecutor {
public:
    using Job = std::function<void()>;

    explicit SerialExecutor(std::size_t capacity);
    // Runs the jobs still queued, then ends the worker. Never from one of its own jobs.
    ~SerialExecutor() = default;
    SerialExecutor(const SerialExecutor&) = delete;
    SerialExecutor& operator=(const SerialExecutor&) = delete;

    // Queues job unless capacity jobs are waiting already; false when it was not taken.
    bool trySubmit(Job job) { return worker_.trySubmit(std::move(job)); }
    // Queues job whatever the queue holds, for the few jobs that must not be refused.
    void submit(Job job) { worker_.submit(std::move(job)); }

private:
    WorkerPool worker_; // a pool of one thread keeps the order jobs were handed in
};

} // namespace qor
