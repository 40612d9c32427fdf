#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Comparison and selection whose time does not depend on the secret bytes they look at.
namespace qor::constant_time {

// All ones when the two equally long spans hold the same bytes, else zero.
inline std::uint8_t equalMask(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    std::uint8_t difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<std::uint8_t>(a[i] ^ b[i]);
    // 0 becomes 0xFF, anything else 0x00, without a branch.
    std::uint32_t wide = difference;
    wide = (wide - 1) >> 8;
    return static_cast<std::uint8_t>(-static_cast<std::uint8_t>(wide & 1));
}

// out = mask ? whenSet : out, byte by byte; mask is all ones or zero.
inline void select(std::span<std::uint8_t> out, std::span<const std::uint8_t> whenSet, std::uint8_t mask) {
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::uint8_t>(out[i] ^ (mask & (out[i] ^ whenSet[i])));
}

} // namespace qor::constant_time
