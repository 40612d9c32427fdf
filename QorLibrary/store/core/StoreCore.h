#pragma once

// What every family of the store shares: the open database, the sealed files and their key, the
// custody transaction that commits a change together with its events, the feed of what each commit
// changed, and the hooks and model manifest the library hands to its store.

#include "custody/Custody.h"
#include "cards/FileNamer.h"
#include "database/LibraryDatabase.h"
#include "database/LibraryKeys.h"
#include "database/SealedFile.h"
#include "reading/ModelManifest.h"
#include "store/core/FullTextChanges.h"
#include "store/core/StoreChangeFeed.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace qor {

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

class StoreCore {
public:
    using CustodyHeadCallback = std::function<void(const CustodyHead&)>;

    StoreCore(std::shared_ptr<LibraryDatabase> database, std::filesystem::path filesDirectory,
              const SymmetricKey& filesKey, CustodyHeadCallback onCustodyHead, std::optional<ModelManifest> manifest,
              DocumentHooks hooks);
    ~StoreCore();
    StoreCore(const StoreCore&) = delete;
    StoreCore& operator=(const StoreCore&) = delete;

    // Marks the store closed, then closes the database once the running statement ends, and wipes
    // the files key and lets the custody-head callback go with what it holds.
    void close();
    bool isClosed() const { return closed_.load(); }
    LibraryDatabase& database() const { return *database_; }
    const std::filesystem::path& filesDirectory() const { return filesDirectory_; }
    const DocumentHooks& hooks() const { return hooks_; }
    // The kinds each commit changed, whichever family or caller wrote through the database: the
    // tables a commit changed name them, so a write needs no kind of its own.
    const StoreChangeFeed& changes() const { return changes_; }
    // The commits that changed the full-text index since the store opened, counted once each has
    // committed: a search read after taking the count holds while the count stays.
    std::uint64_t fullTextCommits() const { return fullText_->commits(); }
    // The documents whose full text the commits after that count changed, where they named them.
    std::optional<std::set<std::int64_t>> fullTextDocumentsSince(std::uint64_t commits) const {
        return fullText_->documentsSince(commits);
    }

    // Sealed files.
    std::filesystem::path sealedFileURL(const std::string& sha256) const;
    std::vector<std::uint8_t> fileData(const std::string& stem) const;
    // The same in a sealed memory file (SealedFile::readShared), for bytes that go to a service.
    SharedBytes fileBytes(const std::string& stem) const;
    // Seals source as the stem's file (SealedFile::write); fails with "The library is locked." once closed.
    void sealFile(const std::filesystem::path& source, const std::string& stem,
                  SealedFile::FolderFlush flush = SealedFile::FolderFlush::now) const;
    // Makes the names of the files sealed with FolderFlush::later outlive a power loss.
    void flushSealedNames() const;

    // The custody log.
    // body(connection) returns std::vector<CustodyEvent>, or Custodied<R> to hand back a result R.
    // Its changes and its events commit together; the new head then goes to onCustodyHead.
    template <class Body>
    auto custodyTransaction(Body&& body) {
        return custodyTransaction(std::forward<Body>(body), [](const SQLConnection&) {});
    }
    // The same; afterCommit(connection) runs once COMMIT succeeded, still under the database's lock.
    template <class Body, class AfterCommit>
    auto custodyTransaction(Body&& body, AfterCommit&& afterCommit) {
        std::optional<CustodyHead> head;
        const SQLConnection* used = nullptr;
        auto run = [&](const SQLConnection& connection) {
            used = &connection;
            auto outcome = body(connection);
            head = appendCustodyEvents(eventsOf(outcome), connection);
            return outcome;
        };
        auto outcome = database_->transaction(run, [&](const auto&) {
            reportHead(head);
            afterCommit(*used);
        });
        if constexpr (!std::is_same_v<decltype(outcome), std::vector<CustodyEvent>>) return std::move(outcome.result);
    }
    void appendCustody(const std::vector<CustodyEvent>& events);
    // While held, committed custody transactions leave this computer's head record alone.
    void holdCustodyHead() { custodyHeld_.store(true); }
    void releaseCustodyHead() { custodyHeld_.store(false); }
    const std::optional<ModelManifest>& manifest() const { return manifest_; }

    // Some page element of the document is handwritten; some is a signature or initials.
    static HandwritingFlags handwritingFlags(const SQLConnection& connection, std::int64_t documentID);

private:
    static const std::vector<CustodyEvent>& eventsOf(const std::vector<CustodyEvent>& events) { return events; }
    template <class R>
    static const std::vector<CustodyEvent>& eventsOf(const Custodied<R>& outcome) {
        return outcome.events;
    }
    void reportHead(const std::optional<CustodyHead>& head) const noexcept;
    // A copy of the files key for one read or write, wiped when it goes; fails once closed.
    class FilesKey {
    public:
        explicit FilesKey(const StoreCore& core);
        ~FilesKey();
        FilesKey(const FilesKey&) = delete;
        FilesKey& operator=(const FilesKey&) = delete;
        const SymmetricKey& key() const { return key_; }

    private:
        SymmetricKey key_{};
    };
    void forgetFilesKey() noexcept;

    std::filesystem::path filesDirectory_;
    mutable std::mutex filesKeyLock_;
    SymmetricKey filesKey_; // all zero once closed
    CustodyHeadCallback onCustodyHead_;
    std::shared_ptr<LibraryDatabase> database_;
    std::optional<ModelManifest> manifest_;
    const DocumentHooks hooks_;
    const StoreChangeFeed changes_;
    const std::shared_ptr<FullTextChanges> fullText_ = std::make_shared<FullTextChanges>();
    std::atomic<bool> custodyHeld_{false};
    std::atomic<bool> closed_{false};
};

} // namespace qor
