#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

// An 8-bit image without alpha: gray (1 component) or RGB (3), rows packed. Without
// pixels it stands for an image's size alone.
struct Raster {
    int width = 0;
    int height = 0;
    int components = 3;
    std::vector<std::uint8_t> pixels;

    std::size_t rowBytes() const { return std::size_t(width) * std::size_t(components); }
};

// The rows of an 8-bit image held elsewhere, `stride` bytes apart.
struct RasterRows {
    const std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int components = 3;
    std::size_t stride = 0;

    std::size_t rowBytes() const { return std::size_t(width) * std::size_t(components); }
    const std::uint8_t* row(int y) const { return pixels + std::size_t(y) * stride; }
};

// The image's rows; none (no pixels) for an image that stands for its size alone.
RasterRows rowsOf(const Raster& image);

std::optional<std::string> encodePNG(const Raster& image);
std::optional<std::string> encodePNG(const RasterRows& image);
std::optional<std::string> encodeJPEG(const Raster& image, int quality);
// Nothing for bytes that don't decode, or that declare more than PdfLimits allows an image.
std::optional<Raster> decodeJPEG(std::string_view bytes);
// The same for a PNG, taken as 8-bit gray or RGB.
std::optional<Raster> decodePNG(std::string_view bytes);
// The rectangle (left, top, width, height in pixels) of an image, clamped to it.
Raster croppedRaster(const Raster& image, int left, int top, int width, int height);

} // namespace qor
