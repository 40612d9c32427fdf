/*
 * Takes one library folder from a secret to an open store and back. A password or recovery code
 * opens the vault file to a root key; openLibrary derives the working keys from it, opens the
 * store and checks the custody history before the session takes hold of the library. The newest
 * custody head is also recorded through ChainHead, outside the folder, so the next opening has
 * something to compare the history with. A restore does all its opening and checking in a staging
 * folder, and only then locks the session and swaps folders.
 */
#include "VaultSession.h"

#include "PlainError.h"

#include <ChainHead.h>
#include <ModelCatalog.h>
#include <MailPassword.h>
#include <VaultCrypto.h>
#include <VaultError.h>
#include <VaultKey.h>

#include <algorithm>

namespace qor {

namespace fs = std::filesystem;

namespace {

const char* const fallbackText =
    "Quorrel couldn't read or save this. Try again; if it keeps happening, quit and reopen Quorrel.";

LibraryKeys keysOf(const SymmetricKey& rootKey) {
    const SymmetricKey database = VaultFile::databaseKey(rootKey);
    LibraryKeys keys{{database.begin(), database.end()}, VaultFile::filesKey(rootKey)};
    return keys;
}

// The destructor wipes the keys on every way out of the owning scope, a thrown exception included,
// so openLibrary and restoreWith need no cleanup of their own.
struct WipedKeys {
    LibraryKeys keys;
    ~WipedKeys() {
        VaultCrypto::wipe(keys.database.data(), keys.database.size());
        VaultCrypto::wipe(keys.files.data(), keys.files.size());
    }
};

struct WipedKey {
    SymmetricKey key;
    ~WipedKey() { VaultCrypto::wipe(key.data(), key.size()); }
};

// The set-aside name's time: ISO 8601 in UTC, with "-" for ":" so that every file system takes it.
std::string setAsideStamp() {
    std::string stamp = custodyTimeText(CustodyClock::now());
    std::replace(stamp.begin(), stamp.end(), ':', '-');
    return stamp;
}

} // namespace

VaultSession::VaultSession(fs::path folder) : folder_(std::move(folder)) {
    Library::recoverSetAside(folder_);
    Library::removeStaleRestoreFolders(folder_, std::chrono::system_clock::now());
}

VaultSession::~VaultSession() { lock(); }

std::optional<std::string> VaultSession::headRecordFailure() const {
    // The committing thread may be writing the failure, so it is copied out under the lock and
    // returned by value.
    std::lock_guard guard(headRecord_->lock);
    return headRecord_->failure;
}

void VaultSession::create(const std::string& password, const RecoveryCode& recoveryCode) {
    // Refused before anything is written, since a new vault file over an existing one would
    // replace the one that opens the library's database.
    if (VaultFile::read(folder_)) throw VaultError::failed("There's a library in this folder already.");
    Library::makePrivateFolder(folder_);
    auto [vault, rootKey] = VaultFile::create(password, recoveryCode);
    const WipedKey root{rootKey};
    vault.write(folder_);
    openLibrary(vault, root.key, {{"vault_created", std::nullopt, {}, std::nullopt}});
}

void VaultSession::unlock(const std::string& password) {
    const VaultFile vault = vaultFile();
    const WipedKey root{vault.open(password)};
    openLibrary(vault, root.key, {});
}

void VaultSession::unlock(const RecoveryCode& recoveryCode) {
    const VaultFile vault = vaultFile();
    const WipedKey root{vault.open(recoveryCode)};
    openLibrary(vault, root.key, {});
}

void VaultSession::lock() {
    // With nothing open this only wipes the key, so the destructor, openLibrary, restoreWith and
    // eraseEverything can call it in whatever state the session is.
    if (library_) library_->store->close();
    library_.reset();
    VaultCrypto::wipe(custodyKey_.data(), custodyKey_.size());
}

VaultFile VaultSession::vaultFile() const {
    auto vault = VaultFile::read(folder_);
    if (!vault) throw VaultError::failed("There's no library in this folder.");
    return std::move(*vault);
}

void VaultSession::openLibrary(const VaultFile& vault, const SymmetricKey& rootKey,
                               const std::vector<CustodyEvent>& events) {
    // An open library is closed first and library_ is set last, so an exception from openStore or
    // appendCustody leaves library() empty.
    lock();
    const WipedKeys keys{keysOf(rootKey)};
    const WipedKey custody{VaultFile::custodyKey(rootKey)};
    // The store reports each committed head from the committing thread; a record that can't be
    // written is kept for the session's owner to show (ChainHead has logged it) until a later
    // head is recorded.
    auto onHead = [record = headRecord_, id = vault.id, key = custody.key](const CustodyHead& head) {
        std::optional<std::string> failure;
        // A failure becomes text here instead of an exception in the committing thread. The
        // callback holds its own copies of the record pointer, id and key and doesn't touch the
        // session itself.
        try {
            ChainHead::store(head.sequence, head.hash, id, key);
        } catch (const std::exception& error) {
            failure = error.what();
        }
        // Taken after the head is written, so headRecordFailure never waits for that write. A
        // success moves in an empty value, which clears an earlier failure.
        std::lock_guard guard(record->lock);
        record->failure = std::move(failure);
    };
    Library library = openStore(keys.keys, onHead);
    custodyProblem_.reset();
    custodyKey_ = custody.key;
    // Checked before appendCustody, so that the recorded head is compared with the history as it
    // was found, not as this opening has extended it.
    checkCustody(*library.store, vault.id, events);
    if (!events.empty()) library.store->appendCustody(events);
    library_ = std::move(library);
}

// A library made before the vault file keeps the older key; it is re-keyed to the derived one.
Library VaultSession::openStore(const LibraryKeys& keys, ImportStore::CustodyHeadCallback onHead) const {
    // What will read this library's documents, named in the custody log with each saved one.
    const ModelManifest manifest = ModelManifest::of(ModelCatalog::row(ModelCatalog::tierInForce()));
    try {
        // onHead is copied, not moved, because the second attempt below needs it again.
        return Library::open(folder_, keys, onHead, manifest);
    } catch (const SQLError& error) {
        // Only a wrong key leads to re-keying; any other database error goes to the caller with
        // the file untouched.
        if (!error.isWrongKey()) throw;
    }
    std::vector<std::uint8_t> older = VaultKey::load();
    LibraryDatabase::rekey(Library::databaseURL(folder_), older, keys.database);
    VaultCrypto::wipe(older.data(), older.size());
    return Library::open(folder_, keys, onHead, manifest);
}

void VaultSession::checkCustody(ImportStore& store, const std::string& id, const std::vector<CustodyEvent>& events) {
    const bool created = std::any_of(events.begin(), events.end(),
                                     [](const CustodyEvent& event) { return event.type == "vault_created"; });
    try {
        std::optional<CustodyHead> expected;
        if (auto record = ChainHead::load(id, custodyKey_)) expected = CustodyHead{record->first, record->second};
        custodyProblem_ = store.verifyCustodyAndNotify(expected, !created);
        // Returning here skips the ChainHead::store below, so the head of a history that failed
        // the check doesn't replace the recorded one.
        if (custodyProblem_) {
            store.holdCustodyHead();
            return;
        }
        const auto head = store.custodyHead();
        // Writes only a head that differs from the record, which includes having no record yet: a
        // record at 7 and a store at 9 writes 9, while equal heads write nothing.
        if (head && head != expected) ChainHead::store(head->sequence, head->hash, id, custodyKey_);
    } catch (const std::exception& error) {
        // A check that can't be carried out is reported like a problem it found; the library still
        // opens.
        store.holdCustodyHead();
        custodyProblem_ = PlainError::report(error, fallbackText);
    }
}

void VaultSession::backUp(const fs::path& destination, std::stop_token stop) {
    if (!library_) throw SQLError(libraryLockedText);
    LibraryArchive::write(*library_->store, folder_, destination, std::move(stop));
}

void VaultSession::restore(const fs::path& archive, const std::string& password) { restoreWith(archive, password); }

void VaultSession::restore(const fs::path& archive, const RecoveryCode& recoveryCode) {
    restoreWith(archive, recoveryCode);
}

template <class Secret>
void VaultSession::restoreWith(const fs::path& archive, const Secret& secret) {
    // Staging sits beside the library, so the renames below stay within one parent folder.
    const fs::path staging = folder_.parent_path() / (Library::restorePrefix + VaultCrypto::randomUUID());
    try {
        LibraryArchive::unpack(archive, staging);
        const auto vault = VaultFile::read(staging);
        if (!vault) throw LibraryArchiveError("The archive holds no vault file.");
        const WipedKey root{vault->open(secret)};
        const WipedKeys keys{keysOf(root.key)};
        const auto head = LibraryArchive::checkHistory(staging, keys.keys);
        // Without a head in the archive, an old record for this vault id is dropped; otherwise the
        // next opening would compare the restored history with a head it doesn't have.
        if (head)
            ChainHead::store(head->sequence, head->hash, vault->id, VaultFile::custodyKey(root.key));
        else
            ChainHead::remove(vault->id);
    } catch (...) {
        // The error_code form keeps a failed removal from replacing the exception being passed on.
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        throw;
    }
    // Reached only once the archive has been opened and checked, so a wrong password leaves an
    // open library open.
    lock();
    const fs::path setAside = folder_.parent_path() / (Library::setAsidePrefix(folder_) + setAsideStamp());
    const bool hadLibrary = fs::exists(folder_);
    if (hadLibrary) fs::rename(folder_, setAside);
    std::error_code error;
    // The error is taken as a value so that the old folder can be put back before throwing.
    fs::rename(staging, folder_, error);
    if (!error) return;
    if (hadLibrary) fs::rename(setAside, folder_);
    fs::remove_all(staging);
    throw fs::filesystem_error("can't put the restored library in place", folder_, error);
}

void VaultSession::eraseEverything() {
    // The store is closed before its files are removed.
    lock();
    Library::eraseFiles(folder_, Library::temporaryFolder(folder_));
    ChainHead::removeAll();
    MailPassword::removeAll();
    VaultKey::remove();
}

} // namespace qor
