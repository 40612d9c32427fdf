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
    float dpiY = 0; // the vertical resolution where it isn't dpi
};
std::string multiPageTIFF(const std::vector<TiffPage>& pages);
// A HEIC of the picture, when this libheif can encode one.
std::optional<std::string> heic(const Raster& pixels);

// Hostile pictures: headers that declare what the limits refuse, or damage a decoder must survive.
// A PNG whose header declares the size (colour type as PNG numbers it), with a little image data.
std::string declaredPNG(std::uint32_t width, std::uint32_t height, int bits, int colourType, bool interlaced);
// A real JPEG with its frame header's size replaced.
std::string jpegDeclaring(std::uint16_t width, std::uint16_t height);
// A real JPEG whose first Huffman table claims more codes than a table holds.
std::string jpegWithBogusHuffmanTable();
// The HEIC with every image size box ('ispe') declaring the size.
std::string heicDeclaring(std::string heic, std::uint32_t width, std::uint32_t height);
// A HEIC grid made of one HEIC's image as every tile: `columns` × `rows` tiles, an output size in
// the grid's data and a size property of the grid that may say otherwise.
struct DeclaredGrid {
    std::uint32_t columns = 2;
    std::uint32_t rows = 2;
    std::uint32_t outputWidth = 0;
    std::uint32_t outputHeight = 0;
    std::uint32_t ispeWidth = 0;
    std::uint32_t ispeHeight = 0;
};
std::string heicGrid(const std::string& tileHeic, const DeclaredGrid& grid);
// What one directory of a hand-made gray TIFF declares; strips or, with tileWidth set, tiles.
struct DeclaredTiff {
    std::uint32_t width = 4;
    std::uint32_t height = 4;
    std::uint32_t bits = 8;
    std::uint32_t compression = 1; // none; libtiff cuts a single uncompressed strip into small ones
    std::uint32_t rowsPerStrip = 4;
    std::uint32_t tileWidth = 0;
    std::uint32_t tileLength = 0;
    std::uint32_t dataOffset = 0; // 0: where the data really is
    std::uint32_t directories = 1;
};
// A little-endian TIFF of one strip or tile of 16 bytes, its directory repeated as asked.
std::string declaredTIFF(const DeclaredTiff& declared);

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
