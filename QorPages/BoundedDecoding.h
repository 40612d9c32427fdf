#pragma once

// qpdf's Flate and LZW decoding, with the predictors, behind filters of our own that refuse a
// stream whose predictor row is past PdfLimits::maxRowBytes before anything is allocated for it.
// qpdf's own filters allocate two rows of whatever the file declares, and it decodes cross-reference
// and object streams as it opens a file, before any caller could look at them.
//
// The filters are put in place as the program starts, for every qpdf document in the process; a
// stream they refuse is one qpdf cannot decode, and a cross-reference stream qpdf cannot decode
// makes it rebuild the table from the objects in the file.

#include <qpdf/Constants.h>

#include <cstddef>
#include <string>
#include <string_view>

class QPDF;
class QPDFObjectHandle;

namespace qor::BoundedDecoding {

// Puts the filters in place; once is enough, and more calls do nothing.
void install();
// Opens bytes that stay where they are with qpdf, its warnings kept quiet, with the filters in
// place. Throws what qpdf throws for bytes it cannot read.
void open(QPDF& pdf, const char* description, std::string_view bytes);

// At most the first `limit` bytes of what qpdf pipes of a stream with its filters undone up to
// `level`: the decoding stops there, whatever the stream would inflate to. Throws what qpdf throws.
struct Decoded {
    std::string bytes;
    bool filtered = false; // false when qpdf could not undo the filters: the bytes are what it gave
    bool whole = true;     // false when the data went on past the limit
};
Decoded decoded(QPDFObjectHandle stream, std::size_t limit, qpdf_stream_decode_level_e level);

} // namespace qor::BoundedDecoding
