#pragma once

// Charges that come back every month (subscriptions, memberships, utilities) among the ledger's
// lines: one merchant's charges 25 to 35 days apart with amounts within one unit of each other.
// Pure: callers run it on any thread.

#include "people/EntityName.h"
#include "ledger/LedgerTransaction.h"
#include "findings/MerchantGrouping.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qor {

struct RecurringCharge {
    std::string id;       // the merchant group key
    std::string merchant; // of the newest charge of the series, as its line gives it
    std::int64_t cents = 0;
    std::string last; // "yyyy-MM-dd" of the newest charge
    std::int64_t count = 0;
    std::optional<std::int64_t> was; // the last amount of an older series this one followed
    bool operator==(const RecurringCharge&) const = default;

    // One calendar month after last, ending at a shorter month's last day; last when it is no day.
    std::string nextDue() const;
    // The first monthly day after last on or after the day, each counted from last itself.
    std::string nextDue(const std::string& onOrAfter) const;
};

// The monthly series, newest last day first. Money in, transfers and statement lines matched to a
// document (whose own line counts) are left out; currency gives the allowed drift of one unit.
std::vector<RecurringCharge> findRecurringCharges(const std::vector<LedgerTransaction>& lines,
                                                  const EntityResolver& resolver, const std::string& currency);
// The same with the grouping learned from these lines already.
std::vector<RecurringCharge> findRecurringCharges(const std::vector<LedgerTransaction>& lines,
                                                  const MerchantGrouping& grouping, const std::string& currency);

} // namespace qor
