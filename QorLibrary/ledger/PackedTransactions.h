#pragma once

// The register's rows kept small: every ledger row of a load as a few bytes in one buffer, beside a
// fixed entry per row holding what the filters, the sort and the page's counts read. A million rows
// take about what their own fields do; a page unpacks only the rows it shows. Made once per set of
// rows off the GUI thread and read from any thread after that.

#include "books/JournalEntry.h"
#include "ledger/LedgerRows.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

class PackedTransactions {
public:
    enum Flag : std::uint8_t {
        done = 1,
        statement = 2,
        ruled = 4,
        acceptable = 8,
        covered = 16,
        imported = 32,
        dated = 64,
        credit = 128,
    };
    struct Entry {
        std::uint64_t at = 0; // the row's bytes: date, merchant, id, then the rest
        std::int64_t signedCents = 0;
        std::uint32_t dateSize = 0;
        std::uint32_t merchantSize = 0;
        std::uint32_t idSize = 0;
        std::uint32_t descriptionRank = 0; // the merchant's place in the locale's order, ignoring case
        std::uint32_t account = 0;         // into accounts(), which is in the locale's order
        std::int32_t category = -1;        // into categories()
        std::uint8_t type = 0;             // the bank type and one, 0 without one
        std::uint8_t flags = 0;
        bool has(Flag flag) const { return (flags & flag) != 0; }
    };

    PackedTransactions() = default;
    // The accounts and the merchants ranked in the order of the locale, as ICU names it (foldedRanks).
    PackedTransactions(const std::vector<LedgerTransaction>& rows, const std::string& locale);
    PackedTransactions(const LedgerRows& rows, const std::string& locale);

    std::size_t size() const { return entries.size(); }
    bool empty() const { return entries.empty(); }
    const Entry& entry(std::size_t i) const { return entries[i]; }

    LedgerTransaction transaction(std::size_t i) const;
    std::vector<LedgerTransaction> transactions() const;
    // The rows outside the statement lines a bank line covers, in order.
    std::vector<LedgerTransaction> uncovered() const;
    // The ids of the rows a live journal entry records.
    std::set<std::string> postedIDs(const std::vector<JournalEntry>& entries) const;

    // The row of that id, looked for from the first.
    std::optional<std::size_t> find(std::string_view id) const;

    std::string_view date(std::size_t i) const;
    std::string_view merchant(std::size_t i) const;
    std::string_view id(std::size_t i) const;
    const std::string& account(std::size_t i) const { return accountNames[entries[i].account]; }
    // The account's place in the locale's order ignoring case, names that differ only in case sharing one.
    std::uint32_t accountRank(std::size_t i) const { return sameAccount[entries[i].account]; }
    const std::vector<std::string>& accounts() const { return accountNames; }
    const std::vector<TransactionCategory>& categories() const { return categoryList; }

    // What the page's menus, progress line and title actions show of all rows.
    struct Facts {
        std::vector<std::string> accounts; // of statement rows, in byte order
        std::vector<std::string> types;    // raw texts, by label
        std::vector<std::string> typeLabels;
        std::int64_t done = 0;
        std::int64_t acceptable = 0;
        std::int64_t statements = 0;
        std::int64_t uncategorizedStatements = 0;
        bool ruled = false;
    };
    const Facts& facts() const { return known; }

    // The rows' own fields, in bytes: their texts and eight for each number, as a reference for what
    // keeping them costs.
    std::size_t ownBytes() const { return fieldBytes; }
    // What the buffer, the entries and the tables hold.
    std::size_t heldBytes() const;

private:
    template <class Each>
    void pack(std::size_t count, const std::string& locale, const Each& each);

    std::string bytes;
    std::vector<Entry> entries;
    std::vector<std::string> accountNames;
    std::vector<std::uint32_t> sameAccount;
    std::vector<TransactionCategory> categoryList;
    std::vector<SharedValue<TransactionCategory>> sharedCategories; // the list's, for unpacked rows to share
    // Document names, suggested categories and due days, shared by their rows.
    std::vector<std::string> texts;
    std::vector<SharedValue<std::string>> sharedTexts; // the table's, for unpacked rows to share
    Facts known;
    std::size_t fieldBytes = 0;
};

} // namespace qor
