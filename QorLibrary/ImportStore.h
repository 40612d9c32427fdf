#pragma once

// The one store object of an opened library: the database, the sealed files, the custody log
// and the import queue kept in `documents`.

#include "AccountJoin.h"
#include "AgentRecipe.h"
#include "BankCSV.h"
#include "BankImport.h"
#include "BellNotification.h"
#include "BookRecords.h"
#include "CardField.h"
#include "CardColumns.h"
#include "CashFlowStatement.h"
#include "ChatTurn.h"
#include "ChunkStore.h"
#include "Chunker.h"
#include "Custody.h"
#include "CustodyAnchor.h"
#include "CustodyExport.h"
#include "CustodySteps.h"
#include "OpenTimestamps.h"
#include "DocumentDetail.h"
#include "DocumentPeople.h"
#include "EntityGraph.h"
#include "EntityName.h"
#include "EventPaymentMatch.h"
#include "EventState.h"
#include "FileNamer.h"
#include "LibraryDatabase.h"
#include "LibraryKeys.h"
#include "FixedAsset.h"
#include "FlaggedDocument.h"
#include "JournalEntry.h"
#include "JournalPage.h"
#include "LedgerReports.h"
#include "LibraryRow.h"
#include "MailRule.h"
#include "ManualEvent.h"
#include "ModelManifest.h"
#include "Notebook.h"
#include "Postable.h"
#include "ProseResult.h"
#include "ReadingProgress.h"
#include "Reconciliation.h"
#include "RecurringEntry.h"
#include "Schema.h"
#include "Spending.h"
#include "StatementCoverage.h"
#include "StatementMatch.h"
#include "Todo.h"
#include "TransactionCategory.h"
#include "TriggerSite.h"

#include <PageMessages.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qor {

enum class ImportStatus { queued, reading, saved, failed };

std::string rawValue(ImportStatus status);
std::optional<ImportStatus> importStatus(const std::string& rawValue);
inline constexpr ImportStatus allImportStatuses[] = {ImportStatus::queued, ImportStatus::reading, ImportStatus::saved,
                                                     ImportStatus::failed};

// The error every document carries after the app went down while reading it.
inline constexpr const char* crashMarkText =
    "The app closed unexpectedly while reading this. It will be read again by itself.";

struct ImportJob {
    std::int64_t id = 0;
    std::string sha256;
    std::optional<std::int64_t> pageCount;
    std::int64_t attempts = 0;
    bool operator==(const ImportJob&) const = default;
};

struct ImportCounts {
    std::int64_t queued = 0;
    std::int64_t reading = 0;
    std::int64_t saved = 0;
    std::int64_t failed = 0;
    std::int64_t pages = 0;

    std::int64_t total() const { return queued + reading + saved + failed; }
    std::int64_t done() const { return saved + failed; }
    std::vector<std::int64_t> statusCounts() const { return {queued, reading, saved, failed}; }
    bool operator==(const ImportCounts&) const = default;
};

struct ImportFailure {
    std::int64_t id = 0;
    std::string name;
    std::string reason;
    bool saved = false;
    bool operator==(const ImportFailure&) const = default;
};

struct SavedDocument {
    std::int64_t id = 0;
    std::string name;
    std::string sha256;
    bool operator==(const SavedDocument&) const = default;
};

struct StoredProse {
    std::string name;
    std::string prose;
    double seconds = 0;
    bool operator==(const StoredProse&) const = default;
};

struct StoredPage {
    std::string name;
    std::int64_t page = 0;
    std::string source;
    double seconds = 0;
    std::string text;
    std::optional<std::string> elements;
    bool operator==(const StoredPage&) const = default;
};

// A document a paired phone sent in.
struct PhoneScan {
    std::int64_t documentID = 0;
    std::string scanID; // the phone's UUID of the scan
    CustodyClock::time_point at;
    bool operator==(const PhoneScan&) const = default;
};

// How a flag of a possible copy ended: "dismissed", "deleted" or "original deleted".
struct DuplicateReview {
    std::int64_t id = 0; // the flagged document
    std::optional<std::int64_t> ofID;
    std::string name;
    std::string ofName;
    std::string reason;
    std::string status;
    double resolvedAt = 0;
    bool operator==(const DuplicateReview&) const = default;
};

// Scores by classifier head, then by class name.
using PageClasses = std::map<std::string, std::map<std::string, double>>;

// Work of the document and card stores that this store calls at fixed points; the one who opens
// the library hands them to its store. Each runs on the connection of the transaction under way
// and must not call back into the store. Unset hooks do nothing (no kind derived, no copy flagged,
// card file names left as they are).
struct DocumentHooks {
    // After a page with classes is saved: sets documents.kind from the pages' classes.
    std::function<void(const SQLConnection&, std::int64_t documentID)> deriveDocumentKind;
    // When a document is finished: flags a likely copy, returning its "duplicate_flagged" event.
    std::function<std::optional<CustodyEvent>(const SQLConnection&, std::int64_t documentID)> flagDuplicate;
    // At every open: the file name of a stored card, none when the document has no stored card.
    std::function<std::optional<std::string>(const SQLConnection&, std::int64_t documentID, HandwritingFlags)>
        cardFileName;
};

class ImportStore {
public:
    using CustodyHeadCallback = std::function<void(const CustodyHead&)>;

    // Migrates the schema and recovers reading that an earlier run left unfinished.
    ImportStore(std::shared_ptr<LibraryDatabase> database, std::filesystem::path filesDirectory, SymmetricKey filesKey,
                CustodyHeadCallback onCustodyHead = {}, std::optional<ModelManifest> manifest = {},
                DocumentHooks hooks = {});
    ImportStore(const ImportStore&) = delete;
    ImportStore& operator=(const ImportStore&) = delete;

    // Marks the store closed, then closes the database once the running statement ends.
    void close();
    bool isClosed() const { return closed_.load(); }
    LibraryDatabase& database() const { return *database_; }
    const std::filesystem::path& filesDirectory() const { return filesDirectory_; }
    const SymmetricKey& filesKey() const { return filesKey_; }

    // Schema.
    static const std::vector<MigrationStep>& migrationSteps();
    static void migrate(const SQLConnection& connection, const std::vector<MigrationStep>& steps,
                        const DocumentHooks& hooks = {});
    static HandwritingFlags handwritingFlags(const SQLConnection& connection, std::int64_t documentID);

    // Sealed files.
    std::filesystem::path sealedFileURL(const std::string& sha256) const;
    std::vector<std::uint8_t> fileData(const std::string& stem) const;

    // The import queue.
    std::optional<ImportJob> claimNext();
    void release(std::int64_t documentID);
    void recordFailure(std::int64_t documentID, const std::string& error, bool final);
    void setPageCount(std::int64_t pageCount, std::int64_t documentID);
    std::set<std::int64_t> storedPageNumbers(std::int64_t documentID);
    void savePage(std::int64_t documentID, std::int64_t page, const std::string& text,
                  const std::optional<std::string>& tables, const std::optional<std::string>& elements,
                  const std::string& source, const std::optional<PageClasses>& classes, double seconds,
                  const std::optional<std::string>& note);
    void saveProse(const std::string& prose, std::int64_t documentID, double seconds);
    std::optional<std::string> prose(std::int64_t documentID);
    std::vector<std::string> pageTexts(std::int64_t documentID);
    std::vector<std::pair<std::optional<std::string>, std::string>> pageElements(std::int64_t documentID);
    bool mostlyTextLayer(std::int64_t documentID);
    void finishDocument(std::int64_t documentID);
    std::int64_t reprocessAll();
    ImportCounts counts();
    std::vector<std::int64_t> documentIDs(ImportStatus status);
    std::vector<StoredProse> storedProse();
    std::vector<SavedDocument> savedDocuments();
    std::vector<StoredPage> storedPages();

    // Pages read by a model, decoded, in page order; pages that do not decode are left out.
    std::vector<std::pair<std::int64_t, std::vector<PageElement>>> modelPageElements(std::int64_t documentID);
    // Stores a page's new elements and the text rebuilt from their lines; a missing page stays missing.
    void replacePageElements(const std::vector<PageElement>& elements, std::int64_t page, std::int64_t documentID);
    // Removes everything reading derived from the document's pages, in one transaction.
    void clearReading(std::int64_t documentID);

    // Recovery after a run that ended while reading; runs once while the store opens.
    void recoverOnOpen();

    // Bell notifications: posts one unless its source key is present; true when a row was added.
    bool notify(BellNotification::Kind kind, const std::string& title, const std::string& body,
                std::optional<std::int64_t> documentID, const std::optional<std::string>& source);
    std::int64_t unreadNotificationCount();
    // At most limit notifications, newest first.
    std::vector<BellNotification> notifications(std::int64_t limit);
    // Marks the unread notification with that id read, or every unread one when none is given.
    void markNotificationsRead(std::optional<std::int64_t> id);
    // Marks read the unread notifications of each key, and of the key followed by "@" and a suffix.
    void markNotificationsRead(const std::vector<std::string>& sources);
    // Moves a row to another key unless a row holds that key already.
    void renameNotificationSource(const std::string& from, const std::string& to);

    // The custody log.
    // body(connection) returns std::vector<CustodyEvent>, or Custodied<R> to hand back a result R.
    // Its changes and its events commit together; the new head then goes to onCustodyHead.
    template <class Body>
    auto custodyTransaction(Body&& body) {
        std::optional<CustodyHead> head;
        auto run = [&](const SQLConnection& connection) {
            auto outcome = body(connection);
            head = appendCustodyEvents(eventsOf(outcome), connection);
            return outcome;
        };
        auto outcome = database_->transaction(run, [&](const auto&) { reportHead(head); });
        if constexpr (!std::is_same_v<decltype(outcome), std::vector<CustodyEvent>>) return std::move(outcome.result);
    }
    void appendCustody(const std::vector<CustodyEvent>& events);
    std::optional<CustodyHead> custodyHead();
    std::vector<std::pair<std::string, std::optional<std::int64_t>>> custodyTypes();
    bool addDocument(const std::string& sha256, const std::string& name, std::int64_t bytes, const std::string& status,
                     const std::string& origin, const std::map<std::string, std::string>& data);
    // The body of addDocument, for a transaction the caller runs itself.
    static Custodied<bool> documentAddition(const SQLConnection& connection, const std::string& sha256,
                                            const std::string& name, std::int64_t bytes, const std::string& status,
                                            const std::string& origin, const std::map<std::string, std::string>& data);
    // The log's links, the log against this computer's record of its head (see CustodyCheck.h),
    // then its anchors and proofs; none when it holds, else the first problem. Reads under one hold of the lock; writes nothing.
    std::optional<std::string> verifyCustody(const std::optional<CustodyHead>& expected, bool requireHead);
    // The same; a problem is also posted once as a "custody" bell notification.
    std::optional<std::string> verifyCustodyAndNotify(const std::optional<CustodyHead>& expected, bool requireHead);
    // While held, committed custody transactions leave this computer's head record alone.
    void holdCustodyHead() { custodyHeld_.store(true); }
    void releaseCustodyHead() { custodyHeld_.store(false); }

    // Time-stamp anchors and OpenTimestamps proofs of the head. The network operations hold the
    // lock only to read the head or proofs and to store, never while a request is out.
    std::vector<CustodyAnchor> anchors(std::int64_t limit);
    std::optional<CustodyAnchor> anchor(std::int64_t covering);
    std::optional<CustodyAnchor> timestampNow(const std::string& authority,
                                              const TimestampTransport& send = CustodyTimestamp::post);
    std::vector<CustodyProof> proofs(std::int64_t limit);
    int stampBitcoin(const OpenTimestamps::Network& network = OpenTimestamps::defaultNetwork());
    int upgradeBitcoin(const OpenTimestamps::Network& network = OpenTimestamps::defaultNetwork());
    void recordProof(std::int64_t sequence, const std::vector<std::uint8_t>& headHash, const std::string& calendar,
                     const OpenTimestamps::Proof& proof, std::optional<std::int64_t> blockHeight, bool pending,
                     const std::optional<std::vector<std::uint8_t>>& blockHeader);
    bool anchoringDue(double now, double minimumInterval);
    // The first anchor or proof that no longer holds, on a connection the caller holds.
    // stampEvents: the log's time-stamp events (type, payload) in order, as the check read them.
    using StampEvents = std::vector<std::pair<std::string, std::string>>;
    static std::optional<std::string> verifyAnchors(const SQLConnection& connection, const StampEvents& stampEvents);
    static std::optional<std::string> verifyProofs(const SQLConnection& connection, const StampEvents& stampEvents);
    // Accepts the library's history as it stands on this computer; the problem that prevents it, if any.
    std::optional<std::string> acceptCustody(const std::optional<CustodyHead>& expected);

    // Custody exports. Each one that succeeds leaves one "exported" event with the SHA-256 of the
    // bytes written; one that fails leaves no event and no new file.
    using CustodyRender = std::function<std::string(const CustodyExport&)>;
    // The rows of one document (none: the whole log), rendered into the destination file.
    void exportCustody(std::optional<std::int64_t> documentID, const std::filesystem::path& destination,
                       const std::string& kind, const CustodyRender& render);
    // The whole history as a folder made inside `parent` that verifies without the app.
    CustodyHistoryExport exportCustodyHistory(const std::filesystem::path& parent);
    // The message id of the mail that brought the content, if any.
    std::optional<std::string> mailMessageID(const std::string& sha256);
    // The document's custody steps in sequence order, each with the models in force.
    std::vector<CustodyStep> custodySteps(std::int64_t documentID);

    // The document store.

    // Chunks and full-text search. Vectors are stored as half floats.
    void setVector(const std::vector<float>& vector, std::int64_t chunkID);
    // Empties every stored vector of another width; true when one was emptied. A width of 0 or
    // less, an embedder that gave no vector, changes nothing.
    bool clearVectors(std::int64_t dimension);
    std::vector<StoredChunk> documentChunks(std::int64_t documentID);
    // In the order of the ids given; an id twice gives its chunk twice.
    std::vector<StoredChunk> chunks(const std::vector<std::int64_t>& ids);
    std::string parentText(const StoredChunk& chunk);
    std::vector<std::string> documentPieces(std::int64_t documentID);
    std::string documentText(std::int64_t documentID);
    std::map<std::int64_t, std::string> documentNames(const std::set<std::int64_t>& ids);
    std::vector<StoredVector> allVectors();
    // Chunk ids and the texts to embed for them, each after the embedder's document prefix.
    std::vector<std::pair<std::int64_t, std::string>> chunksWithoutVectors(const std::string& documentPrefix);
    // Chunk count, chunks with a vector, highest chunk id and the sum of document ids.
    std::vector<std::int64_t> chunkStats();
    // Chunk ids best first; each term is searched as plain words, whatever it holds.
    std::vector<std::int64_t> searchChunks(const std::vector<std::string>& terms, std::int64_t limit,
                                           const std::optional<std::set<std::int64_t>>& documents = std::nullopt);
    // The position among the document's pages of the page that holds the quote.
    std::optional<std::int64_t> page(const std::string& quote, std::int64_t documentID);

    // Library rows, with a search: matching rows in relevance order.
    std::vector<LibraryRow> libraryRows(const std::string& search = "");
    std::optional<ImportStatus> status(std::int64_t documentID);
    std::optional<DocumentDetail> documentDetail(std::int64_t documentID);

    // The index write: chunks, vectors, card and page note of a read document, in one transaction.
    void saveIndex(const DocumentCard& card, const std::vector<Chunk>& chunks,
                   const std::vector<std::vector<float>>& vectors, const std::optional<std::string>& note,
                   std::int64_t documentID, double seconds);

    // Step parts.
    std::map<std::int64_t, ProseResult> stepParts(std::int64_t documentID, const std::string& step);
    void saveStepPart(std::int64_t ord, std::int64_t documentID, const std::string& step, const std::string& body,
                      double seconds);

    // Stored cards.
    std::optional<DocumentCard> card(std::int64_t documentID);
    static std::vector<StoredCard> storedCards(const SQLConnection& connection, const std::string& clause,
                                               const std::vector<SQLValue>& values);
    std::vector<StoredCard> storedCards();
    std::map<std::int64_t, DocumentCard> cardsByDocument();
    // Every line of every saved document in the home currency, grouped per document.
    std::vector<StoredCard> transactionListing();
    std::set<std::int64_t> billDocumentIDs();
    std::set<std::string> accountHolders();
    bool hasCardWithoutEarlierPart(std::int64_t documentID);
    // Queues saved documents of these card types again ("" for no card; none for all).
    std::vector<std::int64_t> requeueDocuments(const std::optional<std::set<std::string>>& types);
    static void writeCard(const SQLConnection& connection, const DocumentCard& card, std::int64_t documentID,
                          double seconds);
    // A card line from eight columns starting at `at`: date, merchant, cents, kind, post date,
    // reference, type, balance.
    static CardTransaction transactionOf(const SQLRow& row, std::size_t at);

    // Figure re-checks and first saved dates (seconds since 1970).
    bool figuresChecked(std::int64_t documentID);
    void markFiguresLeftOut(std::int64_t documentID);
    // Cards looked at and cards changed.
    std::pair<std::int64_t, std::int64_t> recheckFigures();
    static bool recheckCard(const SQLConnection& connection, std::int64_t documentID);
    static void writeCheckedFigures(const SQLConnection& connection, const DocumentCard& checked,
                                    const StoredCard& stored, std::int64_t documentID);
    static void rewriteSummaryChunk(const SQLConnection& connection, const std::string& summary,
                                    std::int64_t documentID);
    std::map<std::int64_t, double> savedDocumentTimes();
    std::map<std::int64_t, double> firstSavedDates();

    // Due-event states follow their card's day.
    static std::optional<std::string> eventDate(const SQLConnection& connection, std::int64_t documentID);
    // A negative id is a manual event's id negated.
    static void carryEventStates(const SQLConnection& connection, std::int64_t fromID, const std::string& fromDate,
                                 std::int64_t toID, const std::string& toDate, bool completedOnly);

    // Entity names and decisions (newest first).
    std::vector<EntityDecision> entityDecisions();
    void recordEntityDecision(const EntityDecision& decision);
    void recordEntityDecisions(const std::vector<EntityDecision>& decisions);
    void removeEntityDecision(const std::string& a, const std::string& b);
    EntityResolver entityResolver();
    void saveOrganizationName(const std::string& name, const std::vector<std::string>& keys);
    std::vector<std::string> merchantNames();

    // People and organisations; none as people means the reading ended without a result.
    void savePeople(const std::optional<DocumentPeople>& people, std::int64_t documentID);
    std::vector<GraphEntity> entityGraph();
    std::vector<GraphRelation> entityRelations();
    void renameEntity(std::int64_t entityID, const std::string& name);
    void setEntityConfirmed(std::int64_t entityID, bool confirmed);
    void hideEntity(std::int64_t entityID);
    std::vector<std::int64_t> documentsWaitingForPeople(std::int64_t limit);
    std::int64_t peopleWaitingCount();
    void setPeopleReading(std::int64_t documentID, bool started);
    void requeueEmptyPeopleReads();

    // Phone scans, upload notes, page notes and bank-line coverage.
    std::vector<PhoneScan> phoneScans(const std::string& pin, CustodyClock::time_point since);
    std::optional<std::string> uploadNote(std::int64_t documentID);
    std::vector<std::string> pageNoteLines(std::int64_t documentID);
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

    // The money and due-event store.

    // Due-event states, read together from both tables; a plain write is one statement.
    std::map<EventKey, EventState> eventStates();
    void writeEventState(const EventState& state, const EventKey& key);
    // With a custody type, a document event's write and its custody event commit together.
    void saveEventState(const EventState& state, const EventKey& key, const std::optional<std::string>& custodyType);
    // A bill's event marked paid or unpaid by hand, with "bill_marked_paid" or "bill_marked_unpaid".
    void markBillPaid(bool paid, std::int64_t documentID, const std::string& dueDate);
    void writeBillMark(std::int64_t documentID, const std::string& dueDate, bool paid,
                       const std::optional<EventPayment>& payment);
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
    std::int64_t matchBillPayments(const std::vector<EventCandidate>& candidates);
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

    // Typed bank accounts that a statement's account duplicates; a join folds the statement's
    // account into the typed one, or refuses a suggestion that no longer holds.
    std::vector<JoinSuggestion> joinSuggestions();
    void join(const JoinSuggestion& suggestion);

    // Account merges (one level deep) and anomaly dismissals.
    std::map<std::string, std::string> accountMerges();
    void mergeAccounts(const std::vector<std::string>& accounts, const std::string& target);
    void unmergeAccounts(const std::string& target);
    std::set<std::string> dismissedAnomalyKeys();
    void setAnomalyDismissed(const std::string& key, bool dismissed);

    // Document edits and reading again.
    static void refreshFileName(const SQLConnection& connection, std::int64_t documentID);
    void setDocumentDate(std::int64_t documentID, const std::optional<std::string>& date, bool keep);
    bool hasUserDate(std::int64_t documentID);
    static std::optional<std::string> userDate(const SQLConnection& connection, std::int64_t documentID);
    static std::vector<std::string> visibleChecks(const std::optional<DocumentCard>& card, bool figuresLeftOut,
                                                  const std::optional<std::string>& dismissed);
    void dismissChecks(std::int64_t documentID);
    void setDismissedChecks(std::int64_t documentID, const std::optional<std::string>& dismissed);
    void dismissNotes(std::int64_t documentID);
    void setItemCategory(const std::optional<std::string>& name, std::int64_t documentID, std::int64_t line);
    void readAgain(std::int64_t documentID);

    // Page notes, document kind and card corrections.
    static void setPageNote(const SQLConnection& connection, const std::optional<std::string>& note,
                            std::int64_t documentID);
    std::optional<std::string> documentKind(std::int64_t documentID);
    static void updateDocumentKind(const SQLConnection& connection, std::int64_t documentID);
    void correctCard(CardField field, const SQLValue& value, std::int64_t documentID);
    void useReadValue(CardField field, std::int64_t documentID);
    std::map<CardField, SQLValue> readValues(std::int64_t documentID);
    static void applyCorrections(const SQLConnection& connection, DocumentCard& card, std::int64_t documentID);
    static std::vector<CustodyEvent> carryCorrections(const SQLConnection& connection, std::int64_t from,
                                                      std::int64_t to);

    // Duplicate reviews and deletion.
    std::vector<DuplicateReview> duplicateReviews();
    void keepDuplicate(std::int64_t documentID);
    bool undoKeepDuplicate(std::int64_t documentID);
    // Deletes the document with its copies re-pointed, then its stored files.
    void deleteDocument(std::int64_t documentID);
    static void recordDuplicateReview(const SQLConnection& connection, std::int64_t documentID,
                                      const std::string& status);
    static std::vector<CustodyEvent> repointCopies(const SQLConnection& connection, std::int64_t deleted,
                                                   const std::string& sha256);
    // The oldest copy of a deleted original, after it took the original's place, with the events.
    static std::optional<std::pair<std::int64_t, std::vector<CustodyEvent>>>
    promoteSurvivor(const SQLConnection& connection, std::int64_t deleted, const std::string& sha256);
    // Removes the content's sealed file unless a row holds it; the caller holds lockContent.
    bool removeUnheldFile(const std::string& sha256) noexcept;

    // Copy detection and mail origins.
    bool recordMailOrigin(const std::string& sha256, const std::string& messageID, const std::string& attachment,
                          bool message);
    static std::optional<CustodyEvent> flagCopy(const SQLConnection& connection, std::int64_t documentID);
    // The text hash and the statement fingerprint, stored.
    static std::pair<std::optional<std::string>, std::optional<std::string>>
    storeCopyKeys(const SQLConnection& connection, std::int64_t documentID);
    // The other document and the reason.
    static std::optional<std::pair<std::int64_t, std::string>> findCopy(const SQLConnection& connection,
                                                                        std::int64_t documentID,
                                                                        const std::optional<std::string>& textHash,
                                                                        const std::optional<std::string>& fingerprint);
    static std::optional<std::int64_t> scanCopy(const SQLConnection& connection, std::int64_t documentID);
    static std::optional<std::int64_t> copyRoot(const SQLConnection& connection, std::int64_t found,
                                                std::int64_t checked);
    // Flags cleared and documents flagged again.
    std::pair<std::int64_t, std::int64_t> refreshDuplicates();
    static std::vector<std::pair<std::int64_t, std::int64_t>> clearRetiredFlags(const SQLConnection& connection);
    static std::optional<std::string> statementFingerprint(const SQLConnection& connection, std::int64_t documentID);
    static std::string copyText(const SQLConnection& connection, std::int64_t documentID);
    static std::vector<std::string> copyWords(const SQLConnection& connection, std::int64_t documentID);
    static std::string merchantKey(std::string_view text);

    // Reading progress and the failed imports.
    std::vector<ReadingProgress> readingProgress();
    // Pages stored and pages in all of the queued and reading documents.
    std::pair<std::int64_t, std::int64_t> queuePageTotals();
    void releaseReading();
    std::int64_t retryFailed();
    std::vector<ImportFailure> failures(std::int64_t limit);
    void removeFailed(std::int64_t documentID);
    std::vector<std::int64_t> queuedNeverSavedIDs();

    // Notebooks: their sources (at most Notebook::maxSources) and the items made with them.
    std::vector<Notebook> notebooks();
    std::int64_t createNotebook(const std::string& name);
    void renameNotebook(std::int64_t notebookID, const std::string& name);
    void deleteNotebook(std::int64_t notebookID);
    void touchNotebook(std::int64_t notebookID);
    std::vector<NotebookSource> notebookSources(std::int64_t notebookID);
    // The number of documents left out for lack of room.
    std::int64_t addNotebookSources(const std::vector<std::int64_t>& documentIDs, std::int64_t notebookID);
    void setNotebookSource(std::int64_t documentID, bool enabled, std::int64_t notebookID);
    void removeNotebookSource(std::int64_t documentID, std::int64_t notebookID);
    // The notebooks that hold every one of the documents.
    std::set<std::int64_t> notebooksHolding(const std::set<std::int64_t>& documentIDs);
    std::vector<NotebookItem> notebookItems(std::int64_t notebookID);
    std::int64_t addNotebookItem(NotebookItem::Kind kind, const std::string& title, const std::string& content,
                                 const std::vector<SourceRead>& reading, std::int64_t notebookID);
    void renameNotebookItem(std::int64_t itemID, const std::string& title);
    void deleteNotebookItem(std::int64_t itemID);
    std::map<std::int64_t, std::string> cardSummaries(const std::set<std::int64_t>& documentIDs);
    // SHA-256 of the notebook's sources and their documents' change times, as hexadecimal.
    static std::string sourcesFingerprint(const SQLConnection& connection, std::int64_t notebookID);

    // Chat memories and the running summaries of chats.
    std::vector<Memory> memories();
    void addMemory(const std::string& text);
    void updateMemory(std::int64_t memoryID, const std::string& text);
    void deleteMemory(std::int64_t memoryID);
    std::optional<std::string> chatSummary(std::int64_t chatID);
    void setChatSummary(const std::string& summary, std::int64_t chatID);

    // Todos and projects. A todo id is never given out twice.
    std::vector<Todo> todos();
    std::int64_t addTodo(const std::string& title, std::optional<std::int64_t> projectID, Todo::Priority priority,
                         const std::optional<std::string>& dueDate, const std::string& detail);
    void updateTodo(const Todo& todo);
    // Deletes the todo with its reminders in the bell.
    void deleteTodo(std::int64_t todoID);
    std::vector<TodoProject> todoProjects();
    std::int64_t createTodoProject(const std::string& name);
    void deleteTodoProject(std::int64_t projectID);

    // Mail rules, in the order they are tried, and mailboxes with their read positions.
    std::vector<MailRule> mailRules();
    std::int64_t addMailRule(MailRule::Kind kind, const std::string& pattern, MailRule::Action action);
    void updateMailRule(std::int64_t ruleID, MailRule::Kind kind, const std::string& pattern, MailRule::Action action);
    void setMailRuleEnabled(std::int64_t ruleID, bool enabled);
    void deleteMailRule(std::int64_t ruleID);
    // Moves the rule at one list position to another; positions outside the list change nothing.
    void moveMailRule(std::int64_t from, std::int64_t to);
    std::vector<MailSource> mailSources();
    std::int64_t addMailSource(const std::string& host, std::int64_t port, const std::string& username,
                               const std::string& mailbox, const std::optional<std::string>& since);
    // Another folder, or a rescan, reads the mailbox again from its date.
    void updateMailSource(std::int64_t sourceID, const std::string& mailbox, const std::optional<std::string>& since,
                          bool rescan);
    void recordMailSync(std::int64_t sourceID, std::int64_t uidValidity, std::int64_t lastUID);
    void recordMailError(std::int64_t sourceID, const std::string& message);
    void deleteMailSource(std::int64_t sourceID);
    // A file of that message under that name (letter case aside) whose document is in the library.
    bool hasMailAttachment(const std::string& messageID, const std::string& attachment);

    // Due events entered by hand.
    std::vector<ManualEvent> manualEvents();
    std::int64_t addManualEvent(const ManualEvent& event);
    // A new day takes the event's states along.
    void updateManualEvent(const ManualEvent& event);
    void deleteManualEvent(std::int64_t eventID);

    // Web-agent recipes, one per host, and the hosts the agent may visit.
    void saveRecipe(const AgentRecipe& recipe);
    void deleteRecipe(const std::string& host);
    std::optional<AgentRecipe> recipe(const std::string& host);
    std::vector<AgentRecipe> fetchRecipes();
    std::vector<std::string> fetchHosts();
    void removeHost(const std::string& host);
    void approveHosts(const std::vector<std::string>& hosts);

    // Statement-fetch sites, their runs and the runs' steps.
    std::vector<TriggerSite> triggerSites();
    std::int64_t addTriggerSite(TriggerSite::Source source, const std::string& title, const std::string& detail,
                                const std::string& url, std::optional<std::int64_t> day, std::optional<double> created);
    void dismissTriggerSite(std::int64_t siteID);
    void restoreTriggerSite(std::int64_t siteID);
    std::int64_t startTriggerRun(std::optional<std::int64_t> siteID, const std::string& title);
    void addTriggerStep(const TriggerStep& step, std::int64_t runID);
    std::vector<TriggerRun> triggerRuns(std::optional<std::int64_t> siteID, std::int64_t limit);
    std::vector<TriggerDownload> triggerDownloads();
    std::optional<std::pair<std::int64_t, ImportStatus>> documentStatus(const std::string& sha256);
    void deleteTriggerRun(std::int64_t runID);
    void clearTriggerHistory();

    // The watched folder and the files already seen in it (by name and modification time).
    std::optional<std::pair<std::string, SQLBlob>> watchFolder();
    void setWatchFolder(const std::string& path, const SQLBlob& bookmark, bool keepSeen);
    void clearWatchFolder();
    std::vector<WatchedFile> unseenFiles(const std::vector<WatchedFile>& files);
    void markSeen(const std::vector<WatchedFile>& files);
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
    // Parses before taking the lock; inserts the lines the account lacks, in one custody transaction.
    BankImportResult importBankCSV(const std::string& text, const BankCSVMapping& mapping, std::int64_t accountID,
                                   const std::optional<std::string>& sha256 = std::nullopt);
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

    // The import pipeline: the pictures of text-layer pages (each page's picture elements, in
    // page order) and their descriptions written into the page's elements and, tagged, its text.
    std::vector<std::pair<std::int64_t, std::vector<PageElement>>> textLayerPictures(std::int64_t documentID);
    void addPictureDescriptions(const std::vector<PageElement>& pictures, const std::vector<std::string>& texts,
                                std::int64_t page, std::int64_t documentID);
    // One kept piece of the card read (part 0 the first read); a failed write is dropped, and
    // the piece is read again on the next try.
    void keepCardPart(const std::string& body, std::int64_t ord, std::int64_t documentID) noexcept;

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

    // Conversations: the library's or a notebook's chats (none bound to an item), newest first,
    // and their turns in saving order. A turn without a chat starts one titled by its question.
    std::optional<std::int64_t> chatID(std::int64_t itemID);
    std::vector<ChatSummary> chats(std::optional<std::int64_t> notebookID);
    std::vector<ChatTurn> turns(std::int64_t chatID);
    std::int64_t saveTurn(const std::string& question, const Answer& answer, std::optional<std::int64_t> chat,
                          std::optional<std::int64_t> notebookID, std::optional<std::int64_t> itemID, bool searched);
    void renameChat(std::int64_t chatID, const std::string& title);
    void deleteChat(std::int64_t chatID);

    // Bank file import: a new bank or card account named after the typed name (numbered when the
    // name is taken), with the next free code of its range.
    std::int64_t addFundingAccount(const std::string& name, bool card);

    // One page of the journal, newest first: entries another entry reverses (true), those none
    // reverses (false) or all, with the count of the matching entries and of all entries.
    JournalPage journalPage(std::optional<bool> reversed, std::int64_t limit, std::int64_t offset);

private:
    bool markPaidByLine(const EventCandidate& candidate, const EventPayment& payment);
    // The same with the run's coverage, read once for the whole run; none reads it.
    std::vector<PaymentLine> paymentLines(bool includingUnsaved, const std::vector<CoveredLine>& covered);
    std::int64_t releaseGonePayments(const std::map<EventKey, EventState>& states,
                                     const std::vector<CoveredLine>* covered);
    std::set<EventKey> markBillsPaidByCoverage(const std::vector<EventCandidate>& candidates, PaymentLinePool& lines,
                                               const std::vector<CoveredLine>* covered);
    std::set<std::int64_t> idSet(const std::string& sql);
    static void applyCategory(const SQLConnection& connection, const CategoryChoice& choice);
    static std::string libraryRowStatement(const std::string& tail);
    static std::optional<LibraryRow> libraryRow(const SQLRow& row);
    std::vector<LibraryRow> searchedRows(const std::vector<LibraryRow>& rows, const std::string& query);
    static std::vector<std::string> checkSentences(const std::optional<DocumentCard>& card, bool figuresLeftOut);
    static void correctionFollowUps(const SQLConnection& connection, CardField field, std::int64_t documentID,
                                    const SQLValue& current, const SQLValue& value,
                                    const std::optional<std::string>& oldEvent);
    void removeStoredFiles(const std::string& sha256) noexcept;
    // Sealed files no row holds, and partial files, that an interrupted run left behind.
    void removeOrphanFiles();

    static const std::vector<CustodyEvent>& eventsOf(const std::vector<CustodyEvent>& events) { return events; }
    template <class R>
    static const std::vector<CustodyEvent>& eventsOf(const Custodied<R>& outcome) {
        return outcome.events;
    }
    void reportHead(const std::optional<CustodyHead>& head) const noexcept;
    // The files of a history export; how many rows each wrote.
    std::int64_t writeAnchorFiles(const std::filesystem::path& folder);
    std::int64_t writeProofFiles(const std::filesystem::path& folder);
    std::optional<CustodyEvent> modelsEvent(const SQLConnection& connection) const;

    std::filesystem::path filesDirectory_;
    SymmetricKey filesKey_;
    CustodyHeadCallback onCustodyHead_;
    std::shared_ptr<LibraryDatabase> database_;
    std::optional<ModelManifest> manifest_;
    const DocumentHooks hooks_;
    std::atomic<bool> custodyHeld_{false};
    std::atomic<bool> closed_{false};
};

} // namespace qor
