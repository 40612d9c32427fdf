#pragma once

// What narrows the register: status, account, type, category, search and a range of days, and the
// table's sort. The page derives its filtered rows from these whenever one of them or the rows
// change, never while painting.

#include "accounting/ledgerkit/LedgerTable.h"
#include "accounting/register/TransactionRow.h"
#include <ledger/PackedTransactions.h>

#include <QString>
#include <QStringList>
#include <optional>
#include <set>
#include <vector>

namespace qor {

struct TransactionsFilters {
    static constexpr int pageSize = 50;

    QString status = QStringLiteral("All"); // "All", "Needs Review" or "Done"
    QString account;
    QString type; // the bank type's raw text
    QString categoryName;
    QString search;
    QString start; // as typed; a text that gives no day leaves that end open
    QString end;
    std::optional<LedgerSort> sort;
    bool operator==(const TransactionsFilters&) const = default;

    static QStringList statuses();
    // The "yyyy-MM-dd" of a typed day, none when the text gives no day.
    static std::optional<QString> day(const QString& typed);
    // Both ends give days and the end comes first: nothing can match.
    bool reversed() const;
    // Nothing but the status narrows the rows.
    bool onlyStatus() const;

    // Indices into rows of those that pass, in the sort's order (load order without one; stable).
    std::vector<int> filtered(const PackedTransactions& rows) const;
    // The page index in use for n filtered rows: the last page when the asked one is past it.
    static int pageInUse(int page, int count);
};

// The ids of the page's rows that another row of the same page matches in date, signed amount,
// description ignoring case, and account.
std::set<QString> duplicateIDs(const std::vector<const TransactionRow*>& page);

} // namespace qor
