#pragma once

// The money family of the store: due-event states and bill payments, categories, merchant rules and
// budgets, statement coverage of bank lines and the cash flow statement.

#include "money/CashFlowStatement.h"
#include "cards/DocumentCard.h"
#include "money/EventPaymentMatch.h"
#include "money/EventRecurrence.h"
#include "money/EventState.h"
#include "money/FundingAccounts.h"
#include "books/LedgerAccount.h"
#include "money/LedgerTransactions.h"
#include "books/Postable.h"
#include "storage/SQLConnection.h"
#include "cards/Spending.h"
#include "money/StatementCoverage.h"
#include "money/StatementMatch.h"
#include "money/TransactionCategory.h"
#include "store/core/StoreCore.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace qor {

// What a payment of a bill came to, for its custody event: the amount in minor units and the day.
struct PaidAmount {
    std::int64_t cents = 0;
    std::string day;
};

// What matching runs read besides the states. A run's marks change only the states, so one
// reading serves every run of a calendar fetch until something else in the library changes.
struct BillPaymentReadings {
    std::vector<CoveredLine> covered;
    std::vector<PaymentLine> lines; // of saved documents only
    std::set<std::int64_t> statementIDs;
    std::set<std::int64_t> withOwnLines; // bills that coverage can pay through their own lines
    // Read when a run first needs them: payments of every line, unsaved documents' included, and
    // the coverage of each bill document asked for so far (absent when it has none).
    std::optional<std::set<std::tuple<std::string, std::string, Cents>>> present;
    std::map<std::int64_t, std::vector<StatementMatch>> coverage;
    std::set<std::int64_t> coverageRead;
};

class MoneyStore {
public:
    explicit MoneyStore(StoreCore& core);
    MoneyStore(const MoneyStore&) = delete;
    MoneyStore& operator=(const MoneyStore&) = delete;

    // Bank-line coverage of statements: what a statement's lines match among the bank lines.
    std::vector<StatementMatch> bankLineCoverage(std::int64_t documentID,
                                                 const std::optional<std::vector<CoveredLine>>& covered = std::nullopt);
    static std::vector<std::pair<StatementMatch, Spending::Payment>>
    statementMatchCandidates(const SQLConnection& connection, std::int64_t documentID,
                             const std::optional<std::vector<CoveredLine>>& covered);
    std::vector<CoveredLine> coveredLines();
    static std::vector<CoveredLine> coveredLines(const SQLConnection& connection);
    // Statement transactions in reading order; with funding accounts, each with its account.
    static std::vector<StatementLine> statementLines(const SQLConnection& connection, FundingAccounts* funding);
    // Statement lines of each ledger account as bank lines, by day.
    static std::map<std::int64_t, std::vector<BankLine>> statementBankLines(const SQLConnection& connection);
    std::map<std::int64_t, std::vector<BankLine>> statementBankLines();
    std::vector<BankLine> statementBankLines(std::int64_t account);
    // The person states the statement line is not in the bank file: date coverage no longer holds it.
    void releaseLine(std::int64_t documentID, std::int64_t ord);
    // Sources of postings whose statements are gone that imported bank lines now stand for.
    static std::set<std::string> coveredGoneSources(const SQLConnection& connection);
    // Gives covered bank lines their statement transaction's category and records.
    static void categorizeCoveredBankLines(const std::vector<CoveredLine>& covered, const SQLConnection& connection);
    // Bank lines whose category leads to a ledger account, under their "import:" keys.
    static std::vector<Postable> bankPostables(const SQLConnection& connection);
    // Copies the records kept under a transaction key (or every key with that prefix) to another.
    static void rekeyTransaction(const SQLConnection& connection, const std::string& from, const std::string& to,
                                 bool prefix);

    // Due-event states, read together from both tables; a plain write is one statement.
    std::map<EventKey, EventState> eventStates();
    void writeEventState(const EventState& state, const EventKey& key);
    // With a custody type, a document event's write and its custody event commit together; the
    // event records the due day, and what was paid when one is given.
    void saveEventState(const EventState& state, const EventKey& key, const std::optional<std::string>& custodyType,
                        const std::optional<PaidAmount>& paid = std::nullopt);
    // A bill's event marked paid or unpaid by hand, with "bill_marked_paid" or "bill_marked_unpaid";
    // marked paid, the event records what was paid when one is given.
    void markBillPaid(bool paid, std::int64_t documentID, const std::string& dueDate,
                      const std::optional<PaidAmount>& amount = std::nullopt);
    void writeBillMark(std::int64_t documentID, const std::string& dueDate, bool paid,
                       const std::optional<EventPayment>& payment,
                       const std::optional<PaidAmount>& amount = std::nullopt);
    // The rule holder's new day and the later states of its series, in one transaction.
    void rescheduleSeries(const EventKey& holder, const std::optional<std::string>& newDay,
                          const EventRecurrence& recurrence, const std::string& anchor);
    static void deleteTodoReminders(std::int64_t todoID, const SQLConnection& connection);

    // Payments seen in the library and the bills they paid.
    std::vector<PaymentLine> paymentLines(bool includingUnsaved);
    std::set<std::int64_t> statementDocumentIDs();
    std::set<std::int64_t> paidOffStatementIDs();
    // Completes an open unpaid state with the payment (only a missing one with onlyIfNew); true
    // when a row changed. No custody event.
    bool markPaid(std::int64_t documentID, const std::string& dueDate, const EventPayment& payment, bool onlyIfNew);
    static bool markPaid(const SQLConnection& connection, std::int64_t documentID, const std::string& dueDate,
                         const EventPayment& payment, bool onlyIfNew);
    // Completed states back to pending without payment, one "payment_gone" each, in one transaction.
    std::int64_t unmarkPaid(const std::vector<EventKey>& keys);
    bool recordNotedPayment(std::int64_t documentID, const DocumentCard& card, const std::string& type);
    // The matching run: bills whose payment is gone released, open ones matched to payments, each
    // bill completed by a line with its "bill_paid_by_line" event. The number of bills changed.
    // All its marks and their events commit in one transaction: on an error none of them stays.
    std::int64_t matchBillPayments(const std::vector<EventCandidate>& candidates);
    // The same over readings that earlier runs may have filled.
    std::int64_t matchBillPayments(const std::vector<EventCandidate>& candidates, BillPaymentReadings& readings);
    BillPaymentReadings billPaymentReadings();
    // The bank-line coverage of these documents, read only for those the readings lack.
    std::map<std::int64_t, std::vector<StatementMatch>> bankLineCoverages(const std::set<std::int64_t>& documents,
                                                                          BillPaymentReadings& readings);
    std::int64_t releaseGonePayments();
    std::int64_t releaseGonePayments(const std::map<EventKey, EventState>& states);
    // Bills whose own lines the library's statement matches pay in full; the lines used are removed.
    std::set<EventKey> markBillsPaidByCoverage(const std::vector<EventCandidate>& candidates, PaymentLinePool& lines);

    // Categories, merchant rules and budgets.
    std::vector<TransactionCategory> transactionCategories();
    std::map<TransactionKey, std::int64_t> categorizedTransactions();
    MerchantRules merchantRules();
    void setMerchantRule(const std::string& merchant, std::optional<std::int64_t> category);
    // Applied whole or not at all.
    void setCategories(const std::vector<CategoryChoice>& choices);
    void setCategory(std::optional<std::int64_t> category, const TransactionKey& key);
    TransactionCategory addCategory(const std::string& name);
    std::map<std::int64_t, std::int64_t> budgets();
    // None or 0 removes the budget.
    void setBudget(std::optional<std::int64_t> monthlyCents, std::int64_t category);

    // The cash flow statement and the ratios; the flags they read are set per account.
    void setAccountCashFlow(std::int64_t account, std::optional<CashFlowSection> section, std::optional<bool> current);
    CashFlowStatement cashFlowStatement(const std::string& from, const std::string& to);
    std::int64_t beginningCash(const std::string& before);
    FinancialRatios financialRatios(const std::string& asOf);

    // Account merges (one level deep) and anomaly dismissals.
    std::map<std::string, std::string> accountMerges();
    void mergeAccounts(const std::vector<std::string>& accounts, const std::string& target);
    void unmergeAccounts(const std::string& target);
    std::set<std::string> dismissedAnomalyKeys();
    void setAnomalyDismissed(const std::string& key, bool dismissed);

private:
    // A mark of a bill paid by a line, with its event when a row changed, inside the caller's
    // custody transaction.
    static bool markPaidByLine(const SQLConnection& connection, const EventCandidate& candidate,
                               const EventPayment& payment, std::vector<CustodyEvent>& events);
    // The same with the run's coverage, read once for the whole run; none reads it.
    std::vector<PaymentLine> paymentLines(bool includingUnsaved, const std::vector<CoveredLine>& covered);
    std::int64_t releaseGonePayments(const std::map<EventKey, EventState>& states, BillPaymentReadings& readings);
    // The coverage rule's marks inside the caller's custody transaction; the readings hold the
    // coverage of every bill document among the candidates.
    static std::set<EventKey> markBillsPaidByCoverage(const SQLConnection& connection,
                                                      const std::vector<EventCandidate>& candidates,
                                                      PaymentLinePool& lines, const BillPaymentReadings& readings,
                                                      std::vector<CustodyEvent>& events);
    // The bill documents among the candidates that the coverage rule looks at.
    static std::set<std::int64_t> coverageDocuments(const std::vector<EventCandidate>& candidates,
                                                    const BillPaymentReadings& readings);
    std::set<std::int64_t> idSet(const std::string& sql);
    std::set<std::int64_t> ownLineDocuments();
    static void applyCategory(const SQLConnection& connection, const CategoryChoice& choice);

    StoreCore& core_;
};

} // namespace qor
