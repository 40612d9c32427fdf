#pragma once

// The life of one library folder on this computer, without its screens: creating the library,
// unlocking it with the password or the recovery code, the custody check of every opening,
// locking, backing up, restoring and erasing. One thread drives a session; the store it opens
// may be used from any.

#include "opening/Library.h"
#include "opening/LibraryArchive.h"

#include <vault/RecoveryCode.h>
#include <vault/VaultFile.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

class VaultSession {
public:
    // Brings back a library a restore left set aside, and removes stale restore staging folders.
    explicit VaultSession(std::filesystem::path folder);
    ~VaultSession();
    VaultSession(const VaultSession&) = delete;
    VaultSession& operator=(const VaultSession&) = delete;

    // A restore prepared off the driving thread: unpacked beside the library, its vault opened with
    // the backup's own secret and its history checked. Nothing of the library has changed yet.
    struct StagedRestore {
        std::filesystem::path staging;
        VaultFile vault;
        SymmetricKey rootKey{};
        std::optional<CustodyHead> head;
        std::string method;                  // "password" or "recovery_key": what the secret opened
        std::size_t skipped = 0;             // entries of the backup that a library doesn't hold, left out
        std::vector<std::string> unreadable; // documents whose stored copies are missing or don't open
        UniqueFd held;                       // the staging folder, which no start removes while this is open
    };

    const std::filesystem::path& folder() const { return folder_; }
    // Libraries opened from now on get a model session over these clients, which must outlive
    // this session; without them a library opens with its store alone.
    void useServices(PagesClient& pages, InferenceClient& inference);
    // The same with the application's own clients, made once and kept for the process.
    void useApplicationServices();
    // Ends those services and every other page service of the process (the picture conversions',
    // the document views'), so that nothing of a closed library's documents stays in their memory;
    // the next call that needs one starts it again. The callable runs on any thread, once the
    // library is closed.
    std::function<void()> servicesEnder() const;
    // The name of the copy a restore had set aside and the start put back, if it did.
    const std::optional<std::string>& putBackAtStart() const { return putBackAtStart_; }
    // A new library: its folder, vault file and database, with the "vault_created" event; returns
    // the root key it was opened with. A database already in the folder is adopted only with the
    // key it was made with; without it nothing is written.
    SymmetricKey create(std::string_view password, const RecoveryCode& recoveryCode);
    // Opens the vault file with the secret, derives the working keys and opens the library,
    // recording the "unlocked" event with its method.
    void unlock(std::string_view password);
    void unlock(const RecoveryCode& recoveryCode);
    // Opens the library with a root key already taken from the vault, recording the events in one
    // transaction. A failure leaves the session locked.
    void open(const SymmetricKey& rootKey, const std::vector<CustodyEvent>& events);
    // Records the "locked" event with its reason (a failure is returned as the person's text, and
    // the close goes on), then closes the store and forgets the keys.
    std::optional<std::string> lock(const std::string& reason);
    // Closes the store and forgets the keys, recording nothing.
    void close();
    // Hands the open library over for its owner to close, and forgets the keys.
    std::optional<Library> release();
    // The vault file on disk, none when the folder has none.
    std::optional<VaultFile> vault() const { return VaultFile::read(folder_); }
    // Writes next in place of the vault file only while the file on disk is still basis, the one
    // next was derived from; otherwise fails with changedText and writes nothing.
    void replaceVault(const VaultFile& next, const VaultFile& basis, const std::string& changedText);
    // Accepts a history that no longer matches this computer's record once it holds in itself:
    // records "custody_accepted" and lets the record move on. Returns the problem text otherwise.
    std::optional<std::string> acceptChangedHistory();
    using Acceptance = std::function<std::optional<std::string>(ImportStore&)>;
    // The acceptance as work on the open store, holding what it needs of the session so that the
    // session may lock meanwhile; none when there is nothing to accept. Once it returned no
    // problem, historyAccepted() clears the session's.
    Acceptance acceptance() const;
    void historyAccepted() { custodyProblem_.reset(); }

    // The open library, or none while locked.
    const std::optional<Library>& library() const { return library_; }
    // What the custody check of the last opening found, in the person's words.
    const std::optional<std::string>& custodyProblem() const { return custodyProblem_; }
    // Why this computer's record of the library's last change is behind, when the latest attempt
    // to keep it failed.
    std::optional<std::string> headRecordFailure() const;

    // Returns the names of the documents whose stored copies weren't there to go in.
    std::vector<std::string> backUp(const std::filesystem::path& destination, std::stop_token stop = {});
    // Unpacks the archive beside the library, opens its vault file with the backup's own secret,
    // checks its history and its stored copies, records its head and puts it in place of the
    // library, whose folder is set aside. Leaves the session locked; any failure leaves the current
    // library as it was.
    void restore(const std::filesystem::path& archive, std::string_view password);
    void restore(const std::filesystem::path& archive, const RecoveryCode& recoveryCode);
    // The restore's preparation; the secret is read as a recovery key first, then as the password.
    // A backup whose vault file asks for password settings out of range is refused before either.
    // Runs on any thread and leaves no staging folder behind when it fails; a stop fails it with
    // RestoreCancelled between its steps and while it unpacks.
    static StagedRestore stageRestore(const std::filesystem::path& folder, const std::filesystem::path& archive,
                                      std::string_view secret, std::stop_token stop = {});
    // Records the backup's head for its vault, sets the library aside and moves the staged one into
    // its place, leaving the session locked. Returns the set-aside name when there was a library.
    // When the move fails the library is put back and the error thrown.
    std::optional<std::string> installRestore(const StagedRestore& staged);
    // Moves a set-aside library back when nothing is in its place; false when it stays aside.
    bool putBack(const std::string& setAsideName);
    // Removes the library, its leftovers, the per-user staging folder and this computer's records of
    // it. Goes on past files that can't be removed and throws the first such failure at the end.
    void eraseEverything();

private:
    struct HeadRecord {
        std::mutex lock;
        std::optional<std::string> failure;
    };

    VaultFile vaultFile() const;
    void openLibrary(const VaultFile& vault, const SymmetricKey& rootKey, const std::vector<CustodyEvent>& events);
    void forgetKeys();
    Library openStore(const LibraryKeys& keys, ImportStore::CustodyHeadCallback onHead) const;
    void checkCustody(ImportStore& store, const std::string& vaultID, const std::vector<CustodyEvent>& events);

    std::filesystem::path folder_;
    PagesClient* pages_ = nullptr;
    InferenceClient* inference_ = nullptr;
    std::optional<std::string> putBackAtStart_;
    std::optional<Library> library_;
    SymmetricKey custodyKey_{};
    std::optional<std::string> custodyProblem_;
    std::shared_ptr<HeadRecord> headRecord_ = std::make_shared<HeadRecord>();
};

} // namespace qor
