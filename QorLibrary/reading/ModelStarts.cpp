/*
 * Keeps one process-wide observer behind a mutex. The observer is copied under the lock and called
 * after its release, so it may itself call observe without deadlock.
 */
#include "reading/ModelStarts.h"

#include <mutex>

namespace qor {

namespace ModelStarts {

namespace {

std::mutex lock;
std::function<void(bool)> current;

} // namespace

void observe(std::function<void(bool started)> observer) {
    const std::lock_guard guard(lock);
    current = std::move(observer);
}

void tell(bool started) {
    std::function<void(bool)> observer;
    {
        const std::lock_guard guard(lock);
        observer = current;
    }
    if (observer) observer(started);
}

} // namespace ModelStarts

} // namespace qor
