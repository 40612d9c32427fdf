// The backup archive: what goes in, what unpacking lets out, stops and kills part of the way
// through, and the history check of a copy.

#include "opening/Library.h"
#include "base/LowerHex.h"
#include "opening/LibraryArchive.h"
#include "opening/VaultSession.h"
#include "database/SealedFile.h"
#include "testing/ArchiveTestSupport.h"
#include "testing/StorageTestSupport.h"
#include "store/custody/CustodyStore.h"
#include "store/documents/DocumentStore.h"

#include <vault/VaultFile.h>

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <thread>

namespace qor::test {
namespace {

namespace fs = std::filesystem;

// A file that can't be opened reads as an empty string, so a comparison with expected text fails
// as a mismatch instead of throwing.
std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives each test an open library in a subfolder of the test folder, so that backups, hostile
// archives and unpacked copies can lie beside the library and not inside it. Of the three extra
// files, the vault file belongs in a backup and the other two have to stay out of it.
class LibraryArchiveTest : public LibraryFolder {
protected:
    void SetUp() override {
        LibraryFolder::SetUp();
        library = folder / "Library";
        // The library is opened before the files are written: an output stream creates no folder,
        // so the library's folder has to be there by then.
        opened = Library::open(library, keys());
        std::ofstream(library / "vault.json") << "{\"version\": 1}";
        std::ofstream(library / ".settings") << "hidden";
        // The literal is split because a hex escape takes in as many hex digits as follow it, and
        // the b and e of the next letters are hex digits too.
        std::ofstream(library / "Notizen \xC3\xBC"
                                "ber.txt")
            << "a name beyond ASCII";
    }
    void TearDown() override {
        // Tests that close the store themselves come through here as well, so this can be the
        // second close of the same store.
        if (opened.store) opened.store->close();
        LibraryFolder::TearDown();
    }
    static LibraryKeys keys() { return {databaseKey(), filesKey()}; }

    // A document with its sealed file, added as the intake adds it.
    std::string addDocument(const std::string& text) {
        // One scratch file serves each call, as opening it for writing empties it. The SHA-256 of
        // the plain text becomes the sealed file's name, the value it is sealed under and the
        // document's key, so two documents in one test need different texts.
        const fs::path source = folder / "source";
        std::ofstream(source, std::ios::binary) << text;
        const std::string stem = sha256Hex(text);
        SealedFile::write(source, opened.store->sealedFileURL(stem), stem, filesKey());
        // The title takes the first eight bytes of the text: "first document" gives "Doc first
        // do.pdf". The sealed file is written before the record that refers to it.
        EXPECT_TRUE(opened.store->documents().addDocument(stem, "Doc " + text.substr(0, 8) + ".pdf",
                                                          std::int64_t(text.size()), "saved", "test", {}));
        return stem;
    }
    // Documents large enough that writing their archive takes a while.
    void addLargeDocuments(int count, std::size_t size) {
        // The loop index goes into the generator so that the contents differ. Equal contents would
        // share one hash, and tests that later count 24 documents and 24 sealed files would come
        // up short.
        for (int n = 0; n < count; ++n) addDocument(randomBytes(size, std::uint64_t(n)));
    }
    // Opens the database file itself with the key, without opening a library around it, so it
    // works on an unpacked copy as well as on a library whose store has been closed.
    std::int64_t documentsIn(const fs::path& copy) {
        LibraryDatabase database(copy / "library.db", databaseKey());
        return scalar(database, "SELECT count(*) FROM documents");
    }
    // The target folder is the same on each call and keeps what a failed unpack wrote. Tests look
    // at those leftovers, or remove the folder before the next try.
    std::string unpackFailure(const fs::path& archivePath) {
        return failureText([&] { LibraryArchive::unpack(archivePath, folder / "unpacked"); });
    }

    fs::path library;
    Library opened;
};

// What a restore takes back and nothing else: what a person or a program put in the library's
// folder beside it would only grow every backup.
TEST_F(LibraryArchiveTest, HoldsTheCheckpointedDatabaseEveryFinishedSealedFileAndTheVaultFileOnly) {
    const std::string first = addDocument("first document, \xC3\xBC and more");
    // Seven bytes more than a chunk makes the sealed file two chunks long, the last one short, so
    // the round trip covers a chunk boundary.
    const std::string second = addDocument(std::string(SealedFile::chunkSize + 7, 'x'));
    std::ofstream(opened.store->sealedFileURL("feed").string() + ".partial") << "half";
    // What an older restore let in, or a person put there: none of it is a library's.
    std::ofstream(library / "Files" / "notes.txt") << "not sealed";
    fs::create_directories(library / "Files" / "link" / "deeper");
    fs::create_directories(library / "Old Files");
    // The link, and the two files after it, have names of the right form, 64 hex digits and the
    // suffix. Here the type has to keep the entry out, in the next the size.
    fs::create_symlink(library / "vault.json", library / "Files" / (std::string(64, 'e') + ".sealed"));
    std::ofstream(library / "Files" / (std::string(64, 'f') + ".sealed")) << "too short to be sealed";
    // Resizing an empty file makes a 10 GiB hole that needs hardly any disk space. Were it taken
    // in, the backup would have to work through 10,737,418,240 bytes.
    const fs::path sparse = library / "Files" / (std::string(64, 'd') + ".sealed");
    std::ofstream(sparse).close();
    fs::resize_file(sparse, std::uintmax_t{10} << 30);
    // Shows that a write-ahead log is present, so commits may not have reached the main file yet.
    // The archive leaves the log out, and the count of two documents after unpacking proves that
    // they were moved over first.
    ASSERT_TRUE(fs::exists(library / "library.db-wal"));

    const fs::path backup = folder / "Backup 2025.quorrel";
    LibraryArchive::write(*opened.store, library, backup);
    const auto entries = archiveEntries(backup);
    std::vector<std::string> names;
    for (const auto& [name, stored] : entries) names.push_back(name);
    // The list is sorted before comparing because the two stems are hashes, so which of them comes
    // first can't be told from the order in which the documents were added.
    std::vector<std::string> expected{"Files/", "Files/" + first + ".sealed", "Files/" + second + ".sealed",
                                      "library.db", "vault.json"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    // Zero owner ids and no owner names keep the account that ran the backup out of the archive.
    for (const auto& [name, stored] : entries) {
        EXPECT_EQ(stored.uid, 0) << name;
        EXPECT_EQ(stored.gid, 0) << name;
        EXPECT_FALSE(stored.named) << name;
    }
    EXPECT_EQ(entries.at("Files/").type, unsigned(AE_IFDIR));
    EXPECT_EQ(entries.at("Files/" + second + ".sealed").data, contents(opened.store->sealedFileURL(second)));
    struct stat info {};
    ASSERT_EQ(::stat(backup.c_str(), &info), 0);
    // The archive is readable by others under the usual rules, unlike the unpacked database, which
    // a later test expects with mode 0600.
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    EXPECT_TRUE(fs::is_empty(Library::temporaryFolder(library)));

    // A library's own files come back, with nothing to leave out.
    EXPECT_EQ(LibraryArchive::unpack(backup, folder / "unpacked"), 0u);
    EXPECT_FALSE(fs::exists(folder / "unpacked" / "library.db-wal"));
    EXPECT_EQ(documentsIn(folder / "unpacked"), 2);
    // Reading takes the stem and the files key, so this shows that the sealed file still opens
    // after the round trip, not just that its bytes arrived.
    EXPECT_EQ(SealedFile::read(folder / "unpacked" / "Files" / (second + ".sealed"), second, filesKey()).size(),
              SealedFile::chunkSize + 7);
    EXPECT_EQ(contents(folder / "unpacked" / "vault.json"), "{\"version\": 1}");
    EXPECT_FALSE(fs::exists(folder / "unpacked" / ".settings"));
}

TEST_F(LibraryArchiveTest, AReaderHoldingTheLogFailsTheBackupRatherThanLeaveCommitsOut) {
    addDocument("before the reader");
    sqlite3* reader = nullptr;
    // The reader is a plain SQLite connection outside the library's own classes, so it has to set
    // the key itself and is closed by hand at the end of the test.
    ASSERT_EQ(sqlite3_open((library / "library.db").c_str(), &reader), SQLITE_OK);
    SQLConnection connection{reader};
    const DatabaseKey key = databaseKey();
    // The x'...' form hands over the key bytes as hex digits, to be used as the key itself and not
    // as a passphrase to derive one from.
    connection.query("PRAGMA key = \"x'" + lowerHex(key.data(), key.size()) + "'\"");
    // A plain BEGIN takes no snapshot yet; the first read does. Without the SELECT that follows,
    // the next document would be committed before the reader pinned anything, and the checkpoint
    // could finish.
    connection.execute("BEGIN");
    connection.query("SELECT count(*) FROM documents");
    addDocument("committed while the reader holds its snapshot");

    // A wait of 50 ms makes the expected failure come quickly. The second half of the test raises
    // it to 5000 ms, well above the 300 ms after which the reader lets go.
    opened.store->database().withConnection([](const SQLConnection& c) { c.query("PRAGMA busy_timeout = 50"); });
    const fs::path backup = folder / "backup.tar";
    EXPECT_EQ(failureText([&] { LibraryArchive::write(*opened.store, library, backup); }),
              "Backup: the library's database is in use elsewhere, so a complete copy of it can't be made. Try again "
              "in a moment.");
    EXPECT_FALSE(fs::exists(backup));
    EXPECT_TRUE(fs::is_empty(Library::temporaryFolder(library)));

    // A reader that moves on within the wait lets the backup through, complete.
    opened.store->database().withConnection([](const SQLConnection& c) { c.query("PRAGMA busy_timeout = 5000"); });
    // The backup has to start while the snapshot is still held, so the reader's transaction is
    // ended from a second thread.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        connection.execute("COMMIT");
    });
    LibraryArchive::write(*opened.store, library, backup);
    // The thread uses the reader's connection, so it is joined before that connection is closed.
    release.join();
    sqlite3_close(reader);
    LibraryArchive::unpack(backup, folder / "unpacked");
    // Two documents means that the one committed during the reader's snapshot is in the backup
    // too.
    EXPECT_EQ(documentsIn(folder / "unpacked"), 2);
}

TEST_F(LibraryArchiveTest, CancellingLeavesNoStagingAndNoFileAtTheDestination) {
    addDocument("one");
    std::stop_source stop;
    // The stop is requested before the backup starts, so the outcome doesn't depend on timing: the
    // token has to be looked at before anything reaches the destination.
    stop.request_stop();
    const fs::path backup = folder / "backup.tar";
    EXPECT_THROW(LibraryArchive::write(*opened.store, library, backup, stop.get_token()), BackupCancelled);
    EXPECT_FALSE(fs::exists(backup));
    EXPECT_TRUE(fs::is_empty(Library::temporaryFolder(library)));
}

// The archive a backup is writing, in its hidden folder beside the destination.
std::optional<fs::path> unfinishedArchive(const fs::path& destination) {
    // For backup.tar this matches a folder whose name starts with ".backup.tar-" and returns the
    // path of backup.tar inside it. The archive itself may not exist yet at that moment. The
    // destination's parent folder has to exist, or the iterator throws.
    for (const auto& entry : fs::directory_iterator(destination.parent_path()))
        if (entry.path().filename().string().rfind("." + destination.filename().string() + "-", 0) == 0)
            return entry.path() / destination.filename();
    return std::nullopt;
}

// A missing file counts as size 0. The backup creates and moves files while a test polls, so a
// path just found may be gone when its size is asked for, and that must not throw.
std::uintmax_t sizeOf(const fs::path& file) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(file, error);
    return error ? 0 : size;
}

// Whether the archive a backup is writing holds its first block yet.
bool writing(const fs::path& destination) {
    const auto archive = unfinishedArchive(destination);
    // The threshold is 1 MiB, 1,048,576 bytes; a folder or file that isn't there yet counts as not
    // writing.
    return archive && sizeOf(*archive) >= (1u << 20);
}

// A stop while the archive is written ends the backup within a block; a clean-up meanwhile, as
// another start would run, leaves the running backup's files alone.
TEST_F(LibraryArchiveTest, AStopWhileTheArchiveIsWrittenEndsTheBackupAndLeavesAnEarlierFileAsItWas) {
    // Sixteen chunks of data keep the archive growing well after its first MiB, which leaves the
    // watcher time to act in the middle of the write.
    addLargeDocuments(16, SealedFile::chunkSize);
    const fs::path backup = folder / "backup.tar";
    std::ofstream(backup) << "the earlier backup";
    std::stop_source stop;
    // Lets the watcher leave its loop when the backup ends before the archive reaches the
    // threshold; without it the join would wait forever. In that case keptWhileRunning stays false
    // and the test fails.
    std::atomic<bool> ended{false};
    std::chrono::steady_clock::time_point stoppedAt;
    bool keptWhileRunning = false;
    std::thread watcher([&] {
        while (!ended && !writing(backup)) std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (ended) return;
        // Called from another thread while the backup is still writing, so it has to tell files in
        // use from leftovers.
        LibraryArchive::removeUnfinished(library);
        keptWhileRunning = unfinishedArchive(backup) && !fs::is_empty(Library::temporaryFolder(library));
        stoppedAt = std::chrono::steady_clock::now();
        stop.request_stop();
    });
    EXPECT_THROW(LibraryArchive::write(*opened.store, library, backup, stop.get_token()), BackupCancelled);
    // Taken before the join, so the time measured runs from the stop request to the end of the
    // write and leaves out the watcher's own ending.
    const auto endedAt = std::chrono::steady_clock::now();
    ended = true;
    // The two results the watcher leaves are plain variables; the join is what makes it sound to
    // read them afterwards.
    watcher.join();
    EXPECT_TRUE(keptWhileRunning);
    EXPECT_LT(endedAt - stoppedAt, std::chrono::seconds(10));
    EXPECT_EQ(contents(backup), "the earlier backup");
    EXPECT_FALSE(unfinishedArchive(backup));
    EXPECT_TRUE(fs::is_empty(Library::temporaryFolder(library)));
}

// A program started as a process of its own with these arguments, the program first.
pid_t started(std::vector<std::string> arguments) {
    // The pointers refer to the strings of the by-value parameter, which live until the function
    // returns. The array is built before the fork, so the child has nothing to allocate before
    // execv.
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // Only the parent gets here: the child either becomes the program or leaves with status 127,
    // the usual sign that it couldn't be started. The caller has to wait for the returned process.
    return child;
}

// Runs a backup of the library in a process of its own and kills it once its archive holds its
// first block; false when it ended first.
bool killedMidWrite(const fs::path& library, const fs::path& destination) {
    const DatabaseKey database = databaseKey();
    const SymmetricKey files = filesKey();
    // The child opens the library with the same keys, passed as hex text because raw key bytes may
    // hold a zero that would end an argument early.
    const pid_t child = started({QOR_BACKUP_CHILD, library.string(), destination.string(),
                                 lowerHex(database.data(), database.size()), lowerHex(files.data(), files.size())});
    int status = 0;
    while (!writing(destination)) {
        // A non-blocking wait that returns the child's id means that it has already ended and been
        // reaped, so there is nothing left to kill.
        if (::waitpid(child, &status, WNOHANG) == child) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    // The child may still end by itself between the last poll and the signal. The wait status
    // tells the two apart, and the caller tries again on false.
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// The archive library is opened with the first backup: where it can't be, the backup says so and
// leaves nothing at the destination. A file of its name that is no library stands in front of it.
TEST_F(LibraryArchiveTest, ABackupWithoutTheArchiveLibrarySaysItCouldNotBeLoaded) {
    // The child process opens this library itself, so the test's own store is closed first.
    opened.store->close();
    // The search path is set in the child after the fork, so the loader finds this folder first
    // there while the test process keeps its own environment.
    const fs::path shadow = folder / "shadow";
    fs::create_directories(shadow);
    std::ofstream(shadow / "libarchive.so.13") << "not a library";
    const fs::path backup = folder / "Library.tar";
    const DatabaseKey database = databaseKey();
    const SymmetricKey files = filesKey();
    int errors[2];
    ASSERT_EQ(::pipe(errors), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(errors[1], STDERR_FILENO);
        ::setenv("LD_LIBRARY_PATH", shadow.c_str(), 1);
        const std::string databaseHex = lowerHex(database.data(), database.size());
        const std::string filesHex = lowerHex(files.data(), files.size());
        ::execl(QOR_BACKUP_CHILD, QOR_BACKUP_CHILD, library.c_str(), backup.c_str(), databaseHex.c_str(),
                filesHex.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(errors[1]);
    std::string said;
    char chunk[512];
    // The loop ends when no write end of the pipe is open any more. The parent has closed its copy
    // above, and the child's copies go when it exits; with the parent's still open, this read
    // would never return.
    for (ssize_t got; (got = ::read(errors[0], chunk, sizeof chunk)) > 0;) said.append(chunk, std::size_t(got));
    ::close(errors[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << said;
    // Status 1 is the child program's own failure; 127 would mean that it never ran.
    EXPECT_EQ(WEXITSTATUS(status), 1) << said;
    // Only the start is compared, since the text in the brackets is the detail of this particular
    // load failure.
    EXPECT_EQ(said.rfind("Backup: the archive library couldn't be loaded (", 0), 0u) << said;
    EXPECT_FALSE(fs::exists(backup));
}

TEST_F(LibraryArchiveTest, WhatABackupKilledMidWriteLeftGoesAtTheNextStartAndBeforeTheNextBackup) {
    addLargeDocuments(24, SealedFile::chunkSize);
    opened.store->close();
    const fs::path backup = folder / "Backups" / "Library.tar";
    fs::create_directories(backup.parent_path());
    // Two rounds make the same leftovers. The first removes them with the call made for a start,
    // the second leaves them to the next backup, which also puts a finished archive at the
    // destination for the checks after the loop.
    for (const bool nextBackup : {false, true}) {
        bool killed = false;
        // Whether the kill lands in the middle of a write is a matter of timing, so a backup that
        // ended first is tried again, three attempts at most.
        for (int attempt = 0; attempt < 3 && !killed; ++attempt) killed = killedMidWrite(library, backup);
        ASSERT_TRUE(killed) << "every backup ended before it could be killed";
        // Both kinds of leftover have to be there before the removal, the hidden folder beside the
        // destination and the staging in the library; otherwise the checks below would pass
        // without proving anything.
        ASSERT_TRUE(unfinishedArchive(backup));
        ASSERT_FALSE(fs::is_empty(Library::temporaryFolder(library)));
        if (nextBackup) {
            opened = Library::open(library, keys());
            LibraryArchive::write(*opened.store, library, backup);
            opened.store->close();
        } else {
            LibraryArchive::removeUnfinished(library);
        }
        EXPECT_FALSE(unfinishedArchive(backup)) << nextBackup;
        EXPECT_TRUE(fs::is_empty(Library::temporaryFolder(library))) << nextBackup;
    }
    EXPECT_EQ(LibraryArchive::unpack(backup, folder / "restored"), 0u);
    EXPECT_EQ(documentsIn(folder / "restored"), 24);
    EXPECT_NO_THROW(LibraryArchive::checkHistory(folder / "restored", keys()));
    std::size_t sealed = 0;
    for (const auto& entry : fs::directory_iterator(folder / "restored" / "Files")) {
        // The file's name without its suffix is the stem it was sealed under, which the read needs
        // to open it.
        const std::string stem = entry.path().stem().string();
        EXPECT_EQ(SealedFile::read(entry.path(), stem, filesKey()).size(), SealedFile::chunkSize);
        ++sealed;
    }
    // The count guards against a loop that passes because the folder held too few files.
    EXPECT_EQ(sealed, 24u);
}

// The staging folder of a restore beside the library, once a sealed file has been unpacked in it.
std::optional<fs::path> unpacking(const fs::path& library) {
    std::error_code error;
    // The error-code forms are used because another process creates and removes entries here
    // during the walk. A failure ends the walk and counts as nothing found, and the caller simply
    // polls again.
    for (fs::directory_iterator it(library.parent_path(), error), end; !error && it != end; it.increment(error)) {
        if (!it->path().filename().string().starts_with(Library::restorePrefix)) continue;
        // On an error is_empty also returns false, which would look like a folder with something
        // in it. Testing the error as well skips a staging folder whose files folder hasn't been
        // made yet.
        std::error_code ignored;
        if (!fs::is_empty(it->path() / Library::filesName, ignored) && !ignored) return it->path();
    }
    return std::nullopt;
}

// Stages a restore of the archive in a process of its own and stops it (SIGSTOP) once a sealed file
// is unpacked: the process and its staging folder, or none when it ended first.
std::optional<std::pair<pid_t, fs::path>> stoppedMidUnpack(const fs::path& library, const fs::path& archive) {
    const pid_t child = started({QOR_RESTORE_CHILD, library.string(), archive.string(), "not the password"});
    int status = 0;
    std::optional<fs::path> staging;
    // Stores the result and tests it in one step, so the folder that ended the loop is the one
    // returned.
    while (!(staging = unpacking(library))) {
        if (::waitpid(child, &status, WNOHANG) == child) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ::kill(child, SIGSTOP);
    // WUNTRACED makes the wait report a stopped child as well as an ended one. A child that
    // finished before the signal is reaped here and reported as none.
    if (::waitpid(child, &status, WUNTRACED) != child || !WIFSTOPPED(status)) return std::nullopt;
    // The caller takes over a stopped process, which it has to kill and wait for.
    return std::pair{child, *staging};
}

TEST_F(LibraryArchiveTest, WhatARestoreKilledMidUnpackLeftGoesAtTheNextStartWhileARunningOnesStays) {
    addLargeDocuments(24, SealedFile::chunkSize);
    const fs::path backup = folder / "Backups" / "Library.tar";
    fs::create_directories(backup.parent_path());
    LibraryArchive::write(*opened.store, library, backup);
    // The restore process and the sessions started below work on the same library folder, so the
    // test's own store is closed before them.
    opened.store->close();
    std::optional<std::pair<pid_t, fs::path>> restore;
    for (int attempt = 0; attempt < 3 && !restore; ++attempt) restore = stoppedMidUnpack(library, backup);
    ASSERT_TRUE(restore) << "every restore was unpacked before it could be stopped";
    // The stopped child stands in for a running restore: it is alive and keeps its open files, but
    // can't make progress or remove its folder itself. A change to the folder must therefore come
    // from the session started next.
    const auto& [child, staging] = *restore;
    { const VaultSession started(library); }
    EXPECT_TRUE(fs::exists(staging / Library::filesName)) << "a start removed a running restore's folder";
    ::kill(child, SIGKILL);
    // SIGKILL ends a stopped process too. Waiting for it makes sure that it is gone before the
    // second session starts, so that start meets a leftover and not a running restore.
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    // The folder outlives its process, so its absence after the next start is that start's doing.
    ASSERT_TRUE(fs::exists(staging));
    { const VaultSession started(library); }
    EXPECT_FALSE(fs::exists(staging));
    // The library itself keeps its documents, as the restore never got as far as replacing it.
    EXPECT_EQ(documentsIn(library), 24);
}

TEST_F(LibraryArchiveTest, AnEarlierFileAtTheDestinationIsReplacedOnlyByAFinishedArchive) {
    addDocument("one");
    const fs::path backup = folder / "backup.tar";
    std::ofstream(backup) << "the earlier backup";
    // Closing the store makes the backup fail, which shows that the failure comes before the
    // earlier file is touched.
    opened.store->close();
    EXPECT_EQ(failureText([&] { LibraryArchive::write(*opened.store, library, backup); }), "The library is locked.");
    EXPECT_EQ(contents(backup), "the earlier backup");
    opened = Library::open(library, keys());
    LibraryArchive::write(*opened.store, library, backup);
    EXPECT_EQ(archiveEntries(backup).count("library.db"), 1u);
    // After success the hidden working folder beside the destination is gone as well, not just the
    // one inside the library.
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_NE(entry.path().filename().string().rfind(".backup.tar-", 0), 0u) << entry.path();
}

TEST_F(LibraryArchiveTest, FilesThatAreNoArchiveAreNamedInTheFailure) {
    std::ofstream(folder / "notes.txt") << "These are notes, not an archive. \xC3\xA9";
    // Creates a file of zero bytes, which has to be named as no archive and not taken for one
    // without entries.
    std::ofstream(folder / "empty.tar");
    EXPECT_EQ(unpackFailure(folder / "notes.txt"), "Backup: notes.txt isn't a library archive.");
    EXPECT_EQ(unpackFailure(folder / "empty.tar"), "Backup: empty.tar isn't a library archive.");
    EXPECT_EQ(unpackFailure(folder / "missing.tar"), "Backup: can't open missing.tar.");
    // A pipe is refused at once, not waited on for a writer: the stop and the quit wait on the unpack.
    ASSERT_EQ(::mkfifo((folder / "pipe.tar").c_str(), 0600), 0);
    // The unpack runs on its own thread because an open that waits for a writer would otherwise
    // hang the whole test.
    auto piped = std::async(std::launch::async, [&] { return unpackFailure(folder / "pipe.tar"); });
    // Noted before the loop below lets a stuck open go on, so an answer that came only with that
    // help still fails the test.
    const bool answered = piped.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    // A writer that comes and goes lets an unpack stuck in its open go on, so that the test ends.
    while (piped.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
        ::close(::open((folder / "pipe.tar").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    // Asserted only once the task has ended: leaving the test earlier would destroy the future,
    // and one from std::async waits for its task.
    ASSERT_TRUE(answered) << "the unpack still waited on the pipe a minute later";
    EXPECT_EQ(piped.get(), "Backup: pipe.tar isn't a file.");

    const fs::path backup = folder / "backup.tar";
    addDocument(std::string(300000, 'q'));
    LibraryArchive::write(*opened.store, library, backup);
    const std::string whole = contents(backup);
    // Half of the bytes leaves a valid beginning, so the file is recognised as an archive and then
    // fails as damaged, unlike the plain text above.
    std::ofstream(folder / "cut.tar", std::ios::binary) << whole.substr(0, whole.size() / 2);
    EXPECT_EQ(unpackFailure(folder / "cut.tar").rfind("Backup: cut.tar is damaged (", 0), 0u)
        << unpackFailure(folder / "cut.tar");
}

// A backup made by hand, as a hostile one would be: only what a library holds comes out, every
// other entry is counted, and nothing lands outside the folder.
TEST_F(LibraryArchiveTest, OnlyWhatALibraryHoldsIsRestoredAndEveryOtherEntryIsCounted) {
    const std::string good = std::string(64, 'a') + ".sealed";
    // The size of a sealed five-byte document, filled with letters. The entry is still restored,
    // so the unpack judges names, types and sizes; whether the content opens with a key is not its
    // question.
    const std::string sealedSized(SealedFile::nonceSize + SealedFile::tagSize + 5, 's');
    // The process id keeps the path from meeting a file left by another run.
    const std::string outside = "/tmp/qor-absolute-" + std::to_string(::getpid());
    // The entries break different rules: paths that lead outside, links and devices, a wrong size,
    // a wrong name or a wrong place. Where the name is at fault the size is mostly right, as with
    // the 64 capital E's, so that the size can't be what rules the entry out.
    const std::vector<MadeEntry> leftOut{
        {outside, AE_IFREG, "abs"},
        {"../escaped.txt", AE_IFREG, "up"},
        {"Files/../../escaped-too.txt", AE_IFREG, "up"},
        {"Files/link", AE_IFLNK, "", "/etc"},
        {"Files/link/" + std::string(64, 'b') + ".sealed", AE_IFREG, sealedSized},
        {"Files/hard", AE_IFREG, "", "/etc/passwd"},
        {"Files/device", AE_IFCHR},
        {"Files/pipe", AE_IFIFO},
        sparseEntry("Files/" + std::string(64, 'c') + ".sealed", std::int64_t{10} << 30),
        {"Files/" + std::string(64, 'd') + ".sealed", AE_IFREG, "too short"},
        {"Files/" + std::string(64, 'E') + ".sealed", AE_IFREG, sealedSized},
        {"Files/notes.txt", AE_IFREG, sealedSized},
        {"Files/deeper", AE_IFDIR},
        {"Notizen \xC3\xBC"
         "ber.txt",
         AE_IFREG, "outside Files"},
        {"library.db-wal", AE_IFREG, "log"},
        {"Other", AE_IFDIR},
        {"Other/" + good, AE_IFREG, sealedSized}};
    // These are allowed in several spellings, with and without a leading "./". The entry for the
    // root folder is neither restored as a file nor counted as left out.
    std::vector<MadeEntry> made{{"./", AE_IFDIR},
                                {"library.db", AE_IFREG, "db"},
                                {"vault.json", AE_IFREG, "{}"},
                                {"Files", AE_IFDIR},
                                {"./Files/" + good, AE_IFREG, sealedSized}};
    // Position 3 is after the vault file and before the "Files" folder, so the foreign entries
    // come first and the one good sealed file last. It arrives only if the unpack goes on past
    // each of them.
    made.insert(made.begin() + 3, leftOut.begin(), leftOut.end());
    const fs::path hostile = folder / "hostile.tar";
    writeArchive(hostile, made);

    // All 17 foreign entries are counted, including the link and the file whose path leads through
    // it.
    EXPECT_EQ(LibraryArchive::unpack(hostile, folder / "unpacked"), leftOut.size());
    std::vector<std::string> found;
    // The walk doesn't follow links to folders, so a restored link would show up as an entry of
    // its own.
    for (const auto& entry : fs::recursive_directory_iterator(folder / "unpacked")) {
        found.push_back(entry.path().lexically_relative(folder / "unpacked").string());
        EXPECT_FALSE(entry.is_symlink()) << entry.path();
    }
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"Files", "Files/" + good, "library.db", "vault.json"}));
    EXPECT_FALSE(fs::exists(folder / "escaped.txt"));
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_EQ(contents(folder / "unpacked" / "Files" / good), sealedSized);
    struct stat info {};
    ASSERT_EQ(::stat((folder / "unpacked" / "library.db").c_str(), &info), 0);
    // The unpacked database can be read and written by its owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(LibraryArchiveEntryTest, ALibraryHoldsItsVaultFileDatabaseAndFilesOfTheSealedNameAndSize) {
    using T = ArchiveEntryType;
    const std::string stem(64, '0');
    // The size of a sealed empty document: nonce and tag with nothing between them, and so the
    // least that a chunk can take.
    constexpr std::uint64_t box = SealedFile::nonceSize + SealedFile::tagSize;
    constexpr std::uint64_t chunk = SealedFile::sealedChunkSize;
    // The division gives the number of full chunks in the largest document, and each is then
    // counted at its sealed size. Multiplying first would give another result and could overflow.
    constexpr std::uint64_t largest = SealedFile::maxDocumentSize / SealedFile::chunkSize * chunk;
    // The sealed sizes follow one rule: whole sealed chunks, then either nothing or a last chunk
    // of at least nonce and tag. So chunk passes, chunk + box - 1 is refused and chunk + box
    // passes, up to a limit just above the largest document.
    const std::vector<std::tuple<std::string, T, std::uint64_t, bool>> cases{
        {"vault.json", T::regularFile, 900, true},
        {"./library.db", T::regularFile, 1 << 20, true},
        {"Files/", T::directory, 0, true},
        {"vault.json", T::directory, 0, false},
        {"Files", T::regularFile, 0, false},
        {"library.db-wal", T::regularFile, 10, false},
        {"library.db", T::symbolicLink, 0, false},
        {"Files/" + stem + ".sealed", T::regularFile, box, true}, // an empty document
        {"Files/" + stem + ".sealed", T::regularFile, box - 1, false},
        {"Files/" + stem + ".sealed", T::regularFile, chunk, true},
        {"Files/" + stem + ".sealed", T::regularFile, chunk + box - 1, false}, // a last chunk cut short
        {"Files/" + stem + ".sealed", T::regularFile, chunk + box, true},
        {"Files/" + stem + ".sealed", T::regularFile, largest, true},
        {"Files/" + stem + ".sealed", T::regularFile, largest + box + 1, false},
        {"Files/" + stem + ".sealed", T::hardLink, chunk, false},
        {"Files/" + stem + ".sealed.partial", T::regularFile, chunk, false},
        {"Files/" + stem.substr(1) + ".sealed", T::regularFile, chunk, false},
        {"Files/" + stem + ".pdf", T::regularFile, chunk, false},
        {"Files/more/" + stem + ".sealed", T::regularFile, chunk, false},
        {stem + ".sealed", T::regularFile, chunk, false},
        {"/Files/" + stem + ".sealed", T::regularFile, chunk, false},
        {"Files/../Files/" + stem + ".sealed", T::regularFile, chunk, false}};
    for (const auto& [path, type, size, held] : cases)
        EXPECT_EQ(LibraryArchive::holdsEntry(path, type, size), held) << path << " " << size;
    // An entry whose type isn't known is refused even under a name that a library holds.
    EXPECT_FALSE(LibraryArchive::holdsEntry("vault.json", std::nullopt, 10));
}

// One ustar header block; a size beyond the octal field is written in base 256, as tar does.
std::string tarHeader(const std::string& name, std::uint64_t size, char type = '0') {
    // The block starts as zero bytes and each field is replaced by text of its own length, so the
    // string stays 512 bytes long and the fields keep their terminating zeros. The name has to fit
    // its 100-byte field.
    std::string header(512, '\0');
    header.replace(0, name.size(), name);
    header.replace(100, 7, "0000644");
    header.replace(108, 7, "0000000");
    header.replace(116, 7, "0000000");
    // Eleven octal digits hold 33 bits, so sizes up to 8,589,934,591 fit. A size of 2 becomes
    // "00000000002".
    if (size < (std::uint64_t{1} << 33)) {
        char octal[12];
        std::snprintf(octal, sizeof octal, "%011llo", static_cast<unsigned long long>(size));
        header.replace(124, 11, octal);
    } else {
        // The high bit of the first byte marks the field as binary. The size then fills its last
        // eight bytes, highest first: for 2^50 the byte at 129 becomes 4 and the others stay zero.
        header[124] = char(0x80);
        for (int i = 0; i < 8; ++i) header[135 - i] = char((size >> (8 * i)) & 0xFF);
    }
    header.replace(136, 11, "00000000000");
    header[156] = type;
    // The length is given because a string made from the bare literal would end before its zero
    // byte, which is part of the field.
    header.replace(257, 6, std::string("ustar\0", 6));
    header.replace(263, 2, "00");
    // The checksum is taken over the whole header with its own field counted as eight spaces, so
    // this comes after the other fields are set and before the sum.
    header.replace(148, 8, "        ");
    unsigned sum = 0;
    // Summed as unsigned bytes, since the 0x80 of a large size could count as negative in a plain
    // char.
    for (unsigned char c : header) sum += c;
    char checksum[8];
    std::snprintf(checksum, sizeof checksum, "%06o", sum);
    // Six digits and a zero replace seven of the eight spaces, and the last one stays as the
    // field's end. Six are enough: 512 bytes of 255 add up to 130,560, below 262,144.
    header.replace(148, 7, std::string(checksum, 6) + '\0');
    return header;
}

TEST_F(LibraryArchiveTest, AnEntryLargerThanTheSpaceLeftIsRefused) {
    const fs::path huge = folder / "huge.tar";
    // The vault file's two bytes and 510 zeros fill one block, so the next header starts on a
    // block boundary. It declares 2^50 bytes, a pebibyte, though only 512 follow.
    std::ofstream(huge, std::ios::binary) << tarHeader("vault.json", 2) << "{}" << std::string(510, '\0')
                                          << tarHeader("library.db", std::uint64_t{1} << 50) << std::string(512, 'x');
    EXPECT_EQ(unpackFailure(huge), "Backup: there isn't enough free space to unpack huge.tar.");
    // The refusal goes by the declared size, before the file is created. The vault file ahead of
    // it was already unpacked and stays.
    EXPECT_FALSE(fs::exists(folder / "unpacked" / "library.db"));
    EXPECT_EQ(contents(folder / "unpacked" / "vault.json"), "{}");
}

// Blocks of 512 bytes, as tar keeps them.
std::string padded(std::string data) {
    // Rounds up to a whole block: 0 stays 0, 510 becomes 512, 512 stays and 513 becomes 1024.
    data.resize((data.size() + 511) / 512 * 512, '\0');
    return data;
}

// An extended header of "<length> <key>=<value>\n" records.
std::string paxHeader(const std::vector<std::pair<std::string, std::string>>& records) {
    std::string body;
    for (const auto& [key, value] : records) {
        const std::string record = " " + key + "=" + value + "\n";
        // The length at the front of a record counts its own digits too, so it is searched for
        // upwards. " GNU.sparse.major=1" with its line end has 20 bytes: 21 doesn't fit, as two
        // digits make 22, and 22 does.
        std::size_t length = record.size() + 1;
        while (std::to_string(length).size() + record.size() != length) ++length;
        body += std::to_string(length) + record;
    }
    // Type x makes the records apply to the entry that follows. The header gives the length
    // without padding, so the zeros aren't read as records.
    return tarHeader("PaxHeader", body.size(), 'x') + padded(body);
}

// A sparse entry that declares size bytes and maps its data at offset, past that size: libarchive
// writes none such, so it is made by hand.
std::string dataPastItsSize(const std::string& name, std::uint64_t size, std::uint64_t offset,
                            const std::string& data) {
    // The map goes at the front of the entry's data: the number of pieces, then the offset and
    // length of each. For four bytes at 2^40 it reads 1, 1099511627776 and 4 on lines of their
    // own, padded to 512 bytes, so the header's size is 516 while the records declare 10.
    const std::string map = padded("1\n" + std::to_string(offset) + "\n" + std::to_string(data.size()) + "\n");
    return paxHeader({{"GNU.sparse.major", "1"},
                      {"GNU.sparse.minor", "0"},
                      {"GNU.sparse.name", name},
                      {"GNU.sparse.realsize", std::to_string(size)}}) +
           tarHeader("GNUSparseFile.0/" + name, map.size() + data.size()) + padded(map + data);
}

// Each entry of a backup unpacks to the size it declares, no larger, from data the archive holds,
// and once; a vault file that declares more than a vault file can be is refused before it is
// written. Anything else fails the unpack, the entry named, and nothing grows past the archive.
TEST_F(LibraryArchiveTest, AnEntryUnpacksOnceToTheSizeItDeclaresFromDataTheArchiveHolds) {
    const std::string stem = addDocument(std::string(300000, 'q'));
    const fs::path backup = folder / "backup.tar";
    LibraryArchive::write(*opened.store, library, backup);
    const auto stored = archiveEntries(backup);
    const std::string sealed = "Files/" + stem + ".sealed";
    ASSERT_TRUE(stored.contains(sealed) && stored.contains("library.db") && stored.contains("vault.json"));
    // The entry made by hand comes first, so that the archive's whole size is left for it.
    const auto replaced = [&](const std::string& path, std::optional<MadeEntry> by) {
        // Puts the given entry in front of the backup's real entries and drops the one stored
        // under the path. Without an entry it only drops; with an empty path it drops nothing,
        // which is how the duplicates below are made.
        std::vector<MadeEntry> made;
        if (by) made.push_back(*by);
        for (const auto& [name, entry] : stored)
            if (name != path) made.emplace_back(name, entry.type, entry.data);
        return made;
    };
    const auto sealedSize = static_cast<std::int64_t>(stored.at(sealed).data.size());
    // The expected text is taken from the vault file's own error, so the unpack has to report the
    // same message.
    const std::string tooLarge = VaultFile::tooLarge().what();
    struct Case {
        const char* what;
        std::string before; // entries made by hand, ahead of the rest
        std::vector<MadeEntry> made;
        std::string failure;
        // Left empty where the fault shows only after writing has begun, or where the first entry
        // of the name is valid and rightly there.
        std::string unwritten; // an entry refused before any of it was written
    };
    const std::string damaged = "Backup: hostile.tar is damaged (";
    // The duplicates are spelled differently from the stored names, "./Files//" against "Files/",
    // so the comparison has to be made on the normalised path, which is also the one the message
    // gives.
    const std::vector<Case> cases{
        {"a vault file declared 4 GiB", "", replaced("vault.json", sparseEntry("vault.json", std::int64_t{4} << 30)),
         tooLarge, "vault.json"},
        {"a vault file of 2 MiB", "",
         replaced("vault.json", MadeEntry("vault.json", AE_IFREG, std::string(2 << 20, ' '))), tooLarge, "vault.json"},
        {"a vault file of 10 bytes whose data lies a tebibyte on",
         dataPastItsSize("vault.json", 10, std::uint64_t{1} << 40, "abcd"), replaced("vault.json", std::nullopt),
         damaged + "vault.json doesn't hold the data its size declares).", ""},
        {"the database, then a hole to 1 GiB", "",
         replaced("library.db", paddedEntry("library.db", stored.at("library.db").data, std::int64_t{1} << 30)),
         damaged + "library.db is larger than the archive).", "library.db"},
        {"a sealed file of its own size, a hole before its data", "", replaced(sealed, sparseEntry(sealed, sealedSize)),
         damaged + sealed + " doesn't hold the data its size declares).", ""},
        {"a second vault file", "", replaced("", MadeEntry("./vault.json", AE_IFREG, "{}")),
         damaged + "it holds vault.json twice).", ""},
        {"a second sealed file of one name", "",
         replaced("", MadeEntry("./Files//" + stem + ".sealed", AE_IFREG, stored.at(sealed).data)),
         damaged + "it holds " + sealed + " twice).", ""},
    };
    const fs::path hostile = folder / "hostile.tar";
    for (const Case& c : cases) {
        writeArchive(folder / "rest.tar", c.made);
        // Archives can be joined this way because the entries made by hand are whole 512-byte
        // blocks with no end marker after them. The stream is a temporary, so it is closed before
        // the unpack reads the file.
        std::ofstream(hostile, std::ios::binary | std::ios::trunc) << c.before << contents(folder / "rest.tar");
        // What an earlier case left would otherwise count against the checks of this one.
        fs::remove_all(folder / "unpacked");
        EXPECT_EQ(unpackFailure(hostile), c.failure) << c.what;
        if (!c.unwritten.empty()) {
            EXPECT_FALSE(fs::exists(folder / "unpacked" / c.unwritten)) << c.what;
        }
        for (const auto& entry : fs::recursive_directory_iterator(folder / "unpacked")) {
            if (entry.is_regular_file()) {
                // The size compared is the length of the file, holes included, so a sparse file
                // that takes up little disk space would still be caught.
                EXPECT_LE(entry.file_size(), fs::file_size(hostile)) << c.what << ": " << entry.path();
            }
        }
    }
    // The backup itself still unpacks whole.
    fs::remove_all(folder / "unpacked");
    EXPECT_EQ(LibraryArchive::unpack(backup, folder / "unpacked"), 0u);
    EXPECT_EQ(contents(folder / "unpacked" / sealed), stored.at(sealed).data);
    EXPECT_EQ(documentsIn(folder / "unpacked"), 1);
}

TEST(LibraryArchiveEntryTest, OnlyRelativeFilesAndFoldersWithoutParentStepsAreAllowed) {
    using T = ArchiveEntryType;
    // This check looks at path and type only, so it is wider than the one for what a library
    // holds: "Files/a.sealed" and an unknown type pass here. Two dots within a name, as in "a..b",
    // are not a parent step.
    const std::vector<std::tuple<std::string, std::optional<T>, bool>> cases{
        {"library.db", T::regularFile, true},   {"Files", T::directory, true},
        {"Files/a.sealed", std::nullopt, true}, {"./Files/a..b.sealed", T::regularFile, true},
        {"/etc/passwd", T::regularFile, false}, {"/", T::directory, false},
        {"../x", T::regularFile, false},        {"Files/../../x", T::regularFile, false},
        {"Files/..", T::directory, false},      {"Files/link", T::symbolicLink, false},
        {"Files/hard", T::hardLink, false},     {"Files/dev", T::other, false}};
    for (const auto& [path, type, allowed] : cases) EXPECT_EQ(LibraryArchive::allowsEntry(path, type), allowed) << path;
}

TEST_F(LibraryArchiveTest, TheHistoryOfAnUnpackedCopyIsCheckedAndItsHeadReturned) {
    addDocument("one");
    addDocument("two");
    // Read before the backup is made, so that the copy is measured against the live library's
    // head.
    const auto head = opened.store->custody().custodyHead();
    ASSERT_TRUE(head);
    const fs::path backup = folder / "backup.tar";
    LibraryArchive::write(*opened.store, library, backup);
    LibraryArchive::unpack(backup, folder / "copy");
    EXPECT_EQ(LibraryArchive::checkHistory(folder / "copy", keys()), head);

    // Another database key with the right files key: a database that doesn't open is reported as a
    // mismatch, not as a damaged history.
    EXPECT_EQ(failureText([&] {
                  LibraryArchive::checkHistory(folder / "copy", {databaseKey(9), filesKey()});
              }),
              backupMismatchText);
    {
        // The inner block closes this connection before the check opens the same file.
        LibraryDatabase copy(folder / "copy" / "library.db", databaseKey());
        copy.withConnection([](const SQLConnection& c) {
            // The trigger refuses updates of recorded events, so it has to go before the change
            // can be made.
            c.execute("DROP TRIGGER custody_no_update");
            // Changing the time of one event is enough to break the chain, and the message names
            // that event's sequence number, 2.
            c.execute("UPDATE custody_events SET created_at = '2020-01-01T00:00:00Z' WHERE sequence = 2");
        });
    }
    EXPECT_EQ(failureText([&] { LibraryArchive::checkHistory(folder / "copy", keys()); }),
              "The archive's history doesn't hold: The library's history was changed at event 2.");

    fs::create_directories(folder / "no-database");
    EXPECT_EQ(failureText([&] { LibraryArchive::checkHistory(folder / "no-database", keys()); }),
              "The archive holds no library database.");
    // Opening a missing database would normally create one; the check must not leave an empty
    // library.db behind.
    EXPECT_FALSE(fs::exists(folder / "no-database" / "library.db"));
}

TEST_F(LibraryArchiveTest, AnOlderSchemaIsUpgradedByTheCheckAndAnEmptyHistoryHasNoHead) {
    fs::create_directories(folder / "older");
    {
        LibraryDatabase older(folder / "older" / "library.db", databaseKey());
        const auto& steps = ImportStore::migrationSteps();
        older.transaction([&](const SQLConnection& c) {
            // Applies the first 40 steps alone, which leaves the database as an older schema would
            // have it. The version read after the transaction equals the number of steps applied.
            ImportStore::migrate(c, {steps.begin(), steps.begin() + 40});
        });
        EXPECT_EQ(scalar(older, "PRAGMA user_version"), 40);
    }
    // No event was recorded in this database, so the check succeeds and returns no head; an empty
    // history is not a failure.
    EXPECT_EQ(LibraryArchive::checkHistory(folder / "older", keys()), std::nullopt);
    LibraryDatabase upgraded(folder / "older" / "library.db", databaseKey());
    // The check writes to the copy it is given: the upgrade is still there when the file is opened
    // again.
    EXPECT_EQ(scalar(upgraded, "PRAGMA user_version"), std::int64_t(ImportStore::migrationSteps().size()));
}

} // namespace
} // namespace qor::test
