#include "ledger/LedgerRows.h"

#include <utility>

namespace qor {

// The covered rows are few beside the others, so they are moved out and the rest closed up in
// the same vector: a million rows are never held twice.
LedgerRows LedgerRows::split(std::vector<LedgerTransaction> rows) {
    LedgerRows parted;
    std::size_t kept = 0;
    for (std::size_t at = 0; at < rows.size(); ++at) {
        if (rows[at].covered) {
            parted.covered.push_back(std::move(rows[at]));
            parted.coveredAt.push_back(at);
            continue;
        }
        if (kept != at) rows[kept] = std::move(rows[at]);
        ++kept;
    }
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(kept), rows.end());
    parted.uncovered = std::move(rows);
    return parted;
}

LedgerRows LedgerRows::load(ImportStore& store, std::stop_token stop, LedgerLoadProgress* progress) {
    return split(loadLedgerTransactions(store, true, std::move(stop), progress));
}

} // namespace qor
