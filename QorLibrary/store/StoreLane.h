#pragma once

// How work on a thread that does not own the store reaches it: each step is handed to the thread
// that runs the store's work, and the caller waits for it there. Code that owns its store (tools,
// tests, the library's own worker) leaves the lane empty and its steps run where it calls them.

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace qor {

class ImportStore;

using StoreStep = std::function<void(ImportStore&)>;
// Runs the step on the store's own thread and returns once it has run; the step's exception is
// thrown here.
using StoreLane = std::function<void(const StoreStep&)>;

// The step's result, run through the lane, or at once on store when the lane is empty.
template <class Step>
auto onLane(const StoreLane& lane, ImportStore& store, Step&& step) -> std::invoke_result_t<Step&, ImportStore&> {
    using Result = std::invoke_result_t<Step&, ImportStore&>;
    if (!lane) return step(store);
    if constexpr (std::is_void_v<Result>) {
        lane([&](ImportStore& s) { step(s); });
    } else {
        std::optional<Result> result;
        lane([&](ImportStore& s) { result.emplace(step(s)); });
        return std::move(*result);
    }
}

} // namespace qor
