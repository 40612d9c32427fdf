// Generation through the inference service against a bare llama_decode loop in one process,
// over the same benchmark model and context settings; concurrency; cached prompt prefixes.
#include "bench/BenchMedian.h"
#include <benchmark/benchmark.h>
#include <sched.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "QorLlama/tests/ServiceClient.h"
#include "QorLlama/LlamaModel.h"
#include "tests/tools/TestModels.h"
#include "llama.h"

namespace {

using namespace qor;

constexpr int kContext = 4096;
constexpr int kSlots = 8;
constexpr int kBatch = 512;
constexpr int kGenerated = 128;

LoadRequest benchLoad() { return LoadRequest{ModelRole::llm, kContext, kSlots, kBatch, kBatch, 0}; }

GenerateRequest request(const std::string& id, std::vector<ChatMessage> messages, int maxTokens) {
    GenerateRequest r;
    r.id = id;
    r.messages = std::move(messages);
    r.maxTokens = maxTokens;
    // Random weights make the end token the greedy choice; a draw keeps generation going.
    r.temperature = 1.0f;
    return r;
}

testing::Service* service() {
    static auto* shared = [] {
        auto* s = new testing::Service(QOR_INFERENCE_PROGRAM);
        const auto reply = s->load(ModelRole::llm, benchModel(), benchLoad());
        if (reply.error) {
            delete s;
            return static_cast<testing::Service*>(nullptr);
        }
        return s;
    }();
    return shared;
}

int allowedCores() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    return sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
}

// A bare llama_decode loop in this process: the service's context settings and sampler,
// one sequence.
class BareLoop {
public:
    BareLoop() {
        llama_backend_init();
        llama_log_set([](enum lm_ggml_log_level, const char*, void*) {}, nullptr);
        model = llama_model_load_from_file(benchModel().c_str(), llama_model_default_params());
        if (model == nullptr) return;
        llama_context_params params = llama_context_default_params();
        params.n_ctx = kContext;
        params.n_batch = kBatch;
        params.n_ubatch = kBatch;
        params.n_seq_max = kSlots;
        params.kv_unified = true;
        context = llama_init_from_model(model, params);
        batch = llama_batch_init(kBatch, 0, 1);
    }

    // Tokens per second over `generated` tokens after the first, decoding on `threads` threads.
    double rate(int threads, int generated) {
        llama_set_n_threads(context, threads, threads);
        llama_memory_clear(llama_get_memory(context), true);
        const llama_vocab* vocab = llama_model_get_vocab(model);
        const std::string prompt = "<|im_start|>user\nTell me a story.<|im_end|>\n<|im_start|>assistant\n";
        std::vector<llama_token> tokens(prompt.size() + 8);
        tokens.resize(
            static_cast<size_t>(llama_tokenize(vocab, prompt.data(), static_cast<int32_t>(prompt.size()), tokens.data(),
                                               static_cast<int32_t>(tokens.size()), true, true)));
        batch.n_tokens = 0;
        for (size_t i = 0; i < tokens.size(); ++i) place(tokens[i], static_cast<llama_pos>(i), i + 1 == tokens.size());
        llama_decode(context, batch);
        llama_sampler* sampler = llama_sampler_chain_init(llama_sampler_chain_default_params());
        llama_sampler_chain_add(sampler, llama_sampler_init_temp(1.0f));
        llama_sampler_chain_add(sampler, llama_sampler_init_dist(LLAMA_DEFAULT_SEED));
        auto position = static_cast<llama_pos>(tokens.size());
        llama_token next = llama_sampler_sample(sampler, context, -1);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 1; i < generated; ++i) {
            batch.n_tokens = 0;
            place(next, position++, true);
            llama_decode(context, batch);
            next = llama_sampler_sample(sampler, context, -1);
        }
        llama_sampler_free(sampler);
        return (generated - 1) / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    llama_model* model = nullptr;
    llama_context* context = nullptr;
    llama_batch batch{};

private:
    void place(llama_token token, llama_pos position, bool logits) {
        const int32_t i = batch.n_tokens++;
        batch.token[i] = token;
        batch.pos[i] = position;
        batch.n_seq_id[i] = 1;
        batch.seq_id[i][0] = 0;
        batch.logits[i] = logits;
    }
};

BareLoop* bareLoop() {
    static auto* shared = new BareLoop();
    return shared->context != nullptr ? shared : nullptr;
}

// The bare loop's fastest thread count here, found by BM_BareDecodeLoop.
int bestThreads = 0;

// The bare decode loop at every thread count from one to every core the process may use
// ("tps_<threads>", the best of three runs each: other work on the machine only ever slows a
// run down), and the fastest of them.
void BM_BareDecodeLoop(benchmark::State& state) {
    if (bareLoop() == nullptr) return state.SkipWithError("no model");
    const int cores = allowedCores();
    std::vector<double> rates(static_cast<size_t>(cores) + 1, 0.0);
    for (auto _ : state) {
        for (int round = 0; round < 3; ++round) {
            for (int threads = 1; threads <= cores; ++threads) {
                auto& best = rates[static_cast<size_t>(threads)];
                best = std::max(best, bareLoop()->rate(threads, kGenerated));
            }
        }
    }
    const auto best = std::max_element(rates.begin(), rates.end());
    bestThreads = static_cast<int>(best - rates.begin());
    state.counters["tokens_per_second"] = *best;
    state.counters["best_threads"] = bestThreads;
    state.counters["service_threads"] = decodeThreads();
    for (int threads = 1; threads <= cores; ++threads) {
        state.counters["tps_" + std::to_string(threads)] = rates[static_cast<size_t>(threads)];
    }
}
BENCHMARK(BM_BareDecodeLoop)->Iterations(1)->Unit(benchmark::kMillisecond);

// One stream through the service against the bare loop, taken in turns so that both meet the
// same load from the rest of the machine: each service reply is followed by the bare loop over
// as many tokens, on the service's own thread count and on the bare loop's fastest. A random
// model often ends early; replies shorter than a quarter of the length are not counted.
// Medians of the rates and of the per-turn ratios.
void BM_StreamAgainstBareLoop(benchmark::State& state) {
    if (service() == nullptr || bareLoop() == nullptr) return state.SkipWithError("no service or model");
    const int best = bestThreads > 0 ? bestThreads : decodeThreads();
    std::vector<double> through, sameThreads, bestCount, ratioSame, ratioBest;
    int turn = 0;
    for (auto _ : state) {
        const auto reply =
            service()
                ->generate(XPCCoding::encode(
                    request("s" + std::to_string(turn++), {ChatMessage{"user", "Tell me a story."}}, kGenerated)))
                .get();
        if (reply.error) return state.SkipWithError(reply.error->c_str());
        if (reply.generatedTokens < kGenerated / 4) continue;
        const int generated = static_cast<int>(reply.generatedTokens);
        through.push_back(reply.decodeTokensPerSecond());
        sameThreads.push_back(bareLoop()->rate(decodeThreads(), generated));
        bestCount.push_back(bareLoop()->rate(best, generated));
        ratioSame.push_back(through.back() / sameThreads.back());
        ratioBest.push_back(through.back() / bestCount.back());
    }
    state.counters["turns"] = static_cast<double>(through.size());
    state.counters["service_tps"] = median(through);
    state.counters["bare_service_threads_tps"] = median(sameThreads);
    state.counters["bare_best_threads_tps"] = median(bestCount);
    state.counters["ratio_service_threads"] = median(ratioSame);
    state.counters["ratio_best_threads"] = median(ratioBest);
}
BENCHMARK(BM_StreamAgainstBareLoop)->Iterations(60)->Unit(benchmark::kMillisecond);

// Aggregate generated tokens per second with N requests at once (N = 1 is the single stream).
// With `constrained`, a schema that no reply of this length can complete keeps a random model
// from ending early, so every request runs its whole length.
void BM_ServiceGeneration(benchmark::State& state, bool constrained) {
    if (service() == nullptr) return state.SkipWithError("no service");
    const int concurrent = static_cast<int>(state.range(0));
    double aggregate = 0;
    double perStream = 0;
    for (auto _ : state) {
        std::vector<std::future<GenerateReply>> futures;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < concurrent; ++i) {
            auto r = request("b" + std::to_string(i),
                             {ChatMessage{"user", "Tell me a story " + std::to_string(i) + "."}}, kGenerated);
            if (constrained) r.jsonSchema = R"({"type":"string","minLength":400})";
            futures.push_back(service()->generate(XPCCoding::encode(r)));
        }
        int64_t generated = 0;
        double streams = 0;
        for (auto& future : futures) {
            const auto reply = future.get();
            if (reply.error) return state.SkipWithError(reply.error->c_str());
            generated += reply.generatedTokens;
            streams += reply.decodeTokensPerSecond() / concurrent;
        }
        perStream = std::max(perStream, streams);
        aggregate =
            std::max(aggregate, static_cast<double>(generated) /
                                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["aggregate_tokens_per_second"] = aggregate;
    state.counters["stream_tokens_per_second"] = perStream;
}
BENCHMARK_CAPTURE(BM_ServiceGeneration, free, false)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ServiceGeneration, fullLength, true)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// Time to the first token of a 2,000-token prompt: read whole, then with its prefix restored.
void BM_ServiceTimeToFirstToken(benchmark::State& state) {
    if (service() == nullptr) return state.SkipWithError("no service");
    std::string background;
    while (background.size() < 1950) background += "Ledger line " + std::to_string(background.size()) + " paid. ";
    double cold = 0;
    double cached = 0;
    int64_t cachedTokens = 0;
    int64_t promptTokens = 0;
    int round = 0;
    for (auto _ : state) {
        // A new background each round, so the first request never finds it cached.
        const std::string shared = std::to_string(round++) + " " + background;
        auto first = request("cold", {ChatMessage{"system", shared}, ChatMessage{"user", "First?"}}, 1);
        first.cachedPrefixMessages = 1;
        auto second = first;
        second.id = "cached";
        second.messages[1].content = "Second?";
        const auto a = service()->generate(XPCCoding::encode(first)).get();
        const auto b = service()->generate(XPCCoding::encode(second)).get();
        cold += a.timeToFirstToken;
        cached += b.timeToFirstToken;
        cachedTokens = b.cachedTokens;
        promptTokens = b.promptTokens;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["cold_ttft_ms"] = 1000 * cold / n;
    state.counters["cached_ttft_ms"] = 1000 * cached / n;
    state.counters["speedup"] = cold / cached;
    state.counters["prompt_tokens"] = static_cast<double>(promptTokens);
    state.counters["cached_tokens"] = static_cast<double>(cachedTokens);
}
BENCHMARK(BM_ServiceTimeToFirstToken)->Iterations(3)->Unit(benchmark::kMillisecond);

// CPU seconds a process has used, from /proc.
double cpuSeconds(pid_t process) {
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

// Cores a process keeps busy over the second after a call, in which it is asked nothing.
double idleCores(pid_t process) {
    const double before = cpuSeconds(process);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return (cpuSeconds(process) - before) / seconds;
}

// A service of its own asked nothing: just started, after a model load, after an answer. The
// reference is the same service while it answers, so the idle figures read as a share of that.
void BM_ServiceIdleCores(benchmark::State& state) {
    for (auto _ : state) {
        testing::Service fresh(QOR_INFERENCE_PROGRAM);
        fresh.status();
        const pid_t process = fresh.connection->runningConnection()->processId();
        state.counters["started_idle_cores"] = idleCores(process);
        if (fresh.load(ModelRole::llm, benchModel(), benchLoad()).error) return state.SkipWithError("no model");
        state.counters["loaded_idle_cores"] = idleCores(process);
        const double before = cpuSeconds(process);
        const auto start = std::chrono::steady_clock::now();
        const auto reply =
            fresh.generate(XPCCoding::encode(request("idle", {ChatMessage{"user", "Tell me a story."}}, kGenerated)))
                .get();
        if (reply.error) return state.SkipWithError(reply.error->c_str());
        state.counters["answering_cores"] =
            (cpuSeconds(process) - before) /
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["answered_idle_cores"] = idleCores(process);
    }
}
BENCHMARK(BM_ServiceIdleCores)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
