#include "services/TaskThreads.h"

#include <syslog.h>

#include <chrono>
#include <exception>
#include <thread>

namespace qor {

void runGuarded(const char* what, const std::function<void()>& work) {
    try {
        work();
    } catch (const std::exception& error) {
        syslog(LOG_ERR, "%s failed: %s", what, error.what());
    } catch (...) {
        syslog(LOG_ERR, "%s failed", what);
    }
}

TaskThreads& TaskThreads::shared() {
    static TaskThreads* threads = new TaskThreads(); // never destroyed: its threads may outlive main
    return *threads;
}

void TaskThreads::run(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    if (idle_ >= tasks_.size()) {
        wake_.notify_one();
        return;
    }
    std::thread([this] { work(); }).detach();
}

void TaskThreads::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (tasks_.empty()) {
            ++idle_;
            const bool woken = wake_.wait_for(lock, std::chrono::seconds(10), [&] { return !tasks_.empty(); });
            --idle_;
            if (!woken) return;
        }
        std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        runGuarded("a task", task);
        task = nullptr;
        lock.lock();
    }
}

} // namespace qor
