#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <type_traits>
#include <utility>

namespace qor {

// An optional value kept once behind a pointer and shared by its copies, read as a
// std::optional is. A large, rarely set or often repeated member then costs its holder the
// pointer's bytes, not its own, and a copy costs a count. The value is never changed in place,
// only replaced, so no copy sees another's change. The count lives with the value, so a holder
// keeps one pointer where a shared_ptr would keep two.
template <class T>
class SharedValue {
public:
    using value_type = T;

    SharedValue() = default;
    SharedValue(std::nullopt_t) {}
    SharedValue(const T& value) : held(new Held(value)) {}
    SharedValue(T&& value) : held(new Held(std::move(value))) {}
    SharedValue(const std::optional<T>& value) {
        if (value) held = new Held(*value);
    }
    SharedValue(std::optional<T>&& value) {
        if (value) held = new Held(std::move(*value));
    }
    // From what a value is made of, such as a text's characters.
    template <class U>
    requires(std::is_constructible_v<T, U&&> && !std::is_same_v<std::remove_cvref_t<U>, T> &&
             !std::is_same_v<std::remove_cvref_t<U>, SharedValue> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::optional<T>> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t>) SharedValue(U&& value)
        : held(new Held(std::forward<U>(value))) {}

    SharedValue(const SharedValue& other) noexcept : held(other.held) { retain(); }
    SharedValue(SharedValue&& other) noexcept : held(std::exchange(other.held, nullptr)) {}
    SharedValue& operator=(const SharedValue& other) noexcept {
        other.retain();
        release();
        held = other.held;
        return *this;
    }
    SharedValue& operator=(SharedValue&& other) noexcept {
        if (this != &other) {
            release();
            held = std::exchange(other.held, nullptr);
        }
        return *this;
    }
    ~SharedValue() { release(); }

    SharedValue& operator=(std::nullopt_t) {
        reset();
        return *this;
    }

    bool has_value() const { return held != nullptr; }
    explicit operator bool() const { return held != nullptr; }
    const T& operator*() const { return held->value; }
    const T* operator->() const { return &held->value; }
    const T& value() const {
        if (!held) throw std::bad_optional_access();
        return held->value;
    }
    template <class U>
    T value_or(U&& otherwise) const {
        return held ? held->value : static_cast<T>(std::forward<U>(otherwise));
    }
    void reset() {
        release();
        held = nullptr;
    }
    template <class... Arguments>
    const T& emplace(Arguments&&... arguments) {
        Held* made = new Held(std::forward<Arguments>(arguments)...);
        release();
        held = made;
        return held->value;
    }

    operator std::optional<T>() const { return held ? std::optional<T>(held->value) : std::nullopt; }

    // Equal when both are empty or both hold equal values, as for std::optional; against a plain
    // value, when it holds an equal one.
    friend bool operator==(const SharedValue& a, const SharedValue& b) {
        if (a.held == b.held) return true;
        return a.held && b.held && a.held->value == b.held->value;
    }
    friend bool operator==(const SharedValue& a, std::nullopt_t) { return !a.held; }
    friend bool operator==(const SharedValue& a, const std::optional<T>& b) {
        return a.has_value() == b.has_value() && (!b || a.held->value == *b);
    }
    template <class U>
    requires(!std::is_same_v<std::remove_cvref_t<U>, SharedValue> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::optional<T>> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t>) friend bool
    operator==(const SharedValue& a, const U& b) {
        return a.held && a.held->value == b;
    }

private:
    struct Held {
        template <class... Arguments>
        explicit Held(Arguments&&... arguments) : value(std::forward<Arguments>(arguments)...) {}
        // Copies on other threads count up and down too: rows are read on one and let go on another.
        mutable std::atomic<std::size_t> count{1};
        const T value;
    };

    void retain() const {
        if (held) held->count.fetch_add(1, std::memory_order_relaxed);
    }
    void release() {
        if (held && held->count.fetch_sub(1, std::memory_order_acq_rel) == 1) delete held;
    }

    Held* held = nullptr;
};

} // namespace qor
