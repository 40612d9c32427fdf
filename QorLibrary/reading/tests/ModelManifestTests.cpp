// The prompt version and the model manifest, and the "models" custody event at the first document
// saved after either changed.
#include "custody/Custody.h"
#include "reading/ModelManifest.h"
#include "testing/StorageTestSupport.h"

#include <QorInference/ModelCatalog.h>
#include <QorInference/ModelFiles.h>

#include <gtest/gtest.h>

namespace qor {
namespace {

// Checks that the digests naming the prompts and the model set change with what goes into them,
// and that saving a document records a "models" event just when the manifest differs from the one
// recorded last. The prompt version is itself a field of each manifest, next to the tier and the
// file digests. This helper also accepts an empty string, so the tests check the length as well.
bool isLowerHex(const std::string& text) { return text.find_first_not_of("0123456789abcdef") == std::string::npos; }

TEST(PromptVersion, EveryCharacterOfEveryTextCounts) {
    const std::string& version = PromptVersion::current();
    EXPECT_EQ(version.size(), 12u);
    EXPECT_TRUE(isLowerHex(version));
    // The count is fixed here, so adding or removing a prompt text means changing this number too.
    ASSERT_EQ(PromptVersion::texts().size(), 15u);
    EXPECT_EQ(PromptVersion::of(PromptVersion::texts()), version);
    for (std::size_t i = 0; i < PromptVersion::texts().size(); ++i) {
        auto changed = PromptVersion::texts();
        // Calling back() on an empty string is undefined, so the test stops here first.
        ASSERT_FALSE(changed[i].empty()) << i;
        // A text that already ends in 'x' gets 'y', so the changed text differs in every case.
        changed[i].back() = changed[i].back() == 'x' ? 'y' : 'x';
        EXPECT_NE(PromptVersion::of(changed), version) << i;
    }
    // The joint between two texts is part of what is digested.
    EXPECT_NE(PromptVersion::of({"ab", "c"}), PromptVersion::of({"a", "bc"}));
}

TEST(ModelManifestTest, ListsTheSetsFilesWithTheirPins) {
    const TierModels lite = ModelCatalog::row(MemoryTier::lite);
    const ModelManifest manifest = ModelManifest::of(lite);
    EXPECT_EQ(manifest.fields.at("tier"), "lite");
    EXPECT_EQ(manifest.fields.at("prompts"), PromptVersion::current());
    std::size_t files = 0;
    for (const auto& pack : lite.allPacks()) files += ModelCatalog::files(pack).size();
    // The two extra fields are "tier" and "prompts".
    EXPECT_EQ(manifest.fields.size(), files + 2);
    for (const auto& [name, digest] : manifest.fields) {
        if (name == "tier" || name == "prompts") continue;
        EXPECT_TRUE(digest == "unpinned" || (digest.size() == 64 && isLowerHex(digest))) << name;
    }
    EXPECT_EQ(manifest.id.size(), 16u);
    EXPECT_EQ(ModelManifest::of(lite), manifest);

    // The tier argument wins over a "tier" among the given fields: "x" becomes "max". With the
    // file and the added "prompts" that makes three fields.
    const ModelManifest unpinned = ModelManifest::of({{"a/b.gguf", "unpinned"}, {"tier", "x"}}, "max");
    EXPECT_EQ(unpinned.fields.at("tier"), "max");
    EXPECT_EQ(unpinned.fields.size(), 3u);
    // The file is the same, so the differing tier has to show in the id.
    EXPECT_NE(unpinned.id, ModelManifest::of({{"a/b.gguf", "unpinned"}}, "pro").id);
}

class ManifestCustody : public test::LibraryFolder {};

TEST_F(ManifestCustody, OneModelsEventPerChange) {
    const auto store = openStore();
    LibraryDatabase& database = store->database();
    const ModelManifest first = ModelManifest::of({{"model.gguf", "unpinned"}}, "lite");
    const ModelManifest second = ModelManifest::of({{"model.gguf", "unpinned"}}, "pro");
    const auto saveDocument = [&](const ModelManifest& manifest) {
        // The check and the append share one transaction, so the next save compares with what this
        // one recorded. An empty result means nothing was appended.
        return database.transaction([&](const SQLConnection& c) {
            auto event = manifest.custodyEvent(c);
            if (event) appendCustodyEvents({*event}, c);
            return event;
        });
    };
    const auto appended = saveDocument(first);
    ASSERT_TRUE(appended);
    EXPECT_EQ(appended->type, "models");
    // The event describes the model set, so it carries no document ID.
    EXPECT_FALSE(appended->documentID);
    EXPECT_EQ(appended->data.at("manifest"), first.id);
    EXPECT_EQ(appended->data.at("tier"), "lite");
    EXPECT_FALSE(saveDocument(first));
    EXPECT_TRUE(saveDocument(second));
    // Going back to the first manifest counts as a change, because the last recorded one is the
    // second. Four saves therefore leave three events.
    EXPECT_TRUE(saveDocument(first));
    EXPECT_EQ(test::scalar(database, "SELECT COUNT(*) FROM custody_events WHERE type = 'models'"), 3);
}

} // namespace
} // namespace qor
