/*
 * Turns a queued request into something the model can read, then puts its first state into a
 * sequence. prepare builds the sampler and the tokens or image chunks and caps the answer length;
 * start later takes those chunks or the reusable prefix from the slot. A text request either
 * restores a saved prefix state or is marked for a snapshot, which savePrefix stores under the
 * same prefixTokens. An image request is evaluated whole in start, up to its first sampled token.
 * The slot carries everything between the two steps, so prepare has to run first.
 */
#include "QorLlama/LlamaEngine.h"

#include "QorLlama/EngineError.h"
#include "QorLlama/TextModel.h"
#include "QorLlama/bridge/QorBridge.h"

#include "llama.h"
#include "mtmd-helper.h"
#include "mtmd.h"

#include <algorithm>
#include <vector>

namespace qor {

namespace {

// The projector's tokenizer puts the picture where the marker stands, so the prompt needs one. A
// marker already present in some message is left as the caller placed it; otherwise the last user
// message gets it in front. Without a user message the list comes back unchanged.
std::vector<ChatMessage> withMediaMarker(std::vector<ChatMessage> messages) {
    const std::string marker = mtmd_default_marker();
    for (const auto& message : messages) {
        if (message.content.find(marker) != std::string::npos) {
            return messages;
        }
    }
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
        if (it->role == "user") {
            it->content = marker + "\n" + it->content;
            break;
        }
    }
    return messages;
}

size_t commonPrefixLength(const std::vector<int32_t>& a, const std::vector<int32_t>& b) {
    size_t n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n]) {
        ++n;
    }
    return n;
}

// Byte length of the common beginning of two texts, ending on a character boundary.
size_t commonTextPrefix(const std::string& a, const std::string& b) {
    size_t n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n]) {
        ++n;
    }
    // The texts can part in the middle of a character: "é" (C3 A9) and "è" (C3 A8) share one byte,
    // and a[1] is a continuation byte, so n goes back from 1 to 0.
    while (n > 0 && n < a.size() && (static_cast<unsigned char>(a[n]) & 0xC0) == 0x80) {
        --n;
    }
    return n;
}

} // namespace

void LlamaEngine::prepare(Slot& slot) {
    const GenerateRequest& request = slot.request;
    std::optional<std::string> grammar;
    if (request.jsonSchema) {
        grammar = grammarFromSchema(*request.jsonSchema, request.compactJSON);
    }
    slot.sampler =
        std::make_unique<TokenSampler>(text_->model->vocab, request.temperature, request.repeatPenalty, grammar);
    if (request.image) {
        const std::string prompt = text_->templates->apply(withMediaMarker(request.messages), true);
        // Checked before tokenizing, which needs the projector to cut the picture into chunks.
        if (text_->projector == nullptr) {
            throw EngineError::notLoaded("projector");
        }
        slot.imageChunks = tokenizeImage(*request.image, prompt, text_->projector);
        slot.reply.promptTokens = static_cast<int64_t>(mtmd_helper_get_n_tokens(slot.imageChunks));
    } else {
        const std::string prompt = text_->templates->apply(request.messages, true);
        slot.prompt = text_->model->tokenize(prompt, true);
        slot.reply.promptTokens = static_cast<int64_t>(slot.prompt.size());
        // A restored prefix must leave a prompt token to read, or no logits come.
        const size_t reusable =
            std::min(cacheablePrefixLength(request, slot.prompt), slot.prompt.empty() ? 0 : slot.prompt.size() - 1);
        // For an empty prompt reusable is 0, since size() - 1 would wrap around. With 100 prompt
        // tokens of which all 100 could be cached, 99 are kept here and the last is read anew.
        slot.prefixTokens.assign(slot.prompt.begin(), slot.prompt.begin() + static_cast<std::ptrdiff_t>(reusable));
    }
    // Prompt and answer share the context: with 4096 positions and a prompt of 4000 tokens, room
    // is 96, and a request for 512 tokens is cut to 96. A prompt of exactly 4096 is refused, as
    // nothing could be generated.
    const int64_t room = text_->contextLength - slot.reply.promptTokens;
    if (room <= 0) {
        throw EngineError::templateError("prompt " + std::to_string(slot.reply.promptTokens) +
                                             " tokens fills the context " + std::to_string(text_->contextLength),
                                         ErrorCode::tooLongForModel);
    }
    slot.maxTokens = std::min<int64_t>(room, request.maxTokens);
}

size_t LlamaEngine::cacheablePrefixLength(const GenerateRequest& request, const std::vector<int32_t>& tokens) const {
    const int64_t cached = request.cachedPrefixMessages;
    // With no cached messages, or no message left after them to vary, there is no boundary to
    // find.
    if (cached <= 0 || cached >= static_cast<int64_t>(request.messages.size())) {
        return 0;
    }
    auto variant = [&](const char* content) {
        auto messages = request.messages;
        // Roles and the number of messages stay as they are, because a template may write its text
        // according to them.
        for (size_t i = static_cast<size_t>(cached); i < messages.size(); ++i) {
            messages[i].content = content;
        }
        return text_->templates->apply(messages, true);
    };
    const std::string a = variant("A");
    const std::string b = variant("B");
    const auto common = text_->model->tokenize(a.substr(0, commonTextPrefix(a, b)), true);
    // Tokens at the cut can merge differently with the text that follows, so the count comes from
    // comparing with the real prompt. If the cut text gives 5, 9, 7 and the prompt begins 5, 9,
    // 31, the prefix is 2 tokens.
    return commonPrefixLength(tokens, common);
}

void LlamaEngine::start(Slot& slot) {
    slot.started = true;
    if (text_->spec != nullptr) {
        char* error = nullptr;
        qor_spec_begin(text_->spec, slot.sequence, &error);
        checkDrafting(error);
    }
    // The exchange takes the chunks out of the slot before they are evaluated, so they are freed
    // once on either path and the slot keeps no pointer to them.
    if (slot.imageChunks != nullptr) {
        mtmd_input_chunks* chunks = std::exchange(slot.imageChunks, nullptr);
        try {
            evaluateImage(slot, chunks);
        } catch (...) {
            mtmd_input_chunks_free(chunks);
            throw;
        }
        mtmd_input_chunks_free(chunks);
        return;
    }
    const auto k = static_cast<int32_t>(slot.prefixTokens.size());
    if (k == 0) {
        return;
    }
    const SequenceState* state = prefixes_.lookup(slot.prefixTokens);
    if (state != nullptr && restorePrefix(*state, slot.sequence)) {
        // The restored sequence already holds k tokens, so reading goes on at prompt[k] and
        // position k. Both must move together.
        slot.promptRead = static_cast<size_t>(k);
        slot.position = k;
        slot.reply.cachedTokens = k;
        return;
    }
    // Without a usable state the prompt is read from its first token, and k marks the point where
    // the sequence holds just prefixTokens.
    slot.snapshotAt = k;
}

void LlamaEngine::evaluateImage(Slot& slot, mtmd_input_chunks* chunks) {
    // The projector can be unloaded between preparation and start, so it is checked again.
    if (text_->projector == nullptr || !slot.sampler) {
        throw EngineError::notLoaded("projector");
    }
    const size_t count = mtmd_input_chunks_size(chunks);
    // Expected float counts of the non-text chunks, in order. They are needed before the loop to
    // check a kept entry against this picture.
    std::vector<size_t> sizes;
    for (size_t i = 0; i < count; ++i) {
        const mtmd_input_chunk* chunk = mtmd_input_chunks_get(chunks, i);
        if (mtmd_input_chunk_get_type(chunk) != MTMD_INPUT_CHUNK_TYPE_TEXT) {
            sizes.push_back(pictureFloats(chunk));
        }
    }
    // The same picture under the same projector gives the same chunks; a kept entry that differs
    // is not used rather than read past its end.
    const auto key = ImageEmbeddings::digest(*slot.request.image);
    ImageEmbeddings::Chunks* kept = text_->pictures.lookup(key);
    if (kept != nullptr && !std::ranges::equal(*kept, sizes, {}, &std::vector<float>::size)) {
        kept = nullptr;
    }
    ImageEmbeddings::Chunks encoded;
    size_t picture = 0;
    llama_pos past = 0;
    for (size_t i = 0; i < count; ++i) {
        const mtmd_input_chunk* chunk = mtmd_input_chunks_get(chunks, i);
        int32_t r = 0;
        if (mtmd_input_chunk_get_type(chunk) == MTMD_INPUT_CHUNK_TYPE_TEXT) {
            // Logits are asked for just when the text chunk is the last one, for the sample call
            // at the end. The helper moves past on by what it read.
            r = mtmd_helper_eval_chunk_single(text_->projector, text_->context, chunk, past, slot.sequence,
                                              text_->batch->capacity, i + 1 == count, &past);
        } else {
            float* embeddings = kept != nullptr ? (*kept)[picture].data() : encodePicture(chunk);
            if (kept == nullptr) {
                // Copied at once, because the pointer refers to the projector's own output, which
                // the next encode overwrites.
                encoded.emplace_back(embeddings, embeddings + sizes[picture]);
            }
            ++picture;
            r = mtmd_helper_decode_image_chunk(text_->projector, text_->context, chunk, embeddings, past, slot.sequence,
                                               text_->batch->capacity, &past, nullptr, nullptr);
        }
        if (r != 0) {
            throw EngineError::templateError("image evaluation failed (" + std::to_string(r) + ")");
        }
    }
    if (kept != nullptr) {
        ++text_->encodes.reused;
    } else {
        ++text_->encodes.encoded;
        // Reached after all chunks were decoded, so a picture that failed halfway is not kept.
        text_->pictures.insert(key, std::move(encoded));
    }
    slot.position = past;
    // Index -1 is the last logits of the context. The whole prompt has been read here, so the
    // first answer token is taken right away.
    accept(slot, slot.sampler->sample(-1, text_->context));
}

float* LlamaEngine::encodePicture(const mtmd_input_chunk* chunk) {
    float* embeddings = nullptr;
    if (mtmd_encode_chunk(text_->projector, chunk) != 0 ||
        (embeddings = mtmd_get_output_embd(text_->projector)) == nullptr) {
        throw EngineError::templateError("image encode failed");
    }
    return embeddings;
}

size_t LlamaEngine::pictureFloats(const mtmd_input_chunk* chunk) const {
    // Input width of the model times the tokens of the chunk: 2048 by 256 gives 524288 floats.
    return static_cast<size_t>(llama_model_n_embd_inp(text_->model->pointer)) * mtmd_input_chunk_get_n_tokens(chunk);
}

bool LlamaEngine::restorePrefix(const SequenceState& state, int32_t sequence) {
    // The sequence is emptied first, so that nothing of an earlier request stays beside the
    // restored state.
    text_->removeSequence(sequence);
    const size_t n = llama_state_seq_set_data_ext(text_->context, state.llm.data(), state.llm.size(), sequence, 0);
    if (n != state.llm.size()) {
        return false;
    }
    // The draft context has its own memory for the sequence and needs its own state. An empty one
    // means none was saved.
    if (text_->spec != nullptr && !state.draft.empty()) {
        llama_state_seq_set_data_ext(qor_spec_context(text_->spec), state.draft.data(), state.draft.size(), sequence,
                                     0);
    }
    return true;
}

// Has to run while the sequence holds exactly the tokens of prefixTokens, since that is the key
// the state is found by later.
void LlamaEngine::savePrefix(Slot& slot) {
    const auto read = [&](llama_context* context) {
        const size_t size = llama_state_seq_get_size_ext(context, slot.sequence, 0);
        std::vector<uint8_t> bytes(size);
        if (llama_state_seq_get_data_ext(context, bytes.data(), size, slot.sequence, 0) != size) {
            bytes.clear();
        }
        return bytes;
    };
    try {
        auto llm = read(text_->context);
        std::vector<uint8_t> draft;
        if (text_->spec != nullptr) {
            draft = read(qor_spec_context(text_->spec));
        }
        prefixes_.insert(std::move(llm), std::move(draft), slot.prefixTokens);
    } catch (const std::bad_alloc&) {
        // A state too large to copy is not kept, as a short save is not; the request goes on.
    }
}

} // namespace qor
