/*
 * Works out from the tables and rows of a commit what its listeners need to know: which kinds of
 * content changed, which documents, and whether search results may differ. Kinds come from a fixed
 * map of table names and are joined as bits. Document ids are gathered up to a bound; where the
 * ids can't be told or pass that bound, the answer widens to every document, so that a listener
 * reloads too much rather than misses a row.
 */
#include "store/core/StoreChange.h"

#include <algorithm>
#include <unordered_map>

namespace qor {
namespace {

using enum StoreChange;

// Built once, on the first call. The keys are views of string literals, which last as long as the
// program, so a lookup needs no copy of the name.
const std::unordered_map<std::string_view, StoreChange>& tableKinds() {
    static const std::unordered_map<std::string_view, StoreChange> kinds{
        {"documents", documents},
        {"duplicate_reviews", documents},
        {"mail_origins", documents},
        {"step_parts", documents},
        {"pages", pages},
        {"chunks", pages},
        {"chunks_fts", pages},
        {"chunk_embedding", pages},
        {"document_vectors", pages},
        {"cards", cards},
        {"card_items", cards},
        {"card_payments", cards},
        {"card_corrections", cards},
        {"transactions", cards},
        {"investment_activity", cards},
        {"investment_holdings", cards},
        {"entities", cards},
        {"entity_decisions", cards},
        {"entity_mentions", cards},
        {"entity_relations", cards},
        {"accounts", books},
        {"journal_entries", books},
        {"journal_lines", books},
        {"ledger_sources", books},
        {"bank_imports", books},
        {"reconciliations", books},
        {"cleared_lines", books},
        {"recurring_entries", books},
        {"fixed_assets", books},
        {"vendors", books},
        {"classes", books},
        {"saved_reports", books},
        {"event_states", money},
        {"categories", money},
        {"transaction_categories", money},
        {"transaction_classes", money},
        {"transaction_links", money},
        {"merchant_rules", money},
        {"budgets", money},
        {"account_merges", money},
        {"anomaly_dismissals", money},
        {"released_lines", money},
        {"funding_accounts", money},
        {"notebooks", records},
        {"notebook_items", records},
        {"notebook_sources", records},
        {"todos", records},
        {"todo_ids", records},
        {"todo_projects", records},
        {"manual_events", records},
        {"manual_event_states", records},
        {"notifications", records},
        {"fetch_hosts", records},
        {"fetch_recipes", records},
        {"trigger_sites", records},
        {"trigger_steps", records},
        {"trigger_runs", records},
        {"custody_events", custody},
        {"custody_anchors", custody},
        {"custody_ots", custody},
        {"chats", chats},
        {"chat_turns", chats},
        {"memories", chats},
        {"watch_folder", settings},
        {"watch_seen", settings},
        {"mail_sources", settings},
        {"mail_rules", settings},
    };
    return kinds;
}

// The full-text index keeps its data in tables named after it.
constexpr std::string_view fullTextPrefix = "chunks_fts_";

} // namespace

StoreChanges storeChangesOf(std::string_view table) {
    // The prefix ends in an underscore, so chunks_fts_data is caught here while chunks_fts itself
    // is found in the map.
    if (table.starts_with(fullTextPrefix)) return pages;
    const auto& kinds = tableKinds();
    const auto found = kinds.find(table);
    // A table missing from the map adds no kind, and a commit that wrote only such tables is not
    // published at all: a new table needs an entry before its writes wake anyone.
    return found == kinds.end() ? StoreChanges() : StoreChanges(found->second);
}

void ChangedDocuments::add(const ChangedDocuments& other) {
    if (all) return;
    // The sizes are added before the merge, so shared ids count twice: 3000 ids joined with the
    // same 3000 make 6000, over 4096, and the set becomes every document.
    if (other.all || ids.size() + other.ids.size() > kept) {
        *this = every();
        return;
    }
    ids.insert(other.ids.begin(), other.ids.end());
    if (ids.size() > kept) *this = every();
}

const TableNames& documentRowTables() {
    static const TableNames tables{"documents", "cards"};
    return tables;
}

// A mail origin is keyed by the file's digest, not the document; the custody events that a row
// reads come with a change of the document's own row.
ChangedDocuments changedDocumentsOf(const CommittedWrites& writes) {
    ChangedDocuments documents;
    if (writes.tables.count("mail_origins")) return ChangedDocuments::every();
    for (const std::string& table : documentRowTables()) {
        if (writes.rows.many.count(table)) return ChangedDocuments::every();
        const auto found = writes.rows.rows.find(table);
        // A commit that touched neither table ends with an empty set, which
        // FullTextChanges::documentsSince takes as a change it can't pin to documents.
        if (found == writes.rows.rows.end()) continue;
        ChangedDocuments named;
        named.ids = found->second;
        // Going through add applies the bound to both tables together: 3000 ids from documents and
        // 2000 others from cards widen to every document.
        documents.add(named);
    }
    return documents;
}

// Narrower than the pages kind: a write to document_vectors alone publishes pages but leaves
// search results as they were.
bool changesFullText(const TableNames& tables) {
    return std::any_of(tables.begin(), tables.end(), [](const std::string& table) {
        return table == "chunks" || table == "chunks_fts" || table.starts_with(fullTextPrefix);
    });
}

StoreChanges storeChangesOf(const TableNames& tables) {
    StoreChanges kinds;
    for (const std::string& table : tables) kinds |= storeChangesOf(table);
    return kinds;
}

} // namespace qor
