#pragma once

// Pictures written as PDFs by a reader of the page service (QorPages/PicturePDF.h tells how), so
// that the picture decoders run under a reader's memory limit and time budget and apart from the
// application: a picture that declares huge sizes, or brings a decoder down, costs that reader,
// never the application or the service. Pictures have a service of their own, so that one that
// ends it takes no page read with it.

#include <services/PageMessages.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace qor::PictureConversion {

// How long one picture may take in the service; the largest a picture may be takes seconds.
inline constexpr std::chrono::seconds deadline{120};

// A picture file larger than the intake takes (ImportIntake::maxFileBytes), left unread.
struct TooLarge : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Writes the PDF of the picture and returns the picture file's SHA-256 in lower-case hexadecimal;
// given `frames`, puts there the pixels of each page's picture as the service wrote them, so that
// nobody reads the PDF again to know them. Throws TooLarge, OutsideFile::NotAFile (a pipe, a device
// or a socket), PictureRefused (more than a picture may have; its text follows the file's name),
// FileError (the file isn't a picture, or is damaged), the file system's error, or the service's
// (PagesConnectionError, PagesTimeout); the PDF appears whole or not at all.
std::string stablePDFDigest(const std::filesystem::path& picture, const std::filesystem::path& pdf,
                            std::vector<PixelSize>* frames = nullptr);

} // namespace qor::PictureConversion
