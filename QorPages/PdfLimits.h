#pragma once

// What a PDF may declare, checked before anything is allocated for it. Past these, the libraries
// that read PDFs here allocate what the file says: qpdf and poppler a predictor's row of Columns ×
// Colors × BitsPerComponent bits (two gigabytes from a file of a few hundred bytes), poppler two
// lines of a fax image's Columns.
//
// qpdf itself decodes through filters that hold to the row's limit (QorPages/BoundedDecoding.h);
// poppler is handed a PDF only once every stream in it has been found within the limits.

#include <cstdint>
#include <optional>
#include <string_view>

class QPDF;
class QPDFObjectHandle;

namespace qor::PdfLimits {

// A predictor's row: 65535 pixels of 32 samples of 16 bits.
inline constexpr std::int64_t maxRowBytes = std::int64_t(4) << 20;
// An image's side (a fax stream's Columns with it), and its pixels in all: a picture's side, and
// 268 million pixels, a page of A0 scanned at 300 dots per inch twice over.
inline constexpr std::int64_t maxSide = 65'535;
inline constexpr std::int64_t maxPixels = std::int64_t(1) << 28;
// An encoded image's samples to a pixel, as many as a predictor may have, and the tiles of a JPEG
// 2000 image, as many as its own format allows.
inline constexpr std::int64_t maxComponents = 32;
inline constexpr std::int64_t maxTiles = 65'535;

// The bytes of one row of a predictor with these parameters; nothing when one is below 1 or the
// row is past maxRowBytes.
std::optional<std::int64_t> predictorRow(std::int64_t columns, std::int64_t colors, std::int64_t bits);

// Whether a stream's dictionary declares only sizes within the limits: its filters' parameters
// and, for an image, its sides.
bool within(QPDFObjectHandle dictionary);
// Whether a JPEG, JPEG 2000 or JBIG2 image's own data (and a JBIG2 image's shared segments)
// declares sizes within the limits, read from its first few megabytes: its decoder allocates by
// them, whatever the dictionary says. A header that cannot be found there counts as beyond.
bool encodedWithin(QPDFObjectHandle stream);
// Whether every stream of the document does both.
bool within(QPDF& pdf);
// The same for bytes qpdf opens here. Bytes qpdf cannot read count as beyond, since nothing in
// them can be checked; bytes locked by a password count as within, as nothing of them is read
// without it.
bool within(std::string_view pdf);

} // namespace qor::PdfLimits
