#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct llama_model;
struct llama_vocab;

namespace qor {

// The process-wide capture of llama.cpp's and the multimodal library's log.
namespace engineLog {
void install();
// Returns what was logged since the last take and empties the capture.
std::string take();
void append(const char* text);
} // namespace engineLog

// A loaded model file; freed when the last holder lets go.
class LlamaModel {
public:
    // Loads from the received descriptors as "/dev/fd/N" paths (split files in order).
    static std::shared_ptr<LlamaModel> load(const std::vector<int>& fds, int32_t gpuLayers);
    ~LlamaModel();
    LlamaModel(const LlamaModel&) = delete;
    LlamaModel& operator=(const LlamaModel&) = delete;

    std::vector<int32_t> tokenize(const std::string& text, bool addSpecial) const;
    std::string piece(int32_t token) const;

    llama_model* pointer = nullptr;
    const llama_vocab* vocab = nullptr;

private:
    LlamaModel() = default;
};

// Threads for llama.cpp's decodes of one token or a few, at most: the physical cores this process
// may run on (its affinity mask, not the machine's count). Such a decode reads every weight for
// little arithmetic: a few threads take all the memory bandwidth there is, and each one more only
// adds a wait at every step, a long one when the machine is busy and a thread is not running. The
// count each step runs on is chosen from what steps take (StepThreads), so a core is left to the
// service's own threads only where that makes the steps faster.
inline constexpr int32_t kMostDecodeThreads = 4;
int32_t decodeThreads();
// Threads for decodes of many tokens at once (prompts), whose arithmetic grows with the tokens.
int32_t promptThreads();
// Steps of up to this many tokens (streams side by side, a sequence's drafts) decode on
// decodeThreads(), larger ones on promptThreads().
inline constexpr int32_t kFewTokens = 8;
// Prompt tokens a step reads while the cores free now are not known: enough to be a step of many
// tokens, on the prompt threads, and few enough to end soon on one thread.
inline constexpr size_t kPromptGlimpse = 32;

// A token's bytes, however long (no leading-space strip, special tokens not rendered).
std::string tokenPiece(const llama_vocab* vocab, int32_t token);

std::string fdPath(int fd);
// Bytes decoded as UTF-8 with ill-formed sequences replaced by U+FFFD.
std::string repairUTF8(const std::string& bytes);

} // namespace qor
