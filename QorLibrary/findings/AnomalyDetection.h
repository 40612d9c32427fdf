#pragma once

// Findings among the ledger's rows that deserve a second look: a charge far above what its payee
// or category usually costs, the same charge again within a few days, a monthly charge that has
// just started or changed price, and fees or interest. A pure function of its inputs: callers run
// it off the GUI thread on fresh rows.

#include "people/EntityName.h"
#include "ledger/LedgerTransaction.h"
#include "findings/MerchantGrouping.h"
#include "findings/RecurringCharges.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

struct LedgerAnomaly {
    enum class Kind { unusual, duplicate, newRecurring, fee };

    Kind kind = Kind::unusual;
    std::string merchant;
    std::string date; // of the charge; a duplicate's first, a recurring series' last
    std::int64_t cents = 0;
    std::string reason;
    std::optional<std::int64_t> documentID;
    bool operator==(const LedgerAnomaly&) const = default;

    // "kind|merchant stem|date|cents": the finding's identity across runs and its dismissal key.
    std::string id() const;

    static std::string_view caseName(Kind kind);
    // "Unusual Amount", "Possible Duplicate", "New Recurring Charge", "Fee Charged".
    static std::string_view title(Kind kind);
    static std::optional<Kind> kindTitled(std::string_view title);
};

inline constexpr LedgerAnomaly::Kind allAnomalyKinds[] = {LedgerAnomaly::Kind::unusual, LedgerAnomaly::Kind::duplicate,
                                                          LedgerAnomaly::Kind::newRecurring, LedgerAnomaly::Kind::fee};

// The findings, newest day first, each id once. today is a "yyyy-MM-dd" day; currency the home
// currency's code, which scales the thresholds and writes the amounts in reasons.
std::vector<LedgerAnomaly> findAnomalies(const std::vector<LedgerTransaction>& rows, const std::string& today,
                                         const EntityResolver& resolver, const std::string& currency);
// The same with the grouping and the monthly series already learned from these rows.
std::vector<LedgerAnomaly> findAnomalies(const std::vector<LedgerTransaction>& rows, const std::string& today,
                                         const MerchantGrouping& grouping, const std::vector<RecurringCharge>& series,
                                         const std::string& currency);

// The findings that hold whatever the day (unusual amounts, duplicates, fees), found once for a set
// of rows; a new monthly charge depends on the day and is found with it.
struct SteadyAnomalies {
    std::vector<LedgerAnomaly> charges; // unusual amounts, then duplicates
    std::vector<LedgerAnomaly> fees;
};
SteadyAnomalies steadyAnomalies(const std::vector<LedgerTransaction>& rows, const MerchantGrouping& grouping,
                                const std::vector<RecurringCharge>& series, const std::string& currency);
// The same findings as above, from the steady ones and the series.
std::vector<LedgerAnomaly> findAnomalies(const SteadyAnomalies& steady, const std::string& today,
                                         const std::vector<RecurringCharge>& series, const std::string& currency);

} // namespace qor
