#pragma once

// What the generation benchmarks share: the service's settings they load with, their requests,
// and a bare llama_decode loop in the benchmark's own process with the service's context
// settings and sampler, one sequence, no service around it.
#include "bench/BenchCores.h"

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "QorLlama/tests/ServiceClient.h"
#include "llama.h"
#include "services/GenerationMessages.h"
#include "services/ModelMessages.h"
#include "tests/tools/TestModels.h"

namespace qor::bench {

inline constexpr int kContext = 4096;
inline constexpr int kSlots = 8;
inline constexpr int kBatch = 512;

inline LoadRequest benchLoad() { return LoadRequest{ModelRole::llm, kContext, kSlots, kBatch, kBatch, 0}; }

inline GenerateRequest request(const std::string& id, std::vector<ChatMessage> messages, int maxTokens) {
    GenerateRequest r;
    r.id = id;
    r.messages = std::move(messages);
    r.maxTokens = maxTokens;
    // Random weights make the end token the greedy choice; a draw keeps generation going.
    r.temperature = 1.0f;
    return r;
}

// What the application's launcher adds to the inference service's environment.
inline std::vector<std::string> launchEnvironment() {
    const auto launch = launchForService("com.bench.inference");
    return launch ? launch->environment : std::vector<std::string>{};
}

// The inference service as the application starts it, the benchmark model loaded; null when it
// would not load.
inline testing::Service* startedService() {
    auto* service = new testing::Service(QOR_INFERENCE_PROGRAM, launchEnvironment());
    if (service->load(ModelRole::llm, benchModel(), benchLoad()).error) {
        delete service;
        return nullptr;
    }
    return service;
}

// CPU seconds a process has used, every thread counted, from /proc.
inline double cpuSeconds(pid_t process) {
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i >= 14) ticks += std::stod(field);
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

inline double processCpuSeconds() { return cpuSeconds(::getpid()); }

// The machine's load average over the last minute.
inline double loadAverage() {
    std::ifstream in("/proc/loadavg");
    double one = 0;
    in >> one;
    return one;
}

class BareDecodeLoop {
public:
    // One run's speed and the cores the process kept busy meanwhile (CPU time over wall time).
    struct Rate {
        double tokensPerSecond = 0;
        double busyCores = 0;
    };

    BareDecodeLoop(const std::string& modelFile, int contextLength, int slots, int batchSize) {
        llama_backend_init();
        llama_log_set([](enum lm_ggml_log_level, const char*, void*) {}, nullptr);
        model = llama_model_load_from_file(modelFile.c_str(), llama_model_default_params());
        if (model == nullptr) return;
        llama_context_params params = llama_context_default_params();
        params.n_ctx = static_cast<uint32_t>(contextLength);
        params.n_batch = static_cast<uint32_t>(batchSize);
        params.n_ubatch = static_cast<uint32_t>(batchSize);
        params.n_seq_max = static_cast<uint32_t>(slots);
        params.kv_unified = true;
        context = llama_init_from_model(model, params);
        batch = llama_batch_init(batchSize, 0, 1);
        capacity = batchSize;
    }

    bool ready() const { return context != nullptr; }

    std::vector<llama_token> tokenize(const std::string& text) const {
        const llama_vocab* vocab = llama_model_get_vocab(model);
        std::vector<llama_token> tokens(text.size() + 8);
        tokens.resize(
            static_cast<size_t>(llama_tokenize(vocab, text.data(), static_cast<int32_t>(text.size()), tokens.data(),
                                               static_cast<int32_t>(tokens.size()), true, true)));
        return tokens;
    }

    // Tokens per second over `generated` tokens after the first, decoding on `threads` threads;
    // with `mostSeconds`, over those decoded by then (a count that collapses need not be waited out).
    Rate decode(int threads, int generated, const std::string& prompt = kStoryPrompt, double mostSeconds = 0) {
        llama_set_n_threads(context, threads, threads);
        llama_memory_clear(llama_get_memory(context), true);
        const std::vector<llama_token> tokens = tokenize(prompt);
        readPrompt(tokens);
        llama_sampler* sampler = llama_sampler_chain_init(llama_sampler_chain_default_params());
        llama_sampler_chain_add(sampler, llama_sampler_init_temp(1.0f));
        llama_sampler_chain_add(sampler, llama_sampler_init_dist(LLAMA_DEFAULT_SEED));
        auto position = static_cast<llama_pos>(tokens.size());
        llama_token next = llama_sampler_sample(sampler, context, -1);
        const double cpu = processCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        int decoded = 0;
        for (int i = 1; i < generated; ++i) {
            batch.n_tokens = 0;
            place(next, position++, true);
            llama_decode(context, batch);
            next = llama_sampler_sample(sampler, context, -1);
            ++decoded;
            if (mostSeconds > 0 &&
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > mostSeconds)
                break;
        }
        llama_sampler_free(sampler);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return {decoded / seconds, (processCpuSeconds() - cpu) / seconds};
    }

    // Prompt tokens read per second, `batchThreads` threads reading batches of the context's size.
    Rate readRate(int batchThreads, const std::vector<llama_token>& tokens) {
        llama_set_n_threads(context, batchThreads, batchThreads);
        llama_memory_clear(llama_get_memory(context), true);
        const double cpu = processCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        readPrompt(tokens);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return {static_cast<double>(tokens.size()) / seconds, (processCpuSeconds() - cpu) / seconds};
    }

    static constexpr const char* kStoryPrompt = "<|im_start|>user\nTell me a story.<|im_end|>\n<|im_start|>assistant\n";

    llama_model* model = nullptr;
    llama_context* context = nullptr;
    llama_batch batch{};

private:
    void readPrompt(const std::vector<llama_token>& tokens) {
        for (size_t from = 0; from < tokens.size(); from += static_cast<size_t>(capacity)) {
            batch.n_tokens = 0;
            for (size_t i = from; i < tokens.size() && batch.n_tokens < capacity; ++i)
                place(tokens[i], static_cast<llama_pos>(i), i + 1 == tokens.size());
            llama_decode(context, batch);
        }
    }

    void place(llama_token token, llama_pos position, bool logits) {
        const int32_t i = batch.n_tokens++;
        batch.token[i] = token;
        batch.pos[i] = position;
        batch.n_seq_id[i] = 1;
        batch.seq_id[i][0] = 0;
        batch.logits[i] = logits;
    }

    int capacity = 0;
};

} // namespace qor::bench
