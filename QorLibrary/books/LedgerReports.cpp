/*
 * Derives the statement totals from each account's debit and credit sums. The arithmetic goes
 * through Money, so an overflow throws instead of giving a wrong total.
 */
#include "books/LedgerReports.h"

#include "base/Money.h"

namespace qor {

namespace {

// An account with debit 500 and credit 200 adds 300 to the debit side; on the credit side its net
// is -300 and is skipped.
std::int64_t sideTotal(const std::vector<AccountBalance>& balances, bool debitSide) {
    std::int64_t total = 0;
    for (const AccountBalance& b : balances) {
        const std::int64_t net = debitSide ? Money::subtract(b.debit, b.credit) : Money::subtract(b.credit, b.debit);
        if (net > 0) total = Money::add(total, net);
    }
    return total;
}

} // namespace

std::int64_t AccountBalance::balance() const {
    // Revenue with credit 500 and no debit gives -500 * -1 = 500.
    return Money::multiply(Money::subtract(debit, credit), normalSign(account.type));
}

std::int64_t totalBalance(const std::vector<AccountBalance>& balances) {
    return Money::sum(balances, &AccountBalance::balance);
}

std::int64_t TrialBalance::totalDebit() const { return sideTotal(accounts, true); }
std::int64_t TrialBalance::totalCredit() const { return sideTotal(accounts, false); }

std::int64_t BalanceSheet::totalAssets() const { return totalBalance(assets); }
std::int64_t BalanceSheet::totalLiabilities() const { return totalBalance(liabilities); }
// Earnings are held apart from the equity accounts and must be added for balances() to compare
// both sides in full.
std::int64_t BalanceSheet::totalEquity() const { return Money::add(totalBalance(equity), earnings); }
bool BalanceSheet::balances() const { return totalAssets() == Money::add(totalLiabilities(), totalEquity()); }

std::int64_t ProfitAndLoss::totalRevenue() const { return totalBalance(revenue); }
std::int64_t ProfitAndLoss::totalExpenses() const { return totalBalance(expenses); }
std::int64_t ProfitAndLoss::netIncome() const { return Money::subtract(totalRevenue(), totalExpenses()); }

} // namespace qor
