// The page-reading chain on scanned statement pages through the real page service and the real
// inference service with the tiny generated models, against the time spent inside the service
// calls it makes: what the chain adds itself (routing, transcript parsing, line boxes, retries'
// bookkeeping). The random-weight model answers whatever it answers, so the reference is the
// very calls of the same run rather than a replay.

#include <reading/LibraryModels.h>
#include <QorInference/ModelStore.h>
#include <QorPages/PagesClient.h>
#include <testing/ReadingTestSupport.h>

#include <QorPages/BenchPDFs.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <iterator>

namespace {

using namespace qor;
using Clock = std::chrono::steady_clock;

constexpr int kPages = 2;

struct Chain {
    testing::Folder folder;
    SharedBytes pdf;
    InferenceClient inference;
    PagesClient pages;
    std::shared_ptr<LibraryModels> models;
    ModelPageReader reader;
    double inCalls = 0; // seconds inside the service calls

    Chain() {
        BenchPDFs::write(kPages, BenchPDFs::Kind::scan, folder.path / "scan.pdf");
        std::ifstream in(folder.path / "scan.pdf", std::ios::binary);
        pdf = SharedBytes(std::string{std::istreambuf_iterator<char>(in), {}});
        const TierModels set = testing::tinyModelSet(folder.path);
        auto session = ModelSession::make(inference, set, {}, [this](const auto& names, const auto& pack) {
            ModelStore store;
            store.directory = folder.path;
            return store.fileHandles(names, pack);
        });
        session->loadLanguageModel();
        models = std::make_shared<LibraryModels>(session, inference, pages);
        reader = LibraryModels::pageReader(models);
        auto render = reader.render;
        reader.render = [this, render](const PageRequest& request, const SharedBytes& bytes, std::stop_token stop) {
            const auto start = Clock::now();
            PageReply reply = render(request, bytes, stop);
            inCalls += std::chrono::duration<double>(Clock::now() - start).count();
            return reply;
        };
        auto generate = reader.generate;
        reader.generate = [this, generate](const GenerateRequest& request, std::stop_token stop) {
            const auto start = Clock::now();
            GenerateReply reply = generate(request, stop);
            inCalls += std::chrono::duration<double>(Clock::now() - start).count();
            return reply;
        };
    }
};

void PageReadingChain(benchmark::State& state) {
    ::setenv("QOR_SERVICE_DIR", QOR_SERVICE_PROGRAMS, 1);
    Chain chain;
    double total = 0;
    std::int64_t pages = 0;
    for (auto _ : state) {
        for (int page = 0; page < kPages; ++page) {
            const auto start = Clock::now();
            try {
                benchmark::DoNotOptimize(chain.reader.read(chain.pdf, page));
            } catch (const PageReadError&) {
                // The random model's reply may be unreadable; its recovery path is part of the chain.
            }
            total += std::chrono::duration<double>(Clock::now() - start).count();
            ++pages;
        }
    }
    state.counters["chain_ms_per_page"] = 1000 * total / double(pages);
    state.counters["calls_ms_per_page"] = 1000 * chain.inCalls / double(pages);
    state.counters["ratio"] = chain.inCalls > 0 ? total / chain.inCalls : 0;
    chain.inference.quit();
    chain.pages.quit();
}
BENCHMARK(PageReadingChain)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
