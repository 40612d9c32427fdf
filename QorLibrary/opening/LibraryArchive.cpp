#include "opening/LibraryArchive.h"

#include "opening/Library.h"
#include "database/Schema.h"
#include "database/SealedFile.h"
#include "store/custody/CustodyStore.h"

#include <vault/VaultCrypto.h>
#include <vault/VaultFile.h>

#include <platform/OpenedLibrary.h>

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <system_error>
#include <vector>

namespace qor {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t copyBlock = 1 << 20;
// Rounds of the checkpoint; each waits up to the connection's busy timeout for readers to move on.
constexpr int checkpointRounds = 3;
// The record beside a backup's staging folder: "Archive-<id>.pending" for "Archive-<id>".
constexpr const char* pendingSuffix = ".pending";
// An empty record this young may be one a backup has made and not yet locked.
constexpr auto recordGrace = std::chrono::minutes(1);

[[noreturn]] void failWithErrno(const std::string& what, const fs::path& path) {
    throw fs::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
}

std::string nameOf(const fs::path& path) { return path.filename().string(); }

// "<sha256 in lower-case hex>.sealed", as the store names a document's file.
bool isSealedName(const std::string& name) {
    constexpr std::size_t digits = 64;
    return name.size() == digits + 7 && name.ends_with(".sealed") &&
           std::all_of(name.begin(), name.begin() + digits,
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The entry's path as a plain relative one: "./Files/" is "Files", "." is empty.
fs::path relativeOf(const std::string& path) {
    fs::path relative = fs::path(path).lexically_normal();
    if (relative.filename().empty()) relative = relative.parent_path();
    return relative == "." ? fs::path() : relative;
}

fs::file_type typeOf(const fs::path& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type();
}

struct Descriptor {
    int fd = -1;
    explicit Descriptor(int value) : fd(value) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    // Closes now, reporting the failure the destructor would swallow.
    int close() {
        const int result = ::close(fd);
        fd = -1;
        return result;
    }
};

// A staging item removed on every way out; a failure to remove it changes nothing for the caller.
struct RemovedWhenDone {
    fs::path item;
    ~RemovedWhenDone() {
        std::error_code ignored;
        fs::remove_all(item, ignored);
    }
};

// A backup on its way: its staging folder of links, and the hidden folder beside the destination
// that the archive is written in. A record beside the staging folder names that hidden folder and
// stays locked while the backup runs, so that removeUnfinished can tell what a killed backup left
// from what a running one uses. All of it goes on every way out.
class PendingBackup {
public:
    explicit PendingBackup(const fs::path& temporary)
        : staging_(temporary / (std::string(Library::archivePrefix) + VaultCrypto::randomUUID())),
          record_(fs::path(staging_) += pendingSuffix),
          descriptor_(::open(record_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600)) {
        if (descriptor_.fd < 0) failWithErrno("can't start the backup in", temporary);
        try {
            if (::flock(descriptor_.fd, LOCK_EX | LOCK_NB) != 0) failWithErrno("can't start the backup in", temporary);
            Library::makePrivateFolder(staging_ / Library::filesName);
        } catch (...) {
            removeAll();
            throw;
        }
    }
    PendingBackup(const PendingBackup&) = delete;
    PendingBackup& operator=(const PendingBackup&) = delete;
    ~PendingBackup() { removeAll(); } // the lock goes after, with the descriptor

    const fs::path& staging() const { return staging_; }
    // Recorded before anything is written there. False when the record couldn't be written, which
    // only leaves the folder to a kill, as before records were kept.
    bool unfinishedAt(const fs::path& folder) {
        unfinished_ = folder;
        const std::string& text = folder.native();
        return ::pwrite(descriptor_.fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()) &&
               ::ftruncate(descriptor_.fd, static_cast<off_t>(text.size())) == 0;
    }

private:
    void removeAll() noexcept {
        std::error_code ignored;
        if (!unfinished_.empty()) fs::remove_all(unfinished_, ignored);
        fs::remove_all(staging_, ignored);
        fs::remove(record_, ignored);
    }

    fs::path staging_;
    fs::path record_;
    fs::path unfinished_;
    Descriptor descriptor_;
};

// The hidden folder a killed backup wrote its archive in, as its record names it: removed only
// while it still is a hidden folder of this user's that holds nothing but files.
void removeRecordedFolder(const fs::path& recorded) {
    if (!recorded.is_absolute() || !nameOf(recorded).starts_with(".")) return;
    struct stat info {};
    if (::lstat(recorded.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return;
    std::error_code error;
    for (fs::directory_iterator it(recorded, error), end; !error && it != end; it.increment(error))
        if (typeOf(it->path()) != fs::file_type::regular) return;
    if (!error) fs::remove_all(recorded, error);
}

// Clears the leftovers of the backup whose record this is, unless that backup still holds its lock
// (it is running) or has only just made the record. True when they were cleared.
bool clearKilledBackup(const fs::path& record) {
    Descriptor descriptor(::open(record.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (descriptor.fd < 0 || ::flock(descriptor.fd, LOCK_EX | LOCK_NB) != 0) return false;
    struct stat info {};
    if (::fstat(descriptor.fd, &info) != 0) return false;
    const auto changed = std::chrono::system_clock::time_point(std::chrono::seconds(info.st_mtim.tv_sec));
    if (info.st_size == 0 && std::chrono::system_clock::now() - changed < recordGrace) return false;
    std::string recorded(std::min<std::size_t>(static_cast<std::size_t>(info.st_size), 16384), '\0');
    const ssize_t got = ::pread(descriptor.fd, recorded.data(), recorded.size(), 0);
    recorded.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    if (!recorded.empty()) removeRecordedFolder(recorded);
    std::error_code ignored;
    const std::string name = nameOf(record);
    fs::remove_all(record.parent_path() / name.substr(0, name.size() - std::string(pendingSuffix).size()), ignored);
    fs::remove(record, ignored);
    return true;
}

// libarchive is opened with the first backup or restore rather than with the program: a start
// needs none of it.
// clang-format off
#define QOR_ARCHIVE_FUNCTIONS(F) \
    F(entry_clear) F(entry_filetype) F(entry_hardlink) F(entry_new) F(entry_free) F(entry_pathname) \
    F(entry_set_filetype) F(entry_set_mtime) F(entry_set_pathname) F(entry_set_perm) \
    F(entry_set_size) F(entry_size) F(entry_size_is_set) F(error_string) F(read_data_block) \
    F(read_new) F(read_free) F(read_next_header) F(read_open_fd) F(read_support_format_tar) \
    F(write_add_filter_none) F(write_close) F(write_data) F(write_data_block) F(write_disk_new) \
    F(write_disk_set_options) F(write_finish_entry) F(write_header) F(write_new) F(write_free) \
    F(write_open_fd) F(write_set_bytes_in_last_block) F(write_set_bytes_per_block) \
    F(write_set_format_pax_restricted) F(write_set_options)
// clang-format on

struct Archives {
#define QOR_ARCHIVE_FUNCTION(name) decltype(&archive_##name) name;
    QOR_ARCHIVE_FUNCTIONS(QOR_ARCHIVE_FUNCTION)
#undef QOR_ARCHIVE_FUNCTION
};

const Archives& archives() {
    static const auto loaded =
        OpenedLibrary::open<Archives>("libarchive.so.13", [](OpenedLibrary& library, Archives& a) {
#define QOR_ARCHIVE_FUNCTION(name) library.resolve("archive_" #name, a.name);
            QOR_ARCHIVE_FUNCTIONS(QOR_ARCHIVE_FUNCTION)
#undef QOR_ARCHIVE_FUNCTION
        });
    if (!loaded.failure.empty())
        throw LibraryArchiveError("Backup: the archive library couldn't be loaded (" + loaded.failure + ").");
    return loaded.functions;
}

using Archive = std::unique_ptr<struct archive, int (*)(struct archive*)>;
using Entry = std::unique_ptr<archive_entry, void (*)(archive_entry*)>;

std::string archiveMessage(struct archive* archive) {
    const char* message = archives().error_string(archive);
    return message ? message : "unknown error";
}

// Moves every committed page of the log into the database file. A reader holding an older
// snapshot keeps pages in the log; copying the file then would leave committed changes out of
// the backup, so a checkpoint that stays incomplete fails the backup.
void checkpoint(const SQLConnection& connection) {
    for (int round = 0; round < checkpointRounds; ++round) {
        const SQLRows rows = connection.query("PRAGMA wal_checkpoint(TRUNCATE)");
        if (rows.empty() || rows[0].size() < 3) break;
        const auto busy = rows[0][0].intValue();
        if (busy == 0 && rows[0][1].intValue() == rows[0][2].intValue()) return;
    }
    throw LibraryArchiveError(
        "Backup: the library's database is in use elsewhere, so a complete copy of it can't be made. Try again in a "
        "moment.");
}

void writeFully(int fd, const char* data, std::size_t size, const fs::path& path) {
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) failWithErrno("can't write", path);
        data += put;
        size -= static_cast<std::size_t>(put);
    }
}

// A block at a time, so that a stop ends even the copy of a large database at once.
void copyFile(const fs::path& from, const fs::path& to, const std::stop_token& stop) {
    Descriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.fd < 0) failWithErrno("can't read", from);
    Descriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.fd < 0) failWithErrno("can't write", to);
    std::vector<char> buffer(copyBlock);
    for (;;) {
        if (stop.stop_requested()) throw BackupCancelled();
        const ssize_t got = ::read(in.fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) failWithErrno("can't read", from);
        if (got == 0) break;
        writeFully(out.fd, buffer.data(), static_cast<std::size_t>(got), to);
    }
    if (out.close() != 0) failWithErrno("can't write", to);
}

// A document by the stem of its stored copy, and its name.
using DocumentNames = std::vector<std::pair<std::string, std::string>>;

DocumentNames documentNames(const SQLConnection& connection) {
    DocumentNames names;
    for (const SQLRow& row : connection.query("SELECT sha256, name FROM documents ORDER BY id"))
        names.emplace_back(row[0].textValue().value_or(""), row[1].textValue().value_or(""));
    return names;
}

// The copy of the database, and the documents it holds.
DocumentNames snapshot(ImportStore& store, const fs::path& folder, const fs::path& staging,
                       const std::stop_token& stop) {
    return store.database().withConnection([&](const SQLConnection& connection) {
        checkpoint(connection);
        copyFile(Library::databaseURL(folder), staging / Library::databaseName, stop);
        return documentNames(connection);
    });
}

// Whether the file at path goes into a backup as relative: only what a restore takes back. Anything
// else a person or a program put in the folder would ride into every backup, and be left out of
// every restore.
bool backedUp(const fs::path& path, const std::string& relative) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           LibraryArchive::holdsEntry(relative, ArchiveEntryType::regularFile,
                                      static_cast<std::uint64_t>(info.st_size));
}

// The top level's files beside the database, which is copied: the vault file.
void linkTopLevel(const fs::path& folder, const fs::path& staging) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = nameOf(entry.path());
        if (name == Library::databaseName || !backedUp(entry.path(), name)) continue;
        fs::create_hard_link(entry.path(), staging / name);
    }
}

// The finished sealed files only: whatever else lies in the folder (a write in progress, or what an
// older restore let in) stays out of the backup. Returns the stems linked.
std::set<std::string> linkSealedFiles(const fs::path& files, const fs::path& staging, const std::stop_token& stop) {
    std::set<std::string> linked;
    for (const auto& entry : fs::directory_iterator(files)) {
        const std::string name = nameOf(entry.path());
        if (stop.stop_requested()) throw BackupCancelled();
        if (!backedUp(entry.path(), std::string(Library::filesName) + "/" + name)) continue;
        fs::create_hard_link(entry.path(), staging / Library::filesName / name);
        linked.insert(entry.path().stem().string());
    }
    return linked;
}

// Every entry below folder, parents before their contents, in name order so archives of one
// library come out alike.
std::vector<fs::path> entriesBelow(const fs::path& folder) {
    std::vector<fs::path> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) entries.push_back(entry.path());
    std::sort(entries.begin(), entries.end());
    return entries;
}

void writeData(struct archive* archive, const fs::path& path, std::int64_t size, std::vector<char>& buffer,
               const std::stop_token& stop) {
    Descriptor in(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (in.fd < 0) failWithErrno("can't read", path);
    std::int64_t done = 0;
    while (done < size) {
        if (stop.stop_requested()) throw BackupCancelled();
        const ssize_t got = ::read(in.fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) failWithErrno("can't read", path);
        if (got == 0) break;
        const auto wanted = std::min<std::int64_t>(got, size - done);
        if (archives().write_data(archive, buffer.data(), static_cast<std::size_t>(wanted)) != wanted)
            throw LibraryArchiveError("Backup: can't write the archive (" + archiveMessage(archive) + ").");
        done += wanted;
    }
    if (done != size)
        throw fs::filesystem_error("changed while it was archived", path, std::make_error_code(std::errc::io_error));
}

void writeEntries(struct archive* archive, const fs::path& folder, const std::stop_token& stop) {
    std::vector<char> buffer(copyBlock);
    Entry entry(archives().entry_new(), archives().entry_free);
    for (const fs::path& path : entriesBelow(folder)) {
        if (stop.stop_requested()) throw BackupCancelled();
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) failWithErrno("can't read", path);
        const bool file = S_ISREG(info.st_mode);
        if (!file && !S_ISDIR(info.st_mode)) continue;
        archives().entry_clear(entry.get());
        archives().entry_set_pathname(entry.get(), path.lexically_relative(folder).c_str());
        archives().entry_set_filetype(entry.get(), file ? AE_IFREG : AE_IFDIR);
        archives().entry_set_perm(entry.get(), info.st_mode & 07777);
        archives().entry_set_mtime(entry.get(), info.st_mtim.tv_sec, 0);
        archives().entry_set_size(entry.get(), file ? info.st_size : 0);
        if (archives().write_header(archive, entry.get()) != ARCHIVE_OK)
            throw LibraryArchiveError("Backup: can't write the archive (" + archiveMessage(archive) + ").");
        if (file) writeData(archive, path, info.st_size, buffer, stop);
    }
}

std::optional<ArchiveEntryType> entryType(archive_entry* entry) {
    if (archives().entry_hardlink(entry)) return ArchiveEntryType::hardLink;
    switch (archives().entry_filetype(entry)) {
    case AE_IFREG:
        return ArchiveEntryType::regularFile;
    case AE_IFDIR:
        return ArchiveEntryType::directory;
    case AE_IFLNK:
        return ArchiveEntryType::symbolicLink;
    case 0:
        return std::nullopt;
    default:
        return ArchiveEntryType::other;
    }
}

std::uint64_t freeSpace(const fs::path& folder) {
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0) failWithErrno("can't read the free space", folder);
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

LibraryArchiveError damaged(const std::string& name, const std::string& why) {
    return LibraryArchiveError("Backup: " + name + " is damaged (" + why + ").");
}

// Takes exactly the size the entry declares, from its start and without holes: a backup writes
// nothing else, and an entry whose data lies past its size would unpack to a file of any size.
void copyData(struct archive* reader, struct archive* writer, const std::string& name, const fs::path& relative,
              std::uint64_t size, const std::stop_token& stop) {
    std::uint64_t written = 0;
    for (;;) {
        if (stop.stop_requested()) throw RestoreCancelled();
        const void* block = nullptr;
        std::size_t got = 0;
        la_int64_t offset = 0;
        const int status = archives().read_data_block(reader, &block, &got, &offset);
        if (status == ARCHIVE_EOF) break;
        if (status < ARCHIVE_WARN) throw damaged(name, archiveMessage(reader));
        if (offset < 0 || static_cast<std::uint64_t>(offset) != written || got > size - written)
            throw damaged(name, relative.string() + " doesn't hold the data its size declares");
        if (archives().write_data_block(writer, block, got, offset) < ARCHIVE_WARN)
            throw LibraryArchiveError("Backup: can't unpack " + name + " (" + archiveMessage(writer) + ").");
        written += got;
    }
    if (written != size) throw damaged(name, relative.string() + " doesn't hold the data its size declares");
}

// Writes one allowed entry below destination, the person's alone whatever mode it was archived with.
// left is what the archive can still hold: an uncompressed archive carries every byte of its
// entries, so an entry that declares more is refused before anything of it is written.
void extract(struct archive* reader, struct archive* writer, archive_entry* entry, const fs::path& destination,
             const fs::path& relative, const std::string& name, std::uint64_t& left, const std::stop_token& stop) {
    const bool file = archives().entry_filetype(entry) == AE_IFREG;
    if (file && !archives().entry_size_is_set(entry)) throw damaged(name, relative.string() + " has no size");
    const auto size = file ? static_cast<std::uint64_t>(std::max<la_int64_t>(archives().entry_size(entry), 0)) : 0;
    if (relative == VaultFile::fileName && size > VaultFile::maxFileBytes) throw VaultFile::tooLarge();
    if (size > freeSpace(destination))
        throw LibraryArchiveError("Backup: there isn't enough free space to unpack " + name + ".");
    if (size > left) throw damaged(name, relative.string() + " is larger than the archive");
    left -= size;
    archives().entry_set_pathname(entry, (destination / relative).c_str());
    archives().entry_set_perm(entry, file ? 0600 : 0700);
    if (archives().write_header(writer, entry) < ARCHIVE_WARN)
        throw LibraryArchiveError("Backup: can't unpack " + name + " (" + archiveMessage(writer) + ").");
    if (file) copyData(reader, writer, name, relative, size, stop);
    if (archives().write_finish_entry(writer) < ARCHIVE_WARN)
        throw LibraryArchiveError("Backup: can't unpack " + name + " (" + archiveMessage(writer) + ").");
}

// A statement with each run of white space one blank, none at its ends: a change of layout in the
// schema's text makes no trigger another.
std::string collapsed(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        if (!blank)
            out += c;
        else if (!out.empty() && out.back() != ' ')
            out += ' ';
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// The triggers a library's schema makes, at any of its versions, as SQLite keeps their text.
const std::set<std::string>& schemaTriggers() {
    static const std::set<std::string> made = [] {
        constexpr std::string_view create = "CREATE TRIGGER ";
        constexpr std::string_view ifMissing = "IF NOT EXISTS ";
        std::set<std::string> texts;
        for (const MigrationStep& step : schema::migrationStepList())
            for (const std::string& text : step) {
                std::string statement = collapsed(text);
                if (!statement.starts_with(create)) continue;
                if (std::string_view(statement).substr(create.size()).starts_with(ifMissing))
                    statement.erase(create.size(), ifMissing.size());
                texts.insert(std::move(statement));
            }
        return texts;
    }();
    return made;
}

// A backup's database is whoever made it's: a view or a trigger runs what it says as the check
// reads and upgrades the copy, and one of endless rows would hold the check, its stop and the quit
// for good. A library holds no view and only its schema's triggers.
void refuseForeignCode(LibraryDatabase& database) {
    const SQLRows objects = database.withConnection([](const SQLConnection& c) {
        return c.query("SELECT type, sql FROM sqlite_schema WHERE type IN ('view', 'trigger')");
    });
    for (const SQLRow& object : objects)
        if (object[0].textValue() != "trigger" ||
            !schemaTriggers().contains(collapsed(object[1].textValue().value_or(""))))
            throw LibraryArchiveError(foreignSchemaText);
}

} // namespace

std::vector<std::string> LibraryArchive::write(ImportStore& store, const fs::path& folder, const fs::path& destination,
                                               std::stop_token stop) {
    return write([&store](const StoreStep& step) { step(store); }, folder, destination, std::move(stop));
}

std::vector<std::string> LibraryArchive::write(const StoreLane& lane, const fs::path& folder,
                                               const fs::path& destination, std::stop_token stop) {
    const fs::path temporary = Library::temporaryFolder(folder);
    Library::makePrivateFolder(temporary);
    removeUnfinished(folder);
    PendingBackup pending(temporary);
    fs::path files;
    DocumentNames documents;
    lane([&](ImportStore& store) {
        files = store.filesDirectory();
        documents = snapshot(store, folder, pending.staging(), stop);
    });
    linkTopLevel(folder, pending.staging());
    const std::set<std::string> linked = linkSealedFiles(files, pending.staging(), stop);
    if (stop.stop_requested()) throw BackupCancelled();
    writeReplacing(pending.staging(), destination, stop, [&](const fs::path& at) { pending.unfinishedAt(at); });
    std::vector<std::string> missing;
    for (const auto& [stem, name] : documents)
        if (!linked.contains(stem)) missing.push_back(name);
    return missing;
}

void LibraryArchive::writeReplacing(const fs::path& folder, const fs::path& destination, std::stop_token stop,
                                    const std::function<void(const fs::path&)>& unfinished) {
    // Named before it is made, so that a kill at any point after leaves a folder its record names.
    fs::path replacement;
    for (int attempt = 0; attempt < 8 && replacement.empty(); ++attempt) {
        const fs::path candidate = fs::absolute(destination).parent_path() /
                                   ("." + nameOf(destination) + "-" + VaultCrypto::randomUUID().substr(0, 6));
        if (unfinished) unfinished(candidate);
        if (::mkdir(candidate.c_str(), 0700) == 0)
            replacement = candidate;
        else if (errno != EEXIST)
            break;
    }
    if (replacement.empty()) {
        if (unfinished) unfinished({});
        try {
            encode(folder, destination, stop);
        } catch (...) {
            // The file was emptied as it was opened: what is there now is no backup.
            std::error_code ignored;
            fs::remove(destination, ignored);
            throw;
        }
        return;
    }
    const RemovedWhenDone cleanup{replacement};
    const fs::path written = replacement / nameOf(destination);
    encode(folder, written, stop);
    fs::rename(written, destination);
    Descriptor parent(::open(fs::absolute(destination).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent.fd >= 0) ::fsync(parent.fd);
}

void LibraryArchive::removeUnfinished(const fs::path& folder) noexcept {
    try {
        const fs::path temporary = Library::temporaryFolder(folder);
        std::vector<std::string> names;
        std::error_code error;
        for (fs::directory_iterator it(temporary, error), end; !error && it != end; it.increment(error))
            names.push_back(nameOf(it->path()));
        if (error) return;
        for (const std::string& name : names)
            if (name.starts_with(Library::archivePrefix) && name.ends_with(pendingSuffix))
                clearKilledBackup(temporary / name);
        // A staging folder without a record is older than records, or its backup was killed as it
        // ended; one whose record is still there belongs to a backup that runs.
        for (const std::string& name : names) {
            if (!name.starts_with(Library::archivePrefix) || name.ends_with(pendingSuffix)) continue;
            if (fs::exists(temporary / (name + pendingSuffix), error) || error) continue;
            fs::remove_all(temporary / name, error);
        }
    } catch (...) {
        // What is left waits for the next start or backup.
    }
}

void LibraryArchive::encode(const fs::path& folder, const fs::path& file, std::stop_token stop) {
    Descriptor out(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (out.fd < 0) throw LibraryArchiveError("Backup: can't write " + nameOf(file) + ".");
    Archive archive(archives().write_new(), archives().write_free);
    if (!archive || archives().write_set_format_pax_restricted(archive.get()) != ARCHIVE_OK ||
        archives().write_add_filter_none(archive.get()) != ARCHIVE_OK ||
        archives().write_set_bytes_per_block(archive.get(), static_cast<int>(copyBlock)) != ARCHIVE_OK ||
        archives().write_set_bytes_in_last_block(archive.get(), 1) != ARCHIVE_OK ||
        // Names go in as their bytes, whatever the locale of the process.
        archives().write_set_options(archive.get(), "hdrcharset=BINARY") != ARCHIVE_OK ||
        archives().write_open_fd(archive.get(), out.fd) != ARCHIVE_OK)
        throw LibraryArchiveError("Backup: can't start the archive.");
    writeEntries(archive.get(), folder, stop);
    if (archives().write_close(archive.get()) != ARCHIVE_OK)
        throw LibraryArchiveError("Backup: can't write the archive (" + archiveMessage(archive.get()) + ").");
    if (::fsync(out.fd) != 0 || out.close() != 0) failWithErrno("can't write", file);
}

std::size_t LibraryArchive::unpack(const fs::path& archivePath, const fs::path& destination, std::stop_token stop) {
    Library::makePrivateFolder(destination);
    // Every entry is written below this path; none of its own folders may be a link.
    const fs::path base = fs::canonical(destination);
    const std::string name = nameOf(archivePath);
    // Without O_NONBLOCK a named pipe would hold the open, and with it the stop and the quit, until
    // a writer came.
    Descriptor in(::open(archivePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (in.fd < 0) throw LibraryArchiveError("Backup: can't open " + name + ".");
    struct stat info {};
    if (::fstat(in.fd, &info) != 0) failWithErrno("can't read", archivePath);
    if (!S_ISREG(info.st_mode)) throw LibraryArchiveError("Backup: " + name + " isn't a file.");
    std::uint64_t left = static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0));
    Archive reader(archives().read_new(), archives().read_free);
    if (!reader || archives().read_support_format_tar(reader.get()) != ARCHIVE_OK ||
        archives().read_open_fd(reader.get(), in.fd, copyBlock) != ARCHIVE_OK)
        throw LibraryArchiveError("Backup: " + name + " isn't a library archive.");
    Archive writer(archives().write_disk_new(), archives().write_free);
    if (!writer ||
        archives().write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                            ARCHIVE_EXTRACT_SECURE_NODOTDOT) != ARCHIVE_OK)
        throw LibraryArchiveError("Backup: can't unpack into " + nameOf(destination) + ".");
    std::size_t skipped = 0;
    // A second entry of one name would replace what the first unpacked, and a backup has none.
    std::set<fs::path> unpacked;
    for (bool first = true;; first = false) {
        if (stop.stop_requested()) throw RestoreCancelled();
        archive_entry* entry = nullptr;
        const int status = archives().read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF && !first) break;
        if (status == ARCHIVE_EOF || (first && status < ARCHIVE_WARN))
            throw LibraryArchiveError("Backup: " + name + " isn't a library archive.");
        if (status < ARCHIVE_WARN)
            throw LibraryArchiveError("Backup: " + name + " is damaged (" + archiveMessage(reader.get()) + ").");
        const char* path = archives().entry_pathname(entry);
        // The archive's own top folder, which tar writes for "."; nothing to restore and nothing left out.
        if (path && relativeOf(path).empty() && archives().entry_filetype(entry) == AE_IFDIR) continue;
        const auto size =
            archives().entry_size_is_set(entry) ? std::max<la_int64_t>(archives().entry_size(entry), 0) : 0;
        if (!path || !holdsEntry(path, entryType(entry), static_cast<std::uint64_t>(size))) {
            ++skipped;
            continue;
        }
        const fs::path relative = relativeOf(path);
        if (!unpacked.insert(relative).second) throw damaged(name, "it holds " + relative.string() + " twice");
        extract(reader.get(), writer.get(), entry, base, relative, name, left, stop);
    }
    if (archives().write_close(writer.get()) != ARCHIVE_OK)
        throw LibraryArchiveError("Backup: can't unpack " + name + " (" + archiveMessage(writer.get()) + ").");
    return skipped;
}

std::optional<CustodyHead> LibraryArchive::checkHistory(const fs::path& folder, const LibraryKeys& keys) {
    // Opening a missing file would make a new, empty library and pass it as this backup.
    if (!fs::is_regular_file(Library::databaseURL(folder)))
        throw LibraryArchiveError("The archive holds no library database.");
    std::shared_ptr<LibraryDatabase> database;
    try {
        database = std::make_shared<LibraryDatabase>(Library::databaseURL(folder), keys.database);
    } catch (const SQLError& error) {
        if (!error.isWrongKey()) throw;
        throw LibraryArchiveError(backupMismatchText);
    }
    refuseForeignCode(*database);
    ImportStore store(std::move(database), folder / Library::filesName, keys.files);
    struct Closer {
        ImportStore& store;
        ~Closer() { store.close(); }
    } closer{store};
    if (auto problem = store.custody().verifyCustody(std::nullopt, false))
        throw LibraryArchiveError("The archive's history doesn't hold: " + *problem);
    return store.custody().custodyHead();
}

std::vector<std::string> LibraryArchive::unreadableDocuments(const fs::path& folder, const LibraryKeys& keys,
                                                             std::stop_token stop) {
    const DocumentNames documents =
        LibraryDatabase(Library::databaseURL(folder), keys.database).withConnection([](const SQLConnection& c) {
            return documentNames(c);
        });
    std::vector<std::string> unreadable;
    for (const auto& [stem, name] : documents) {
        if (stop.stop_requested()) throw RestoreCancelled();
        const fs::path file = folder / Library::filesName / (stem + ".sealed");
        if (!SealedFile::opens(file, stem, keys.files)) unreadable.push_back(name);
    }
    return unreadable;
}

bool LibraryArchive::allowsEntry(const std::string& path, std::optional<ArchiveEntryType> type) {
    if (!path.empty() && path.front() == '/') return false;
    for (const auto& component : fs::path(path))
        if (component == "..") return false;
    if (!type) return true;
    return *type == ArchiveEntryType::regularFile || *type == ArchiveEntryType::directory;
}

bool LibraryArchive::holdsEntry(const std::string& path, std::optional<ArchiveEntryType> type, std::uint64_t size) {
    if (!type || !allowsEntry(path, type)) return false;
    const fs::path relative = relativeOf(path);
    const bool file = *type == ArchiveEntryType::regularFile;
    if (relative == Library::databaseName || relative == VaultFile::fileName) return file;
    if (relative == Library::filesName) return *type == ArchiveEntryType::directory;
    return file && relative.parent_path() == Library::filesName && isSealedName(nameOf(relative)) &&
           SealedFile::hasSealedSize(size);
}

} // namespace qor
