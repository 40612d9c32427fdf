#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct llama_model;

namespace qor {

// A BERT model's token and token-type tables, for reading a pair as two segments. llama.cpp gives
// every token type 0; a cross-encoder trained with its passage as type 1 scores the pair as it was
// trained only when the passage's tokens carry type 1, which a decode from input embeddings gives:
// a token's row plus, in the second segment, the difference of type rows 1 and 0 (the graph adds
// row 0 and the positions itself).
class SegmentTables {
public:
    // The tables of a model whose metadata counts two token types or more, read from its GGUF
    // files; null for any other model, or one without the two tables.
    static std::unique_ptr<SegmentTables> read(const std::vector<int>& files, const llama_model* model);

    int64_t width() const { return width_; }
    // The token's input embedding (width() floats) in the first segment or the second.
    void row(int32_t token, bool second, float* out) const;

private:
    int64_t width_ = 0;
    int64_t tokens_ = 0;
    int type_ = 0; // lm_ggml_type of the token table
    std::vector<uint8_t> tokenTable_;
    std::vector<float> secondOffset_;
};

} // namespace qor
