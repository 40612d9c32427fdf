/*
 * Posts journal entries and their reversals to the database and reads them back with what other
 * tables say about them. A draft is validated, inserted with its lines, and hashed into the
 * custody event that goes back to the caller. A reversal is an ordinary entry with the sides
 * swapped, so it takes the same path through insertEntry. Whether an entry has been reversed is
 * not stored on it but looked up from the entry that names it in reverses.
 */
#include "books/JournalEntry.h"

#include "base/DayReading.h"
#include "base/LowerHex.h"
#include "base/Money.h"

#include <openssl/evp.h>

#include <chrono>
#include <map>

namespace qor {

namespace {

// Seconds since the epoch with their fraction, stored as posted_at.
double now() { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); }

std::string sha256Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    return lowerHex(digest, length);
}

std::string decimalOrEmpty(const std::optional<std::int64_t>& value) {
    return value ? std::to_string(*value) : std::string();
}

} // namespace

bool isDayText(const std::string& text) { return DayReading::stored(text).has_value(); }

void EntryDraft::validate() const {
    if (!isDayText(date)) throw LedgerError("Dates are yyyy-MM-dd.");
    if (lines.size() < 2) throw LedgerError("An entry needs two lines.");
    // The smaller side must be 0 and the larger at least 1. 500 and 0 pass; 500 and 500 fail on
    // the minimum, 0 and 0 on the maximum, and -5 and 0 on the minimum again.
    for (const JournalLine& line : lines)
        if (std::min(line.debit, line.credit) != 0 || std::max(line.debit, line.credit) < 1)
            throw LedgerError("Each line takes a positive debit or credit, not both.");
    const std::int64_t debits = Money::sum(lines, &JournalLine::debit);
    const std::int64_t credits = Money::sum(lines, &JournalLine::credit);
    if (debits != credits)
        throw LedgerError("Debits (" + std::to_string(debits) + ") and credits (" + std::to_string(credits) +
                          ") don't balance.");
}

// The text layout is part of the recorded hash, so changing it would make stored entries hash
// differently from their events. Absent ids leave their place empty: entry 7 with two lines reads
// "v1|7|2025-01-31|Rent|||5:120000:0;1:0:120000". Line order counts. The reversing entry,
// followsTransaction and sourceDocument stay out, since they can change after posting.
std::string JournalEntry::digest() const {
    std::string text = "v1|" + std::to_string(id) + "|" + date + "|" + memo + "|" + decimalOrEmpty(documentID) + "|" +
                       decimalOrEmpty(reverses) + "|";
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += (i ? ";" : "") + std::to_string(lines[i].accountID) + ":" + std::to_string(lines[i].debit) + ":" +
                std::to_string(lines[i].credit);
    return sha256Hex(text);
}

std::pair<std::int64_t, CustodyEvent> insertEntry(const EntryDraft& draft, const SQLConnection& c) {
    // Checked before the first insert, so a refused draft writes no rows.
    draft.validate();
    const std::int64_t id =
        c.query("INSERT INTO journal_entries (date, memo, document_id, reverses, posted_at)\n"
                "VALUES (?1, ?2, ?3, ?4, ?5) RETURNING id",
                {draft.date, draft.memo, SQLValue(draft.documentID), SQLValue(draft.reverses), now()})[0][0]
            .intValue()
            .value_or(0);
    // The position is stored as ord and readJournalEntries sorts by it, so lines come back in the
    // order that was hashed.
    for (std::size_t ord = 0; ord < draft.lines.size(); ++ord) {
        const JournalLine& line = draft.lines[ord];
        c.execute("INSERT INTO journal_lines VALUES (?1, ?2, ?3, ?4, ?5)",
                  {id, static_cast<std::int64_t>(ord), line.accountID, line.debit, line.credit});
    }
    // Built from the draft and the new id, not read back; the fields left empty here do not enter
    // the digest.
    const JournalEntry stored{id,           draft.date,  draft.memo, draft.documentID, draft.reverses,
                              std::nullopt, draft.lines, false,      std::nullopt};
    CustodyEvent event{
        "ledger_entry", draft.documentID, {{"entry", std::to_string(id)}, {"sha256", stored.digest()}}, std::nullopt};
    if (draft.reverses) event.data["reverses"] = std::to_string(*draft.reverses);
    return {id, std::move(event)};
}

std::pair<std::int64_t, CustodyEvent> insertReversal(std::int64_t entryID, const std::optional<std::string>& date,
                                                     const SQLConnection& c) {
    const std::vector<JournalEntry> found = readJournalEntries("e.id = ?1", {entryID}, c);
    if (found.empty()) throw LedgerError("That entry is not in the ledger.");
    const JournalEntry& entry = found[0];
    // A reversal is refused as a target, and so is an entry that already has one, so an entry is
    // undone at most once by this path.
    if (entry.reverses) throw LedgerError("A reversal can't be reversed; post a new entry instead.");
    if (entry.reversedBy) throw LedgerError("That entry is already reversed.");
    EntryDraft draft{date.value_or(entry.date),
                     "Reversal of #" + std::to_string(entry.id) + ": " + entry.memo,
                     entry.documentID,
                     entry.id,
                     {}};
    // Debit and credit trade places, so 120000 debited to account 5 is now credited to it. The
    // totals trade places too and still balance.
    for (const JournalLine& line : entry.lines) draft.lines.push_back({line.accountID, line.credit, line.debit});
    return insertEntry(draft, c);
}

// The condition is SQL text joined into both queries, so it must use the alias e and carry its
// data through placeholders; the same values are bound to each query.
std::vector<JournalEntry> readJournalEntries(const std::string& condition, const std::vector<SQLValue>& values,
                                             const SQLConnection& c) {
    // Lines are gathered by entry id first, so the entries need no query of their own for them.
    std::map<std::int64_t, std::vector<JournalLine>> lines;
    for (const SQLRow& row : c.query("SELECT entry_id, account_id, debit, credit FROM journal_lines\n"
                                     "WHERE entry_id IN (SELECT e.id FROM journal_entries e WHERE " +
                                         condition + ")\nORDER BY entry_id, ord",
                                     values))
        lines[row[0].intValue().value_or(0)].push_back(
            {row[1].intValue().value_or(0), row[2].intValue().value_or(0), row[3].intValue().value_or(0)});
    std::vector<JournalEntry> entries;
    // Column 5 is the reversing entry. Column 6 is true while a ledger source of the entry has no
    // hash or its document still exists, or when a reconciliation opened with the entry. Column 7
    // prefers the document found by the source's hash, then the entry's own document if it still
    // exists.
    const SQLRows rows =
        c.query("SELECT e.id, e.date, e.memo, e.document_id, e.reverses,\n"
                "    (SELECT r.id FROM journal_entries r WHERE r.reverses = e.id),\n"
                "    EXISTS (SELECT 1 FROM ledger_sources s LEFT JOIN documents d ON d.sha256 = s.sha256\n"
                "            WHERE s.entry_id = e.id AND (s.sha256 IS NULL OR d.id IS NOT NULL))\n"
                "        OR EXISTS (SELECT 1 FROM reconciliations c WHERE c.opening_entry = e.id),\n"
                "    coalesce((SELECT d.id FROM ledger_sources s JOIN documents d ON d.sha256 = s.sha256\n"
                "              WHERE s.entry_id = e.id),\n"
                "             (SELECT d.id FROM documents d WHERE d.id = e.document_id))\n"
                "FROM journal_entries e WHERE " +
                    condition + " ORDER BY e.date, e.id",
                values);
    for (const SQLRow& row : rows) {
        const auto id = row[0].intValue();
        if (!id) continue;
        // The values follow the field order of JournalEntry, so a field added or moved there must
        // be matched here. An entry without lines gets an empty list.
        entries.push_back({*id, row[1].textValue().value_or(""), row[2].textValue().value_or(""), row[3].intValue(),
                           row[4].intValue(), row[5].intValue(), lines[*id], row[6].intValue() == 1,
                           row[7].intValue()});
    }
    return entries;
}

} // namespace qor
