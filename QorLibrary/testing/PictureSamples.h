#pragma once

// Picture files of the shapes phones, scanners and editors write: JPEGs with an orientation tag
// and a stated resolution, CMYK and gray JPEGs, PNGs with transparency, multi-page TIFFs, HEIC.
// The upright picture is white with a red top-left quarter, so a rendered page tells its turn.

#include <QorPages/Raster.h>

#include <array>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qor::test {

// White, with the top-left quarter red.
Raster uprightPicture(int width, int height);
// The pixels a camera stores for an upright picture under an orientation tag (1 to 8).
Raster storedFor(const Raster& upright, int orientation);
// A JPEG of the pixels with an EXIF block (orientation, resolution in dots per inch when above 0,
// a place in GPS-like text) and a comment.
std::string exifJPEG(const Raster& pixels, int orientation, double dpi = 0);
// A CMYK JPEG as Adobe's tools write it (inks inverted), or a gray JPEG.
std::string cmykJPEG(int width, int height, std::uint8_t c, std::uint8_t m, std::uint8_t y, std::uint8_t k);
std::string grayJPEG(int width, int height, std::uint8_t level);
// An RGBA PNG: red, fully transparent on its right half.
std::string halfTransparentPNG(int width, int height);
// A TIFF with one page per size, each at its resolution and orientation.
struct TiffPage {
    int width;
    int height;
    float dpi;
    int orientation;
};
std::string multiPageTIFF(const std::vector<TiffPage>& pages);
// A HEIC of the picture, when this libheif can encode one.
std::optional<std::string> heic(const Raster& pixels);

void writeFile(const std::filesystem::path& path, const std::string& bytes);
std::string readFile(const std::filesystem::path& path);

// A rendered page of a PDF at the given resolution: its size in points and RGB pixels.
struct RenderedPage {
    double width = 0;
    double height = 0;
    Raster pixels;
    // The colour at a fraction of the width and height from the top left.
    std::array<int, 3> at(double x, double y) const;
};
std::vector<RenderedPage> renderPDF(const std::filesystem::path& pdf, double dpi);

} // namespace qor::test
