#pragma once

// One money movement as the accounting pages list it: a transaction read from a document or an
// imported bank line, with its account, kind, paired partner, category, links and class.

#include "bank/BankImport.h"
#include "books/BookRecords.h"
#include "cards/DocumentCard.h"
#include "bank/StatementCoverage.h"
#include "money/TransactionCategory.h"
#include "base/SharedValue.h"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <atomic>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

namespace qor {

class ImportStore;

// A transaction's documents linked or rejected by hand, by document id, read as a map is. Most
// rows have none, so the map is held behind a pointer that is null while it is empty: the row
// costs a pointer's bytes for it, not an empty map's.
class TransactionLinks {
public:
    using Map = std::map<std::int64_t, TransactionLink>;
    using value_type = Map::value_type;
    using const_iterator = Map::const_iterator;
    using iterator = const_iterator;

    TransactionLinks() = default;
    TransactionLinks(const Map& links) : held(links.empty() ? nullptr : std::make_unique<Map>(links)) {}
    TransactionLinks(Map&& links) : held(links.empty() ? nullptr : std::make_unique<Map>(std::move(links))) {}
    TransactionLinks(std::initializer_list<value_type> links) : TransactionLinks(Map(links)) {}
    TransactionLinks(const TransactionLinks& other) : TransactionLinks(other.map()) {}
    TransactionLinks(TransactionLinks&&) noexcept = default;
    TransactionLinks& operator=(const TransactionLinks& other) {
        if (this != &other) held = other.empty() ? nullptr : std::make_unique<Map>(*other.held);
        return *this;
    }
    TransactionLinks& operator=(TransactionLinks&&) noexcept = default;

    const Map& map() const { return held ? *held : none(); }
    operator const Map&() const { return map(); }

    bool empty() const { return !held || held->empty(); }
    std::size_t size() const { return held ? held->size() : 0; }
    const_iterator begin() const { return map().begin(); }
    const_iterator end() const { return map().end(); }
    const_iterator find(std::int64_t document) const { return map().find(document); }
    std::size_t count(std::int64_t document) const { return map().count(document); }
    const TransactionLink& at(std::int64_t document) const { return map().at(document); }

    void clear() { held.reset(); }
    TransactionLink& operator[](std::int64_t document) { return edited()[document]; }
    template <class... Arguments>
    std::pair<Map::iterator, bool> emplace(Arguments&&... arguments) {
        return edited().emplace(std::forward<Arguments>(arguments)...);
    }

    friend bool operator==(const TransactionLinks& a, const TransactionLinks& b) { return a.map() == b.map(); }
    friend bool operator==(const TransactionLinks& a, const Map& b) { return a.map() == b; }

private:
    static const Map& none() {
        static const Map empty;
        return empty;
    }
    Map& edited() {
        if (!held) held = std::make_unique<Map>();
        return *held;
    }

    std::unique_ptr<Map> held;
};

struct LedgerTransaction {
    // The fields the report and findings walks read come first, and the large or rarely set ones
    // are shared values behind a pointer: a walk over many rows then reads a few cache lines of
    // each, and the rows of a large library fewer bytes from memory.
    std::optional<std::string> date;
    SharedValue<std::string> paidDate; // a paid bill's only
    std::int64_t cents = 0;
    CardTransaction::Kind kind = CardTransaction::Kind::purchase;
    std::optional<CardTransaction::BankType> type;
    bool statement = false;
    bool bank = false;
    bool ruled = false;
    std::optional<std::int64_t> matchedDocument;
    std::optional<std::int64_t> classID;
    std::optional<std::int64_t> documentID;
    std::string merchant;
    SharedValue<TransactionCategory> category; // one copy of each category for all its rows
    SharedValue<BankImport> bankImport;
    std::string id; // "document-position" or "import-line"
    std::string documentName;
    std::string account;
    SharedValue<std::string> partner; // the paired row's id, set on a few rows
    SharedValue<TransactionCategory> suggestion;
    SharedValue<std::string> suggestedName; // the document's, held once for all its rows
    SharedValue<CoveredLine> covered;
    TransactionLinks links;
    SharedValue<std::string> due; // the document's, held once for all its rows
    bool operator==(const LedgerTransaction&) const = default;

    // The key its category choice, links and class are stored under: "import:" and the line id
    // for a bank line, else the document transaction's key text.
    std::string storageKey() const;
    // Money spent: a purchase counted once, whether it shows on a receipt, a statement or both.
    bool isSpending() const;
    // Money in by the card sign rule, on a card statement unless the money moved in a bank.
    bool isCredit() const;
    // Categorised as a transfer between the person's own accounts.
    bool isTransfer() const;
};

// A load stopped because a newer one started or its page went away.
class LedgerLoadCancelled : public std::runtime_error {
public:
    LedgerLoadCancelled() : std::runtime_error("The load was cancelled.") {}
};

// The account a card's lines belong to: for a statement its institution or issuer ("Bank" or "Credit
// Card" without either) and the account's last four digits; otherwise the paying card, else the type.
std::string cardAccountLabel(const DocumentCard& card, bool statement);

// How far a load of the ledger's rows has come, read from another thread: the rows made so far of
// the rows the library holds (0 of 0 until the library has been read).
struct LedgerLoadProgress {
    std::atomic<std::size_t> made{0};
    std::atomic<std::size_t> total{0};
};

// Every document transaction and bank line of the library, newest first, with pairs, categories,
// links and classes applied. Statement lines a bank line covers are left out unless includeCovered.
std::vector<LedgerTransaction> loadLedgerTransactions(ImportStore& store, bool includeCovered,
                                                      std::stop_token stop = {},
                                                      LedgerLoadProgress* progress = nullptr);

// The rows with category, ruled and suggestion worked out again; with reloadImportCategories
// bank lines take their categories from the store rather than from the copies they carry.
std::vector<LedgerTransaction> withCategories(std::vector<LedgerTransaction> rows, ImportStore& store,
                                              bool reloadImportCategories);

// Each row's links set to the map's entry for its storage key; unchanged when the map is empty.
std::vector<LedgerTransaction>
applyTransactionLinks(std::vector<LedgerTransaction> rows,
                      const std::map<std::string, std::map<std::int64_t, TransactionLink>>& links);

// Each row's class set from the assignments by storage key; a document row without a class of its
// own takes the class of the statement line that is matched to it and that it is matched back to.
std::vector<LedgerTransaction> applyTransactionClasses(std::vector<LedgerTransaction> rows,
                                                       const std::map<std::string, std::int64_t>& assignments);

// The documents linked to a transaction: attached ones ascending, then the matched document unless
// rejected, each once and never the transaction's own document.
std::vector<std::int64_t> linkedDocumentIDs(std::optional<std::int64_t> documentID,
                                            std::optional<std::int64_t> matchedDocument,
                                            const std::map<std::int64_t, TransactionLink>& links);

} // namespace qor
