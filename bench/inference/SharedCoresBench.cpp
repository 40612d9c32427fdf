// Generation on cores that other work shares, on the small real models of scripts/models: the
// inference service's stream against a bare llama_decode loop on the same page reader model, and
// the service's first token after a cached prefix against a cold one, quiet, beside one busy loop
// (most cores still free) and beside a busy loop on every core of this process's but one. Each way
// llama.cpp's threads may wait at their barriers (spinning as long as the OpenMP runtime's
// default, not at all, and what the launcher sets) gets a service and a bare loop of its own,
// since the runtime reads the wait as it loads; services and bare loops are taken in turns so that
// each meets the same load, and the bare loop runs at every thread count, so its own best count is
// known beside the service's.
//
// Run by hand, pinned to the cores to share, with QOR_SMALL_MODEL_FILES naming scripts/models' folder:
//   taskset -c 12-14 bench_shared_cores [runs] [turns] [tokens] [spin count]...
#include "bench/BenchMedian.h"
#include "bench/inference/BareProcess.h"

#include "QorLlama/tests/ServiceClient.h"

#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace qor;
using bench::BareProcess;
namespace fs = std::filesystem;

// A way of waiting: its name and what it adds to the environment of the processes it runs in.
struct Wait {
    std::string name;
    std::vector<std::string> environment;
};

// Spinning as long as the OpenMP runtime's default, not at all, and each count asked for, besides
// what the launcher sets when that is none of them.
std::vector<Wait> waits(const std::vector<std::string>& spins) {
    std::vector<Wait> all{{"spin", {"GOMP_SPINCOUNT=300000"}}, {"sleep", {"GOMP_SPINCOUNT=0"}}};
    for (const std::string& spin : spins) all.push_back({"spin" + spin, {"GOMP_SPINCOUNT=" + spin}});
    const std::vector<std::string> launcher = bench::launchEnvironment();
    for (const Wait& wait : all)
        if (wait.environment == launcher) return all;
    all.push_back({"launcher", launcher});
    return all;
}

// One wait's service and bare loop, and what was measured of them in one run and one load.
struct Side {
    Wait wait;
    std::unique_ptr<testing::Service> service;
    std::unique_ptr<BareProcess> bare;
    std::vector<double> streamed, bareSame, ratios, busy, cold, cached;
    std::map<int, std::vector<double>> bareAt;

    double bareRate(int threads) const {
        const auto found = bareAt.find(threads);
        return found == bareAt.end() ? 0 : median(found->second);
    }

    void clear() {
        streamed.clear(), bareSame.clear(), ratios.clear(), busy.clear(), cold.clear(), cached.clear();
        bareAt.clear();
    }
};

void measureTurn(Side& side, int turn, int tokens, int cores) {
    const pid_t process = side.service->connection->runningConnection()->processId();
    const double cpu = bench::cpuSeconds(process);
    const auto reply =
        side.service
            ->generate(MessageCoding::encode(bench::request("s" + std::to_string(turn), bench::storyAsked(), tokens)))
            .get();
    if (reply.error)
        return (void)std::fprintf(stderr, "stream (%s): %s\n", side.wait.name.c_str(), reply.error->c_str());
    // A reply that ends early measures too few steps to compare.
    if (reply.generatedTokens >= tokens / 4) {
        side.busy.push_back((bench::cpuSeconds(process) - cpu) / reply.totalSeconds);
        side.streamed.push_back(reply.decodeTokensPerSecond());
        side.bareSame.push_back(side.bare->decode(decodeThreads(), static_cast<int>(reply.generatedTokens)));
        side.ratios.push_back(side.streamed.back() / side.bareSame.back());
    }
    for (int threads = 1; threads <= cores; ++threads)
        side.bareAt[threads].push_back(side.bare->decode(threads, tokens));
    auto first = bench::request("cold" + std::to_string(turn), bench::readAsked(turn), 1);
    first.cachedPrefixMessages = 1;
    auto second = first;
    second.id = "cached" + std::to_string(turn);
    second.messages[1].content = "Second?";
    const auto a = side.service->generate(MessageCoding::encode(first)).get();
    const auto b = side.service->generate(MessageCoding::encode(second)).get();
    if (a.error || b.error) return (void)std::fprintf(stderr, "first token (%s) failed\n", side.wait.name.c_str());
    side.cold.push_back(a.timeToFirstToken);
    side.cached.push_back(b.timeToFirstToken);
}

// The bare loop's fastest count under one side's wait in this run.
std::pair<int, double> bareBest(const Side& side, int cores) {
    std::pair<int, double> best{1, 0};
    for (int threads = 1; threads <= cores; ++threads)
        if (const double rate = side.bareRate(threads); rate > best.second) best = {threads, rate};
    return best;
}

// The bare loop's fastest count in this run, over every wait: what the service is held against.
std::pair<int, double> bareBest(const std::vector<Side>& sides, int cores) {
    std::pair<int, double> best{1, 0};
    for (const Side& side : sides)
        if (const auto own = bareBest(side, cores); own.second > best.second) best = own;
    return best;
}

void printRun(int run, const std::string& load, const std::vector<Side>& sides, int cores, double loadSeen) {
    const auto [bestThreads, bestRate] = bareBest(sides, cores);
    for (const Side& side : sides) {
        // The bare loop under this side's own wait at its fastest count: the highest over every
        // wait picks the luckiest of several noisy medians, this one of as many as the service has.
        const auto [ownThreads, ownRate] = bareBest(side, cores);
        std::string counts;
        for (int threads = 1; threads <= cores; ++threads) {
            char one[32];
            std::snprintf(one, sizeof one, " %d:%.1f", threads, side.bareRate(threads));
            counts += one;
        }
        std::printf("run %d %-7s %-10s stream %6.1f tok/s, bare at its most %6.1f (%.2f), bare best %6.1f at %d "
                    "(%.2f), with the same wait %6.1f at %d (%.2f); service busy %.2f cores; first token cold "
                    "%6.1f ms cached %5.1f ms (%.1fx); bare at%s; load %.1f\n",
                    run, load.c_str(), side.wait.name.c_str(), median(side.streamed), median(side.bareSame),
                    median(side.ratios), bestRate, bestThreads, median(side.streamed) / bestRate, ownRate, ownThreads,
                    median(side.streamed) / ownRate, median(side.busy), 1000 * median(side.cold),
                    1000 * median(side.cached), median(side.cold) / median(side.cached), counts.c_str(), loadSeen);
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::string(argv[1]) == bench::kBareArgument) return bench::runBare(argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int turns = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const int tokens = argc > 3 ? std::max(8, std::atoi(argv[3])) : 64;
    const auto reader = bench::smallReader();
    if (!reader) return 2;
    const fs::path& model = reader->file;
    const LoadRequest& load = reader->load;
    const int cores = allowedCores();
    std::vector<Side> sides;
    for (const Wait& wait : waits(std::vector<std::string>(argv + std::min(argc, 4), argv + argc))) {
        Side side{wait};
        side.service = std::make_unique<testing::Service>(QOR_INFERENCE_PROGRAM, wait.environment);
        if (const auto reply = side.service->load(ModelRole::llm, model, load); reply.error) {
            std::fprintf(stderr, "%s: %s\n", model.c_str(), reply.error->c_str());
            return 1;
        }
        side.bare = std::make_unique<BareProcess>("bench_shared_cores", model, load, wait.environment);
        sides.push_back(std::move(side));
    }
    std::string launcher;
    for (const std::string& entry : bench::launchEnvironment()) launcher += " " + entry;
    std::printf("%s on %d cores, the service decoding on up to %d threads and reading prompts on %d; %d tokens "
                "a stream, medians of %d turns; busy loops on the same cores; the launcher sets%s\n",
                model.filename().c_str(), cores, decodeThreads(), promptThreads(), tokens, turns,
                launcher.empty() ? " nothing" : launcher.c_str());
    std::fflush(stdout);
    for (int run = 1; run <= runs; ++run) {
        // One busy loop leaves most cores free, where a thread count and a wait that suit a quiet
        // machine can still lose a core at every barrier; one on every core but one leaves one.
        std::vector<int> busyCounts{0, 1};
        if (cores - 1 > 1) busyCounts.push_back(cores - 1);
        for (const int busy : busyCounts) {
            if (busy >= cores) continue;
            const bench::BusyLoops other(busy);
            std::vector<double> loads;
            for (Side& side : sides) side.clear();
            for (int turn = 0; turn < turns; ++turn) {
                for (Side& side : sides) measureTurn(side, run * 1000 + turn * 10 + busy, tokens, cores);
                loads.push_back(bench::loadAverage());
            }
            printRun(run, busy == 0 ? "quiet" : std::to_string(busy) + " busy", sides, cores, median(loads));
        }
    }
    return 0;
}
