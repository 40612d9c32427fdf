#pragma once

// Spending categories, the statement transactions they are chosen for, and merchant rules.

#include "database/SQLConnection.h"

#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace qor {

struct TransactionCategory {
    std::int64_t id = 0;
    std::string name;
    std::string icon;
    std::string color;
    bool operator==(const TransactionCategory&) const = default;
};

// One transaction of a bank or card statement document.
struct TransactionKey {
    std::int64_t documentID = 0;
    std::string date; // the transaction's day, else the statement's, else empty
    std::string merchant;
    std::int64_t cents = 0;
    auto operator<=>(const TransactionKey&) const = default;

    // "document|date|merchant|cents", nothing escaped.
    std::string text() const;
};

struct CategoryChoice {
    std::optional<std::int64_t> importID; // a bank line; the key is ignored when set
    TransactionKey key;
    std::optional<std::int64_t> category; // none clears
    bool operator==(const CategoryChoice&) const = default;
};

// Lower-cased merchant text to category.
using MerchantRules = std::map<std::string, std::int64_t>;

MerchantRules merchantRuleMap(const SQLConnection& connection);
// The longest rule text the description contains; the first in text order among equally long ones.
std::optional<std::string> matchingRuleMerchant(const std::string& description, const MerchantRules& rules);
std::optional<std::int64_t> ruleCategory(const std::string& description, const MerchantRules& rules);

// The ledger account of a transaction: its own category's, else its rule's; none without either.
using CategoryAccountResolver =
    std::function<std::optional<std::int64_t>(std::optional<std::int64_t> category, const std::string& description)>;
CategoryAccountResolver categoryAccountResolver(const SQLConnection& connection);

} // namespace qor
