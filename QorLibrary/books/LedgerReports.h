#pragma once

// The statements of the books, computed from the journal on demand: account balances over a range,
// the trial balance, the balance sheet and the profit and loss.

#include "books/LedgerAccount.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qor {

struct AccountBalance {
    LedgerAccount account;
    std::int64_t debit = 0;
    std::int64_t credit = 0;
    bool operator==(const AccountBalance&) const = default;

    // On the account's normal side positive; throws "The amounts are too large." on overflow.
    std::int64_t balance() const;
};

struct TrialBalance {
    std::string asOf;
    std::vector<AccountBalance> accounts;
    bool operator==(const TrialBalance&) const = default;

    // Each account's net goes to one column only.
    std::int64_t totalDebit() const;
    std::int64_t totalCredit() const;
};

struct BalanceSheet {
    std::string asOf;
    std::vector<AccountBalance> assets;
    std::vector<AccountBalance> liabilities;
    std::vector<AccountBalance> equity;
    std::int64_t earnings = 0;
    bool operator==(const BalanceSheet&) const = default;

    std::int64_t totalAssets() const;
    std::int64_t totalLiabilities() const;
    std::int64_t totalEquity() const;
    bool balances() const;
};

struct ProfitAndLoss {
    std::optional<std::string> from;
    std::string to;
    std::vector<AccountBalance> revenue;
    std::vector<AccountBalance> expenses;
    bool operator==(const ProfitAndLoss&) const = default;

    std::int64_t totalRevenue() const;
    std::int64_t totalExpenses() const;
    std::int64_t netIncome() const;
};

// The sum of the balances; throws AmountTooLarge on overflow.
std::int64_t totalBalance(const std::vector<AccountBalance>& balances);

} // namespace qor
