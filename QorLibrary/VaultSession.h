#pragma once

// The life of one library folder on this computer, without its screens: creating the library,
// unlocking it with the password or the recovery code, the custody check of every opening,
// locking, backing up, restoring and erasing. One thread drives a session; the store it opens
// may be used from any.

#include "Library.h"
#include "LibraryArchive.h"

#include <RecoveryCode.h>
#include <VaultFile.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace qor {

class VaultSession {
public:
    // Brings back a library a restore left set aside, and removes stale restore staging folders.
    explicit VaultSession(std::filesystem::path folder);
    ~VaultSession();
    VaultSession(const VaultSession&) = delete;
    VaultSession& operator=(const VaultSession&) = delete;

    const std::filesystem::path& folder() const { return folder_; }
    // A new library: its folder, vault file and database, with the "vault_created" event.
    void create(const std::string& password, const RecoveryCode& recoveryCode);
    // Opens the vault file with the secret, derives the working keys and opens the library.
    void unlock(const std::string& password);
    void unlock(const RecoveryCode& recoveryCode);
    // Closes the store and forgets the keys.
    void lock();

    // The open library, or none while locked.
    const std::optional<Library>& library() const { return library_; }
    // What the custody check of the last opening found, in the person's words.
    const std::optional<std::string>& custodyProblem() const { return custodyProblem_; }
    // Why this computer's record of the library's last change is behind, when the latest attempt
    // to keep it failed.
    std::optional<std::string> headRecordFailure() const;

    void backUp(const std::filesystem::path& destination, std::stop_token stop = {});
    // Unpacks the archive beside the library, opens its vault file with the backup's own secret,
    // checks its history, records its head and puts it in place of the library, whose folder is
    // set aside. Leaves the session locked; any failure leaves the current library as it was.
    void restore(const std::filesystem::path& archive, const std::string& password);
    void restore(const std::filesystem::path& archive, const RecoveryCode& recoveryCode);
    // Removes the library, its leftovers and this computer's records of it.
    void eraseEverything();

private:
    struct HeadRecord {
        std::mutex lock;
        std::optional<std::string> failure;
    };

    VaultFile vaultFile() const;
    void openLibrary(const VaultFile& vault, const SymmetricKey& rootKey, const std::vector<CustodyEvent>& events);
    Library openStore(const LibraryKeys& keys, ImportStore::CustodyHeadCallback onHead) const;
    void checkCustody(ImportStore& store, const std::string& vaultID, const std::vector<CustodyEvent>& events);
    template <class Secret>
    void restoreWith(const std::filesystem::path& archive, const Secret& secret);

    std::filesystem::path folder_;
    std::optional<Library> library_;
    SymmetricKey custodyKey_{};
    std::optional<std::string> custodyProblem_;
    std::shared_ptr<HeadRecord> headRecord_ = std::make_shared<HeadRecord>();
};

} // namespace qor
