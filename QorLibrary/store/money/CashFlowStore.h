#pragma once

// The cash-flow family of the store: the cash flow statement and the financial ratios, read from
// the journal, and the two account flags that drive them.

#include "money/CashFlowStatement.h"
#include "store/core/StoreCore.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qor {

class CashFlowStore {
public:
    explicit CashFlowStore(StoreCore& core);
    CashFlowStore(const CashFlowStore&) = delete;
    CashFlowStore& operator=(const CashFlowStore&) = delete;

    // The flags the statement and the ratios read, set per account.
    void setAccountCashFlow(std::int64_t account, std::optional<CashFlowSection> section, std::optional<bool> current);
    CashFlowStatement cashFlowStatement(const std::string& from, const std::string& to);
    std::int64_t beginningCash(const std::string& before);
    FinancialRatios financialRatios(const std::string& asOf);

private:
    StoreCore& core_;
};

} // namespace qor
