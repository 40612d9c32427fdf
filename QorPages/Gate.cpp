/*
 * Callers over the limit sleep, each on its own condition variable, until handed a place.
 */
#include "QorPages/Gate.h"

namespace qor {

void Gate::enter() {
    std::unique_lock lock(mutex_);
    if (inside_ < limit_) {
        ++inside_;
        return;
    }
    auto waiter = std::make_shared<Waiter>();
    waiting_.push_back(waiter);
    waiter->wake.wait(lock, [&] { return waiter->resumed; });
}

void Gate::leave() {
    std::lock_guard lock(mutex_);
    if (waiting_.empty()) {
        --inside_;
        return;
    }
    // `inside_` stays unchanged as the place changes hands, so no newcomer can take it first.
    auto oldest = std::move(waiting_.front());
    waiting_.pop_front();
    oldest->resumed = true;
    oldest->wake.notify_one();
}

} // namespace qor
