#pragma once

#include <vault/SymmetricKey.h>

#include <string.h>

#include <cstdint>
#include <vector>

namespace qor {

// The two working keys of an unlocked library, both derived from its root key.
struct LibraryKeys {
    std::vector<std::uint8_t> database; // the raw 32-byte key of the encrypted database
    SymmetricKey files{};               // the key of the sealed document files

    ~LibraryKeys() {
        // An empty vector's data may be null, which the call must never be given.
        if (!database.empty()) explicit_bzero(database.data(), database.size());
    }
};

} // namespace qor
