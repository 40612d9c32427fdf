// Where model files live, which packs are here, opening them and removing them.
#include "QorInference/tests/ModelTestSupport.h"

#include "QorInference/ModelCatalog.h"

#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

namespace qor {
namespace {

using ::testing::ElementsAre;
using testing::EnvironmentVariable;
using ::testing::IsEmpty;
using testing::putPack;
using testing::storeError;
using testing::storeIn;
using testing::TempFolder;
using testing::writeFile;

TEST(ModelFiles, FolderIsUnderTheUsersDataFolder) {
    // QOR_TEST_MODELS overrides the user's folder, as the end of this test shows, so a value from
    // the surrounding environment has to be out of the way first.
    const EnvironmentVariable noTestModels("QOR_TEST_MODELS", nullptr);
    {
        const EnvironmentVariable data("XDG_DATA_HOME", "/srv/data");
        EXPECT_EQ(ModelFiles::directory(), "/srv/data/Quorrel/Models");
    }
    {
        // A relative XDG_DATA_HOME is ignored, not resolved against the working directory; the
        // folder then comes from HOME and .local/share.
        const EnvironmentVariable relative("XDG_DATA_HOME", "relative/data");
        const EnvironmentVariable home("HOME", "/home/someone");
        EXPECT_EQ(ModelFiles::directory(), "/home/someone/.local/share/Quorrel/Models");
    }
    // The named folder is used as it stands, without Quorrel/Models added to it.
    const EnvironmentVariable testModels("QOR_TEST_MODELS", "/build/test-models");
    EXPECT_EQ(ModelFiles::directory(), "/build/test-models");
}

TEST(ModelFiles, PinnedDigestsAreWholeLowerCaseDigestsOfCatalogFiles) {
    // A set, because packs may share a file and so list the same name twice.
    std::set<std::string> catalogFiles;
    for (const auto& [pack, files] : ModelCatalog::packFiles()) catalogFiles.insert(files.begin(), files.end());
    for (const auto& [name, digest] : ModelFiles::digests()) {
        // Digests are looked up by file name, so an entry whose name is in no pack would check
        // nothing.
        EXPECT_TRUE(catalogFiles.contains(name)) << name;
        EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos) << name;
        // 64 hexadecimal digits are the 32 bytes of a SHA-256 digest. An upper-case or shortened
        // digest would not equal one written out in full in lower case.
        EXPECT_EQ(digest.size(), 64u) << name;
    }
}

TEST(ModelsAddress, OnlyAnHTTPAddressCounts) {
    for (const char* setting : {"", "not a url", "models", "ftp://example.com/models/", "file:///srv/models"}) {
        EXPECT_EQ(DirectDownload::modelsURL(setting), std::nullopt) << setting;
    }
    EXPECT_TRUE(DirectDownload::modelsURL("https://models.example.com/quorrel/"));
    EXPECT_TRUE(DirectDownload::modelsURL("http://127.0.0.1:8080/models"));
    const TempFolder folder;
    ModelStore store = storeIn(folder.path());
    store.modelsURL = DirectDownload::modelsURL("https://models.example.com/v1?key=1");
    ASSERT_TRUE(store.usesDirectDownload());
    // The file name goes at the end of the path and before the query, so a key given in the
    // address stays in force for each file.
    EXPECT_EQ(DirectDownload(store).fileURL("Qwen3.5-4B-Q4_K_M.gguf"),
              "https://models.example.com/v1/Qwen3.5-4B-Q4_K_M.gguf?key=1");
    store.modelsURL = "https://models.example.com/v1/";
    // The slash at the end of the address is not doubled. The space becomes %20 and the plus %2b,
    // while ü is two bytes in UTF-8 and becomes %c3%bc; letters and the dot stay.
    EXPECT_EQ(DirectDownload(store).fileURL("a b+ü.gguf"), "https://models.example.com/v1/a%20b%2b%c3%bc.gguf");
}

TEST(ModelStore, PacksArePresentWhenAllTheirFilesAreInTheFolder) {
    const TempFolder folder;
    putPack(folder.path(), "qwen35-122b-q4");
    // A .part file is an unfinished download and must not make its pack count as present.
    writeFile(folder / "Qwen3-Reranker-4B-Q8_0.gguf.part", "half");
    writeFile(folder / ModelCatalog::files("qwen35-9b-q8").front(), "one of two");
    const std::vector<std::string> packs{"qwen35-9b-q8", "qwen35-122b-q4", "qwen3-reranker-4b", "no-such-pack"};
    ModelStore store = storeIn(folder.path());
    // Unsigned asset-pack route, signed asset-pack route, direct route: the folder decides.
    for (const auto& team : {std::optional<std::string>(), std::optional<std::string>("TEAM123")}) {
        store.teamIdentifier = team;
        // The result keeps the order of the question, and a pack the catalog doesn't know counts
        // as missing. The pack with only one of its two files is missing as a whole.
        EXPECT_THAT(store.missingPacks(packs), ElementsAre("qwen35-9b-q8", "qwen3-reranker-4b", "no-such-pack"));
    }
    store.modelsURL = "http://127.0.0.1:9/";
    EXPECT_THAT(store.missingPacks(packs), ElementsAre("qwen35-9b-q8", "qwen3-reranker-4b", "no-such-pack"));
    EXPECT_THAT(store.missingPacks({}), IsEmpty());
}

TEST(ModelStore, OpensFilesInOrderOrSaysWhichIsNotHere) {
    const TempFolder folder;
    putPack(folder.path(), "qwen35-122b-q4");
    const ModelStore store = storeIn(folder.path());
    const auto names = ModelCatalog::files("qwen35-122b-q4");
    const auto handles = store.fileHandles(names, "qwen35-122b-q4");
    ASSERT_EQ(handles.size(), names.size());
    char first[64] = {};
    // Reading one byte less than the array holds leaves its last zero in place, so the text made
    // from it below has an end.
    ASSERT_GT(::pread(handles[1].get(), first, sizeof first - 1, 0), 0);
    // putPack gives each file a text with its own name, so this would show handles returned in the
    // wrong order.
    EXPECT_EQ(std::string(first), "weights of " + names[1]);
    // The first file is here, so the error must come from the second. The sentence names the model
    // by the job of the pack passed in, not by file name.
    EXPECT_EQ(storeError([&] {
                  store.fileHandles({names[0], "Qwen3.5-4B-Q4_K_M.gguf"}, "qwen35-4b-q4");
              }),
              "A file of the Page reader model isn't on this computer.");
}

TEST(ModelStore, AssetPackRouteNeedsASignedBuildAndHasNoPacksHere) {
    const TempFolder folder;
    putPack(folder.path(), "embeddinggemma-2");
    ModelStore store = storeIn(folder.path());
    const std::vector<std::string> packs{"embeddinggemma-2"};
    const auto noProgress = [](double) { FAIL() << "no progress expected"; };
    // The signature is checked before the list is looked at, so even an empty request is refused
    // without a team identifier.
    for (const auto& none : {std::vector<std::string>(), packs}) {
        EXPECT_EQ(storeError([&] { store.downloadSize(none); }), "Model downloads need a signed build.");
        EXPECT_EQ(storeError([&] { store.ensure(none, noProgress); }), "Model downloads need a signed build.");
        EXPECT_EQ(storeError([&] { store.remove(none); }), "Model downloads need a signed build.");
    }
    store.teamIdentifier = "TEAM123";
    // With a team identifier, an empty request succeeds and does nothing; only a request that
    // names a pack fails below.
    EXPECT_EQ(store.downloadSize({}), 0);
    store.ensure({}, noProgress);
    store.remove({});
    EXPECT_EQ(storeError([&] { store.downloadSize(packs); }), "Model packs aren't available on this computer.");
    EXPECT_EQ(storeError([&] { store.ensure(packs, noProgress); }), "Model packs aren't available on this computer.");
    EXPECT_EQ(storeError([&] { store.remove(packs); }), "Model packs aren't available on this computer.");
    // The pack's files were put here directly. Presence goes by the folder, and the refused
    // remove() above left them alone.
    EXPECT_TRUE(store.isPresent("embeddinggemma-2"));
}

TEST(ModelStore, RemovingAPackDeletesItsFilesAndPartFilesEvenShared) {
    const TempFolder folder;
    putPack(folder.path(), "qwen35-9b-q4");
    // Both packs list the same projector file, so the folder holds it once for the two.
    putPack(folder.path(), "qwen35-9b-q8");
    writeFile(folder / "Qwen3.5-9B-Q8_0.gguf.part", "partial");
    ModelStore store = storeIn(folder.path());
    store.modelsURL = "http://127.0.0.1:9/";
    store.remove({"qwen35-9b-q8"});
    EXPECT_FALSE(std::filesystem::exists(folder / "Qwen3.5-9B-Q8_0.gguf"));
    EXPECT_FALSE(std::filesystem::exists(folder / "Qwen3.5-9B-Q8_0.gguf.part"));
    EXPECT_FALSE(std::filesystem::exists(folder / "mmproj-qwen35-9b-F16.gguf"));
    EXPECT_TRUE(std::filesystem::exists(folder / "Qwen3.5-9B-Q4_K_M.gguf"));
    // Removing one pack took the shared projector with it. The other pack still has its weights
    // but is incomplete, so it has to be fetched again.
    EXPECT_THAT(store.missingPacks({"qwen35-9b-q4", "qwen35-9b-q8"}), ElementsAre("qwen35-9b-q4", "qwen35-9b-q8"));
    // Files that are already gone and packs the catalog doesn't know are passed over without an
    // error.
    store.remove({"qwen35-9b-q8", "no-such-pack"});
    store.remove({});
}

TEST(ModelStore, FreeSpaceIsThatOfTheFoldersDisk) {
    const TempFolder folder;
    // None of these folders exists, so the store has to find the disk through a parent that does.
    // The question is asked before the first download creates the folder.
    const ModelStore store = storeIn(folder / "not" / "made" / "yet");
    const std::int64_t free = store.availableCapacity();
    EXPECT_GT(free, 0);
    const auto space = std::filesystem::space(folder.path());
    // The two figures are taken at different moments while other programs may write to the disk,
    // hence the leeway of 64 MiB.
    EXPECT_NEAR(static_cast<double>(free), static_cast<double>(space.available), 64.0 * 1024 * 1024);
}

} // namespace
} // namespace qor
