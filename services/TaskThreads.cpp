#include "services/TaskThreads.h"

#include <syslog.h>

#include <chrono>
#include <cstdlib>
#include <exception>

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
    // Never destroyed: connections that outlive main still hand it their failures; finish()
    // joins its threads at quit.
    static TaskThreads* threads = new TaskThreads();
    return *threads;
}

void TaskThreads::run(std::function<void()> task) {
    std::unique_lock lock(mutex_);
    if (finishing_) {
        lock.unlock();
        std::thread([&task] { runGuarded("a task", task); }).join();
        return;
    }
    enqueue(std::move(task), lock);
}

void TaskThreads::adopt(std::thread thread) {
    if (!thread.joinable()) return;
    std::unique_lock lock(mutex_);
    // At quit no task thread joins any more, and the thread that hands itself over cannot wait for
    // itself: it is joined at the process's exit.
    if (finishing_) return late_.push_back(std::move(thread));
    enqueue([thread = std::make_shared<std::thread>(std::move(thread))] { thread->join(); }, lock);
}

void TaskThreads::enqueue(std::function<void()> task, std::unique_lock<std::mutex>& lock) {
    tasks_.push_back(std::move(task));
    std::vector<std::thread> ended = std::move(ended_);
    ended_.clear();
    if (idle_ >= tasks_.size()) {
        wake_.notify_one();
    } else {
        std::thread worker([this] { work(); });
        const std::thread::id id = worker.get_id();
        workers_.emplace(id, std::move(worker));
    }
    lock.unlock();
    // These have left their loop; each join is the end of a return.
    for (std::thread& thread : ended) thread.join();
}

void TaskThreads::finish() {
    std::unique_lock lock(mutex_);
    // Registered at quit, so it runs before what was made earlier is destroyed at exit: a thread
    // handed over late may still use it on its way out.
    if (!finishing_) std::atexit([] { shared().joinLate(); });
    finishing_ = true;
    wake_.notify_all();
    workersGone_.wait(lock, [&] { return workers_.empty(); });
    std::vector<std::thread> ended = std::move(ended_);
    ended_.clear();
    lock.unlock();
    for (std::thread& thread : ended) thread.join();
}

void TaskThreads::joinLate() {
    // The process may end on one of them, which cannot wait for itself and is kept as it is.
    std::thread own;
    for (;;) {
        std::vector<std::thread> late;
        {
            const std::lock_guard lock(mutex_);
            late.swap(late_);
            if (late.empty()) {
                if (own.joinable()) late_.push_back(std::move(own));
                return;
            }
        }
        // Each may hand over another on its way out.
        for (std::thread& thread : late) {
            if (thread.get_id() == std::this_thread::get_id())
                own = std::move(thread);
            else
                thread.join();
        }
    }
}

void TaskThreads::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (tasks_.empty()) {
            ++idle_;
            const bool woken =
                wake_.wait_for(lock, std::chrono::seconds(10), [&] { return !tasks_.empty() || finishing_; });
            --idle_;
            if (!woken || tasks_.empty()) break;
        }
        std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        runGuarded("a task", task);
        task = nullptr;
        lock.lock();
    }
    // Handed to whoever joins next; this thread only returns from here.
    auto self = workers_.find(std::this_thread::get_id());
    ended_.push_back(std::move(self->second));
    workers_.erase(self);
    if (workers_.empty()) workersGone_.notify_all();
}

} // namespace qor
