#include "QorLlama/ImageInput.h"

#include "QorLlama/EngineError.h"
#include "QorLlama/TextModel.h"

#include "llama.h"
#include "mtmd-helper.h"
#include "mtmd.h"

#include <algorithm>
#include <string>

namespace qor {

namespace {

// The projector's output for one picture chunk, valid until its next encode.
float* encodePicture(mtmd_context* projector, const mtmd_input_chunk* chunk) {
    float* embeddings = nullptr;
    if (mtmd_encode_chunk(projector, chunk) != 0 || (embeddings = mtmd_get_output_embd(projector)) == nullptr) {
        throw EngineError::templateError("image encode failed");
    }
    return embeddings;
}

size_t pictureFloats(const TextModel& text, const mtmd_input_chunk* chunk) {
    return static_cast<size_t>(llama_model_n_embd_inp(text.model->pointer)) * mtmd_input_chunk_get_n_tokens(chunk);
}

} // namespace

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

void evaluateImage(TextModel& text, Slot& slot, mtmd_input_chunks* chunks) {
    if (text.projector == nullptr || !slot.sampler) {
        throw EngineError::notLoaded("projector");
    }
    const size_t count = mtmd_input_chunks_size(chunks);
    std::vector<size_t> sizes;
    for (size_t i = 0; i < count; ++i) {
        const mtmd_input_chunk* chunk = mtmd_input_chunks_get(chunks, i);
        if (mtmd_input_chunk_get_type(chunk) != MTMD_INPUT_CHUNK_TYPE_TEXT) {
            sizes.push_back(pictureFloats(text, chunk));
        }
    }
    // The same picture under the same projector gives the same chunks; a kept entry that differs
    // is not used rather than read past its end.
    const auto key = ImageEmbeddings::digest(*slot.request.image);
    ImageEmbeddings::Chunks* kept = text.pictures.lookup(key);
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
            r = mtmd_helper_eval_chunk_single(text.projector, text.context, chunk, past, slot.sequence,
                                              text.batch->capacity, i + 1 == count, &past);
        } else {
            float* embeddings = kept != nullptr ? (*kept)[picture].data() : encodePicture(text.projector, chunk);
            if (kept == nullptr) {
                encoded.emplace_back(embeddings, embeddings + sizes[picture]);
            }
            ++picture;
            r = mtmd_helper_decode_image_chunk(text.projector, text.context, chunk, embeddings, past, slot.sequence,
                                               text.batch->capacity, &past, nullptr, nullptr);
        }
        if (r != 0) {
            throw EngineError::templateError("image evaluation failed (" + std::to_string(r) + ")");
        }
    }
    if (kept != nullptr) {
        ++text.encodes.reused;
    } else {
        ++text.encodes.encoded;
        text.pictures.insert(key, std::move(encoded));
    }
    slot.position = past;
    slot.accept(slot.sampler->sample(-1, text.context), *text.model);
}

} // namespace qor
