#pragma once

#include "QorLlama/EngineError.h"
#include "services/GenerationMessages.h"
#include "services/ModelMessages.h"

#include "llama.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qor {

class LlamaModel;
struct PicturePrompt;

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// How many leading bytes end on a whole UTF-8 character (only a started character
// whose continuation bytes are still missing is held back).
size_t completeUTF8Length(const std::string& bytes);

// The batch handed to llama_decode; filled directly by its users.
class TokenBatch {
public:
    explicit TokenBatch(int32_t capacity);
    ~TokenBatch();
    TokenBatch(const TokenBatch&) = delete;
    TokenBatch& operator=(const TokenBatch&) = delete;

    void clear() { raw.n_tokens = 0; }
    bool full() const { return raw.n_tokens >= capacity; }
    // Returns the index the token was placed at.
    int32_t add(int32_t token, int32_t position, int32_t sequence, bool logits);

    llama_batch raw;
    int32_t capacity;
};

struct SequenceState {
    std::vector<uint8_t> llm;
    std::vector<uint8_t> draft;
};

// Saved prompt-prefix states keyed by their exact token lists, least recently used first.
struct PrefixCache {
    std::vector<std::pair<std::vector<int32_t>, SequenceState>> entries;
    size_t capacity = 4;

    void insert(std::vector<uint8_t> llm, std::vector<uint8_t> draft, const std::vector<int32_t>& tokens);
    // The entry's own state, valid until the cache changes again.
    const SequenceState* lookup(const std::vector<int32_t>& tokens);
    size_t bytes() const;
};

// The request's sampler chain plus an optional grammar kept outside the chain.
class TokenSampler {
public:
    TokenSampler(const llama_vocab* vocab, float temperature, float repeatPenalty,
                 const std::optional<std::string>& grammar);
    ~TokenSampler();
    TokenSampler(const TokenSampler&) = delete;
    TokenSampler& operator=(const TokenSampler&) = delete;

    int32_t sample(int32_t index, llama_context* context);
    // Text generated so far, for the UTF-8 check on grammar candidates.
    void noteBytes(const std::string& piece);
    // Tokens of the reply written before this request, taken as if sampled; throws when the
    // grammar cannot read them.
    void written(const std::vector<int32_t>& tokens);

    llama_sampler* chain = nullptr;
    llama_sampler* grammar = nullptr;
    std::vector<llama_token_data> candidates;

private:
    std::optional<int32_t> resample(int32_t index, llama_context* context);
    bool keepsUTF8(int32_t token) const;

    const llama_vocab* vocab_;
    std::string pending_; // an unfinished last character of the output
};

std::string grammarFromSchema(const std::string& schema, bool compact);

// Notices output that repeats whole lines or runs away inside one line.
struct RepeatWatch {
    std::vector<std::string> lines;
    std::string line;

    bool feed(const std::string& piece);
};

struct Slot {
    using TokenHandler = std::function<void(const std::string&)>;
    using ReplyHandler = std::function<void(const GenerateReply&)>;

    Slot(GenerateRequest request, TokenHandler onToken, ReplyHandler continuation);
    ~Slot();
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

    void finish(StopReason reason, std::optional<std::string> error, ErrorCode code = ErrorCode::failed);
    // Takes one sampled token: streams its whole characters, and ends the request at the end of
    // the text, on repetition or at its budget, or keeps the token as the next to decode.
    void accept(int32_t token, const LlamaModel& model);

    GenerateRequest request;
    TokenHandler onToken;
    ReplyHandler continuation;
    Clock::time_point received = Clock::now();
    GenerateReply reply;
    int64_t maxTokens = 0;
    std::unique_ptr<TokenSampler> sampler;
    int32_t sequence = -1;
    std::vector<int32_t> prompt;
    size_t promptRead = 0;
    std::optional<int32_t> snapshotAt;
    std::vector<int32_t> prefixTokens;
    int32_t position = 0;
    std::optional<int32_t> next;
    int32_t outputIndex = -1;
    std::vector<int32_t> draft;
    std::vector<int32_t> draftIndices;
    bool drafts = true;
    bool verifying = false;
    bool cancelled = false;
    bool started = false;
    std::shared_ptr<const PicturePrompt> picture;
    bool isFinished = false;
    std::string bytes;
    std::string unsent;
    std::optional<RepeatWatch> watch;

    size_t promptLeft() const { return prompt.size() - promptRead; }
};

// One request's own step: a failure ends that request alone.
template <typename Step>
void forRequest(Slot& slot, const char* step, Step&& work) {
    try {
        work();
    } catch (const std::exception& error) {
        slot.finish(StopReason::error, failureText(step, error), errorCodeOf(error));
    }
}

} // namespace qor
