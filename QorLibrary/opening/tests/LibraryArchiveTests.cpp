// The backup archive: what goes in, what unpacking lets out, and the history check of a copy.

#include "opening/Library.h"
#include "base/LowerHex.h"
#include "opening/LibraryArchive.h"
#include "storage/SealedFile.h"
#include "testing/StorageTestSupport.h"
#include "store/custody/CustodyStore.h"
#include "store/documents/DocumentStore.h"

#include <archive.h>
#include <archive_entry.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <iterator>
#include <map>
#include <thread>

namespace qor::test {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An entry as the archive holds it.
struct Stored {
    unsigned type = 0;
    std::int64_t uid = -1;
    std::int64_t gid = -1;
    bool named = false; // an owner or group name
    std::string data;
};

bool named(const char* name) { return name && *name; }

std::map<std::string, Stored> entriesOf(const fs::path& archivePath) {
    std::map<std::string, Stored> entries;
    struct archive* reader = archive_read_new();
    archive_read_support_format_tar(reader);
    EXPECT_EQ(archive_read_open_filename(reader, archivePath.c_str(), 65536), ARCHIVE_OK);
    archive_entry* entry = nullptr;
    while (archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
        Stored stored{archive_entry_filetype(entry),
                      archive_entry_uid(entry),
                      archive_entry_gid(entry),
                      named(archive_entry_uname(entry)) || named(archive_entry_gname(entry)),
                      {}};
        char buffer[65536];
        for (la_ssize_t got; (got = archive_read_data(reader, buffer, sizeof buffer)) > 0;)
            stored.data.append(buffer, got);
        entries[archive_entry_pathname(entry)] = std::move(stored);
    }
    archive_read_free(reader);
    return entries;
}

// An archive of hand-made entries, written by libarchive.
struct Made {
    Made(std::string path, unsigned type = AE_IFREG, std::string data = {}, std::string link = {})
        : path(std::move(path)), type(type), data(std::move(data)), link(std::move(link)) {}
    std::string path;
    unsigned type;
    std::string data;
    std::string link;
};

void writeArchive(const fs::path& file, const std::vector<Made>& made) {
    struct archive* writer = archive_write_new();
    archive_write_set_format_pax(writer);
    archive_write_set_options(writer, "hdrcharset=BINARY");
    ASSERT_EQ(archive_write_open_filename(writer, file.c_str()), ARCHIVE_OK);
    for (const Made& m : made) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, m.path.c_str());
        archive_entry_set_filetype(entry, m.type);
        archive_entry_set_perm(entry, 0644);
        if (m.type == AE_IFLNK) archive_entry_set_symlink(entry, m.link.c_str());
        if (m.type == AE_IFREG && !m.link.empty()) archive_entry_set_hardlink(entry, m.link.c_str());
        if (m.type == AE_IFCHR) archive_entry_set_rdev(entry, makedev(1, 3));
        archive_entry_set_size(entry, std::int64_t(m.data.size()));
        archive_write_header(writer, entry);
        if (!m.data.empty()) archive_write_data(writer, m.data.data(), m.data.size());
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
}

class LibraryArchiveTest : public LibraryFolder {
protected:
    void SetUp() override {
        LibraryFolder::SetUp();
        library = folder / "Library";
        opened = Library::open(library, keys());
        std::ofstream(library / "vault.json") << "{\"version\": 1}";
        std::ofstream(library / ".settings") << "hidden";
        std::ofstream(library / "Notizen \xC3\xBC"
                                "ber.txt")
            << "a name beyond ASCII";
    }
    void TearDown() override {
        if (opened.store) opened.store->close();
        LibraryFolder::TearDown();
    }
    static LibraryKeys keys() { return {databaseKey(), filesKey()}; }

    // A document with its sealed file, added as the intake adds it.
    std::string addDocument(const std::string& text) {
        const fs::path source = folder / "source";
        std::ofstream(source, std::ios::binary) << text;
        const std::string stem = sha256Hex(text);
        SealedFile::write(source, opened.store->sealedFileURL(stem), stem, filesKey());
        EXPECT_TRUE(opened.store->documents().addDocument(stem, "Doc " + text.substr(0, 8) + ".pdf",
                                                          std::int64_t(text.size()), "saved", "test", {}));
        return stem;
    }
    std::int64_t documentsIn(const fs::path& copy) {
        LibraryDatabase database(copy / "library.db", databaseKey());
        return scalar(database, "SELECT count(*) FROM documents");
    }
    std::string unpackFailure(const fs::path& archivePath) {
        return failureText([&] { LibraryArchive::unpack(archivePath, folder / "unpacked"); });
    }

    fs::path library;
    Library opened;
};

TEST_F(LibraryArchiveTest, HoldsTheCheckpointedDatabaseEveryFinishedSealedFileAndTheOtherEntriesOnly) {
    const std::string first = addDocument("first document, \xC3\xBC and more");
    const std::string second = addDocument(std::string(SealedFile::chunkSize + 7, 'x'));
    std::ofstream(opened.store->sealedFileURL("feed").string() + ".partial") << "half";
    ASSERT_TRUE(fs::exists(library / "library.db-wal"));

    const fs::path backup = folder / "Backup 2025.quorrel";
    LibraryArchive::write(*opened.store, library, backup);
    const auto entries = entriesOf(backup);
    std::vector<std::string> names;
    for (const auto& [name, stored] : entries) names.push_back(name);
    std::vector<std::string> expected{".settings",
                                      "Notizen \xC3\xBC"
                                      "ber.txt",
                                      "Files/",
                                      "Files/" + first + ".sealed",
                                      "Files/" + second + ".sealed",
                                      "library.db",
                                      "vault.json"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    for (const auto& [name, stored] : entries) {
        EXPECT_EQ(stored.uid, 0) << name;
        EXPECT_EQ(stored.gid, 0) << name;
        EXPECT_FALSE(stored.named) << name;
    }
    EXPECT_EQ(entries.at("Files/").type, unsigned(AE_IFDIR));
    EXPECT_EQ(entries.at("Files/" + second + ".sealed").data, contents(opened.store->sealedFileURL(second)));
    struct stat info {};
    ASSERT_EQ(::stat(backup.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    EXPECT_TRUE(fs::is_empty(Library::temporaryFolder(library)));

    LibraryArchive::unpack(backup, folder / "unpacked");
    EXPECT_FALSE(fs::exists(folder / "unpacked" / "library.db-wal"));
    EXPECT_EQ(documentsIn(folder / "unpacked"), 2);
    EXPECT_EQ(SealedFile::read(folder / "unpacked" / "Files" / (second + ".sealed"), second, filesKey()).size(),
              SealedFile::chunkSize + 7);
    EXPECT_EQ(contents(folder / "unpacked" / ".settings"), "hidden");
}

TEST_F(LibraryArchiveTest, AReaderHoldingTheLogFailsTheBackupRatherThanLeaveCommitsOut) {
    addDocument("before the reader");
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open((library / "library.db").c_str(), &reader), SQLITE_OK);
    SQLConnection connection{reader};
    const DatabaseKey key = databaseKey();
    connection.query("PRAGMA key = \"x'" + lowerHex(key.data(), key.size()) + "'\"");
    connection.execute("BEGIN");
    connection.query("SELECT count(*) FROM documents");
    addDocument("committed while the reader holds its snapshot");

    opened.store->database().withConnection([](const SQLConnection& c) { c.query("PRAGMA busy_timeout = 50"); });
    const fs::path backup = folder / "backup.tar";
    EXPECT_EQ(failureText([&] { LibraryArchive::write(*opened.store, library, backup); }),
              "Backup: the library's database is in use elsewhere, so a complete copy of it can't be made. Try again "
              "in a moment.");
    EXPECT_FALSE(fs::exists(backup));
    EXPECT_TRUE(fs::is_empty(Library::temporaryFolder(library)));

    // A reader that moves on within the wait lets the backup through, complete.
    opened.store->database().withConnection([](const SQLConnection& c) { c.query("PRAGMA busy_timeout = 5000"); });
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        connection.execute("COMMIT");
    });
    LibraryArchive::write(*opened.store, library, backup);
    release.join();
    sqlite3_close(reader);
    LibraryArchive::unpack(backup, folder / "unpacked");
    EXPECT_EQ(documentsIn(folder / "unpacked"), 2);
}

TEST_F(LibraryArchiveTest, CancellingLeavesNoStagingAndNoFileAtTheDestination) {
    addDocument("one");
    std::stop_source stop;
    stop.request_stop();
    const fs::path backup = folder / "backup.tar";
    EXPECT_THROW(LibraryArchive::write(*opened.store, library, backup, stop.get_token()), BackupCancelled);
    EXPECT_FALSE(fs::exists(backup));
    EXPECT_TRUE(fs::is_empty(Library::temporaryFolder(library)));
}

TEST_F(LibraryArchiveTest, AnEarlierFileAtTheDestinationIsReplacedOnlyByAFinishedArchive) {
    addDocument("one");
    const fs::path backup = folder / "backup.tar";
    std::ofstream(backup) << "the earlier backup";
    opened.store->close();
    EXPECT_EQ(failureText([&] { LibraryArchive::write(*opened.store, library, backup); }), "The library is locked.");
    EXPECT_EQ(contents(backup), "the earlier backup");
    opened = Library::open(library, keys());
    LibraryArchive::write(*opened.store, library, backup);
    EXPECT_EQ(entriesOf(backup).count("library.db"), 1u);
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_NE(entry.path().filename().string().rfind(".backup.tar-", 0), 0u) << entry.path();
}

TEST_F(LibraryArchiveTest, FilesThatAreNoArchiveAreNamedInTheFailure) {
    std::ofstream(folder / "notes.txt") << "These are notes, not an archive. \xC3\xA9";
    std::ofstream(folder / "empty.tar");
    EXPECT_EQ(unpackFailure(folder / "notes.txt"), "Backup: notes.txt isn't a library archive.");
    EXPECT_EQ(unpackFailure(folder / "empty.tar"), "Backup: empty.tar isn't a library archive.");
    EXPECT_EQ(unpackFailure(folder / "missing.tar"), "Backup: can't open missing.tar.");

    const fs::path backup = folder / "backup.tar";
    addDocument(std::string(300000, 'q'));
    LibraryArchive::write(*opened.store, library, backup);
    const std::string whole = contents(backup);
    std::ofstream(folder / "cut.tar", std::ios::binary) << whole.substr(0, whole.size() / 2);
    EXPECT_EQ(unpackFailure(folder / "cut.tar").rfind("Backup: cut.tar is damaged (", 0), 0u)
        << unpackFailure(folder / "cut.tar");
}

TEST_F(LibraryArchiveTest, HostileEntriesAreLeftOutAndNothingLandsOutsideTheFolder) {
    const fs::path hostile = folder / "hostile.tar";
    writeArchive(hostile, {{"library.db", AE_IFREG, "db"},
                           {"/tmp/qor-absolute-" + std::to_string(::getpid()), AE_IFREG, "abs"},
                           {"../escaped.txt", AE_IFREG, "up"},
                           {"Files/../../escaped-too.txt", AE_IFREG, "up"},
                           {"Files", AE_IFDIR},
                           {"Files/link", AE_IFLNK, "", "/etc"},
                           {"Files/link/passwd-copy", AE_IFREG, "through the link"},
                           {"Files/hard", AE_IFREG, "", "/etc/passwd"},
                           {"Files/device", AE_IFCHR},
                           {"Files/pipe", AE_IFIFO},
                           {"./Files/good.sealed", AE_IFREG, "sealed bytes"},
                           {"Notizen \xC3\xBC"
                            "ber.txt",
                            AE_IFREG, "non-ASCII name"}});
    LibraryArchive::unpack(hostile, folder / "unpacked");
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder / "unpacked")) {
        found.push_back(entry.path().lexically_relative(folder / "unpacked").string());
        EXPECT_FALSE(entry.is_symlink()) << entry.path();
    }
    std::sort(found.begin(), found.end());
    // The link was never made, so the entry "through" it is an ordinary folder and file inside.
    EXPECT_EQ(found, (std::vector<std::string>{"Files", "Files/good.sealed", "Files/link", "Files/link/passwd-copy",
                                               "Notizen \xC3\xBC"
                                               "ber.txt",
                                               "library.db"}));
    EXPECT_FALSE(fs::exists("/etc/passwd-copy"));
    EXPECT_FALSE(fs::exists(folder / "escaped.txt"));
    EXPECT_FALSE(fs::exists("/tmp/qor-absolute-" + std::to_string(::getpid())));
    EXPECT_EQ(contents(folder / "unpacked" / "Files" / "good.sealed"), "sealed bytes");
    struct stat info {};
    ASSERT_EQ(::stat((folder / "unpacked" / "library.db").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// One ustar header block; a size beyond the octal field is written in base 256, as tar does.
std::string tarHeader(const std::string& name, std::uint64_t size, char type = '0') {
    std::string header(512, '\0');
    header.replace(0, name.size(), name);
    header.replace(100, 7, "0000644");
    header.replace(108, 7, "0000000");
    header.replace(116, 7, "0000000");
    if (size < (std::uint64_t{1} << 33)) {
        char octal[12];
        std::snprintf(octal, sizeof octal, "%011llo", static_cast<unsigned long long>(size));
        header.replace(124, 11, octal);
    } else {
        header[124] = char(0x80);
        for (int i = 0; i < 8; ++i) header[135 - i] = char((size >> (8 * i)) & 0xFF);
    }
    header.replace(136, 11, "00000000000");
    header[156] = type;
    header.replace(257, 6, std::string("ustar\0", 6));
    header.replace(263, 2, "00");
    header.replace(148, 8, "        ");
    unsigned sum = 0;
    for (unsigned char c : header) sum += c;
    char checksum[8];
    std::snprintf(checksum, sizeof checksum, "%06o", sum);
    header.replace(148, 7, std::string(checksum, 6) + '\0');
    return header;
}

TEST_F(LibraryArchiveTest, AnEntryLargerThanTheSpaceLeftIsRefused) {
    const fs::path huge = folder / "huge.tar";
    std::ofstream(huge, std::ios::binary)
        << tarHeader("library.db", 2) << "db" << std::string(510, '\0')
        << tarHeader("Files/huge.sealed", std::uint64_t{1} << 50) << std::string(512, 'x');
    EXPECT_EQ(unpackFailure(huge), "Backup: there isn't enough free space to unpack huge.tar.");
    EXPECT_FALSE(fs::exists(folder / "unpacked" / "Files" / "huge.sealed"));
    EXPECT_EQ(contents(folder / "unpacked" / "library.db"), "db");
}

TEST(LibraryArchiveEntryTest, OnlyRelativeFilesAndFoldersWithoutParentStepsAreAllowed) {
    using T = ArchiveEntryType;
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
    const auto head = opened.store->custody().custodyHead();
    ASSERT_TRUE(head);
    const fs::path backup = folder / "backup.tar";
    LibraryArchive::write(*opened.store, library, backup);
    LibraryArchive::unpack(backup, folder / "copy");
    EXPECT_EQ(LibraryArchive::checkHistory(folder / "copy", keys()), head);

    try {
        LibraryArchive::checkHistory(folder / "copy", {databaseKey(9), filesKey()});
        ADD_FAILURE() << "opened with a wrong key";
    } catch (const SQLError& error) {
        EXPECT_TRUE(error.isWrongKey());
    }
    {
        LibraryDatabase copy(folder / "copy" / "library.db", databaseKey());
        copy.withConnection([](const SQLConnection& c) {
            c.execute("DROP TRIGGER custody_no_update");
            c.execute("UPDATE custody_events SET created_at = '2020-01-01T00:00:00Z' WHERE sequence = 2");
        });
    }
    EXPECT_EQ(failureText([&] { LibraryArchive::checkHistory(folder / "copy", keys()); }),
              "The archive's history doesn't hold: The library's history was changed at event 2.");

    fs::create_directories(folder / "no-database");
    EXPECT_EQ(failureText([&] { LibraryArchive::checkHistory(folder / "no-database", keys()); }),
              "The archive holds no library database.");
    EXPECT_FALSE(fs::exists(folder / "no-database" / "library.db"));
}

TEST_F(LibraryArchiveTest, AnOlderSchemaIsUpgradedByTheCheckAndAnEmptyHistoryHasNoHead) {
    fs::create_directories(folder / "older");
    {
        LibraryDatabase older(folder / "older" / "library.db", databaseKey());
        const auto& steps = ImportStore::migrationSteps();
        older.transaction([&](const SQLConnection& c) {
            ImportStore::migrate(c, {steps.begin(), steps.begin() + 40});
        });
        EXPECT_EQ(scalar(older, "PRAGMA user_version"), 40);
    }
    EXPECT_EQ(LibraryArchive::checkHistory(folder / "older", keys()), std::nullopt);
    LibraryDatabase upgraded(folder / "older" / "library.db", databaseKey());
    EXPECT_EQ(scalar(upgraded, "PRAGMA user_version"), std::int64_t(ImportStore::migrationSteps().size()));
}

} // namespace
} // namespace qor::test
