// The ledger reports: every account's lines summed over a range; the statements split it.

#include "store/books/LedgerReportStore.h"
#include "books/AccountBalancesSQL.h"
#include "base/Money.h"

#include <unordered_map>

namespace qor {

namespace {

// Gross debit and credit totals of one account, in cents. Both sides are kept, not just their
// difference, because the reports carry the two sums.
struct Sums {
    Cents debit = 0, credit = 0;
};

// Each account's sums over the span's lines; a sum past 64 bits throws AmountTooLarge.
std::unordered_map<std::int64_t, Sums> accountSums(const SQLConnection& c, const std::optional<std::string>& from,
                                                   const std::string& to) {
    std::unordered_map<std::int64_t, Sums> sums;
    const auto add = [&](const SQLStep& row) {
        // The first line of an account creates its entry at zero, so an account with no lines in
        // the span has no entry at all.
        Sums& account = sums[row.integer(0).value_or(0)];
        account.debit = Money::add(account.debit, row.integer(1).value_or(0));
        account.credit = Money::add(account.credit, row.integer(2).value_or(0));
    };
    // Without a start the other query runs, which binds only the end date.
    if (from)
        c.each(spanLinesSQL, {*from, to}, add);
    else
        c.each(linesToDateSQL, {to}, add);
    return sums;
}

} // namespace

LedgerReportStore::LedgerReportStore(StoreCore& core) : core_(core) {}

// Sums and accounts are read within one withConnection call, so both come from the same hold of
// the store.
std::vector<AccountBalance> LedgerReportStore::accountBalances(const std::optional<std::string>& from,
                                                               const std::string& to) {
    return core_.database().withConnection([&](const SQLConnection& c) {
        const std::unordered_map<std::int64_t, Sums> sums = accountSums(c, from, to);
        // The accounts whose lines do not balance, by code.
        std::vector<AccountBalance> balances;
        for (LedgerAccount& account : readAccounts("1", {}, c)) {
            const auto found = sums.find(account.id);
            // An account with debits of 500 and credits of 500 is left out like one with no lines;
            // one with 700 and 200 stays, with both sums.
            if (found == sums.end() || found->second.debit == found->second.credit) continue;
            balances.push_back({std::move(account), found->second.debit, found->second.credit});
        }
        return balances;
    });
}

// With no start date the sums run from the earliest line up to asOf.
TrialBalance LedgerReportStore::trialBalance(const std::string& asOf) {
    return {asOf, accountBalances(std::nullopt, asOf)};
}

// Revenue and expense accounts get no list on the sheet; they are gathered aside and netted into
// one earnings figure, which covers every line up to asOf, not a single year.
BalanceSheet LedgerReportStore::balanceSheet(const std::string& asOf) {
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
    // Totals of 900 revenue and 650 expenses give earnings of 250; larger expenses make it
    // negative.
    sheet.earnings = Money::subtract(totalBalance(revenue), totalBalance(expenses));
    return sheet;
}

// Uses only the lines in the range, or everything up to the end date when from is empty. Asset,
// liability and equity balances are dropped.
ProfitAndLoss LedgerReportStore::profitAndLoss(const std::optional<std::string>& from, const std::string& to) {
    ProfitAndLoss report{from, to, {}, {}};
    for (AccountBalance& balance : accountBalances(from, to)) {
        if (balance.account.type == AccountType::revenue) report.revenue.push_back(std::move(balance));
        if (balance.account.type == AccountType::expense) report.expenses.push_back(std::move(balance));
    }
    return report;
}

} // namespace qor
