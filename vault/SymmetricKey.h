#pragma once

#include <string.h>

#include <array>
#include <cstdint>

namespace qor {

// A 256-bit key: the root key of a library and every key derived from it. Its bytes are
// overwritten as it goes, wherever it lived: a copy on a worker's stack outlives no lock.
struct SymmetricKey : std::array<std::uint8_t, 32> {
    ~SymmetricKey() { explicit_bzero(data(), size()); }
};

} // namespace qor
