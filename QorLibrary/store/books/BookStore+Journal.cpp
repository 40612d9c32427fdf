// The journal page's store operations: reading entries, posting a manual entry and reversing by hand.

#include "store/books/BookStore.h"

namespace qor {

namespace {

// Reads journal entries by date and changes the journal by posting or reversing. Both writes run
// in a custody transaction and hand back their event with the new id, and a reversal first passes
// checks that turn away entries governed by another record.
std::vector<std::int64_t> accountIDs(const std::vector<JournalLine>& lines) {
    std::vector<std::int64_t> ids;
    for (const JournalLine& line : lines) ids.push_back(line.accountID);
    return ids;
}

} // namespace

std::vector<JournalEntry> BookStore::journalEntries(const std::optional<std::string>& from,
                                                    const std::optional<std::string>& to) {
    return core_.database().withConnection([&](const SQLConnection& c) {
        // Dates compare as text: an empty lower bound sorts before any date, and "9999" sorts
        // after any ISO date of an earlier year.
        return readJournalEntries("e.date >= ?1 AND e.date <= ?2", {from.value_or(""), to.value_or("9999")}, c);
    });
}

std::int64_t BookStore::postEntry(const std::string& date, const std::string& memo,
                                  const std::vector<JournalLine>& lines) {
    const std::string trimmedMemo = trimmedOfWhite(memo);
    if (trimmedMemo.empty()) throw LedgerError("An entry needs a description.");
    return core_.custodyTransaction([&](const SQLConnection& c) {
        requireActiveAccounts(accountIDs(lines), c);
        auto [id, event] = insertEntry({date, trimmedMemo, std::nullopt, std::nullopt, lines}, c);
        return Custodied<std::int64_t>{{std::move(event)}, id};
    });
}

std::int64_t BookStore::reverseEntry(std::int64_t entryID, const std::optional<std::string>& date) {
    return core_.custodyTransaction([&](const SQLConnection& c) {
        // The left join keeps a posting whose document is gone, with a null d.id.
        const SQLRows posting = c.query("SELECT s.sha256, d.id, s.source LIKE 'asset:%' FROM ledger_sources s\n"
                                        "LEFT JOIN documents d ON d.sha256 = s.sha256 WHERE s.entry_id = ?1",
                                        {entryID});
        if (!posting.empty() && posting[0][2].intValue() == 1)
            throw LedgerError("This entry follows its fixed asset: change the asset instead.");
        // Refused when the posting has no digest or its document still exists. A posting with a
        // digest but no document left can be reversed by hand, as can an entry with no posting.
        // The asset test comes first so that those entries get their own message.
        if (!posting.empty() && (posting[0][0].isNull() || !posting[0][1].isNull()))
            throw LedgerError(
                "This entry follows its transaction: change or clear the transaction's category instead.");
        if (!c.query("SELECT 1 FROM reconciliations WHERE opening_entry = ?1", {entryID}).empty())
            throw LedgerError(
                "This is a reconciliation's opening balance: discard or reopen that reconciliation instead.");
        // Drops the posting's tie to this entry in the same transaction that adds the reversal.
        c.execute("DELETE FROM ledger_sources WHERE entry_id = ?1", {entryID});
        auto [id, event] = insertReversal(entryID, date, c);
        return Custodied<std::int64_t>{{std::move(event)}, id};
    });
}

} // namespace qor
