// The ledger reports: one query sums every account's lines over a range; the statements split it.

#include "store/books/BookStore.h"

#include "books/AccountBalancesSQL.h"
#include "base/Money.h"

#include <sqlite3.h>

namespace qor {
namespace {

// The span's largest account sum in floating point, which cannot overflow.
constexpr const char* largestSumSQL =
    "SELECT coalesce(max(max(abs(d), abs(c))), 0)\n"
    "FROM (SELECT total(debit) AS d, total(credit) AS c FROM journal_lines NOT INDEXED\n"
    "      WHERE entry_id IN (SELECT id FROM journal_entries WHERE date >= ?1 AND date <= ?2)\n"
    "      GROUP BY account_id)";

// SQLite stops a sum that leaves 64 bits with a general error and words of its own. A failed sum
// is told by the span's sums themselves: one at 2^63 or beyond is an amount too large to add up.
SQLRows sumsChecked(const SQLConnection& connection, const std::optional<std::string>& from, const std::string& to) {
    try {
        return connection.query(accountBalancesSQL, {from.value_or(""), to});
    } catch (const SQLError& error) {
        if ((error.code() & 0xff) != SQLITE_ERROR) throw;
        const SQLRows largest = connection.query(largestSumSQL, {from.value_or(""), to});
        if (!largest.empty() && largest[0][0].doubleValue().value_or(0) >= 9223372036854775808.0)
            throw AmountTooLarge();
        throw;
    }
}

} // namespace

std::vector<AccountBalance> BookStore::accountBalances(const std::optional<std::string>& from, const std::string& to) {
    const SQLRows rows =
        core_.database().withConnection([&](const SQLConnection& c) { return sumsChecked(c, from, to); });
    std::vector<AccountBalance> balances;
    balances.reserve(rows.size());
    for (const SQLRow& row : rows)
        balances.push_back({ledgerAccount(row), row[7].intValue().value_or(0), row[8].intValue().value_or(0)});
    return balances;
}

TrialBalance BookStore::trialBalance(const std::string& asOf) { return {asOf, accountBalances(std::nullopt, asOf)}; }

BalanceSheet BookStore::balanceSheet(const std::string& asOf) {
    BalanceSheet sheet{asOf, {}, {}, {}, 0};
    std::vector<AccountBalance> revenue, expenses;
    for (AccountBalance& balance : accountBalances(std::nullopt, asOf)) {
        switch (balance.account.type) {
        case AccountType::asset:
            sheet.assets.push_back(std::move(balance));
            break;
        case AccountType::liability:
            sheet.liabilities.push_back(std::move(balance));
            break;
        case AccountType::equity:
            sheet.equity.push_back(std::move(balance));
            break;
        case AccountType::revenue:
            revenue.push_back(std::move(balance));
            break;
        case AccountType::expense:
            expenses.push_back(std::move(balance));
            break;
        }
    }
    sheet.earnings = Money::subtract(totalBalance(revenue), totalBalance(expenses));
    return sheet;
}

ProfitAndLoss BookStore::profitAndLoss(const std::optional<std::string>& from, const std::string& to) {
    ProfitAndLoss report{from, to, {}, {}};
    for (AccountBalance& balance : accountBalances(from, to)) {
        if (balance.account.type == AccountType::revenue) report.revenue.push_back(std::move(balance));
        if (balance.account.type == AccountType::expense) report.expenses.push_back(std::move(balance));
    }
    return report;
}

} // namespace qor
