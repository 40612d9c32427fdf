/*
 * Opens and closes the store, reads its stored files and puts interrupted work back in the queue.
 * The constructor migrates the schema, then recovers unfinished documents, then removes orphan
 * files; the later steps need the tables the first one prepares. Two atomic flags steer the rest:
 * closed_ stops file reads, and custodyHeld_ keeps new heads from the callback.
 */
#include "ImportStore.h"

#include "SealedFile.h"

#include <fstream>
#include <iterator>

namespace qor {

namespace {

std::vector<std::uint8_t> readPlainFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::filesystem::filesystem_error("can't read", path, std::make_error_code(std::errc::io_error));
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

std::string rawValue(ImportStatus status) {
    switch (status) {
    case ImportStatus::queued:
        return "queued";
    case ImportStatus::reading:
        return "reading";
    case ImportStatus::saved:
        return "saved";
    case ImportStatus::failed:
        return "failed";
    }
    // Reached only by a value outside the enum.
    return "queued";
}

// Searches through rawValue, so both directions share one set of words. A new status must also
// join allImportStatuses to be found. The table's 'adding' is no ImportStatus and gives none.
std::optional<ImportStatus> importStatus(const std::string& text) {
    for (ImportStatus status : allImportStatuses)
        if (rawValue(status) == text) return status;
    return std::nullopt;
}

ImportStore::ImportStore(std::shared_ptr<LibraryDatabase> database, std::filesystem::path filesDirectory,
                         SymmetricKey filesKey, CustodyHeadCallback onCustodyHead,
                         std::optional<ModelManifest> manifest, DocumentHooks hooks)
    : filesDirectory_(std::move(filesDirectory)), filesKey_(filesKey), onCustodyHead_(std::move(onCustodyHead)),
      database_(std::move(database)), manifest_(std::move(manifest)), hooks_(std::move(hooks)) {
    const auto& steps = migrationSteps();
    database_->transaction([&](const SQLConnection& connection) { migrate(connection, steps, hooks_); });
    recoverOnOpen();
    removeOrphanFiles();
}

void ImportStore::close() {
    // Set before the database closes, so a file read that starts meanwhile is refused.
    closed_.store(true);
    database_->close();
}

std::filesystem::path ImportStore::sealedFileURL(const std::string& sha256) const {
    return filesDirectory_ / (sha256 + ".sealed");
}

std::vector<std::uint8_t> ImportStore::fileData(const std::string& stem) const {
    if (closed_.load()) throw SealedFileError(libraryLockedText);
    std::size_t bytes = 0;
    auto state = Perf::begin("read.decrypt");
    // Ends the measurement on every way out, exceptions included. It holds a reference to bytes,
    // so it reports the size set after the read, or 0 when the read throws.
    struct Ender {
        const Perf::State& state;
        const std::size_t& bytes;
        ~Ender() {
            Perf::end("read.decrypt", state, [this] { return std::to_string(bytes) + " bytes"; });
        }
    } ender{state, bytes};
    const auto sealed = sealedFileURL(stem);
    // The sealed file wins when both exist; the plain PDF is read only without one.
    std::vector<std::uint8_t> data = std::filesystem::exists(sealed) ? SealedFile::read(sealed, stem, filesKey_)
                                                                     : readPlainFile(filesDirectory_ / (stem + ".pdf"));
    bytes = data.size();
    return data;
}

void ImportStore::reportHead(const std::optional<CustodyHead>& head) const noexcept {
    // A held head is dropped here, not kept for later: releasing the hold doesn't report it.
    if (!head || custodyHeld_.load() || !onCustodyHead_) return;
    try {
        onCustodyHead_(*head);
    } catch (...) {
        // The callback reports nothing back: the log itself is committed either way.
    }
}

void ImportStore::recoverOnOpen() {
    const SQLRows reading = database_->withConnection(
        [](const SQLConnection& c) { return c.query("SELECT id, attempts FROM documents WHERE status = 'reading'"); });
    // A single document left at 'reading' with more than 2 attempts is given up. This comes before
    // the transaction below, which queues whatever is still at 'reading'.
    if (reading.size() == 1 && reading[0][1].intValue().value_or(0) > 2) {
        if (auto id = reading[0][0].intValue())
            recordFailure(*id, "The app closed unexpectedly each time it read this file.", true);
    }
    database_->transaction([&](const SQLConnection& c) {
        // With several documents under way, the crash can't be pinned on one, so each gets its
        // attempt back: 3 becomes 2, and 0 stays 0. It must precede the next update, which takes
        // the rows out of 'reading'.
        if (reading.size() > 1)
            c.execute("UPDATE documents SET attempts = max(attempts - 1, 0) WHERE status = 'reading'");
        c.execute("UPDATE documents SET status = 'queued', error = ?1 WHERE status = 'reading'", {crashMarkText});
        c.execute("UPDATE documents SET status = 'queued' WHERE status = 'adding'");
        // Neither new value matches either condition, so a second run changes nothing more.
        c.execute("UPDATE cards SET people_read = -2 WHERE people_read = -1");
        c.execute("UPDATE cards SET people_read = -4 WHERE people_read = -3");
    });
}

} // namespace qor
