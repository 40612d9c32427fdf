#pragma once

// What a custom report is computed from: the books and the register's rows, read from the store in
// one go, so that every change of the settings computes its grid again without going back to it.

#include "books/BookRecords.h"
#include "books/JournalEntry.h"
#include "books/LedgerAccount.h"
#include "ledger/LedgerTransaction.h"
#include "ledgerreports/LedgerReportGrid.h"
#include "ledgerreports/LedgerReportChoices.h"
#include "people/EntityName.h"

#include <vector>

namespace qor {

class ImportStore;

struct LedgerReportSource {
    std::vector<JournalEntry> entries;
    std::vector<LedgerAccount> accounts;
    std::vector<LedgerTransaction> all; // without the statement lines an imported bank line covers
    std::vector<LedgerClass> classes;
    EntityResolver resolver;

    // Everything a report needs, read from the store in one go.
    static LedgerReportSource read(ImportStore& store);
};

// The grid of the report settings, from the rows of the source their row kind needs.
LedgerReportGrid reportGrid(const LedgerReportChoices& spec, const LedgerReportSource& source);

} // namespace qor
