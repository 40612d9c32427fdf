// The memory tier of a computer, the AI mode in force on it and the model set that mode runs.
#include "QorInference/AIMode.h"
#include "QorInference/ModelFiles.h"
#include "QorInference/tests/ModelTestSupport.h"
#include "QorInference/ModelCatalog.h"
#include "QorInference/UserDefaults.h"

#include <services/MessageCoding.h>

#include <gtest/gtest.h>

namespace qor {
namespace {

constexpr std::uint64_t GiB = 1ull << 30;

// A tier begins exactly at its threshold, so each case pairs a threshold with the byte below it or
// a value beyond. The figures written out in bytes are 40 GiB (42,949,672,960) and 96 GiB
// (103,079,215,104).
TEST(MemoryTier, BudgetsFallIntoTiersAtTheirThresholds) {
    const struct {
        std::uint64_t bytes;
        MemoryTier tier;
    } cases[] = {
        {0, MemoryTier::lite},
        {10 * GiB - 1, MemoryTier::lite},
        {10 * GiB, MemoryTier::standard},
        {15 * GiB - 1, MemoryTier::standard},
        {15 * GiB, MemoryTier::plus},
        {42'949'672'959, MemoryTier::plus},
        {42'949'672'960, MemoryTier::pro},
        {96 * GiB - 1, MemoryTier::pro},
        {103'079'215'104, MemoryTier::max},
        {UINT64_MAX, MemoryTier::max},
    };
    for (const auto& [bytes, tier] : cases) EXPECT_EQ(MemoryTiers::forBudget(bytes), tier) << bytes;
    std::vector<int> minimums;
    // Relies on allCases running from the smallest tier to the largest, and so pins that order
    // too.
    for (const auto tier : MemoryTiers::allCases) minimums.push_back(MemoryTiers::minimumBudgetGiB(tier));
    EXPECT_EQ(minimums, (std::vector<int>{0, 10, 15, 40, 96}));
}

TEST(MemoryTier, RawValuesReadBackAndNothingElseDoes) {
    for (const auto tier : MemoryTiers::allCases) EXPECT_EQ(memoryTier(rawValue(tier)), tier);
    // Only the exact text counts: another case or a trailing space gives no tier instead of the
    // nearest match.
    for (const char* text : {"", "Max", "max ", "huge"}) EXPECT_FALSE(memoryTier(text)) << text;
}

TEST(MemoryProfile, SupportNeedsBothPhysicalMemoryAndBudget) {
    const std::uint64_t physical = MemoryProfile::minimumPhysicalBytes;
    // The extra parentheses are needed because the preprocessor would take the comma inside the
    // braces as the start of a second macro argument.
    EXPECT_TRUE((MemoryProfile{physical, 40 * GiB}.isSupported()));
    // Each of these two cases misses one limit by a single byte while the other is met, so neither
    // figure can make up for the other.
    EXPECT_FALSE((MemoryProfile{physical - 1, 400 * GiB}.isSupported()));
    EXPECT_FALSE((MemoryProfile{physical, 40 * GiB - 1}.isSupported()));
    // A budget of zero is a valid profile: it falls into the lowest tier and is unsupported,
    // however much physical memory there is.
    const MemoryProfile noBudget{1024 * GiB, 0};
    EXPECT_EQ(noBudget.tier(), MemoryTier::lite);
    EXPECT_FALSE(noBudget.isSupported());
}

TEST(MemoryProfile, ThisComputersBudgetIsThreeQuartersOfItsMemory) {
    const MemoryProfile profile = MemoryProfile::current();
    ASSERT_GT(profile.physicalBytes, 0u);
    // Dividing first can't overflow, but it rounds down before the multiplication, so the order
    // must match the code's. With 10 bytes, 10 / 4 * 3 is 6, while 10 * 3 / 4 would be 7.
    EXPECT_EQ(profile.gpuBudgetBytes, profile.physicalBytes / 4 * 3);
    EXPECT_EQ(MemoryTiers::current(), profile.tier());
}

TEST(MemoryProfile, JsonHasExactlyItsTwoFields) {
    // 64 GiB of memory and its three quarters, 48 GiB. Both are beyond 32 bits, so a narrower
    // number on the way would show.
    const MemoryProfile profile{68'719'476'736, 51'539'607'552};
    const Json json = toJson(profile);
    // Comparing the whole text pins the names and order of the fields and rules out an additional
    // one.
    EXPECT_EQ(json.dump(), R"({"physicalBytes":68719476736,"gpuBudgetBytes":51539607552})");
    EXPECT_EQ(MessageCoding::decode<MemoryProfile>(MessageCoding::encode(profile)), profile);
    // The fields are unsigned, so -1 has to be refused; converted silently, it would become an
    // enormous amount of memory.
    EXPECT_THROW(MessageCoding::decode<MemoryProfile>(R"({"physicalBytes":-1,"gpuBudgetBytes":0})"), DecodingError);
}

TEST(AIMode, StoredTextsGiveTheModeTheTierAllows) {
    // Precise is in force only on the max tier. There, a missing, unknown or differently
    // capitalised text falls back to precise; on the lower tiers listed, even a stored "precise"
    // gives fast.
    const struct {
        std::optional<std::string> stored;
        MemoryTier tier;
        AIMode mode;
    } cases[] = {
        {std::nullopt, MemoryTier::max, AIMode::precise}, {"fast", MemoryTier::max, AIMode::fast},
        {"precise", MemoryTier::max, AIMode::precise},    {"turbo", MemoryTier::max, AIMode::precise},
        {"Fast", MemoryTier::max, AIMode::precise},       {std::nullopt, MemoryTier::pro, AIMode::fast},
        {"precise", MemoryTier::pro, AIMode::fast},       {"turbo", MemoryTier::standard, AIMode::fast},
        {"fast", MemoryTier::lite, AIMode::fast},
    };
    for (const auto& [stored, tier, mode] : cases) {
        EXPECT_EQ(AIModes::parse(stored, tier), mode) << stored.value_or("(none)") << " on " << rawValue(tier);
    }
    EXPECT_EQ(AIModes::offered(MemoryTier::max), (std::vector{AIMode::fast, AIMode::precise}));
    for (const auto tier : {MemoryTier::lite, MemoryTier::standard, MemoryTier::plus, MemoryTier::pro}) {
        EXPECT_EQ(AIModes::offered(tier), std::vector{AIMode::fast});
    }
    // The mode alone picks the row of models: fast runs the pro set even on a computer of the max
    // tier.
    EXPECT_EQ(AIModes::modelTier(AIMode::fast), MemoryTier::pro);
    EXPECT_EQ(AIModes::modelTier(AIMode::precise), MemoryTier::max);
}

// The mode is read afresh on every call, so a newly stored choice counts at once.
TEST(AIMode, CurrentModeFollowsTheStoredChoice) {
    auto defaults = std::make_shared<MemoryDefaults>();
    // The standard defaults are shared by the whole process. An empty store in memory keeps the
    // choice of whoever runs the tests out of the result.
    UserDefaults::setStandard(defaults);
    // The expected mode without a stored choice depends on the memory of the computer that runs
    // the test.
    const bool largest = MemoryTiers::current() == MemoryTier::max;
    EXPECT_EQ(AIModes::current(), largest ? AIMode::precise : AIMode::fast);
    defaults->setValue(AIModes::storageKey, "fast");
    EXPECT_EQ(AIModes::current(), AIMode::fast);
    // The tier in force follows the mode and not the memory, so this holds on a small computer as
    // well.
    EXPECT_EQ(ModelCatalog::tierInForce(), MemoryTier::pro);
    // A number is not a text, so it counts as no choice at all and the default for this computer
    // returns.
    defaults->setValue(AIModes::storageKey, 7);
    EXPECT_EQ(AIModes::current(), largest ? AIMode::precise : AIMode::fast);
    EXPECT_EQ(ModelCatalog::tierInForce(), largest ? MemoryTier::max : MemoryTier::pro);
    // Puts in a fresh empty store, so that the value stored here doesn't reach later tests in the
    // same process.
    UserDefaults::setStandard(std::make_shared<MemoryDefaults>());
}

TEST(ModelCatalog, RowsNameTheirPacksInOrder) {
    // The order is language model, embedder, reranker, draft model. A row without one of the
    // optional packs leaves it out, as the lite row does with the reranker and the draft, and no
    // empty name takes its place.
    EXPECT_EQ(ModelCatalog::row(MemoryTier::max).allPacks(),
              (std::vector<std::string>{"qwen35-122b-q4", "embeddinggemma-2", "qwen3-reranker-4b", "qwen35-122b-mtp"}));
    EXPECT_EQ(ModelCatalog::row(MemoryTier::pro).allPacks(),
              (std::vector<std::string>{"gemma4-26b-q8", "embeddinggemma-2", "qwen3-reranker-600m"}));
    EXPECT_EQ(ModelCatalog::row(MemoryTier::lite).allPacks(),
              (std::vector<std::string>{"qwen35-4b-q4", "qwen3-embedding-0.6b"}));
    for (const auto tier : MemoryTiers::allCases) {
        const TierModels row = ModelCatalog::row(tier);
        EXPECT_EQ(row.callTimeout, std::chrono::seconds(900));
        EXPECT_TRUE(row.classifierFiles().empty());
        EXPECT_EQ(row.isMaxLLM(), tier == MemoryTier::max);
        // Guards against a row that names a pack missing from the file table, which would
        // otherwise give an empty list without an error.
        for (const auto& pack : row.allPacks()) EXPECT_FALSE(ModelCatalog::files(pack).empty()) << pack;
    }
}

TEST(ModelCatalog, FilesOfASetComeFromItsPacks) {
    const TierModels max = ModelCatalog::row(MemoryTier::max);
    // The two parts of the split model must come in this order. The projector belongs to the same
    // pack but is kept out of this list and asked for separately.
    EXPECT_EQ(max.llmFiles(), (std::vector<std::string>{"Qwen3.5-122B-A10B-Q4_K_M-00001-of-00002.gguf",
                                                        "Qwen3.5-122B-A10B-Q4_K_M-00002-of-00002.gguf"}));
    EXPECT_EQ(max.projectorFile(), "mmproj-Qwen3.5-122B-A10B-BF16.gguf");
    EXPECT_EQ(max.embedderFile(), "embeddinggemma-2-BF16.gguf");
    EXPECT_EQ(max.rerankerFile(), "Qwen3-Reranker-4B-Q8_0.gguf");
    EXPECT_EQ(max.draftFile(), "mtp-Qwen3.5-122B-A10B-Q4_K_M.gguf");
    EXPECT_EQ(ModelCatalog::row(MemoryTier::lite).rerankerFile(), std::nullopt);

    // A copy of the max row with names the catalog doesn't know. The required single files come
    // back as empty text, the optional draft as std::nullopt, and none of the lookups throws.
    TierModels unknown = max;
    unknown.llmPack = "no-such-pack";
    unknown.embedderPack = "";
    unknown.draftPack = "no-such-pack";
    EXPECT_TRUE(unknown.llmFiles().empty());
    EXPECT_EQ(unknown.projectorFile(), "");
    EXPECT_EQ(unknown.embedderFile(), "");
    EXPECT_EQ(unknown.draftFile(), std::nullopt);
    EXPECT_FALSE(unknown.isMaxLLM());
}

TEST(ModelCatalog, PackTablesHoldTheSameTwentyPacks) {
    ASSERT_EQ(ModelCatalog::packFiles().size(), 20u);
    ASSERT_EQ(ModelCatalog::packTable().size(), 20u);
    // With equal sizes, checking one direction is enough: if each of the 20 names in the first
    // table is in the second, the second has no room for another.
    for (const auto& [pack, files] : ModelCatalog::packFiles())
        EXPECT_TRUE(ModelCatalog::packTable().contains(pack)) << pack;
    EXPECT_EQ(ModelCatalog::packTable().at("qwen35-122b-mtp"), "Faster answers");
    // The 9B packs differ in their weights but end with the same projector file, so either pack
    // depends on a file that the other also lists.
    EXPECT_EQ(ModelCatalog::files("qwen35-9b-q4").back(), ModelCatalog::files("qwen35-9b-q8").back());
    EXPECT_TRUE(ModelCatalog::files("unknown").empty());
}

TEST(ModelCatalog, EmbedderPrefixesFollowTheEmbedder) {
    const TierModels pro = ModelCatalog::row(MemoryTier::pro);
    EXPECT_EQ(pro.queryPrefix(), "task: search result | query: ");
    // The length pins the space at the end, which is easily lost in an edit: the text is 28
    // characters without it and 29 with it.
    EXPECT_EQ(pro.queryPrefix().size(), 29u);
    EXPECT_EQ(pro.documentPrefix().size(), 20u);
    // This row's embedder takes an instruction before a query but nothing before a document, so
    // the two prefixes can't be derived from each other.
    const TierModels plus = ModelCatalog::row(MemoryTier::plus);
    EXPECT_EQ(plus.queryPrefix().size(), 81u);
    EXPECT_TRUE(plus.queryPrefix().ends_with("answer it\nQuery: "));
    EXPECT_EQ(plus.documentPrefix(), "");
    TierModels small = ModelCatalog::smallSet();
    // Changing only the embedder's pack changes both prefixes: they go with the embedder, not with
    // the tier or the rest of the set.
    small.embedderPack = "e5-small-v2";
    EXPECT_EQ(small.queryPrefix(), "query: ");
    EXPECT_EQ(small.documentPrefix(), "passage: ");
}

TEST(ModelCatalog, TheSmallSetIsInForceWhereItsFolderIsNamed) {
    const auto inForce = [] { return ModelCatalog::inForce(); };
    {
        const testing::EnvironmentVariable none("QOR_SMALL_MODELS", nullptr);
        EXPECT_FALSE(ModelCatalog::smallSetInForce());
        EXPECT_EQ(inForce(), ModelCatalog::row(ModelCatalog::tierInForce()));
        EXPECT_EQ(ModelCatalog::forMode(AIMode::fast), ModelCatalog::row(MemoryTier::pro));
    }
    {
        // A variable that is set but empty counts as not set.
        const testing::EnvironmentVariable empty("QOR_SMALL_MODELS", "");
        EXPECT_FALSE(ModelCatalog::smallSetInForce());
    }
    const testing::EnvironmentVariable small("QOR_SMALL_MODELS", "/cache/small-models");
    // With both variables set, the folder of the small models wins over the one of the test
    // models, as the directory below shows.
    const testing::EnvironmentVariable testModels("QOR_TEST_MODELS", "/build/test-models");
    const TierModels set = inForce();
    EXPECT_EQ(set, ModelCatalog::smallSet());
    // The small set replaces the row whatever the mode, so even precise gives it here.
    EXPECT_EQ(ModelCatalog::forMode(AIMode::precise), set);
    EXPECT_EQ(ModelFiles::directory(), "/cache/small-models");
    // Every pack of the set has its files and the job the settings show.
    for (const auto& pack : set.allPacks()) {
        EXPECT_FALSE(ModelCatalog::files(pack).empty()) << pack;
        EXPECT_TRUE(ModelCatalog::packTable().contains(pack)) << pack;
    }
    EXPECT_EQ(set.llmFiles(), std::vector<std::string>{"SmolVLM-256M-Instruct-Q8_0.gguf"});
    EXPECT_EQ(set.projectorFile(), "mmproj-SmolVLM-256M-Instruct-F16.gguf");
    EXPECT_EQ(set.queryPrefix(), "");
    EXPECT_EQ(set.documentPrefix(), "");
    // Past its trained context the page reader's positions mean nothing.
    EXPECT_EQ(set.loadRequest(ModelRole::llm).contextLength, 8192);
}

TEST(ModelCatalog, LoadSettingsPerRole) {
    const TierModels max = ModelCatalog::row(MemoryTier::max);
    const TierModels pro = ModelCatalog::row(MemoryTier::pro);
    // Puts the numbers of a request into one vector, so that one comparison covers them and a
    // failure prints them together: context, slots, batch, micro batch and draft tokens.
    const auto fields = [](const LoadRequest& r) {
        return std::vector<std::int64_t>{r.contextLength, r.slots, r.batchSize, r.microBatchSize, r.draftTokens};
    };
    // Max differs from pro in two numbers: twice the context, 65536 against 32768, and 4 draft
    // tokens against 0, as the pro row has no draft model.
    EXPECT_EQ(fields(max.loadRequest(ModelRole::llm)), (std::vector<std::int64_t>{65536, 5, 2048, 2048, 4}));
    EXPECT_EQ(fields(pro.loadRequest(ModelRole::llm)), (std::vector<std::int64_t>{32768, 5, 2048, 2048, 0}));
    // The projector and the draft get the same general settings, with 4 slots and a micro batch of
    // 512, not the 5 slots and 2048 of the language model.
    EXPECT_EQ(fields(pro.loadRequest(ModelRole::projector)), (std::vector<std::int64_t>{32768, 4, 2048, 512, 0}));
    EXPECT_EQ(fields(max.loadRequest(ModelRole::draft)), (std::vector<std::int64_t>{32768, 4, 2048, 512, 0}));
    // These three roles share a short context of 4096 with 16 slots, so only the role tells their
    // requests apart and it has to be checked as well.
    for (const auto role : {ModelRole::embedder, ModelRole::reranker, ModelRole::classifier}) {
        EXPECT_EQ(pro.loadRequest(role).role, role);
        EXPECT_EQ(fields(pro.loadRequest(role)), (std::vector<std::int64_t>{4096, 16, 2048, 512, 0}));
    }
}

} // namespace
} // namespace qor
