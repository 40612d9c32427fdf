// Page service figures: text-layer reads against pdftotext and renders against pdftoppm, as many
// processes of the tool over as many page ranges as the service has reads in flight, each with its
// ratio to the reference measured in turns in the same run; the service's
// peak memory for large renders and for a content stream that inflates to 512 MiB; and OCR
// through the service against one single-threaded tesseract process per core, on the same pages,
// also beside a spinning process on those cores.
#include "bench/BenchCores.h"
#include "bench/BenchMedian.h"
#include "QorPages/BenchPDFs.h"
#include "QorPages/PageOrientation.h"
#include "QorPages/PageReader.h"
#include "QorPages/PicturePDF.h"
#include "QorPages/PagesClient.h"
#include "QorPages/tests/PdfFixtures.h"
#include "QorPages/Raster.h"
#include "QorPages/RecognitionPicture.h"
#include "QorPages/TextLayer.h"
#include "QorPages/TextLayerHeadings.h"
#include "QorPages/TextLayerRows.h"

#include <benchmark/benchmark.h>

#include <tesseract/baseapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qor;

namespace {

constexpr int textPages = 100;
constexpr double renderDPI = 150;

// The cores this process may run on, as the service counts them: a run pinned to a few cores has
// as many services and tesseract processes as it has cores there.
int cores() { return usableCores(); }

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
        for (int k = 0; k < scanPages(); ++k) {
            auto png = encodePNG(*PageReader::recognizedPicture(scan_, k, BenchPDFs::scanDPI));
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

// The machine's load over the last minute, which other work on it makes.
double loadAverage() {
    double load = 0;
    std::ifstream("/proc/loadavg") >> load;
    return load;
}

double secondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs each command line as a process of its own, all at once, and waits for every one; false when
// one could not start or failed.
bool runTogether(const std::vector<std::vector<std::string>>& commands) {
    std::vector<pid_t> started;
    bool ok = true;
    for (const auto& command : commands) {
        std::vector<char*> argv;
        for (const auto& word : command) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            ok = false;
            continue;
        }
        started.push_back(pid);
    }
    for (const pid_t pid : started) {
        int status = 0;
        ok = waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ok;
    }
    return ok;
}

// Pages first … last (counted from 1) of `parts` equal ranges over the text file.
std::vector<std::pair<int, int>> pageRanges(int parts) {
    std::vector<std::pair<int, int>> ranges;
    for (int p = 0; p < parts; ++p) ranges.emplace_back(p * textPages / parts + 1, (p + 1) * textPages / parts);
    return ranges;
}

// poppler's own tools, one process a range: the text of each range to /dev/null.
std::vector<std::vector<std::string>> pdftotext(int parts) {
    std::vector<std::vector<std::string>> commands;
    for (const auto& [first, last] : pageRanges(parts))
        commands.push_back({"pdftotext", "-q", "-f", std::to_string(first), "-l", std::to_string(last),
                            (files().folder() / "text.pdf").string(), "/dev/null"});
    return commands;
}

// Where pdftoppm writes its pictures: in memory, so that the disk does not time them.
std::filesystem::path pictureFolder() {
    return std::filesystem::path("/dev/shm") / ("qorpagesbench-" + std::to_string(getpid()));
}

// The same pages drawn, each written as a file into a folder in memory that the next pass
// overwrites; with `png`, encoded as the service encodes its pictures, otherwise as raw PPM.
std::vector<std::vector<std::string>> pdftoppm(int parts, bool png) {
    const auto out = pictureFolder();
    std::filesystem::create_directories(out);
    std::vector<std::vector<std::string>> commands;
    for (const auto& [first, last] : pageRanges(parts)) {
        std::vector<std::string> command{
            "pdftoppm", "-r", std::to_string(int(renderDPI)), "-f", std::to_string(first), "-l", std::to_string(last)};
        if (png) command.push_back("-png");
        command.push_back((files().folder() / "text.pdf").string());
        command.push_back((out / "page").string());
        commands.push_back(std::move(command));
    }
    return commands;
}

void removePictures() { std::filesystem::remove_all(pictureFolder()); }

// Encodes a PPM file of pdftoppm's as the service encodes its pictures; false when it is no PPM.
bool encodedAsTheService(const std::filesystem::path& ppm) {
    std::ifstream file(ppm, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, most = 0;
    if (!(file >> magic >> width >> height >> most) || magic != "P6" || most != 255 || width <= 0 || height <= 0)
        return false;
    file.get();
    Raster image{width, height, 3, std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height) * 3)};
    if (!file.read(reinterpret_cast<char*>(image.pixels.data()), std::streamsize(image.pixels.size()))) return false;
    const auto png = encodePNG(image);
    benchmark::DoNotOptimize(png);
    return png.has_value();
}

// pdftoppm's pages as PPM files, then each encoded as the service encodes, as many threads as
// there were processes: the encoding counted on both sides, with the same encoder.
bool pdftoppmEncoded(int parts) {
    if (!runTogether(pdftoppm(parts, false))) return false;
    std::vector<std::filesystem::path> pictures;
    for (const auto& entry : std::filesystem::directory_iterator(pictureFolder())) pictures.push_back(entry.path());
    std::atomic<std::size_t> next{0};
    std::atomic<bool> ok{true};
    std::vector<std::thread> encoders;
    for (int p = 0; p < parts; ++p)
        encoders.emplace_back([&] {
            for (auto k = next++; k < pictures.size(); k = next++)
                if (!encodedAsTheService(pictures[k])) ok = false;
        });
    for (auto& encoder : encoders) encoder.join();
    return ok;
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
// and in turns with that runs the reference: as many processes of poppler's tool over as many
// equal page ranges, so that both see the same load on a shared machine. The ratio is the median
// of the turns' ratios (above 1: the service is faster), "lowest_ratio" the lowest.
void readTextFile(benchmark::State& state, const PageRequest& base, const std::function<bool()>& reference) {
    setenv("QOR_SERVICE_DIR", QOR_SERVICE_PROGRAMS, 0);
    const auto& pdf = files().text();
    const int parallel = int(state.range(0));
    std::vector<std::unique_ptr<PagesClient>> clients;
    clients.push_back(std::make_unique<PagesClient>("bench.pages"));
    readPages(clients, pdf, parallel, parallel, base); // start the service and its readers outside the timing
    if (!reference()) return state.SkipWithError("the reference failed");
    std::vector<double> rates, referenceRates, ratios;
    for (auto _ : state) {
        const double seconds = secondsOf([&] { readPages(clients, pdf, textPages, parallel, base); });
        state.PauseTiming();
        const double referenceSeconds = secondsOf([&] {
            if (!reference()) std::abort();
        });
        state.ResumeTiming();
        rates.push_back(textPages / seconds);
        referenceRates.push_back(textPages / referenceSeconds);
        ratios.push_back(referenceSeconds / seconds);
    }
    removePictures();
    state.counters["pages_per_second"] = median(rates);
    state.counters["reference_pages_per_second"] = median(referenceRates);
    state.counters["ratio"] = median(ratios);
    state.counters["lowest_ratio"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["load"] = loadAverage();
}

void TextLayerThroughService(benchmark::State& state) {
    readTextFile(state, PageRequest{0, 72, false, false, std::nullopt, false},
                 [commands = pdftotext(int(state.range(0)))] { return runTogether(commands); });
}
BENCHMARK(TextLayerThroughService)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(9);

// A render at 150 dpi with its PNG, against pdftoppm writing the same pages as PNG files (the
// encoding on both sides, pdftoppm's own slower one), as PPM files (only the service's), and as PPM
// files then encoded by the service's encoder (on both sides, the same).
// Where a text-layer read's time goes, in this process on one thread: the whole read as a reader
// process makes it, and in it poppler's text pass with our words and boxes, the table finder, the
// headings; per page in microseconds.
void TextLayerStages(benchmark::State& state) {
    const auto& pdf = files().text();
    const auto document = PdfDocument::load(files().folder() / "text.pdf");
    double whole = 0, layout = 0, tables = 0, headings = 0;
    for (auto _ : state) {
        for (int k = 0; k < textPages; ++k) {
            PageRequest request{k, 72, false, false, std::nullopt, false};
            whole += secondsOf([&] {
                benchmark::DoNotOptimize(
                    PageReader::read(request, pdf, std::chrono::seconds(60), std::chrono::seconds(60)));
            });
            const auto page = document->page(k);
            AttributedText text;
            layout += secondsOf([&] { text = attributedText(*page); });
            AttributedText tabulated;
            tables += secondsOf([&] { tabulated = TextLayerRows::tabulated(std::move(text)); });
            headings += secondsOf([&] { benchmark::DoNotOptimize(TextLayerHeadings::marked(tabulated)); });
        }
    }
    const double pages = double(state.iterations()) * textPages / 1e6;
    state.counters["read_us"] = whole / pages;
    state.counters["layout_us"] = layout / pages;
    state.counters["tables_us"] = tables / pages;
    state.counters["headings_us"] = headings / pages;
}
BENCHMARK(TextLayerStages)->Unit(benchmark::kMillisecond)->Iterations(5);

// Where an OCR read's time goes, in this process on one thread (run it with OMP_THREAD_LIMIT=1, as
// the service runs): the whole read, and in it the picture made (with the opening and the page's
// scan) and the recognition, as the reply counts them; per page in milliseconds.
void OcrStages(benchmark::State& state) {
    const auto& pdf = files().scan();
    double whole = 0, render = 0, recognize = 0;
    for (auto _ : state) {
        for (int k = 0; k < scanPages(); ++k) {
            const PageRequest request{k, BenchPDFs::scanDPI, false, true, std::nullopt, true};
            PageReply reply;
            whole += secondsOf(
                [&] { reply = PageReader::read(request, pdf, std::chrono::seconds(60), std::chrono::seconds(60)); });
            if (reply.error) std::abort();
            render += reply.renderSeconds;
            recognize += reply.recognizeSeconds;
        }
    }
    const double pages = double(state.iterations()) * scanPages() / 1e3;
    state.counters["read_ms"] = whole / pages;
    state.counters["render_ms"] = render / pages;
    state.counters["recognize_ms"] = recognize / pages;
    state.counters["rest_ms"] = (whole - render - recognize) / pages;
}
BENCHMARK(OcrStages)->Unit(benchmark::kMillisecond)->Iterations(2);

// What a page that lies turned costs: the scan's pages set a quarter or a half turn off upright
// (the argument, in quarter turns), each as a picture file made into a PDF, read as OcrStages
// reads; the same pages upright as the reference in the same run. The engine's orientation
// detection alone, on the picture recognition is handed, is counted apart.
void OcrTurned(benchmark::State& state) {
    const auto& scan = files().scan();
    const int turns = int(state.range(0));
    std::vector<std::string> pdfs;
    std::vector<Raster> pictures;
    for (int k = 0; k < scanPages(); ++k) {
        const auto picture = PageReader::recognizedPicture(scan, k, BenchPDFs::scanDPI);
        if (!picture) std::abort();
        const auto png = encodePNG(PageOrientation::turned(*picture, turns));
        std::ostringstream written;
        PicturePDF::write(*png, std::string(64, '0'), written);
        pdfs.push_back(written.str());
        if (auto prepared = RecognitionPicture::prepared(PageOrientation::turned(*picture, turns), BenchPDFs::scanDPI))
            pictures.push_back(std::move(*prepared));
    }
    tesseract::TessBaseAPI orientation;
    if (orientation.Init(nullptr, "osd", tesseract::OEM_TESSERACT_ONLY) != 0) std::abort();
    orientation.SetPageSegMode(tesseract::PSM_OSD_ONLY);
    double recognize = 0, detect = 0, load = loadAverage();
    std::size_t lines = 0;
    for (auto _ : state) {
        for (const auto& pdf : pdfs) {
            const PageRequest request{0, BenchPDFs::scanDPI, false, true, std::nullopt, true};
            const auto reply = PageReader::read(request, pdf, std::chrono::seconds(60), std::chrono::seconds(60));
            if (reply.error) std::abort();
            recognize += reply.recognizeSeconds;
            lines += reply.lines.size();
        }
        for (const auto& picture : pictures)
            detect += secondsOf([&] {
                benchmark::DoNotOptimize(PageOrientation::quarterTurns(orientation, picture, BenchPDFs::scanDPI));
            });
    }
    const double pages = double(state.iterations()) * double(pdfs.size());
    state.counters["recognize_ms"] = 1e3 * recognize / pages;
    state.counters["detect_ms"] =
        1e3 * detect / (double(state.iterations()) * double(std::max<std::size_t>(1, pictures.size())));
    state.counters["lines"] = double(lines) / pages;
    state.counters["load"] = (load + loadAverage()) / 2;
}
BENCHMARK(OcrTurned)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);

void RenderThroughService(benchmark::State& state) {
    readTextFile(state, PageRequest{0, renderDPI, true, false, std::nullopt, false},
                 [commands = pdftoppm(int(state.range(0)), true)] { return runTogether(commands); });
}
BENCHMARK(RenderThroughService)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void RenderThroughServiceAgainstPPM(benchmark::State& state) {
    readTextFile(state, PageRequest{0, renderDPI, true, false, std::nullopt, false},
                 [commands = pdftoppm(int(state.range(0)), false)] { return runTogether(commands); });
}
BENCHMARK(RenderThroughServiceAgainstPPM)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void RenderThroughServiceAgainstPPMEncoded(benchmark::State& state) {
    readTextFile(state, PageRequest{0, renderDPI, true, false, std::nullopt, false},
                 [parts = int(state.range(0))] { return pdftoppmEncoded(parts); });
}
BENCHMARK(RenderThroughServiceAgainstPPMEncoded)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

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

// One service process per core (each serialises its own recognitions), requests in parallel,
// in turns with one single-threaded tesseract process per core on the same page images. "ratio" is
// the median turn's (above 1: the service is faster), "lowest_ratio" the lowest.
void OcrAgainstTesseractPerCore(benchmark::State& state) {
    setenv("QOR_SERVICE_DIR", QOR_SERVICE_PROGRAMS, 0);
    const auto& pdf = files().scan();
    std::vector<std::unique_ptr<PagesClient>> clients;
    for (int c = 0; c < cores(); ++c) clients.push_back(std::make_unique<PagesClient>("bench.pages"));
    const PageRequest base{0, BenchPDFs::scanDPI, false, true, std::nullopt, true};
    readPages(clients, pdf, cores(), cores(), base); // start the services and their readers outside the timing
    const auto command = "cd " + files().folder().string() + " && ls page-*.png | OMP_THREAD_LIMIT=1 xargs -P " +
                         std::to_string(cores()) + " -I{} tesseract {} {}.out --dpi 200 quiet";
    std::vector<double> rates, referenceRates, ratios;
    for (auto _ : state) {
        const double seconds = secondsOf([&] { readPages(clients, pdf, scanPages(), cores(), base); });
        state.PauseTiming();
        const double referenceSeconds = secondsOf([&] {
            if (std::system(command.c_str()) != 0) std::abort();
        });
        state.ResumeTiming();
        rates.push_back(scanPages() / seconds);
        referenceRates.push_back(scanPages() / referenceSeconds);
        ratios.push_back(referenceSeconds / seconds);
    }
    state.counters["pages_per_second"] = median(rates);
    state.counters["reference_pages_per_second"] = median(referenceRates);
    state.counters["ratio"] = median(ratios);
    state.counters["lowest_ratio"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["load"] = loadAverage();
}
BENCHMARK(OcrAgainstTesseractPerCore)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same beside a spinning process: with 1 pinned to one of the cores, which it takes whole;
// with 0 left to the scheduler, which moves it between them. Both sides have the cores that the
// spinning leaves.
void OcrAgainstTesseractPerCoreBesideABusyLoop(benchmark::State& state) {
    const bench::BusyLoops other(1, state.range(0) == 1);
    OcrAgainstTesseractPerCore(state);
}
BENCHMARK(OcrAgainstTesseractPerCoreBesideABusyLoop)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
