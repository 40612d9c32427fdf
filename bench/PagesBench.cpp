// Page service figures: text-layer reads against pdftotext, and OCR through the
// service against one single-threaded tesseract process per core, on the same pages.
#include "BenchPDFs.h"
#include "PageReader.h"
#include "PagesClient.h"
#include "Raster.h"

#include <benchmark/benchmark.h>
#include <poppler-document.h>
#include <poppler-page.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include <unistd.h>

using namespace qor;

namespace {

constexpr int textPages = 100;

int cores()
{
    // hardware_concurrency() may return 0 when the count is unknown. The floor of 1 keeps
    // scanPages() above zero and gives OcrThroughService at least one client, which readPages
    // needs for its modulo.
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

int scanPages()
{
    // The scan set grows with the machine, two pages for each core: 8 cores give 16 pages.
    return 2 * cores();
}

// Inputs shared by the benchmarks: the PDFs' bytes in memory for the service, and the same PDFs
// and page images on disk for the commands. The destructor removes the folder.
struct Files {
    std::filesystem::path folder;
    std::string text;
    std::string scan;

    Files()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qorpagesbench-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in place, so it needs the mutable buffer of
        // pattern.
        folder = mkdtemp(pattern.data());
        BenchPDFs::write(textPages, BenchPDFs::Kind::digital, folder / "text.pdf");
        BenchPDFs::write(scanPages(), BenchPDFs::Kind::scan, folder / "scan.pdf");
        text = read(folder / "text.pdf");
        scan = read(folder / "scan.pdf");
        // The same page images that the service recognises, for the tesseract command.
        std::unique_ptr<poppler::document> document(poppler::document::load_from_file((folder / "scan.pdf").string()));
        for (int k = 0; k < scanPages(); ++k) {
            std::unique_ptr<poppler::page> page(document->create_page(k));
            auto png = encodePNG(*PageReader::render(*page, BenchPDFs::scanDPI));
            // The temporary stream closes at the end of the statement, so each image is fully
            // written before a command reads it.
            std::ofstream(folder / ("page-" + std::to_string(k) + ".png"), std::ios::binary) << *png;
        }
    }
    ~Files() { std::filesystem::remove_all(folder); }

    static std::string read(const std::filesystem::path& path)
    {
        std::ifstream file(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
};

Files& files()
{
    // Built on the first call and kept until the program exits. The benchmarks call this before
    // their timing loops, so making the PDFs is not measured.
    static Files made;
    return made;
}

// Reads pages 0 … count − 1 through `clients`, `parallel` requests at a time.
void readPages(std::vector<std::unique_ptr<PagesClient>>& clients, const std::string& pdf, int count, int parallel,
               const PageRequest& base)
{
    const SharedBytes bytes(pdf);
    std::atomic<int> next{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < parallel; ++w)
        workers.emplace_back([&, w] {
            // Workers share clients round robin: 8 workers with one client all use that one, while
            // as many clients as workers gives each its own.
            auto& client = *clients[std::size_t(w) % clients.size()];
            // The atomic increment hands each page to exactly one worker, and a quick worker
            // simply takes more. Every worker overshoots once before it stops, so 100 pages and 8
            // workers leave next at 108.
            for (int k = next++; k < count; k = next++) {
                auto request = base;
                request.page = k;
                auto reply = client.read(request, bytes);
                if (reply.error)
                    std::abort();
                benchmark::DoNotOptimize(reply);
            }
        });
    // The workers hold references to this function's locals, so they must end before it returns.
    // The joins also make a timed pass last until its final page.
    for (auto& w : workers)
        w.join();
}

void TextLayerThroughService(benchmark::State& state)
{
    setenv("QOR_SERVICE_DIR", QOR_SERVICE_PROGRAMS, 1);
    const auto& pdf = files().text;
    std::vector<std::unique_ptr<PagesClient>> clients;
    clients.push_back(std::make_unique<PagesClient>("bench.pages"));
    const PageRequest base{0, 72, false, false, std::nullopt, false};
    readPages(clients, pdf, 1, 1, base); // start the service outside the timing
    for (auto _ : state)
        readPages(clients, pdf, textPages, int(state.range(0)), base);
    state.counters["pages_per_second"] =
        benchmark::Counter(double(textPages) * double(state.iterations()), benchmark::Counter::kIsRate);
}
// Each Arg is the number of parallel requests. Wall-clock time is used because the reading happens
// outside the benchmark's own thread.
BENCHMARK(TextLayerThroughService)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void PdftotextSameFile(benchmark::State& state)
{
    const auto path = (files().folder / "text.pdf").string();
    for (auto _ : state)
        if (std::system(("pdftotext -q " + path + " /dev/null").c_str()) != 0)
            std::abort();
    state.counters["pages_per_second"] =
        benchmark::Counter(double(textPages) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(PdftotextSameFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// One service process per core (each serialises its own recognitions), requests in parallel.
void OcrThroughService(benchmark::State& state)
{
    setenv("QOR_SERVICE_DIR", QOR_SERVICE_PROGRAMS, 1);
    const auto& pdf = files().scan;
    std::vector<std::unique_ptr<PagesClient>> clients;
    // No warm-up read follows, so starting the services counts in the timing, as starting each
    // process does for the tesseract command.
    for (int c = 0; c < cores(); ++c)
        clients.push_back(std::make_unique<PagesClient>("bench.pages"));
    const PageRequest base{0, BenchPDFs::scanDPI, false, true, std::nullopt, true};
    for (auto _ : state)
        readPages(clients, pdf, scanPages(), cores(), base);
    state.counters["pages_per_second"] =
        benchmark::Counter(double(scanPages()) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(OcrThroughService)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void TesseractCommandPerCore(benchmark::State& state)
{
    const auto folder = files().folder.string();
    // xargs starts one tesseract per image, at most cores() at once, and each inherits the limit
    // of one OpenMP thread. The outputs end in .out.txt, so the page-*.png pattern does not pick
    // them up.
    const auto command = "cd " + folder + " && ls page-*.png | OMP_THREAD_LIMIT=1 xargs -P " + std::to_string(cores()) +
        " -I{} tesseract {} {}.out --dpi 200 quiet";
    // The shell returns the status of xargs, which is non-zero if any tesseract run failed.
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            std::abort();
    state.counters["pages_per_second"] =
        benchmark::Counter(double(scanPages()) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(TesseractCommandPerCore)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
