// What importing pictures costs the application's own memory, now that the page service decodes
// them: the peak resident memory of this process (standing in for the application) over its idle
// figure while each hostile picture is taken, with the text it is refused with, and the page
// service's peak beside it. Then 100 camera-like 12-megapixel JPEGs written as PDFs, against
// ImageMagick's `convert` doing the same, one process per photo: wall time and peak memory.
//
//   bench_decoders [photos]   (default 100; set QOR_CONVERT to another convert program)
//
// Debian's ImageMagick refuses to write PDFs by its security policy: for the run, take the "PDF"
// coder line out of /etc/ImageMagick-6/policy.xml.

#include "testing/PictureSamples.h"

#include <intake/PictureConversion.h>
#include <QorPages/FileError.h>
#include <QorPages/Raster.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double mebibytes(long kib) { return double(kib) / 1024; }

// A field of /proc/<pid>/status in KiB ("VmRSS", "VmHWM"); 0 when unreadable.
long statusKiB(const std::string& pid, const std::string& field) {
    std::ifstream status("/proc/" + pid + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
    return 0;
}

// Starts the peak of resident memory again from the current figure.
void resetPeak(const std::string& pid) { std::ofstream("/proc/" + pid + "/clear_refs") << "5"; }

// The page service processes this one started.
std::vector<std::string> servicePids() {
    std::vector<std::string> pids;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream children(task.path() / "children");
        for (std::string pid; children >> pid;) pids.push_back(pid);
    }
    return pids;
}

long servicePeakKiB() {
    long peak = 0;
    for (const std::string& pid : servicePids()) peak = std::max(peak, statusKiB(pid, "VmHWM"));
    return peak;
}

void resetServicePeaks() {
    for (const std::string& pid : servicePids()) resetPeak(pid);
}

// Smooth gradients with sensor-like noise, different for each seed: compresses like a photo.
std::string photo(unsigned seed) {
    qor::Raster pixels{4032, 3024, 3, {}};
    pixels.pixels.resize(pixels.rowBytes() * std::size_t(pixels.height));
    std::mt19937 noise(seed);
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x) {
            auto* p = &pixels.pixels[std::size_t(y) * pixels.rowBytes() + std::size_t(x) * 3];
            const int n = int(noise() % 24);
            p[0] = std::uint8_t((x * 255 / pixels.width + n + int(seed)) & 0xFF);
            p[1] = std::uint8_t((y * 255 / pixels.height + n) & 0xFF);
            p[2] = std::uint8_t(((x + y) * 127 / pixels.width + n) & 0xFF);
        }
    return *qor::encodeJPEG(pixels, 90);
}

// Runs the program to its end; its exit status.
int run(const std::vector<std::string>& arguments) {
    const pid_t child = ::fork();
    if (child == 0) {
        std::vector<char*> argv;
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string outcome(const fs::path& picture, const fs::path& pdf) {
    try {
        qor::PictureConversion::stablePDFDigest(picture, pdf);
        return "written";
    } catch (const qor::PictureRefused& refused) {
        return "Not imported: " + picture.filename().string() + " " + refused.what() + ".";
    } catch (const std::exception& error) {
        return std::string("error: ") + error.what();
    }
}

} // namespace

int main(int argc, char** argv) {
    ::setenv("QOR_SERVICE_DIR", QOR_SERVICE_PROGRAMS, 1);
    const int photos = argc > 1 ? std::atoi(argv[1]) : 100;
    const char* convert = std::getenv("QOR_CONVERT") ? std::getenv("QOR_CONVERT") : "convert";
    const fs::path folder = fs::temp_directory_path() / ("bench-decoders-" + std::to_string(::getpid()));
    fs::create_directories(folder);

    using namespace qor::test;
    std::vector<std::pair<std::string, std::string>> hostile{
        {"png-70000x70000.png", declaredPNG(70'000, 70'000, 8, 6, false)},
        {"png-11585x11585-interlaced.png", declaredPNG(11'585, 11'585, 16, 6, true)},
        {"jpeg-65000x65000.jpg", jpegDeclaring(65'000, 65'000)},
        {"tiff-one-strip.tif",
         declaredTIFF({.width = 11'000, .height = 12'000, .compression = 8, .rowsPerStrip = 12'000})},
        {"tiff-4GiB-tiles.tif",
         declaredTIFF({.width = 1000, .height = 1000, .tileWidth = 65'520, .tileLength = 65'520})},
        {"tiff-300-pages.tif", declaredTIFF({.directories = 300})},
    };
    if (auto heif = heic(uprightPicture(32, 32)))
        hostile.emplace_back("heif-20000x20000.heic", heicDeclaring(*heif, 20'000, 20'000));
    // The service started once, so that its own start is not counted against a picture.
    writeFile(folder / "warm.png", halfTransparentPNG(8, 8));
    outcome(folder / "warm.png", folder / "warm.pdf");
    const long idle = statusKiB("self", "VmRSS");
    std::printf("application idle: %.1f MiB resident\n\n", mebibytes(idle));
    std::printf("%-32s %8s %8s %8s  %s\n", "hostile picture", "bytes", "app +MiB", "svc MiB", "outcome");
    for (const auto& [name, bytes] : hostile) {
        writeFile(folder / name, bytes);
        resetPeak("self");
        resetServicePeaks();
        const std::string said = outcome(folder / name, folder / (name + ".pdf"));
        std::printf("%-32s %8zu %8.1f %8.1f  %s\n", name.c_str(), bytes.size(),
                    mebibytes(statusKiB("self", "VmHWM") - idle), mebibytes(servicePeakKiB()), said.c_str());
    }

    std::printf("\n%d camera-like 12-megapixel JPEGs\n", photos);
    std::vector<fs::path> sources;
    std::size_t total = 0;
    for (int i = 0; i < photos; ++i) {
        const std::string bytes = photo(unsigned(i));
        total += bytes.size();
        sources.push_back(folder / ("IMG_" + std::to_string(1000 + i) + ".jpg"));
        writeFile(sources.back(), bytes);
    }
    std::printf("%.1f MB in all\n", double(total) / 1e6);
    const long before = statusKiB("self", "VmRSS");
    resetPeak("self");
    resetServicePeaks();
    auto start = Clock::now();
    int written = 0;
    for (const fs::path& source : sources)
        written += outcome(source, fs::path(source).replace_extension(".pdf")) == "written";
    const double ours = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("Quorrel (page service)  %7.2f s  %5.1f ms/photo  app peak +%.1f MiB  service peak %.1f MiB  "
                "(%d written)\n",
                ours, ours * 1000 / photos, mebibytes(statusKiB("self", "VmHWM") - before), mebibytes(servicePeakKiB()),
                written);
    start = Clock::now();
    int converted = 0;
    for (const fs::path& source : sources) {
        const fs::path target = fs::path(source).replace_extension(".magick.pdf");
        converted += run({convert, source.string(), target.string()}) == 0;
    }
    const double theirs = std::chrono::duration<double>(Clock::now() - start).count();
    rusage children{};
    ::getrusage(RUSAGE_CHILDREN, &children);
    std::printf("convert (ImageMagick)   %7.2f s  %5.1f ms/photo  peak %.1f MiB per process  (%d written)\n", theirs,
                theirs * 1000 / photos, mebibytes(children.ru_maxrss), converted);
    fs::remove_all(folder);
}
