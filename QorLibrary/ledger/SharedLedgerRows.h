#pragma once

// The ledger's rows read once for every task that wants them at the same time. A library's pages
// and their tasks all read the whole ledger when it opens, and at a million bank lines each copy
// takes hundreds of megabytes: a task that asks while another's read of the same library is still
// running waits for that read and shares its rows, and one that asks while an earlier read's rows
// are still held somewhere gets those, as long as nothing has been committed since that read began.
// The rows go when the last holder lets them go.

#include "ledger/LedgerRows.h"

#include <memory>
#include <stop_token>
#include <vector>

namespace qor {

class ImportStore;

// From now on the reads of store's rows through sharedLedgerRows are shared, until the store goes.
void shareLedgerRows(const std::shared_ptr<ImportStore>& store);

// The rows of LedgerRows::load, shared with the other tasks that read them over the same commits
// of a store given to shareLedgerRows; of a store that isn't, read for this caller alone. A stop
// ends the wait or this caller's own read with LedgerLoadCancelled; a read of another caller that
// stopped is made again. Not for a caller inside a transaction of its own, whose read would see
// what it has not committed yet.
std::shared_ptr<const LedgerRows> sharedLedgerRows(ImportStore& store, std::stop_token stop = {});

// What loadLedgerTransactions gives without covered rows, held within the shared rows.
std::shared_ptr<const std::vector<LedgerTransaction>> sharedUncoveredTransactions(ImportStore& store,
                                                                                  std::stop_token stop = {});

} // namespace qor
