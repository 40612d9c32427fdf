// Proving model files by their SHA-256, with the stamp cache in the user defaults.
#include "QorInference/tests/ModelTestSupport.h"

#include "QorInference/FileSystemError.h"
#include "QorInference/ModelCatalog.h"
#include "QorInference/UserDefaults.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

namespace qor {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::putPack;
using testing::storeError;
using testing::storeIn;
using testing::TempFolder;
using testing::writeFile;

// A model folder with the Max set's reranker and draft packs in it, all pinned.
class VerifierTest : public ::testing::Test {
protected:
    // Each test starts with an empty stamp cache, because the standard defaults are replaced
    // before anything is verified.
    void SetUp() override {
        defaults = std::make_shared<MemoryDefaults>();
        UserDefaults::setStandard(defaults);
        store = storeIn(folder.path());
        for (const auto& pack : {"qwen3-reranker-4b", "qwen35-122b-mtp", "embeddinggemma-2"}) {
            putPack(folder.path(), pack);
            // The pins come from the bytes just written, hashed by the test helper in one pass and
            // not by the verifier's own reading, so a mistake in that reading shows up as a
            // mismatch.
            for (const auto& name : ModelCatalog::files(pack)) store.digests[name] = testing::sha256Of(folder / name);
        }
    }
    // The standard defaults outlive the test, so an empty set takes their place and no cached
    // stamp reaches the next one.
    void TearDown() override { UserDefaults::setStandard(std::make_shared<MemoryDefaults>()); }

    // Reads the cache back as the verifier stored it; an entry that isn't text makes the
    // conversion throw and fails the test.
    std::map<std::string, std::string> cache() const {
        std::map<std::string, std::string> entries;
        const Json stored = defaults->value(ModelVerifier::cacheKey);
        for (const auto& [name, entry] : stored.items()) entries[name] = entry.get<std::string>();
        return entries;
    }

    // Changes one byte in place: same size, new status-change time.
    void spoil(const std::string& name) {
        // File times move in coarse steps. Without the pause the write could fall in the same step
        // as the file's creation, and the old stamp would still match.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const UniqueFd file(::open((folder / name).c_str(), O_WRONLY | O_CLOEXEC));
        // The contents start with "weights of", so this turns the first "w" into "W" and leaves
        // the size as it was.
        ASSERT_EQ(::pwrite(file.get(), "W", 1, 0), 1);
    }

    TempFolder folder;
    std::shared_ptr<MemoryDefaults> defaults;
    ModelStore store;
};

TEST_F(VerifierTest, GoodFilesAreCachedByStampAndNotReadAgain) {
    EXPECT_THAT(ModelVerifier::verify(store, {"qwen3-reranker-4b", "qwen35-122b-mtp"}), IsEmpty());
    const auto entries = cache();
    // The embeddinggemma-2 pack is pinned as well but wasn't asked for, so it has no entry.
    ASSERT_EQ(entries.size(), 2u);
    struct stat status {};
    ASSERT_EQ(::stat((folder / "Qwen3-Reranker-4B-Q8_0.gguf").c_str(), &status), 0);
    // An entry is the digest, size, status-change time and inode, parted by spaces. The
    // nanoseconds are not padded: 5 ns after second 100 is written "100.5".
    EXPECT_EQ(entries.at("Qwen3-Reranker-4B-Q8_0.gguf"),
              store.digests.at("Qwen3-Reranker-4B-Q8_0.gguf") + " " + std::to_string(status.st_size) + " " +
                  std::to_string(status.st_ctim.tv_sec) + "." + std::to_string(status.st_ctim.tv_nsec) + " " +
                  std::to_string(status.st_ino));

    // Write-only handles can't be read: a check that passes with them read nothing.
    ModelVerifier::Cache kept(entries.begin(), entries.end());
    const auto writeOnly = [&](const std::string& name) {
        return UniqueFd(::open((folder / name).c_str(), O_WRONLY | O_CLOEXEC));
    };
    EXPECT_THAT(ModelVerifier::badFiles(ModelCatalog::files("qwen3-reranker-4b"), store.digests, kept, writeOnly),
                IsEmpty());
    // The counter-check: with no stamp to rely on the file must be read, and the write-only handle
    // makes that fail. This proves the pass above came from the stamp alone.
    kept.clear();
    EXPECT_THROW(ModelVerifier::badFiles(ModelCatalog::files("qwen3-reranker-4b"), store.digests, kept, writeOnly),
                 FileSystemError);
}

TEST_F(VerifierTest, AChangedByteIsFoundAndAGoodCopyIsCachedAgain) {
    const std::vector<std::string> packs{"embeddinggemma-2", "qwen3-reranker-4b", "qwen35-122b-mtp"};
    ASSERT_THAT(ModelVerifier::verify(store, packs), IsEmpty());
    const std::string name = "Qwen3-Reranker-4B-Q8_0.gguf";
    // Taken before the file is spoiled, so that the same bytes can be put back later.
    const std::string good = testing::readFile(folder / name);
    spoil(name);
    spoil("mtp-Qwen3.5-122B-A10B-Q4_K_M.gguf");
    // The result names packs, not files, in the order they were asked for, and leaves out the good
    // one.
    EXPECT_THAT(ModelVerifier::verify(store, packs), ElementsAre("qwen3-reranker-4b", "qwen35-122b-mtp"));
    // A file that fails loses its earlier entry, while the entries of good files stay.
    EXPECT_FALSE(cache().contains(name));
    EXPECT_TRUE(cache().contains("embeddinggemma-2-BF16.gguf"));
    // Writing the file again gives it a new status-change time, so the pass below needs a fresh
    // read and not an old stamp.
    writeFile(folder / name, good);
    EXPECT_THAT(ModelVerifier::verify(store, {"qwen3-reranker-4b"}), IsEmpty());
    EXPECT_TRUE(cache().contains(name));
}

TEST_F(VerifierTest, PacksWithoutPinnedFilesPassUnopened) {
    putPack(folder.path(), "qwen35-4b-q4");
    int opened = 0;
    ModelVerifier::Cache cache;
    const auto count = [&](const std::string&) -> UniqueFd {
        ++opened;
        // Throwing as well as counting means that an attempt to open a file can't go unnoticed.
        throw ModelStoreError("opened");
    };
    for (const auto& pack : {"qwen35-4b-q4", "qwen3-embedding-0.6b", "unknown"}) {
        EXPECT_THAT(ModelVerifier::badFiles(ModelCatalog::files(pack), store.digests, cache, count), IsEmpty());
    }
    EXPECT_EQ(opened, 0);
    // The files of qwen3-embedding-0.6b were never written here, so a pack without pins passes
    // even when it isn't on disk.
    EXPECT_THAT(ModelVerifier::verify(store, {"qwen35-4b-q4", "qwen3-embedding-0.6b", "unknown"}), IsEmpty());
}

TEST_F(VerifierTest, ACacheWithAnythingButTextsStartsOver) {
    // The number 12 spoils the whole cache, not just its own entry: "stale.gguf" is a proper text
    // and still goes, which leaves one entry after the check.
    defaults->setValue(ModelVerifier::cacheKey, Json{{"Qwen3-Reranker-4B-Q8_0.gguf", 12}, {"stale.gguf", "x"}});
    EXPECT_THAT(ModelVerifier::verify(store, {"qwen3-reranker-4b"}), IsEmpty());
    EXPECT_EQ(cache().size(), 1u);
    EXPECT_TRUE(cache().contains("Qwen3-Reranker-4B-Q8_0.gguf"));
    // Entries of files no check looks at stay.
    defaults->setValue(ModelVerifier::cacheKey, Json{{"stale.gguf", "x"}});
    EXPECT_THAT(ModelVerifier::verify(store, {"qwen3-reranker-4b"}), IsEmpty());
    // This time all entries were texts, so the stale one is kept beside the new one.
    EXPECT_EQ(cache().size(), 2u);
}

TEST_F(VerifierTest, AMissingFileEndsTheCheckAndKeepsWhatWasProved) {
    // The missing file belongs to the second of the three packs, so the check has one pack behind
    // it and one ahead when it stops.
    std::filesystem::remove(folder / "mtp-Qwen3.5-122B-A10B-Q4_K_M.gguf");
    EXPECT_EQ(storeError([&] {
                  ModelVerifier::verify(store, {"qwen3-reranker-4b", "qwen35-122b-mtp", "embeddinggemma-2"});
              }),
              "A file of the Faster answers model isn't on this computer.");
    // The first pack's proof is stored although the call ends in an exception, so it needn't be
    // read again.
    EXPECT_THAT(cache(), ::testing::Contains(::testing::Key("Qwen3-Reranker-4B-Q8_0.gguf")));
    // The third pack was not reached, since the check stops at the first missing file.
    EXPECT_FALSE(cache().contains("embeddinggemma-2-BF16.gguf"));
}

TEST(ModelVerifier, DigestsAndStampsOfOpenFiles) {
    const TempFolder folder;
    const struct {
        std::string bytes;
        std::string digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    };
    for (const auto& [bytes, digest] : cases) {
        writeFile(folder / "file", bytes);
        const UniqueFd file(::open((folder / "file").c_str(), O_RDONLY | O_CLOEXEC));
        // Position 2 lies past the end of the empty file, which lseek allows. For "abc", reading
        // from there would hash only "c".
        ASSERT_EQ(::lseek(file.get(), 2, SEEK_SET), 2); // the digest starts at the beginning wherever the handle is
        EXPECT_EQ(ModelVerifier::sha256(file.get()), digest);
    }
    // Sizes across the read size, so pieces join correctly.
    const std::string big = testing::randomBytes(ModelVerifier::readSize * 2 + 3, 7);
    writeFile(folder / "big", big);
    const UniqueFd file(::open((folder / "big").c_str(), O_RDONLY | O_CLOEXEC));
    // Two full reads and a rest of 3 bytes must give the same digest as one pass over the whole
    // text.
    EXPECT_EQ(ModelVerifier::sha256(file.get()), testing::sha256Of(big));
    // Each byte takes two digits; without the leading zeros this would come out as "0fa0ff".
    EXPECT_EQ(ModelVerifier::hex(std::vector<unsigned char>{0x00, 0x0f, 0xa0, 0xff}), "000fa0ff");
    // No open file has the descriptor -1, so both calls fail, each with its own error type:
    // ModelStoreError for the stamp, FileSystemError for the digest.
    EXPECT_EQ(storeError([] { ModelVerifier::fileStamp(-1); }), "Can't read a model file's details.");
    EXPECT_THROW(ModelVerifier::sha256(-1), FileSystemError);
}

} // namespace
} // namespace qor
