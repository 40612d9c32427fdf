#pragma once

// The documents family of the store: adding documents, the import queue with its pages and prose,
// library rows and details, reading progress, edits and corrections, copies and duplicate reviews.

#include "cards/CardField.h"
#include "storage/Custody.h"
#include "cards/DocumentCard.h"
#include "store/documents/DocumentDetail.h"
#include "store/core/ImportStatus.h"
#include "store/documents/LibraryRow.h"
#include "reading/ProseResult.h"
#include "store/documents/ReadingProgress.h"
#include "storage/SQLConnection.h"
#include "store/core/StoreCore.h"

#include <services/PageMessages.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qor {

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
    ErrorCode code = ErrorCode::failed; // the kind stored with the reason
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

// Where a mailed file came from, and the custody record it gets when that is news: a file whose
// message has an id is new when its digest had no mail origin yet, one without when no document
// has its digest.
struct MailOrigin {
    std::string sha256;
    std::string messageID; // as the message gives it; trimmed where it is kept
    std::string attachment;
    bool message = false; // the e-mail's own printed PDF
    std::optional<CustodyEvent> event;
    bool operator==(const MailOrigin&) const = default;
};

// Scores by classifier head, then by class name.
using PageClasses = std::map<std::string, std::map<std::string, double>>;

class CardStore;
class RowSearch;
class NotificationStore;
class CoverageStore;

class DocumentStore {
public:
    DocumentStore(StoreCore& core, CardStore& cards, NotificationStore& bell, CoverageStore& coverage);
    DocumentStore(const DocumentStore&) = delete;
    DocumentStore& operator=(const DocumentStore&) = delete;

    // The import queue.
    std::optional<ImportJob> claimNext();
    void release(std::int64_t documentID);
    // A failed try: the document goes back to the queue before its third try unless final; the
    // kind is kept beside the text, and a failure of the generic kind is stored without one.
    void recordFailure(std::int64_t documentID, const std::string& error, ErrorCode code, bool final);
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

    // Adding a document, whose id rule depends on the custody log.
    bool addDocument(const std::string& sha256, const std::string& name, std::int64_t bytes, const std::string& status,
                     const std::string& origin, const std::map<std::string, std::string>& data);
    // The body of addDocument, for a transaction the caller runs itself.
    static Custodied<bool> documentAddition(const SQLConnection& connection, const std::string& sha256,
                                            const std::string& name, std::int64_t bytes, const std::string& status,
                                            const std::string& origin, const std::map<std::string, std::string>& data);

    // Library rows, with a search: matching rows in relevance order.
    std::vector<LibraryRow> libraryRows(const std::string& search = "");
    // The rows of these documents, in no order; a document no longer in the library has none.
    std::vector<LibraryRow> libraryRows(const std::set<std::int64_t>& documentIDs);
    // The search of libraryRows(search) without the rows: its words' hits and scores.
    RowSearch rowSearch(const std::string& search);
    // The commits that changed the full-text index since the store opened.
    std::uint64_t fullTextCommits() const;
    std::optional<ImportStatus> status(std::int64_t documentID);
    std::optional<DocumentDetail> documentDetail(std::int64_t documentID);

    // Step parts.
    std::map<std::int64_t, ProseResult> stepParts(std::int64_t documentID, const std::string& step);
    void saveStepPart(std::int64_t ord, std::int64_t documentID, const std::string& step, const std::string& body,
                      double seconds);

    // Phone scans, upload notes and page notes.
    std::vector<PhoneScan> phoneScans(const std::string& pin, CustodyClock::time_point since);
    std::optional<std::string> uploadNote(std::int64_t documentID);
    std::vector<std::string> pageNoteLines(std::int64_t documentID);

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
    // The mail origins of a batch of mailed files in one custody transaction, in order: each
    // origin's row, and its event when it is new. A failure adds nothing and is thrown.
    void recordMailOrigins(const std::vector<MailOrigin>& origins);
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

    // The import pipeline: the pictures of text-layer pages (each page's picture elements, in
    // page order) and their descriptions written into the page's elements and, tagged, its text.
    std::vector<std::pair<std::int64_t, std::vector<PageElement>>> textLayerPictures(std::int64_t documentID);
    void addPictureDescriptions(const std::vector<PageElement>& pictures, const std::vector<std::string>& texts,
                                std::int64_t page, std::int64_t documentID);
    // One kept piece of the card read (part 0 the first read); a failed write is dropped, and
    // the piece is read again on the next try.
    void keepCardPart(const std::string& body, std::int64_t ord, std::int64_t documentID) noexcept;

    // The partial files an interrupted write left behind; whole sealed files are never removed here.
    void removePartialFiles();

private:
    static std::string libraryRowStatement(const std::string& tail);
    static std::optional<LibraryRow> libraryRow(const SQLRow& row);
    std::vector<LibraryRow> searchedRows(const std::vector<LibraryRow>& rows, const std::string& query);
    static std::vector<std::string> checkSentences(const std::optional<DocumentCard>& card, bool figuresLeftOut);
    static void correctionFollowUps(const SQLConnection& connection, CardField field, std::int64_t documentID,
                                    const SQLValue& current, const SQLValue& value,
                                    const std::optional<std::string>& oldEvent);
    void removeStoredFiles(const std::string& sha256) noexcept;
    std::optional<CustodyEvent> modelsEvent(const SQLConnection& connection) const;

    StoreCore& core_;
    CardStore& cards_;
    NotificationStore& bell_;
    CoverageStore& coverage_;
};

} // namespace qor
