/*
 * Sets up and takes down the llama.cpp and mtmd objects behind a loaded chat model, and turns
 * chats and pictures into input for them. The constructor checks the request's counts, creates the
 * context, then the templates and batch made for it; the projector and draft head are added later
 * and can be swapped or dropped on their own. Failures from the C side come back as null pointers,
 * codes or malloc'd text and leave here as EngineError. The draft head works on the chat context,
 * so it is freed first, and a sequence is cut in both contexts together.
 */
#include "QorLlama/TextModel.h"

#include "QorLlama/EngineError.h"
#include "QorLlama/bridge/QorBridge.h"

#include "llama.h"
#include "mtmd-helper.h"
#include "mtmd.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

namespace qor {

namespace {

// Takes ownership of the bridge's text: it is copied before it is freed, so callers may throw the
// result but must not touch `error` again. Null gives an empty message.
std::string takeBridgeError(char* error) {
    std::string message = error != nullptr ? error : "";
    qor_string_free(error);
    return message;
}

} // namespace

// Runs before the constructor narrows these int64 counts to 32 bits, where a value such as
// 4294967296 would silently turn into 0. Zero passes for contextLength, microBatchSize and
// draftTokens, but not for slots or batchSize.
void validateLoadCounts(const LoadRequest& request) {
    constexpr int64_t maxUnsigned = std::numeric_limits<uint32_t>::max();
    constexpr int64_t maxSigned = std::numeric_limits<int32_t>::max();
    const auto inRange = [](int64_t value, int64_t low, int64_t high) { return value >= low && value <= high; };
    if (!inRange(request.contextLength, 0, maxUnsigned)) {
        throw EngineError::loadFailed("contextLength " + std::to_string(request.contextLength) + " is out of range");
    }
    if (!inRange(request.slots, 1, 256)) {
        throw EngineError::loadFailed("slots " + std::to_string(request.slots) + " is out of range");
    }
    if (!inRange(request.batchSize, 1, maxSigned)) {
        throw EngineError::loadFailed("batchSize " + std::to_string(request.batchSize) + " is out of range");
    }
    if (!inRange(request.microBatchSize, 0, maxUnsigned)) {
        throw EngineError::loadFailed("microBatchSize " + std::to_string(request.microBatchSize) + " is out of range");
    }
    if (!inRange(request.draftTokens, 0, maxUnsigned)) {
        throw EngineError::loadFailed("draftTokens " + std::to_string(request.draftTokens) + " is out of range");
    }
}

// Bridge calls without a result report failure through `error` alone, so this belongs after each
// of them. The text is freed here even though the function throws.
void checkDrafting(char* error) {
    if (error != nullptr) {
        throw EngineError::failed("drafting", repairUTF8(takeBridgeError(error)));
    }
}

// A throw here skips the destructor, which is fine because a null pointer leaves nothing to free.
ChatTemplates::ChatTemplates(const LlamaModel& model) {
    char* error = nullptr;
    pointer = qor_chat_templates_init(model.pointer, &error);
    if (pointer == nullptr) {
        throw EngineError::templateError(takeBridgeError(error));
    }
}

ChatTemplates::~ChatTemplates() { qor_chat_templates_free(pointer); }

std::string ChatTemplates::apply(const std::vector<ChatMessage>& messages, bool addGenerationPrompt) const {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& message : messages) {
        list.push_back({{"role", message.role}, {"content", message.content}});
    }
    // The `replace` handler swaps invalid UTF-8 in a message for the replacement character; the
    // default handler would throw on it.
    const std::string json = list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    char* error = nullptr;
    char* text = qor_chat_apply(pointer, json.c_str(), false, addGenerationPrompt, &error);
    if (text == nullptr) {
        throw EngineError::templateError(takeBridgeError(error));
    }
    std::string prompt = text;
    qor_string_free(text);
    return prompt;
}

namespace {

using Bitmap = std::unique_ptr<mtmd_bitmap, decltype(&mtmd_bitmap_free)>;

// The chunks of the prompt around the picture; none where the library refuses them, with its code.
mtmd_input_chunks* tokenizeAround(const Bitmap& bitmap, const std::string& prompt, mtmd_context* projector,
                                  int32_t& refused) {
    // The chunks are a raw pointer: freed here on refusal, otherwise handed to the caller, who
    // must free them.
    mtmd_input_chunks* chunks = mtmd_input_chunks_init();
    if (chunks == nullptr) {
        throw EngineError::templateError("chunk alloc failed");
    }
    mtmd_input_text text{prompt.c_str(), prompt.size(), true, true};
    const mtmd_bitmap* bitmaps[] = {bitmap.get()};
    // One bitmap is passed, so the prompt must hold exactly one media marker; a mismatch comes
    // back as a nonzero code.
    refused = mtmd_tokenize(projector, chunks, &text, bitmaps, 1);
    if (refused != 0) {
        mtmd_input_chunks_free(chunks);
        return nullptr;
    }
    return chunks;
}

} // namespace

mtmd_input_chunks* tokenizeImage(const std::vector<uint8_t>& image, const std::string& prompt, mtmd_context* projector,
                                 std::pair<uint32_t, uint32_t>* size) {
    // The bitmap is only needed until the chunks exist; its unique_ptr frees it on return and on
    // either throw below.
    const Bitmap bitmap(mtmd_helper_bitmap_init_from_buf(projector, image.data(), image.size(), false).bitmap,
                        mtmd_bitmap_free);
    if (bitmap == nullptr) {
        throw EngineError::templateError("image decode failed");
    }
    // Filled before tokenizing, so the size is set even when the prompt is then refused.
    if (size != nullptr) {
        *size = {mtmd_bitmap_get_nx(bitmap.get()), mtmd_bitmap_get_ny(bitmap.get())};
    }
    int32_t refused = 0;
    mtmd_input_chunks* chunks = tokenizeAround(bitmap, prompt, projector, refused);
    if (chunks == nullptr) {
        throw EngineError::templateError("image tokenize failed (" + std::to_string(refused) + ")");
    }
    return chunks;
}

mtmd_input_chunks* tokenizeLayout(uint32_t width, uint32_t height, const std::string& prompt, mtmd_context* projector) {
    // Null pixel data makes a bitmap that has a size but no picture. Unlike tokenizeImage, a
    // refusal gives null and its code is dropped, so callers must check the result.
    const Bitmap standIn(mtmd_bitmap_init(width, height, nullptr), mtmd_bitmap_free);
    int32_t refused = 0;
    return standIn == nullptr ? nullptr : tokenizeAround(standIn, prompt, projector, refused);
}

TextModel::TextModel(std::shared_ptr<LlamaModel> loaded, const LoadRequest& request) : model(std::move(loaded)) {
    validateLoadCounts(request);
    // Every step adds one token per running sequence, plus its drafts when a head drafts.
    if (request.batchSize < request.slots) {
        throw EngineError::loadFailed("batchSize " + std::to_string(request.batchSize) + " is smaller than slots " +
                                      std::to_string(request.slots));
    }
    // The thread counts set here are starting values: `n_threads` serves single-token decoding and
    // `n_threads_batch` larger batches.
    llama_context_params params = llama_context_default_params();
    decodingThreads = StepThreads(decodeThreads());
    readingThreads = promptThreads();
    params.n_threads = decodingThreads.chosen();
    params.n_threads_batch = readingThreads;
    params.n_ctx = static_cast<uint32_t>(request.contextLength);
    params.n_batch = static_cast<uint32_t>(request.batchSize);
    // A micro batch never exceeds the batch: 512 and 2048 give 512. A request of 0 survives the
    // min and is then replaced by the whole batch size.
    params.n_ubatch = static_cast<uint32_t>(std::min(request.batchSize, request.microBatchSize));
    if (params.n_ubatch == 0) {
        params.n_ubatch = params.n_batch;
    }
    params.n_seq_max = static_cast<uint32_t>(request.slots);
    // Room to roll back the recurrent state of rejected drafts, for models that have one.
    params.n_rs_seq = static_cast<uint32_t>(request.draftTokens);
    // One cell buffer serves all sequences, so a long one may use room that others leave, instead
    // of being held to an equal share of the context.
    params.kv_unified = true;
    context = llama_init_from_model(model->pointer, params);
    if (context == nullptr) {
        throw EngineError::contextFailed(engineLog::take());
    }
    // A throwing constructor does not run ~TextModel, so the raw context has to be freed by hand
    // before the exception goes on.
    try {
        templates = std::make_unique<ChatTemplates>(*model);
    } catch (...) {
        llama_free(context);
        throw;
    }
    batch = std::make_unique<TokenBatch>(static_cast<int32_t>(request.batchSize));
    // Read back from the context because the library may settle on another length than asked; a
    // request of 0 takes the model's own.
    contextLength = llama_n_ctx(context);
    sequences = request.slots;
    draftTokens = request.draftTokens;
    // Pushed from high to low, so taking from the back gives sequence 0 first: 3 slots are stored
    // as 2, 1, 0.
    for (int64_t s = request.slots - 1; s >= 0; --s) {
        freeSequences.push_back(static_cast<int32_t>(s));
    }
}

// The draft head holds a pointer to the context and must go before it. The model is a member, so
// it outlives this body, and being declared before the templates it is released after them.
TextModel::~TextModel() {
    unloadProjector();
    unloadDraft();
    llama_free(context);
}

// Clears the memory of the whole context afterwards, not just sequence 0, so it must not run while
// a request holds a sequence. Synchronizing before the clock is read makes the returned seconds
// cover the finished decode.
double TextModel::warmUp() {
    const auto start = Clock::now();
    batch->clear();
    const auto tokens = model->tokenize("Hello", false);
    for (size_t i = 0; i < tokens.size() && !batch->full(); ++i) {
        batch->add(tokens[i], static_cast<int32_t>(i), 0, true);
    }
    llama_decode(context, batch->raw);
    llama_synchronize(context);
    llama_memory_clear(llama_get_memory(context), true);
    batch->clear();
    return secondsSince(start);
}

// The old projector goes first, so a failed load leaves none rather than the previous one.
void TextModel::loadProjector(int fd) {
    unloadProjector();
    mtmd_context_params params = mtmd_context_params_default();
    params.use_gpu = false;
    params.n_threads = promptThreads();
    const std::string path = fdPath(fd);
    projector = mtmd_init_from_file(path.c_str(), model->pointer, params);
    if (projector == nullptr) {
        throw EngineError::loadFailed(engineLog::take());
    }
}

void TextModel::loadDraft(int fd) {
    if (draftTokens < 1) {
        throw EngineError::loadFailed("the llm was loaded without room for drafts");
    }
    // Each step places one token and its drafts for every sequence: up to 4 drafts
    // when one sequence drafts, up to 2 each when several do.
    const int64_t alone = 1 + std::min<int64_t>(draftTokens, 4);
    // With 8 draft tokens and 3 sequences, one drafting alone needs 1 + 4 = 5 places and all
    // together need 3 * (1 + 2) = 9, so the batch must hold 9.
    const int64_t shared = sequences * (1 + std::min<int64_t>(draftTokens, 2));
    if (batch->capacity < std::max(alone, shared)) {
        throw EngineError::loadFailed("the llm was loaded without room for drafts");
    }
    // Comes after the checks, so a request refused for lack of room keeps the current head; a
    // failure in qor_spec_init leaves no head.
    unloadDraft();
    const std::string path = fdPath(fd);
    char* error = nullptr;
    spec = qor_spec_init(model->pointer, context, path.c_str(), static_cast<int32_t>(sequences),
                         static_cast<int32_t>(draftTokens), &error);
    if (spec == nullptr) {
        throw EngineError::loadFailed(takeBridgeError(error) + engineLog::take());
    }
}

// The caches are emptied even without a projector; their pictures belong to the one that encoded
// them and must not meet the next.
void TextModel::unloadProjector() {
    pictures.clear();
    pictureTiles.clear();
    encodes = {};
    if (projector != nullptr) {
        mtmd_free(projector);
        projector = nullptr;
    }
}

void TextModel::unloadDraft() {
    if (spec != nullptr) {
        qor_spec_free(spec);
        spec = nullptr;
    }
}

// Removes positions from `from` to the end: 10 keeps 0 to 9, and a negative `from` drops the whole
// sequence. The draft context is cut at the same place, or its drafts would build on text the chat
// no longer has.
void TextModel::removeSequence(int32_t sequence, int32_t from) {
    llama_memory_seq_rm(llama_get_memory(context), sequence, from, -1);
    if (spec != nullptr) {
        llama_memory_seq_rm(llama_get_memory(qor_spec_context(spec)), sequence, from, -1);
    }
}

} // namespace qor
