#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace qor {

// Threads for tasks: the services' calls, and the failures of calls that must not reach their
// callback on the caller's own thread. Each task gets a thread of its own, an idle one when there
// is one, so a task costs no thread start; idle threads end after a while. A task that throws is
// logged.
class TaskThreads {
public:
    static TaskThreads& shared();
    void run(std::function<void()> task);

private:
    TaskThreads() = default;
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    std::size_t idle_ = 0;
};

// Runs work; what it throws is logged as the failure of `what`, never passed on.
void runGuarded(const char* what, const std::function<void()>& work);

} // namespace qor
