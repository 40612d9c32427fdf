#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace qor {

// What the application's page services and their readers may hold together: one budget, from
// which each service takes the data limit of its own process and room for its first reader as it
// starts and each further reader the limit of its own before it starts, as leases that go back
// once that process has ended. So the
// sum of their limits never passes the budget, however many documents are shown, printed or read
// at once. An ask that finds the budget taken asks the services to end their idle readers, then
// ends idle services (a view's service starts again with its next request), and waits for a
// bounded time; an ask that gets nothing is refused, and its request says so.
class PageMemory {
public:
    // An eighth of the computer's memory, at least 4 GiB: beside the models' three quarters it
    // leaves an eighth to the application's windows and the rest of the computer.
    static std::size_t defaultBudget();
    // The data limit of a page service's own process, which hands work to its readers.
    static constexpr std::size_t serviceShare = std::size_t(512) << 20;
    // The option that gives a page service that share, and makes its readers ask for theirs.
    static constexpr const char* leasedOption = "--leased-memory";
    // The sentence of a request refused for want of memory, and the phrase that follows a
    // picture's name when its PDF can't be written for that.
    static const char* const refusal;
    static const char* const pictureRefusal;

    // The application's budget.
    static PageMemory& shared();
    explicit PageMemory(std::size_t budget);
    // Waits for a reclaiming under way; every lease must have gone back.
    ~PageMemory();
    PageMemory(const PageMemory&) = delete;
    PageMemory& operator=(const PageMemory&) = delete;

    // What the budget may ask of a holder of its memory (a page service's client). Called on a
    // thread of the budget's own, never while the budget's lock is held.
    class Holder {
    public:
        virtual ~Holder() = default;
        // Asks its service to end the readers no read uses.
        virtual void giveBack() = 0;
        // Ends its service when nothing is asked of it now; true when it did.
        virtual bool endIfIdle() = 0;
        // Since when nothing has been asked of it.
        virtual std::chrono::steady_clock::time_point idleSince() const = 0;
        // What it keeps of the budget while it asks (its service's own; not its readers', which
        // it may give back).
        virtual std::size_t holds() const { return 0; }
    };
    void add(const std::shared_ptr<Holder>& holder);

    // The bytes lent until the last copy of the lease goes; none when the ask is refused.
    using Lease = std::shared_ptr<void>;
    // `bytes` from the budget at once, or, with `wait`, once enough comes back, asking the
    // holders other than `asker` for it, until the wait's bound. An ask larger than the whole
    // budget, or than what the asker itself does not hold of it, is refused at once: nothing the
    // others give back would meet it.
    Lease take(std::size_t bytes, bool wait, const Holder* asker = nullptr);

    std::size_t budget() const;
    std::size_t held() const;
    // The most held at once since the budget was made or last set.
    std::size_t mostHeld() const;
    // A budget of that size from now on (tests); leases already lent stay lent.
    void setBudget(std::size_t bytes);
    // How long an ask may wait.
    void setWaitBound(std::chrono::milliseconds bound);

private:
    void giveBack(std::size_t bytes);
    // On a thread of its own while asks wait: asks every holder to give back its idle readers,
    // then ends idle services one at a time, the longest idle first, until no ask waits.
    void reclaim();
    std::vector<std::shared_ptr<Holder>> holders();

    mutable std::mutex mutex_;
    std::condition_variable returned_;
    std::size_t budget_;
    std::size_t held_ = 0;
    std::size_t mostHeld_ = 0;
    std::chrono::milliseconds waitBound_{std::chrono::seconds(30)};
    std::multiset<const Holder*> askers_; // of the asks waiting now
    bool reclaiming_ = false;
    std::vector<std::weak_ptr<Holder>> holders_;
};

} // namespace qor
