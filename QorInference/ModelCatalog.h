#pragma once

#include "QorInference/AIMode.h"
#include "QorInference/MemoryTier.h"

#include <services/ModelMessages.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qor {

// One model set: the asset packs of its models, the language model's load settings and the
// longest time one model call may take.
struct TierModels {
    std::string name;
    std::string llmPack; // its files end with the image projector
    std::string embedderPack;
    std::optional<std::string> rerankerPack;
    std::int64_t contextLength = 0;
    std::int64_t slots = 0;
    std::int64_t microBatchSize = 0;
    std::optional<std::string> classifierPack;
    std::optional<std::string> draftPack;
    std::chrono::seconds callTimeout{0};

    // The set's packs: language model, embedder, then reranker, classifier and draft where present.
    std::vector<std::string> allPacks() const;
    // The language model's files (the parts of a split file, in order) without the projector.
    std::vector<std::string> llmFiles() const;
    // The last file of the language-model pack; empty for an unknown pack.
    std::string projectorFile() const;
    // The first file of the embedder pack; empty for an unknown pack.
    std::string embedderFile() const;
    std::optional<std::string> rerankerFile() const;
    std::optional<std::string> draftFile() const;
    std::vector<std::string> classifierFiles() const;
    // What the embedder's input gets before a search query and before a document passage.
    std::string queryPrefix() const;
    std::string documentPrefix() const;
    // The similarity to a query's vector under which the embedder's passages are about something
    // else; none where no line parts them. Each embedder spreads its similarities its own way.
    std::optional<double> farSimilarity() const;
    // The longest text in tokens the embedder was trained on, where its model file does not say so;
    // none where the file's own length is the one it was trained on.
    std::optional<std::int64_t> embedderWindow() const;
    bool isMaxLLM() const;
    // The settings a model of the set is loaded with.
    LoadRequest loadRequest(ModelRole role) const;

    bool operator==(const TierModels&) const = default;
};

// The fixed knowledge of the application's models: one set per memory tier, and the files and
// job of each asset pack.
namespace ModelCatalog {

TierModels row(MemoryTier tier);
// The small real model set of the development route (ModelFiles::smallSetFolder): a vision
// language model of 256 M parameters with its projector, and a multilingual sentence encoder of
// 118 M, most of them its vocabulary's rows. It has no reranker.
TierModels smallSet();
// The small set as the tests read with it, the application's own.
TierModels smallTestSet();
// The tests' small set with the small reranker of the same folder, for what runs the reranking of
// the product's sets on small models (its tests and benchmarks).
TierModels smallSetWithReranker();
// Whether the development route's small set is in force in place of the tiers' sets.
bool smallSetInForce();
// max when the mode in force is precise, otherwise pro.
MemoryTier tierInForce();
// The set the application runs: the small set where it is in force, otherwise the row of
// tierInForce().
TierModels inForce();
// The set a mode runs: the small set where it is in force, otherwise the mode's tier's row.
TierModels forMode(AIMode mode);
// Pack name to its files, in order.
const std::map<std::string, std::vector<std::string>>& packFiles();
// Pack name to the label of its job, as the model settings show it.
const std::map<std::string, std::string>& packTable();
// The files of a pack; none for a pack the catalog does not know.
const std::vector<std::string>& files(const std::string& pack);
// A model file as a person reads of it, by the job of its pack ("a file of the Search model"), so
// that no message shows the file's own name; "a model file" for a file the catalog does not know.
// Capitalised where it begins a sentence.
std::string fileInWords(const std::string& fileName, bool startsSentence = false);

} // namespace ModelCatalog

} // namespace qor
