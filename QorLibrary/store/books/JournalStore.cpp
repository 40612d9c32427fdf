// The journal's store operations: reading entries, posting a manual entry and reversing by hand, one page
// of entries newest first with its counts, the journal as CSV (one row per journal line of the entries
// in a range), and the history check of every journal entry against what the custody log recorded when
// it posted.

#include "store/books/JournalStore.h"
#include "bank/BankCSV.h"
#include "store/books/ChartOfAccountsStore.h"
#include "base/HomeCurrency.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <string_view>
#include <tuple>
#include <unordered_map>

namespace qor {

namespace {

// Reads run on a plain connection, while posting and reversing go through a custody transaction
// that receives the new entry's event along with its id. The page and the date-range read share
// readJournalEntries, and the CSV is built on the date-range read. The history check is separate:
// it collects what the custody events last recorded for each entry, reads the same fields from the
// journal tables in bulk, and lists the entries where the two disagree.
std::vector<std::int64_t> accountIDs(const std::vector<JournalLine>& lines) {
    std::vector<std::int64_t> ids;
    for (const JournalLine& line : lines) ids.push_back(line.accountID);
    return ids;
}

} // namespace

JournalStore::JournalStore(StoreCore& core, ChartOfAccountsStore& chart) : core_(core), chart_(chart) {}

std::vector<JournalEntry> JournalStore::journalEntries(const std::optional<std::string>& from,
                                                       const std::optional<std::string>& to) {
    return core_.database().withConnection([&](const SQLConnection& c) {
        // Dates are compared as text and both ends are included. A missing start becomes the empty
        // text, which sorts before every date, and a missing end becomes "9999", which sorts after
        // any date in an earlier year.
        return readJournalEntries("e.date >= ?1 AND e.date <= ?2", {from.value_or(""), to.value_or("9999")}, c);
    });
}

std::int64_t JournalStore::postEntry(const std::string& date, const std::string& memo,
                                     const std::vector<JournalLine>& lines) {
    const std::string trimmedMemo = trimmedOfWhite(memo);
    if (trimmedMemo.empty()) throw LedgerError("An entry needs a description.");
    return core_.custodyTransaction([&](const SQLConnection& c) {
        // The accounts are checked inside the transaction, so the check and the posting see the
        // same chart.
        requireActiveAccounts(accountIDs(lines), c);
        auto [id, event] = insertEntry({date, trimmedMemo, std::nullopt, std::nullopt, lines}, c);
        return Custodied<std::int64_t>{{std::move(event)}, id};
    });
}

std::int64_t JournalStore::reverseEntry(std::int64_t entryID, const std::optional<std::string>& date) {
    return core_.custodyTransaction([&](const SQLConnection& c) {
        // Fetches how the entry came about: its digest, the document with that digest if there
        // still is one, and whether its key belongs to a fixed asset. An entry posted by hand has
        // no such row and passes the first two checks.
        const SQLRows posting = c.query("SELECT s.sha256, d.id, s.source LIKE 'asset:%' FROM ledger_sources s\n"
                                        "LEFT JOIN documents d ON d.sha256 = s.sha256 WHERE s.entry_id = ?1",
                                        {entryID});
        // Has to come before the next check: asset entries carry a NULL digest too and would
        // otherwise be refused with the message about transactions.
        if (!posting.empty() && posting[0][2].intValue() == 1)
            throw LedgerError("This entry follows its fixed asset: change the asset instead.");
        // A link without a digest, or one whose document is still there, is refused. An entry
        // whose link names a digest with no document left can be reversed by hand.
        if (!posting.empty() && (posting[0][0].isNull() || !posting[0][1].isNull()))
            throw LedgerError(
                "This entry follows its transaction: change or clear the transaction's category instead.");
        if (!c.query("SELECT 1 FROM reconciliations WHERE opening_entry = ?1", {entryID}).empty())
            throw LedgerError(
                "This is a reconciliation's opening balance: discard or reopen that reconciliation instead.");
        // Frees the source key, so it no longer points to an entry that has been reversed. For an
        // entry without a link this deletes nothing.
        c.execute("DELETE FROM ledger_sources WHERE entry_id = ?1", {entryID});
        auto [id, event] = insertReversal(entryID, date, c);
        return Custodied<std::int64_t>{{std::move(event)}, id};
    });
}

namespace {

// Gives a condition to paste into a query whose journal_entries table is named x. No choice
// becomes "1", true for every row; otherwise an entry counts as reversed when another entry names
// it in its reverses column.
std::string reversedCondition(std::optional<bool> reversed) {
    if (!reversed) return "1";
    return std::string(*reversed ? "" : "NOT ") + "EXISTS (SELECT 1 FROM journal_entries r WHERE r.reverses = x.id)";
}

} // namespace

JournalPage JournalStore::journalPage(std::optional<bool> reversed, std::int64_t limit, std::int64_t offset) {
    const std::string filter = reversedCondition(reversed);
    return core_.database().withConnection([&](const SQLConnection& c) {
        JournalPage page;
        const SQLRows counts = c.query("SELECT (SELECT count(*) FROM journal_entries x WHERE " + filter +
                                       "), (SELECT count(*) FROM journal_entries)");
        page.matching = counts[0][0].intValue().value_or(0);
        page.all = counts[0][1].intValue().value_or(0);
        // SQLite takes a negative LIMIT as no limit at all, so a negative value is raised to zero
        // and gives an empty page.
        limit = std::max<std::int64_t>(limit, 0);
        offset = std::max<std::int64_t>(offset, 0);
        // An offset steps over every entry before it, so a page past the middle is counted from the
        // oldest end instead: the last pages cost as little as the first.
        const std::int64_t fromOldest = page.matching - offset - limit;
        const bool oldestEnd = offset > page.matching / 2;
        const std::string order = oldestEnd ? " ORDER BY x.date, x.id" : " ORDER BY x.date DESC, x.id DESC";
        // With 100 matches and a limit of 20, offset 70 leaves 10 older entries, so 20 are read
        // after stepping over 10 from the oldest end. At offset 90 the page is cut short: the
        // count of older entries is -10, so the limit drops to 10 and nothing is stepped over. An
        // offset of 130 brings the limit below zero, which is raised to zero for an empty page.
        const std::vector<SQLValue> slice =
            oldestEnd ? std::vector<SQLValue>{std::max<std::int64_t>(limit + std::min<std::int64_t>(fromOldest, 0), 0),
                                              std::max<std::int64_t>(fromOldest, 0)}
                      : std::vector<SQLValue>{limit, offset};
        // The inner order only settles which entries belong to the page, not how they come back.
        // The outer read gives them in its own order whichever end was counted from, so a single
        // reverse afterwards serves both cases.
        page.entries = readJournalEntries(
            "e.id IN (SELECT x.id FROM journal_entries x WHERE " + filter + order + " LIMIT ?1 OFFSET ?2)", slice, c);
        std::reverse(page.entries.begin(), page.entries.end());
        return page;
    });
}

std::string JournalStore::journalCSV(const std::optional<std::string>& from, const std::optional<std::string>& to) {
    // The chart is loaded once and looked up by id, which saves a query for each journal line.
    std::map<std::int64_t, LedgerAccount> chart;
    for (LedgerAccount& account : chart_.accounts()) chart.emplace(account.id, std::move(account));
    const std::string code = HomeCurrency::cachedCode();
    // A zero becomes an empty cell, so a line shows its amount under debit or credit and leaves
    // the other side blank.
    auto amount = [&](std::int64_t cents) {
        return cents == 0 ? std::string() : HomeCurrency::plainAmountText(cents, code);
    };
    std::string text = "Entry,Date,Description,Account Code,Account,Debit,Credit\n";
    for (const JournalEntry& entry : journalEntries(from, to))
        for (const JournalLine& line : entry.lines) {
            const auto account = chart.find(line.accountID);
            // A line whose account isn't in the chart keeps its row and amounts, with the code and
            // name left blank, so the columns still add up.
            const bool known = account != chart.end();
            const std::vector<std::string> cells{std::to_string(entry.id),
                                                 entry.date,
                                                 entry.memo,
                                                 known ? account->second.code : "",
                                                 known ? account->second.name : "",
                                                 amount(line.debit),
                                                 amount(line.credit)};
            // Every cell goes through csvField, the numbers too; the comma is put before each cell
            // but the first. An entry with three lines gives three rows that repeat its id, date
            // and description.
            for (std::size_t i = 0; i < cells.size(); ++i) text += (i ? "," : "") + BankCSV::csvField(cells[i]);
            text += "\n";
        }
    return text;
}

namespace {

// What the custody log holds about one entry. The document comes from the event's own column, the
// other two from its payload.
struct Recorded {
    std::string sha256;
    std::optional<std::int64_t> document;
    std::optional<std::int64_t> reverses;
};

// Accepts a number only when it fills the whole text: "42" and "+42" give 42, while "42a", an
// empty text or a value too large for 64 bits give none. The plus sign is stepped over by hand
// because from_chars doesn't accept one.
std::optional<std::int64_t> decimal(std::string_view text) {
    std::size_t start = text.size() > 1 && text[0] == '+' ? 1 : 0;
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data() + start, end, value);
    if (error != std::errc() || at != end || start == text.size()) return std::nullopt;
    return value;
}

// The texts of a payload the check reads; absent when the payload lacks the key.
struct PayloadFields {
    std::optional<std::string> entry;
    std::optional<std::string> sha256;
    std::optional<std::string> reverses;
};

// A value that isn't a text counts as missing, the same as an absent key.
std::optional<std::string> textOf(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// The custody writer stores flat objects of plain ASCII texts, which are read in place; false for
// any other shape (escapes, other values, other bytes), which the JSON parser reads instead.
bool readFlatPayload(std::string_view json, PayloadFields& fields) {
    std::size_t at = 0;
    const auto skipSpace = [&] {
        while (at < json.size() && (json[at] == ' ' || json[at] == '\n' || json[at] == '\r' || json[at] == '\t')) ++at;
    };
    // Steps over white space, then consumes the expected character or reports that something else
    // stands there. A miss leaves that character in place, so the caller can try another one.
    const auto take = [&](char expected) {
        skipSpace();
        if (at >= json.size() || json[at] != expected) return false;
        ++at;
        return true;
    };
    // Gives a view into the payload without the quotes. Refusing backslashes, control characters
    // and bytes from 0x80 up means the raw bytes are already the decoded text.
    const auto text = [&](std::string_view& out) {
        if (!take('"')) return false;
        const std::size_t begin = at;
        for (; at < json.size() && json[at] != '"'; ++at) {
            const auto byte = static_cast<unsigned char>(json[at]);
            if (byte == '\\' || byte < 0x20 || byte >= 0x80) return false;
        }
        if (at >= json.size()) return false;
        // The length uses the position of the closing quote, and the increment then steps past it.
        // In {"entry":"42"} the key begins at 2 and its quote is at 7, so the length is 5 and
        // reading goes on at 8.
        out = json.substr(begin, at++ - begin);
        return true;
    };
    if (!take('{')) return false;
    skipSpace();
    if (at < json.size() && json[at] == '}') {
        ++at;
    } else {
        for (;;) {
            std::string_view key, value;
            // Keys other than the three below are read and dropped, but their values must be texts
            // as well. A key that appears twice keeps its last value.
            if (!text(key) || !take(':') || !text(value)) return false;
            if (key == "entry")
                fields.entry = std::string(value);
            else if (key == "sha256")
                fields.sha256 = std::string(value);
            else if (key == "reverses")
                fields.reverses = std::string(value);
            // After a comma the loop expects another key, so a trailing comma makes the read fail.
            if (take('}')) break;
            if (!take(',')) return false;
        }
    }
    skipSpace();
    // Anything but white space after the closing brace also sends the payload to the JSON parser.
    return at == json.size();
}

// The payload's fields, or absent when it is no JSON object.
std::optional<PayloadFields> payloadFields(std::string_view payload) {
    PayloadFields fields;
    // A failed quick read may have filled some fields already. They are left behind, and the
    // result below is built afresh from the parsed object.
    if (readFlatPayload(payload, fields)) return fields;
    // Parsing without exceptions returns a discarded value for broken JSON, which isn't an object
    // and so ends in the absent result.
    const nlohmann::json object = nlohmann::json::parse(payload, nullptr, false);
    if (!object.is_object()) return std::nullopt;
    return PayloadFields{textOf(object, "entry"), textOf(object, "sha256"), textOf(object, "reverses")};
}

// Entry id to what its latest "ledger_entry" event recorded; an event without a digest forgets it.
std::unordered_map<std::int64_t, Recorded> recordedEntries(const SQLConnection& c) {
    std::unordered_map<std::int64_t, Recorded> recorded;
    // Going through the events by sequence lets a later one replace an earlier one for the same
    // entry, so the map ends with the latest record.
    c.each("SELECT payload, document_id FROM custody_events WHERE type = 'ledger_entry' ORDER BY sequence", {},
           [&](const SQLStep& row) {
               const auto fields = payloadFields(row.text(0));
               const auto entry = fields && fields->entry ? decimal(*fields->entry) : std::nullopt;
               // An event whose payload or entry id can't be read is passed over and leaves any
               // earlier record as it was.
               if (!entry) return;
               if (!fields->sha256) {
                   recorded.erase(*entry);
                   return;
               }
               // The whole record is replaced, so a document or reversed entry from an earlier
               // event doesn't linger.
               recorded[*entry] = {std::move(*fields->sha256), row.integer(1),
                                   fields->reverses ? decimal(*fields->reverses) : std::nullopt};
           });
    return recorded;
}

// The digest text joins fields with "|" and escapes nothing, so a date and a memo can trade
// characters without changing it; the fields the log holds apart, and a well-formed date, close that.
bool matches(const JournalEntry& entry, const Recorded& recorded) {
    return entry.digest() == recorded.sha256 && isDayText(entry.date) && entry.documentID == recorded.document &&
           entry.reverses == recorded.reverses;
}

// What the digest covers of every entry, in journal order: one pass over each table in key order,
// the lines merged into their entries, without the links and sources the journal page reads as well.
std::vector<JournalEntry> digestedFields(const SQLConnection& c) {
    std::vector<JournalEntry> entries;
    c.each("SELECT id, date, memo, document_id, reverses FROM journal_entries ORDER BY id", {},
           [&](const SQLStep& row) {
               const auto id = row.integer(0);
               if (!id) return;
               JournalEntry& entry = entries.emplace_back();
               entry.id = *id;
               entry.date = row.text(1);
               entry.memo = row.text(2);
               entry.documentID = row.integer(3);
               entry.reverses = row.integer(4);
           });
    // The position is kept between rows and only moves forward, which works because both queries
    // run in entry id order. With entries 3 and 5 and lines for 3, 4 and 5, the line for 4 stops
    // at entry 5, finds no match and is dropped, and the line for 5 is then added there.
    std::size_t next = 0;
    c.each("SELECT entry_id, account_id, debit, credit FROM journal_lines ORDER BY entry_id, ord", {},
           [&](const SQLStep& row) {
               const std::int64_t id = row.integer(0).value_or(0);
               while (next < entries.size() && entries[next].id < id) ++next;
               if (next == entries.size() || entries[next].id != id) return;
               entries[next].lines.push_back(
                   {row.integer(1).value_or(0), row.integer(2).value_or(0), row.integer(3).value_or(0)});
           });
    // Sorting has to wait until the lines are merged, since the merge relies on id order. Entries
    // of the same day are ordered by id.
    std::sort(entries.begin(), entries.end(), [](const JournalEntry& a, const JournalEntry& b) {
        return std::tie(a.date, a.id) < std::tie(b.date, b.id);
    });
    return entries;
}

} // namespace

// Lists an entry when the log holds no record of it, when its latest event carried no digest, or
// when matches finds a difference. The ids come back in journal order, by date and then id, and an
// empty list means every entry agrees with its record.
std::vector<std::int64_t> JournalStore::ledgerHistoryMismatches() {
    return core_.database().withConnection([](const SQLConnection& c) {
        const auto recorded = recordedEntries(c);
        std::vector<std::int64_t> listed;
        for (const JournalEntry& entry : digestedFields(c)) {
            const auto it = recorded.find(entry.id);
            if (it == recorded.end() || !matches(entry, it->second)) listed.push_back(entry.id);
        }
        return listed;
    });
}

} // namespace qor
