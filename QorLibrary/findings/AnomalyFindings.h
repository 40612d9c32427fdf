#pragma once

// The anomalies of the books as a page and the home page count them: every finding over the rows
// that no bank line covers, as of a day, and the ones the person dismissed.

#include "findings/AnomalyDetection.h"

#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

namespace qor {

class ImportStore;

struct AnomalyFindings {
    std::vector<LedgerAnomaly> all; // the detection's order
    std::set<std::string> dismissed;

    // today a "yyyy-MM-dd" day, currency the home currency's code; the library's shared rows.
    static AnomalyFindings load(ImportStore& store, const std::string& today, const std::string& currency,
                                std::stop_token stop = {});
    // The same over rows already read.
    static AnomalyFindings of(ImportStore& store, const std::vector<LedgerTransaction>& uncovered,
                              const std::string& today, const std::string& currency);
    // Not dismissed, in the detection's order.
    std::vector<LedgerAnomaly> open() const;
    // The open ones, or with dismissedView the dismissed ones; only of the kind when one is given.
    std::vector<LedgerAnomaly> listed(bool dismissedView, std::optional<LedgerAnomaly::Kind> kind) const;
};

} // namespace qor
