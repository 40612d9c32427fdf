#pragma once

// The journal family of the store: reading entries, posting a manual entry and reversing by hand,
// one page of the journal, the journal as CSV and the history check of every entry against what the
// custody log recorded when it posted.

#include "books/JournalEntry.h"
#include "books/JournalPage.h"
#include "store/core/StoreCore.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qor {

class ChartOfAccountsStore;

class JournalStore {
public:
    JournalStore(StoreCore& core, ChartOfAccountsStore& chart);
    JournalStore(const JournalStore&) = delete;
    JournalStore& operator=(const JournalStore&) = delete;

    std::vector<JournalEntry> journalEntries(const std::optional<std::string>& from = std::nullopt,
                                             const std::optional<std::string>& to = std::nullopt);
    std::int64_t postEntry(const std::string& date, const std::string& memo, const std::vector<JournalLine>& lines);
    std::int64_t reverseEntry(std::int64_t entryID, const std::optional<std::string>& date = std::nullopt);
    // Entries whose rows no longer match what the custody log recorded, or that it never recorded.
    std::vector<std::int64_t> ledgerHistoryMismatches();
    // Every line of the entries in the range as CSV rows, with a header row.
    std::string journalCSV(const std::optional<std::string>& from = std::nullopt,
                           const std::optional<std::string>& to = std::nullopt);
    // One page of the journal, newest first: entries another entry reverses (true), those none
    // reverses (false) or all, with the count of the matching entries and of all entries.
    JournalPage journalPage(std::optional<bool> reversed, std::int64_t limit, std::int64_t offset);

private:
    StoreCore& core_;
    ChartOfAccountsStore& chart_;
};

} // namespace qor
