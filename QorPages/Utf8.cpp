/*
 * Converts text between UTF-32 and UTF-8, with ICU's macros doing the encoding and decoding of
 * single characters.
 */
#include "QorPages/Utf8.h"

#include <unicode/utf8.h>

#include <algorithm>

namespace qor {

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
        // The macro sets error for a surrogate such as 0xD800, which has no UTF-8 form; values
        // past 0x10FFFF are replaced before the cast to the signed UChar32.
        U8_APPEND(reinterpret_cast<uint8_t*>(buffer), length, 4, UChar32(ch > 0x10FFFF ? 0xFFFD : ch), error);
        if (error)
            out += "\xEF\xBF\xBD";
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

std::u32string fromUtf8(std::string_view text) {
    std::u32string out;
    // Each character takes at least one byte, so this is always room enough.
    out.reserve(text.size());
    int32_t i = 0;
    const auto length = int32_t(text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    while (i < length) {
        UChar32 ch;
        // Moves i past what it read and gives a negative ch for a broken sequence: the bytes 61 FF
        // 62 become a, U+FFFD, b.
        U8_NEXT(bytes, i, length, ch);
        out.push_back(ch < 0 ? U'\uFFFD' : char32_t(ch));
    }
    return out;
}

} // namespace qor
