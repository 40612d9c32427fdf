#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qor {

// Bytes as lower-case hexadecimal, two digits per byte, most significant nibble first.
inline std::string lowerHex(const void* data, std::size_t size) {
    static const char digits[] = "0123456789abcdef";
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::string text;
    text.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0xF]);
    }
    return text;
}

} // namespace qor
