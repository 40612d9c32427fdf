#include "base/WorkerPool.h"

#include <string.h>
#include <syslog.h>

#include <array>
#include <exception>

namespace qor {

namespace {

// Writes over the stack below the worker's loop, where the job's frames were: what a job formatted,
// sorted or parsed there (a document's text, a statement's lines) stays in frames nobody uses until
// a later job happens to reach as deep, and a library that locked must leave none of it behind.
[[gnu::noinline]] void clearJobStack() {
    std::array<unsigned char, 128 * 1024> below;
    explicit_bzero(below.data(), below.size());
}

} // namespace

WorkerPool::WorkerPool(std::size_t threads, std::size_t capacity, const char* name) : capacity_(capacity), name_(name) {
    for (std::size_t i = 0; i < threads; ++i) workers_.emplace_back([this] { run(); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

bool WorkerPool::trySubmit(Job job) {
    {
        std::lock_guard guard(lock_);
        if (queue_.size() >= capacity_) return false;
        queue_.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
}

void WorkerPool::submit(Job job) {
    {
        std::lock_guard guard(lock_);
        queue_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void WorkerPool::waitUntilIdle() {
    std::unique_lock guard(lock_);
    idle_.wait(guard, [this] { return queue_.empty() && running_ == 0; });
}

void WorkerPool::run() {
    for (;;) {
        Job job;
        {
            std::unique_lock guard(lock_);
            wake_.wait(guard, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            job = std::move(queue_.front());
            queue_.pop_front();
            ++running_;
        }
        try {
            job();
        } catch (const std::exception& error) {
            // A job answers its own failures; one that escapes must not end the worker.
            syslog(LOG_ERR, "%s: a job failed: %s", name_, error.what());
        } catch (...) {
            syslog(LOG_ERR, "%s: a job failed", name_);
        }
        job = nullptr; // what the job holds goes before anyone hears the pool is idle
        clearJobStack();
        {
            std::lock_guard guard(lock_);
            --running_;
            if (!queue_.empty() || running_ != 0) continue;
        }
        idle_.notify_all();
    }
}

} // namespace qor
