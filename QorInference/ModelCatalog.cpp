/*
 * Maps a memory tier or an AI mode to a set of model packs, and each pack to its files. A row
 * holds pack keys, and its methods look those keys up in the file table or compare them to pick
 * the embedder's prefixes, similarity line and window. A row also supplies the sizes for loading
 * the language model, while the other roles use fixed ones. When a small-set folder is found, the
 * small set replaces the tier's row. The order of files within a pack carries meaning, so the file
 * table and the methods that split it must change together.
 */
#include "QorInference/ModelCatalog.h"

#include "QorInference/AIMode.h"
#include "QorInference/ModelFiles.h"

#include <algorithm>

namespace qor {

namespace {

using namespace std::chrono_literals;

constexpr auto kCallTimeout = 900s;

// Loads of the image projector and the draft model; the pooling models get their own below.
constexpr std::int64_t kBatchSize = 2048;
constexpr std::int64_t kHelperContext = 32768;
constexpr std::int64_t kHelperSlots = 4;
// The pooling figures serve the embedder, the reranker and the classifier alike.
constexpr std::int64_t kPoolingContext = 4096;
constexpr std::int64_t kPoolingSlots = 16;
constexpr std::int64_t kSmallMicroBatch = 512;
// Requested for the language model only when the row names a draft pack; otherwise the request
// carries 0.
constexpr std::int64_t kDraftTokens = 4;

// No pack, an unknown key and a pack without files all give none, so callers cannot tell these
// apart.
std::optional<std::string> firstFile(const std::optional<std::string>& pack) {
    if (!pack) return std::nullopt;
    const auto& files = ModelCatalog::files(*pack);
    if (files.empty()) return std::nullopt;
    return files.front();
}

} // namespace

// The two required packs come first, then the optional ones that are set. The max row gives
// qwen35-122b-q4, embeddinggemma-2, qwen3-reranker-4b and qwen35-122b-mtp, in that order.
std::vector<std::string> TierModels::allPacks() const {
    std::vector<std::string> packs{llmPack, embedderPack};
    for (const auto* pack : {&rerankerPack, &classifierPack, &draftPack}) {
        if (*pack) packs.push_back(**pack);
    }
    return packs;
}

// Everything but the last file, which is the projector. For qwen35-122b-q4, with three files, this
// gives the two numbered model parts. The empty check must come first, because end() - 1 needs at
// least one element.
std::vector<std::string> TierModels::llmFiles() const {
    const auto& files = ModelCatalog::files(llmPack);
    if (files.empty()) return {};
    return {files.begin(), files.end() - 1};
}

// Relies on the projector being listed last in a language model's pack; an unknown pack gives an
// empty name.
std::string TierModels::projectorFile() const {
    const auto& files = ModelCatalog::files(llmPack);
    return files.empty() ? std::string() : files.back();
}

std::string TierModels::embedderFile() const { return firstFile(embedderPack).value_or(""); }

std::optional<std::string> TierModels::rerankerFile() const { return firstFile(rerankerPack); }

std::optional<std::string> TierModels::draftFile() const { return firstFile(draftPack); }

// Unlike the other roles, the classifier gets its whole pack, in table order.
std::vector<std::string> TierModels::classifierFiles() const {
    if (!classifierPack) return {};
    return ModelCatalog::files(*classifierPack);
}

// Chosen by the start of the key, so one test covers a family: "minilm" matches both minilm-l6 and
// minilm-l12-multilingual. Of the catalog's search packs, the two qwen3-embedding ones reach the
// last return.
std::string TierModels::queryPrefix() const {
    if (embedderPack.starts_with("embeddinggemma")) return "task: search result | query: ";
    // Trained on plain sentence pairs: an instruction before the query only blurs it.
    if (embedderPack.starts_with("minilm")) return "";
    // Trained with these two marks, which tell a question from the passages that answer it.
    if (embedderPack.starts_with("e5-")) return "query: ";
    return "Instruct: Given a question, retrieve the document passages that answer it\nQuery: ";
}

// The counterpart of queryPrefix, and the two must stay matched for each embedder. Passages
// embedded under one prefix do not compare evenly with those embedded under another, so changing a
// text here affects vectors already stored.
std::string TierModels::documentPrefix() const {
    if (embedderPack.starts_with("embeddinggemma")) return "title: none | text: ";
    if (embedderPack.starts_with("e5-")) return "passage: ";
    return "";
}

std::optional<double> TierModels::farSimilarity() const {
    // Measured on the quality benchmark's library: the line that parts best the nearest passage of
    // questions the library holds nothing on from the nearest of those it holds. e5-small-v2 has
    // none: it puts every passage at 0.75-0.86 to every question, held or not.
    static const std::map<std::string, double> lines{
        {"minilm-l6", 0.33},
        {"minilm-l12-multilingual", 0.38},
    };
    // Looks for the exact key, not its start: a new pack of the minilm family would get the empty
    // query prefix but no line until it is added here.
    const auto found = lines.find(embedderPack);
    if (found == lines.end()) return std::nullopt;
    return found->second;
}

// None means that no window is set for this embedder, and loadRequest passes that on as it is.
std::optional<std::int64_t> TierModels::embedderWindow() const {
    // The sentence encoders' trained length, as their own configuration gives it ("max_seq_length"):
    // their model files allow 512 positions, which they were never trained to read.
    static const std::map<std::string, std::int64_t> windows{
        {"minilm-l6", 256},
        {"minilm-l12-multilingual", 128},
        {"e5-small-v2", 512},
    };
    const auto found = windows.find(embedderPack);
    if (found == windows.end()) return std::nullopt;
    return found->second;
}

// Tied to the key in the max row; a new language model there needs this comparison changed as
// well.
bool TierModels::isMaxLLM() const { return llmPack == "qwen35-122b-q4"; }

LoadRequest TierModels::loadRequest(ModelRole role) const {
    switch (role) {
    case ModelRole::llm:
        // Asks for one slot more than the row's count. The lite row gives a context of 8192, two
        // slots, a batch of 2048, a micro-batch of 512 and no draft tokens.
        return {role, contextLength, slots + 1, kBatchSize, microBatchSize, draftPack ? kDraftTokens : 0};
    // The projector and the draft model get the same fixed sizes whatever the row says.
    case ModelRole::projector:
    case ModelRole::draft:
        return {role, kHelperContext, kHelperSlots, kBatchSize, kSmallMicroBatch, 0};
    // The only role that carries a window: 128 for minilm-l12-multilingual, none for
    // embeddinggemma-2.
    case ModelRole::embedder:
        return {role, kPoolingContext, kPoolingSlots, kBatchSize, kSmallMicroBatch, 0, embedderWindow()};
    case ModelRole::reranker:
    case ModelRole::classifier:
        return {role, kPoolingContext, kPoolingSlots, kBatchSize, kSmallMicroBatch, 0};
    }
    return {};
}

namespace ModelCatalog {

// The values fill TierModels by position, so a member added in the middle of that type shifts
// every value after it in all these rows and in smallSet. Lite is the one tier without a reranker,
// and max the one with a further pack, qwen35-122b-mtp.
TierModels row(MemoryTier tier) {
    switch (tier) {
    case MemoryTier::lite:
        return {"Lite", "qwen35-4b-q4", "qwen3-embedding-0.6b", std::nullopt, 8192, 1,
                512,    std::nullopt,   std::nullopt,           kCallTimeout};
    case MemoryTier::standard:
        return {"Standard", "qwen35-9b-q4", "qwen3-embedding-0.6b", "qwen3-reranker-600m", 16384, 2,
                512,        std::nullopt,   std::nullopt,           kCallTimeout};
    case MemoryTier::plus:
        return {"Plus", "qwen35-9b-q8", "qwen3-embedding-4b", "qwen3-reranker-600m", 16384, 2,
                512,    std::nullopt,   std::nullopt,         kCallTimeout};
    case MemoryTier::pro:
        return {"Pro", "gemma4-26b-q8", "embeddinggemma-2", "qwen3-reranker-600m", 32768, 4,
                2048,  std::nullopt,    std::nullopt,       kCallTimeout};
    case MemoryTier::max:
        return {"Max", "qwen35-122b-q4", "embeddinggemma-2", "qwen3-reranker-4b", 65536, 4,
                2048,  std::nullopt,     "qwen35-122b-mtp",  kCallTimeout};
    }
    return {};
}

// Through its embedder's key this set gets a far line of 0.38, a window of 128 and no query or
// document prefix.
TierModels smallSet() {
    // The page reader's trained context is 8,192 tokens; past it its positions mean nothing. No
    // small reranker put more of the right documents among the first five than the multilingual
    // embedder's own order, so the set searches in that order and its far line judges the hits.
    return {"Small",      "smolvlm-256m", "minilm-l12-multilingual", std::nullopt, 8192, 2, 512, std::nullopt,
            std::nullopt, kCallTimeout};
}

TierModels smallTestSet() { return smallSet(); }

// Differs from the small set in the reranker alone, so allPacks grows from two packs to three.
TierModels smallSetWithReranker() {
    TierModels set = smallTestSet();
    set.rerankerPack = "msmarco-minilm-l6";
    return set;
}

bool smallSetInForce() { return ModelFiles::smallSetFolder().has_value(); }

// Goes by the current AI mode, not straight from the computer's memory tier. It does not look at
// the small set, so it still names a tier while inForce returns the small one.
MemoryTier tierInForce() { return AIModes::modelTier(AIModes::current()); }

TierModels inForce() { return smallSetInForce() ? smallSet() : row(tierInForce()); }

// Makes the same choice as inForce, for a given mode instead of the current one; the small set
// wins here too.
TierModels forMode(AIMode mode) { return smallSetInForce() ? smallSet() : row(AIModes::modelTier(mode)); }

// Keys must match those used in the rows and in the embedder lookups. In a language model's pack
// the model parts come first, in number order, and the projector last; for an embedder, reranker
// or draft pack only the first file is used. A file may belong to two packs, as
// mmproj-qwen35-9b-F16.gguf does.
const std::map<std::string, std::vector<std::string>>& packFiles() {
    static const std::map<std::string, std::vector<std::string>> table{
        {"qwen35-4b-q4", {"Qwen3.5-4B-Q4_K_M.gguf", "mmproj-qwen35-4b-F16.gguf"}},
        {"qwen35-9b-q4", {"Qwen3.5-9B-Q4_K_M.gguf", "mmproj-qwen35-9b-F16.gguf"}},
        {"qwen35-9b-q8", {"Qwen3.5-9B-Q8_0.gguf", "mmproj-qwen35-9b-F16.gguf"}},
        {"qwen38-27b-q8", {"Qwen3.8-27B-Q8_0.gguf", "mmproj-qwen38-27b-F16.gguf"}},
        {"gemma4-26b-q8", {"gemma-4-26B-A4B-it-Q8_0.gguf", "mmproj-gemma-4-26B-A4B-it-BF16.gguf"}},
        {"qwen35-122b-q4",
         {"Qwen3.5-122B-A10B-Q4_K_M-00001-of-00002.gguf", "Qwen3.5-122B-A10B-Q4_K_M-00002-of-00002.gguf",
          "mmproj-Qwen3.5-122B-A10B-BF16.gguf"}},
        {"qwen35-122b-mtp", {"mtp-Qwen3.5-122B-A10B-Q4_K_M.gguf"}},
        {"qwen3-embedding-0.6b", {"Qwen3-Embedding-0.6B-Q8_0.gguf"}},
        {"qwen3-embedding-4b", {"Qwen3-Embedding-4B-Q8_0.gguf"}},
        {"embeddinggemma-2", {"embeddinggemma-2-BF16.gguf"}},
        {"qwen3-reranker-600m", {"Qwen3-Reranker-0.6B-Q8_0.gguf"}},
        {"qwen3-reranker-4b", {"Qwen3-Reranker-4B-Q8_0.gguf"}},
        {"clef-flash-q4",
         {"clef-flash-Q4_K_M.gguf", "mmproj-clef-flash-F16.gguf", "clef-head.safetensors", "clef-schema.json"}},
        {"smolvlm-256m", {"SmolVLM-256M-Instruct-Q8_0.gguf", "mmproj-SmolVLM-256M-Instruct-F16.gguf"}},
        {"minilm-l6", {"all-MiniLM-L6-v2-F16.gguf"}},
        {"msmarco-minilm-l6", {"ms-marco-MiniLM-L6-v2-F16.gguf"}},
        {"smolvlm-500m", {"SmolVLM-500M-Instruct-Q8_0.gguf", "mmproj-SmolVLM-500M-Instruct-F16.gguf"}},
        {"minilm-l12-multilingual", {"paraphrase-multilingual-MiniLM-L12-v2-Q8_0.gguf"}},
        {"e5-small-v2", {"e5-small-v2-F16.gguf"}},
        {"mmarco-minilm-l12", {"mmarco-mMiniLMv2-L12-H384-v1-F16.gguf"}},
    };
    return table;
}

// Holds the same keys as packFiles. A pack left out here still loads, but fileInWords then calls
// its files just "a model file".
const std::map<std::string, std::string>& packTable() {
    static const std::map<std::string, std::string> table{
        {"qwen35-4b-q4", "Page reader"},
        {"qwen35-9b-q4", "Page reader"},
        {"qwen35-9b-q8", "Page reader"},
        {"qwen38-27b-q8", "Page reader"},
        {"gemma4-26b-q8", "Page reader"},
        {"qwen35-122b-q4", "Page reader"},
        {"qwen35-122b-mtp", "Faster answers"},
        {"qwen3-embedding-0.6b", "Search"},
        {"qwen3-embedding-4b", "Search"},
        {"embeddinggemma-2", "Search"},
        {"qwen3-reranker-600m", "Search ranking"},
        {"qwen3-reranker-4b", "Search ranking"},
        {"clef-flash-q4", "Page sorter"},
        {"smolvlm-256m", "Page reader"},
        {"minilm-l6", "Search"},
        {"msmarco-minilm-l6", "Search ranking"},
        {"smolvlm-500m", "Page reader"},
        {"minilm-l12-multilingual", "Search"},
        {"e5-small-v2", "Search"},
        {"mmarco-minilm-l12", "Search ranking"},
    };
    return table;
}

// An unknown pack gives a reference to a static empty list, so the result stays valid and callers
// test for empty instead of handling a failure.
const std::vector<std::string>& files(const std::string& pack) {
    static const std::vector<std::string> none;
    const auto found = packFiles().find(pack);
    return found == packFiles().end() ? none : found->second;
}

std::string fileInWords(const std::string& fileName, bool startsSentence) {
    std::string words = "a model file";
    // The map is walked in key order and the first pack holding the file decides the words.
    // mmproj-qwen35-9b-F16.gguf is in two packs, but both are labelled "Page reader", so either
    // gives "a file of the Page reader model".
    for (const auto& [pack, names] : packFiles()) {
        if (std::ranges::find(names, fileName) == names.end()) continue;
        if (const auto label = packTable().find(pack); label != packTable().end())
            words = "a file of the " + label->second + " model";
        break;
    }
    // Replacing one character is enough because both phrases begin with the word "a"; a new
    // wording has to keep that.
    if (startsSentence) words.front() = 'A';
    return words;
}

} // namespace ModelCatalog

} // namespace qor
