#pragma once

// An unlocked library folder, opened: the store over its encrypted database with the document
// hooks registered, and the batch counter of its import queue. Also the folder's layout and the
// helpers around restores and erasing.
//
// The library folder holds "vault.json", "library.db" (with its write-ahead log files) and
// "Files", one sealed file per document. Beside it, in the same parent folder, lie the copies a
// restore set aside ("<folder name> before restore <time>"), restore staging folders
// (".restore-…") and the folder where backups stage their links (temporaryFolder). Every folder
// made here is the person's alone (mode 0700).

#include "documents/ImportBatch.h"
#include "store/ImportStore.h"
#include "database/LibraryKeys.h"
#include "reading/ModelManifest.h"

#include <services/GenerationMessages.h>
#include <services/UniqueFd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace qor {

class InferenceClient;
class LibraryModels;
class ModelSession;
class PagesClient;

struct Library {
    std::shared_ptr<ImportStore> store;
    std::shared_ptr<ImportBatch> batch;
    // Of the full opening: the session over the inference service and the model functions bound
    // to it, which the readers and the pages that ask the model themselves share.
    std::shared_ptr<ModelSession> session;
    std::shared_ptr<const LibraryModels> models;
    // The custody key of the vault that opened it, for the keyed digests of origins; wiped when
    // the last holder lets it go. None for a library opened without its vault.
    std::shared_ptr<const SymmetricKey> custodyKey;

    static constexpr const char* databaseName = "library.db";
    static constexpr const char* filesName = "Files";
    static constexpr const char* restorePrefix = ".restore-";
    static constexpr const char* archivePrefix = "Archive-";

    // $XDG_DATA_HOME/Quorrel/Library (~/.local/share/Quorrel/Library by default).
    static std::filesystem::path defaultFolder();
    static std::filesystem::path databaseURL(const std::filesystem::path& folder);

    // Creates "Files" and any folder above it, opens the database with the database key and makes
    // the store, which migrates the schema and recovers interrupted reading. A wrong key fails
    // with the database's wrong-key error; nothing but the created folders is left changed.
    static Library open(const std::filesystem::path& folder, const LibraryKeys& keys,
                        ImportStore::CustodyHeadCallback onCustodyHead = {},
                        std::optional<ModelManifest> manifest = {});
    // The same with the model set of the AI mode in force bound to the clients, which must outlive
    // the library, and named in the custody log as what reads its documents.
    static Library open(const std::filesystem::path& folder, const LibraryKeys& keys, PagesClient& pages,
                        InferenceClient& inference, ImportStore::CustodyHeadCallback onCustodyHead = {});
    // The document-store work the store calls at its fixed points.
    static DocumentHooks documentHooks();

    // "<folder name> before restore "
    static std::string setAsidePrefix(const std::filesystem::path& folder);
    // When the folder is missing, moves the newest set-aside copy back into its place and returns
    // that copy's name; otherwise, or when that fails, none.
    static std::optional<std::string> recoverSetAside(const std::filesystem::path& folder);
    // Makes a restore's staging folder beside the library folder and holds it: while the returned
    // descriptor is open (the restore runs), no start removes the folder. Fails with the file
    // system's error.
    static UniqueFd makeRestoreFolder(const std::filesystem::path& staging);
    // Removes the restore staging folders beside the library folder that no running restore holds:
    // those a restore that was stopped or killed left.
    static void removeStaleRestoreFolders(const std::filesystem::path& folder) noexcept;
    // Removes the library, its set-aside copies, restore staging folders and the backups' staging
    // in temporaryDirectory, trying every one; fails with the first removal error.
    static void eraseFiles(const std::filesystem::path& folder, const std::filesystem::path& temporaryDirectory);

    // Where backups stage their links: beside the library folder, so on its filesystem, and named
    // for this user.
    static std::filesystem::path temporaryFolder(const std::filesystem::path& folder);
    // Creates the folder and every missing folder above it with mode 0700, and makes sure the
    // folder is a real one of this user's, readable by nobody else. Fails otherwise.
    static void makePrivateFolder(const std::filesystem::path& folder);
    // This user's runtime folder ($XDG_RUNTIME_DIR): the one place outside the library's own
    // folders where plain document bytes may be written, since nobody else can read it and it goes
    // at logout. Fails with a sentence to show when it is unset or not a real folder of this user's
    // with mode 0700.
    static std::filesystem::path runtimeFolder();
};

} // namespace qor
