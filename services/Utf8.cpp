/*
 * Checks, repairs and decodes UTF-8 through one strict reader, sequenceLength, so that these
 * functions agree on what is well-formed. Where it returns 0, isUtf8 gives up, while validUtf8 and
 * fromUtf8 put U+FFFD and step one byte on. Encoding runs through appendUtf8, which toUtf8 calls
 * on a new string.
 */
#include "services/Utf8.h"

#include <unicode/utf8.h>

#include <algorithm>

namespace qor {
namespace {

constexpr std::string_view kReplacement = "\xef\xbf\xbd"; // U+FFFD

// The well-formed sequence that starts at `at`: its length, 0 when none does, and its scalar.
std::size_t sequenceLength(std::string_view text, std::size_t at, char32_t& scalar) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        scalar = lead;
        return 1;
    }
    std::size_t length = 0;
    unsigned minimum = 0;
    unsigned code = 0;
    // The lead's high bits give the length and its low bits start the code: 0xe2 0x82 0xac begins
    // as 0x2, becomes 0x82, then 0x20ac.
    if ((lead & 0xe0) == 0xc0)
        length = 2, minimum = 0x80, code = lead & 0x1f;
    else if ((lead & 0xf0) == 0xe0)
        length = 3, minimum = 0x800, code = lead & 0x0f;
    else if ((lead & 0xf8) == 0xf0)
        length = 4, minimum = 0x10000, code = lead & 0x07;
    else
        return 0;
    if (at + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xc0) != 0x80) return 0;
        code = (code << 6) | (next & 0x3f);
    }
    // The minimum refuses overlong forms: 0xc0 0x80 has the right bit pattern but decodes to 0,
    // below 0x80.
    if (code < minimum || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
    scalar = code;
    return length;
}

std::size_t sequenceLength(std::string_view text, std::size_t at) {
    char32_t scalar = 0;
    return sequenceLength(text, at, scalar);
}

} // namespace

bool isUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = sequenceLength(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string validUtf8(std::string_view text) {
    if (isUtf8(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + 2 * kReplacement.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = sequenceLength(text, i);
        if (length == 0) {
            out += kReplacement;
            // Only one byte is skipped, as the next may start a good sequence: 0xe2 0x82 'A' gives
            // two U+FFFD, then 'A'.
            ++i;
            continue;
        }
        out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

std::u32string fromUtf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t scalar = 0;
        const std::size_t length = sequenceLength(text, i, scalar);
        out.push_back(length == 0 ? U'\uFFFD' : scalar);
        // A length of 0 must still advance, or the loop would never end.
        i += std::max<std::size_t>(length, 1);
    }
    return out;
}

void appendUtf8(std::string& out, std::u32string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        // Most text is ASCII: a run of it is copied byte for byte.
        std::size_t end = i;
        while (end < text.size() && text[end] < 0x80) ++end;
        if (end > i) {
            const std::size_t at = out.size();
            out.resize(at + (end - i));
            std::copy(text.begin() + std::ptrdiff_t(i), text.begin() + std::ptrdiff_t(end),
                      out.begin() + std::ptrdiff_t(at));
            i = end;
            continue;
        }
        const char32_t ch = text[i++];
        char buffer[4];
        int32_t length = 0;
        UBool error = false;
        // Values above U+10FFFF are replaced before the cast, as UChar32 is signed. A surrogate
        // gets through to U8_APPEND, which sets `error` for it.
        U8_APPEND(reinterpret_cast<uint8_t*>(buffer), length, 4, UChar32(ch > 0x10FFFF ? 0xFFFD : ch), error);
        if (error)
            out += kReplacement;
        else
            out.append(buffer, std::size_t(length));
    }
}

std::string toUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    appendUtf8(out, text);
    return out;
}

} // namespace qor
