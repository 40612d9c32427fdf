#pragma once

// The chart-of-accounts family of the store: listing, adding, renaming and switching accounts, the
// bank and card accounts, the category map, new funding accounts made from a typed name, and the
// join of a statement's account into the typed bank account it duplicates.

#include "books/LedgerAccount.h"
#include "bank/AccountJoin.h"
#include "database/SQLConnection.h"
#include "store/core/StoreCore.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qor {

class ChartOfAccountsStore {
public:
    explicit ChartOfAccountsStore(StoreCore& core);
    ChartOfAccountsStore(const ChartOfAccountsStore&) = delete;
    ChartOfAccountsStore& operator=(const ChartOfAccountsStore&) = delete;

    // Typed bank accounts that a statement's account duplicates; a join folds the statement's
    // account into the typed one, or refuses a suggestion that no longer holds.
    std::vector<JoinSuggestion> joinSuggestions();
    void join(const JoinSuggestion& suggestion);
    std::vector<LedgerAccount> accounts();
    std::int64_t addAccount(const std::string& code, const std::string& name, AccountType type);
    void renameAccount(std::int64_t id, const std::string& name);
    void setAccountActive(std::int64_t id, bool active);
    // The bank and card accounts: cash accounts, statements' funding accounts and those with bank lines.
    std::vector<LedgerAccount> bankAccounts();
    std::map<std::int64_t, std::int64_t> categoryAccounts();
    void setCategoryAccount(std::int64_t categoryID, std::optional<std::int64_t> accountID);

    // Bank file import: a new bank or card account named after the typed name (numbered when the
    // name is taken), with the next free code of its range.
    std::int64_t addFundingAccount(const std::string& name, bool card);
    // The same inside the caller's transaction.
    static std::int64_t newFundingAccount(const std::string& typed, bool card, const SQLConnection& connection);

private:
    StoreCore& core_;
};

} // namespace qor
