#pragma once

// The password key: Argon2id (libsodium) over the password in Unicode Normalization Form C,
// under settings kept in the vault file and renewed whenever the password changes.

#include "vault/SymmetricKey.h"

#include <services/JsonCoding.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace qor {

struct PasswordKey {
    struct Parameters {
        std::vector<std::uint8_t> salt; // exactly saltSize bytes in every file this app writes
        std::uint64_t opsLimit = 0;
        std::int64_t memLimit = 0;

        // A fresh random salt at libsodium's moderate limits: 3 passes over 256 MiB.
        static Parameters make();
        bool operator==(const Parameters&) const = default;
    };

    static constexpr std::size_t saltSize = 16;
    static constexpr std::uint64_t moderateOpsLimit = 3;
    static constexpr std::int64_t moderateMemLimit = 268435456;

    // The settings a vault file may ask for. The floor is libsodium's interactive limits (2
    // passes over 64 MiB), still a strong key; the ceiling four times the app's own (12 passes
    // over 1 GiB, libsodium's sensitive memory), so that one unlock takes seconds, not hours.
    static constexpr std::uint64_t minimumOpsLimit = 2;
    static constexpr std::uint64_t maximumOpsLimit = 4 * moderateOpsLimit;
    static constexpr std::int64_t minimumMemLimit = 67108864;
    static constexpr std::int64_t maximumMemLimit = 4 * moderateMemLimit;

    // Fails with VaultError::failed, naming the settings and the range, when a vault file's
    // settings are outside it; checked before anything is derived under them.
    static void checkRange(const Parameters& parameters);

    // Fails with VaultError::failed: "libsodium did not start", "the vault's salt has the wrong
    // length" or "not enough memory to check the password". Settings are used as given: a vault
    // file's are checked with checkRange first.
    static SymmetricKey derive(std::string_view password, const Parameters& parameters);
};

QOR_DECLARE_JSON_CODING(PasswordKey::Parameters);

} // namespace qor
