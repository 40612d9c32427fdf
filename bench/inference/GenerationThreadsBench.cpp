// How many threads generation should decode and read prompts on, and how they wait: a bare
// llama_decode loop at 1, 2, 4, 6, ... threads on the benchmark model (about 100 M parameters,
// F16, 200 MB: a token reads all of it, tens of milliseconds on one core), against the inference
// service streaming the same prompt on the same model, quiet and beside other work, in one run.
//
// The OpenMP wait policy is read when the runtime loads, so it is the environment's: run the
// bench as `OMP_WAIT_POLICY=passive bench_generation_threads` (or active, or GOMP_SPINCOUNT=N)
// to give the bare loop and the service one policy; without one, the bare loop waits the
// runtime's default way and the service the way its launcher sets.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "QorLlama/LlamaModel.h"
#include "QorLlama/tests/ServiceClient.h"
#include "bench/inference/GenerationBench.h"
#include "bench/BenchMedian.h"
#include "llama.h"
#include "tests/tools/TestModels.h"

namespace {

using namespace qor;
using namespace qor::bench;

constexpr int kGenerated = 48;
constexpr int kRounds = 2;

// 1, 2, 4, 6, ... up to every allowed core, with every core and every core but one always in.
std::vector<int> threadCounts() {
    const int cores = allowedCores();
    std::vector<int> counts{1};
    for (int n = 2; n < cores - 1; n += 2) counts.push_back(n);
    if (cores > 2) counts.push_back(cores - 1);
    if (cores > 1) counts.push_back(cores);
    return counts;
}

// A prompt of about 400 tokens, one batch; `mark` at its start keeps a service from finding it cached.
std::string longPrompt(int mark) {
    std::string text = std::to_string(mark) + " Statement of account.";
    while (text.size() < 400) text += " Ledger line " + std::to_string(text.size()) + " paid in full.";
    return text;
}

bench::BareDecodeLoop* bareLoop() {
    static auto* shared = new bench::BareDecodeLoop(benchModel().string(), kContext, kSlots, kBatch);
    return shared->ready() ? shared : nullptr;
}

std::vector<llama_token> bareReadTokens() {
    return bareLoop()->tokenize("<|im_start|>user\n" + longPrompt(-1) + "<|im_end|>\n<|im_start|>assistant\n");
}

testing::Service* service() {
    static auto* shared = startedService();
    return shared;
}

int loadThreads(benchmark::State& state) { return state.range(0) != 0 ? std::max(1, allowedCores() / 2) : 0; }

// Decoding and reading at each thread count, the best of `kRounds` runs each (other work only
// ever slows a run down), the counts taken in turns so that each round meets the same load.
// "decode_N" and "read_N" are tokens per second; "busy_N" the cores the process kept busy
// while decoding, where a policy that spins shows itself.
std::map<std::string, double> bareBest; // what the service is set against, per load
void BM_BareThreads(benchmark::State& state) {
    if (bareLoop() == nullptr) return state.SkipWithError("no model");
    const std::vector<int> counts = threadCounts();
    const std::vector<llama_token> prompt = bareReadTokens();
    std::map<int, bench::BareDecodeLoop::Rate> decode, read;
    for (auto _ : state) {
        const BusyLoops load(loadThreads(state));
        for (int round = 0; round < kRounds; ++round) {
            for (int threads : counts) {
                const auto d = bareLoop()->decode(threads, kGenerated);
                if (d.tokensPerSecond > decode[threads].tokensPerSecond) decode[threads] = d;
                const auto r = bareLoop()->readRate(threads, prompt);
                if (r.tokensPerSecond > read[threads].tokensPerSecond) read[threads] = r;
            }
        }
    }
    int bestDecode = counts.front(), bestRead = counts.front();
    for (int threads : counts) {
        const std::string n = std::to_string(threads);
        state.counters["decode_" + n] = decode[threads].tokensPerSecond;
        state.counters["busy_" + n] = decode[threads].busyCores;
        state.counters["read_" + n] = read[threads].tokensPerSecond;
        if (decode[threads].tokensPerSecond > decode[bestDecode].tokensPerSecond) bestDecode = threads;
        if (read[threads].tokensPerSecond > read[bestRead].tokensPerSecond) bestRead = threads;
    }
    state.counters["best_decode_threads"] = bestDecode;
    state.counters["best_read_threads"] = bestRead;
    state.counters["service_decode_threads"] = decodeThreads();
    state.counters["service_read_threads"] = promptThreads();
    const std::string load = std::to_string(state.range(0));
    bareBest["decode" + load] = bestDecode;
    bareBest["read" + load] = bestRead;
}
BENCHMARK(BM_BareThreads)->ArgName("loaded")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

// Steps of a few tokens (streams side by side, a sequence's drafts) on the service's decoding
// count against its reading count: "few_K" is K tokens' speed on the first over the second, so
// where it drops below one, such a step should go to the reading count.
void BM_BareFewTokens(benchmark::State& state) {
    if (bareLoop() == nullptr) return state.SkipWithError("no model");
    const int decoding = decodeThreads();
    const int reading = promptThreads();
    const std::vector<llama_token> prompt = bareReadTokens();
    const std::vector<int> sizes{2, 4, 8, 16, 32, 64};
    std::map<int, double> onDecoding, onReading;
    for (auto _ : state) {
        const BusyLoops load(loadThreads(state));
        for (int round = 0; round < 2 * kRounds; ++round) {
            for (int size : sizes) {
                const std::vector<llama_token> tokens(prompt.begin(), prompt.begin() + size);
                onDecoding[size] = std::max(onDecoding[size], bareLoop()->readRate(decoding, tokens).tokensPerSecond);
                onReading[size] = std::max(onReading[size], bareLoop()->readRate(reading, tokens).tokensPerSecond);
            }
        }
    }
    for (int size : sizes) state.counters["few_" + std::to_string(size)] = onDecoding[size] / onReading[size];
    state.counters["decoding_threads"] = decoding;
    state.counters["reading_threads"] = reading;
}
BENCHMARK(BM_BareFewTokens)->ArgName("loaded")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

// The service's stream against the bare loop, in turns so that both meet the same load: each
// reply is followed by the bare loop over as many tokens at its best count found above and at
// the service's count, then a prompt read by both (the service's figure from its time to the
// first token). Replies a random model ends before a quarter of their length are not counted.
// Medians of the rates and of the per-turn ratios; "service_busy" is the cores the service kept
// busy while answering.
void BM_ServiceAgainstBare(benchmark::State& state) {
    if (service() == nullptr || bareLoop() == nullptr) return state.SkipWithError("no service or model");
    const std::string load = std::to_string(state.range(0));
    const int bestDecode =
        bareBest.count("decode" + load) ? static_cast<int>(bareBest["decode" + load]) : decodeThreads();
    const int bestRead = bareBest.count("read" + load) ? static_cast<int>(bareBest["read" + load]) : promptThreads();
    const pid_t process = service()->connection->runningConnection()->processId();
    const std::vector<llama_token> prompt = bareReadTokens();
    std::vector<double> streamed, bare, sameCount, ratio, busy, serviceRead, bareRead, readRatio;
    int turn = 0;
    const BusyLoops other(loadThreads(state));
    for (auto _ : state) {
        const double cpu = bench::cpuSeconds(process);
        const auto reply = service()
                               ->generate(MessageCoding::encode(request(
                                   "s" + std::to_string(turn), {ChatMessage{"user", "Tell me a story."}}, kGenerated)))
                               .get();
        if (reply.error) return state.SkipWithError(reply.error->c_str());
        if (reply.generatedTokens >= kGenerated / 4) {
            busy.push_back((bench::cpuSeconds(process) - cpu) / reply.totalSeconds);
            streamed.push_back(reply.decodeTokensPerSecond());
            bare.push_back(bareLoop()->decode(bestDecode, static_cast<int>(reply.generatedTokens)).tokensPerSecond);
            ratio.push_back(streamed.back() / bare.back());
            sameCount.push_back(
                bareLoop()->decode(decodeThreads(), static_cast<int>(reply.generatedTokens)).tokensPerSecond);
        }
        const auto first = service()
                               ->generate(MessageCoding::encode(
                                   request("r" + std::to_string(turn), {ChatMessage{"user", longPrompt(turn)}}, 1)))
                               .get();
        if (first.error) return state.SkipWithError(first.error->c_str());
        serviceRead.push_back(static_cast<double>(first.promptTokens) / first.timeToFirstToken);
        bareRead.push_back(bareLoop()->readRate(bestRead, prompt).tokensPerSecond);
        readRatio.push_back(serviceRead.back() / bareRead.back());
        ++turn;
    }
    state.counters["turns"] = static_cast<double>(streamed.size());
    state.counters["service_decode_tps"] = median(streamed);
    state.counters["bare_best_decode_tps"] = median(bare);
    state.counters["decode_ratio"] = median(ratio);
    state.counters["bare_service_count_decode_tps"] = median(sameCount);
    state.counters["service_busy"] = median(busy);
    state.counters["service_read_tps"] = median(serviceRead);
    state.counters["bare_best_read_tps"] = median(bareRead);
    state.counters["read_ratio"] = median(readRatio);
}
BENCHMARK(BM_ServiceAgainstBare)->ArgName("loaded")->Arg(0)->Arg(1)->Iterations(12)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
