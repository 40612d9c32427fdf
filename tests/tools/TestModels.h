#pragma once

// Tiny random-weight GGUF models, so that every test of models runs on real llama.cpp with
// no download. The files are written by llama.cpp itself (llama_model_init_from_user lays out
// the tensors the architecture expects, the gguf writer stores them with our metadata), with
// fixed seeds: the same bytes on every run.
//
// Using them from a test:
//   target_link_libraries(<test> PRIVATE qor_test_models)       (CMake; tests/tools)
//   const qor::TestModelFiles& models = qor::testModels();      (generated once into
//                                                                ${CMAKE_BINARY_DIR}/test-models)
// The `test_models` CMake target writes the same folder at build time; `bench_model` adds the
// ~200 MB benchmark model, which qor::benchModel() otherwise writes on first use. The command
// line tool is `qor-make-test-models <out-dir> [--bench]`.
//
// llama.cpp targets: qor_ggml, qor_llama, qor_llama_common, qor_mtmd (or qor_llama_all), see
// third_party/llama.cmake; common headers are included as <common/chat.h>, <common/sampling.h>.

#include <filesystem>
#include <string>

namespace qor {

struct TestModelFiles {
    std::filesystem::path text;      // "llama": byte-level BPE vocabulary, ChatML chat template
    std::filesystem::path embedding; // "bert": mean pooling
    std::filesystem::path reranker;  // "bert": rank pooling with a classifier head
    std::filesystem::path projector; // "clip": vision encoder + MLP projector for `text`
};

// What tests may rely on.
namespace test_models {
// Text model: 256 byte tokens, a few merges, then the special tokens below.
inline constexpr int textEmbeddingLength = 128;
inline constexpr int textContextLength = 2048;
inline constexpr const char* beginOfText = "<|begin_of_text|>"; // BOS, added by tokenization
inline constexpr const char* endOfText = "<|endoftext|>";       // EOS
inline constexpr const char* imStart = "<|im_start|>";
inline constexpr const char* imEnd = "<|im_end|>"; // EOT: generation stops here too
// A user-defined token of the text model, 300 bytes ("€" 100 times): longer than one
// 256-byte piece buffer.
std::string longPiece();
inline constexpr const char* chatTemplate =
    "{%- for message in messages -%}"
    "{{ '<|im_start|>' + message['role'] + '\\n' + message['content'] + '<|im_end|>\\n' }}"
    "{%- endfor -%}"
    "{%- if add_generation_prompt -%}{{ '<|im_start|>assistant\\n' }}{%- endif -%}";

// Embedding and reranker models: the same byte vocabulary with [CLS] (BOS) and [SEP] (EOS, SEP).
inline constexpr int embeddingLength = 96;
inline constexpr int embeddingContextLength = 512;
inline constexpr int rerankerContextLength = 512;

// Projector: any image becomes imageSize x imageSize pixels and imageTokens embeddings.
inline constexpr int imageSize = 28;
inline constexpr int imageTokens = 4;

// Benchmark model: "llama", F16, about 100 M parameters.
inline constexpr int benchEmbeddingLength = 768;
inline constexpr int benchLayerCount = 14;
inline constexpr int benchContextLength = 4096;
} // namespace test_models

// Writes the four tiny models into `folder` (created if missing), replacing earlier copies.
TestModelFiles writeTestModels(const std::filesystem::path& folder);

// Writes the benchmark model into `folder` and returns its path.
std::filesystem::path writeBenchModel(const std::filesystem::path& folder);

// The build tree's shared folder of test models.
std::filesystem::path testModelsFolder();

// The shared copies, written on first use if the folder lacks them or holds an older
// generation. Safe from parallel test processes: files are renamed into place.
const TestModelFiles& testModels();
std::filesystem::path benchModel();

} // namespace qor
