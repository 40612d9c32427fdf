/*
 * Copies integers to and from a byte buffer lowest byte first, by memcpy where memory already has
 * that order and by shifts elsewhere; the caller provides sizeof(T) bytes, at any alignment.
 */
#pragma once

#include <bit>
#include <cstddef>
#include <cstring>

namespace qor {

// The wire's integers, little-endian whatever the machine's order.
template <typename T>
void putLittleAt(char* out, T value) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &value, sizeof value);
    } else {
        for (std::size_t i = 0; i < sizeof(T); ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xff);
    }
}

template <typename T>
T getLittle(const char* in) {
    T value = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&value, in, sizeof value);
    } else {
        // Without the unsigned cast, a byte of 0x80 or more could widen as a negative char and set
        // the higher bits.
        for (std::size_t i = 0; i < sizeof(T); ++i) value |= T(static_cast<unsigned char>(in[i])) << (8 * i);
    }
    return value;
}

} // namespace qor
