#pragma once

// The one sentence that ends a posting run or a bank file import.

#include "bank/BankImport.h"
#include "ledger/LedgerTransaction.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qor {

// "1 transaction", "4 transactions".
std::string transactionCount(std::int64_t count);
// Statement rows with neither a category nor a covering bank-file record.
std::int64_t uncategorizedStatementCount(const std::vector<LedgerTransaction>& rows);
std::string postingSummary(std::int64_t posted, std::int64_t reversed, const std::vector<std::string>& skipped,
                           std::int64_t uncategorized);
// "Imported 12 transactions · 3 already imported · 1 row couldn't be read" and so on.
std::string bankImportSummary(const BankImportResult& result);

} // namespace qor
