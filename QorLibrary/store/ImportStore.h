#pragma once

// The one store object of an opened library: the database, the sealed files, the custody log and
// the import queue kept in `documents`. Its tables are kept by families, each with its own header;
// a file includes the families it uses.

#include "database/Schema.h"
#include "store/core/StoreCore.h"

#include <memory>
#include <optional>
#include <vector>

namespace qor {

class BankLineStore;
class BillPaymentStore;
class BookRecordStore;
class CardStore;
class CashFlowStore;
class CategoryStore;
class ChartOfAccountsStore;
class ChatStore;
class ChunkStore;
class CopyStore;
class CorrectionStore;
class CoverageStore;
class CustodyAnchorStore;
class CustodyExportStore;
class CustodyStore;
class DocumentEditStore;
class DocumentStore;
class DueEventStore;
class DuplicateStore;
class EntityNameStore;
class FigureRecheckStore;
class FixedAssetStore;
class FlaggedDocumentStore;
class JournalStore;
class LedgerReportStore;
class LibraryRowStore;
class ManualEventStore;
class MailStore;
class NotebookStore;
class NotificationStore;
class PageStore;
class PaperTrailStore;
class PeopleStore;
class PostingStore;
class RecipeStore;
class ReconciliationStore;
class RecurringEntryStore;
class TodoStore;
class TriggerSiteStore;
class WatchFolderStore;

class ImportStore : public StoreCore {
public:
    // Migrates the schema and recovers reading that an earlier run left unfinished.
    ImportStore(std::shared_ptr<LibraryDatabase> database, std::filesystem::path filesDirectory,
                const SymmetricKey& filesKey, CustodyHeadCallback onCustodyHead = {},
                std::optional<ModelManifest> manifest = {}, DocumentHooks hooks = {});
    ~ImportStore();

    // Schema.
    static const std::vector<MigrationStep>& migrationSteps();
    static void migrate(const SQLConnection& connection, const std::vector<MigrationStep>& steps,
                        const DocumentHooks& hooks = {});

    // Documents, the import queue with their pages and prose, reading progress and failed imports.
    DocumentStore& documents() const { return *documents_; }
    // Library rows, their word search and one document's detail.
    LibraryRowStore& rows() const { return *rows_; }
    // Stored page elements, the parts of a reading step and the pipeline's picture rows.
    PageStore& pages() const { return *pages_; }
    // The person's edits of a document: its date, dismissed checks and notes, item categories, reading again.
    DocumentEditStore& edits() const { return *edits_; }
    // Page notes, the document kind and corrections of card fields.
    CorrectionStore& corrections() const { return *corrections_; }
    // Copy detection and mail origins.
    CopyStore& copies() const { return *copies_; }
    // Duplicate reviews, deleting a document and the sealed files no row holds.
    DuplicateStore& duplicates() const { return *duplicates_; }
    // Phone scans, upload notes and page notes.
    PaperTrailStore& paperTrail() const { return *paperTrail_; }
    // The saved documents the import list points out: badly read pages and open figure checks.
    FlaggedDocumentStore& flagged() const { return *flagged_; }
    // Stored cards.
    CardStore& cards() const { return *cards_; }
    // Issuer and merchant names: the person's decisions, the resolver and confirmed names.
    EntityNameStore& entityNames() const { return *entityNames_; }
    // The people, organisations and places documents name, and the people pass's reading state.
    PeopleStore& people() const { return *people_; }
    // The figure re-check of cards stored before the figure check, and which cards have had it.
    FigureRecheckStore& figureRechecks() const { return *figureRechecks_; }
    // Chunks, vectors and full-text search; the index write.
    ChunkStore& chunks() const { return *chunks_; }
    // The chart of accounts, the category map, new funding accounts and account joins.
    ChartOfAccountsStore& chart() const { return *chart_; }
    // The journal: entries, manual posting and reversal, its pages, its CSV and its history check.
    JournalStore& journal() const { return *journal_; }
    // Bank lines: listing, importing a bank file and deleting lines.
    BankLineStore& bankLines() const { return *bankLines_; }
    // The posting run that brings the books in line with the library's money movements.
    PostingStore& posting() const { return *posting_; }
    // Account balances, the trial balance, the balance sheet and profit and loss.
    LedgerReportStore& ledgerReports() const { return *ledgerReports_; }
    // The fixed-asset register with the purchase, depreciation and disposal entries of each asset.
    FixedAssetStore& assets() const { return *assets_; }
    // Templates of journal entries that fall due on a schedule, and the posting of their runs.
    RecurringEntryStore& recurring() const { return *recurring_; }
    // Reconciliations of an account against its statements and the journal lines they tick.
    ReconciliationStore& reconciling() const { return *reconciling_; }
    // The records beside the journal: saved reports, vendors, classes and transaction links.
    BookRecordStore& bookRecords() const { return *bookRecords_; }
    // Statement coverage of bank lines and a document's bank-line coverage.
    CoverageStore& coverage() const { return *coverage_; }
    // Due-event states, the hand marking of bills and moving a repeating series.
    DueEventStore& dueEvents() const { return *dueEvents_; }
    // Payments seen in the library and the bills they settled.
    BillPaymentStore& billPayments() const { return *billPayments_; }
    // Categories, merchant rules, budgets, account merges and dismissed anomalies.
    CategoryStore& categories() const { return *categories_; }
    // The cash flow statement and the financial ratios.
    CashFlowStore& cashFlow() const { return *cashFlow_; }
    // The bell's notifications.
    NotificationStore& bell() const { return *bell_; }
    // Notebooks, their sources and the items made with them.
    NotebookStore& notebooks() const { return *notebooks_; }
    // To-dos and their projects.
    TodoStore& todos() const { return *todos_; }
    // The mail intake's rules and mailboxes.
    MailStore& mail() const { return *mail_; }
    // Due events entered by hand.
    ManualEventStore& manualEvents() const { return *manualEvents_; }
    // Web-agent recipes and the hosts the agent may visit.
    RecipeStore& recipes() const { return *recipes_; }
    // Statement-fetch sites, their runs and the runs' steps.
    TriggerSiteStore& triggers() const { return *triggers_; }
    // The watched folder and the files already seen in it.
    WatchFolderStore& watched() const { return *watched_; }
    // The custody log's reads, its checks and a document's custody steps.
    CustodyStore& custody() const { return *custody_; }
    // The custody log's time-stamp anchors and Bitcoin proofs.
    CustodyAnchorStore& custodyAnchors() const { return *custodyAnchors_; }
    // Exports of the custody log: a document's rows or the whole history.
    CustodyExportStore& custodyExports() const { return *custodyExports_; }
    // Conversations, memories and chat summaries.
    ChatStore& chats() const { return *chats_; }

private:
    // Recovery after a run that ended while reading; runs once while the store opens.
    void recoverOnOpen();

    // In the order they are made: each family only calls those made before it.
    std::unique_ptr<CardStore> cards_;
    std::unique_ptr<EntityNameStore> entityNames_;
    std::unique_ptr<PeopleStore> people_;
    std::unique_ptr<FigureRecheckStore> figureRechecks_;
    std::unique_ptr<NotificationStore> bell_;
    std::unique_ptr<NotebookStore> notebooks_;
    std::unique_ptr<TodoStore> todos_;
    std::unique_ptr<MailStore> mail_;
    std::unique_ptr<ManualEventStore> manualEvents_;
    std::unique_ptr<RecipeStore> recipes_;
    std::unique_ptr<TriggerSiteStore> triggers_;
    std::unique_ptr<ChatStore> chats_;
    std::unique_ptr<WatchFolderStore> watched_;
    std::unique_ptr<CustodyStore> custody_;
    std::unique_ptr<CustodyAnchorStore> custodyAnchors_;
    std::unique_ptr<CustodyExportStore> custodyExports_;
    std::unique_ptr<CoverageStore> coverage_;
    std::unique_ptr<DueEventStore> dueEvents_;
    std::unique_ptr<BillPaymentStore> billPayments_;
    std::unique_ptr<CategoryStore> categories_;
    std::unique_ptr<CashFlowStore> cashFlow_;
    std::unique_ptr<PaperTrailStore> paperTrail_;
    std::unique_ptr<CorrectionStore> corrections_;
    std::unique_ptr<DocumentEditStore> edits_;
    std::unique_ptr<CopyStore> copies_;
    std::unique_ptr<DuplicateStore> duplicates_;
    std::unique_ptr<PageStore> pages_;
    std::unique_ptr<DocumentStore> documents_;
    std::unique_ptr<LibraryRowStore> rows_;
    std::unique_ptr<FlaggedDocumentStore> flagged_;
    std::unique_ptr<ChunkStore> chunks_;
    std::unique_ptr<ChartOfAccountsStore> chart_;
    std::unique_ptr<JournalStore> journal_;
    std::unique_ptr<BankLineStore> bankLines_;
    std::unique_ptr<PostingStore> posting_;
    std::unique_ptr<LedgerReportStore> ledgerReports_;
    std::unique_ptr<FixedAssetStore> assets_;
    std::unique_ptr<RecurringEntryStore> recurring_;
    std::unique_ptr<ReconciliationStore> reconciling_;
    std::unique_ptr<BookRecordStore> bookRecords_;
};

} // namespace qor
