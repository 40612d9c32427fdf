#pragma once

// The backup archive: one uncompressed pax tar of the library folder as it stands at one moment,
// the encrypted database checkpointed and copied, and the sealed files exactly as stored, so a
// backup opens only with the library's own password or recovery key. Entries carry type, path,
// data, mode and modification time only (owner and group zero).
//
// Backing up:  LibraryArchive::write(store, folder, destination, stop)
// Restoring:   skipped = LibraryArchive::unpack(archive, stagingFolder, stop);
//              head = LibraryArchive::checkHistory(stagingFolder, keys);   // then move it into place
//
// A backup killed mid-write leaves its staging folder and its unfinished archive beside the
// destination; removeUnfinished clears what such backups left, at start-up and before each backup.

#include "custody/Custody.h"
#include "store/ImportStore.h"
#include "store/StoreLane.h"
#include "database/LibraryKeys.h"

#include <services/UserFacingError.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

namespace qor {

class LibraryArchiveError : public std::runtime_error, public UserFacingError {
public:
    explicit LibraryArchiveError(const std::string& description) : std::runtime_error(description) {}
    std::string errorDescription() const { return what(); }
    std::optional<std::string> userDescription() const override { return what(); }
};

inline constexpr const char* backupMismatchText =
    "This backup's database doesn't open with its own vault file, so it can't be restored. Nothing was changed.";
inline constexpr const char* foreignSchemaText =
    "This backup's database was changed outside Quorrel, so it can't be restored. Nothing was changed.";

// The backup was stopped by its caller; nothing was written at the destination.
class BackupCancelled : public std::runtime_error {
public:
    BackupCancelled() : std::runtime_error("The backup was cancelled.") {}
};

// The restore was stopped by its caller before it changed anything of the library.
class RestoreCancelled : public std::runtime_error {
public:
    RestoreCancelled() : std::runtime_error("The restore was stopped. Nothing was changed.") {}
};

enum class ArchiveEntryType { regularFile, directory, symbolicLink, hardLink, other };

struct LibraryArchive {
    // Stages the library in a folder of hard links beside it (the database copied after a
    // complete checkpoint, and of the rest only what a restore takes), then writes the archive in
    // place of the destination in one step. The store's lock is held only while the database is
    // checkpointed and copied. Returns the names of the documents whose stored copies weren't
    // there to go in. Fails with "The library is locked.", a LibraryArchiveError, a file-system
    // error or BackupCancelled, which comes within a block of the stop.
    static std::vector<std::string> write(ImportStore& store, const std::filesystem::path& folder,
                                          const std::filesystem::path& destination, std::stop_token stop = {});
    // The same from a thread that doesn't own the store: the database is checkpointed and copied
    // by a step on lane, and nothing else touches the store.
    static std::vector<std::string> write(const StoreLane& lane, const std::filesystem::path& folder,
                                          const std::filesystem::path& destination, std::stop_token stop = {});
    // The archive of folder written in a hidden folder beside destination, then renamed over it.
    // unfinished hears that hidden folder before anything is written there.
    static void writeReplacing(const std::filesystem::path& folder, const std::filesystem::path& destination,
                               std::stop_token stop = {},
                               const std::function<void(const std::filesystem::path&)>& unfinished = {});
    // The archive of folder's contents, paths relative to it, written to file (mode 644).
    static void encode(const std::filesystem::path& folder, const std::filesystem::path& file,
                       std::stop_token stop = {});
    // Removes what backups of the library in folder left when they were killed: staging folders of
    // links and unfinished archives beside their destinations. A backup still running, in this
    // process or another, keeps its own. Failures are left for the next time.
    static void removeUnfinished(const std::filesystem::path& folder) noexcept;

    // Extracts into destination (created, the person's alone) what a library holds, and returns how
    // many other entries were left out. An entry larger than the space left, or a damaged archive,
    // fails; so does, before anything of it is written, a vault file larger than a vault file can
    // be (VaultFile::tooLarge) or an entry larger than what is left of the archive. An entry whose
    // data is not its declared size from its start, without holes, is damaged, and so is a second
    // entry of one name. A stop fails with RestoreCancelled.
    static std::size_t unpack(const std::filesystem::path& archive, const std::filesystem::path& destination,
                              std::stop_token stop = {});
    // Opens the unpacked copy (migrating it), checks its custody log and returns its head, or none
    // when the log is empty. "The archive's history doesn't hold: …" when the log fails;
    // foreignSchemaText, before anything of the copy runs, when it holds a view or a trigger that
    // the library's schema doesn't make.
    static std::optional<CustodyHead> checkHistory(const std::filesystem::path& folder, const LibraryKeys& keys);
    // The names of the unpacked copy's documents whose stored copies are missing or don't open, in
    // the order they were added; a stop fails with RestoreCancelled.
    static std::vector<std::string> unreadableDocuments(const std::filesystem::path& folder, const LibraryKeys& keys,
                                                        std::stop_token stop = {});

    // Relative paths without "..", of regular files and folders only (an unknown type passes).
    static bool allowsEntry(const std::string& path, std::optional<ArchiveEntryType> type);
    // What a library holds, and so all a restore takes: the vault file and the database, the
    // "Files" folder, and files in it named and sized as sealed files are. Anything else in a
    // backup would only be carried into every later one.
    static bool holdsEntry(const std::string& path, std::optional<ArchiveEntryType> type, std::uint64_t size);
};

} // namespace qor
