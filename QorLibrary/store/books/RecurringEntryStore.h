#pragma once

// The recurring-entry family of the store: templates of journal entries that fall due on a
// schedule, and the posting of their due runs.

#include "books/RecurringEntry.h"
#include "store/core/StoreCore.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qor {

class RecurringEntryStore {
public:
    explicit RecurringEntryStore(StoreCore& core);
    RecurringEntryStore(const RecurringEntryStore&) = delete;
    RecurringEntryStore& operator=(const RecurringEntryStore&) = delete;

    std::vector<RecurringEntry> recurringEntries();
    std::int64_t saveRecurringEntry(const RecurringEntry& entry);
    void setRecurringEntryActive(std::int64_t id, bool active);
    void skipRecurringRun(std::int64_t id);
    std::vector<RecurringRun> dueRecurringRuns(const std::string& through);
    // The entries posted and the names of the templates passed over for an inactive account.
    std::pair<std::int64_t, std::vector<std::string>> postDueRecurringRuns(const std::string& through);

private:
    StoreCore& core_;
};

} // namespace qor
