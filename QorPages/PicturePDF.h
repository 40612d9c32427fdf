#pragma once

// Picture files written as PDFs, one page for each image the file holds (JPEG, PNG, TIFF, HEIC).
// Each page is as large as the image's pixels at its stated resolution, never below 200 dots per
// inch, and shows the picture upright whatever its orientation tag says. JPEG data goes into the
// PDF as it is, with its metadata (camera, place, thumbnails) left out; HEIC is written as JPEG
// once; everything else is stored losslessly. The bytes depend on the picture alone: fixed dates
// and a document identifier taken from the picture's digest.
//
// Runs in a reader of the page service: every size a picture declares (a HEIC's grids and tiles
// too, for all its images) is checked against the limits below before anything is decoded, and
// PNG and TIFF pixels pass through row by row, so a picture's memory stays a few rows (a whole
// image only for interlaced PNGs and HEIC, within maxDecodeBytes).

#include "services/PageMessages.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace qor::PicturePDF {

inline constexpr double lowestResolution = 200;
// A stated resolution counts only within what cameras and scanners write; outside it, as one
// that isn't there. A page whose side comes out beyond PDF's own limits on a page (3 to 14400
// points) is taken at the lowest resolution instead, as a picture that states none, and a side
// still beyond them is brought within them.
inline constexpr double fewestStatedDots = 10;
inline constexpr double mostStatedDots = 10'000;
inline constexpr double shortestPageSide = 3;
inline constexpr double longestPageSide = 14'400;
inline constexpr int heifQuality = 90;
inline constexpr const char* fixedDate = "20010101000000";

// What a picture may declare. A side of 65535 is JPEG's own ceiling; 2^27 pixels (134 million)
// hold the largest camera sensors; a file's images together may have four times that.
inline constexpr std::int64_t maxSide = 65'535;
inline constexpr std::int64_t maxPixels = std::int64_t(1) << 27;
inline constexpr std::int64_t maxFilePixels = std::int64_t(1) << 29;
inline constexpr int maxImages = 256;       // pages of a TIFF, images of a HEIF
inline constexpr int maxBitsPerSample = 16; // TIFF, PNG and HEIF; JPEG data is taken at 8 bits only
// What decoding may hold at once: a TIFF strip or tile with its pixels, an interlaced PNG, a
// decoded HEIC image (a 48-megapixel phone photo takes about 400 MB), well inside the service's
// own memory limit.
inline constexpr std::size_t maxDecodeBytes = std::size_t(512) << 20;

// Where one image stands on its page: the page's size in points and the transform (a, b, c, d,
// tx, ty, from a bottom-left origin) that sets the stored image upright on it.
struct Frame {
    double width = 0;
    double height = 0;
    std::array<double, 6> upright{1, 0, 0, 1, 0, 0};
    // A quarter turn off upright (orientations 5 to 8): the stored width runs down the page.
    bool turned = false;
    bool operator==(const Frame&) const = default;
};

// The frame of an image of the given pixels, stated resolution (0 when none) and orientation tag.
// Each stated value outside fewestStatedDots to mostStatedDots counts as none, and a side beyond
// the page's limits sends the image back to the lowest resolution.
Frame frame(int pixelWidth, int pixelHeight, double dpiX, double dpiY, int orientation);

// Writes the PDF of the picture's bytes to `out` and returns the pixels of each page's image, one
// entry a page; `digest` is the picture's SHA-256 in hexadecimal. Throws PictureRefused when the
// picture declares more than the limits allow and FileError when it isn't a picture or is damaged;
// `out` then holds a part of a PDF, which the caller throws away.
std::vector<PixelSize> write(std::string_view picture, std::string_view digest, std::ostream& out);

// The JPEG stream without its application segments and comments, the Adobe segment excepted
// (it tells how the colours are coded). Empty when the bytes are no JPEG stream.
std::string strippedJPEG(std::string_view jpeg);

} // namespace qor::PicturePDF
