/*
 * Reads a model's token table and its first two token-type rows out of GGUF files, then serves
 * input embeddings one token at a time. read() checks metadata and shapes, keeps the token table
 * in its stored type and reduces the type rows to one float difference. row() converts a single
 * row on demand and adds that difference for the second segment, so the files are not needed once
 * read() has returned.
 */
#include "QorLlama/SegmentTables.h"

#include "QorLlama/EngineError.h"
#include "QorLlama/LlamaModel.h"

#include "ggml.h"
#include "gguf.h"
#include "llama.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace qor {

namespace {

// Holds both handles for one split file, so that continue, return and throw in readTable all
// release them.
struct GgufFile {
    lm_gguf_context* context = nullptr;
    std::FILE* file = nullptr;
    ~GgufFile() {
        if (context != nullptr) lm_gguf_free(context);
        if (file != nullptr) std::fclose(file);
    }
};

struct Table {
    lm_ggml_type type = LM_GGML_TYPE_F32;
    int64_t width = 0;
    int64_t rows = 0;
    std::vector<uint8_t> bytes;
};

// The named tensor from whichever split file holds it.
bool readTable(const std::vector<int>& files, const char* name, Table& table) {
    // A tensor that is absent or has an unusable shape or type gives false, while a file that
    // cannot be read throws: the caller can tell an unsuitable model from a failed load.
    for (int fd : files) {
        GgufFile gguf;
        const std::string path = fdPath(fd);
        gguf.context = lm_gguf_init_from_file(path.c_str(), {true, nullptr});
        if (gguf.context == nullptr) {
            throw EngineError::loadFailed("the model file could not be read as GGUF for its token types");
        }
        const int64_t id = lm_gguf_find_tensor(gguf.context, name);
        if (id < 0) continue;
        const int64_t* shape = lm_gguf_get_tensor_ne(gguf.context, id);
        table.type = lm_gguf_get_tensor_type(gguf.context, id);
        table.width = shape[0];
        table.rows = shape[1];
        if (table.width <= 0 || table.rows <= 0 || shape[2] != 1 || shape[3] != 1 ||
            (table.type != LM_GGML_TYPE_F32 && lm_ggml_get_type_traits(table.type)->to_float == nullptr)) {
            return false;
        }
        table.bytes.resize(lm_gguf_get_tensor_size(gguf.context, id));
        // The tensor's offset counts from the start of the data section, so the section's own
        // place in the file is added.
        const auto at =
            static_cast<off_t>(lm_gguf_get_data_offset(gguf.context) + lm_gguf_get_tensor_offset(gguf.context, id));
        gguf.file = std::fopen(path.c_str(), "rb");
        if (gguf.file == nullptr || fseeko(gguf.file, at, SEEK_SET) != 0 ||
            std::fread(table.bytes.data(), 1, table.bytes.size(), gguf.file) != table.bytes.size()) {
            throw EngineError::loadFailed(std::string("the model's ") + name + " could not be read");
        }
        return true;
    }
    return false;
}

// Row `row` of a table of `type` as floats; F32 has no conversion of its own.
void toFloat(lm_ggml_type type, const uint8_t* rows, int64_t width, int64_t row, float* out) {
    // The stored row size depends on the type: an F32 row of width 1024 takes 4096 bytes, so row 3
    // starts at byte 12288.
    const uint8_t* at = rows + static_cast<std::size_t>(row) * lm_ggml_row_size(type, width);
    if (type == LM_GGML_TYPE_F32) {
        std::memcpy(out, at, static_cast<std::size_t>(width) * sizeof(float));
    } else {
        lm_ggml_get_type_traits(type)->to_float(at, out, width);
    }
}

} // namespace

std::unique_ptr<SegmentTables> SegmentTables::read(const std::vector<int>& files, const llama_model* model) {
    char count[32] = {};
    if (llama_model_meta_val_str(model, "tokenizer.ggml.token_type_count", count, sizeof count) < 0 ||
        std::atoi(count) < 2) {
        return nullptr;
    }
    Table tokens;
    Table types;
    const int64_t width = llama_model_n_embd(model);
    // The token table needs one row per vocabulary entry, because row() indexes it by token id
    // alone.
    if (!readTable(files, "token_embd.weight", tokens) || !readTable(files, "token_types.weight", types) ||
        tokens.width != width || types.width != width || types.rows < 2 ||
        tokens.rows != llama_vocab_n_tokens(llama_model_get_vocab(model))) {
        return nullptr;
    }
    std::unique_ptr<SegmentTables> tables(new SegmentTables());
    tables->width_ = width;
    tables->tokens_ = tokens.rows;
    tables->type_ = tokens.type;
    std::vector<float> first(static_cast<std::size_t>(width));
    tables->secondOffset_.resize(static_cast<std::size_t>(width));
    toFloat(types.type, types.bytes.data(), width, 0, first.data());
    toFloat(types.type, types.bytes.data(), width, 1, tables->secondOffset_.data());
    // With 0.5 in type row 0 and 0.2 in row 1 the offset is -0.3; the graph's own 0.5 then leaves
    // 0.2, the value for type 1.
    for (int64_t i = 0; i < width; ++i) {
        tables->secondOffset_[static_cast<std::size_t>(i)] -= first[static_cast<std::size_t>(i)];
    }
    tables->tokenTable_ = std::move(tokens.bytes);
    return tables;
}

void SegmentTables::row(int32_t token, bool second, float* out) const {
    if (token < 0 || token >= tokens_) {
        throw EngineError::failed("rerank", "token " + std::to_string(token) + " is outside the vocabulary");
    }
    toFloat(static_cast<lm_ggml_type>(type_), tokenTable_.data(), width_, token, out);
    if (second) {
        for (int64_t i = 0; i < width_; ++i) {
            out[i] += secondOffset_[static_cast<std::size_t>(i)];
        }
    }
}

} // namespace qor
