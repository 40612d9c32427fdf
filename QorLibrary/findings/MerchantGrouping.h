#pragma once

// When two differently written payee texts belong to one merchant: the stem of a text (its
// merchant key without the words that hold a number), and the aliases that carry a receipt's
// merchant over to the statement lines matched to it.

#include "people/EntityName.h"
#include "ledger/LedgerTransaction.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

// The text lower-cased and cleaned as the library's merchant key, every word that holds a number
// dropped, the rest joined by single spaces; empty when no word is left.
std::string merchantStem(std::string_view text);

struct MerchantGrouping {
    const EntityResolver* resolver = nullptr;   // the caller's; outlives the grouping
    std::map<std::string, std::string> aliases; // stem of a statement line's text to its merchant's stem

    // The merchant group key of a line: a statement line's alias when there is one, else the stem
    // of the resolver's root of the line's merchant.
    std::string key(const LedgerTransaction& line) const;
    std::string key(bool statement, const std::string& merchant) const;
};

// Statement lines matched to a document learn that document's merchant; a stem seen with two
// different merchants learns none.
MerchantGrouping learnMerchantAliases(const std::vector<LedgerTransaction>& lines, const EntityResolver& resolver);

} // namespace qor
