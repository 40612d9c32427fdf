/*
 * Reduces payee texts to stems and decides which stems belong together. learnMerchantAliases first
 * derives aliases from statement lines matched to documents; MerchantGrouping::key then consults
 * them for statement lines and otherwise goes through the resolver.
 */
#include "findings/MerchantGrouping.h"

#include "store/ImportStore.h"
#include "store/documents/DocumentStore.h"
#include "store/documents/CopyStore.h"
#include "base/Regex.h"

#include <set>
#include <unicode/uchar.h>

namespace qor {
namespace {

bool holdsNumber(const UText16& word) {
    // Steps by code point, so characters outside the basic plane are read whole. The numeric type
    // also covers characters such as ½, not just the digits 0 to 9.
    for (int32_t i = 0; i < word.length(); i = word.moveIndex32(i, 1))
        if (u_getIntPropertyValue(word.char32At(i), UCHAR_NUMERIC_TYPE) != U_NT_NONE) return true;
    return false;
}

} // namespace

std::string merchantStem(std::string_view text) {
    const std::string key = CopyStore::merchantKey(text);
    std::string stem;
    std::size_t start = 0;
    while (start < key.size()) {
        // Without a further space find gives npos, and the minimum turns that into the end of the
        // text.
        const std::size_t end = std::min(key.find(' ', start), key.size());
        if (end > start) {
            const std::string word = key.substr(start, end - start);
            if (!holdsNumber(u16(word))) stem += (stem.empty() ? "" : " ") + word;
        }
        start = end + 1;
    }
    return stem;
}

std::string MerchantGrouping::key(bool statement, const std::string& merchant) const {
    if (statement && !aliases.empty())
        if (auto found = aliases.find(merchantStem(merchant)); found != aliases.end()) return found->second;
    // Without a resolver the merchant's own key stands in for its root.
    return merchantStem(resolver ? resolver->rootOf(merchant) : EntityName::key(merchant));
}

std::string MerchantGrouping::key(const LedgerTransaction& line) const { return key(line.statement, line.merchant); }

MerchantGrouping learnMerchantAliases(const std::vector<LedgerTransaction>& lines, const EntityResolver& resolver) {
    std::map<std::int64_t, const std::string*> documentMerchants;
    // The first line of a document decides its merchant, as emplace leaves an existing entry
    // alone.
    for (const LedgerTransaction& line : lines)
        if (!line.statement && line.documentID) documentMerchants.emplace(*line.documentID, &line.merchant);
    std::map<std::string, std::set<std::string>> targets;
    // Caches the root's stem, so the resolver is asked once per distinct merchant text.
    std::map<std::string, std::string> rootStems;
    for (const LedgerTransaction& line : lines) {
        if (!line.statement || !line.matchedDocument) continue;
        const auto found = documentMerchants.find(*line.matchedDocument);
        if (found == documentMerchants.end()) continue;
        auto [stem, fresh] = rootStems.try_emplace(*found->second);
        if (fresh) stem->second = merchantStem(resolver.rootOf(*found->second));
        targets[merchantStem(line.merchant)].insert(stem->second);
    }
    MerchantGrouping grouping{&resolver, {}};
    // A stem that led to two merchants is ambiguous, and an alias would merge unrelated payees.
    for (const auto& [stem, seen] : targets)
        if (seen.size() == 1) grouping.aliases.emplace(stem, *seen.begin());
    return grouping;
}

} // namespace qor
