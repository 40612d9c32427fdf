// The journal as CSV: one row per journal line of the entries in a range.

#include "store/books/BookStore.h"

#include "base/HomeCurrency.h"

namespace qor {

// Builds the whole CSV in memory by loading the chart into a map by id, then walking the entries
// of the range and writing their lines. Entry number, date and description repeat on each line's
// row, so a row can be read alone. With no entries the result is the header only.
std::string BookStore::journalCSV(const std::optional<std::string>& from, const std::optional<std::string>& to) {
    std::map<std::int64_t, LedgerAccount> chart;
    for (LedgerAccount& account : accounts()) chart.emplace(account.id, std::move(account));
    const std::string code = HomeCurrency::cachedCode();
    auto amount = [&](std::int64_t cents) {
        // A zero side is left blank, so a line with a debit and no credit fills just the Debit
        // column.
        return cents == 0 ? std::string() : HomeCurrency::plainAmountText(cents, code);
    };
    std::string text = "Entry,Date,Description,Account Code,Account,Debit,Credit\n";
    for (const JournalEntry& entry : journalEntries(from, to))
        for (const JournalLine& line : entry.lines) {
            const auto account = chart.find(line.accountID);
            // A line whose account is not in the chart still gets its row and amounts, with code
            // and name empty.
            const bool known = account != chart.end();
            const std::vector<std::string> cells{std::to_string(entry.id),
                                                 entry.date,
                                                 entry.memo,
                                                 known ? account->second.code : "",
                                                 known ? account->second.name : "",
                                                 amount(line.debit),
                                                 amount(line.credit)};
            for (std::size_t i = 0; i < cells.size(); ++i) text += (i ? "," : "") + BankCSV::csvField(cells[i]);
            text += "\n";
        }
    return text;
}

} // namespace qor
