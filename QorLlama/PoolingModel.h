#pragma once

#include "QorLlama/LlamaModel.h"
#include "QorLlama/SegmentTables.h"
#include "services/GenerationMessages.h"
#include "services/ModelMessages.h"
#include "QorLlama/Slot.h"

#include <memory>
#include <string>
#include <vector>

struct llama_context;

namespace qor {

// A model with a pooled-output context: embeddings or rerank scores.
class PoolingModel {
public:
    enum class Kind { embedding, rerank };

    PoolingModel(const std::vector<int>& files, Kind kind, const LoadRequest& request);
    ~PoolingModel();
    PoolingModel(const PoolingModel&) = delete;
    PoolingModel& operator=(const PoolingModel&) = delete;

    std::vector<std::vector<float>> embed(const std::vector<std::string>& texts);
    std::vector<double> rerank(const std::string& query, const std::vector<std::string>& documents);

    std::shared_ptr<LlamaModel> model;
    llama_context* context = nullptr;
    Kind kind;
    std::unique_ptr<TokenBatch> batch;
    // The most tokens one text may have: the batch, the context and the model's trained context.
    int64_t longestText = 0;
    // The longest text embedded whole: the request's window where it is shorter than longestText.
    // A longer text is embedded in windows of it, their vectors pooled into one.
    int64_t window = 0;
    // A cross-encoder's pairs as two segments; null where the model has one token type.
    std::unique_ptr<SegmentTables> segments;

private:
    // Decodes the lists one at a time and hands each one's pooled output to `read`. With
    // secondStarts (one per list), a list's tokens from there on are the second segment.
    template <typename Read>
    void decodeEach(const std::vector<std::vector<int32_t>>& lists, const std::vector<size_t>& secondStarts, Read read);
    void decodePair(const std::vector<int32_t>& list, size_t secondStart);
    // The token lists a text is embedded from: the whole text cut to longestText, or its windows.
    std::vector<std::vector<int32_t>> embeddingLists(const std::string& text) const;

    // Input embeddings for decodePair, allocated with segments.
    llama_batch pairBatch{};
};

} // namespace qor
