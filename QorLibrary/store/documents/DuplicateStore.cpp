// Duplicate reviews, keeping a flagged copy and undoing it, and deleting a document with its copies
// re-pointed and a surviving copy taking the original's place; sealed files that no document row holds,
// and the partial files an interrupted write left behind.

#include "store/documents/DuplicateStore.h"
#include "store/documents/CorrectionStore.h"
#include "base/StoreTime.h"
#include "store/cards/CardStore.h"
#include "store/cards/EventStateStore.h"
#include "store/money/CategoryStore.h"
#include "books/JournalEntry.h"
#include "base/PlainError.h"
#include "base/ContentLocks.h"

#include <chrono>
#include <regex>

namespace qor {

namespace {

// Takes more by value, so a temporary passed in is moved through without copying an event, and the
// events keep their order behind those already there.
void append(std::vector<CustodyEvent>& events, std::vector<CustodyEvent> more) {
    for (CustodyEvent& event : more) events.push_back(std::move(event));
}

// The stored texts of the outcomes; only these were ever written.
const char* storedText(DuplicateOutcome outcome) {
    switch (outcome) {
    case DuplicateOutcome::dismissed:
        return "dismissed";
    case DuplicateOutcome::deleted:
        return "deleted";
    case DuplicateOutcome::originalDeleted:
        // Leaves the switch for the return below it, so the function also gives a text for a value
        // outside the three named ones.
        break;
    }
    return "original deleted";
}

// Compares against what storedText gives, so reading and writing share one set of texts. Any other
// text comes back as dismissed.
DuplicateOutcome outcomeOf(const std::string& stored) {
    if (stored == storedText(DuplicateOutcome::deleted)) return DuplicateOutcome::deleted;
    if (stored == storedText(DuplicateOutcome::originalDeleted)) return DuplicateOutcome::originalDeleted;
    return DuplicateOutcome::dismissed;
}

} // namespace

DuplicateStore::DuplicateStore(StoreCore& core) : core_(core) {}

std::vector<DuplicateReview> DuplicateStore::duplicateReviews() {
    const SQLRows rows = core_.database().withConnection([](const SQLConnection& c) {
        return c.query("SELECT document_id, of_id, name, of_name, reason, status, resolved_at FROM duplicate_reviews\n"
                       "ORDER BY resolved_at DESC, document_id DESC");
    });
    std::vector<DuplicateReview> reviews;
    // The fields are taken by position, so the order of the selected columns has to match the
    // order of the members of DuplicateReview. of_id stays optional because deleteDocument sets it
    // to null once the original is gone, while of_name still tells what it was called.
    for (const SQLRow& row : rows)
        reviews.push_back({row[0].intValue().value_or(0), row[1].intValue(), row[2].textValue().value_or(""),
                           row[3].textValue().value_or(""), row[4].textValue().value_or(""),
                           outcomeOf(row[5].textValue().value_or("")), row[6].doubleValue().value_or(0)});
    return reviews;
}

// Copies the names and the reason out of the documents rows, so the review stays readable after
// either document is deleted. Callers have to run it while the row still exists and duplicate_of
// is still set, because the insert selects from exactly those. For a document that is not flagged
// the insert adds nothing, yet the delete before it still removes an earlier review.
void DuplicateStore::recordDuplicateReview(const SQLConnection& c, std::int64_t documentID, DuplicateOutcome status) {
    c.execute("DELETE FROM duplicate_reviews WHERE document_id = ?1", {documentID});
    // The left join keeps the review when no original row is found; only its name is then blank.
    // The delete above leaves at most this one review for the document.
    c.execute("INSERT INTO duplicate_reviews (document_id, of_id, name, of_name, reason, status, resolved_at)\n"
              "SELECT d.id, d.duplicate_of, d.name, COALESCE(o.name, ''), COALESCE(d.duplicate_reason, ''), ?2, ?3\n"
              "FROM documents d LEFT JOIN documents o ON o.id = d.duplicate_of\n"
              "WHERE d.id = ?1 AND d.duplicate_of IS NOT NULL",
              {documentID, std::string(storedText(status)), secondsSince1970()});
}

void DuplicateStore::keepDuplicate(std::int64_t documentID) {
    core_.custodyTransaction([&](const SQLConnection& c) {
        // Has to come before the update, which clears the duplicate_of that the review is copied
        // from. undoKeepDuplicate later restores the flag from this review.
        recordDuplicateReview(c, documentID, DuplicateOutcome::dismissed);
        c.execute("UPDATE documents SET duplicate_of = NULL, duplicate_reason = 'kept' WHERE id = ?1", {documentID});
        return std::vector<CustodyEvent>{{"duplicate_kept", documentID, {}, std::nullopt}};
    });
}

bool DuplicateStore::undoKeepDuplicate(std::int64_t documentID) {
    return core_.custodyTransaction([&](const SQLConnection& c) {
        Custodied<bool> outcome{{}, false};
        // The delete finds the review and uses it up in one statement: a second undo gets no row
        // and returns false. Only a dismissed review qualifies, so the record of a deletion is
        // left alone.
        const SQLRows taken = c.query(
            "DELETE FROM duplicate_reviews WHERE document_id = ?1 AND status = 'dismissed' RETURNING of_id, reason",
            {documentID});
        // Without an original to point at there is no flag to restore. This covers both a missing
        // review and one whose of_id deleteDocument has cleared, and the outcome goes back false
        // with no events.
        if (taken.empty() || !taken[0][0].intValue()) return outcome;
        const std::int64_t original = *taken[0][0].intValue();
        const std::string reason = taken[0][1].textValue().value_or("");
        c.execute("UPDATE documents SET duplicate_of = ?2, duplicate_reason = ?3 WHERE id = ?1",
                  {documentID, original, reason});
        outcome.events.push_back({"duplicate_flagged",
                                  documentID,
                                  {{"of", std::to_string(original)}, {"reason", reason}, {"undid", "duplicate_kept"}},
                                  std::nullopt});
        outcome.result = true;
        return outcome;
    });
}

// Picks the copy with the lowest id and hands it what hung on the deleted document: categories,
// corrections, event states. With original 5 and copies 8 and 12, document 8 is chosen. It still
// points at 5 when this returns; repointCopies clears that flag afterwards. The row of the deleted
// document must still exist here, since its name and event date are read.
std::optional<std::pair<std::int64_t, std::vector<CustodyEvent>>>
DuplicateStore::promoteSurvivor(const SQLConnection& c, std::int64_t deleted, const std::string& sha256) {
    const SQLRows oldest = c.query("SELECT min(id) FROM documents WHERE duplicate_of = ?1", {deleted});
    // An aggregate without grouping gives one row even when nothing matches, holding NULL, so the
    // absence of copies shows as an empty value and not as an empty result.
    const auto survivor = oldest.empty() ? std::nullopt : oldest[0][0].intValue();
    if (!survivor) return std::nullopt;
    recordDuplicateReview(c, *survivor, DuplicateOutcome::originalDeleted);
    // OR IGNORE skips a row that would break a uniqueness rule, so what the survivor already has
    // under the same key wins over what the deleted document had.
    c.execute("UPDATE OR IGNORE transaction_categories SET document_id = ?2 WHERE document_id = ?1",
              {deleted, *survivor});
    // For 5 and 8 the prefixes are "5|" and "8|". The bar closes the number: "5|" does not begin
    // "51|", as a bare 5 would.
    CategoryStore::rekeyTransaction(c, std::to_string(deleted) + "|", std::to_string(*survivor) + "|", true);
    std::vector<CustodyEvent> events = CorrectionStore::carryCorrections(c, deleted, *survivor);
    const auto deletedDay = EventStateStore::eventDate(c, deleted),
               survivorDay = EventStateStore::eventDate(c, *survivor);
    // Carrying states from one event date to another needs both dates, so it is left out when
    // either document has none.
    if (deletedDay && survivorDay)
        EventStateStore::carryEventStates(c, deleted, *deletedDay, *survivor, *survivorDay, false);
    // Moves the rows still filed under the deleted id, and so has to follow carryEventStates,
    // which works on both ids.
    c.execute("UPDATE OR IGNORE event_states SET document_id = ?2 WHERE document_id = ?1", {deleted, *survivor});
    // The link between the deleted content and its ledger entries is removed, and each entry it
    // named gets a reversal whose custody event joins the list.
    for (const SQLRow& row : c.query("DELETE FROM ledger_sources WHERE sha256 = ?1 RETURNING entry_id", {sha256}))
        if (auto entry = row[0].intValue()) events.push_back(insertReversal(*entry, std::nullopt, c).second);
    return std::make_pair(*survivor, std::move(events));
}

// Finds a new original for the copies of a document about to be deleted. If 5 is itself a copy of
// 2, its copy 8 is pointed at 2 and nobody is promoted. If 5 is an original with copies 8 and 12,
// then 8 is promoted, 12 points at 8, and 8 loses its flag. A document that is neither copy nor
// original gives no events.
std::vector<CustodyEvent> DuplicateStore::repointCopies(const SQLConnection& c, std::int64_t deleted,
                                                        const std::string& sha256) {
    const SQLRows own = c.query("SELECT duplicate_of FROM documents WHERE id = ?1", {deleted});
    std::optional<std::int64_t> target = own.empty() ? std::nullopt : own[0][0].intValue();
    std::vector<CustodyEvent> events;
    if (!target) {
        auto promoted = promoteSurvivor(c, deleted, sha256);
        if (!promoted) return events;
        target = promoted->first;
        events = std::move(promoted->second);
    }
    // The test on id keeps the promoted survivor from being pointed at itself; its row stays aimed
    // at the deleted document for the next statement to find.
    for (const SQLRow& row : c.query("UPDATE documents SET duplicate_of = ?2 WHERE duplicate_of = ?1 AND id != ?2\n"
                                     "RETURNING id, duplicate_reason",
                                     {deleted, *target}))
        events.push_back({"duplicate_flagged",
                          row[0].intValue(),
                          {{"of", std::to_string(*target)}, {"reason", row[1].textValue().value_or("")}},
                          std::nullopt});
    // After the update above, only the target itself can still point at the deleted document. That
    // is the promoted survivor, which becomes an ordinary document here.
    for (const SQLRow& row : c.query("UPDATE documents SET duplicate_of = NULL, duplicate_reason = NULL\n"
                                     "WHERE duplicate_of = ?1 RETURNING id",
                                     {deleted}))
        events.push_back(
            {"duplicate_kept", row[0].intValue(), {{"other_deleted", std::to_string(deleted)}}, std::nullopt});
    return events;
}

// The rows go first, inside one custody transaction, and the files only after it has returned. An
// exception from the transaction skips the file removal, so a refused deletion leaves the stored
// content in place.
void DuplicateStore::deleteDocument(std::int64_t documentID) {
    const std::string sha256 = core_.custodyTransaction([&](const SQLConnection& c) {
        const SQLRows rows = c.query("SELECT sha256, status FROM documents WHERE id = ?1", {documentID});
        if (rows.empty() || !rows[0][0].textValue()) throw PlainError("That document is no longer in the library.");
        if (rows[0][1].textValue() == std::optional<std::string>("reading"))
            throw PlainError("It's being read right now. Try again shortly.");
        Custodied<std::string> outcome{{}, *rows[0][0].textValue()};
        // Needs the flag and both names, so it runs before the copies are re-pointed and the row
        // is deleted.
        recordDuplicateReview(c, documentID, DuplicateOutcome::deleted);
        append(outcome.events, repointCopies(c, documentID, outcome.result));
        // Has to follow repointCopies, because promoteSurvivor has just written a review whose
        // of_id is this document. Only the id is cleared; the stored name stays.
        c.execute("UPDATE duplicate_reviews SET of_id = NULL WHERE of_id = ?1", {documentID});
        c.execute("DELETE FROM mail_origins WHERE sha256 = ?1", {outcome.result});
        c.execute("DELETE FROM documents WHERE id = ?1", {documentID});
        // Carries the hash, so the event still identifies the content once the row is gone.
        outcome.events.push_back({"document_deleted", documentID, {{"sha256", outcome.result}}, std::nullopt});
        return outcome;
    });
    removeStoredFiles(sha256);
}

namespace fs = std::filesystem;

// True means that no row held the content, not that a file was there: removal errors are dropped,
// and a missing file counts the same. False means that a row holds it or that the check itself
// failed.
bool DuplicateStore::removeUnheldFile(const std::string& sha256) noexcept {
    try {
        const bool held = core_.database().withConnection([&](const SQLConnection& c) {
            return !c.query("SELECT 1 FROM documents WHERE sha256 = ?1", {sha256}).empty();
        });
        if (held) return false;
        std::error_code ignored;
        fs::remove(core_.sealedFileURL(sha256), ignored);
        fs::remove(core_.filesDirectory() / (sha256 + ".pdf"), ignored);
        return true;
    } catch (const std::exception&) {
        // The library closed meanwhile: the next opening looks again.
        return false;
    }
}

void DuplicateStore::removeStoredFiles(const std::string& sha256) noexcept {
    try {
        // A new intake of the same content may have added its row since the deletion: its file stays.
        const auto guard = lockContent(sha256);
        // The guard lives to the end of the try block, so the row check and the removal both run
        // under the content lock.
        removeUnheldFile(sha256);
    } catch (const std::exception&) {
        // A file left behind is harmless, and it is what a person would need to recover the document.
    }
}

void DuplicateStore::removePartialFiles() {
    // Matches the whole name: 64 lowercase hex digits and then the two suffixes. A file with any
    // other name is not touched.
    static const std::regex partialName("^[0-9a-f]{64}\\.sealed\\.partial$");
    // The paths are gathered first and removed afterwards, because deleting entries while a
    // directory is being walked leaves it unspecified what the iterator still shows.
    std::vector<fs::path> found;
    std::error_code error;
    for (fs::directory_iterator it(core_.filesDirectory(), error); !error && it != fs::directory_iterator();
         it.increment(error))
        if (std::regex_match(it->path().filename().string(), partialName)) found.push_back(it->path());
    // No write runs while the store opens: a partial file is what an interrupted one left. A whole
    // sealed file stays even when no row names it: the database may be an older copy than the
    // files, and the file is what a person needs to get the document back.
    for (const fs::path& file : found) {
        std::error_code ignored;
        fs::remove(file, ignored);
    }
}

} // namespace qor
