#pragma once

// The rows of the books in the order of their report days (paid date, else date), learned once per
// load: a period's rows are then found by two binary searches instead of a pass over every row,
// so a period costs what it holds. Positions, not pointers, are kept, so any copy of the same rows
// can be asked.

#include "ledger/LedgerTransaction.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace qor {

class LedgerDayIndex {
public:
    using Rows = std::vector<const LedgerTransaction*>;

    LedgerDayIndex() = default;
    explicit LedgerDayIndex(const std::vector<LedgerTransaction>& rows);

    // The rows whose day lies from..to ("yyyy-MM-dd", both included), in their order in rows.
    // rows are the ones the index was made from, or a copy; others are searched row by row.
    Rows days(const std::vector<LedgerTransaction>& rows, std::string_view from, std::string_view to) const;
    // The rows whose month ("yyyy-MM", the day's first seven characters) lies from..to.
    Rows months(const std::vector<LedgerTransaction>& rows, std::string_view from, std::string_view to) const;

private:
    template <class Key>
    Rows slice(const std::vector<LedgerTransaction>& rows, std::string_view from, std::string_view to, Key key) const;

    std::vector<std::uint32_t> order; // positions of the rows with a day, by day, then position
    std::size_t size = 0;
};

} // namespace qor
