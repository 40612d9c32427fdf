#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace qor {

template <class Signature, std::size_t InlineBytes = 48>
class InlineFunction;

// A copyable callable of one signature, like std::function, that keeps a callable of up to
// `InlineBytes` in place whatever its kind: a reply callback that wraps another one (a
// std::function and a pointer or two) costs no allocation. Larger callables go to the heap.
template <class R, class... A, std::size_t InlineBytes>
class InlineFunction<R(A...), InlineBytes> {
public:
    InlineFunction() = default;
    InlineFunction(std::nullptr_t) {} // NOLINT: empty, as for std::function

    template <class F>
    requires(!std::is_same_v<std::decay_t<F>, InlineFunction> && std::is_invocable_r_v<R, std::decay_t<F>&, A...>)
        InlineFunction(F&& callable) { // NOLINT: a callable converts, as for std::function
        using Target = std::decay_t<F>;
        if constexpr (fitsInline<Target>()) {
            ::new (static_cast<void*>(storage_)) Target(std::forward<F>(callable));
            ops_ = &kInlineOps<Target>;
        } else {
            ::new (static_cast<void*>(storage_)) Target*(new Target(std::forward<F>(callable)));
            ops_ = &kHeapOps<Target>;
        }
    }

    // The operations are taken only once the copy stands: a copy that throws leaves this empty.
    InlineFunction(const InlineFunction& other) {
        if (!other.ops_) return;
        other.ops_->copy(storage_, other.storage_);
        ops_ = other.ops_;
    }
    InlineFunction(InlineFunction&& other) noexcept : ops_(std::exchange(other.ops_, nullptr)) {
        if (ops_) ops_->move(storage_, other.storage_);
    }
    InlineFunction& operator=(InlineFunction other) noexcept {
        reset();
        ops_ = std::exchange(other.ops_, nullptr);
        if (ops_) ops_->move(storage_, other.storage_);
        return *this;
    }
    ~InlineFunction() { reset(); }

    explicit operator bool() const { return ops_ != nullptr; }
    R operator()(A... args) const { return ops_->call(storage_, std::forward<A>(args)...); }

private:
    struct Ops {
        R (*call)(void* target, A&&... args);
        void (*copy)(void* to, const void* from);
        void (*move)(void* to, void* from) noexcept; // leaves `from` destroyed
        void (*destroy)(void* target) noexcept;
    };

    template <class T>
    static constexpr bool fitsInline() {
        return sizeof(T) <= InlineBytes && alignof(T) <= alignof(std::max_align_t) &&
               std::is_nothrow_move_constructible_v<T>;
    }

    template <class T>
    static constexpr Ops kInlineOps{
        [](void* target, A&&... args) -> R { return (*static_cast<T*>(target))(std::forward<A>(args)...); },
        [](void* to, const void* from) { ::new (to) T(*static_cast<const T*>(from)); },
        [](void* to, void* from) noexcept {
            ::new (to) T(std::move(*static_cast<T*>(from)));
            static_cast<T*>(from)->~T();
        },
        [](void* target) noexcept { static_cast<T*>(target)->~T(); },
    };

    template <class T>
    static constexpr Ops kHeapOps{
        [](void* target, A&&... args) -> R { return (**static_cast<T**>(target))(std::forward<A>(args)...); },
        [](void* to, const void* from) { ::new (to) T*(new T(**static_cast<T* const*>(from))); },
        [](void* to, void* from) noexcept { ::new (to) T*(*static_cast<T**>(from)); },
        [](void* target) noexcept { delete *static_cast<T**>(target); },
    };

    void reset() noexcept {
        if (ops_) std::exchange(ops_, nullptr)->destroy(storage_);
    }

    const Ops* ops_ = nullptr;
    alignas(std::max_align_t) mutable std::byte storage_[InlineBytes];
};

} // namespace qor
