// Page service figures: text-layer reads against pdftotext and renders against pdftoppm on
// the same file, each with its ratio to the reference measured in the same run; the service's
// peak memory for large renders and for a content stream that inflates to 512 MiB; and OCR
// through the service against one single-threaded tesseract process per core, on the same pages.
#include "bench/BenchMedian.h"
#include "QorPages/BenchPDFs.h"
#include "QorPages/PageReader.h"
#include "QorPages/PagesClient.h"
#include "QorPages/tests/PdfFixtures.h"
#include "QorPages/Raster.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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
constexpr double renderDPI = 150;

int cores() { return int(std::max(1u, std::thread::hardware_concurrency())); }

int scanPages() { return 2 * cores(); }

// The benchmark's files, each made on its first use.
class Files {
public:
    Files() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qorpagesbench-XXXXXX").string();
        folder_ = mkdtemp(pattern.data());
    }
    ~Files() { std::filesystem::remove_all(folder_); }

    const std::filesystem::path& folder() const { return folder_; }

    const std::string& text() {
        if (text_.empty()) {
            BenchPDFs::write(textPages, BenchPDFs::Kind::digital, folder_ / "text.pdf");
            text_ = read(folder_ / "text.pdf");
        }
        return text_;
    }

    const std::string& scan() {
        if (!scan_.empty()) return scan_;
        BenchPDFs::write(scanPages(), BenchPDFs::Kind::scan, folder_ / "scan.pdf");
        scan_ = read(folder_ / "scan.pdf");
        // The same page images that the service recognises, for the tesseract command.
        const auto document = PdfDocument::load(folder_ / "scan.pdf");
        for (int k = 0; k < scanPages(); ++k) {
            auto png = encodePNG(*PageReader::render(*document->page(k), BenchPDFs::scanDPI));
            std::ofstream(folder_ / ("page-" + std::to_string(k) + ".png"), std::ios::binary) << *png;
        }
        return scan_;
    }

    const std::string& inflating() {
        if (inflating_.empty())
            inflating_ = test::OnePage::inflating("BT /F1 24 Tf 72 700 Td (Inflated page) Tj ET\n",
                                                  "0 0 m 100 100 l S\n", std::size_t(512) << 20)
                             .bytes();
        return inflating_;
    }

private:
    static std::string read(const std::filesystem::path& path) {
        std::ifstream file(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path folder_;
    std::string text_;
    std::string scan_;
    std::string inflating_;
};

Files& files() {
    static Files made;
    return made;
}

double secondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The command that reads the whole text file with poppler's own tool.
std::string pdftotext() { return "pdftotext -q " + (files().folder() / "text.pdf").string() + " /dev/null"; }

// The same for pictures: pdftoppm writes each page as a PPM file, here into a folder it empties again.
std::string pdftoppm() {
    const auto out = (files().folder() / "ppm").string();
    return "mkdir -p " + out + " && pdftoppm -r " + std::to_string(int(renderDPI)) + " " +
           (files().folder() / "text.pdf").string() + " " + out + "/page && rm -r " + out;
}

// Reads pages 0 … count − 1 through `clients`, `parallel` requests at a time.
void readPages(std::vector<std::unique_ptr<PagesClient>>& clients, const std::string& pdf, int count, int parallel,
               const PageRequest& base) {
    const SharedBytes bytes(pdf);
    std::atomic<int> next{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < parallel; ++w)
        workers.emplace_back([&, w] {
            auto& client = *clients[std::size_t(w) % clients.size()];
            for (int k = next++; k < count; k = next++) {
                auto request = base;
                request.page = k;
                auto reply = client.read(request, bytes);
                if (reply.error) std::abort();
                benchmark::DoNotOptimize(reply);
            }
        });
    for (auto& w : workers) w.join();
}

// Reads every page of the text file through one service, `state.range(0)` requests at a time,
// and after each pass runs `reference` over the same file, so that both see the same load on a
// shared machine. The ratio is the median of the passes' ratios.
void readTextFile(benchmark::State& state, const PageRequest& base, const std::string& reference) {
    setenv("QOR_SERVICE_DIR", QOR_SERVICE_PROGRAMS, 0);
    const auto& pdf = files().text();
    std::vector<std::unique_ptr<PagesClient>> clients;
    clients.push_back(std::make_unique<PagesClient>("bench.pages"));
    readPages(clients, pdf, 1, 1, base); // start the service outside the timing
    std::vector<double> rates, referenceRates, ratios;
    for (auto _ : state) {
        const double seconds = secondsOf([&] { readPages(clients, pdf, textPages, int(state.range(0)), base); });
        state.PauseTiming();
        const double referenceSeconds = secondsOf([&] {
            if (std::system(reference.c_str()) != 0) std::abort();
        });
        state.ResumeTiming();
        rates.push_back(textPages / seconds);
        referenceRates.push_back(textPages / referenceSeconds);
        ratios.push_back(referenceSeconds / seconds);
    }
    state.counters["pages_per_second"] = median(rates);
    state.counters["reference_pages_per_second"] = median(referenceRates);
    state.counters["ratio"] = median(ratios);
}

void TextLayerThroughService(benchmark::State& state) {
    readTextFile(state, PageRequest{0, 72, false, false, std::nullopt, false}, pdftotext());
}
BENCHMARK(TextLayerThroughService)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(9);

// A render at 150 dpi with its PNG, against pdftoppm writing the same pages as PPM files.
void RenderThroughService(benchmark::State& state) {
    readTextFile(state, PageRequest{0, renderDPI, true, false, std::nullopt, false}, pdftoppm());
}
BENCHMARK(RenderThroughService)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The page service process this program started last.
pid_t servicePid() {
    pid_t found = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string pid, name, state;
        pid_t parent = 0;
        if (stat >> pid >> name >> state >> parent && parent == getpid() && name == "(quorrel-pages)")
            found = std::max(found, pid_t(std::stoi(pid)));
    }
    return found;
}

// A figure of /proc/<pid>/status in MiB, such as VmHWM (peak resident) or VmRSS.
double statusMiB(pid_t pid, const std::string& key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key + ":", 0) == 0) return std::stod(line.substr(key.size() + 1)) / 1024;
    return 0;
}

// The service's figure added to its readers', which read its pages.
double serviceMiB(pid_t pid, const std::string& key) {
    double sum = statusMiB(pid, key);
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream children(task.path() / "children");
        for (pid_t child; children >> child;) sum += statusMiB(child, key);
    }
    return sum;
}

// Runs `parallel` copies of one request on a fresh service and reports the peak and, a second
// later, idle resident memory of the service and its readers together.
void peakMemory(benchmark::State& state, const std::string& pdf, const PageRequest& request, int parallel) {
    setenv("QOR_SERVICE_DIR", QOR_SERVICE_PROGRAMS, 0);
    for (auto _ : state) {
        PagesClient client("bench.pages");
        const SharedBytes bytes(pdf);
        const double seconds = secondsOf([&] {
            std::vector<std::thread> readers;
            for (int k = 0; k < parallel; ++k)
                readers.emplace_back([&] { benchmark::DoNotOptimize(client.read(request, bytes)); });
            for (auto& reader : readers) reader.join();
        });
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const auto pid = servicePid();
        state.counters["seconds"] = seconds;
        state.counters["peak_resident_MiB"] = serviceMiB(pid, "VmHWM");
        state.counters["idle_resident_MiB"] = serviceMiB(pid, "VmRSS");
    }
}

void EightLargeRendersPeakMemory(benchmark::State& state) {
    peakMemory(state, files().text(), PageRequest{0, 1200, true, false, std::nullopt, false}, 8);
}
BENCHMARK(EightLargeRendersPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void InflatingStreamPeakMemory(benchmark::State& state) {
    peakMemory(state, files().inflating(), PageRequest{0, 72, false, false, std::nullopt, false}, 1);
}
BENCHMARK(InflatingStreamPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One service process per core (each serialises its own recognitions), requests in parallel.
void OcrThroughService(benchmark::State& state) {
    setenv("QOR_SERVICE_DIR", QOR_SERVICE_PROGRAMS, 0);
    const auto& pdf = files().scan();
    std::vector<std::unique_ptr<PagesClient>> clients;
    for (int c = 0; c < cores(); ++c) clients.push_back(std::make_unique<PagesClient>("bench.pages"));
    const PageRequest base{0, BenchPDFs::scanDPI, false, true, std::nullopt, true};
    for (auto _ : state) readPages(clients, pdf, scanPages(), cores(), base);
    state.counters["pages_per_second"] =
        benchmark::Counter(double(scanPages()) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(OcrThroughService)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void TesseractCommandPerCore(benchmark::State& state) {
    files().scan();
    const auto folder = files().folder().string();
    const auto command = "cd " + folder + " && ls page-*.png | OMP_THREAD_LIMIT=1 xargs -P " + std::to_string(cores()) +
                         " -I{} tesseract {} {}.out --dpi 200 quiet";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) std::abort();
    state.counters["pages_per_second"] =
        benchmark::Counter(double(scanPages()) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(TesseractCommandPerCore)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
