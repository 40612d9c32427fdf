// The ledger reports: one query sums every account's lines over a range; the statements split it.

#include "store/books/BookStore.h"

#include "books/AccountBalancesSQL.h"
#include "base/Money.h"

namespace qor {
namespace {

// SQLite stops a sum that leaves 64 bits with its own words; the person reads ours.
template <class Query>
SQLRows sumsChecked(Query query) {
    try {
        return query();
    } catch (const SQLError& error) {
        if (std::string_view(error.what()).find("integer overflow") != std::string_view::npos) throw AmountTooLarge();
        throw;
    }
}

} // namespace

std::vector<AccountBalance> BookStore::accountBalances(const std::optional<std::string>& from, const std::string& to) {
    const SQLRows rows = core_.database().withConnection([&](const SQLConnection& c) {
        return sumsChecked([&] { return c.query(accountBalancesSQL, {from.value_or(""), to}); });
    });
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
