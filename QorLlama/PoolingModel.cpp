#include "QorLlama/PoolingModel.h"

#include "QorLlama/EngineError.h"
#include "QorLlama/TextModel.h"

#include "llama.h"

#include <algorithm>
#include <cmath>

namespace qor {

PoolingModel::PoolingModel(const std::vector<int>& files, Kind k, const LoadRequest& request) : kind(k) {
    validateLoadCounts(request);
    model = LlamaModel::load(files, -1);
    llama_context_params params = llama_context_default_params();
    params.n_threads = decodeThreads();
    params.n_threads_batch = promptThreads();
    params.n_ctx = static_cast<uint32_t>(request.contextLength);
    params.n_batch = static_cast<uint32_t>(request.batchSize);
    params.n_ubatch = static_cast<uint32_t>(request.batchSize);
    params.n_seq_max = static_cast<uint32_t>(request.slots);
    params.pooling_type = kind == Kind::rerank ? LLAMA_POOLING_TYPE_RANK : LLAMA_POOLING_TYPE_UNSPECIFIED;
    params.embeddings = true;
    params.kv_unified = true;
    context = llama_init_from_model(model->pointer, params);
    if (context == nullptr) {
        throw EngineError::contextFailed(engineLog::take());
    }
    batch = std::make_unique<TokenBatch>(static_cast<int32_t>(request.batchSize));
    // A position past the model's trained context has no row in an encoder's position table.
    longestText = std::min<int64_t>(batch->capacity, llama_n_ctx_seq(context));
    if (const int32_t trained = llama_model_n_ctx_train(model->pointer); trained > 0) {
        longestText = std::min<int64_t>(longestText, trained);
    }
    window = longestText;
    if (kind == Kind::embedding && request.window && *request.window > 0) {
        window = std::min<int64_t>(window, *request.window);
    }
    // A rerank template frames the pair in one segment of its own words.
    if (kind == Kind::rerank && llama_model_chat_template(model->pointer, "rerank") == nullptr) {
        segments = SegmentTables::read(files, model->pointer);
        if (segments) {
            pairBatch = llama_batch_init(batch->capacity, static_cast<int32_t>(segments->width()), 1);
        }
    }
}

PoolingModel::~PoolingModel() {
    if (segments) {
        llama_batch_free(pairBatch);
    }
    if (context != nullptr) {
        llama_free(context);
    }
}

void PoolingModel::decodePair(const std::vector<int32_t>& list, size_t secondStart) {
    const auto width = static_cast<size_t>(segments->width());
    for (size_t k = 0; k < list.size(); ++k) {
        segments->row(list[k], k >= secondStart, pairBatch.embd + k * width);
        pairBatch.pos[k] = static_cast<int32_t>(k);
        pairBatch.n_seq_id[k] = 1;
        pairBatch.seq_id[k][0] = 0;
        pairBatch.logits[k] = 1;
    }
    pairBatch.n_tokens = static_cast<int32_t>(list.size());
}

template <typename Read>
void PoolingModel::decodeEach(const std::vector<std::vector<int32_t>>& lists, const std::vector<size_t>& secondStarts,
                              Read read) {
    const auto longest = static_cast<size_t>(longestText);
    for (size_t j = 0; j < lists.size(); ++j) {
        if (lists[j].size() > longest) {
            throw EngineError::grammar("text " + std::to_string(j) + " exceeds " + std::to_string(longest) + " tokens",
                                       ErrorCode::tooLongForModel);
        }
    }
    // One text to a decode: texts packed together share one attention window, where on the CPU each
    // token is weighed against every packed text's tokens only to be masked out, and a text's output
    // then depends on its neighbours. Alone, a text's output is the same in any request.
    const bool paired = segments && secondStarts.size() == lists.size();
    for (size_t j = 0; j < lists.size(); ++j) {
        const auto& list = lists[j];
        llama_memory_clear(llama_get_memory(context), true);
        if (paired) {
            decodePair(list, secondStarts[j]);
        } else {
            batch->clear();
            for (size_t k = 0; k < list.size(); ++k) {
                batch->add(list[k], static_cast<int32_t>(k), 0, true);
            }
        }
        const int32_t r = llama_decode(context, paired ? pairBatch : batch->raw);
        if (r != 0) {
            throw EngineError::loadFailed("pooled decode failed (" + std::to_string(r) + ")");
        }
        const float* output = llama_get_embeddings_seq(context, 0);
        if (output == nullptr) {
            throw EngineError::loadFailed("no pooled output");
        }
        read(output);
    }
}

std::vector<std::vector<int32_t>> PoolingModel::embeddingLists(const std::string& text) const {
    auto tokens = model->tokenize(text, true);
    if (tokens.empty()) {
        tokens = model->tokenize(" ", false);
    }
    if (tokens.size() <= static_cast<size_t>(window)) {
        return {std::move(tokens)};
    }
    // Past the length an encoder was trained on its vector drifts towards one generic to every long
    // text, and cut there it holds only the text's start: each window is framed by the marks the
    // whole text gets, so that it reads as a text of its own.
    const auto plain = model->tokenize(text, false);
    bool framed = !plain.empty() && tokens.size() >= plain.size() && window < longestText;
    const size_t framing = framed ? tokens.size() - plain.size() : 0;
    size_t before = 0;
    while (framed && !std::equal(plain.begin(), plain.end(), tokens.begin() + static_cast<std::ptrdiff_t>(before))) {
        framed = ++before <= framing;
    }
    const auto inner = window - static_cast<int64_t>(framing);
    if (!framed || inner <= 0) {
        if (tokens.size() > static_cast<size_t>(longestText)) {
            const int32_t last = tokens.back();
            tokens.resize(static_cast<size_t>(longestText) - 1);
            tokens.push_back(last);
        }
        return {std::move(tokens)};
    }
    // Windows overlap by half, so that a line cut at one window's end is whole in the next.
    const auto size = static_cast<size_t>(inner);
    const size_t stride = std::max<size_t>(1, size / 2);
    std::vector<std::vector<int32_t>> lists;
    for (size_t start = 0;; start += stride) {
        const size_t end = std::min(plain.size(), start + size);
        std::vector<int32_t> list(tokens.begin(), tokens.begin() + static_cast<std::ptrdiff_t>(before));
        list.insert(list.end(), plain.begin() + static_cast<std::ptrdiff_t>(start),
                    plain.begin() + static_cast<std::ptrdiff_t>(end));
        list.insert(list.end(), tokens.end() - static_cast<std::ptrdiff_t>(framing - before), tokens.end());
        lists.push_back(std::move(list));
        if (end == plain.size()) {
            break;
        }
    }
    return lists;
}

namespace {

// The vector scaled to length 1; a vector of no length is the engine's fault.
void normalize(std::vector<float>& vector) {
    float sum = 0;
    for (float value : vector) {
        sum += value * value;
    }
    const float norm = std::sqrt(sum);
    if (!(norm > 1e-6f)) {
        throw EngineError::loadFailed("zero embedding from llama.cpp");
    }
    for (float& value : vector) {
        value /= norm;
    }
}

} // namespace

std::vector<std::vector<float>> PoolingModel::embed(const std::vector<std::string>& texts) {
    const int32_t dimension = llama_model_n_embd_out(model->pointer);
    std::vector<std::vector<int32_t>> lists;
    // The text of each list: a text of several windows is the mean of their vectors, each window
    // weighing the same.
    std::vector<size_t> owners;
    std::vector<size_t> windows(texts.size());
    for (size_t t = 0; t < texts.size(); ++t) {
        for (auto& list : embeddingLists(texts[t])) {
            lists.push_back(std::move(list));
            owners.push_back(t);
            ++windows[t];
        }
    }
    std::vector<std::vector<float>> vectors;
    size_t next = 0;
    decodeEach(lists, {}, [&](const float* output) {
        if (dimension <= 0) {
            throw EngineError::loadFailed("zero embedding from llama.cpp");
        }
        std::vector<float> vector(output, output + dimension);
        normalize(vector);
        if (owners[next++] < vectors.size()) {
            std::transform(vectors.back().begin(), vectors.back().end(), vector.begin(), vectors.back().begin(),
                           std::plus<>());
        } else {
            vectors.push_back(std::move(vector));
        }
    });
    for (size_t t = 0; t < vectors.size(); ++t) {
        if (windows[t] > 1) {
            normalize(vectors[t]);
        }
    }
    return vectors;
}

namespace {

// The query cut to its first 512 tokens, whole characters.
std::string shortened(const LlamaModel& model, const std::string& query) {
    const auto tokens = model.tokenize(query, false);
    if (tokens.size() <= 512) return query;
    std::string bytes;
    for (size_t i = 0; i < 512; ++i) {
        bytes += model.piece(tokens[i]);
    }
    return repairUTF8(bytes);
}

// A template's text before and after "{document}", the query put in place of each "{query}".
std::vector<std::string> templatePieces(const std::string& text, const std::string& query) {
    std::vector<std::string> pieces;
    size_t start = 0;
    while (true) {
        const size_t at = text.find("{document}", start);
        std::string piece = text.substr(start, at == std::string::npos ? std::string::npos : at - start);
        for (size_t q = piece.find("{query}"); q != std::string::npos; q = piece.find("{query}", q + query.size())) {
            piece.replace(q, 7, query);
        }
        pieces.push_back(std::move(piece));
        if (at == std::string::npos) {
            break;
        }
        start = at + 10;
    }
    if (pieces.size() != 2) {
        throw EngineError::templateError("rerank template has no {document}");
    }
    return pieces;
}

// The document's tokens between `before` and `after`, the document cut where all would not fit.
std::vector<int32_t> framed(std::vector<int32_t> before, std::vector<int32_t> body, const std::vector<int32_t>& after,
                            size_t capacity) {
    const auto room = static_cast<int64_t>(capacity) - static_cast<int64_t>(before.size() + after.size());
    body.resize(static_cast<size_t>(std::clamp<int64_t>(room, 0, static_cast<int64_t>(body.size()))));
    before.insert(before.end(), body.begin(), body.end());
    before.insert(before.end(), after.begin(), after.end());
    return before;
}

} // namespace

std::vector<double> PoolingModel::rerank(const std::string& query, const std::vector<std::string>& documents) {
    const std::string shortQuery = shortened(*model, query);
    const auto capacity = static_cast<size_t>(longestText);
    std::vector<std::vector<int32_t>> lists;
    std::vector<size_t> secondStarts;
    if (const char* rerankTemplate = llama_model_chat_template(model->pointer, "rerank")) {
        const auto pieces = templatePieces(rerankTemplate, shortQuery);
        for (const auto& document : documents) {
            auto tokens = model->tokenize(pieces[0] + document + pieces[1], false);
            if (tokens.empty()) {
                tokens = model->tokenize(" ", false);
            }
            if (tokens.size() > capacity) {
                tokens = framed(model->tokenize(pieces[0], false), model->tokenize(document, false),
                                model->tokenize(pieces[1], false), capacity);
            }
            lists.push_back(std::move(tokens));
        }
    } else {
        // A cross-encoder without a template reads the pair as it was trained on it:
        // [CLS] query [SEP] document [SEP], the document and its [SEP] the second segment.
        const int32_t first = llama_vocab_bos(model->vocab);
        const int32_t separator = llama_vocab_sep(model->vocab);
        if (first == LLAMA_TOKEN_NULL || separator == LLAMA_TOKEN_NULL) {
            throw EngineError::templateError("model has no rerank template");
        }
        std::vector<int32_t> before{first};
        const auto queryTokens = model->tokenize(shortQuery, false);
        before.insert(before.end(), queryTokens.begin(), queryTokens.end());
        before.push_back(separator);
        for (const auto& document : documents) {
            lists.push_back(framed(before, model->tokenize(document, false), {separator}, capacity));
            secondStarts.push_back(before.size());
        }
    }
    // A one-output head writes the pair's logit; its trainers read it through a sigmoid, and the search
    // weighs scores on that 0-1 scale (a two-way head comes out of the engine's softmax already on it).
    const bool logit = llama_model_n_cls_out(model->pointer) == 1;
    std::vector<double> scores;
    decodeEach(lists, secondStarts, [&](const float* output) {
        const auto value = static_cast<double>(output[0]);
        scores.push_back(logit ? 1.0 / (1.0 + std::exp(-value)) : value);
    });
    return scores;
}

} // namespace qor
