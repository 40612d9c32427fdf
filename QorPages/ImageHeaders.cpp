#include "QorPages/ImageHeaders.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace qor::ImageHeaders {

namespace {

// Big-endian numbers at `at`, which the caller has checked are within the bytes.
std::uint64_t number(std::string_view bytes, std::size_t at, int size) {
    std::uint64_t out = 0;
    for (int i = 0; i < size; ++i) out = out << 8 | static_cast<unsigned char>(bytes[at + std::size_t(i)]);
    return out;
}

bool holds(std::string_view bytes, std::uint64_t at, std::uint64_t size) {
    return at <= bytes.size() && size <= bytes.size() - at;
}

// Each of the sizes at its largest: the decoders allocate for each.
void keepLarger(Seen& seen, const Declared& size) {
    auto& kept = seen.largest;
    kept = seen.found ? Declared{std::max(kept.width, size.width), std::max(kept.height, size.height),
                                 std::max(kept.components, size.components), std::max(kept.tiles, size.tiles)}
                      : size;
    seen.found = true;
}

bool isFrameHeader(unsigned char marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// A code stream's SIZ marker segment, right after its start marker.
Seen codeStream(std::string_view bytes) {
    Seen seen;
    if (!holds(bytes, 0, 4) || number(bytes, 0, 2) != 0xFF4F || number(bytes, 2, 2) != 0xFF51) return seen;
    if (!holds(bytes, 0, 42)) return seen;
    const auto x = number(bytes, 8, 4), y = number(bytes, 12, 4);
    const auto x0 = number(bytes, 16, 4), y0 = number(bytes, 20, 4);
    const auto tileWidth = std::max<std::uint64_t>(1, number(bytes, 24, 4));
    const auto tileHeight = std::max<std::uint64_t>(1, number(bytes, 28, 4));
    const auto tileX0 = number(bytes, 32, 4), tileY0 = number(bytes, 36, 4);
    const auto across = x > tileX0 ? (x - tileX0 + tileWidth - 1) / tileWidth : 0;
    const auto down = y > tileY0 ? (y - tileY0 + tileHeight - 1) / tileHeight : 0;
    keepLarger(seen, {std::int64_t(x > x0 ? x - x0 : 0), std::int64_t(y > y0 ? y - y0 : 0),
                      std::int64_t(number(bytes, 40, 2)), std::int64_t(across * down)});
    return seen;
}

} // namespace

Seen jpeg(std::string_view bytes) {
    Seen seen;
    if (!holds(bytes, 0, 2) || number(bytes, 0, 2) != 0xFFD8) return seen;
    std::size_t at = 2;
    while (holds(bytes, at, 2)) {
        // The decoder skips whatever stands between segments up to the next marker.
        if (static_cast<unsigned char>(bytes[at]) != 0xFF || static_cast<unsigned char>(bytes[at + 1]) == 0xFF) {
            ++at;
            continue;
        }
        const auto marker = static_cast<unsigned char>(bytes[at + 1]);
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) return seen; // no frame before the scan: nothing is decoded
        if (isFrameHeader(marker)) {
            if (!holds(bytes, at, 10)) return seen;
            keepLarger(seen, {std::int64_t(number(bytes, at + 7, 2)), std::int64_t(number(bytes, at + 5, 2)),
                              std::int64_t(static_cast<unsigned char>(bytes[at + 9])), 1});
            return seen;
        }
        if (!holds(bytes, at + 2, 2)) return seen;
        at += 2 + number(bytes, at + 2, 2);
    }
    return seen;
}

Seen jpx(std::string_view bytes) {
    if (holds(bytes, 0, 2) && number(bytes, 0, 2) == 0xFF4F) return codeStream(bytes);
    Seen seen;
    // Boxes: a 4-byte length (1: an 8-byte one follows the type; 0: to the end), then the type. A
    // header box holds boxes, and a file may nest them as deep as its bytes go: the walk keeps the
    // boxes it is inside in a list of its own, and leaves one as it enters its last box.
    struct Inside {
        std::string_view boxes;
        std::uint64_t at = 0;
    };
    std::vector<Inside> path{{bytes}};
    while (!path.empty()) {
        const auto [boxes, at] = path.back();
        path.pop_back();
        if (!holds(boxes, at, 8)) continue;
        std::uint64_t length = number(boxes, at, 4);
        const auto type = number(boxes, at + 4, 4);
        std::uint64_t header = 8;
        if (length == 1) {
            if (!holds(boxes, at, 16)) continue;
            length = number(boxes, at + 8, 8);
            header = 16;
        }
        if (length == 0) length = boxes.size() - at;
        if (length < header) continue;
        const auto content = boxes.substr(at + header, std::min<std::uint64_t>(length - header, boxes.size()));
        if (type == 0x69686472 && holds(content, 0, 10)) // ihdr
            keepLarger(seen, {std::int64_t(number(content, 4, 4)), std::int64_t(number(content, 0, 4)),
                              std::int64_t(number(content, 8, 2)), 1});
        if (type == 0x6A703263) { // jp2c, the code stream: the last box read of those it stands among
            const auto code = codeStream(content);
            if (code.found) keepLarger(seen, code.largest);
            seen.found = code.found;
            continue;
        }
        if (holds(boxes, at, length) && holds(boxes, at + length, 8)) path.push_back({boxes, at + length});
        if (type == 0x6A703268) path.push_back({content}); // jp2h, which holds the image header
    }
    return seen;
}

Seen jbig2(std::string_view bytes) {
    Seen seen;
    bool whole = true;
    std::uint64_t at = 0;
    while (at < bytes.size()) {
        if (!holds(bytes, at, 6)) {
            whole = false;
            break;
        }
        const auto segment = number(bytes, at, 4);
        const auto flags = static_cast<unsigned char>(bytes[at + 4]);
        const int type = flags & 0x3F;
        std::uint64_t p = at + 5;
        std::uint64_t referred = static_cast<unsigned char>(bytes[p]) >> 5;
        if (referred == 7) {
            if (!holds(bytes, p, 4)) {
                whole = false;
                break;
            }
            referred = number(bytes, p, 4) & 0x1FFFFFFF;
            p += 4 + (referred + 8) / 8;
        } else {
            p += 1;
        }
        p += referred * (segment <= 256 ? 1 : segment <= 65536 ? 2 : 4);
        p += (flags & 0x40) ? 4 : 1;
        if (!holds(bytes, p, 4)) {
            whole = false;
            break;
        }
        const auto length = number(bytes, p, 4);
        p += 4;
        const bool region = type == 4 || type == 6 || type == 7 || type == 20 || type == 22 || type == 23 ||
                            (type >= 36 && type <= 43 && type != 37 && type != 41);
        if ((region || type == 48) && holds(bytes, p, 8)) {
            auto height = number(bytes, p + 4, 4);
            // A page of unknown height grows stripe by stripe; its stripes' ends count.
            if (type == 48 && height == 0xFFFFFFFF) height = 0;
            keepLarger(seen, {std::int64_t(number(bytes, p, 4)), std::int64_t(height), 1, 1});
        }
        if (type == 50 && holds(bytes, p, 4)) keepLarger(seen, {0, std::int64_t(number(bytes, p, 4)) + 1, 1, 1});
        // A pattern dictionary holds its patterns side by side in one bitmap.
        if (type == 16 && holds(bytes, p, 7))
            keepLarger(seen, {std::int64_t((number(bytes, p + 3, 4) + 1) * number(bytes, p + 1, 1)),
                              std::int64_t(number(bytes, p + 2, 1)), 1, 1});
        if (length == 0xFFFFFFFF) break; // only a generic region's data, which is the stream's last
        if (!holds(bytes, p, length)) {
            whole = false;
            break;
        }
        at = p + length;
    }
    seen.found = whole;
    return seen;
}

} // namespace qor::ImageHeaders
