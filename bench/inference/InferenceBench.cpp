// Generation through the inference service against a bare llama_decode loop in one process,
// over the same benchmark model and context settings; concurrency; cached prompt prefixes.
#include "bench/BenchMedian.h"
#include <benchmark/benchmark.h>
#include <sched.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "QorLlama/tests/ServiceClient.h"
#include "bench/inference/GenerationBench.h"
#include "QorLlama/LlamaModel.h"
#include "tests/tools/TestModels.h"
#include "llama.h"

namespace {

using namespace qor;
using namespace qor::bench;

constexpr int kGenerated = 128;

testing::Service* service() {
    static auto* shared = startedService();
    return shared;
}

bench::BareDecodeLoop* bareLoop() {
    static auto* shared = new bench::BareDecodeLoop(benchModel().string(), kContext, kSlots, kBatch);
    return shared->ready() ? shared : nullptr;
}

double bareRate(int threads, int generated) { return bareLoop()->decode(threads, generated).tokensPerSecond; }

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
                best = std::max(best, bareRate(threads, kGenerated));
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
                ->generate(MessageCoding::encode(
                    request("s" + std::to_string(turn++), {ChatMessage{"user", "Tell me a story."}}, kGenerated)))
                .get();
        if (reply.error) return state.SkipWithError(reply.error->c_str());
        if (reply.generatedTokens < kGenerated / 4) continue;
        const int generated = static_cast<int>(reply.generatedTokens);
        through.push_back(reply.decodeTokensPerSecond());
        sameThreads.push_back(bareRate(decodeThreads(), generated));
        bestCount.push_back(bareRate(best, generated));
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
            futures.push_back(service()->generate(MessageCoding::encode(r)));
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
        const auto a = service()->generate(MessageCoding::encode(first)).get();
        const auto b = service()->generate(MessageCoding::encode(second)).get();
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

// Cores a process keeps busy over the second after a call, in which it is asked nothing.
double idleCores(pid_t process) {
    const double before = bench::cpuSeconds(process);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return (bench::cpuSeconds(process) - before) / seconds;
}

// A service of its own asked nothing: just started, after a model load, after an answer. The
// reference is the same service while it answers, so the idle figures read as a share of that.
void BM_ServiceIdleCores(benchmark::State& state) {
    for (auto _ : state) {
        testing::Service fresh(QOR_INFERENCE_PROGRAM, launchEnvironment());
        fresh.status();
        const pid_t process = fresh.connection->runningConnection()->processId();
        state.counters["started_idle_cores"] = idleCores(process);
        if (fresh.load(ModelRole::llm, benchModel(), benchLoad()).error) return state.SkipWithError("no model");
        state.counters["loaded_idle_cores"] = idleCores(process);
        const double before = bench::cpuSeconds(process);
        const auto start = std::chrono::steady_clock::now();
        const auto reply =
            fresh
                .generate(MessageCoding::encode(request("idle", {ChatMessage{"user", "Tell me a story."}}, kGenerated)))
                .get();
        if (reply.error) return state.SkipWithError(reply.error->c_str());
        state.counters["answering_cores"] =
            (bench::cpuSeconds(process) - before) /
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["answered_idle_cores"] = idleCores(process);
    }
}
BENCHMARK(BM_ServiceIdleCores)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
