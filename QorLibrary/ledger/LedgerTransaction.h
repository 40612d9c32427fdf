#pragma once

// One money movement as the accounting pages list it: a transaction read from a document or an
// imported bank line, with its account, kind, paired partner, category, links and class.

#include "books/BankImport.h"
#include "books/BookRecords.h"
#include "cards/DocumentCard.h"
#include "money/StatementCoverage.h"
#include "money/TransactionCategory.h"
#include "base/SharedValue.h"

#include <cstdint>
#include <map>
#include <atomic>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

namespace qor {

class ImportStore;

struct LedgerTransaction {
    // The fields the report and findings walks read come first, and the large or rarely set ones
    // are shared values behind a pointer: a walk over many rows then reads a few cache lines of
    // each, and the rows of a large library fewer bytes from memory.
    std::optional<std::string> date;
    std::optional<std::string> paidDate;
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
    std::optional<std::string> partner;
    SharedValue<TransactionCategory> suggestion;
    SharedValue<std::string> suggestedName; // the document's, held once for all its rows
    SharedValue<CoveredLine> covered;
    std::map<std::int64_t, TransactionLink> links;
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
