// Intake on real PDF files: kinds, sizes, folders, repeats, origins, a closed library, a seal or a row
// that fails, the order of the flushes, a process killed part of the way, and deletions racing an
// intake of the same file.
#include "testing/DocumentStoreTestSupport.h"

#include "intake/ImportIntake.h"
#include "database/SealedFile.h"
#include "store/documents/DocumentStore.h"
#include "store/documents/DuplicateStore.h"

#include <QorPages/SamplePDF.h>
#include <tests/support/DescriptorRoom.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

namespace qor {

// A summary as the failure message shows it.
void PrintTo(const IntakeSummary& summary, std::ostream* out) {
    *out << "{queued " << summary.queued << ", already " << summary.alreadyInLibrary << ", too large "
         << summary.tooLarge << ", unreadable " << summary.unreadable << ", not PDF " << summary.notPDF << ", unopened";
    for (const std::string& sentence : summary.unopened) *out << " \"" << sentence << "\"";
    *out << "}";
}

namespace test {
namespace {

namespace fs = std::filesystem;

class IntakeTest : public DocumentStoreTest {
protected:
    void SetUp() override {
        DocumentStoreTest::SetUp();
        inbox = folder / "Inbox";
        fs::create_directories(inbox);
    }

    fs::path pdf(const std::string& name, const std::string& text = "") {
        const fs::path path = inbox / name;
        fs::create_directories(path.parent_path());
        SamplePDF::write({"Corner Market", text.empty() ? name : text, "Total 12.50"}, path);
        return path;
    }

    IntakeSummary take(const std::vector<fs::path>& locations) {
        return ImportIntake::intake(locations, *store, "upload");
    }

    std::set<std::string> sealedStems() {
        std::set<std::string> stems;
        for (const auto& entry : fs::directory_iterator(folder / "Files"))
            stems.insert(entry.path().filename().string());
        return stems;
    }

    // Every row has its sealed file and every file in the folder is a row's sealed file.
    void expectRowsMatchFiles() {
        std::set<std::string> expected;
        for (const SQLRow& row : rows("SELECT sha256 FROM documents")) expected.insert(*row[0].textValue() + ".sealed");
        EXPECT_EQ(sealedStems(), expected);
    }
    // After a kill: every row has its sealed file; the file of an intake cut off before its row
    // stays, at most one per kill.
    void expectEveryRowHasItsFile(std::size_t kills) {
        std::set<std::string> listed;
        for (const SQLRow& row : rows("SELECT sha256 FROM documents")) listed.insert(*row[0].textValue() + ".sealed");
        const std::set<std::string> files = sealedStems();
        for (const std::string& file : listed) EXPECT_TRUE(files.count(file)) << file;
        EXPECT_LE(files.size(), listed.size() + kills);
    }

    fs::path inbox;
};

IntakeSummary summary(std::int64_t queued, std::int64_t already, std::int64_t tooLarge, std::int64_t unreadable,
                      std::int64_t notPDF, std::vector<std::string> unopened = {}) {
    IntakeSummary expected{queued, already, tooLarge, unreadable, notPDF, {}};
    expected.unopened = std::move(unopened);
    return expected;
}

TEST_F(IntakeTest, CountsEveryFileOnceAndWalksFoldersInPathOrder) {
    EXPECT_EQ(take({}), summary(0, 0, 0, 0, 0));
    pdf("Folder/sub/b.pdf");
    pdf("Folder/a.PDF");
    pdf("Folder/.hidden.pdf");
    pdf("Folder/.cache/c.pdf");
    std::ofstream(inbox / "Folder" / "notes.txt") << "not a document";
    std::ofstream(inbox / "notes.txt") << "not a document";
    fs::create_directories(inbox / "Folder" / "odd.pdf");  // a folder named like a PDF
    std::ofstream(inbox / "Folder" / "empty.pdf").flush(); // taken: reading tells it has no pages

    EXPECT_EQ(take({inbox / "Folder", inbox / "notes.txt", inbox / "missing.pdf"}),
              summary(3, 0, 0, 2, 1,
                      {"Couldn't open odd.pdf: it's a folder, not a file.",
                       "Couldn't open missing.pdf: it can't be read (No such file or directory)."}));
    const SQLRows names = rows("SELECT name, status, bytes > 0, attempts FROM documents ORDER BY id");
    EXPECT_EQ(names, (SQLRows{{"a.PDF", "queued", 1, 0}, {"empty.pdf", "queued", 0, 0}, {"b.pdf", "queued", 1, 0}}));
    EXPECT_EQ(value("SELECT count(*) FROM custody_events WHERE type = 'document_added'"), 3);
    EXPECT_EQ(text("SELECT json_extract(payload, '$.origin') FROM custody_events"), "upload");
    expectRowsMatchFiles();
}

// A name with characters that draw nothing of their own is listed with spaces in their place, so
// that no page draws a box for one or turns the rest of the name round.
TEST_F(IntakeTest, ANamesControlAndDirectionCharactersAreListedAsSpaces) {
    pdf("Rechnung\x01M\xc3\xa4rz\tneu\xe2\x80\xaetxt.pdf");
    EXPECT_EQ(take({inbox}), summary(1, 0, 0, 0, 0));
    EXPECT_EQ(text("SELECT name FROM documents"), "Rechnung M\xc3\xa4rz neu txt.pdf");
}

// A dropped folder may nest folders far deeper than the descriptors the process has left: it is
// walked one folder at a time, to its bottom, and nothing of it is lost.
TEST_F(IntakeTest, AFolderNestedDeeperThanTheDescriptorsLeftIsTakenWhole) {
    pdf("Deep/top.pdf");
    std::string chain = "Deep";
    for (int level = 0; level < 300; ++level) chain += "/d";
    pdf(chain + "/bottom.pdf");
    pdf(chain.substr(0, 200) + "/middle.pdf");
    IntakeSummary taken;
    {
        const testing::DescriptorRoom room(100);
        taken = take({inbox / "Deep"});
    }
    EXPECT_EQ(taken, summary(3, 0, 0, 0, 0));
    EXPECT_EQ(value("SELECT count(*) FROM documents"), 3);

    // Folders of 250-byte names nested past the longest path the system opens, made one level at a
    // time: the first folder that can't be listed is named, and the rest of the drop is taken.
    pdf("Long/first.pdf");
    const std::string name(250, 'n');
    UniqueFd level(::open((inbox / "Long").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (int depth = 0; depth < 20; ++depth) {
        ASSERT_EQ(::mkdirat(level.get(), name.c_str(), 0700), 0) << depth;
        level = UniqueFd(::openat(level.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    ASSERT_GE(UniqueFd(::openat(level.get(), "bottom.pdf", O_WRONLY | O_CREAT | O_CLOEXEC, 0600)).get(), 0);
    EXPECT_EQ(take({inbox / "Long"}),
              summary(1, 0, 0, 1, 0, {"Couldn't open " + name + ": it can't be read (File name too long)."}));
}

TEST_F(IntakeTest, ACSVFileIsSkippedAndCountedAsABankFile) {
    std::ofstream(inbox / "Umsätze März.CSV") << "Datum;Betrag\n01.03.2026;-12,50\n";
    std::ofstream(inbox / "notes.txt") << "not a document";
    IntakeSummary expected = summary(0, 0, 0, 0, 2);
    expected.bankFiles = 1;
    EXPECT_EQ(take({inbox / "Umsätze März.CSV", inbox / "notes.txt"}), expected);
}

TEST_F(IntakeTest, TheSameContentIsSealedOnceAndAddedOnce) {
    const fs::path a = pdf("a.pdf");
    fs::copy_file(a, inbox / "copy of a.pdf");
    EXPECT_EQ(take({a, inbox / "copy of a.pdf"}), summary(1, 1, 0, 0, 0));
    EXPECT_EQ(value("SELECT count(*) FROM documents"), 1);
    EXPECT_EQ(sealedStems().size(), 1u);
    const std::string sha = text("SELECT sha256 FROM documents");
    EXPECT_EQ(ImportIntake::sha256(a).first, sha);
    std::ifstream in(a, std::ios::binary);
    const std::vector<std::uint8_t> plain{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(store->fileData(sha), plain);
}

TEST_F(IntakeTest, AFailedImportIsQueuedAgainUnderItsNumber) {
    const fs::path a = pdf("bill.pdf");
    take({a});
    const std::int64_t id = value("SELECT id FROM documents");
    execute("UPDATE documents SET status = 'failed', attempts = 3, error = 'broken', name = 'Old name.pdf'");
    fs::copy_file(a, inbox / "renamed.pdf");
    EXPECT_EQ(take({inbox / "renamed.pdf"}), summary(1, 0, 0, 0, 0));
    EXPECT_EQ(rows("SELECT id, name, status, attempts, error FROM documents"),
              (SQLRows{{id, "Old name.pdf", "queued", 0, SQLValue()}}));
    EXPECT_EQ(custodyTypes(id), (std::vector<std::string>{"document_added", "document_added"}));
}

TEST_F(IntakeTest, SizesUpToTheLimitAreTaken) {
    const fs::path atLimit = inbox / "at-limit.pdf", over = inbox / "over.pdf";
    { std::ofstream(atLimit) << "%PDF-1.4\n"; }
    { std::ofstream(over) << "%PDF-1.4\n"; }
    fs::resize_file(atLimit, ImportIntake::maxFileBytes);
    fs::resize_file(over, ImportIntake::maxFileBytes + 1);
    EXPECT_EQ(take({over}), summary(0, 0, 1, 0, 0));
    EXPECT_TRUE(sealedStems().empty());
    EXPECT_EQ(take({atLimit}), summary(1, 0, 0, 0, 0));
    EXPECT_EQ(value("SELECT bytes FROM documents"), static_cast<std::int64_t>(ImportIntake::maxFileBytes));
    expectRowsMatchFiles();
}

// A file still being written while it is taken in, here without end: it is read no further than the
// size its check found, and refused as changed, with nothing sealed.
TEST_F(IntakeTest, AFileThatGrowsWhileItIsReadIsRefusedAsChanged) {
    const fs::path growing = inbox / "growing.pdf";
    { std::ofstream(growing) << "%PDF-1.4\n"; }
    // Large enough that its read takes a while on any machine, and the writer is sure to add meanwhile.
    fs::resize_file(growing, 150u << 20);
    std::atomic<bool> taken{false};
    std::atomic<std::uint64_t> added{0};
    std::thread writer([&] {
        std::ofstream out(growing, std::ios::app | std::ios::binary);
        const std::string block(1 << 20, '%');
        while (!taken && added < (std::uint64_t{1} << 30)) {
            out.write(block.data(), std::streamsize(block.size()));
            out.flush();
            added += block.size();
        }
    });
    while (added == 0) std::this_thread::yield();
    const IntakeSummary result = take({growing});
    taken = true;
    writer.join();
    EXPECT_EQ(result, summary(0, 0, 0, 1, 0, {"Couldn't open growing.pdf: it changed while it was being read."}))
        << (added >> 20) << " MiB were added while the intake ran";
    EXPECT_TRUE(sealedStems().empty());
    fs::remove(growing);
}

TEST_F(IntakeTest, OriginDetailsReachTheCustodyEventAndAreForgotten) {
    const fs::path file = pdf("x/a.pdf");
    const fs::path roundabout = inbox / "x" / ".." / "x" / "a.pdf";
    fs::create_symlink(file, inbox / "link.pdf");
    ImportIntake::setOrigin({{"from", "a"}}, roundabout);
    ImportIntake::setOrigin({{"from", "b"}, {"subject", "Water bill"}}, inbox / "link.pdf");
    EXPECT_EQ(ImportIntake::origin(file),
              (std::map<std::string, std::string>{{"from", "b"}, {"subject", "Water bill"}}));
    EXPECT_EQ(take({file}), summary(1, 0, 0, 0, 0));
    EXPECT_TRUE(ImportIntake::origin(roundabout).empty());
    EXPECT_EQ(
        text("SELECT payload FROM custody_events WHERE type = 'document_added'").find("\"subject\":\"Water bill\"") !=
            std::string::npos,
        true);
}

TEST_F(IntakeTest, AClosedLibraryTakesNothingAndSealsNothing) {
    const fs::path a = pdf("a.pdf");
    store->close();
    EXPECT_EQ(take({a}), summary(0, 0, 0, 1, 0, {"Couldn't open a.pdf: the library was locked."}));
    EXPECT_TRUE(sealedStems().empty());
}

TEST_F(IntakeTest, ASealThatFailsLeavesNeitherRowNorFile) {
    const fs::path a = pdf("a.pdf");
    detail::syncDescriptor = [](int) {
        errno = EIO;
        return -1;
    };
    const IntakeSummary result = take({a});
    detail::syncDescriptor = ::fsync;
    EXPECT_EQ(result, summary(0, 0, 0, 1, 0, {"Couldn't open a.pdf: it couldn't be saved in the library."}));
    EXPECT_EQ(value("SELECT count(*) FROM documents"), 0);
    EXPECT_TRUE(sealedStems().empty());
    EXPECT_EQ(take({a}), summary(1, 0, 0, 0, 0));
}

TEST_F(IntakeTest, ARowThatFailsTakesItsNewSealedFileAway) {
    const fs::path a = pdf("a.pdf");
    ImportIntake::setOrigin({{"scan_id", "1"}}, a);
    execute("CREATE TEMP TRIGGER refuse BEFORE INSERT ON documents BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    EXPECT_EQ(take({a}), summary(0, 0, 0, 1, 0, {"Couldn't open a.pdf: it couldn't be added to the library."}));
    EXPECT_TRUE(sealedStems().empty());
    EXPECT_EQ(ImportIntake::origin(a).at("scan_id"), "1"); // kept for the next try
    execute("DROP TRIGGER refuse");
    EXPECT_EQ(take({a}), summary(1, 0, 0, 0, 0));
    expectRowsMatchFiles();
}

TEST_F(IntakeTest, ARowThatFailsAmongOthersTakesOnlyItsOwnNewFileAway) {
    const fs::path a = pdf("a.pdf"), b = pdf("b.pdf"), c = pdf("c.pdf");
    execute("CREATE TEMP TRIGGER refuse BEFORE INSERT ON documents WHEN NEW.name = 'b.pdf'\n"
            "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    EXPECT_EQ(take({a, b, c}), summary(2, 0, 0, 1, 0, {"Couldn't open b.pdf: it couldn't be added to the library."}));
    EXPECT_EQ(rows("SELECT name FROM documents ORDER BY id"), (SQLRows{{"a.pdf"}, {"c.pdf"}}));
    EXPECT_EQ(value("SELECT count(*) FROM custody_events WHERE type = 'document_added'"), 2);
    expectRowsMatchFiles();
    execute("DROP TRIGGER refuse");
    EXPECT_EQ(take({a, b, c}), summary(1, 2, 0, 0, 0));
    expectRowsMatchFiles();
}

// Every flush of a sealing: of a file or of the Files folder, whether the file had its name by
// then, and how many sealed names the folder held.
struct SealFlush {
    bool folder = false;
    bool named = false;
    std::size_t names = 0;
};
std::vector<SealFlush> sealFlushes;
std::mutex sealFlushLock;
fs::path flushedFolder;
int folderFlushFailure = 0;

int recordSealFlush(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return -1;
    SealFlush flush{S_ISDIR(info.st_mode), false, 0};
    for (const auto& entry : fs::directory_iterator(flushedFolder)) {
        if (entry.path().extension() != ".sealed") continue;
        ++flush.names;
        struct stat named {};
        if (::stat(entry.path().c_str(), &named) == 0 && named.st_ino == info.st_ino) flush.named = true;
    }
    {
        const std::lock_guard guard(sealFlushLock);
        sealFlushes.push_back(flush);
    }
    if (flush.folder && folderFlushFailure != 0) {
        errno = folderFlushFailure;
        return -1;
    }
    return ::fsync(fd);
}

// Files sealed together: each flushed before it takes its name, their names flushed with one
// flush of the folder once all are in it, and all of it before any row is written. A folder that
// can't be flushed leaves every file of the group unsaved, and the next intake saves them.
TEST_F(IntakeTest, SealedFilesAreFlushedBeforeTheirNamesAndTheNamesBeforeAnyRow) {
    struct Restored {
        ~Restored() {
            detail::syncDescriptor = ::fsync;
            sealFlushes.clear();
            folderFlushFailure = 0;
        }
    } restored;
    const fs::path a = pdf("a.pdf"), b = pdf("b.pdf"), c = pdf("c.pdf");
    fs::copy_file(a, inbox / "copy of a.pdf");
    flushedFolder = folder / "Files";
    detail::syncDescriptor = recordSealFlush;
    const ImportIntake::Sealed sealed = ImportIntake::seal({a, b, inbox / "copy of a.pdf", c}, *store);
    ASSERT_EQ(sealed.files.size(), 4u);
    ASSERT_EQ(sealFlushes.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_FALSE(sealFlushes[i].folder) << i;
        EXPECT_FALSE(sealFlushes[i].named) << "file " << i << " is flushed before it takes its name";
    }
    EXPECT_TRUE(sealFlushes[3].folder);
    EXPECT_EQ(sealFlushes[3].names, 3u) << "the folder is flushed once every name is in it";
    EXPECT_EQ(value("SELECT count(*) FROM documents"), 0);
    EXPECT_EQ(ImportIntake::add(sealed, *store, "upload"), summary(3, 1, 0, 0, 0));
    EXPECT_EQ(sealFlushes.size(), 4u) << "adding the rows flushes no sealed file";
    expectRowsMatchFiles();

    const fs::path d = pdf("d.pdf"), e = pdf("e.pdf");
    folderFlushFailure = EIO;
    EXPECT_EQ(take({d, e, a}), summary(0, 1, 0, 2, 0,
                                       {"Couldn't open d.pdf: it couldn't be saved in the library.",
                                        "Couldn't open e.pdf: it couldn't be saved in the library."}));
    EXPECT_EQ(value("SELECT count(*) FROM documents"), 3);
    folderFlushFailure = 0;
    EXPECT_EQ(take({d, e}), summary(2, 0, 0, 0, 0));
    expectRowsMatchFiles();
}

// What is done to the taken files once the first of them is sealed, from its flush on.
std::function<void()> afterFirstSeal;

int changeAfterFirstSeal(int fd) {
    if (const auto change = std::exchange(afterFirstSeal, nullptr)) change();
    return ::fsync(fd);
}

// Files deleted or written over after they were read and before they are sealed, as a person or a
// program may do while a large folder is taken in: each is told as its own, never as the library's.
TEST_F(IntakeTest, AFileDeletedOrWrittenOverBeforeItIsSealedIsToldAsItsOwn) {
    const struct Restored {
        ~Restored() {
            detail::syncDescriptor = ::fsync;
            afterFirstSeal = nullptr;
        }
    } restored;
    std::vector<fs::path> files;
    for (int i = 0; i < 60; ++i) files.push_back(pdf("f" + std::to_string(i) + ".pdf"));
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> change;
        std::string reason;
    };
    for (const Case& c :
         std::vector<Case>{{"deleted", [](const fs::path& file) { fs::remove(file); },
                            "it can't be read (No such file or directory)"},
                           {"written over", [](const fs::path& file) { std::ofstream(file) << "%PDF-1.4 another"; },
                            "it changed while it was being read"}}) {
        SCOPED_TRACE(c.what);
        for (std::size_t i = 0; i < files.size(); ++i)
            pdf(files[i].filename().string(), std::string(c.what) + " " + std::to_string(i));
        afterFirstSeal = [&] {
            for (const fs::path& file : files) c.change(file);
        };
        detail::syncDescriptor = changeAfterFirstSeal;
        const IntakeSummary taken = take(files);
        detail::syncDescriptor = ::fsync;
        EXPECT_EQ(taken.queued + taken.unreadable, 60);
        EXPECT_GT(taken.unreadable, 0) << "every file was sealed before the first one's flush";
        for (const std::string& sentence : taken.unopened)
            EXPECT_TRUE(sentence.ends_with(": " + c.reason + ".")) << sentence;
        expectRowsMatchFiles();
    }
}

TEST_F(IntakeTest, OpeningKeepsSealedFilesNoRowHoldsAndDropsPartialWrites) {
    const fs::path a = pdf("a.pdf"), b = pdf("b.pdf");
    take({a});
    const std::string unlisted = ImportIntake::sha256(b).first;
    SealedFile::write(b, store->sealedFileURL(unlisted), unlisted, filesKey());
    std::ofstream(folder / "Files" / (unlisted + ".sealed.partial")) << "half";
    std::ofstream(folder / "Files" / "notes.txt") << "not ours";
    store = openStore({}, std::nullopt, documentStoreHooks());
    EXPECT_EQ(sealedStems(), (std::set<std::string>{text("SELECT sha256 FROM documents") + ".sealed",
                                                    unlisted + ".sealed", "notes.txt"}));
}

// The halves apart: sealing writes sealed files and no row, and a deletion between the halves that
// took away a copy found sealed already is made good when the row is added.
TEST_F(IntakeTest, SealingWritesNoRowAndTheRowFindsItsSealedFile) {
    const fs::path a = pdf("a.pdf"), b = pdf("b.pdf");
    std::ofstream(inbox / "notes.txt") << "not a document";
    const ImportIntake::Sealed first = ImportIntake::seal({a, inbox / "notes.txt"}, *store);
    EXPECT_EQ(first.summary, summary(0, 0, 0, 0, 1));
    ASSERT_EQ(first.files.size(), 1u);
    EXPECT_TRUE(first.files[0].sealedHere);
    EXPECT_EQ(value("SELECT count(*) FROM documents"), 0);
    EXPECT_EQ(sealedStems().size(), 1u);
    EXPECT_EQ(ImportIntake::add(first, *store, "upload"), summary(1, 0, 0, 0, 1));

    const ImportIntake::Sealed again = ImportIntake::seal({a, b}, *store);
    ASSERT_EQ(again.files.size(), 2u);
    EXPECT_FALSE(again.files[0].sealedHere);
    store->duplicates().deleteDocument(value("SELECT id FROM documents"));
    EXPECT_EQ(sealedStems().size(), 1u); // b's copy alone
    EXPECT_EQ(ImportIntake::add(again, *store, "upload"), summary(2, 0, 0, 0, 0));
    expectRowsMatchFiles();
    std::ifstream in(a, std::ios::binary);
    const std::vector<std::uint8_t> plain{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(store->fileData(ImportIntake::sha256(a).first), plain);
}

// The child takes the inbox over and over into fresh copies of the files, reporting each file taken.
[[noreturn]] void intakeForever(const fs::path& folder, const std::vector<fs::path>& files, int run, int pipe) {
    ImportStore store(std::make_shared<LibraryDatabase>(folder / "library.db", databaseKey()), folder / "Files",
                      filesKey());
    for (std::int64_t round = 0;; ++round)
        for (const fs::path& file : files) {
            const fs::path fresh = file.parent_path() /
                                   (std::to_string(run) + "-" + std::to_string(round) + "-" + file.filename().string());
            fs::copy_file(file, fresh, fs::copy_options::overwrite_existing);
            std::ofstream(fresh, std::ios::app) << "%" << run << "-" << round << "\n"; // new content each round
            ImportIntake::intake({fresh}, store, "test");
            if (::write(pipe, &round, sizeof round) != sizeof round) ::_exit(1);
        }
}

TEST_F(IntakeTest, AKilledIntakeLeavesNothingHalfAdded) {
    std::vector<fs::path> files;
    for (int i = 0; i < 3; ++i) {
        const fs::path path = inbox / ("scan-" + std::to_string(i) + ".pdf");
        SamplePDF::writeScan({"Scanned page " + std::to_string(i)}, path, 150, SamplePDF::ScanText::none);
        files.push_back(path);
    }
    std::mt19937 random(7);
    for (int run = 0; run < 3; ++run) {
        store.reset();
        const Child child = forkReporting([&](int pipe) { intakeForever(folder, files, run, pipe); });
        killAfter(child, 2 + run, std::uniform_int_distribution<useconds_t>(0, 20000)(random));
        store = openStore({}, std::nullopt, documentStoreHooks());
        expectEveryRowHasItsFile(1 + run);
        EXPECT_EQ(value("SELECT count(*) FROM documents d WHERE NOT EXISTS (SELECT 1 FROM custody_events e\n"
                        "WHERE e.type = 'document_added' AND e.document_id = d.id)"),
                  0);
    }
}

TEST_F(IntakeTest, ConcurrentIntakesOfOneFolderAddEachFileOnce) {
    for (int i = 0; i < 12; ++i) pdf("Batch/" + std::to_string(i) + ".pdf");
    IntakeSummary first, second;
    std::thread a([&] { first = take({inbox / "Batch"}); });
    std::thread b([&] { second = take({inbox / "Batch"}); });
    a.join();
    b.join();
    EXPECT_EQ(first.queued + second.queued, 12);
    EXPECT_EQ(first.alreadyInLibrary + second.alreadyInLibrary, 12);
    expectRowsMatchFiles();
}

TEST_F(IntakeTest, ADeletionRacingAnIntakeOfTheSameFileNeverStrandsARow) {
    const fs::path a = pdf("a.pdf");
    for (int round = 0; round < 40; ++round) {
        take({a});
        const std::int64_t id = value("SELECT id FROM documents");
        std::thread deleter([&] { store->duplicates().deleteDocument(id); });
        std::thread adder([&] { take({a}); });
        deleter.join();
        adder.join();
        expectRowsMatchFiles();
        for (const SQLRow& row : rows("SELECT id FROM documents"))
            store->duplicates().deleteDocument(*row[0].intValue());
    }
}

} // namespace
} // namespace test
} // namespace qor
