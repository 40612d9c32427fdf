// A 12-megapixel phone photo written as a PDF against copying the same file (in the kernel) and
// against reading it and writing it out again: the JPEG passes through, so the writing should
// cost about what reading and writing cost, plus one hash. Medians of several runs, in milliseconds, files on the temporary folder.

#include <intake/PictureConversion.h>
#include <QorPages/Raster.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int runs = 9;

// Smooth gradients with sensor-like noise: compresses like a photo, not like a flat picture.
std::string photo() {
    qor::Raster pixels{4032, 3024, 3, {}};
    pixels.pixels.resize(pixels.rowBytes() * 3024);
    std::mt19937 noise(7);
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x) {
            auto* p = &pixels.pixels[std::size_t(y) * pixels.rowBytes() + std::size_t(x) * 3];
            const int n = int(noise() % 24);
            p[0] = std::uint8_t((x * 255 / pixels.width + n) & 0xFF);
            p[1] = std::uint8_t((y * 255 / pixels.height + n) & 0xFF);
            p[2] = std::uint8_t(((x + y) * 127 / pixels.width + n) & 0xFF);
        }
    return *qor::encodeJPEG(pixels, 90);
}

template <class Work>
double medianMilliseconds(Work work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        work(i);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main() {
    ::setenv("QOR_SERVICE_DIR", QOR_SERVICE_PROGRAMS, 1);
    const fs::path folder = fs::temp_directory_path() / ("bench-pictures-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path source = folder / "IMG_0001.jpg";
    const std::string bytes = photo();
    std::ofstream(source, std::ios::binary) << bytes;
    const double copy = medianMilliseconds([&](int i) {
        const fs::path target = folder / ("copy" + std::to_string(i) + ".jpg");
        fs::copy_file(source, target);
    });
    // What any writer of the bytes pays: read them into memory and write them out.
    const double rewrite = medianMilliseconds([&](int i) {
        std::ifstream in(source, std::ios::binary);
        std::string copy(bytes.size(), '\0');
        in.read(copy.data(), std::streamsize(copy.size()));
        std::ofstream(folder / ("rewrite" + std::to_string(i) + ".jpg"), std::ios::binary) << copy;
    });
    const double pdf = medianMilliseconds([&](int i) {
        qor::PictureConversion::stablePDFDigest(source, folder / ("photo" + std::to_string(i) + ".pdf"));
    });
    std::printf("12-megapixel JPEG, %.1f MB\n", double(bytes.size()) / 1e6);
    std::printf("copy the file          %8.1f ms\n", copy);
    std::printf("read and write it      %8.1f ms\n", rewrite);
    std::printf("write it as a PDF      %8.1f ms  (%.1fx the copy, %.1fx reading and writing)\n", pdf, pdf / copy,
                pdf / rewrite);
    fs::remove_all(folder);
}
