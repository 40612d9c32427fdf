#pragma once

#include "QorPages/SamplePDF.h"
#include "QorPages/tests/TextPDF.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <random>
#include <vector>

namespace qor::test {

// How a phone takes its picture of a page lying on a desk.
struct PhotoTaking {
    double turn = 3;        // degrees, counterclockwise
    double darkest = 0.66;  // the light left in the corner farthest from the lamp
    bool lampAtLeft = true; // the lamp above the page's top-left corner, or its top-right one
    double paper = 0.96;    // the paper's light and the ink's, 0 to 1: closer together in a dim room
    double ink = 0.1;
};

inline constexpr double photoDPI = 150;
inline constexpr int photoWidth = 1500, photoHeight = 2000;

// Where a point of the page, in points from its top-left corner, lies on the photo, in thousandths
// of the photo from its top-left corner.
inline std::array<double, 2> placeInPhoto(double x, double y, const PhotoTaking& taking) {
    const double dx = 0.9 * (x - 8.5 * 72 / 2) * photoDPI / 72, dy = 0.9 * (y - 11 * 72 / 2) * photoDPI / 72;
    const double a = -taking.turn * M_PI / 180;
    return {1000 * (photoWidth / 2.0 + std::cos(a) * dx - std::sin(a) * dy) / photoWidth,
            1000 * (photoHeight / 2.0 + std::sin(a) * dx + std::cos(a) * dy) / photoHeight};
}

// Shows the runs in the monospaced receipt font, in the context's colour and scale.
inline void showReceiptRuns(cairo_t* context, const std::vector<TextRun>& runs) {
    const std::string fonts = "/usr/share/fonts/opentype/urw-base35/";
    for (const auto& run : runs) {
        cairo_set_font_face(context,
                            fontFileFace(fonts + (run.bold ? "NimbusMonoPS-Bold.otf" : "NimbusMonoPS-Regular.otf")));
        cairo_set_font_size(context, run.size);
        cairo_move_to(context, run.x, run.y);
        cairo_show_text(context, run.text.c_str());
    }
}

// A phone's photo of the runs printed in a monospaced receipt font: the page at 150 dpi on a brown
// desk, turned, its light falling off away from the lamp with a warm cast, noisy and a little out
// of focus; the caller destroys the surface.
inline cairo_surface_t* photoSurface(const std::vector<TextRun>& runs, const PhotoTaking& taking) {
    constexpr double dpi = photoDPI;
    const int paperWidth = int(8.5 * dpi), paperHeight = int(11 * dpi);
    auto* paper = cairo_image_surface_create(CAIRO_FORMAT_RGB24, paperWidth, paperHeight);
    auto* context = cairo_create(paper);
    cairo_set_source_rgb(context, taking.paper, taking.paper - 0.01, taking.paper - 0.04);
    cairo_paint(context);
    cairo_scale(context, dpi / 72, dpi / 72);
    cairo_set_source_rgb(context, taking.ink, taking.ink, taking.ink + 0.02);
    showReceiptRuns(context, runs);
    cairo_destroy(context);

    const int width = photoWidth, height = photoHeight;
    auto* photo = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    context = cairo_create(photo);
    cairo_set_source_rgb(context, 0.40, 0.31, 0.22);
    cairo_paint(context);
    cairo_translate(context, width / 2.0, height / 2.0);
    cairo_rotate(context, -taking.turn * M_PI / 180);
    cairo_scale(context, 0.9, 0.9);
    cairo_set_source_surface(context, paper, -paperWidth / 2.0, -paperHeight / 2.0);
    cairo_paint(context);
    cairo_destroy(context);
    cairo_surface_destroy(paper);

    cairo_surface_flush(photo);
    auto* data = cairo_image_surface_get_data(photo);
    const int stride = cairo_image_surface_get_stride(photo);
    const auto pixel = [&](int x, int y) -> std::uint32_t& {
        return reinterpret_cast<std::uint32_t*>(data + std::ptrdiff_t(y) * stride)[x];
    };
    const auto channel = [](std::uint32_t p, int shift) { return double((p >> shift) & 0xff); };
    std::mt19937 random(4711);
    std::normal_distribution<double> noise(0, 5);
    std::vector<std::uint32_t> lit(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double across = taking.lampAtLeft ? double(x) / width : 1 - double(x) / width;
            const double light = 1 - (1 - taking.darkest) * std::hypot(across, double(y) / height) / std::sqrt(2.0);
            const double n = noise(random);
            const auto part = [&](double value, int shift) {
                return std::uint32_t(std::clamp(value + n, 0.0, 255.0)) << shift;
            };
            const std::uint32_t p = pixel(x, y);
            const std::uint32_t red = part(channel(p, 16) * light, 16);
            const std::uint32_t green = part(channel(p, 8) * light * 0.96, 8);
            lit[std::size_t(y) * std::size_t(width) + std::size_t(x)] =
                red | green | part(channel(p, 0) * light * 0.86, 0);
        }
    // A 3 × 3 box blur: a lens a little out of focus.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double sum[3] = {0, 0, 0};
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const std::uint32_t p = lit[std::size_t(std::clamp(y + dy, 0, height - 1)) * std::size_t(width) +
                                                std::size_t(std::clamp(x + dx, 0, width - 1))];
                    for (int c = 0; c < 3; ++c) sum[c] += channel(p, 8 * c);
                }
            pixel(x, y) = std::uint32_t(sum[2] / 9) << 16 | std::uint32_t(sum[1] / 9) << 8 | std::uint32_t(sum[0] / 9);
        }
    cairo_surface_mark_dirty(photo);
    return photo;
}

// The same photo as RGB pixels, as a camera's picture file holds them.
inline Raster photoPixels(const std::vector<TextRun>& runs, const PhotoTaking& taking) {
    auto* photo = photoSurface(runs, taking);
    cairo_surface_flush(photo);
    const auto* data = cairo_image_surface_get_data(photo);
    const int stride = cairo_image_surface_get_stride(photo);
    Raster out{photoWidth, photoHeight, 3, std::vector<std::uint8_t>(std::size_t(photoWidth) * photoHeight * 3)};
    for (int y = 0; y < photoHeight; ++y)
        for (int x = 0; x < photoWidth; ++x) {
            const std::uint32_t p = reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t(y) * stride)[x];
            auto* to = &out.pixels[(std::size_t(y) * photoWidth + std::size_t(x)) * 3];
            to[0] = std::uint8_t(p >> 16), to[1] = std::uint8_t(p >> 8), to[2] = std::uint8_t(p);
        }
    cairo_surface_destroy(photo);
    return out;
}

// Writes a one-page PDF whose page is the picture at so many dots per inch, and destroys the picture.
inline void writePicturePage(const std::filesystem::path& to, cairo_surface_t* picture, int width, int height,
                             double dpi) {
    auto* pdf = cairo_pdf_surface_create(to.c_str(), width * 72 / dpi, height * 72 / dpi);
    auto* context = cairo_create(pdf);
    cairo_scale(context, 72 / dpi, 72 / dpi);
    cairo_set_source_surface(context, picture, 0, 0);
    cairo_paint(context);
    cairo_show_page(context);
    cairo_destroy(context);
    cairo_surface_finish(pdf);
    cairo_surface_destroy(pdf);
    cairo_surface_destroy(picture);
}

// Writes a one-page PDF of that photo, the page the photo at 150 dpi.
inline void writePhotoPDF(const std::filesystem::path& to, const std::vector<TextRun>& runs,
                          const PhotoTaking& taking) {
    writePicturePage(to, photoSurface(runs, taking), photoWidth, photoHeight, photoDPI);
}

// How a flatbed scanner takes a page: grey, a little skewed, with its sensor's noise and dust specks.
struct ScanTaking {
    double skew = 0.4;   // degrees, counterclockwise
    double noise = 9;    // the sensor's noise, as a standard deviation in levels of 255
    int specksIn = 4000; // one pixel in so many is a dark speck
    double paper = 0.96;
};

inline constexpr double scanDPI = 200;

// Writes a one-page PDF of the runs, printed in the monospaced receipt font, scanned at 200 dpi as
// such a scanner gives it: the page's own gray pixels, filling the page.
inline void writeScannedPDF(const std::filesystem::path& to, const std::vector<TextRun>& runs,
                            const ScanTaking& taking) {
    constexpr double dpi = scanDPI;
    const int width = int(8.5 * dpi), height = int(11 * dpi);
    auto* scan = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    auto* context = cairo_create(scan);
    cairo_set_source_rgb(context, taking.paper, taking.paper, taking.paper);
    cairo_paint(context);
    cairo_translate(context, width / 2.0, height / 2.0);
    cairo_rotate(context, -taking.skew * M_PI / 180);
    cairo_translate(context, -width / 2.0, -height / 2.0);
    cairo_scale(context, dpi / 72, dpi / 72);
    cairo_set_source_rgb(context, 0.08, 0.08, 0.08);
    showReceiptRuns(context, runs);
    cairo_destroy(context);
    cairo_surface_flush(scan);
    auto* data = cairo_image_surface_get_data(scan);
    const int stride = cairo_image_surface_get_stride(scan);
    std::mt19937 random(2024);
    std::normal_distribution<double> noise(0, taking.noise);
    std::uniform_int_distribution<int> speck(0, taking.specksIn - 1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            auto& p = reinterpret_cast<std::uint32_t*>(data + std::ptrdiff_t(y) * stride)[x];
            double grey = double(p & 0xff) + noise(random);
            if (speck(random) == 0) grey -= 140;
            const auto level = std::uint32_t(std::clamp(grey, 0.0, 255.0));
            p = level << 16 | level << 8 | level;
        }
    cairo_surface_mark_dirty(scan);
    writePicturePage(to, scan, width, height, dpi);
}

} // namespace qor::test
