#pragma once

// The chart of accounts: the ledger accounts every journal line posts to.

#include "database/SQLConnection.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qor {

enum class AccountType { asset, liability, equity, revenue, expense };

inline constexpr AccountType allAccountTypes[] = {AccountType::asset, AccountType::liability, AccountType::equity,
                                                  AccountType::revenue, AccountType::expense};

std::string rawValue(AccountType type);
std::optional<AccountType> accountType(const std::string& rawValue);
// +1 for the debit-normal types (asset, expense), -1 for the others.
int normalSign(AccountType type);

enum class CashFlowSection { cash, operating, investing, financing };

std::string rawValue(CashFlowSection section);
std::optional<CashFlowSection> cashFlowSection(const std::string& rawValue);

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

// Seven columns from `at`: id, code, name, type, active, cash_flow, current.
LedgerAccount ledgerAccount(const SQLRow& row, std::size_t at = 0);

// The accounts matching a condition, by the code read as an integer, then the code.
std::vector<LedgerAccount> readAccounts(const std::string& condition, const std::vector<SQLValue>& values,
                                        const SQLConnection& connection);

// Inserts the account and classifies it for the cash flow statement; returns its id.
std::int64_t insertAccount(const std::string& code, const std::string& name, AccountType type,
                           const SQLConnection& connection);

// Throws "Every line needs an active account." unless every account id names an active account.
void requireActiveAccounts(const std::vector<std::int64_t>& accountIDs, const SQLConnection& connection);

// Spaces and tabs (every space separator) trimmed from both ends; line breaks stay.
std::string trimmedOfSpaces(const std::string& text);
// Spaces, tabs and line breaks trimmed from both ends.
std::string trimmedOfWhite(const std::string& text);

} // namespace qor
