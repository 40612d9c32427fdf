#pragma once

// The books family of the store: the chart of accounts, the journal and its history, bank lines,
// posting and the books' reports. The fixed assets, the recurring entries, the reconciliations and
// the records kept beside the journal are families of their own (FixedAssetStore.h,
// RecurringEntryStore.h, ReconciliationStore.h, BookRecordStore.h).

#include "money/AccountJoin.h"
#include "money/BankCSV.h"
#include "money/BankCSVMapping.h"
#include "books/BankImport.h"
#include "storage/Custody.h"
#include "books/JournalEntry.h"
#include "books/JournalPage.h"
#include "books/LedgerAccount.h"
#include "books/LedgerReports.h"
#include "books/Postable.h"
#include "storage/SQLConnection.h"
#include "store/core/StoreCore.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qor {

class BookStore {
public:
    explicit BookStore(StoreCore& core);
    BookStore(const BookStore&) = delete;
    BookStore& operator=(const BookStore&) = delete;

    // Typed bank accounts that a statement's account duplicates; a join folds the statement's
    // account into the typed one, or refuses a suggestion that no longer holds.
    std::vector<JoinSuggestion> joinSuggestions();
    void join(const JoinSuggestion& suggestion);
    // The books: chart of accounts, journal and reports.
    std::vector<LedgerAccount> accounts();
    std::int64_t addAccount(const std::string& code, const std::string& name, AccountType type);
    void renameAccount(std::int64_t id, const std::string& name);
    void setAccountActive(std::int64_t id, bool active);
    // The bank and card accounts: cash accounts, statements' funding accounts and those with bank lines.
    std::vector<LedgerAccount> bankAccounts();
    std::map<std::int64_t, std::int64_t> categoryAccounts();
    void setCategoryAccount(std::int64_t categoryID, std::optional<std::int64_t> accountID);

    std::vector<JournalEntry> journalEntries(const std::optional<std::string>& from = std::nullopt,
                                             const std::optional<std::string>& to = std::nullopt);
    std::int64_t postEntry(const std::string& date, const std::string& memo, const std::vector<JournalLine>& lines);
    std::int64_t reverseEntry(std::int64_t entryID, const std::optional<std::string>& date = std::nullopt);
    // Entries whose rows no longer match what the custody log recorded, or that it never recorded.
    std::vector<std::int64_t> ledgerHistoryMismatches();

    std::vector<AccountBalance> accountBalances(const std::optional<std::string>& from, const std::string& to);
    TrialBalance trialBalance(const std::string& asOf);
    BalanceSheet balanceSheet(const std::string& asOf);
    ProfitAndLoss profitAndLoss(const std::optional<std::string>& from, const std::string& to);

    // Bank lines newest first, of one account or of all.
    std::vector<BankImport> bankImports(std::optional<std::int64_t> accountID = std::nullopt);
    // Every bank line in the order it was imported, for a reader that orders the lines itself.
    std::vector<BankImport> bankImportsAsImported();
    // Parses before taking the lock; inserts the lines the account lacks, in one custody transaction.
    BankImportResult importBankCSV(const std::string& text, const BankCSVMapping& mapping, std::int64_t accountID,
                                   const std::optional<std::string>& sha256 = std::nullopt);
    // The same import of a file already parsed, whose SHA-256 is given: the file is read once.
    BankImportResult importBankLines(const BankCSVLines& parsed, std::int64_t accountID, const std::string& sha256);
    // The same import into a new account made as addFundingAccount makes one, in the same
    // transaction: an import that fails leaves no account behind.
    NewAccountImport importBankLinesIntoNewAccount(const BankCSVLines& parsed, const std::string& name, bool card,
                                                   const std::string& sha256);
    // The number of lines deleted.
    std::int64_t deleteBankImports(const std::vector<std::int64_t>& ids);

    // The posting run, in one custody transaction; a second run over an unchanged library does nothing.
    LedgerPostResult postToBooks();
    static std::pair<LedgerPostResult, std::vector<CustodyEvent>> postLedger(const SQLConnection& connection);
    // Reverses and forgets postings whose movement changed or went; changed ones go back into byS.
    static std::pair<std::int64_t, std::vector<CustodyEvent>>
    reverseChangedPostings(std::map<std::string, Postable>& byS, const SQLConnection& connection);
    static std::vector<std::string> unpostedStatementNotes(const SQLConnection& connection);

    // Every line of the entries in the range as CSV rows, with a header row.
    std::string journalCSV(const std::optional<std::string>& from = std::nullopt,
                           const std::optional<std::string>& to = std::nullopt);

    // The account the posting of a bank line or statement transaction's key debited.
    std::optional<std::int64_t> postedAccount(const std::string& source);

    // Bank file import: a new bank or card account named after the typed name (numbered when the
    // name is taken), with the next free code of its range.
    std::int64_t addFundingAccount(const std::string& name, bool card);

    // One page of the journal, newest first: entries another entry reverses (true), those none
    // reverses (false) or all, with the count of the matching entries and of all entries.
    JournalPage journalPage(std::optional<bool> reversed, std::int64_t limit, std::int64_t offset);

private:
    static std::int64_t newFundingAccount(const std::string& typed, bool card, const SQLConnection& connection);

    StoreCore& core_;
};

} // namespace qor
