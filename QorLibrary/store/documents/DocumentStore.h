#pragma once

// The documents family of the store: adding documents, the import queue with its pages and prose,
// reading progress and the failed imports. Library rows, page results, edits, corrections, copies,
// duplicates and the paper trail are families of their own.

#include "custody/Custody.h"
#include "store/core/ImportStatus.h"
#include "store/documents/ReadingProgress.h"
#include "database/SQLConnection.h"
#include "store/core/StoreCore.h"

#include <services/ErrorCode.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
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

// Scores by classifier head, then by class name.
using PageClasses = std::map<std::string, std::map<std::string, double>>;

class DuplicateStore;
class NotificationStore;

class DocumentStore {
public:
    DocumentStore(StoreCore& core, NotificationStore& bell, DuplicateStore& duplicates);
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
    // Where no page of the document holds any text, its pages without a note are noted "empty", so
    // that a document read to nothing says so; true when it was.
    bool noteDocumentReadToNothing(std::int64_t documentID);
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

    // Adding a document, whose id rule depends on the custody log.
    bool addDocument(const std::string& sha256, const std::string& name, std::int64_t bytes, const std::string& status,
                     const std::string& origin, const std::map<std::string, std::string>& data);
    // The body of addDocument, for a transaction the caller runs itself.
    static Custodied<bool> documentAddition(const SQLConnection& connection, const std::string& sha256,
                                            const std::string& name, std::int64_t bytes, const std::string& status,
                                            const std::string& origin, const std::map<std::string, std::string>& data);

    // Reading progress and the failed imports.
    std::vector<ReadingProgress> readingProgress();
    // Pages stored and pages in all of the queued and reading documents.
    std::pair<std::int64_t, std::int64_t> queuePageTotals();
    void releaseReading();
    std::int64_t retryFailed();
    std::vector<ImportFailure> failures(std::int64_t limit);
    void removeFailed(std::int64_t documentID);
    std::vector<std::int64_t> queuedNeverSavedIDs();

private:
    std::optional<CustodyEvent> modelsEvent(const SQLConnection& connection) const;

    StoreCore& core_;
    NotificationStore& bell_;
    DuplicateStore& duplicates_;
};

} // namespace qor
