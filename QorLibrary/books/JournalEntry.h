#pragma once

// Journal entries of the books: checked, posted with their custody event, read back and reversed.
// Posted rows are never changed; the posting helpers run inside the caller's custody transaction
// and hand back the event for the caller to append.

#include "custody/Custody.h"
#include "base/PlainError.h"
#include "database/SQLConnection.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qor {

// A refusal of the bookkeeping store; the text is the whole message.
struct LedgerError : PlainError {
    using PlainError::PlainError;
};

struct JournalLine {
    std::int64_t accountID = 0;
    std::int64_t debit = 0;
    std::int64_t credit = 0;
    bool operator==(const JournalLine&) const = default;
};

struct EntryDraft {
    std::string date;
    std::string memo;
    std::optional<std::int64_t> documentID;
    std::optional<std::int64_t> reverses;
    std::vector<JournalLine> lines;

    // Throws LedgerError for a date that is no day text, fewer than two lines, a line without
    // exactly one positive side or totals that do not balance; AmountTooLarge for totals that overflow.
    void validate() const;
};

struct JournalEntry {
    std::int64_t id = 0;
    std::string date;
    std::string memo;
    std::optional<std::int64_t> documentID;
    std::optional<std::int64_t> reverses;
    std::optional<std::int64_t> reversedBy;
    std::vector<JournalLine> lines;
    bool followsTransaction = false;
    std::optional<std::int64_t> sourceDocument;
    bool operator==(const JournalEntry&) const = default;

    // SHA-256 of "v1|id|date|memo|document|reverses|account:debit:credit;..." as lower-case hex.
    std::string digest() const;
};

// A "yyyy-MM-dd" text of a real day, as the library stores days.
bool isDayText(const std::string& text);

// Validates and inserts the entry and its lines; returns its id and "ledger_entry" event.
std::pair<std::int64_t, CustodyEvent> insertEntry(const EntryDraft& draft, const SQLConnection& connection);

// Posts the reversal of an entry on the given day, else on the entry's own date.
std::pair<std::int64_t, CustodyEvent> insertReversal(std::int64_t entryID, const std::optional<std::string>& date,
                                                     const SQLConnection& connection);

// Entries matching a condition over the alias e, by date then id.
std::vector<JournalEntry> readJournalEntries(const std::string& condition, const std::vector<SQLValue>& values,
                                             const SQLConnection& connection);

} // namespace qor
