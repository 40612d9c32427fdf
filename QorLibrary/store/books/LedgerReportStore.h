#pragma once

// The ledger-reports family of the store: every account's lines summed over a range, and the trial
// balance, balance sheet and profit and loss split from them.

#include "books/LedgerReports.h"
#include "store/core/StoreCore.h"

#include <optional>
#include <string>
#include <vector>

namespace qor {

class LedgerReportStore {
public:
    explicit LedgerReportStore(StoreCore& core);
    LedgerReportStore(const LedgerReportStore&) = delete;
    LedgerReportStore& operator=(const LedgerReportStore&) = delete;

    std::vector<AccountBalance> accountBalances(const std::optional<std::string>& from, const std::string& to);
    TrialBalance trialBalance(const std::string& asOf);
    BalanceSheet balanceSheet(const std::string& asOf);
    ProfitAndLoss profitAndLoss(const std::optional<std::string>& from, const std::string& to);

private:
    StoreCore& core_;
};

} // namespace qor
