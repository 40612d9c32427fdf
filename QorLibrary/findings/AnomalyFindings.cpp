/*
 * Pairs the detected anomalies with the keys of the dismissed ones, both read from the store, and
 * filters one by the other on request. Dismissed findings stay in the full list, so both views
 * come from a single load.
 */
#include "findings/AnomalyFindings.h"

#include "ledger/SharedLedgerRows.h"
#include "store/ImportStore.h"
#include "store/cards/EntityNameStore.h"
#include "store/money/CategoryStore.h"

namespace qor {

AnomalyFindings AnomalyFindings::load(ImportStore& store, const std::string& today, const std::string& currency,
                                      std::stop_token stop) {
    const std::shared_ptr<const std::vector<LedgerTransaction>> rows = sharedUncoveredTransactions(store, stop);
    // Checked before the detection starts, so a cancelled load throws instead of returning
    // findings for a caller that has moved on.
    if (stop.stop_requested()) throw LedgerLoadCancelled();
    return of(store, *rows, today, currency);
}

AnomalyFindings AnomalyFindings::of(ImportStore& store, const std::vector<LedgerTransaction>& uncovered,
                                    const std::string& today, const std::string& currency) {
    const EntityResolver resolver = store.entityNames().entityResolver();
    AnomalyFindings findings;
    findings.all = findAnomalies(uncovered, today, resolver, currency);
    findings.dismissed = store.categories().dismissedAnomalyKeys();
    return findings;
}

std::vector<LedgerAnomaly> AnomalyFindings::open() const { return listed(false, std::nullopt); }

std::vector<LedgerAnomaly> AnomalyFindings::listed(bool dismissedView, std::optional<LedgerAnomaly::Kind> kind) const {
    std::vector<LedgerAnomaly> shown;
    // A finding is shown when its dismissal state equals the requested view, so the two views
    // never overlap.
    for (const LedgerAnomaly& finding : all)
        if (dismissed.contains(finding.id()) == dismissedView && (!kind || finding.kind == *kind))
            shown.push_back(finding);
    return shown;
}

} // namespace qor
