#include "ledger/PostingSummary.h"

#include <services/Inflected.h>

namespace qor {

namespace {

// The leading count of a phrase with its thousands grouped, as the pages write counts: "1,000,000 rows".
std::string grouped(std::string phrase) {
    const std::size_t from = phrase.rfind('-', 0) == 0 ? 1 : 0;
    std::size_t end = from;
    while (end < phrase.size() && phrase[end] >= '0' && phrase[end] <= '9') ++end;
    for (std::size_t at = end; at > from + 3; at -= 3) phrase.insert(at - 3, 1, ',');
    return phrase;
}

std::string countedRows(std::size_t count) {
    return grouped(inflected("^[%lld row](inflect: true)", static_cast<long long>(count)));
}

std::string skippedPart(const std::vector<std::string>& skipped) {
    std::string out =
        " Skipped " + grouped(inflected("^[%lld line](inflect: true)", static_cast<long long>(skipped.size()))) + ": ";
    for (std::size_t i = 0; i < std::min<std::size_t>(3, skipped.size()); ++i) out += (i ? "; " : "") + skipped[i];
    return out + (skipped.size() > 3 ? "; \u2026" : ".");
}

} // namespace

std::string transactionCount(std::int64_t count) {
    return grouped(inflected("^[%lld transaction](inflect: true)", static_cast<long long>(count)));
}

std::int64_t uncategorizedStatementCount(const std::vector<LedgerTransaction>& rows) {
    return std::count_if(rows.begin(), rows.end(),
                         [](const LedgerTransaction& row) { return row.statement && !row.covered && !row.category; });
}

std::string postingSummary(std::int64_t posted, std::int64_t reversed, const std::vector<std::string>& skipped,
                           std::int64_t uncategorized) {
    std::string text;
    if (posted == 0 && reversed == 0)
        text = skipped.empty() && uncategorized == 0 ? "Your books are up to date: nothing new to post."
                                                     : "Nothing new to post.";
    else if (reversed > 0)
        text = "Posted " + transactionCount(posted) + " and reversed " +
               grouped(inflected("^[%lld earlier posting](inflect: true) that no longer matched.",
                                 static_cast<long long>(reversed)));
    else
        text = "Posted " + transactionCount(posted) + " to your books.";
    if (!skipped.empty()) text += skippedPart(skipped);
    if (uncategorized > 0)
        text += " " + transactionCount(uncategorized) + " " +
                (uncategorized == 1 ? "has no category yet, so it wasn't posted."
                                    : "have no category yet, so they weren't posted.");
    return text;
}

std::string bankImportSummary(const BankImportResult& result) {
    std::string text = "Imported " + transactionCount(result.added);
    if (result.duplicates > 0) text += " \u00B7 " + grouped(std::to_string(result.duplicates)) + " already imported";
    if (result.onStatements > 0)
        text += " \u00B7 " + grouped(std::to_string(result.onStatements)) + " in place of statement lines";
    if (!result.rejected.empty()) text += " \u00B7 " + countedRows(result.rejected.size()) + " couldn't be read";
    if (!result.foreign.empty())
        text += " \u00B7 " + countedRows(result.foreign.size()) + " in another currency, not imported";
    return text;
}

} // namespace qor
