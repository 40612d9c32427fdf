// The history check: every journal entry against what the custody log recorded when it posted.

#include "store/books/BookStore.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <unordered_map>

namespace qor {

namespace {

struct Recorded {
    std::string sha256;
    std::optional<std::int64_t> document;
    std::optional<std::int64_t> reverses;
};

std::optional<std::int64_t> decimal(const std::string& text) {
    std::size_t start = text.size() > 1 && text[0] == '+' ? 1 : 0;
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data() + start, end, value);
    if (error != std::errc() || at != end || start == text.size()) return std::nullopt;
    return value;
}

std::optional<std::string> textOf(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// Entry id to what its latest "ledger_entry" event recorded; an event without a digest forgets it.
std::map<std::int64_t, Recorded> recordedEntries(const SQLConnection& c) {
    std::map<std::int64_t, Recorded> recorded;
    for (const SQLRow& row :
         c.query("SELECT payload, document_id FROM custody_events WHERE type = 'ledger_entry' ORDER BY sequence")) {
        const nlohmann::json payload = nlohmann::json::parse(row[0].textValue().value_or(""), nullptr, false);
        if (!payload.is_object()) continue;
        const auto entryText = textOf(payload, "entry");
        const auto entry = entryText ? decimal(*entryText) : std::nullopt;
        if (!entry) continue;
        const auto sha256 = textOf(payload, "sha256");
        if (!sha256) {
            recorded.erase(*entry);
            continue;
        }
        const auto reverses = textOf(payload, "reverses");
        recorded[*entry] = {*sha256, row[1].intValue(), reverses ? decimal(*reverses) : std::nullopt};
    }
    return recorded;
}

// The digest text joins fields with "|" and escapes nothing, so a date and a memo can trade
// characters without changing it; the fields the log holds apart, and a well-formed date, close that.
bool matches(const JournalEntry& entry, const Recorded& recorded) {
    return entry.digest() == recorded.sha256 && isDayText(entry.date) && entry.documentID == recorded.document &&
           entry.reverses == recorded.reverses;
}

// What the digest covers of every entry, in journal order: one pass over each table, without the
// links and sources the journal page reads as well.
std::vector<JournalEntry> digestedFields(const SQLConnection& c) {
    std::unordered_map<std::int64_t, std::vector<JournalLine>> lines;
    for (const SQLRow& row :
         c.query("SELECT entry_id, account_id, debit, credit FROM journal_lines ORDER BY entry_id, ord"))
        lines[row[0].intValue().value_or(0)].push_back(
            {row[1].intValue().value_or(0), row[2].intValue().value_or(0), row[3].intValue().value_or(0)});
    std::vector<JournalEntry> entries;
    for (const SQLRow& row :
         c.query("SELECT id, date, memo, document_id, reverses FROM journal_entries ORDER BY date, id")) {
        const auto id = row[0].intValue();
        if (!id) continue;
        JournalEntry entry;
        entry.id = *id;
        entry.date = row[1].textValue().value_or("");
        entry.memo = row[2].textValue().value_or("");
        entry.documentID = row[3].intValue();
        entry.reverses = row[4].intValue();
        if (const auto found = lines.find(*id); found != lines.end()) entry.lines = std::move(found->second);
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace

std::vector<std::int64_t> BookStore::ledgerHistoryMismatches() {
    return core_.database().withConnection([](const SQLConnection& c) {
        const std::map<std::int64_t, Recorded> recorded = recordedEntries(c);
        std::vector<std::int64_t> listed;
        for (const JournalEntry& entry : digestedFields(c)) {
            const auto it = recorded.find(entry.id);
            if (it == recorded.end() || !matches(entry, it->second)) listed.push_back(entry.id);
        }
        return listed;
    });
}

} // namespace qor
