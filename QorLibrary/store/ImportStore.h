#pragma once

// The one store object of an opened library: the database, the sealed files, the custody log and
// the import queue kept in `documents`. Its tables are kept by families, each with its own header;
// a file includes the families it uses.

#include "storage/Schema.h"
#include "store/core/StoreCore.h"

#include <memory>
#include <optional>
#include <vector>

namespace qor {

class BookStore;
class CardStore;
class ChatStore;
class ChunkStore;
class CustodyStore;
class DocumentStore;
class MoneyStore;
class RecordStore;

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

    // Documents, their pages, the import queue, edits and copies.
    DocumentStore& documents() const { return *documents_; }
    // Stored cards, their figure checks, names and people.
    CardStore& cards() const { return *cards_; }
    // Chunks, vectors and full-text search; the index write.
    ChunkStore& chunks() const { return *chunks_; }
    // The books: chart of accounts, journal, bank lines, posting, reconciliation and reports.
    BookStore& books() const { return *books_; }
    // Due events, bill payments, categories, budgets, statement coverage and cash flow.
    MoneyStore& money() const { return *money_; }
    // The feature pages' own records: notebooks, todos, mail, manual events, fetch sites,
    // the watched folder and bell notifications.
    RecordStore& records() const { return *records_; }
    // The custody log's reads, anchors, proofs, checks and exports.
    CustodyStore& custody() const { return *custody_; }
    // Conversations, memories and chat summaries.
    ChatStore& chats() const { return *chats_; }

private:
    // Recovery after a run that ended while reading; runs once while the store opens.
    void recoverOnOpen();

    // In the order they are made: each family only calls those made before it.
    std::unique_ptr<CardStore> cards_;
    std::unique_ptr<RecordStore> records_;
    std::unique_ptr<ChatStore> chats_;
    std::unique_ptr<CustodyStore> custody_;
    std::unique_ptr<MoneyStore> money_;
    std::unique_ptr<DocumentStore> documents_;
    std::unique_ptr<ChunkStore> chunks_;
    std::unique_ptr<BookStore> books_;
};

} // namespace qor
