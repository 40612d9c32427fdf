#pragma once

// Picture files written as PDFs, one page for each image the file holds (JPEG, PNG, TIFF, HEIC).
// Each page is as large as the image's pixels at its stated resolution, never below 200 dots per
// inch, and shows the picture upright whatever its orientation tag says. JPEG data goes into the
// PDF as it is, with its metadata (camera, place, thumbnails) left out; HEIC is written as JPEG
// once; everything else is stored losslessly. The bytes depend on the picture alone: fixed dates
// and a document identifier taken from the picture's digest.

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

namespace qor::PicturePDF {

inline constexpr double lowestResolution = 200;
inline constexpr int heifQuality = 90;
inline constexpr const char* fixedDate = "20010101000000";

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
Frame frame(int pixelWidth, int pixelHeight, double dpiX, double dpiY, int orientation);

// Writes the PDF of the picture and returns the picture file's SHA-256 in lower-case hexadecimal.
// Throws FileError (the file isn't a picture, or is damaged) before anything is written, or the
// file system's error; the PDF appears whole or not at all.
std::string stablePDFDigest(const std::filesystem::path& picture, const std::filesystem::path& pdf);

// The JPEG stream without its application segments and comments, the Adobe segment excepted
// (it tells how the colours are coded). Empty when the bytes are no JPEG stream.
std::string strippedJPEG(std::string_view jpeg);

} // namespace qor::PicturePDF
