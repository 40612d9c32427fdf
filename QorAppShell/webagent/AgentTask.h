#pragma once

// The waits of an agent run, written as coroutines on the GUI thread: a run reads as the steps it
// takes, and suspends at every sleep and every answer from the page, while the panel's buttons and
// the page's events run in between. Cancellation is cooperative: a cancelled run wakes from its
// sleep at once and unwinds with AgentCancelled; an answer that comes for a run that is gone is
// dropped.

#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace qor {

// Thrown through a run whose task was cancelled.
struct AgentCancelled {};

// One run's cancellation, shared by its waits.
struct AgentRunState {
    bool cancelled = false;
    // Wakes the wait the run is in, if any.
    std::function<void()> wake;

    void cancel() {
        cancelled = true;
        if (wake) wake();
    }
};

template <class T>
class Async;

namespace detail {

template <class T>
struct AsyncPromiseBase {
    std::coroutine_handle<> continuation;
    std::exception_ptr error;

    std::suspend_always initial_suspend() noexcept { return {}; }
    struct Final {
        bool await_ready() noexcept { return false; }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> done) noexcept {
            const std::coroutine_handle<> next = done.promise().continuation;
            return next ? next : std::noop_coroutine();
        }
        void await_resume() noexcept {}
    };
    Final final_suspend() noexcept { return {}; }
    void unhandled_exception() { error = std::current_exception(); }
};

template <class T>
struct AsyncPromise : AsyncPromiseBase<T> {
    std::optional<T> value;
    Async<T> get_return_object();
    void return_value(T result) { value = std::move(result); }
    T take() {
        if (this->error) std::rethrow_exception(this->error);
        return std::move(*value);
    }
};

template <>
struct AsyncPromise<void> : AsyncPromiseBase<void> {
    Async<void> get_return_object();
    void return_void() {}
    void take() {
        if (error) std::rethrow_exception(error);
    }
};

} // namespace detail

// A step of a run that other steps await; it starts when awaited and owns its frame.
template <class T>
class [[nodiscard]] Async {
public:
    using promise_type = detail::AsyncPromise<T>;
    using Handle = std::coroutine_handle<promise_type>;

    explicit Async(Handle handle) : handle_(handle) {}
    Async(Async&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Async(const Async&) = delete;
    Async& operator=(const Async&) = delete;
    Async& operator=(Async&&) = delete;
    ~Async() {
        if (handle_) handle_.destroy();
    }

    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept {
        handle_.promise().continuation = awaiting;
        return handle_;
    }
    T await_resume() { return handle_.promise().take(); }

private:
    Handle handle_;
};

namespace detail {
template <class T>
Async<T> AsyncPromise<T>::get_return_object() {
    return Async<T>(std::coroutine_handle<AsyncPromise<T>>::from_promise(*this));
}
inline Async<void> AsyncPromise<void>::get_return_object() {
    return Async<void>(std::coroutine_handle<AsyncPromise<void>>::from_promise(*this));
}
} // namespace detail

class AgentSleep;

// Rung when something a run may be waiting for has changed (the page, the phase, a download): it
// wakes every sleep that listens to it, which then looks again.
class AgentBell {
public:
    void ring() {
        const auto waiting = waiting_;
        for (const auto& [sleep, wake] : waiting) wake();
    }

private:
    friend class AgentSleep;
    std::map<const AgentSleep*, std::function<void()>> waiting_;
};

// Sleeps on the monotonic clock, or until the bell it listens to rings; a cancellation wakes it
// at once and is thrown.
class AgentSleep {
public:
    AgentSleep(std::shared_ptr<AgentRunState> run, int milliseconds, AgentBell* bell = nullptr)
        : run_(std::move(run)), ms_(milliseconds), bell_(bell) {}
    ~AgentSleep() {
        if (guard_) run_->wake = nullptr;
        if (bell_) bell_->waiting_.erase(this);
    }
    AgentSleep(const AgentSleep&) = delete;
    AgentSleep& operator=(const AgentSleep&) = delete;
    bool await_ready() const noexcept { return run_->cancelled; }
    void await_suspend(std::coroutine_handle<> awaiting) {
        awaiting_ = awaiting;
        // Calls bound to the guard are dropped when the run's frame, and with it the guard, goes.
        guard_ = std::make_unique<QObject>();
        QTimer::singleShot(std::max(ms_, 0), Qt::PreciseTimer, guard_.get(), [this] { wakeUp(); });
        const auto soon = [this] { QTimer::singleShot(0, guard_.get(), [this] { wakeUp(); }); };
        run_->wake = soon;
        if (bell_) bell_->waiting_[this] = soon;
    }
    void await_resume() {
        run_->wake = nullptr;
        if (bell_) bell_->waiting_.erase(this);
        if (run_->cancelled) throw AgentCancelled{};
    }

private:
    void wakeUp() {
        if (const auto awaiting = std::exchange(awaiting_, {})) awaiting.resume();
    }

    std::shared_ptr<AgentRunState> run_;
    int ms_;
    AgentBell* bell_;
    std::coroutine_handle<> awaiting_;
    std::unique_ptr<QObject> guard_;
};

// An answer that comes back through a callback: start(answer) asks, answer(value) resumes the run.
// An answer for a run whose frame is gone is dropped; one given at once does not suspend.
template <class T>
class AgentAnswer {
public:
    using Start = std::function<void(std::function<void(T)>)>;
    explicit AgentAnswer(Start start) : start_(std::move(start)), slot_(std::make_shared<Slot>()) {}

    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> awaiting) {
        std::weak_ptr<Slot> weak = slot_;
        start_([weak](T value) {
            const auto slot = weak.lock();
            if (!slot || slot->value) return;
            slot->value = std::move(value);
            if (slot->waiting) {
                const auto resume = std::exchange(slot->waiting, {});
                // Resumed from the event loop, never from inside the page's own call.
                QTimer::singleShot(0, [weak, resume] {
                    if (!weak.expired()) resume.resume();
                });
            }
        });
        if (slot_->value) return false;
        slot_->waiting = awaiting;
        return true;
    }
    T await_resume() { return std::move(*slot_->value); }

private:
    struct Slot {
        std::optional<T> value;
        std::coroutine_handle<> waiting;
    };
    Start start_;
    std::shared_ptr<Slot> slot_;
};

} // namespace qor
