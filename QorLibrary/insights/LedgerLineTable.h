#pragma once

// Which profit and loss line each row of the books counts in, and by how much, worked out once per
// load: whether a row is revenue or spending, and under which name, does not depend on the period.
// A period's lines are then sums over its own rows, with no row sorted into a line again.

#include "ledgerreports/LedgerProfitLoss.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qor {

class LedgerLineTable {
public:
    using Rows = std::vector<const LedgerTransaction*>;

    LedgerLineTable() = default;
    LedgerLineTable(const std::vector<LedgerTransaction>& rows, const LedgerProfitLoss::PairedPayments& paired);

    // The lines of some of the rows, pointing into rows (the ones the table was made from, or a
    // copy): the same as LedgerProfitLoss::sums over a span when given exactly the span's rows, in
    // the books' order. Throws "The amounts are too large." as it does.
    LedgerProfitLoss sums(const std::vector<LedgerTransaction>& rows, const Rows& some) const;
    // The same rows by line name, as LedgerProfitLoss::rowsOfLines gives them.
    LedgerProfitLoss::LineRows lineRows(const std::vector<LedgerTransaction>& rows, const Rows& some) const;
    bool holds(const std::vector<LedgerTransaction>& rows) const { return rows.size() == entries.size(); }

private:
    struct Entry {
        std::int8_t section = -1; // none, else 0 for revenue and 1 for expenses
        std::uint32_t line = 0;   // within its section's names
        bool lowers = false;      // a credit counted with spending: a refund that lowers it
    };
    template <class Each>
    void each(const std::vector<LedgerTransaction>& rows, const Rows& some, Each each) const;

    std::vector<Entry> entries; // by position in the rows
    std::vector<std::string> names[2];
};

} // namespace qor
