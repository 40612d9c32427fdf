#pragma once

#include "QorLlama/ImageInput.h"
#include "QorLlama/TextModel.h"

#include "mtmd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace qor::testing {

// A prompt as the decoder reads it: each run of text its tokens, each picture chunk its kind, its
// tokens and its positions.
inline std::vector<std::vector<int32_t>> readOrder(const std::vector<const mtmd_input_chunk*>& chunks) {
    std::vector<std::vector<int32_t>> order;
    for (const mtmd_input_chunk* chunk : chunks) {
        size_t count = 0;
        if (mtmd_input_chunk_get_type(chunk) == MTMD_INPUT_CHUNK_TYPE_TEXT) {
            const llama_token* tokens = mtmd_input_chunk_get_tokens_text(chunk, &count);
            order.emplace_back(tokens, tokens + count);
        } else {
            order.push_back({-1, static_cast<int32_t>(mtmd_input_chunk_get_type(chunk)),
                             static_cast<int32_t>(mtmd_input_chunk_get_n_tokens(chunk)),
                             static_cast<int32_t>(mtmd_input_chunk_get_n_pos(chunk))});
        }
    }
    return order;
}

inline std::vector<const mtmd_input_chunk*> allChunks(const mtmd_input_chunks* chunks) {
    std::vector<const mtmd_input_chunk*> all;
    for (size_t i = 0; i < mtmd_input_chunks_size(chunks); ++i) all.push_back(mtmd_input_chunks_get(chunks, i));
    return all;
}

using OwnedChunks = std::unique_ptr<mtmd_input_chunks, void (*)(mtmd_input_chunks*)>;

inline OwnedChunks tokenizedWhole(const TextModel& text, const Bytes& picture, const std::string& prompt) {
    return {tokenizeImage(picture, prompt, text.projector), mtmd_input_chunks_free};
}

// After the first prompt has shown the picture, each later prompt reads the projector's own
// tokenization of that whole prompt and picture, with the picture chunks of the first: the same
// tokens in the same runs, the same pictures in the same places. Returns the first's chunks.
inline std::shared_ptr<mtmd_input_chunks> expectKeptTilesReadAsTheWholePrompt(TextModel& text, const Bytes& picture,
                                                                              const std::vector<std::string>& prompts) {
    const PicturePrompt first = picturePrompt(text, picture, prompts.front());
    EXPECT_EQ(first.keptTiles, nullptr) << "a picture not seen before is tokenized with its prompt";
    EXPECT_EQ(readOrder(first.order), readOrder(allChunks(tokenizedWhole(text, picture, prompts.front()).get())));
    for (const std::string& prompt : prompts) {
        SCOPED_TRACE(prompt);
        const PicturePrompt built = picturePrompt(text, picture, prompt);
        EXPECT_EQ(built.keptTiles, first.chunks);
        EXPECT_EQ(readOrder(built.order), readOrder(allChunks(tokenizedWhole(text, picture, prompt).get())));
        size_t pictures = 0;
        for (const mtmd_input_chunk* chunk : built.order) {
            if (mtmd_input_chunk_get_type(chunk) == MTMD_INPUT_CHUNK_TYPE_TEXT) continue;
            ++pictures;
            const auto firsts = allChunks(first.chunks.get());
            EXPECT_NE(std::ranges::find(firsts, chunk), firsts.end()) << "a picture chunk not taken from the first";
        }
        EXPECT_GT(pictures, 0u);
    }
    return first.chunks;
}

} // namespace qor::testing
