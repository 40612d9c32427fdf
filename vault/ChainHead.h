#pragma once

// This computer's record of a library's last change: the sequence and hash of its newest custody
// event, sealed with an HMAC under the custody key and kept in the Secret Service under the
// service "vault.custody-head" and the vault's id, so that a library folder replaced by an older
// or altered copy is noticed on the next open.

#include "vault/SymmetricKey.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qor {

struct ChainHead {
    static constexpr const char* service = "vault.custody-head";

    struct Record {
        std::int64_t sequence = 0;
        std::vector<std::uint8_t> hash;
        std::vector<std::uint8_t> mac;
        bool operator==(const Record&) const = default;
    };

    // HMAC-SHA256 of the sequence in decimal, "|" and the raw hash bytes.
    static std::vector<std::uint8_t> mac(std::int64_t sequence, const std::vector<std::uint8_t>& hash,
                                         const SymmetricKey& key);

    // Records the head, replacing the earlier record. A failure is logged and thrown as
    // VaultError::failed: a record that silently stayed behind would weaken the next check.
    static void store(std::int64_t sequence, const std::vector<std::uint8_t>& hash, const std::string& vaultID,
                      const SymmetricKey& key);
    // The recorded sequence and hash, or none when this computer has none for the vault. Fails
    // with VaultError::failed, in words that tell an unreachable keyring from an altered record.
    static std::optional<std::pair<std::int64_t, std::vector<std::uint8_t>>> load(const std::string& vaultID,
                                                                                  const SymmetricKey& key);
    // Never fail: a record that can't be removed is logged.
    static void remove(const std::string& vaultID) noexcept;
    static void removeAll() noexcept;
};

} // namespace qor
