#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace qor {

// Bounds how many jobs are inside a section at once. Waiters are let in strictly
// in arrival order: a freed place passes straight to the oldest waiter.
class Gate {
public:
    explicit Gate(int limit) : limit_(limit) {}
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;

    void enter();
    void leave();

    template <class Job>
    auto run(Job&& job) -> decltype(job()) {
        enter();
        struct Leave {
            Gate& gate;
            ~Leave() { gate.leave(); }
        } leave{*this};
        return job();
    }

    // Transforms every item on its own thread, at most `limit` at once (shared with
    // every other user of the gate), and returns the results in item order. The
    // first failure stops further items from starting and is rethrown once every
    // started transform has ended.
    template <class A, class Transform>
    auto map(const std::vector<A>& items, Transform transform)
        -> std::vector<std::invoke_result_t<Transform&, const A&>> {
        using B = std::invoke_result_t<Transform&, const A&>;
        std::vector<std::optional<B>> outputs(items.size());
        std::mutex mutex;
        std::exception_ptr failure;
        std::vector<std::thread> children;
        for (std::size_t i = 0; i < items.size(); ++i) {
            enter();
            {
                std::lock_guard lock(mutex);
                if (failure) {
                    leave();
                    break;
                }
            }
            children.emplace_back([&, i] {
                try {
                    B result = transform(items[i]);
                    std::lock_guard lock(mutex);
                    outputs[i] = std::move(result);
                } catch (...) {
                    std::lock_guard lock(mutex);
                    if (!failure) failure = std::current_exception();
                }
                leave();
            });
        }
        for (auto& child : children) child.join();
        if (failure) std::rethrow_exception(failure);
        std::vector<B> results;
        results.reserve(items.size());
        for (auto& output : outputs)
            if (output) results.push_back(std::move(*output));
        return results;
    }

    int limit() const { return limit_; }
    // How many callers are waiting for a place right now.
    std::size_t waiters() {
        std::lock_guard lock(mutex_);
        return waiting_.size();
    }

private:
    struct Waiter {
        bool resumed = false;
        std::condition_variable wake;
    };

    const int limit_;
    std::mutex mutex_;
    int inside_ = 0;
    std::deque<std::shared_ptr<Waiter>> waiting_;
};

} // namespace qor
