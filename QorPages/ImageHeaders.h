#pragma once

// The sizes that an image's own encoded data declares, whatever its PDF dictionary says: the
// decoders allocate by these. A JPEG's frame header, a JPEG 2000 file's image header and code
// stream, and the page and regions of a JBIG2 stream, read from the bytes that are given, which
// may be only the data's first part.

#include <cstdint>
#include <optional>
#include <string_view>

namespace qor::ImageHeaders {

struct Declared {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t components = 1;
    std::int64_t tiles = 1;
};

// What the headers in `bytes` declare, each size at its largest where they declare more than one. `found`
// is false when the bytes end before the header that gives the size: more of the data is needed.
struct Seen {
    Declared largest;
    bool found = false;
};

Seen jpeg(std::string_view bytes);
Seen jpx(std::string_view bytes);
// For JBIG2 every segment in the bytes counts, and `found` tells that the bytes held whole segments
// up to their end (or to a segment of unknown length, the last one that can be found).
Seen jbig2(std::string_view bytes);

} // namespace qor::ImageHeaders
