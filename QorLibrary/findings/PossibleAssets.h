#pragma once

// Purchases large enough to be things used for years, and vehicle titles: candidates for the
// books' fixed assets, less those added already and those set aside. Pure, apart from the one
// loader that reads its inputs.

#include "books/FixedAsset.h"
#include "ledger/LedgerTransaction.h"
#include "store/documents/LibraryRow.h"

#include <cstdint>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

class ImportStore;

struct LedgerPossibleAsset {
    std::string id; // "import:<line>", a transaction key text, or "doc:<document>"; a fixed asset's source
    std::string name;
    std::optional<std::int64_t> cents; // none when not in the home currency
    std::string date;                  // empty when the source has none
    std::optional<std::int64_t> documentID;
    std::optional<std::string> posted; // the statement line's key that carries a purchase
    bool operator==(const LedgerPossibleAsset&) const = default;

    // The key under which a candidate set aside is stored among the dismissals.
    std::string dismissalKey() const { return "asset|" + id; }
};

// The candidates, newest day first (undated last). documents are the saved documents that copy
// no other; dismissed the stored dismissal keys; currency the home currency's code.
std::vector<LedgerPossibleAsset> possibleAssets(const std::vector<LedgerTransaction>& transactions,
                                                const std::vector<LibraryRow>& documents,
                                                const std::vector<FixedAsset>& assets,
                                                const std::set<std::string>& dismissed, const std::string& currency);

// The same over the library's rows, documents, assets and dismissals as the store holds them now.
std::vector<LedgerPossibleAsset> loadPossibleAssets(ImportStore& store, const std::string& currency,
                                                    std::stop_token stop = {});

// The document a source key leads to: "doc:" keys and transaction keys with a document; none for
// bank lines and anything else.
std::optional<std::int64_t> documentIDFromSource(std::string_view source);

} // namespace qor
