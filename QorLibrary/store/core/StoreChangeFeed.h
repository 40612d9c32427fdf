#pragma once

// The store's change feed: the kinds each commit changed and the documents whose rows it changed,
// for whoever shows them. Every subscriber has a pending set of its own; a commit adds its kinds
// and documents and wakes the subscriber only when the set was empty, and the subscriber takes the
// set when it gets round to it, so that a burst of commits reaches it as one set. A copy of the feed
// is the same feed.

#include "store/core/StoreChange.h"

#include <atomic>
#include <functional>
#include <memory>

namespace qor {

class StoreChangeFeed {
public:
    class Subscription;

    StoreChangeFeed();

    // wake runs on the thread that committed, under the feed's lock: it must be quick and must not
    // call the feed. Wakes end when the subscription is destroyed. Without one, the subscription
    // only gathers the kinds for take().
    std::unique_ptr<Subscription> subscribe(std::function<void()> wake) const;
    void publish(StoreChanges kinds, const ChangedDocuments& documents = {}) const;

private:
    struct Hub;
    std::shared_ptr<Hub> hub_;
};

class StoreChangeFeed::Subscription {
public:
    Subscription(std::shared_ptr<Hub> hub, std::function<void()> wake);
    // No wake runs once this returns.
    ~Subscription();
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

    // The kinds changed since the last take; none when nothing did. Any thread.
    StoreChanges take();
    // The same, with the documents changed meanwhile.
    StoreChanges take(ChangedDocuments& documents);

private:
    friend class StoreChangeFeed;
    std::shared_ptr<Hub> hub_;
    std::function<void()> wake_;
    std::atomic<std::uint16_t> pending_{0};
    ChangedDocuments documents_; // under the hub's lock
};

} // namespace qor
