#include "QorLlama/ImageInput.h"

#include "QorLlama/EngineError.h"
#include "QorLlama/PromptReuse.h"
#include "QorLlama/TextModel.h"

#include "llama.h"
#include "mtmd-helper.h"
#include "mtmd.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>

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

// Shorter text before a picture is read again: putting a state back costs about what it saves.
constexpr size_t kKeptLeadingTokens = 64;
// A state larger than this is not kept.
constexpr size_t kKeptLeadingBytes = size_t{256} << 20;

// The tokens of the text before the first picture, when it is long enough to keep. The draft head
// reads no picture requests, so a model with one keeps nothing here.
std::vector<int32_t> keptLeadingTokens(const TextModel& text, const std::vector<const mtmd_input_chunk*>& chunks) {
    if (text.spec != nullptr || chunks.size() < 2) {
        return {};
    }
    const mtmd_input_chunk* first = chunks.front();
    if (mtmd_input_chunk_get_type(first) != MTMD_INPUT_CHUNK_TYPE_TEXT) {
        return {};
    }
    size_t count = 0;
    const llama_token* tokens = mtmd_input_chunk_get_tokens_text(first, &count);
    if (tokens == nullptr || count < kKeptLeadingTokens) {
        return {};
    }
    return {tokens, tokens + count};
}

void keepLeadingState(TextModel& text, int32_t sequence, const std::vector<int32_t>& tokens) {
    const size_t size = llama_state_seq_get_size_ext(text.context, sequence, 0);
    if (size == 0 || size > kKeptLeadingBytes) {
        return;
    }
    try {
        std::vector<uint8_t> bytes(size);
        if (llama_state_seq_get_data_ext(text.context, bytes.data(), size, sequence, 0) == size) {
            text.beforePictures.insert(std::move(bytes), {}, tokens);
        }
    } catch (const std::bad_alloc&) {
        // Not kept; the request goes on.
    }
}

// Read in place of another where both are pictures of the same kind, tokens and positions.
bool standsFor(const mtmd_input_chunk* kept, const mtmd_input_chunk* placed) {
    return mtmd_input_chunk_get_type(kept) == mtmd_input_chunk_get_type(placed) &&
           mtmd_input_chunk_get_n_tokens(kept) == mtmd_input_chunk_get_n_tokens(placed) &&
           mtmd_input_chunk_get_n_pos(kept) == mtmd_input_chunk_get_n_pos(placed);
}

std::shared_ptr<mtmd_input_chunks> owned(mtmd_input_chunks* chunks) {
    if (chunks == nullptr) {
        return nullptr;
    }
    return {chunks, mtmd_input_chunks_free};
}

} // namespace

const PictureTiles::Entry* PictureTiles::lookup(const ImageEmbeddings::Digest& key) {
    const auto found = std::ranges::find(entries_, key, &Entry::key);
    if (found == entries_.end()) {
        return nullptr;
    }
    std::rotate(found, found + 1, entries_.end());
    return &entries_.back();
}

void PictureTiles::insert(Entry entry) {
    std::erase_if(entries_, [&](const Entry& kept) { return kept.key == entry.key; });
    if (entries_.size() >= kCapacity) {
        entries_.erase(entries_.begin());
    }
    entries_.push_back(std::move(entry));
}

size_t PicturePrompt::tokenCount() const {
    size_t count = 0;
    for (const mtmd_input_chunk* chunk : order) {
        count += mtmd_input_chunk_get_n_tokens(chunk);
    }
    return count;
}

std::optional<std::vector<const mtmd_input_chunk*>> withKeptPictures(const mtmd_input_chunks* layout,
                                                                     const mtmd_input_chunks* kept) {
    std::vector<const mtmd_input_chunk*> pictures;
    for (size_t i = 0; i < mtmd_input_chunks_size(kept); ++i) {
        const mtmd_input_chunk* chunk = mtmd_input_chunks_get(kept, i);
        if (mtmd_input_chunk_get_type(chunk) != MTMD_INPUT_CHUNK_TYPE_TEXT) {
            pictures.push_back(chunk);
        }
    }
    std::vector<const mtmd_input_chunk*> order;
    size_t next = 0;
    for (size_t i = 0; i < mtmd_input_chunks_size(layout); ++i) {
        const mtmd_input_chunk* chunk = mtmd_input_chunks_get(layout, i);
        if (mtmd_input_chunk_get_type(chunk) == MTMD_INPUT_CHUNK_TYPE_TEXT) {
            order.push_back(chunk);
            continue;
        }
        if (next == pictures.size() || !standsFor(pictures[next], chunk)) {
            return std::nullopt;
        }
        order.push_back(pictures[next++]);
    }
    if (next == 0 || next != pictures.size()) {
        return std::nullopt;
    }
    return order;
}

PicturePrompt picturePrompt(TextModel& text, const std::vector<uint8_t>& image, const std::string& prompt) {
    PicturePrompt out;
    out.key = ImageEmbeddings::digest(image);
    // The same bytes decode and tile alike under the same projector: the prompt's own layout, with
    // the kept tiles where it places the picture, is what the library gives the prompt and picture,
    // where the layout's pictures are the kept ones' in number and size.
    if (const PictureTiles::Entry* kept = text.pictureTiles.lookup(out.key)) {
        if (auto layout = owned(tokenizeLayout(kept->width, kept->height, prompt, text.projector))) {
            if (auto order = withKeptPictures(layout.get(), kept->chunks.get())) {
                out.chunks = std::move(layout);
                out.keptTiles = kept->chunks;
                out.order = std::move(*order);
                return out;
            }
        }
    }
    std::pair<uint32_t, uint32_t> size;
    out.chunks = owned(tokenizeImage(image, prompt, text.projector, &size));
    for (size_t i = 0; i < mtmd_input_chunks_size(out.chunks.get()); ++i) {
        out.order.push_back(mtmd_input_chunks_get(out.chunks.get(), i));
    }
    text.pictureTiles.insert({out.key, out.chunks, size.first, size.second});
    return out;
}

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

void evaluateImage(TextModel& text, Slot& slot, const PicturePrompt& prompt) {
    if (text.projector == nullptr || !slot.sampler) {
        throw EngineError::notLoaded("projector");
    }
    const std::vector<const mtmd_input_chunk*>& chunks = prompt.order;
    const size_t count = chunks.size();
    std::vector<size_t> sizes;
    for (const mtmd_input_chunk* chunk : chunks) {
        if (mtmd_input_chunk_get_type(chunk) != MTMD_INPUT_CHUNK_TYPE_TEXT) {
            sizes.push_back(pictureFloats(text, chunk));
        }
    }
    // The same picture under the same projector gives the same chunks; a kept entry that differs
    // is not used rather than read past its end.
    const auto& key = prompt.key;
    ImageEmbeddings::Chunks* kept = text.pictures.lookup(key);
    if (kept != nullptr && !std::ranges::equal(*kept, sizes, {}, &std::vector<float>::size)) {
        kept = nullptr;
    }
    // Each step on the threads of a prompt, not on those the last few-token step happened to take,
    // as many as the cores free at its start allow. The first look spans the time the service sat
    // idle before the request (a page drawn, another program's work): after a picture's encode the
    // next one sees the present, and the rest of the read takes the cores that are free then.
    const auto takeFreeCores = [&text] {
        const int32_t threads = std::min(text.readingThreads, text.freeCores.count());
        llama_set_n_threads(text.context, threads, threads);
    };
    // A look now: the one after a first picture's encode (a request whose text before the picture
    // was kept) then spans the encode, not the idle time before the request as well.
    text.freeCores.count();
    ImageEmbeddings::Chunks encoded;
    size_t picture = 0;
    llama_pos past = 0;
    size_t from = 0;
    // The text before the picture read once for every request that begins with it.
    const std::vector<int32_t> leading = keptLeadingTokens(text, chunks);
    if (!leading.empty()) {
        const SequenceState* state = text.beforePictures.lookup(leading);
        if (state != nullptr && restorePrefix(text, *state, slot.sequence)) {
            past = static_cast<llama_pos>(leading.size());
            from = 1;
            slot.reply.cachedTokens = static_cast<int64_t>(leading.size());
        }
    }
    for (size_t i = from; i < count; ++i) {
        const mtmd_input_chunk* chunk = chunks[i];
        int32_t r = 0;
        if (mtmd_input_chunk_get_type(chunk) == MTMD_INPUT_CHUNK_TYPE_TEXT) {
            takeFreeCores();
            r = mtmd_helper_eval_chunk_single(text.projector, text.context, chunk, past, slot.sequence,
                                              text.batch->capacity, i + 1 == count, &past);
            if (r == 0 && i == 0 && !leading.empty()) {
                keepLeadingState(text, slot.sequence, leading);
            }
        } else {
            float* embeddings = kept != nullptr ? (*kept)[picture].data() : encodePicture(text.projector, chunk);
            if (kept == nullptr) {
                encoded.emplace_back(embeddings, embeddings + sizes[picture]);
            }
            ++picture;
            takeFreeCores();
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
    text.decodingThreads.tookOther();
    slot.position = past;
    slot.accept(slot.sampler->sample(-1, text.context), *text.model);
}

} // namespace qor
