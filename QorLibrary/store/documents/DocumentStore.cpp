// The import queue: claims, failures, releases, pages, prose, finishing and counts; reading progress,
// the release at quit, and the failed imports: their list, retry and removal.

#include "store/documents/DocumentStore.h"
#include "store/documents/DuplicateStore.h"
#include "base/StoreTime.h"
#include "store/records/NotificationStore.h"
#include "base/PlainError.h"

#include <nlohmann/json.hpp>

#include <chrono>

namespace qor {

namespace {

// Runs the import queue on the documents table, whose status goes from queued to reading and then
// to saved or failed. claimNext takes a document and counts an attempt, savePage and saveProse
// store what was read, and finishDocument marks it saved once its stored pages match its page
// count. recordFailure either queues it again or leaves it failed, while the releases give the
// attempt back. Adding, finishing and reprocessing go through custodyTransaction with their
// events, and the document_saved event later tells which documents were ever saved.
std::string textOr(const SQLValue& value) { return value.textValue().value_or(""); }
double doubleOr(const SQLValue& value) { return value.doubleValue().value_or(0); }

} // namespace

DocumentStore::DocumentStore(StoreCore& core, NotificationStore& bell, DuplicateStore& duplicates)
    : core_(core), bell_(bell), duplicates_(duplicates) {}

// Picks and marks the next document in one statement, so two callers cannot claim the same row. A
// document whose error is crashMarkText is read alone: it waits until nothing else is reading, and
// while it is reading nothing else is claimed. Such documents also sort last; the others go by
// fewest attempts, then lowest id. IS is used because it gives 0 for a NULL error, which sorts
// documents without an error together with those that failed in another way.
std::optional<ImportJob> DocumentStore::claimNext() {
    const SQLRows rows = core_.database().withConnection([](const SQLConnection& c) {
        return c.query("UPDATE documents SET status = 'reading', attempts = attempts + 1, updated_at = ?1\n"
                       "WHERE id = (SELECT d.id FROM documents d WHERE d.status = 'queued'\n"
                       "    AND NOT EXISTS (SELECT 1 FROM documents r WHERE r.status = 'reading'\n"
                       "                    AND (r.error IS ?2 OR d.error IS ?2))\n"
                       "    ORDER BY d.error IS ?2, d.attempts, d.id LIMIT 1)\n"
                       "RETURNING id, sha256, page_count, attempts",
                       {secondsSince1970(), crashMarkText});
    });
    if (rows.empty()) return std::nullopt;
    const SQLRow& row = rows[0];
    const auto id = row[0].intValue();
    const auto sha256 = row[1].textValue();
    if (!id || !sha256) return std::nullopt;
    return ImportJob{*id, *sha256, row[2].intValue(), row[3].intValue().value_or(0)};
}

// Undoes a claim without counting it as a try: claimNext made attempts 2, this makes it 1 again,
// and never less than 0. The status test leaves alone a document that has meanwhile been saved,
// failed or queued.
void DocumentStore::release(std::int64_t documentID) {
    core_.database().withConnection([&](const SQLConnection& c) {
        c.execute("UPDATE documents SET status = 'queued', attempts = max(attempts - 1, 0),\n"
                  "    updated_at = ?2\n"
                  "WHERE id = ?1 AND status = 'reading'",
                  {documentID, secondsSince1970()});
    });
}

void DocumentStore::recordFailure(std::int64_t documentID, const std::string& error, bool final) {
    recordFailure(documentID, error, ErrorCode::failed, final);
}

void DocumentStore::recordFailure(std::int64_t documentID, const std::string& error, ErrorCode code, bool final) {
    // The generic kind is stored as none, as rows from before kinds were kept read.
    const SQLValue storedCode = code == ErrorCode::failed ? SQLValue() : SQLValue(std::string(rawValue(code)));
    // claimNext has already counted the current try, so failures at attempts 1 and 2 queue the
    // document again and the one at 3 makes it failed. A final failure skips the remaining tries.
    // The error is stored in both cases, and claimNext reads it from queued rows. RETURNING sees
    // the row as updated, so its first column tells which way it went.
    const SQLRows rows = core_.database().withConnection([&](const SQLConnection& c) {
        return c.query("UPDATE documents\n"
                       "SET status = CASE WHEN attempts < ?3 AND NOT ?5 THEN 'queued' ELSE 'failed' END,\n"
                       "    error = ?2, error_code = ?6, updated_at = ?4\n"
                       "WHERE id = ?1\n"
                       "RETURNING status = 'failed', name, attempts",
                       {documentID, error, 3, secondsSince1970(), final ? 1 : 0, storedCode});
    });
    // No bell for a document that will be tried again, nor for an id that matched no row.
    if (rows.empty() || rows[0][0].intValue() != 1) return;
    const auto name = rows[0][1].textValue();
    const std::int64_t attempts = rows[0][2].intValue().value_or(0);
    // The last argument joins id and attempt: document 7 failing at its third try gives
    // "import-failed:7:3".
    bell_.notify(BellNotification::Kind::importFailed, "Couldn't read " + name.value_or("a document"),
                 PlainError::failureText(code, error), documentID,
                 "import-failed:" + std::to_string(documentID) + ":" + std::to_string(attempts));
}

// finishDocument compares this number with the stored pages and refuses a document where it is
// NULL or 0, so it has to be set before finishing.
void DocumentStore::setPageCount(std::int64_t pageCount, std::int64_t documentID) {
    core_.database().withConnection([&](const SQLConnection& c) {
        c.execute("UPDATE documents SET page_count = ?2 WHERE id = ?1", {documentID, pageCount});
    });
}

// Pages count here whatever their source or note, and a page stored with empty text counts too.
std::set<std::int64_t> DocumentStore::storedPageNumbers(std::int64_t documentID) {
    const SQLRows rows = core_.database().withConnection(
        [&](const SQLConnection& c) { return c.query("SELECT page FROM pages WHERE document_id = ?1", {documentID}); });
    std::set<std::int64_t> pages;
    for (const SQLRow& row : rows)
        if (auto page = row[0].intValue()) pages.insert(*page);
    return pages;
}

// Returns true only when the document has at least one page and none of them holds text. In that
// case pages without a note get 'empty', and notes already there are kept. A document with no
// pages gives false, since nothing has been read yet. The transaction keeps the test and the
// marking on the same set of pages.
bool DocumentStore::noteDocumentReadToNothing(std::int64_t documentID) {
    return core_.database().transaction([&](const SQLConnection& c) {
        if (!c.query("SELECT 1 FROM pages WHERE document_id = ?1 AND text != '' LIMIT 1", {documentID}).empty())
            return false;
        c.execute("UPDATE pages SET note = 'empty' WHERE document_id = ?1 AND note IS NULL", {documentID});
        return !c.query("SELECT 1 FROM pages WHERE document_id = ?1 LIMIT 1", {documentID}).empty();
    });
}

// Stores one page, replacing an earlier row that conflicts with it, so a page can be read again.
// The replacement is a whole new row: an optional left out here becomes NULL and does not keep its
// former value.
void DocumentStore::savePage(std::int64_t documentID, std::int64_t page, const std::string& text,
                             const std::optional<std::string>& tables, const std::optional<std::string>& elements,
                             const std::string& source, const std::optional<PageClasses>& classes, double seconds,
                             const std::optional<std::string>& note) {
    std::optional<std::string> classesText;
    if (classes) classesText = nlohmann::json(*classes).dump();
    const auto& deriveKind = core_.hooks().deriveDocumentKind;
    core_.database().transaction([&](const SQLConnection& c) {
        c.execute("INSERT OR REPLACE INTO pages\n"
                  "    (document_id, page, text, tables, elements, source, classes, seconds, note)\n"
                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
                  {documentID, page, text, SQLValue(tables), SQLValue(elements), source, SQLValue(classesText), seconds,
                   SQLValue(note)});
        // Runs after the insert and in the same transaction, so the hook sees this page's classes,
        // and an exception from it also undoes the page. Pages without classes do not trigger it.
        if (classes && deriveKind) deriveKind(c, documentID);
    });
}

// The parts of the prose step exist only to resume it, so they go in the same transaction that
// stores the result. An interruption leaves either the parts or the finished prose, never neither.
// Parts of other steps, such as "card", stay.
void DocumentStore::saveProse(const std::string& prose, std::int64_t documentID, double seconds) {
    core_.database().transaction([&](const SQLConnection& c) {
        c.execute("UPDATE documents SET prose = ?2, prose_seconds = ?3 WHERE id = ?1", {documentID, prose, seconds});
        c.execute("DELETE FROM step_parts WHERE document_id = ?1 AND step = ?2", {documentID, "prose"});
    });
}

// An unknown document and one without prose both give nullopt; an empty string means prose was
// stored but is empty.
std::optional<std::string> DocumentStore::prose(std::int64_t documentID) {
    const SQLRows rows = core_.database().withConnection(
        [&](const SQLConnection& c) { return c.query("SELECT prose FROM documents WHERE id = ?1", {documentID}); });
    if (rows.empty()) return std::nullopt;
    return rows[0][0].textValue();
}

std::vector<std::string> DocumentStore::pageTexts(std::int64_t documentID) {
    const SQLRows rows = core_.database().withConnection([&](const SQLConnection& c) {
        return c.query("SELECT text FROM pages WHERE document_id = ?1 ORDER BY page", {documentID});
    });
    std::vector<std::string> texts;
    for (const SQLRow& row : rows) texts.push_back(textOr(row[0]));
    return texts;
}

// Elements are handed out still encoded, and nullopt marks a page that has none, so the caller can
// fall back on the text beside it.
std::vector<std::pair<std::optional<std::string>, std::string>> DocumentStore::pageElements(std::int64_t documentID) {
    const SQLRows rows = core_.database().withConnection([&](const SQLConnection& c) {
        return c.query("SELECT elements, text FROM pages WHERE document_id = ?1 ORDER BY page", {documentID});
    });
    std::vector<std::pair<std::optional<std::string>, std::string>> pages;
    for (const SQLRow& row : rows) pages.emplace_back(row[0].textValue(), textOr(row[1]));
    return pages;
}

// True when at least nine tenths of the stored pages came from the text layer: of 10 pages 9 are
// enough, while of 5 pages all 5 are needed, as 4 is below 4.5. Without pages the sum is NULL and
// reads as 0, and the count test makes the answer false.
bool DocumentStore::mostlyTextLayer(std::int64_t documentID) {
    const SQLRows rows = core_.database().withConnection([&](const SQLConnection& c) {
        return c.query("SELECT count(*), sum(source = 'text-layer') FROM pages WHERE document_id = ?1", {documentID});
    });
    if (rows.empty()) return false;
    const std::int64_t count = rows[0][0].intValue().value_or(0);
    const std::int64_t textLayer = rows[0][1].intValue().value_or(0);
    return count > 0 && static_cast<double>(count) * 0.9 <= static_cast<double>(textLayer);
}

// Needs a manifest, which it uses without testing; finishDocument tests for one before calling.
std::optional<CustodyEvent> DocumentStore::modelsEvent(const SQLConnection& connection) const {
    return core_.manifest()->custodyEvent(connection);
}

// Turns a document into a saved one and returns the events that record it. The UPDATE itself
// checks that the page count is above 0 and equals the number of stored pages, so a document with
// 9 of 10 pages matches no row, keeps its status and makes this throw. Status and events go
// through one custody transaction, so that the log and the table agree.
void DocumentStore::finishDocument(std::int64_t documentID) {
    core_.custodyTransaction([&](const SQLConnection& c) {
        const SQLRows rows =
            c.query("UPDATE documents SET status = 'saved', error = NULL, error_code = NULL, updated_at = ?2\n"
                    "WHERE id = ?1 AND page_count > 0\n"
                    "  AND page_count = (SELECT count(*) FROM pages WHERE document_id = ?1)\n"
                    "RETURNING sha256, page_count",
                    {documentID, secondsSince1970()});
        if (rows.empty()) throw SQLError("not every page was stored");
        std::map<std::string, std::string> data = {
            {"sha256", textOr(rows[0][0])},
            {"pages", std::to_string(rows[0][1].intValue().value_or(0))},
        };
        std::vector<CustodyEvent> events;
        if (core_.manifest()) {
            data["manifest"] = core_.manifest()->id;
            // The models event goes in ahead of document_saved, so it comes first in the returned
            // list.
            if (auto models = modelsEvent(c)) events.push_back(std::move(*models));
        }
        // Adds one entry for each source. Two 'model' pages and one 'text-layer' page give
        // pages_model "2" and pages_text-layer "1", beside pages "3".
        const SQLRows sources =
            c.query("SELECT source, count(*) FROM pages WHERE document_id = ?1 GROUP BY source", {documentID});
        for (const SQLRow& row : sources)
            data["pages_" + textOr(row[0])] = std::to_string(row[1].intValue().value_or(0));
        // The map is moved away here, so every entry must be added before this line. The
        // neverSaved fragment below looks for this event type by name, so the two spellings must
        // match.
        events.push_back(CustodyEvent{"document_saved", documentID, std::move(data), std::nullopt});
        // Runs after the status change, so the hook sees this document as saved.
        if (core_.hooks().flagDuplicate)
            if (auto duplicate = core_.hooks().flagDuplicate(c, documentID)) events.push_back(std::move(*duplicate));
        return events;
    });
}

// Queues every saved document again for its prose only: the stored pages stay, so a claimed one
// shows up in readingProgress at the summary step. Attempts start from 0, which gives each its
// full three tries. The result is the number of documents, with one event for each.
std::int64_t DocumentStore::reprocessAll() {
    return core_.custodyTransaction([](const SQLConnection& c) {
        const SQLRows rows = c.query("UPDATE documents SET prose = NULL, status = 'queued', attempts = 0\n"
                                     "WHERE status = 'saved' RETURNING id");
        Custodied<std::int64_t> outcome{{}, static_cast<std::int64_t>(rows.size())};
        for (const SQLRow& row : rows)
            outcome.events.push_back({"document_reprocessed", row[0].intValue(), {{"scope", "prose"}}, std::nullopt});
        return outcome;
    });
}

ImportCounts DocumentStore::counts() {
    return core_.database().withConnection([](const SQLConnection& c) {
        // A library is mostly saved documents: counting them one by one costs milliseconds at 100,000,
        // so they are the whole table's count less the others, whose runs of the status index are
        // read either side of 'saved'. The count stands alone in its subquery, where it reads no row
        // (as a part of the compound it would scan an index); one statement, so one snapshot.
        ImportCounts counts;
        std::int64_t others = 0;
        // The row with a NULL status carries the whole table's count; the grouped rows cannot have
        // one, because a comparison with NULL is never true. 'failed', 'queued' and 'reading' all
        // sort below 'saved', so the second run finds only statuses outside these four.
        for (const SQLRow& row :
             c.query("SELECT NULL, (SELECT count(*) FROM documents)\n"
                     "UNION ALL SELECT status, count(*) FROM documents WHERE status < 'saved' GROUP BY status\n"
                     "UNION ALL SELECT status, count(*) FROM documents WHERE status > 'saved' GROUP BY status")) {
            if (row[0].isNull()) {
                counts.saved = row[1].intValue().value_or(0);
                continue;
            }
            const std::int64_t n = row[1].intValue().value_or(0);
            // Added before the status is looked up, so rows with a status that importStatus does
            // not know are still kept out of the saved count.
            others += n;
            const auto status = importStatus(textOr(row[0]));
            if (!status) continue;
            switch (*status) {
            case ImportStatus::queued:
                counts.queued = n;
                break;
            case ImportStatus::reading:
                counts.reading = n;
                break;
            case ImportStatus::failed:
                counts.failed = n;
                break;
            case ImportStatus::saved: // outside both runs
                break;
            }
        }
        // Subtracted after the loop, so the result does not depend on the order of the rows. With
        // 100 documents, 3 queued and 1 failed, 96 are saved.
        counts.saved -= others;
        const SQLRows pages = c.query("SELECT count(*) FROM pages");
        if (!pages.empty()) counts.pages = pages[0][0].intValue().value_or(0);
        return counts;
    });
}

std::vector<std::int64_t> DocumentStore::documentIDs(ImportStatus status) {
    const SQLRows rows = core_.database().withConnection([&](const SQLConnection& c) {
        return c.query("SELECT id FROM documents WHERE status = ?1 ORDER BY id", {rawValue(status)});
    });
    std::vector<std::int64_t> ids;
    for (const SQLRow& row : rows)
        if (auto id = row[0].intValue()) ids.push_back(*id);
    return ids;
}

// Goes by the prose and not by the status, so a document still being read is included once its
// prose is stored.
std::vector<StoredProse> DocumentStore::storedProse() {
    const SQLRows rows = core_.database().withConnection([](const SQLConnection& c) {
        return c.query("SELECT name, prose, prose_seconds FROM documents WHERE prose IS NOT NULL ORDER BY name");
    });
    std::vector<StoredProse> result;
    for (const SQLRow& row : rows) result.push_back({textOr(row[0]), textOr(row[1]), doubleOr(row[2])});
    return result;
}

std::vector<SavedDocument> DocumentStore::savedDocuments() {
    const SQLRows rows = core_.database().withConnection([](const SQLConnection& c) {
        return c.query("SELECT id, name, sha256 FROM documents WHERE status = 'saved' ORDER BY id");
    });
    std::vector<SavedDocument> result;
    for (const SQLRow& row : rows)
        if (auto id = row[0].intValue()) result.push_back({*id, textOr(row[1]), textOr(row[2])});
    return result;
}

// The inner join leaves out pages whose document row does not exist.
std::vector<StoredPage> DocumentStore::storedPages() {
    const SQLRows rows = core_.database().withConnection([](const SQLConnection& c) {
        return c.query("SELECT d.name, p.page, p.source, p.seconds, p.text, p.elements\n"
                       "FROM pages p JOIN documents d ON d.id = p.document_id ORDER BY d.name, p.page");
    });
    std::vector<StoredPage> result;
    for (const SQLRow& row : rows) {
        const auto page = row[1].intValue();
        if (!page) continue;
        result.push_back({textOr(row[0]), *page, textOr(row[2]), doubleOr(row[3]), textOr(row[4]), row[5].textValue()});
    }
    return result;
}

bool DocumentStore::addDocument(const std::string& sha256, const std::string& name, std::int64_t bytes,
                                const std::string& status, const std::string& origin,
                                const std::map<std::string, std::string>& data) {
    return core_.custodyTransaction(
        [&](const SQLConnection& c) { return documentAddition(c, sha256, name, bytes, status, origin, data); });
}

// Inserts a document, or revives a failed one with the same sha256, and must run inside the
// caller's custody transaction. A revived row keeps its id, name and added_at and starts again at
// 0 attempts. If the existing row has another status, the WHERE stops the update, RETURNING gives
// no row, and the result is false with no event. For the id, with documents up to 7 and a logged
// event naming 9, the new one is 10.
Custodied<bool> DocumentStore::documentAddition(const SQLConnection& c, const std::string& sha256,
                                                const std::string& name, std::int64_t bytes, const std::string& status,
                                                const std::string& origin,
                                                const std::map<std::string, std::string>& data) {
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    // A new id lies above every id the log ever named, so an event never points at a later document.
    const SQLRows rows =
        c.query("INSERT INTO documents (id, sha256, name, bytes, added_at, updated_at, status)\n"
                "VALUES (\n"
                "    max(coalesce((SELECT max(id) FROM documents), 0),\n"
                "        coalesce((SELECT max(document_id) FROM custody_events), 0)) + 1,\n"
                "    ?1, ?2, ?3, ?4, ?4, ?5)\n"
                "ON CONFLICT (sha256) DO UPDATE SET status = ?5, attempts = 0, error = NULL, error_code = NULL,\n"
                "    updated_at = excluded.updated_at\n"
                "WHERE documents.status = 'failed'\n"
                "RETURNING id",
                {sha256, name, bytes, now, status});
    Custodied<bool> outcome{{}, false};
    if (rows.empty() || !rows[0][0].intValue()) return outcome;
    std::map<std::string, std::string> details = data;
    // sha256 and bytes overwrite entries of the same name in the caller's data, while origin is
    // filled in only if the data has none.
    details["sha256"] = sha256;
    details["bytes"] = std::to_string(bytes);
    details.try_emplace("origin", origin);
    outcome.events.push_back({"document_added", rows[0][0].intValue(), std::move(details), std::nullopt});
    outcome.result = true;
    return outcome;
}

namespace {

double now() { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); }

// Goes by the log and not the status, so a document that reprocessAll queued again still counts as
// saved once.
const char* const neverSaved =
    "id NOT IN (SELECT document_id FROM custody_events WHERE type = 'document_saved' AND document_id IS NOT NULL)";

} // namespace

// Reads pages, page count and prose in one query, so that the figures of a document belong to the
// same moment.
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
        // Starts as the pages step and is changed only if later work is due. The summary case
        // needs a known page count, so a document not yet counted stays at pages however many it
        // has stored.
        ReadingStep step{ReadingStep::Kind::pages, read, count};
        if (row[4].intValue() == 1)
            step = {ReadingStep::Kind::card, 0, std::nullopt};
        else if (count && read >= *count)
            step = {ReadingStep::Kind::summary, 0, std::nullopt};
        progress.push_back({*id, row[1].textValue().value_or(""), read, count, step});
    }
    return progress;
}

// Sums the stored pages and the expected pages of queued and reading documents. One whose page
// count is still NULL adds its stored pages to the first number and nothing to the second.
std::pair<std::int64_t, std::int64_t> DocumentStore::queuePageTotals() {
    const SQLRows rows = core_.database().withConnection([](const SQLConnection& c) {
        return c.query("SELECT coalesce(sum((SELECT count(*) FROM pages p WHERE p.document_id = d.id)), 0),\n"
                       "       coalesce(sum(d.page_count), 0)\n"
                       "FROM documents d WHERE d.status IN ('queued', 'reading')");
    });
    if (rows.empty()) return {0, 0};
    return {rows[0][0].intValue().value_or(0), rows[0][1].intValue().value_or(0)};
}

// Meant for a moment when no reading goes on, since it takes back every document in that state.
// Each gets its attempt back, so quitting does not use up one of the three tries.
void DocumentStore::releaseReading() {
    core_.database().transaction([](const SQLConnection& c) {
        c.execute("UPDATE documents SET status = 'queued', attempts = max(attempts - 1, 0),\n"
                  "    updated_at = ?1\n"
                  "WHERE status = 'reading'",
                  {now()});
        // Part of the same transaction, so the documents and their cards are released together or
        // not at all.
        c.execute("UPDATE cards SET people_read = CASE people_read WHEN -1 THEN NULL ELSE -2 END\n"
                  "WHERE people_read IN (-1, -3) AND (?1 IS NULL OR document_id = ?1)",
                  {SQLValue()});
    });
}

// Clearing the error also lifts the read-alone rule of claimNext from a document that carried
// crashMarkText.
std::int64_t DocumentStore::retryFailed() {
    const SQLRows rows = core_.database().withConnection([](const SQLConnection& c) {
        return c.query("UPDATE documents SET status = 'queued', attempts = 0, error = NULL, error_code = NULL,\n"
                       "    updated_at = ?1\n"
                       "WHERE status = 'failed' RETURNING id",
                       {now()});
    });
    return static_cast<std::int64_t>(rows.size());
}

// The latest failure comes first, with the higher id ahead when times are equal. A missing error
// text reads as "unknown", and a NULL code reaches errorCode as an empty string.
std::vector<ImportFailure> DocumentStore::failures(std::int64_t limit) {
    const SQLRows rows = core_.database().withConnection([&](const SQLConnection& c) {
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

// Deletes only a document that is failed and has no document_saved event. An unknown id, another
// status or an earlier save all end in the same exception, before anything is deleted.
void DocumentStore::removeFailed(std::int64_t documentID) {
    const bool removable = core_.database().withConnection([&](const SQLConnection& c) {
        return !c.query(std::string("SELECT 1 FROM documents WHERE id = ?1 AND status = 'failed'\n    AND ") +
                            neverSaved,
                        {documentID})
                    .empty();
    });
    if (!removable) throw SQLError("Only a file never saved can be removed here.");
    duplicates_.deleteDocument(documentID);
}

// Leaves out documents that were saved before and are queued again, such as those from
// reprocessAll.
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
