#pragma once

// The books family of the store: the chart of accounts, the journal and its history, bank lines,
// posting, reconciliation, fixed assets, recurring entries, the records kept beside them and the
// books' reports.

#include "money/AccountJoin.h"
#include "money/BankCSV.h"
#include "money/BankCSVMapping.h"
#include "books/BankImport.h"
#include "books/BookRecords.h"
#include "storage/Custody.h"
#include "books/FixedAsset.h"
#include "books/FlaggedDocument.h"
#include "books/JournalEntry.h"
#include "books/JournalPage.h"
#include "books/LedgerAccount.h"
#include "books/LedgerReports.h"
#include "books/Postable.h"
#include "books/Reconciliation.h"
#include "books/RecurringEntry.h"
#include "storage/SQLConnection.h"
#include "store/core/StoreCore.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qor {

class CardStore;

class BookStore {
public:
    BookStore(StoreCore& core, CardStore& cards);
    BookStore(const BookStore&) = delete;
    BookStore& operator=(const BookStore&) = delete;

    // Typed bank accounts that a statement's account duplicates; a join folds the statement's
    // account into the typed one, or refuses a suggestion that no longer holds.
    std::vector<JoinSuggestion> joinSuggestions();
    void join(const JoinSuggestion& suggestion);
    // The books: chart of accounts, journal, reports and the records kept beside them.
    std::vector<LedgerAccount> accounts();
    std::int64_t addAccount(const std::string& code, const std::string& name, AccountType type);
    void renameAccount(std::int64_t id, const std::string& name);
    void setAccountActive(std::int64_t id, bool active);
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

    // Recurring entries: templates of journal entries that fall due on a schedule.
    std::vector<RecurringEntry> recurringEntries();
    std::int64_t saveRecurringEntry(const RecurringEntry& entry);
    void setRecurringEntryActive(std::int64_t id, bool active);
    void skipRecurringRun(std::int64_t id);
    std::vector<RecurringRun> dueRecurringRuns(const std::string& through);
    // The entries posted and the names of the templates passed over for an inactive account.
    std::pair<std::int64_t, std::vector<std::string>> postDueRecurringRuns(const std::string& through);

    std::vector<SavedReport> savedReports();
    std::int64_t saveReport(const std::string& name, const std::string& spec);
    void deleteSavedReport(std::int64_t id);
    std::vector<Vendor> vendors();
    std::int64_t saveVendor(const Vendor& vendor);
    std::vector<LedgerClass> ledgerClasses();
    std::int64_t saveClass(std::int64_t id, const std::string& name, bool active);
    std::map<std::string, std::int64_t> transactionClasses();
    void setTransactionClass(const std::string& key, std::optional<std::int64_t> classID);
    std::map<std::string, std::map<std::int64_t, TransactionLink>> transactionLinks();
    void setTransactionLink(std::int64_t documentID, const std::string& key, std::optional<TransactionLink> kind);

    // Fixed assets: the register with the purchase, monthly depreciation and disposal entries of each asset.
    std::vector<FixedAsset> fixedAssets();
    // The payer is used for a new asset only; an existing one keeps its purchase entry's payer.
    std::int64_t saveFixedAsset(const FixedAsset& asset, std::optional<std::int64_t> payFrom = std::nullopt);
    void deleteFixedAsset(const FixedAsset& asset);
    // Posts every month that has ended by the day; the number of entries posted.
    std::int64_t postDepreciation(const std::string& through);
    // The account the posting of a bank line or statement transaction's key debited.
    std::optional<std::int64_t> postedAccount(const std::string& source);

    // Reconciliations of an account against its statements, and the journal lines they tick.
    std::vector<LedgerAccount> bankAccounts();
    // Newest statement date first.
    std::vector<Reconciliation> reconciliations(std::optional<std::int64_t> accountID = std::nullopt);
    std::vector<ReconcileLine> reconcileLines(std::int64_t reconciliationID);
    // The account's first reconciliation posts the opening balance; a statement document's own lines are ticked.
    std::int64_t startReconciliation(std::int64_t accountID, const std::string& periodStart,
                                     const std::string& statementDate, std::int64_t openingCents,
                                     std::int64_t endingCents, std::optional<std::int64_t> statement = std::nullopt);
    void setCleared(bool cleared, std::int64_t entryID, std::int64_t ord, std::int64_t reconciliationID);
    void adjustReconciliation(std::int64_t reconciliationID);
    void finishReconciliation(std::int64_t reconciliationID);
    void reopenReconciliation(std::int64_t reconciliationID);
    void discardReconciliation(std::int64_t reconciliationID);
    // Ticks lines posted late before a first finished reconciliation into it, offset against equity.
    static std::vector<CustodyEvent> foldEarlyLines(const SQLConnection& connection);
    // Ticks of the old entry's lines go to the replacement's matching lines and to their mirrors in the
    // old entry's reversal, so every reconciliation keeps its cleared total.
    static void carryTicks(std::int64_t from, std::int64_t to, const SQLConnection& connection);
    // The ledger account of the statement the document is, when its card names one.
    std::optional<std::int64_t> statementAccount(std::int64_t documentID);
    // Bank lines and statement transactions of the account up to the day that the books do not hold yet.
    std::int64_t unpostedLineCount(std::int64_t accountID, const std::string& through);

    // Newest documents first: those with page notes, and those with page notes or open figure checks.
    std::vector<FlaggedDocument> pageNoteDocuments(std::int64_t limit);
    std::vector<FlaggedDocument> flaggedDocuments(std::int64_t limit);

    // Bank file import: a new bank or card account named after the typed name (numbered when the
    // name is taken), with the next free code of its range.
    std::int64_t addFundingAccount(const std::string& name, bool card);

    // One page of the journal, newest first: entries another entry reverses (true), those none
    // reverses (false) or all, with the count of the matching entries and of all entries.
    JournalPage journalPage(std::optional<bool> reversed, std::int64_t limit, std::int64_t offset);

private:
    static std::int64_t newFundingAccount(const std::string& typed, bool card, const SQLConnection& connection);

    StoreCore& core_;
    CardStore& cards_;
};

} // namespace qor
