/*
 * Makes the store of an opened library ready for use: it builds the table families, brings the
 * schema up to date and then puts rows that an interrupted run left half done back into a state
 * from which work can go on. The families share this one object, which each receives as its core,
 * and some also receive families made earlier. The order is fixed: families first, then the
 * migration, then the recovery, which already calls a family and reads columns of the current
 * schema.
 */
#include "store/ImportStore.h"

#include "store/books/BookRecordStore.h"
#include "store/books/BankLineStore.h"
#include "store/books/ChartOfAccountsStore.h"
#include "store/books/JournalStore.h"
#include "store/books/LedgerReportStore.h"
#include "store/books/PostingStore.h"
#include "store/books/FixedAssetStore.h"
#include "store/books/ReconciliationStore.h"
#include "store/books/RecurringEntryStore.h"
#include "store/cards/CardStore.h"
#include "store/cards/EntityNameStore.h"
#include "store/cards/PeopleStore.h"
#include "store/cards/FigureRecheckStore.h"
#include "store/records/ChatStore.h"
#include "store/chunks/ChunkStore.h"
#include "store/custody/CustodyAnchorStore.h"
#include "store/custody/CustodyExportStore.h"
#include "store/custody/CustodyStore.h"
#include "store/documents/CopyStore.h"
#include "store/documents/CorrectionStore.h"
#include "store/documents/DocumentEditStore.h"
#include "store/documents/DocumentStore.h"
#include "store/documents/DuplicateStore.h"
#include "store/documents/LibraryRowStore.h"
#include "store/documents/PageStore.h"
#include "store/documents/PaperTrailStore.h"
#include "store/documents/FlaggedDocumentStore.h"
#include "store/money/BillPaymentStore.h"
#include "store/money/CashFlowStore.h"
#include "store/money/CategoryStore.h"
#include "store/money/CoverageStore.h"
#include "store/money/DueEventStore.h"
#include "store/records/MailStore.h"
#include "store/records/ManualEventStore.h"
#include "store/records/NotebookStore.h"
#include "store/records/NotificationStore.h"
#include "store/records/RecipeStore.h"
#include "store/records/TodoStore.h"
#include "store/records/TriggerSiteStore.h"
#include "store/records/WatchFolderStore.h"

namespace qor {

// The families are made before the schema is migrated, so a family's constructor can't count on
// tables or columns that a pending step has yet to add. Each argument that dereferences another
// family needs that one made on an earlier line, since its pointer is still null until then.
ImportStore::ImportStore(std::shared_ptr<LibraryDatabase> database, std::filesystem::path filesDirectory,
                         const SymmetricKey& filesKey, CustodyHeadCallback onCustodyHead,
                         std::optional<ModelManifest> manifest, DocumentHooks hooks)
    : StoreCore(std::move(database), std::move(filesDirectory), filesKey, std::move(onCustodyHead), std::move(manifest),
                std::move(hooks)) {
    cards_ = std::make_unique<CardStore>(*this);
    entityNames_ = std::make_unique<EntityNameStore>(*this);
    people_ = std::make_unique<PeopleStore>(*this);
    figureRechecks_ = std::make_unique<FigureRecheckStore>(*this);
    bell_ = std::make_unique<NotificationStore>(*this);
    notebooks_ = std::make_unique<NotebookStore>(*this);
    todos_ = std::make_unique<TodoStore>(*this);
    mail_ = std::make_unique<MailStore>(*this);
    manualEvents_ = std::make_unique<ManualEventStore>(*this);
    recipes_ = std::make_unique<RecipeStore>(*this);
    triggers_ = std::make_unique<TriggerSiteStore>(*this);
    chats_ = std::make_unique<ChatStore>(*this);
    watched_ = std::make_unique<WatchFolderStore>(*this);
    // The bell's store has to exist by now, and the custody store has to exist before its anchors
    // on the next line.
    custody_ = std::make_unique<CustodyStore>(*this, *bell_);
    custodyAnchors_ = std::make_unique<CustodyAnchorStore>(*this, *custody_);
    custodyExports_ = std::make_unique<CustodyExportStore>(*this);
    coverage_ = std::make_unique<CoverageStore>(*this);
    // A chain of three: coverage is handed to the due events, and both are handed to the bill
    // payments.
    dueEvents_ = std::make_unique<DueEventStore>(*this, *coverage_);
    billPayments_ = std::make_unique<BillPaymentStore>(*this, *coverage_, *dueEvents_);
    categories_ = std::make_unique<CategoryStore>(*this);
    cashFlow_ = std::make_unique<CashFlowStore>(*this);
    paperTrail_ = std::make_unique<PaperTrailStore>(*this);
    corrections_ = std::make_unique<CorrectionStore>(*this);
    edits_ = std::make_unique<DocumentEditStore>(*this, *cards_, *figureRechecks_, *paperTrail_);
    copies_ = std::make_unique<CopyStore>(*this);
    duplicates_ = std::make_unique<DuplicateStore>(*this);
    pages_ = std::make_unique<PageStore>(*this);
    documents_ = std::make_unique<DocumentStore>(*this, *bell_, *duplicates_);
    // Takes the most families of all, so it can move up only as far as the line after the
    // documents' store.
    rows_ = std::make_unique<LibraryRowStore>(*this, *cards_, *coverage_, *documents_, *corrections_, *paperTrail_);
    flagged_ = std::make_unique<FlaggedDocumentStore>(*this, *cards_);
    chunks_ = std::make_unique<ChunkStore>(*this, *documents_);
    chart_ = std::make_unique<ChartOfAccountsStore>(*this);
    journal_ = std::make_unique<JournalStore>(*this, *chart_);
    bankLines_ = std::make_unique<BankLineStore>(*this);
    posting_ = std::make_unique<PostingStore>(*this);
    ledgerReports_ = std::make_unique<LedgerReportStore>(*this);
    assets_ = std::make_unique<FixedAssetStore>(*this);
    recurring_ = std::make_unique<RecurringEntryStore>(*this);
    reconciling_ = std::make_unique<ReconciliationStore>(*this);
    bookRecords_ = std::make_unique<BookRecordStore>(*this);
    const auto& steps = migrationSteps();
    // The steps, the new version number and the renamed card files go through one transaction. The
    // calls are qualified because the constructor's parameters `database` and `hooks` hide the
    // members of the same name, and both parameters were already moved from.
    StoreCore::database().transaction(
        [&](const SQLConnection& connection) { migrate(connection, steps, StoreCore::hooks()); });
    // Comes after the migration, since its statements name columns such as `attempts` and
    // `people_read`, which an older library may not have had.
    recoverOnOpen();
    duplicates_->removePartialFiles();
}

// Defined here because the header only declares the families, and a unique_ptr needs the complete
// type to delete one. Members go in reverse order of declaration, so a family is destroyed before
// those it was handed.
ImportStore::~ImportStore() = default;

// At opening nothing is being read yet, so a document marked 'reading' was left so by a run that
// ended midway.
void ImportStore::recoverOnOpen() {
    // Read before anything is changed: both decisions below depend on how many documents were
    // being read, and the updates clear that status.
    const SQLRows reading = database().withConnection(
        [](const SQLConnection& c) { return c.query("SELECT id, attempts FROM documents WHERE status = 'reading'"); });
    // Only a document that was being read alone can be blamed for the run's end. With 3 attempts
    // it is recorded as failed; with 2, or with no count stored, it just goes back to the queue.
    if (reading.size() == 1 && reading[0][1].intValue().value_or(0) > 2) {
        if (auto id = reading[0][0].intValue())
            documents_->recordFailure(*id, "The app closed unexpectedly each time it read this file.", true);
    }
    database().transaction([&](const SQLConnection& c) {
        // With several documents being read, it is unknown which one ended the run, so each gets
        // one attempt back: 3 becomes 2, and 0 stays 0. This must precede the next update, after
        // which no row matches 'reading'.
        if (reading.size() > 1)
            c.execute("UPDATE documents SET attempts = max(attempts - 1, 0) WHERE status = 'reading'");
        // The error text marks these rows as interrupted while reading; rows still at 'adding' are
        // queued below without it.
        c.execute("UPDATE documents SET status = 'queued', error = ?1 WHERE status = 'reading'", {crashMarkText});
        c.execute("UPDATE documents SET status = 'queued' WHERE status = 'adding'");
        // Moves -1 to -2 and, below, -3 to -4, leaving other values alone. Neither result matches
        // the other statement, so no row moves twice.
        c.execute("UPDATE cards SET people_read = -2 WHERE people_read = -1");
        c.execute("UPDATE cards SET people_read = -4 WHERE people_read = -3");
    });
}

} // namespace qor
