#pragma once

// The password key: Argon2id (libsodium) over the password in Unicode Normalization Form C,
// under settings kept in the vault file and renewed whenever the password changes.

#include "vault/SymmetricKey.h"

#include <services/JsonCoding.h>

#include <cstdint>
#include <string>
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

    // Fails with VaultError::failed: "libsodium did not start", "the vault's salt has the wrong
    // length" or "not enough memory to check the password". Settings are used as stored.
    static SymmetricKey derive(const std::string& password, const Parameters& parameters);
};

QOR_DECLARE_JSON_CODING(PasswordKey::Parameters);

} // namespace qor
