#pragma once

// A reconciliation of one ledger account against one bank or card statement, and the journal lines
// it may tick. Amounts are minor units in the account's natural direction.

#include <cstdint>
#include <string>

namespace qor {

struct Reconciliation {
    std::int64_t id = 0;
    std::int64_t accountID = 0;
    std::string statementDate;
    std::int64_t endingCents = 0;
    std::int64_t openingCents = 0;
    std::int64_t clearedCents = 0;
    bool finished = false;

    // Ending less opening less cleared; throws LedgerError when it does not fit in 64 bits.
    std::int64_t difference() const;
    bool operator==(const Reconciliation&) const = default;
};

struct ReconcileLine {
    std::int64_t entryID = 0;
    std::int64_t ord = 0;
    std::string date;
    std::string memo;
    std::int64_t cents = 0;
    bool cleared = false;

    // The entry id and the line's position joined by "|".
    std::string id() const { return std::to_string(entryID) + "|" + std::to_string(ord); }
    bool operator==(const ReconcileLine&) const = default;
};

} // namespace qor
