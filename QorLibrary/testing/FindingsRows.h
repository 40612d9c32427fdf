/*
 * Fills in ledger rows for tests from a few values, then varies them through functions that take a
 * row by value and return the changed copy, so calls nest around one purchase.
 */
#pragma once

// Ledger rows for the findings tests: a purchase on a receipt unless told otherwise.

#include <people/EntityName.h>
#include <ledger/LedgerTransaction.h>

#include <string>

namespace qor::testing {

inline LedgerTransaction purchase(const std::string& id, const std::string& date, const std::string& merchant,
                                  std::int64_t cents) {
    LedgerTransaction row;
    row.id = id;
    row.date = date;
    row.merchant = merchant;
    row.cents = cents;
    return row;
}

inline LedgerTransaction categorized(LedgerTransaction row, std::int64_t id, const std::string& name) {
    row.category = TransactionCategory{id, name, "", ""};
    return row;
}

inline LedgerTransaction ofKind(LedgerTransaction row, CardTransaction::Kind kind) {
    row.kind = kind;
    return row;
}

// Built on the first call and shared afterwards, so the reference stays valid for as long as tests
// run.
inline const EntityResolver& noEntities() {
    static const EntityResolver resolver({}, {}, {});
    return resolver;
}

} // namespace qor::testing
