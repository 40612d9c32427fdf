/*
 * Joins the library's database with its folder of files: it reads and seals files under a key
 * wiped at close, passes each commit on to the change feed and the full-text count, and reports
 * the custody head after a commit. Every file read or write first makes its own copy of the key,
 * which fails once the store is closed; one that already has its copy can still finish.
 */
#include "store/core/StoreCore.h"

#include "database/SealedFile.h"

#include <vault/VaultCrypto.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>

namespace qor {

namespace {

std::vector<std::uint8_t> readPlainFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // The stream doesn't say why it failed, so each failure is reported as io_error with the path.
    if (!in) throw std::filesystem::filesystem_error("can't read", path, std::make_error_code(std::errc::io_error));
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

StoreCore::StoreCore(std::shared_ptr<LibraryDatabase> database, std::filesystem::path filesDirectory,
                     const SymmetricKey& filesKey, CustodyHeadCallback onCustodyHead,
                     std::optional<ModelManifest> manifest, DocumentHooks hooks)
    : filesDirectory_(std::move(filesDirectory)), filesKey_(filesKey), onCustodyHead_(std::move(onCustodyHead)),
      database_(std::move(database)), manifest_(std::move(manifest)), hooks_(std::move(hooks)) {
    // changedDocumentsOf looks up the row ids of these same tables in each commit, so both must
    // use the one list.
    database_->followRows(documentRowTables());
    // The feed and the counter are captured as shared copies, not through this: the database is
    // shared and may outlive the store.
    database_->observeCommits([feed = changes_, fullText = fullText_](const CommittedWrites& writes) {
        const ChangedDocuments documents = changedDocumentsOf(writes);
        // Counted before publishing, so a subscriber that is woken and reads the count finds this
        // commit in it.
        if (changesFullText(writes.tables)) fullText->committed(documents);
        feed.publish(storeChangesOf(writes.tables), documents);
    });
}

StoreCore::~StoreCore() { forgetFilesKey(); }

void StoreCore::close() {
    // Set before the key is wiped: in the other order a reader could copy the zeroed key and take
    // it for the real one.
    closed_.store(true);
    database_->close();
    forgetFilesKey();
    // No transaction reaches the callback once the database is closed.
    onCustodyHead_ = nullptr;
}

void StoreCore::forgetFilesKey() noexcept {
    std::lock_guard guard(filesKeyLock_);
    VaultCrypto::wipe(filesKey_.data(), filesKey_.size());
}

// Copying keeps the lock short, so a long file read doesn't hold up close() or other readers. The
// closed flag is tested under the lock that the wipe takes: the copy is either whole or refused.
StoreCore::FilesKey::FilesKey(const StoreCore& core) {
    std::lock_guard guard(core.filesKeyLock_);
    if (core.closed_.load()) throw SealedFileError(libraryLockedText);
    key_ = core.filesKey_;
}

StoreCore::FilesKey::~FilesKey() { VaultCrypto::wipe(key_.data(), key_.size()); }

std::filesystem::path StoreCore::sealedFileURL(const std::string& sha256) const {
    return filesDirectory_ / (sha256 + ".sealed");
}

std::vector<std::uint8_t> StoreCore::fileData(const std::string& stem) const {
    // Taken before the files are looked for, so that a closed store reports itself locked and not
    // a file missing.
    const FilesKey files(*this);
    std::size_t bytes = 0;
    auto state = Perf::begin("read.decrypt");
    // Ends the measurement on every way out. It refers to bytes rather than copying it, so it
    // reports the final size, or 0 when the read throws.
    struct Ender {
        const Perf::State& state;
        const std::size_t& bytes;
        ~Ender() {
            Perf::end("read.decrypt", state, [this] { return std::to_string(bytes) + " bytes"; });
        }
    } ender{state, bytes};
    const auto sealed = sealedFileURL(stem);
    const auto plain = filesDirectory_ / (stem + ".pdf");
    if (!std::filesystem::exists(sealed) && !std::filesystem::exists(plain))
        throw SealedFileError(sealedFileMissingText);
    // The sealed file wins where both exist: for the stem ab12, ab12.sealed is read and ab12.pdf
    // is left alone.
    std::vector<std::uint8_t> data =
        std::filesystem::exists(sealed) ? SealedFile::read(sealed, stem, files.key()) : readPlainFile(plain);
    bytes = data.size();
    return data;
}

SharedBytes StoreCore::fileBytes(const std::string& stem) const {
    const FilesKey files(*this);
    const auto sealed = sealedFileURL(stem);
    if (std::filesystem::exists(sealed)) return SealedFile::readShared(sealed, stem, files.key());
    // Only a plain file, or none, gets here; fileData takes a second copy of the key, which works
    // because the first holds no lock, and throws when there is no file.
    const std::vector<std::uint8_t> plain = fileData(stem);
    return SharedBytes(std::string(plain.begin(), plain.end()));
}

void StoreCore::sealFile(const std::filesystem::path& source, const std::string& stem,
                         SealedFile::FolderFlush flush) const {
    const FilesKey files(*this);
    SealedFile::write(source, sealedFileURL(stem), stem, files.key(), flush);
}

void StoreCore::flushSealedNames() const { SealedFile::flushFolder(filesDirectory_); }

void StoreCore::reportHead(const std::optional<CustodyHead>& head) const noexcept {
    // Heads committed while the hold is on are dropped, not queued: after the release, the next
    // commit that has a head is the first one reported.
    if (!head || custodyHeld_.load() || !onCustodyHead_) return;
    try {
        onCustodyHead_(*head);
    } catch (...) {
        // The callback reports nothing back: the log itself is committed either way.
    }
}

void StoreCore::appendCustody(const std::vector<CustodyEvent>& events) {
    // The body writes nothing itself; custodyTransaction appends the events it returns and reports
    // the new head.
    custodyTransaction([&](const SQLConnection&) { return events; });
}

HandwritingFlags StoreCore::handwritingFlags(const SQLConnection& connection, std::int64_t documentID) {
    HandwritingFlags flags;
    const SQLRows rows = connection.query(
        "SELECT elements FROM pages WHERE document_id = ?1 AND elements IS NOT NULL ORDER BY page", {documentID});
    for (const SQLRow& row : rows) {
        const auto text = row[0].textValue();
        if (!text) continue;
        // With exceptions turned off, malformed text parses to a discarded value, which is not an
        // array: that page is skipped and the others still count.
        const auto elements = nlohmann::json::parse(*text, nullptr, false);
        if (!elements.is_array()) continue;
        for (const auto& element : elements) {
            if (!element.is_object() || !element.contains("type") || !element["type"].is_string()) continue;
            const auto type = element["type"].get<std::string>();
            // A flag once set stays set through later elements and pages: initials on page 1 and
            // handwritten on page 3 give both flags.
            flags.handwritten = flags.handwritten || type == "handwritten";
            flags.signature = flags.signature || type == "signature" || type == "initials";
        }
    }
    return flags;
}

} // namespace qor
