#pragma once

// A line elsewhere in the library that may record the same payment as one of a document's own
// lines: a transaction on a saved card, or an imported bank line.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qor {

struct StatementMatch {
    std::int64_t documentID = 0; // 0 for a bank line
    std::string name;            // the document's name, or the bank line's account
    std::int64_t ord = 0;
    std::optional<std::string> date;
    std::string merchant;
    std::int64_t cents = 0;
    std::optional<std::int64_t> importID;
    bool operator==(const StatementMatch&) const = default;

    // "import-" and the bank line's id, else the document id, "-" and ord.
    std::string id() const;
};

// By the first's ord, then the second's document, ord and import id; stable.
void sortStatementMatchPairs(std::vector<std::pair<StatementMatch, StatementMatch>>& pairs);

// Whether a description reads as a payment, a transfer or a cash withdrawal.
bool isPaymentOrTransferText(std::string_view text);

} // namespace qor
