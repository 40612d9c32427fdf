// The history check: every journal entry against what the custody log recorded when it posted.

#include "store/books/BookStore.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <string_view>
#include <tuple>
#include <unordered_map>

namespace qor {

namespace {

struct Recorded {
    std::string sha256;
    std::optional<std::int64_t> document;
    std::optional<std::int64_t> reverses;
};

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
    const auto take = [&](char expected) {
        skipSpace();
        if (at >= json.size() || json[at] != expected) return false;
        ++at;
        return true;
    };
    const auto text = [&](std::string_view& out) {
        if (!take('"')) return false;
        const std::size_t begin = at;
        for (; at < json.size() && json[at] != '"'; ++at) {
            const auto byte = static_cast<unsigned char>(json[at]);
            if (byte == '\\' || byte < 0x20 || byte >= 0x80) return false;
        }
        if (at >= json.size()) return false;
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
            if (!text(key) || !take(':') || !text(value)) return false;
            if (key == "entry")
                fields.entry = std::string(value);
            else if (key == "sha256")
                fields.sha256 = std::string(value);
            else if (key == "reverses")
                fields.reverses = std::string(value);
            if (take('}')) break;
            if (!take(',')) return false;
        }
    }
    skipSpace();
    return at == json.size();
}

// The payload's fields, or absent when it is no JSON object.
std::optional<PayloadFields> payloadFields(std::string_view payload) {
    PayloadFields fields;
    if (readFlatPayload(payload, fields)) return fields;
    const nlohmann::json object = nlohmann::json::parse(payload, nullptr, false);
    if (!object.is_object()) return std::nullopt;
    return PayloadFields{textOf(object, "entry"), textOf(object, "sha256"), textOf(object, "reverses")};
}

// Entry id to what its latest "ledger_entry" event recorded; an event without a digest forgets it.
std::unordered_map<std::int64_t, Recorded> recordedEntries(const SQLConnection& c) {
    std::unordered_map<std::int64_t, Recorded> recorded;
    c.each("SELECT payload, document_id FROM custody_events WHERE type = 'ledger_entry' ORDER BY sequence", {},
           [&](const SQLStep& row) {
               const auto fields = payloadFields(row.text(0));
               const auto entry = fields && fields->entry ? decimal(*fields->entry) : std::nullopt;
               if (!entry) return;
               if (!fields->sha256) {
                   recorded.erase(*entry);
                   return;
               }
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
    std::size_t next = 0;
    c.each("SELECT entry_id, account_id, debit, credit FROM journal_lines ORDER BY entry_id, ord", {},
           [&](const SQLStep& row) {
               const std::int64_t id = row.integer(0).value_or(0);
               while (next < entries.size() && entries[next].id < id) ++next;
               if (next == entries.size() || entries[next].id != id) return;
               entries[next].lines.push_back(
                   {row.integer(1).value_or(0), row.integer(2).value_or(0), row.integer(3).value_or(0)});
           });
    std::sort(entries.begin(), entries.end(), [](const JournalEntry& a, const JournalEntry& b) {
        return std::tie(a.date, a.id) < std::tie(b.date, b.id);
    });
    return entries;
}

} // namespace

std::vector<std::int64_t> BookStore::ledgerHistoryMismatches() {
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
