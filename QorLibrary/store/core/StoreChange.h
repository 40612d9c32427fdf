#pragma once

// What a commit changed, by the part of the library its tables hold, and the documents whose rows
// it changed. The store publishes them after each commit; a page reloads on the kinds it shows, a
// list of documents only the rows named.

#include "database/SQLConnection.h"

#include <cstdint>
#include <set>
#include <string_view>

namespace qor {

enum class StoreChange : std::uint16_t {
    documents = 1 << 0, // documents, the import queue, reading steps, duplicates and mail origins
    pages = 1 << 1,     // pages' text and elements, chunks and the full-text index
    cards = 1 << 2,     // stored cards with items, payments, corrections, transactions and people
    books = 1 << 3,     // accounts, journal, bank lines, reconciliations, recurring entries, assets
    money = 1 << 4,     // due events, categories, rules, budgets, links, coverage and funding accounts
    records = 1 << 5,   // notebooks, todos, manual events, fetch sites and bell notifications
    custody = 1 << 6,   // the custody log and its anchors
    chats = 1 << 7,     // conversations and memories
    settings = 1 << 8,  // the library's own settings: the watched folder, mail sources and rules
};

class StoreChanges {
public:
    constexpr StoreChanges() = default;
    constexpr StoreChanges(StoreChange kind) : bits_(static_cast<std::uint16_t>(kind)) {}
    static constexpr StoreChanges ofBits(std::uint16_t bits) {
        StoreChanges kinds;
        kinds.bits_ = bits;
        return kinds;
    }

    constexpr std::uint16_t bits() const { return bits_; }
    constexpr bool empty() const { return bits_ == 0; }
    // Some kind is in both sets.
    constexpr bool touches(StoreChanges kinds) const { return (bits_ & kinds.bits_) != 0; }
    constexpr StoreChanges operator|(StoreChanges other) const { return ofBits(bits_ | other.bits_); }
    constexpr StoreChanges& operator|=(StoreChanges other) { return *this = *this | other; }
    constexpr bool operator==(const StoreChanges&) const = default;

private:
    std::uint16_t bits_ = 0;
};

constexpr StoreChanges operator|(StoreChange a, StoreChange b) { return StoreChanges(a) | b; }

// The kind of a table of the library; none for SQLite's own tables and for names it doesn't know.
StoreChanges storeChangesOf(std::string_view table);
StoreChanges storeChangesOf(const TableNames& tables);
// Some of the tables hold the full-text index or the chunks it is made of: a search's hits and
// scores may have changed.
bool changesFullText(const TableNames& tables);

// The documents whose rows in the lists a commit changed: their ids, or all of them when it
// changed more than are kept or rows that name no document.
struct ChangedDocuments {
    static constexpr std::size_t kept = 4096;
    std::set<std::int64_t> ids;
    bool all = false;

    static ChangedDocuments every() {
        ChangedDocuments documents;
        documents.all = true;
        return documents;
    }
    bool empty() const { return !all && ids.empty(); }
    void add(const ChangedDocuments& other);
    bool operator==(const ChangedDocuments&) const = default;
};

// The tables whose rowid is a document's id and whose rows every list shows: the store follows
// their rows.
const TableNames& documentRowTables();
ChangedDocuments changedDocumentsOf(const CommittedWrites& writes);

} // namespace qor
