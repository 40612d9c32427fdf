#include "base/SerialExecutor.h"

#include <syslog.h>

#include <exception>

namespace qor {

SerialExecutor::SerialExecutor(std::size_t capacity) : capacity_(capacity), worker_([this] { run(); }) {}

SerialExecutor::~SerialExecutor() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_one();
    worker_.join();
}

bool SerialExecutor::trySubmit(Job job) {
    {
        std::lock_guard guard(lock_);
        if (queue_.size() >= capacity_) return false;
        queue_.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
}

void SerialExecutor::submit(Job job) {
    {
        std::lock_guard guard(lock_);
        queue_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void SerialExecutor::run() {
    for (;;) {
        Job job;
        {
            std::unique_lock guard(lock_);
            wake_.wait(guard, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        try {
            job();
        } catch (const std::exception& error) {
            // A job answers its own failures; one that escapes must not end the worker.
            syslog(LOG_ERR, "serial executor: a job failed: %s", error.what());
        } catch (...) {
            syslog(LOG_ERR, "serial executor: a job failed");
        }
    }
}

} // namespace qor
