#pragma once

// A typed bank or card account and a statement's ledger account that look like one account: a
// shared issuer name and transactions found on both sides.

#include <cstdint>
#include <optional>
#include <string>

namespace qor {

struct JoinSuggestion {
    std::int64_t typed = 0; // the account that stays
    std::string typedName;
    std::string card;                        // "card" or "bank", a bar, the statement's first funding key
    std::optional<std::int64_t> cardAccount; // the statement's account now, folded into typed
    std::string cardName;
    std::int64_t pairs = 0; // transactions the two sides have in common
    bool operator==(const JoinSuggestion&) const = default;

    std::string id() const { return std::to_string(typed) + "-" + card; }
};

} // namespace qor
