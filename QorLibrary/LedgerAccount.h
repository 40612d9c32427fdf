#pragma once

// The chart of accounts: the ledger accounts every journal line posts to.

#include <cstdint>
#include <optional>
#include <string>

namespace qor {

enum class AccountType { asset, liability, equity, revenue, expense };

enum class CashFlowSection { cash, operating, investing, financing };

struct LedgerAccount {
    std::int64_t id = 0;
    std::string code;
    std::string name;
    AccountType type = AccountType::asset;
    bool active = true;
    std::optional<CashFlowSection> cashFlow;
    std::optional<bool> current;
    bool operator==(const LedgerAccount&) const = default;
};

} // namespace qor
