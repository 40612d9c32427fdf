// Model-file figures on one 1 GiB file served by nginx on 127.0.0.1: the direct download
// against `curl -o` of the same file (and `curl -o` followed by `sync` of it), and the
// verifier's SHA-256 against `sha256sum`.
#include "QorInference/DirectDownload.h"
#include "QorInference/ModelStore.h"
#include "QorInference/ModelVerifier.h"

#include <tests/support/NginxServer.h>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

using namespace qor;

namespace {

constexpr std::int64_t kFileBytes = 1024LL * 1024 * 1024;
constexpr char kName[] = "bench-model.gguf";

struct Files {
    std::filesystem::path folder;
    std::filesystem::path served;
    std::filesystem::path downloads;
    std::string digest;
    std::unique_ptr<testing::NginxServer> server;

    Files() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qor-download-bench-XXXXXX").string();
        folder = mkdtemp(pattern.data());
        served = folder / "served";
        downloads = folder / "downloads";
        std::filesystem::create_directories(served);
        std::filesystem::create_directories(downloads);
        std::ofstream out(served / kName, std::ios::binary);
        std::mt19937_64 random(42);
        std::vector<std::uint64_t> block(1 << 20);
        for (std::int64_t written = 0; written < kFileBytes; written += std::int64_t(block.size() * 8)) {
            for (auto& word : block) word = random();
            out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size() * 8));
        }
        out.close();
        ::sync(); // so that writing it out does not weigh on the first figure
        server = std::make_unique<testing::NginxServer>(served);
        const int file = ::open((served / kName).c_str(), O_RDONLY | O_CLOEXEC);
        digest = ModelVerifier::sha256(file);
        ::close(file);
    }
    ~Files() {
        server.reset();
        std::filesystem::remove_all(folder);
    }

    ModelStore store(bool pinned) const {
        ModelStore modelStore;
        modelStore.directory = downloads;
        modelStore.modelsURL = server->url();
        modelStore.digests.clear();
        if (pinned) modelStore.digests[kName] = digest;
        return modelStore;
    }
    void clearDownloads() const {
        std::filesystem::remove(downloads / kName);
        std::filesystem::remove(downloads / (std::string(kName) + ".part"));
    }
};

Files& files() {
    static Files made;
    return made;
}

void bytesPerSecond(benchmark::State& state) { state.SetBytesProcessed(kFileBytes * std::int64_t(state.iterations())); }

// Fetching alone (argument 0: a file with no pinned digest), or fetching and proving the file
// (argument 1), as a pinned model file comes down.
void DirectDownloadSameFile(benchmark::State& state) {
    const ModelStore store = files().store(state.range(0) == 1);
    for (auto _ : state) {
        state.PauseTiming();
        files().clearDownloads();
        state.ResumeTiming();
        DirectDownload(store).download(kName, {}, 0, double(kFileBytes));
    }
    bytesPerSecond(state);
}

// Argument 1 flushes the file to the disk afterwards, as the download does before the file takes
// its final name.
void CurlSameFile(benchmark::State& state) {
    const std::string target = (files().downloads / kName).string();
    std::string command = "curl -s -f -o " + target + " " + files().server->url() + kName;
    if (state.range(0) == 1) command += " && sync " + target;
    for (auto _ : state) {
        state.PauseTiming();
        files().clearDownloads();
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0) std::abort();
    }
    bytesPerSecond(state);
}

void VerifierSha256(benchmark::State& state) {
    const int file = ::open((files().served / kName).c_str(), O_RDONLY | O_CLOEXEC);
    for (auto _ : state) {
        if (ModelVerifier::sha256(file) != files().digest) std::abort();
    }
    ::close(file);
    bytesPerSecond(state);
}

void Sha256sumSameFile(benchmark::State& state) {
    const std::string command = "sha256sum " + (files().served / kName).string() + " > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) std::abort();
    }
    bytesPerSecond(state);
}

} // namespace

BENCHMARK(DirectDownloadSameFile)
    ->ArgName("pinned")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(CurlSameFile)->ArgName("sync")->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(VerifierSha256)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Sha256sumSameFile)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
