/*
 * Gives statement matches a text id and a fixed order, and recognises payment-like descriptions by
 * their words.
 */
#include "bank/StatementMatch.h"

#include "base/Regex.h"

#include <algorithm>

namespace qor {

std::string StatementMatch::id() const {
    if (importID) return "import-" + std::to_string(*importID);
    return std::to_string(documentID) + "-" + std::to_string(ord);
}

void sortStatementMatchPairs(std::vector<std::pair<StatementMatch, StatementMatch>>& pairs) {
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
        // A line without an import id sorts as 0.
        const auto key = [](const auto& p) {
            return std::make_tuple(p.first.ord, p.second.documentID, p.second.ord, p.second.importID.value_or(0));
        };
        return key(a) < key(b);
    });
}

bool isPaymentOrTransferText(std::string_view text) {
    const std::string lower = lowered(text);
    for (const char* word : {"payment", "autopay", "transfer", "xfer"})
        if (lower.find(word) != std::string::npos) return true;
    // Compared as a whole run of letters, because a substring search would find "atm" in "batman";
    // "ATM 123" still counts.
    for (const UText16& word : letterRuns(u16(lower)))
        if (word == u"atm") return true;
    return false;
}

} // namespace qor
