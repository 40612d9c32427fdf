#pragma once

// The one store object of an opened library: the database, the sealed files, the custody log
// and the import queue kept in `documents`.

#include "BellNotification.h"
#include "Custody.h"
#include "LibraryDatabase.h"
#include "LibraryKeys.h"
#include "ModelManifest.h"
#include "Schema.h"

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

// Scores by classifier head, then by class name.
using PageClasses = std::map<std::string, std::map<std::string, double>>;

// Some page element is handwritten; some is a signature or initials.
struct HandwritingFlags {
    bool handwritten = false;
    bool signature = false;
    bool operator==(const HandwritingFlags&) const = default;
};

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
    // The log's links, then the log against this computer's record of its head (see CustodyCheck.h);
    // none when it holds, else the first problem. Reads under one hold of the lock; writes nothing.
    std::optional<std::string> verifyCustody(const std::optional<CustodyHead>& expected, bool requireHead);
    // The same; a problem is also posted once as a "custody" bell notification.
    std::optional<std::string> verifyCustodyAndNotify(const std::optional<CustodyHead>& expected, bool requireHead);
    // While held, committed custody transactions leave this computer's head record alone.
    void holdCustodyHead() { custodyHeld_.store(true); }
    void releaseCustodyHead() { custodyHeld_.store(false); }

private:
    static const std::vector<CustodyEvent>& eventsOf(const std::vector<CustodyEvent>& events) { return events; }
    template <class R>
    static const std::vector<CustodyEvent>& eventsOf(const Custodied<R>& outcome) {
        return outcome.events;
    }
    void reportHead(const std::optional<CustodyHead>& head) const noexcept;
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

}  // namespace qor
