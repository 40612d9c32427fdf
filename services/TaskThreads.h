#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace qor {

// Threads for tasks: the services' calls, and the failures of calls that must not reach their
// callback on the caller's own thread. Each task gets a thread of its own, an idle one when there
// is one, so a task costs no thread start; idle threads end after a while and are joined by the
// next task's caller. A task that throws is logged.
class TaskThreads {
public:
    static TaskThreads& shared();
    void run(std::function<void()> task);
    // Joins, on a task thread, a thread that could not be joined where it was ended: on its own
    // work, or on a thread it waits for.
    void adopt(std::thread thread);
    // At quit: runs what is queued and joins every thread. A task given after that runs on a
    // thread that is joined at once; a thread handed over after that is joined at the process's
    // exit, as it may be the caller's own or one that waits for it.
    void finish();

private:
    TaskThreads() = default;
    void joinLate();
    void enqueue(std::function<void()> task, std::unique_lock<std::mutex>& lock);
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable workersGone_;
    std::deque<std::function<void()>> tasks_;
    std::size_t idle_ = 0;
    bool finishing_ = false;
    std::map<std::thread::id, std::thread> workers_;
    std::vector<std::thread> ended_;
    std::vector<std::thread> late_; // handed over after finish()
};

// Runs work; what it throws is logged as the failure of `what`, never passed on.
void runGuarded(const char* what, const std::function<void()>& work);

} // namespace qor
