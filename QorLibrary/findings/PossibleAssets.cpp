/*
 * Proposes things the person may want to record as fixed assets: large purchases from the ledger
 * and vehicle titles from the documents. Both kinds go into one list, from which those already
 * recorded or dismissed are removed before it is sorted. loadPossibleAssets gathers the inputs
 * from the store, and documentIDFromSource reads a document's id back out of a source key.
 */
#include "findings/PossibleAssets.h"

#include "base/DocumentKind.h"
#include "base/HomeCurrency.h"
#include "ledger/SharedLedgerRows.h"
#include "store/ImportStore.h"
#include "store/money/CategoryStore.h"
#include "store/documents/DocumentStore.h"
#include "store/books/FixedAssetStore.h"
#include "store/documents/LibraryRowStore.h"
#include "base/Regex.h"

#include <algorithm>
#include <charconv>
#include <map>

namespace qor {
namespace {

// Rows without a category stay in. The name is compared whole after lower-casing, so "Rent" is
// left out but "Car Rent" is kept.
bool keepsCategory(const LedgerTransaction& row) {
    if (!row.category) return true;
    const std::string name = lowered(std::string_view(row.category->name));
    return name != "transfer" && name != "rent" && name != "payroll" && name != "insurance";
}

// Accepts a text that is a number from end to end: "12x", an empty text and a value beyond 64 bits
// all give nothing.
std::optional<std::int64_t> integer(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The first statement line matched to each document (or to none), in the rows' order.
std::map<std::optional<std::int64_t>, const LedgerTransaction*>
firstStatementLines(const std::vector<LedgerTransaction>& rows) {
    // Holds pointers into rows, so the map must not outlive them. emplace keeps the first line
    // when several match one document.
    std::map<std::optional<std::int64_t>, const LedgerTransaction*> first;
    for (const LedgerTransaction& line : rows)
        if (line.statement) first.emplace(line.matchedDocument, &line);
    return first;
}

} // namespace

std::vector<LedgerPossibleAsset> possibleAssets(const std::vector<LedgerTransaction>& transactions,
                                                const std::vector<LibraryRow>& documents,
                                                const std::vector<FixedAsset>& assets,
                                                const std::set<std::string>& dismissed, const std::string& currency) {
    // A purchase of exactly the threshold still qualifies, since the test below drops those under
    // it.
    const std::int64_t threshold = HomeCurrency::scaledThreshold(250000, currency);
    const auto statementLines = firstStatementLines(transactions);
    std::vector<LedgerPossibleAsset> found;
    for (const LedgerTransaction& row : transactions) {
        if (!row.isSpending() || row.kind != CardTransaction::Kind::purchase || row.cents < threshold ||
            !keepsCategory(row))
            continue;
        // The statement line that carries the purchase: itself, else the first matched to its document.
        const auto matched = statementLines.find(row.documentID);
        const LedgerTransaction* line = row.statement                     ? &row
                                        : matched == statementLines.end() ? nullptr
                                                                          : matched->second;
        found.push_back({row.storageKey(), row.merchant, row.cents, row.date.value_or(""), row.documentID,
                         line ? std::optional<std::string>(line->storageKey()) : std::nullopt});
    }
    for (const LibraryRow& document : documents) {
        // Titles are listed whatever their amount, as the document itself points to an asset.
        if (document.type != DocumentKind::vehicleTitle) continue;
        // An amount in another currency is left out rather than shown as if it were home currency;
        // a document that names no currency counts as home.
        const bool home = !document.currency || *document.currency == currency;
        found.push_back(
            {"doc:" + std::to_string(document.id), document.title.value_or(document.issuer.value_or(document.name)),
             home ? document.totalCents : std::nullopt, document.date.value_or(""), document.id, std::nullopt});
    }
    // An asset's source holds the id of the candidate it was made from, so a match means it is
    // already recorded.
    std::set<std::string> sources;
    for (const FixedAsset& asset : assets)
        if (asset.source) sources.insert(*asset.source);
    std::erase_if(found, [&](const LedgerPossibleAsset& candidate) {
        return sources.contains(candidate.id) || dismissed.contains(candidate.dismissalKey());
    });
    // Newest first with undated candidates last. The explicit test makes the undated rule visible,
    // and equal dates keep purchases ahead of titles.
    std::stable_sort(found.begin(), found.end(), [](const LedgerPossibleAsset& a, const LedgerPossibleAsset& b) {
        if (a.date.empty() != b.date.empty()) return b.date.empty();
        return a.date > b.date;
    });
    return found;
}

std::vector<LedgerPossibleAsset> loadPossibleAssets(ImportStore& store, const std::string& currency,
                                                    std::stop_token stop) {
    const std::shared_ptr<const std::vector<LedgerTransaction>> rows = sharedUncoveredTransactions(store, stop);
    if (stop.stop_requested()) throw LedgerLoadCancelled();
    std::vector<LibraryRow> documents = store.rows().libraryRows();
    // Drops documents that are not saved and those marked as a duplicate, so that one vehicle
    // title is not proposed twice.
    std::erase_if(documents,
                  [](const LibraryRow& row) { return row.status != ImportStatus::saved || row.duplicateOf; });
    return possibleAssets(*rows, documents, store.assets().fixedAssets(), store.categories().dismissedAnomalyKeys(),
                          currency);
}

// Reads two forms: "doc:42" gives 42, and in any other text the part before the first bar is the
// id, so "17|x" gives 17. Without a bar the whole text must be a number. In the second form an id
// below 1 gives nothing.
std::optional<std::int64_t> documentIDFromSource(std::string_view source) {
    if (source.starts_with("doc:")) return integer(source.substr(4));
    const auto id = integer(source.substr(0, source.find('|')));
    return id && *id >= 1 ? id : std::nullopt;
}

} // namespace qor
