/*
 * Hands each streamed piece to the handler registered for its id, sharing ownership so that a call
 * can outlive the registration.
 */
#include "QorInference/TokenRouter.h"

namespace qor {

void TokenRouter::add(const std::string& id, Handler handler) {
    auto shared = std::make_shared<const Handler>(std::move(handler));
    const std::lock_guard lock(mutex_);
    handlers_[id] = std::move(shared);
}

void TokenRouter::remove(const std::string& id) {
    // Destroying a handler destroys what it captured, and that code could call back into the
    // router, whose mutex isn't recursive.
    std::shared_ptr<const Handler> removed; // released after the lock
    const std::lock_guard lock(mutex_);
    const auto found = handlers_.find(id);
    if (found == handlers_.end()) return;
    removed = std::move(found->second);
    handlers_.erase(found);
}

std::size_t TokenRouter::count() const {
    const std::lock_guard lock(mutex_);
    return handlers_.size();
}

void TokenRouter::token(std::string id, std::string piece) {
    std::shared_ptr<const Handler> handler;
    {
        const std::lock_guard lock(mutex_);
        const auto found = handlers_.find(id);
        if (found == handlers_.end()) return;
        // This copy keeps the handler alive if it is removed meanwhile, so a handler may still run
        // after remove has returned.
        handler = found->second;
    }
    if (*handler) (*handler)(piece);
}

} // namespace qor
