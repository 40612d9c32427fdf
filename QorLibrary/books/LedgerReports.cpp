#include "books/LedgerReports.h"

#include "books/JournalEntry.h"

namespace qor {

namespace {

[[noreturn]] void tooLarge() { throw LedgerError("The amounts are too large."); }

std::int64_t checkedProduct(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (__builtin_mul_overflow(a, b, &out)) tooLarge();
    return out;
}

std::int64_t sideTotal(const std::vector<AccountBalance>& balances, bool debitSide) {
    std::int64_t total = 0;
    for (const AccountBalance& b : balances) {
        const std::int64_t net =
            debitSide ? checkedDifference(b.debit, b.credit) : checkedDifference(b.credit, b.debit);
        if (net > 0) total = checkedSum(total, net);
    }
    return total;
}

} // namespace

std::int64_t checkedSum(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (__builtin_add_overflow(a, b, &out)) tooLarge();
    return out;
}

std::int64_t checkedDifference(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (__builtin_sub_overflow(a, b, &out)) tooLarge();
    return out;
}

std::int64_t AccountBalance::balance() const {
    return checkedProduct(checkedDifference(debit, credit), normalSign(account.type));
}

std::int64_t totalBalance(const std::vector<AccountBalance>& balances) {
    std::int64_t total = 0;
    for (const AccountBalance& b : balances) total = checkedSum(total, b.balance());
    return total;
}

std::int64_t TrialBalance::totalDebit() const { return sideTotal(accounts, true); }
std::int64_t TrialBalance::totalCredit() const { return sideTotal(accounts, false); }

std::int64_t BalanceSheet::totalAssets() const { return totalBalance(assets); }
std::int64_t BalanceSheet::totalLiabilities() const { return totalBalance(liabilities); }
std::int64_t BalanceSheet::totalEquity() const { return checkedSum(totalBalance(equity), earnings); }
bool BalanceSheet::balances() const { return totalAssets() == checkedSum(totalLiabilities(), totalEquity()); }

std::int64_t ProfitAndLoss::totalRevenue() const { return totalBalance(revenue); }
std::int64_t ProfitAndLoss::totalExpenses() const { return totalBalance(expenses); }
std::int64_t ProfitAndLoss::netIncome() const { return checkedDifference(totalRevenue(), totalExpenses()); }

} // namespace qor
