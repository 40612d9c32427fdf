#pragma once

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace qor {

// An optional value kept once behind a pointer and shared by its copies, read as a
// std::optional is. A large, rarely set or often repeated member then costs its holder the
// pointer's bytes, not its own, and a copy costs a count. The value is never changed in place,
// only replaced, so no copy sees another's change.
template <class T>
class SharedValue {
public:
    using value_type = T;

    SharedValue() = default;
    SharedValue(std::nullopt_t) {}
    SharedValue(const T& value) : held(std::make_shared<const T>(value)) {}
    SharedValue(T&& value) : held(std::make_shared<const T>(std::move(value))) {}
    SharedValue(const std::optional<T>& value) {
        if (value) held = std::make_shared<const T>(*value);
    }
    SharedValue(std::optional<T>&& value) {
        if (value) held = std::make_shared<const T>(std::move(*value));
    }
    // From what a value is made of, such as a text's characters.
    template <class U>
    requires(std::is_constructible_v<T, U&&> && !std::is_same_v<std::remove_cvref_t<U>, T> &&
             !std::is_same_v<std::remove_cvref_t<U>, SharedValue> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::optional<T>> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::shared_ptr<const T>>) SharedValue(U&& value)
        : held(std::make_shared<const T>(std::forward<U>(value))) {}

    SharedValue& operator=(std::nullopt_t) {
        held.reset();
        return *this;
    }

    bool has_value() const { return held != nullptr; }
    explicit operator bool() const { return held != nullptr; }
    const T& operator*() const { return *held; }
    const T* operator->() const { return held.get(); }
    const T& value() const {
        if (!held) throw std::bad_optional_access();
        return *held;
    }
    template <class U>
    T value_or(U&& otherwise) const {
        return held ? *held : static_cast<T>(std::forward<U>(otherwise));
    }
    void reset() { held.reset(); }
    template <class... Arguments>
    const T& emplace(Arguments&&... arguments) {
        held = std::make_shared<const T>(std::forward<Arguments>(arguments)...);
        return *held;
    }

    operator std::optional<T>() const { return held ? std::optional<T>(*held) : std::nullopt; }

    // Equal when both are empty or both hold equal values, as for std::optional; against a plain
    // value, when it holds an equal one.
    friend bool operator==(const SharedValue& a, const SharedValue& b) {
        if (a.held == b.held) return true;
        return a.held && b.held && *a.held == *b.held;
    }
    friend bool operator==(const SharedValue& a, std::nullopt_t) { return !a.held; }
    friend bool operator==(const SharedValue& a, const std::optional<T>& b) {
        return a.has_value() == b.has_value() && (!b || *a.held == *b);
    }
    template <class U>
    requires(!std::is_same_v<std::remove_cvref_t<U>, SharedValue> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::optional<T>> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t>) friend bool
    operator==(const SharedValue& a, const U& b) {
        return a.held && *a.held == b;
    }

private:
    std::shared_ptr<const T> held;
};

} // namespace qor
