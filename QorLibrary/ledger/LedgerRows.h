#pragma once

// One read of the ledger's rows for every page that shows them. The rows outside the statement
// lines a bank line covers are what loadLedgerTransactions gives without covered rows, and the
// covered ones are kept apart with their places, so that all of them in order are what it gives
// with covered rows: a page that leaves covered lines out reads the first list as it is, and none
// is copied for it.

#include "ledger/LedgerTransaction.h"

#include <cstddef>
#include <stop_token>
#include <vector>

namespace qor {

class ImportStore;

struct LedgerRows {
    std::vector<LedgerTransaction> uncovered;
    std::vector<LedgerTransaction> covered;
    std::vector<std::size_t> coveredAt; // each covered row's place among all rows, ascending

    std::size_t size() const { return uncovered.size() + covered.size(); }

    // Every row in its place, covered ones among the others.
    template <class Visit>
    void forEach(Visit visit) const {
        std::size_t u = 0, c = 0;
        for (std::size_t at = 0, total = size(); at < total; ++at) {
            if (c < coveredAt.size() && coveredAt[c] == at)
                visit(covered[c++]);
            else
                visit(uncovered[u++]);
        }
    }

    // The rows of loadLedgerTransactions with covered rows, parted in place.
    static LedgerRows split(std::vector<LedgerTransaction> rows);
    static LedgerRows load(ImportStore& store, std::stop_token stop = {}, LedgerLoadProgress* progress = nullptr);
};

} // namespace qor
