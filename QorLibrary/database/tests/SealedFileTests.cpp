/*
 * Seals pseudo-random documents into the fixture's folder and checks what SealedFile gives back,
 * refuses and leaves on disk. The helpers write a plain source, seal it under the SHA-256 of its
 * contents and read it again, so a test need only alter the sealed bytes, the identity or the key
 * and compare the failure's text. Some tests make the system itself fail, through a file-size
 * limit or a replaced flush function; that state belongs to the whole process and has to be put
 * back before other tests run.
 */
#include "testing/StorageTestSupport.h"

#include "database/SealedFile.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <random>

namespace qor::test {
namespace {

class SealedFileTest : public LibraryFolder {
protected:
    // The fixed seed makes each run use the same bytes; another seed gives a different document of
    // the same length.
    std::string bytes(std::size_t size, unsigned seed = 1) {
        std::mt19937 random(seed);
        std::string data(size, '\0');
        for (char& c : data) c = static_cast<char>(random());
        return data;
    }
    // Callers that give no name share source.pdf, so a later call replaces the earlier source. The
    // stream is a temporary, closed at the end of its statement, so the file is complete before
    // its path is returned.
    std::filesystem::path source(const std::string& data, const std::string& name = "source.pdf") {
        const auto path = folder / name;
        std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
        return path;
    }
    std::string fileBytes(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void overwrite(const std::filesystem::path& path, const std::string& data) {
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(data.data(), static_cast<std::streamsize>(data.size()));
    }
    // Seals data and returns the sealed file's path.
    std::filesystem::path seal(const std::string& data) {
        // The identity names the file and is also handed to the write, so a reader must present
        // the same digest to open it.
        const auto identity = sha256Hex(data);
        const auto sealed = folder / "Files" / (identity + ".sealed");
        SealedFile::write(source(data), sealed, identity, filesKey());
        return sealed;
    }
    std::vector<std::uint8_t> unseal(const std::filesystem::path& sealed, const std::string& identity) {
        return SealedFile::read(sealed, identity, filesKey());
    }
};

constexpr std::size_t chunk = SealedFile::chunkSize;

TEST_F(SealedFileTest, RoundTripsAtChunkBoundaries) {
    struct Case {
        std::size_t size;
        std::size_t sealedSize;
    };
    // The last one is large enough that its output's pages are made present ahead, by several threads.
    for (const Case& c : {Case{0, 28}, Case{1, 29}, Case{chunk, chunk + 28}, Case{chunk + 1, chunk + 28 + 29},
                          Case{9 * chunk + 5, 9 * (chunk + 28) + 33}}) {
        const std::string data = bytes(c.size);
        const auto sealed = seal(data);
        EXPECT_EQ(std::filesystem::file_size(sealed), c.sealedSize) << c.size;
        const auto plain = unseal(sealed, sha256Hex(data));
        EXPECT_EQ(std::string(plain.begin(), plain.end()), data) << c.size;
        EXPECT_EQ(SealedFile::readShared(sealed, sha256Hex(data), filesKey()).view(), data) << c.size;
        // The += joins the suffix to the name itself, on a copy of the path; /= would look for a
        // file inside it.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(sealed) += ".partial"));
    }
}

TEST_F(SealedFileTest, AnyChangeToTheFileIsRefused) {
    // Two full chunks and a tail of 100 bytes make three boxes, starting at 0, full and 2 * full,
    // which the cases below cut and rearrange.
    const std::string data = bytes(2 * chunk + 100);
    const std::string identity = sha256Hex(data);
    const auto sealed = seal(data);
    const std::string original = fileBytes(sealed);
    const std::size_t full = SealedFile::sealedChunkSize;

    std::string flipped = original;
    // This byte lies in the second box, so the first one is still whole and the damage has to be
    // found further on.
    flipped[full + 500] ^= 0x01;
    // Each box is intact here; nothing but its position is wrong.
    std::string swapped = original.substr(full, full) + original.substr(0, full) + original.substr(2 * full);
    std::string tagFlipped = original;
    tagFlipped.back() ^= 0x80;
    // Same size and key, other contents: the box spliced in below has the right length and place
    // but belongs to another document.
    const std::string otherSealed = fileBytes(seal(bytes(2 * chunk + 100, 7)));
    const struct {
        const char* what;
        std::string contents;
    } cases[] = {
        {"flipped byte", flipped},
        {"flipped tag", tagFlipped},
        {"chunk dropped", original.substr(0, full) + original.substr(2 * full)},
        {"chunks swapped", swapped},
        {"bytes appended", original + "more"},
        {"cut at a chunk boundary", original.substr(0, 2 * full)},
        {"cut inside a chunk", original.substr(0, full + 10)},
        {"chunk from another file", otherSealed.substr(0, full) + original.substr(full)},
        {"empty", ""},
        {"shorter than a box", original.substr(0, 27)},
    };
    for (const auto& c : cases) {
        overwrite(sealed, c.contents);
        EXPECT_EQ(failureText([&] { unseal(sealed, identity); }), sealedFileDamagedText) << c.what;
        EXPECT_EQ(failureText([&] { SealedFile::readShared(sealed, identity, filesKey()); }), sealedFileDamagedText)
            << c.what;
    }
    // A folder put in the file's place holds no document either.
    std::filesystem::remove(sealed);
    std::filesystem::create_directory(sealed);
    EXPECT_EQ(failureText([&] { unseal(sealed, identity); }), sealedFileDamagedText);
    std::filesystem::remove(sealed);
    overwrite(sealed, original);
    // The intact file is back, so these two refusals come from the wrong identity and the wrong
    // key alone; the last read shows that the file still opens with the right ones.
    EXPECT_EQ(failureText([&] { unseal(sealed, sha256Hex("another document")); }), sealedFileDamagedText);
    EXPECT_EQ(failureText([&] { SealedFile::read(sealed, identity, filesKey(9)); }), sealedFileDamagedText);
    EXPECT_EQ(unseal(sealed, identity).size(), data.size());
}

TEST_F(SealedFileTest, ASourceThatDoesNotMatchItsIdentityLeavesNothing) {
    const auto partial = folder / "Files" / "x.sealed.partial";
    // A leftover from an earlier write is put in the way first: the failing write must not leave
    // it behind either.
    overwrite(partial, "left over");
    const auto destination = folder / "Files" / "x.sealed";
    EXPECT_EQ(failureText([&] { SealedFile::write(source("data"), destination, sha256Hex("other"), filesKey()); }),
              "source.pdf changed while it was being copied");
    EXPECT_FALSE(std::filesystem::exists(partial));
    EXPECT_FALSE(std::filesystem::exists(destination));

    SealedFile::write(source("data"), destination, sha256Hex("data"), filesKey());
    EXPECT_EQ(unseal(destination, sha256Hex("data")).size(), 4u);
    EXPECT_EQ(failureText([&] {
                  // The folder "nowhere" doesn't exist, so the write fails at its partial file,
                  // which is the name the message gives.
                  SealedFile::write(source("data"), folder / "nowhere" / "y.sealed", sha256Hex("data"), filesKey());
              }),
              "can't write y.sealed.partial");
}

TEST_F(SealedFileTest, AWriteThatFailsPartwayLeavesNothingAndCanBeRepeated) {
    const std::string data = bytes(3 * chunk + 5);
    const auto from = source(data);
    const auto destination = folder / "Files" / "z.sealed";
    // The file-size limit makes the disk "full" after the first sealed chunk.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    // The first box, chunk + 28 bytes, fits below one and a half chunks, and the second doesn't.
    // Only the soft limit is lowered, so it can be raised again without privileges.
    limited.rlim_cur = chunk + chunk / 2;
    // Writing past the limit raises SIGXFSZ, which by default ends the process; ignored, it lets
    // the write fail with an error instead.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The text is kept and checked only after the limit and the signal are restored, so the checks
    // don't run under them.
    const std::string failure = failureText([&] { SealedFile::write(from, destination, sha256Hex(data), filesKey()); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_NE(failure.find("can't write"), std::string::npos) << failure;
    EXPECT_FALSE(std::filesystem::exists(destination));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(destination) += ".partial"));

    SealedFile::write(from, destination, sha256Hex(data), filesKey());
    const auto plain = unseal(destination, sha256Hex(data));
    EXPECT_EQ(std::string(plain.begin(), plain.end()), data);
}

TEST_F(SealedFileTest, AFileOfAbsurdSizeIsDamagedWithoutBeingRead) {
    const std::string identity = sha256Hex("a document");
    const auto sealed = folder / "Files" / (identity + ".sealed");
    overwrite(sealed, "");
    // Memory set aside by this file's size would be 1 TiB; the ordinary damage text is expected
    // instead.
    std::filesystem::resize_file(sealed, std::uint64_t{1} << 40); // sparse: 1 TiB of holes
    EXPECT_EQ(failureText([&] { unseal(sealed, identity); }), sealedFileDamagedText);
}

// Records every flush of a sealed write: of a folder or a file, and whether the destination had
// its name by then; folder flushes fail with folderFailure when it is set.
struct Flush {
    bool folder;
    bool named;
    // Compared with the inode of Files, to prove that it was this folder that was flushed.
    ino_t inode;
};
std::vector<Flush> flushes;
// Has to be set before each write, because recordFlush looks for this path at the moment of the
// flush.
std::filesystem::path flushDestination;
int folderFailure = 0;

// Takes the place of fsync and keeps its contract: 0, or -1 with errno set. The flush is recorded
// before a failure is returned, so a failed one is listed too.
int recordFlush(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return -1;
    flushes.push_back({S_ISDIR(info.st_mode), std::filesystem::exists(flushDestination), info.st_ino});
    if (S_ISDIR(info.st_mode) && folderFailure != 0) {
        errno = folderFailure;
        return -1;
    }
    return ::fsync(fd);
}

TEST_F(SealedFileTest, TheFolderIsFlushedAfterTheRename) {
    // The destructor puts fsync back even when a failed ASSERT leaves the test early.
    struct Restored {
        ~Restored() {
            detail::syncDescriptor = ::fsync;
            flushes.clear();
            folderFailure = 0;
        }
    } restored;
    detail::syncDescriptor = recordFlush;
    struct stat files {};
    ASSERT_EQ(::stat((folder / "Files").c_str(), &files), 0);

    const std::string data = bytes(1000);
    flushDestination = folder / "Files" / (sha256Hex(data) + ".sealed");
    seal(data);
    // An ASSERT, since the lines below index both entries.
    ASSERT_EQ(flushes.size(), 2u);
    EXPECT_FALSE(flushes[0].folder) << "the file is flushed first";
    EXPECT_FALSE(flushes[0].named) << "before it takes its name";
    EXPECT_TRUE(flushes[1].folder);
    EXPECT_TRUE(flushes[1].named) << "the folder is flushed once the name is in it";
    EXPECT_EQ(flushes[1].inode, files.st_ino);

    // A write that leaves the folder to its caller flushes the file alone; the caller's flush of
    // the folder follows once the name is there.
    flushes.clear();
    const std::string later = bytes(1000, 3);
    flushDestination = folder / "Files" / (sha256Hex(later) + ".sealed");
    SealedFile::write(source(later), flushDestination, sha256Hex(later), filesKey(), SealedFile::FolderFlush::later);
    ASSERT_EQ(flushes.size(), 1u);
    EXPECT_FALSE(flushes[0].folder);
    EXPECT_FALSE(flushes[0].named);
    SealedFile::flushFolder(folder / "Files");
    ASSERT_EQ(flushes.size(), 2u);
    EXPECT_TRUE(flushes[1].folder);
    EXPECT_EQ(flushes[1].inode, files.st_ino);

    // A folder that can't be flushed fails the write; what has the name is the whole file.
    folderFailure = EIO;
    const std::string other = bytes(1000, 2);
    flushDestination = folder / "Files" / (sha256Hex(other) + ".sealed");
    // Only folder flushes fail, so the file has been flushed and renamed by the time the error
    // comes, and it can be read whole below.
    const std::string failure = failureText([&] { seal(other); });
    EXPECT_NE(failure.find("can't flush"), std::string::npos) << failure;
    const auto plain = unseal(flushDestination, sha256Hex(other));
    EXPECT_EQ(std::string(plain.begin(), plain.end()), other);
}

TEST_F(SealedFileTest, TheStoreReadsSealedAndOlderPlainCopiesUntilLocked) {
    auto store = openStore();
    const std::string data = bytes(1000);
    const auto identity = sha256Hex(data);
    SealedFile::write(source(data), store->sealedFileURL(identity), identity, filesKey());
    // No sealed file has this stem, so the store has to fall back to the plain copy, whose text is
    // 8 bytes long.
    overwrite(folder / "Files" / "plainstem.pdf", "%PDF-1.4");
    EXPECT_EQ(store->fileData(identity).size(), 1000u);
    EXPECT_EQ(store->fileData("plainstem").size(), 8u);
    EXPECT_EQ(store->sealedFileURL("ab"), folder / "Files" / "ab.sealed");
    store->close();
    // The same read succeeded before the close, and the file is still on disk.
    EXPECT_EQ(failureText([&] { store->fileData(identity); }), "The library is locked.");
}

} // namespace
} // namespace qor::test
