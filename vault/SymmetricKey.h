#pragma once

#include <array>
#include <cstdint>

namespace qor {

// A 256-bit key: the root key of a library and every key derived from it.
using SymmetricKey = std::array<std::uint8_t, 32>;

} // namespace qor
