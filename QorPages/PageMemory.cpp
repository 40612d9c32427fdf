#include "QorPages/PageMemory.h"

#include "services/TaskThreads.h"

#include <unistd.h>

#include <algorithm>

namespace qor {

namespace {

constexpr std::size_t GiB = std::size_t(1) << 30;
// How long the reclaiming waits for what it asked back before it asks for more.
constexpr std::chrono::seconds reclaimStep{1};

} // namespace

const char* const PageMemory::refusal = "the memory the page services may hold together is in use";
const char* const PageMemory::pictureRefusal =
    "can't be written as a PDF now: the memory set aside for reading documents is in use by others being shown, "
    "printed or read";

std::size_t PageMemory::defaultBudget() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    const std::size_t physical = pages > 0 && pageSize > 0 ? std::size_t(pages) * std::size_t(pageSize) : 0;
    return std::max(physical / 8, 4 * GiB);
}

PageMemory& PageMemory::shared() {
    static auto* budget = new PageMemory(defaultBudget()); // never destroyed: services may end at exit
    return *budget;
}

PageMemory::PageMemory(std::size_t budget) : budget_(budget) {}

PageMemory::~PageMemory() {
    std::unique_lock lock(mutex_);
    returned_.wait(lock, [&] { return !reclaiming_; });
}

void PageMemory::add(const std::shared_ptr<Holder>& holder) {
    const std::lock_guard lock(mutex_);
    std::erase_if(holders_, [](const std::weak_ptr<Holder>& kept) { return kept.expired(); });
    holders_.push_back(holder);
}

std::vector<std::shared_ptr<PageMemory::Holder>> PageMemory::holders() {
    const std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<Holder>> alive;
    for (const auto& kept : holders_)
        if (auto holder = kept.lock()) alive.push_back(std::move(holder));
    return alive;
}

PageMemory::Lease PageMemory::take(std::size_t bytes, bool wait, const Holder* asker) {
    // Asked before the lock: what a holder looks at may be the last of a lease, which takes it.
    const std::size_t own = asker ? asker->holds() : 0;
    std::unique_lock lock(mutex_);
    if (bytes > budget_ || own > budget_ - bytes) return nullptr;
    const auto fits = [&] { return held_ + bytes <= budget_; };
    if (!fits()) {
        if (!wait) return nullptr;
        askers_.insert(asker);
        if (!reclaiming_) {
            reclaiming_ = true;
            TaskThreads::shared().run([this] { reclaim(); });
        }
        const bool got = returned_.wait_for(lock, waitBound_, fits);
        askers_.erase(askers_.find(asker));
        returned_.notify_all();
        if (!got) return nullptr;
    }
    held_ += bytes;
    mostHeld_ = std::max(mostHeld_, held_);
    return Lease(static_cast<void*>(this), [this, bytes](void*) { giveBack(bytes); });
}

void PageMemory::giveBack(std::size_t bytes) {
    {
        const std::lock_guard lock(mutex_);
        held_ -= bytes;
    }
    returned_.notify_all();
}

// Holders are only asked, and only let go, while the lock is not held: one let go last may give
// back what it held.
void PageMemory::reclaim() {
    std::unique_lock lock(mutex_);
    const auto satisfied = [&] { return askers_.empty(); };
    while (!satisfied()) {
        const std::multiset<const Holder*> waiting = askers_;
        lock.unlock();
        {
            const auto all = holders();
            for (const auto& holder : all) holder->giveBack();
        }
        lock.lock();
        if (returned_.wait_for(lock, reclaimStep, satisfied)) break;
        lock.unlock();
        {
            // Idle services, the longest idle first; never one whose own ask waits.
            std::vector<std::shared_ptr<Holder>> idle;
            for (auto& holder : holders())
                if (!waiting.contains(holder.get())) idle.push_back(std::move(holder));
            std::sort(idle.begin(), idle.end(),
                      [](const auto& a, const auto& b) { return a->idleSince() < b->idleSince(); });
            for (const auto& holder : idle) {
                if (!holder->endIfIdle()) continue;
                std::unique_lock waited(mutex_);
                if (returned_.wait_for(waited, reclaimStep, satisfied)) break;
            }
        }
        lock.lock();
        // Nothing idle was left: what runs ends within its budget, and its readers are asked again.
        if (!satisfied()) returned_.wait_for(lock, reclaimStep, satisfied);
    }
    reclaiming_ = false;
    returned_.notify_all();
}

std::size_t PageMemory::budget() const {
    const std::lock_guard lock(mutex_);
    return budget_;
}

std::size_t PageMemory::held() const {
    const std::lock_guard lock(mutex_);
    return held_;
}

std::size_t PageMemory::mostHeld() const {
    const std::lock_guard lock(mutex_);
    return mostHeld_;
}

void PageMemory::setBudget(std::size_t bytes) {
    {
        const std::lock_guard lock(mutex_);
        budget_ = bytes;
        mostHeld_ = held_;
    }
    returned_.notify_all();
}

void PageMemory::setWaitBound(std::chrono::milliseconds bound) {
    const std::lock_guard lock(mutex_);
    waitBound_ = bound;
}

} // namespace qor
