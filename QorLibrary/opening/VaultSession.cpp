#include "opening/VaultSession.h"

#include "custody/KeyedDigest.h"
#include "base/LowerHex.h"
#include "reading/ModelSession.h"
#include "base/PlainError.h"
#include "store/custody/CustodyStore.h"

#include <vault/ChainHead.h>
#include <QorInference/InferenceClient.h>
#include <QorInference/ModelCatalog.h>
#include <vault/MailPassword.h>
#include <QorPages/PagesClient.h>
#include <vault/VaultCrypto.h>
#include <vault/VaultError.h>
#include <vault/VaultKey.h>

#include <algorithm>

namespace qor {

namespace fs = std::filesystem;

namespace {

const char* const fallbackText =
    "Quorrel couldn't read or save this. Try again; if it keeps happening, quit and reopen Quorrel.";

// An existing library opens only over its own database: a missing or empty file would otherwise
// be taken for a new library, with its documents' files as leftovers of nothing.
void requireDatabase(const fs::path& database) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(database, error);
    if (error == std::errc::no_such_file_or_directory)
        throw PlainError("The library's database is missing, so the library wasn't opened. Nothing was changed; "
                         "restore the library from a backup.");
    if (!error && size == 0)
        throw PlainError("The library's database is empty, so the library wasn't opened. Nothing was changed; "
                         "restore the library from a backup.");
}

LibraryKeys keysOf(const SymmetricKey& rootKey) {
    const SymmetricKey database = VaultFile::databaseKey(rootKey);
    return {{database.begin(), database.end()}, VaultFile::filesKey(rootKey)};
}

// The set-aside name's time: ISO 8601 in UTC, with "-" for ":" so that every file system takes it.
std::string setAsideStamp() {
    std::string stamp = custodyTimeText(CustodyClock::now());
    std::replace(stamp.begin(), stamp.end(), ':', '-');
    return stamp;
}

CustodyEvent event(std::string type, std::map<std::string, std::string> data = {}) {
    return {std::move(type), std::nullopt, std::move(data), std::nullopt};
}

} // namespace

VaultSession::VaultSession(fs::path folder) : folder_(std::move(folder)) {
    putBackAtStart_ = Library::recoverSetAside(folder_);
    Library::removeStaleRestoreFolders(folder_);
}

VaultSession::~VaultSession() { close(); }

std::optional<std::string> VaultSession::headRecordFailure() const {
    std::lock_guard guard(headRecord_->lock);
    return headRecord_->failure;
}

SymmetricKey VaultSession::create(std::string_view password, const RecoveryCode& recoveryCode) {
    if (VaultFile::read(folder_)) throw VaultError::failed("There's a library in this folder already.");
    const bool existing = fs::exists(Library::databaseURL(folder_));
    // An older library opens only with its own key: without it, set-up must not write a vault
    // file that no key of this library's database matches.
    if (existing) {
        std::vector<std::uint8_t> older = VaultKey::load();
        VaultCrypto::wipe(older.data(), older.size());
    }
    Library::makePrivateFolder(folder_);
    const auto [vault, rootKey] = VaultFile::create(password, recoveryCode);
    vault.write(folder_);
    openLibrary(vault, rootKey, {event("vault_created", {{"existing_library", existing ? "true" : "false"}})});
    return rootKey;
}

void VaultSession::unlock(std::string_view password) {
    const VaultFile vault = vaultFile();
    openLibrary(vault, vault.open(password), {event("unlocked", {{"method", "password"}})});
}

void VaultSession::unlock(const RecoveryCode& recoveryCode) {
    const VaultFile vault = vaultFile();
    openLibrary(vault, vault.open(recoveryCode), {event("unlocked", {{"method", "recovery_key"}})});
}

void VaultSession::open(const SymmetricKey& rootKey, const std::vector<CustodyEvent>& events) {
    openLibrary(vaultFile(), rootKey, events);
}

std::optional<std::string> VaultSession::lock(const std::string& reason) {
    if (!library_) return std::nullopt;
    std::optional<std::string> failure;
    try {
        library_->store->appendCustody({event("locked", {{"reason", reason}})});
    } catch (const std::exception& error) {
        failure = PlainError::report(error, fallbackText);
    }
    close();
    return failure;
}

void VaultSession::close() {
    const bool wasOpen = library_.has_value();
    if (library_ && library_->session) library_->session->close();
    if (library_) library_->store->close();
    library_.reset();
    forgetKeys();
    if (wasOpen) servicesEnder()();
}

std::optional<Library> VaultSession::release() {
    std::optional<Library> released = std::exchange(library_, std::nullopt);
    forgetKeys();
    return released;
}

void VaultSession::forgetKeys() { VaultCrypto::wipe(custodyKey_.data(), custodyKey_.size()); }

void VaultSession::replaceVault(const VaultFile& next, const VaultFile& basis, const std::string& changedText) {
    const auto current = VaultFile::read(folder_);
    if (!current || *current != basis) throw VaultError::failed(changedText);
    next.write(folder_);
}

std::optional<std::string> VaultSession::acceptChangedHistory() {
    const Acceptance accept = acceptance();
    if (!accept) return std::nullopt;
    auto problem = accept(*library_->store);
    if (!problem) historyAccepted();
    return problem;
}

VaultSession::Acceptance VaultSession::acceptance() const {
    if (!library_ || !custodyProblem_) return {};
    auto custody = std::make_shared<const SymmetricKey>(custodyKey_);
    return [folder = folder_, custody](ImportStore& store) -> std::optional<std::string> {
        if (auto problem = store.custody().verifyCustodyAndNotify(std::nullopt, false)) return problem;
        const auto head = store.custody().custodyHead();
        const auto kept = [&]() -> std::optional<std::pair<std::int64_t, std::vector<std::uint8_t>>> {
            try {
                const auto vault = VaultFile::read(folder);
                return vault ? ChainHead::load(vault->id, *custody) : std::nullopt;
            } catch (const std::exception&) {
                return std::nullopt; // a damaged record is replaced by the acceptance
            }
        }();
        store.releaseCustodyHead();
        try {
            store.appendCustody({event(
                "custody_accepted", {{"expected_sequence", kept ? std::to_string(kept->first) : "none"},
                                     {"expected", kept ? lowerHex(kept->second.data(), kept->second.size()) : "none"},
                                     {"accepted_sequence", head ? std::to_string(head->sequence) : "0"}})});
        } catch (...) {
            store.holdCustodyHead();
            throw;
        }
        return std::nullopt;
    };
}

VaultFile VaultSession::vaultFile() const {
    auto vault = VaultFile::read(folder_);
    if (!vault) throw VaultError::failed("There's no library in this folder.");
    return std::move(*vault);
}

void VaultSession::openLibrary(const VaultFile& vault, const SymmetricKey& rootKey,
                               const std::vector<CustodyEvent>& events) {
    close();
    const bool created = std::any_of(events.begin(), events.end(),
                                     [](const CustodyEvent& event) { return event.type == "vault_created"; });
    if (!created) requireDatabase(Library::databaseURL(folder_));
    const LibraryKeys keys = keysOf(rootKey);
    const SymmetricKey custody = VaultFile::custodyKey(rootKey);
    // Held by the store's callback and by the library, and wiped when the last of them goes: the
    // store lets its callback go when it closes.
    const std::shared_ptr<const SymmetricKey> custodyKey = wipedKeyCopy(custody);
    // The store reports each committed head from the committing thread; a record that can't be
    // written is kept for the session's owner to show (ChainHead has logged it) until a later
    // head is recorded.
    auto onHead = [record = headRecord_, id = vault.id, key = custodyKey](const CustodyHead& head) {
        std::optional<std::string> failure;
        try {
            ChainHead::store(head.sequence, head.hash, id, *key);
        } catch (const std::exception& error) {
            failure = error.what();
        }
        std::lock_guard guard(record->lock);
        record->failure = std::move(failure);
    };
    Library library = openStore(keys, onHead);
    custodyProblem_.reset();
    custodyKey_ = custody;
    library.custodyKey = custodyKey;
    checkCustody(*library.store, vault.id, events);
    if (!events.empty()) library.store->appendCustody(events);
    library_ = std::move(library);
}

// A library made before the vault file keeps the older key; it is re-keyed to the derived one.
Library VaultSession::openStore(const LibraryKeys& keys, ImportStore::CustodyHeadCallback onHead) const {
    const auto open = [&] {
        if (pages_ && inference_) return Library::open(folder_, keys, *pages_, *inference_, onHead);
        // What will read this library's documents, named in the custody log with each saved one.
        return Library::open(folder_, keys, onHead, ModelManifest::of(ModelCatalog::inForce()));
    };
    std::exception_ptr first;
    try {
        return open();
    } catch (const SQLError& error) {
        if (!error.isWrongKey()) throw;
        first = std::current_exception();
    }
    // Without an older key, or when it doesn't open the file either, the file is damaged or another
    // library's: the first failure says what happened.
    std::vector<std::uint8_t> older;
    try {
        older = VaultKey::load();
    } catch (const VaultKeyError&) {
        std::rethrow_exception(first);
    }
    try {
        LibraryDatabase::rekey(Library::databaseURL(folder_), older, keys.database);
    } catch (const SQLError& error) {
        VaultCrypto::wipe(older.data(), older.size());
        if (error.isWrongKey()) std::rethrow_exception(first);
        throw;
    }
    VaultCrypto::wipe(older.data(), older.size());
    return open();
}

void VaultSession::useServices(PagesClient& pages, InferenceClient& inference) {
    pages_ = &pages;
    inference_ = &inference;
}

void VaultSession::useApplicationServices() {
    // The services start on the first call that needs them.
    static PagesClient pages;
    static InferenceClient inference;
    useServices(pages, inference);
}

std::function<void()> VaultSession::servicesEnder() const {
    return [inference = inference_] {
        PagesClient::quitEvery();
        if (inference) inference->quit();
    };
}

void VaultSession::checkCustody(ImportStore& store, const std::string& id, const std::vector<CustodyEvent>& events) {
    const bool created = std::any_of(events.begin(), events.end(),
                                     [](const CustodyEvent& event) { return event.type == "vault_created"; });
    try {
        std::optional<CustodyHead> expected;
        if (auto record = ChainHead::load(id, custodyKey_)) expected = CustodyHead{record->first, record->second};
        custodyProblem_ = store.custody().verifyCustodyAndNotify(expected, !created);
        if (custodyProblem_) {
            store.holdCustodyHead();
            return;
        }
        const auto head = store.custody().custodyHead();
        if (head && head != expected) ChainHead::store(head->sequence, head->hash, id, custodyKey_);
    } catch (const std::exception& error) {
        store.holdCustodyHead();
        custodyProblem_ = PlainError::report(error, fallbackText);
    }
}

std::vector<std::string> VaultSession::backUp(const fs::path& destination, std::stop_token stop) {
    if (!library_) throw SQLError(libraryLockedText);
    return LibraryArchive::write(*library_->store, folder_, destination, std::move(stop));
}

void VaultSession::restore(const fs::path& archive, std::string_view password) {
    installRestore(stageRestore(folder_, archive, password));
}

void VaultSession::restore(const fs::path& archive, const RecoveryCode& recoveryCode) {
    installRestore(stageRestore(folder_, archive, recoveryCode.text()));
}

VaultSession::StagedRestore VaultSession::stageRestore(const fs::path& folder, const fs::path& archive,
                                                       std::string_view secret, std::stop_token stop) {
    const fs::path staging = folder.parent_path() / (Library::restorePrefix + VaultCrypto::randomUUID());
    UniqueFd held = Library::makeRestoreFolder(staging);
    try {
        const std::size_t skipped = LibraryArchive::unpack(archive, staging, stop);
        auto vault = VaultFile::read(staging);
        if (!vault) throw LibraryArchiveError("This file isn't a library backup from Quorrel.");
        // Refused before either secret is tried, so that a backup can't hold an unlock for hours.
        PasswordKey::checkRange(vault->kdf);
        StagedRestore staged{staging, *vault, {}, std::nullopt, "password", skipped, {}, std::move(held)};
        if (stop.stop_requested()) throw RestoreCancelled();
        const auto code = RecoveryCode::parse(secret);
        try {
            if (!code) throw VaultError::wrongRecoveryKey();
            staged.rootKey = vault->open(*code);
            staged.method = "recovery_key";
        } catch (const VaultError&) {
            staged.rootKey = vault->open(secret);
        }
        if (stop.stop_requested()) throw RestoreCancelled();
        const LibraryKeys keys = keysOf(staged.rootKey);
        staged.head = LibraryArchive::checkHistory(staging, keys);
        staged.unreadable = LibraryArchive::unreadableDocuments(staging, keys, stop);
        return staged;
    } catch (...) {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        throw;
    }
}

std::optional<std::string> VaultSession::installRestore(const StagedRestore& staged) {
    close();
    std::optional<std::string> setAside;
    std::error_code error;
    if (fs::exists(folder_)) {
        // Two restores within one second would name the same folder, and a rename onto a
        // library set aside before fails; a number after the time keeps both, newest last.
        const std::string stamped = Library::setAsidePrefix(folder_) + setAsideStamp();
        setAside = stamped;
        for (int n = 2; n <= 9 && fs::exists(folder_.parent_path() / *setAside, error); ++n)
            setAside = stamped + " " + std::to_string(n);
        fs::rename(folder_, folder_.parent_path() / *setAside, error);
        if (error) {
            std::error_code ignored;
            fs::remove_all(staged.staging, ignored);
            throw fs::filesystem_error("can't set the library aside", folder_, error);
        }
    }
    if (staged.head)
        ChainHead::store(staged.head->sequence, staged.head->hash, staged.vault.id,
                         VaultFile::custodyKey(staged.rootKey));
    else
        ChainHead::remove(staged.vault.id);
    fs::rename(staged.staging, folder_, error);
    if (!error) return setAside;
    std::error_code ignored;
    fs::remove_all(staged.staging, ignored);
    if (setAside) putBack(*setAside);
    throw fs::filesystem_error("can't put the restored library in place", folder_, error);
}

bool VaultSession::putBack(const std::string& setAsideName) {
    std::error_code error;
    if (fs::exists(folder_, error) || error) return false;
    fs::rename(folder_.parent_path() / setAsideName, folder_, error);
    return !error;
}

void VaultSession::eraseEverything() {
    close();
    // Files that stay behind must not keep the keys and records from going: every step runs,
    // then the first failure is reported.
    std::exception_ptr first;
    const fs::path staging = Library::temporaryFolder(folder_);
    // Unfinished archives lie beside their destinations; their records in staging name them.
    LibraryArchive::removeUnfinished(folder_);
    try {
        Library::eraseFiles(folder_, staging);
    } catch (...) {
        first = std::current_exception();
    }
    std::error_code stagingError;
    fs::remove_all(staging, stagingError);
    if (stagingError && !first)
        first = std::make_exception_ptr(fs::filesystem_error("can't remove", staging, stagingError));
    ChainHead::removeAll();
    MailPassword::removeAll();
    VaultKey::remove();
    if (first) std::rethrow_exception(first);
}

} // namespace qor
