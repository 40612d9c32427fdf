#include "QorPages/Utf8.h"

#include <unicode/utf8.h>

namespace qor {

std::string toUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t ch : text) {
        char buffer[4];
        int32_t length = 0;
        UBool error = false;
        U8_APPEND(reinterpret_cast<uint8_t*>(buffer), length, 4, UChar32(ch > 0x10FFFF ? 0xFFFD : ch), error);
        if (error)
            out += "\xEF\xBF\xBD";
        else
            out.append(buffer, std::size_t(length));
    }
    return out;
}

std::u32string fromUtf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    int32_t i = 0;
    const auto length = int32_t(text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    while (i < length) {
        UChar32 ch;
        U8_NEXT(bytes, i, length, ch);
        out.push_back(ch < 0 ? U'\uFFFD' : char32_t(ch));
    }
    return out;
}

} // namespace qor
