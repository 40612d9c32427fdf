/*
 * Gathers what commits publish into each subscription until its owner takes it. Copies of the feed
 * and the subscriptions share one hub, whose lock covers the subscriber list, the gathered
 * documents and the wake calls.
 */
#include "store/core/StoreChangeFeed.h"

#include <mutex>
#include <utility>
#include <vector>

namespace qor {

struct StoreChangeFeed::Hub {
    std::mutex lock;
    // Not owned: a subscription removes itself in its destructor.
    std::vector<Subscription*> subscribers;
};

StoreChangeFeed::StoreChangeFeed() : hub_(std::make_shared<Hub>()) {}

std::unique_ptr<StoreChangeFeed::Subscription> StoreChangeFeed::subscribe(std::function<void()> wake) const {
    auto subscription = std::make_unique<Subscription>(hub_, std::move(wake));
    std::lock_guard guard(hub_->lock);
    hub_->subscribers.push_back(subscription.get());
    return subscription;
}

void StoreChangeFeed::publish(StoreChanges kinds, const ChangedDocuments& documents) const {
    if (kinds.empty()) return;
    std::lock_guard guard(hub_->lock);
    for (Subscription* subscriber : hub_->subscribers) {
        if (!documents.empty()) subscriber->documents_.add(documents);
        // fetch_or returns the bits from before: cards added to 0 wakes, books added next finds 4
        // and stays quiet until take() resets the set to 0.
        if (subscriber->pending_.fetch_or(kinds.bits()) == 0 && subscriber->wake_) subscriber->wake_();
    }
}

StoreChangeFeed::Subscription::Subscription(std::shared_ptr<Hub> hub, std::function<void()> wake)
    : hub_(std::move(hub)), wake_(std::move(wake)) {}

StoreChangeFeed::Subscription::~Subscription() {
    // Waits for a publish under way, so a wake must not destroy a subscription.
    std::lock_guard guard(hub_->lock);
    std::erase(hub_->subscribers, this);
}

StoreChanges StoreChangeFeed::Subscription::take() {
    ChangedDocuments ignored;
    return take(ignored);
}

StoreChanges StoreChangeFeed::Subscription::take(ChangedDocuments& documents) {
    std::lock_guard guard(hub_->lock);
    // Ids and kinds leave under one lock, so a commit's two halves arrive in the same take.
    documents = std::exchange(documents_, {});
    return StoreChanges::ofBits(pending_.exchange(0));
}

} // namespace qor
