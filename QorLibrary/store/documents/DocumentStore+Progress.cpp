// Reading progress, the release at quit, and the failed imports: their list, retry and removal.

#include "store/documents/DocumentStore.h"
#include "base/PlainError.h"

#include <chrono>

namespace qor {

namespace {

// Reports on documents being read or waiting, and moves documents out of the reading and failed
// states. Progress is worked out from the stored rows at each call: the pages counted, the page
// count and whether prose exists. At quit, releaseReading puts interrupted documents back in the
// queue. Failed ones can be listed, queued again or removed, and the custody log, not the status,
// decides whether a document was ever saved.
double now() { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); }

// The NULL test inside the subquery matters: with one NULL in its list, NOT IN yields NULL instead
// of true, and no document would match. The fragment names a bare id, so the outer query must have
// just one such column.
const char* const neverSaved =
    "id NOT IN (SELECT document_id FROM custody_events WHERE type = 'document_saved' AND document_id IS NOT NULL)";

} // namespace

std::vector<ReadingProgress> DocumentStore::readingProgress() {
    const SQLRows rows = core_.database().withConnection([](const SQLConnection& c) {
        return c.query("SELECT d.id, d.name, d.page_count,\n"
                       "       (SELECT count(*) FROM pages p WHERE p.document_id = d.id),\n"
                       "       d.prose IS NOT NULL\n"
                       "FROM documents d WHERE d.status = 'reading' ORDER BY d.id");
    });
    std::vector<ReadingProgress> progress;
    for (const SQLRow& row : rows) {
        const auto id = row[0].intValue();
        if (!id) continue;
        const std::int64_t read = row[3].intValue().value_or(0);
        const auto count = row[2].intValue();
        ReadingStep step{ReadingStep::Kind::pages, read, count};
        // Prose is tested before the page count because it is stored later in the reading. With 4
        // of 10 pages stored the step is pages, with 10 of 10 it is summary, and once prose exists
        // it is card. An unknown page count stays at pages.
        if (row[4].intValue() == 1)
            step = {ReadingStep::Kind::card, 0, std::nullopt};
        else if (count && read >= *count)
            step = {ReadingStep::Kind::summary, 0, std::nullopt};
        progress.push_back({*id, row[1].textValue().value_or(""), read, count, step});
    }
    return progress;
}

std::pair<std::int64_t, std::int64_t> DocumentStore::queuePageTotals() {
    const SQLRows rows = core_.database().withConnection([](const SQLConnection& c) {
        // The coalesce calls turn the NULL that sum gives for an empty queue into 0.
        return c.query("SELECT coalesce(sum((SELECT count(*) FROM pages p WHERE p.document_id = d.id)), 0),\n"
                       "       coalesce(sum(d.page_count), 0)\n"
                       "FROM documents d WHERE d.status IN ('queued', 'reading')");
    });
    if (rows.empty()) return {0, 0};
    return {rows[0][0].intValue().value_or(0), rows[0][1].intValue().value_or(0)};
}

void DocumentStore::releaseReading() {
    core_.database().transaction([](const SQLConnection& c) {
        c.execute("UPDATE documents SET status = 'queued', attempts = max(attempts - 1, 0),\n"
                  "    updated_at = ?1\n"
                  "WHERE status = 'reading'",
                  {now()});
        // In people_read, -1 goes back to NULL and -3 becomes -2; other values stay. The parameter
        // is bound to NULL, so the document filter lets every card through.
        c.execute("UPDATE cards SET people_read = CASE people_read WHEN -1 THEN NULL ELSE -2 END\n"
                  "WHERE people_read IN (-1, -3) AND (?1 IS NULL OR document_id = ?1)",
                  {SQLValue()});
    });
}

std::int64_t DocumentStore::retryFailed() {
    const SQLRows rows = core_.database().withConnection([](const SQLConnection& c) {
        return c.query("UPDATE documents SET status = 'queued', attempts = 0, error = NULL, error_code = NULL,\n"
                       "    updated_at = ?1\n"
                       "WHERE status = 'failed' RETURNING id",
                       {now()});
    });
    return static_cast<std::int64_t>(rows.size());
}

std::vector<ImportFailure> DocumentStore::failures(std::int64_t limit) {
    const SQLRows rows = core_.database().withConnection([&](const SQLConnection& c) {
        // NOT binds looser than NOT IN, so this column is 1 for a document with a document_saved
        // event and 0 for one without.
        return c.query(std::string("SELECT id, name, error, NOT ") + neverSaved +
                           ", error_code FROM documents\nWHERE status = 'failed' ORDER BY updated_at DESC, id DESC "
                           "LIMIT ?1",
                       {limit});
    });
    std::vector<ImportFailure> failed;
    for (const SQLRow& row : rows)
        if (auto id = row[0].intValue())
            failed.push_back({*id, row[1].textValue().value_or(""), row[2].textValue().value_or("unknown"),
                              row[3].intValue() == 1, errorCode(row[4].textValue().value_or(""))});
    return failed;
}

void DocumentStore::removeFailed(std::int64_t documentID) {
    const bool removable = core_.database().withConnection([&](const SQLConnection& c) {
        return !c.query(std::string("SELECT 1 FROM documents WHERE id = ?1 AND status = 'failed'\n    AND ") +
                            neverSaved,
                        {documentID})
                    .empty();
    });
    if (!removable) throw SQLError("Only a file never saved can be removed here.");
    deleteDocument(documentID);
}

std::vector<std::int64_t> DocumentStore::queuedNeverSavedIDs() {
    const SQLRows rows = core_.database().withConnection([](const SQLConnection& c) {
        return c.query(std::string("SELECT id FROM documents WHERE status = 'queued' AND ") + neverSaved +
                       "\nORDER BY id");
    });
    std::vector<std::int64_t> ids;
    for (const SQLRow& row : rows)
        if (auto id = row[0].intValue()) ids.push_back(*id);
    return ids;
}

} // namespace qor
