#pragma once

// The reconciliation family of the store: reconciliations of an account against its statements,
// the journal lines they tick, and the opening, adjustment and folded entries they post.

#include "books/Reconciliation.h"
#include "custody/Custody.h"
#include "database/SQLConnection.h"
#include "store/core/StoreCore.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qor {

class ReconciliationStore {
public:
    explicit ReconciliationStore(StoreCore& core);
    ReconciliationStore(const ReconciliationStore&) = delete;
    ReconciliationStore& operator=(const ReconciliationStore&) = delete;

    // Newest statement date first.
    std::vector<Reconciliation> reconciliations(std::optional<std::int64_t> accountID = std::nullopt);
    std::vector<ReconcileLine> reconcileLines(std::int64_t reconciliationID);
    // The account's first reconciliation posts the opening balance; a statement document's own lines are ticked.
    std::int64_t startReconciliation(std::int64_t accountID, const std::string& periodStart,
                                     const std::string& statementDate, std::int64_t openingCents,
                                     std::int64_t endingCents, std::optional<std::int64_t> statement = std::nullopt);
    void setCleared(bool cleared, std::int64_t entryID, std::int64_t ord, std::int64_t reconciliationID);
    void adjustReconciliation(std::int64_t reconciliationID);
    void finishReconciliation(std::int64_t reconciliationID);
    void reopenReconciliation(std::int64_t reconciliationID);
    void discardReconciliation(std::int64_t reconciliationID);
    // Ticks lines posted late before a first finished reconciliation into it, offset against equity.
    static std::vector<CustodyEvent> foldEarlyLines(const SQLConnection& connection);
    // Ticks of the old entry's lines go to the replacement's matching lines and to their mirrors in the
    // old entry's reversal, so every reconciliation keeps its cleared total.
    static void carryTicks(std::int64_t from, std::int64_t to, const SQLConnection& connection);
    // The ledger account of the statement the document is, when its card names one.
    std::optional<std::int64_t> statementAccount(std::int64_t documentID);
    // Bank lines and statement transactions of the account up to the day that the books do not hold yet.
    std::int64_t unpostedLineCount(std::int64_t accountID, const std::string& through);

private:
    StoreCore& core_;
};

} // namespace qor
