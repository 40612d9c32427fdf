#pragma once

// The manual-events family of the store: due events entered by hand.

#include "records/ManualEvent.h"
#include "store/core/StoreCore.h"

#include <cstdint>
#include <vector>

namespace qor {

class ManualEventStore {
public:
    explicit ManualEventStore(StoreCore& core);
    ManualEventStore(const ManualEventStore&) = delete;
    ManualEventStore& operator=(const ManualEventStore&) = delete;

    std::vector<ManualEvent> manualEvents();
    std::int64_t addManualEvent(const ManualEvent& event);
    // A new day takes the event's states along.
    void updateManualEvent(const ManualEvent& event);
    void deleteManualEvent(std::int64_t eventID);

private:
    StoreCore& core_;
};

} // namespace qor
