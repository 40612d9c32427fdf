#pragma once

// What the register's actions write and say: category choices before and after a change, the
// notices and titles of accepting, bulk categorising, deleting and joining, and the export's rows.

#include "accounting/register/TransactionRow.h"

#include <bank/AccountJoin.h>
#include <money/TransactionCategory.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qor {
class PackedTransactions;
}

namespace qor::TransactionsActions {

// The row's category now: none when it has none or when a merchant rule gives it, so that
// putting it back lets the rule apply again.
CategoryChoice before(const LedgerTransaction& row);
CategoryChoice target(const LedgerTransaction& row, std::optional<std::int64_t> category);
QString acceptLabel(std::int64_t count);
QString acceptedNotice(std::int64_t count);
// "Categorized 3 transactions as Groceries." and how many had a category before.
QString bulkNotice(std::int64_t count, std::int64_t hadCategory, const std::string& category);
QString bulkActionName(std::int64_t count);
QString deleteTitle(std::int64_t count);
QString deletedNotice(std::int64_t count);
QString joinTitle(const JoinSuggestion& suggestion);

QStringList exportHeader();
// The filtered rows as the export writes them; a statement line whose covering bank line is
// itself exported is left out.
QList<QStringList> exportRows(const PackedTransactions& rows, const std::vector<int>& filtered,
                              const std::set<std::string>& posted);

} // namespace qor::TransactionsActions
