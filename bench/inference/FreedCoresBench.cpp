// How soon and how far the inference service takes back the cores that other work leaves, on the
// small real models of scripts/models. A service is started while busy loops hold every core of
// this process's (as when it is started again beside other work), answers a reply and reads a
// prompt under them, and the loops end a moment into a long reply: its pieces, counted every
// 50 ms, show how many steps it takes the service to come back. Replies and prompt reads follow
// back to back on the quiet cores, each in turn with the bare llama_decode loop on the same cores
// and the same wait at the loop's fastest count in this run. The long reply is held against the
// bare loop over as many tokens, whose later tokens attend over more: its first half seconds,
// early in the reply, may come out above one.
//
// Run by hand, pinned to the cores to share, with QOR_SMALL_MODEL_FILES naming scripts/models' folder
// (and QOR_SERVICE_DIR another build's programs, to hold its service against the same bare loop):
//   taskset -c 2-4 bench_cores_freed [runs] [replies] [tokens]
#include "bench/BenchMedian.h"
#include "bench/inference/BareProcess.h"

#include "QorLlama/tests/ServiceClient.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace qor;
using bench::BareProcess;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kLongTokens = 1000;
constexpr double kLoadedSeconds = 0.3;
constexpr double kWindow = 0.5;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The bare loop's fastest count and its rate, each count asked by `rate`.
std::pair<int, double> fastest(int cores, const std::function<double(int)>& rate) {
    std::pair<int, double> best{1, 0};
    for (int threads = 1; threads <= cores; ++threads)
        if (const double r = rate(threads); r > best.second) best = {threads, r};
    return best;
}

// Pieces of a streamed reply as they arrived: seconds since the loops ended, and the count by then.
struct Arrivals {
    std::vector<std::pair<double, size_t>> seen;

    // Pieces a second from `from` for `seconds`.
    double rate(double from, double seconds) const {
        size_t first = 0, last = 0;
        bool started = false;
        for (const auto& [at, count] : seen) {
            if (at <= from) first = count;
            if (at <= from + seconds) last = count, started = true;
        }
        return started ? static_cast<double>(last - first) / seconds : 0;
    }
    double end() const { return seen.empty() ? 0 : seen.back().first; }
};

struct Run {
    double underLoad = 0, longAfter = 0, bareDecode = 0, bareRead = 0, longTokens = 0;
    std::vector<double> windows, decodeRatios, readRatios;
    int bareDecodeThreads = 0, bareReadThreads = 0;
};

Run measure(int run, const fs::path& program, const fs::path& model, const LoadRequest& load, BareProcess& bare,
            int replies, int tokens, int cores) {
    Run seen;
    const std::vector<std::string> environment = bench::launchEnvironment();
    auto loops = std::make_unique<bench::BusyLoops>(cores);
    testing::Service service(program, environment);
    if (const auto reply = service.load(ModelRole::llm, model, load); reply.error) {
        std::fprintf(stderr, "%s: %s\n", model.c_str(), reply.error->c_str());
        return seen;
    }
    const auto ask = [&](const std::string& id, std::vector<ChatMessage> messages, int most) {
        return service.generate(MessageCoding::encode(bench::request(id, std::move(messages), most))).get();
    };
    const auto under = ask("under" + std::to_string(run), bench::storyAsked(), tokens);
    seen.underLoad = under.decodeTokensPerSecond();
    ask("underRead" + std::to_string(run), bench::readAsked(run * 100), 1);

    // The long reply; the loops end once it has streamed for a while.
    const std::string id = "long" + std::to_string(run);
    // Counting, greedily, goes on for as long as asked, where a story may end within a second.
    const std::vector<ChatMessage> counting{{"user", "Count from 1 to 1000, one number a line."}};
    GenerateRequest counted = bench::request(id, counting, kLongTokens);
    counted.temperature = 0;
    auto future = service.generate(MessageCoding::encode(counted));
    Clock::time_point firstPiece{}, ended{};
    Arrivals arrivals;
    while (future.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        const size_t count = service.pieces->of(id).size();
        if (count > 0 && firstPiece == Clock::time_point{}) firstPiece = Clock::now();
        if (loops && firstPiece != Clock::time_point{} && since(firstPiece) >= kLoadedSeconds) {
            loops.reset();
            ended = Clock::now();
        }
        if (!loops) arrivals.seen.emplace_back(since(ended), count);
    }
    const auto longReply = future.get();
    loops.reset();
    seen.longTokens = static_cast<double>(longReply.generatedTokens);
    const double scale =
        longReply.generatedTokens > 0 && !service.pieces->of(id).empty()
            ? static_cast<double>(longReply.generatedTokens) / static_cast<double>(service.pieces->of(id).size())
            : 1;

    const auto [decodeThreads, decodeRate] = fastest(cores, [&](int n) { return bare.decode(n, tokens); });
    const auto [readThreads, readRate] = fastest(cores, [&](int n) { return bare.read(n); });
    seen.bareDecode = decodeRate, seen.bareDecodeThreads = decodeThreads;
    seen.bareRead = readRate, seen.bareReadThreads = readThreads;
    // The long reply against the bare loop over as many tokens: later tokens attend over more.
    const double longRate =
        bare.decode(decodeThreads, static_cast<int>(std::max<int64_t>(longReply.generatedTokens, 8)));
    for (double from = 0; from + kWindow <= arrivals.end() && from < 3; from += kWindow)
        seen.windows.push_back(scale * arrivals.rate(from, kWindow) / longRate);
    if (arrivals.end() > 4) seen.longAfter = scale * arrivals.rate(2, arrivals.end() - 2) / longRate;

    for (int reply = 0; reply < replies; ++reply) {
        const auto streamed = ask("s" + std::to_string(run * 100 + reply), bench::storyAsked(), tokens);
        if (streamed.generatedTokens >= tokens / 4)
            seen.decodeRatios.push_back(streamed.decodeTokensPerSecond() /
                                        bare.decode(decodeThreads, static_cast<int>(streamed.generatedTokens)));
        const auto read = ask("r" + std::to_string(run * 100 + reply), bench::readAsked(run * 100 + reply + 1), 1);
        if (!read.error && read.timeToFirstToken > 0)
            seen.readRatios.push_back(static_cast<double>(read.promptTokens) / read.timeToFirstToken /
                                      bare.read(readThreads));
    }
    return seen;
}

std::string list(const std::vector<double>& values) {
    std::string text;
    for (const double value : values) {
        char one[16];
        std::snprintf(one, sizeof one, " %.2f", value);
        text += one;
    }
    return text.empty() ? " none" : text;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::string(argv[1]) == bench::kBareArgument) return bench::runBare(argv);
    const auto argument = [&](int i, int fallback, int least) {
        return argc > i ? std::max(least, std::atoi(argv[i])) : fallback;
    };
    const int runs = argument(1, 3, 1), replies = argument(2, 4, 1), tokens = argument(3, 64, 8);
    const char* programs = std::getenv("QOR_SERVICE_DIR");
    const fs::path program = programs != nullptr && *programs != '\0' ? fs::path(programs) / "quorrel-inference"
                                                                      : fs::path(QOR_INFERENCE_PROGRAM);
    const auto reader = bench::smallReader();
    if (!reader) return 2;
    const fs::path& model = reader->file;
    const int cores = allowedCores();
    BareProcess bare("bench_cores_freed", model, reader->load, bench::launchEnvironment());
    std::printf("%s, %s, on %d cores; a service started under %d busy loops, which end %.1f s into a reply of up to %d "
                "tokens; then %d replies of %d tokens and prompt reads, each against the bare loop at its fastest "
                "count; rates as fractions of the bare loop's\n",
                program.c_str(), model.filename().c_str(), cores, cores, kLoadedSeconds, kLongTokens, replies, tokens);
    std::fflush(stdout);
    std::vector<double> decode, read;
    for (int run = 1; run <= runs; ++run) {
        const Run seen = measure(run, program, model, reader->load, bare, replies, tokens, cores);
        std::printf("run %d: under the loops %.1f tok/s; a reply of %.0f tokens, after the loops end, half seconds "
                    "at%s, from 2 s on %.2f; then replies at%s, prompt reads at%s; bare %.1f tok/s at %d, "
                    "reading %.0f tok/s at %d; load %.1f\n",
                    run, seen.underLoad, seen.longTokens, list(seen.windows).c_str(), seen.longAfter,
                    list(seen.decodeRatios).c_str(), list(seen.readRatios).c_str(), seen.bareDecode,
                    seen.bareDecodeThreads, seen.bareRead, seen.bareReadThreads, bench::loadAverage());
        std::fflush(stdout);
        decode.insert(decode.end(), seen.decodeRatios.begin(), seen.decodeRatios.end());
        read.insert(read.end(), seen.readRatios.begin(), seen.readRatios.end());
    }
    std::printf("medians: replies %.2f, prompt reads %.2f\n", median(decode), median(read));
    return 0;
}
