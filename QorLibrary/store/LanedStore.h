#pragma once

#include "store/StoreLane.h"

#include <type_traits>
#include <utility>

namespace qor {

// A store as work off its own thread reaches it: each call runs its step through the lane, or at
// once when the lane is empty.
class LanedStore {
public:
    LanedStore(ImportStore& store, StoreLane lane = {}) : store_(&store), lane_(std::move(lane)) {}

    template <class Step>
    auto operator()(Step&& step) const -> std::invoke_result_t<Step&, ImportStore&> {
        return onLane(lane_, *store_, std::forward<Step>(step));
    }
    // The store for work that reaches its sealed files alone, which runs on any thread
    // (ImportIntake::seal): it keeps the lane free for the rows.
    const ImportStore& offLane() const { return *store_; }

private:
    ImportStore* store_;
    StoreLane lane_;
};

} // namespace qor
