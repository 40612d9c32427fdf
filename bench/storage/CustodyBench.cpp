// The custody check of every unlock, the first of a process, and the history section's check, on histories of 10,000 and
// 100,000 events with 100 time-stamp anchors spread through them; the check of every unlock in
// turns with `openssl dgst -sha256` over the bytes the check hashes (each row's previous hash and
// hashed text), also beside a process that takes one of this one's cores whole, and `sha256sum`
// over them. Runs against the loopback test authority of the custody tests.

#include <custody/CustodyCheck.h>
#include <testing/CustodyServers.h>
#include <store/ImportStore.h>
#include <store/custody/CustodyAnchorStore.h>
#include <store/custody/CustodyStore.h>

#include "bench/BenchCores.h"
#include "bench/BenchMedian.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>

#include <time.h>

namespace {

using namespace qor;
namespace fs = std::filesystem;

constexpr int anchorCount = 100;

struct History {
    fs::path folder;
    std::shared_ptr<LibraryDatabase> database;
    std::unique_ptr<ImportStore> store;
    fs::path hashedBytes;
};

// A library of `events` events with an anchor after every hundredth of them; built once per size.
History& history(int events) {
    static std::map<int, History> made;
    auto found = made.find(events);
    if (found != made.end()) return found->second;
    History& h = made[events];
    h.folder =
        fs::temp_directory_path() / ("qor-bench-custody-" + std::to_string(::getpid()) + "-" + std::to_string(events));
    fs::remove_all(h.folder);
    fs::create_directories(h.folder / "Files");
    auto database = std::make_shared<LibraryDatabase>(h.folder / "library.db", DatabaseKey(32, 7));
    h.database = database;
    h.store = std::make_unique<ImportStore>(database, h.folder / "Files", SymmetricKey{});
    const int perAnchor = events / anchorCount - 1;
    for (int a = 0; a < anchorCount; ++a) {
        std::vector<CustodyEvent> batch;
        for (int i = 0; i < perAnchor; ++i)
            batch.push_back({"document_edited",
                             a * perAnchor + i + 1,
                             {{"field", "issuer"}, {"from", "Stadtwerke Köln"}, {"to", "Stadtwerke Köln GmbH"}},
                             {}});
        h.store->appendCustody(batch);
        h.store->custodyAnchors().timestampNow(CustodyTimestamp::defaultAuthority());
    }
    const auto rows = database->withConnection([](const SQLConnection& c) { return custodyRows(c); });
    h.hashedBytes = h.folder / "hashed.bin";
    std::ofstream out(h.hashedBytes, std::ios::binary);
    for (const CustodyRow& row : rows) {
        out.write(reinterpret_cast<const char*>(row.previous.data()), std::streamsize(row.previous.size()));
        out << custodyHashedText(row.sequence, row.type, row.document, row.createdAt, row.payload);
    }
    // Closed before OpenSSL, which the library started, cleans up at exit.
    static const bool removed = std::atexit([] {
                                    std::error_code ignored;
                                    for (auto& [size, library] : made) {
                                        library.store.reset();
                                        fs::remove_all(library.folder, ignored);
                                    }
                                }) == 0;
    (void)removed;
    return h;
}

double secondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The CPU time of the whole process, all its threads.
double processSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The machine's load over the last minute, which other work on it makes.
double loadAverage() {
    double load = 0;
    std::ifstream("/proc/loadavg") >> load;
    return load;
}

// In turns with OpenSSL's own command over the same bytes, so that both see the same load on a
// shared machine: "times_openssl" is the median turn's check time over the command's (below 1:
// the check is faster), "highest_times_openssl" the highest; "check_cpu_ms" is the CPU time the
// check took on all its threads.
void CustodyCheckOnOpen(benchmark::State& state) {
    History& h = history(int(state.range(0)));
    const std::string command = "openssl dgst -sha256 '" + h.hashedBytes.string() + "' > /dev/null";
    std::vector<double> ratios, checks, processors, scans, steps, references;
    for (auto _ : state) {
        const double processor = processSeconds();
        const double seconds = secondsOf([&] {
            auto problem = h.store->custody().verifyCustody(h.store->custody().custodyHead(), true);
            if (problem) state.SkipWithError(problem->c_str());
        });
        state.PauseTiming();
        processors.push_back(processSeconds() - processor);
        checks.push_back(seconds);
        const double referenceSeconds = secondsOf([&] {
            if (std::system(command.c_str()) != 0) state.SkipWithError("openssl dgst failed");
        });
        // Where the check's time goes: the links' scan alone (its halves on both connections), and
        // a bare step on one connection over the same columns that reads each value and keeps
        // none, what SQLite's read of the whole log costs by itself.
        scans.push_back(secondsOf([&] {
            const CustodyReadBeside beside = [&](const std::function<void(const SQLConnection&)>& read) {
                return h.database->tryReading(read);
            };
            h.database->withConnection([&](const SQLConnection& c) {
                CustodyScan scan;
                benchmark::DoNotOptimize(scanCustody(c, std::nullopt, scan, beside));
            });
        }));
        steps.push_back(secondsOf([&] {
            h.database->withConnection([](const SQLConnection& c) {
                std::size_t bytes = 0;
                c.each("SELECT sequence, type, document_id, created_at, payload, hash FROM custody_events "
                       "ORDER BY sequence",
                       {}, [&](const SQLStep& row) {
                           bytes += std::size_t(row.integer(0).value_or(0)) + row.text(1).size() +
                                    std::size_t(row.integer(2).value_or(0)) + row.text(3).size() + row.text(4).size() +
                                    row.blob(5).size();
                       });
                benchmark::DoNotOptimize(bytes);
            });
        }));
        references.push_back(referenceSeconds);
        state.ResumeTiming();
        ratios.push_back(seconds / referenceSeconds);
    }
    state.counters["check_ms"] = median(checks) * 1e3;
    state.counters["check_cpu_ms"] = median(processors) * 1e3;
    state.counters["scan_ms"] = median(scans) * 1e3;
    state.counters["step_ms"] = median(steps) * 1e3;
    state.counters["openssl_ms"] = median(references) * 1e3;
    state.counters["events"] = double(h.store->custody().custodyHead()->sequence);
    state.counters["bytes"] = double(fs::file_size(h.hashedBytes));
    state.counters["times_openssl"] = median(ratios);
    state.counters["highest_times_openssl"] = *std::max_element(ratios.begin(), ratios.end());
    state.counters["load"] = loadAverage();
}

// The same with a busy loop pinned to one of the cores this process may run on, where the check
// and OpenSSL's command run beside it in turns: with two cores the command has the other one to
// itself, while the check's two readers have one and a half.
void CustodyCheckOnOpenBesideABusyCore(benchmark::State& state) {
    const bench::BusyLoops other(1, true);
    CustodyCheckOnOpen(state);
}

// The same on the first open of a process: no stored reply has been found good yet, so every
// time-stamp's signature and certificate chain is checked.
void CustodyCheckOnFirstOpen(benchmark::State& state) {
    History& h = history(int(state.range(0)));
    for (auto _ : state) {
        CustodyTimestamp::forgetCheckedReplies();
        auto problem = h.store->custody().verifyCustody(h.store->custody().custodyHead(), true);
        if (problem) state.SkipWithError(problem->c_str());
    }
}

// What the history section's Check Again runs on the library lane: the whole chain from its first
// event with no head to meet, then the count of the events and the head it shows.
void HistorySectionCheck(benchmark::State& state) {
    History& h = history(int(state.range(0)));
    std::size_t events = 0;
    for (auto _ : state) {
        if (auto problem = h.store->custody().verifyCustody(std::nullopt, false)) state.SkipWithError(problem->c_str());
        events = h.store->custody().custodyTypes().size();
        benchmark::DoNotOptimize(h.store->custody().custodyHead());
    }
    state.counters["events"] = double(events);
}

void Sha256sumOfTheSameBytes(benchmark::State& state) {
    History& h = history(int(state.range(0)));
    const std::string command = "sha256sum '" + h.hashedBytes.string() + "' > /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("sha256sum failed");
}

BENCHMARK(CustodyCheckOnOpen)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(31)->UseRealTime();
BENCHMARK(CustodyCheckOnOpenBesideABusyCore)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(31)->UseRealTime();
BENCHMARK(CustodyCheckOnFirstOpen)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(HistorySectionCheck)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(Sha256sumOfTheSameBytes)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
