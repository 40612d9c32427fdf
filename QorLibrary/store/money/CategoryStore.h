#pragma once

// The categories family of the store: how the person sorts the money. Categories, merchant rules and
// budgets, the records kept under a transaction's key, account merges and dismissed anomalies.

#include "money/TransactionCategory.h"
#include "database/SQLConnection.h"
#include "store/core/StoreCore.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qor {

class CategoryStore {
public:
    explicit CategoryStore(StoreCore& core);
    CategoryStore(const CategoryStore&) = delete;
    CategoryStore& operator=(const CategoryStore&) = delete;

    std::vector<TransactionCategory> transactionCategories();
    std::map<TransactionKey, std::int64_t> categorizedTransactions();
    MerchantRules merchantRules();
    void setMerchantRule(const std::string& merchant, std::optional<std::int64_t> category);
    // Applied whole or not at all.
    void setCategories(const std::vector<CategoryChoice>& choices);
    void setCategory(std::optional<std::int64_t> category, const TransactionKey& key);
    TransactionCategory addCategory(const std::string& name);
    std::map<std::int64_t, std::int64_t> budgets();
    // None or 0 removes the budget.
    void setBudget(std::optional<std::int64_t> monthlyCents, std::int64_t category);
    // Copies the records kept under a transaction key (or every key with that prefix) to another.
    static void rekeyTransaction(const SQLConnection& connection, const std::string& from, const std::string& to,
                                 bool prefix);

    // Account merges (one level deep) and anomaly dismissals.
    std::map<std::string, std::string> accountMerges();
    void mergeAccounts(const std::vector<std::string>& accounts, const std::string& target);
    void unmergeAccounts(const std::string& target);
    std::set<std::string> dismissedAnomalyKeys();
    void setAnomalyDismissed(const std::string& key, bool dismissed);

private:
    static void applyCategory(const SQLConnection& connection, const CategoryChoice& choice);

    StoreCore& core_;
};

} // namespace qor
