#pragma once

// The vault file, "vault.json" in the library folder: the library's root key sealed twice with
// AES-256-GCM, once under the password key and once under the recovery code's key, each wrap
// bound to its label and the vault's id. The working keys are derived from the root key.

#include "vault/PasswordKey.h"
#include "vault/RecoveryCode.h"
#include "vault/SymmetricKey.h"
#include "vault/VaultError.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qor {

struct VaultFile {
    static constexpr const char* fileName = "vault.json";
    static constexpr int minimumPasswordLength = 12; // what the pages ask of a new password
    static constexpr int passwordFloor = 8;          // what this layer refuses below
    static constexpr std::int64_t currentVersion = 1;
    // What a vault file may be, far more than it holds: a larger one is refused unread.
    static constexpr std::size_t maxFileBytes = std::size_t(1) << 20;

    std::int64_t version = currentVersion;
    std::string id; // the canonical upper-case UUID text; names the library in the keyring
    PasswordKey::Parameters kdf;
    std::vector<std::uint8_t> passwordWrap;
    std::vector<std::uint8_t> recoveryWrap;

    // A new vault file and its new root key. Fails with passwordTooShort, the password key's
    // failures or "can't seal the key".
    static std::pair<VaultFile, SymmetricKey> create(std::string_view password, const RecoveryCode& recoveryCode);

    // The root key; wrongPassword or wrongRecoveryKey when the wrap doesn't open. The password is
    // tried only under Argon2id settings within PasswordKey's range (checkRange's failure).
    SymmetricKey open(std::string_view password) const;
    SymmetricKey open(const RecoveryCode& recoveryCode) const;

    // A copy with new Argon2id settings and a new password wrap; id and recovery wrap kept.
    VaultFile withPassword(std::string_view password, const SymmetricKey& rootKey) const;
    // A copy whose recovery wrap opens with the new code only.
    VaultFile withRecoveryCode(const RecoveryCode& recoveryCode, const SymmetricKey& rootKey) const;

    // None when the folder has no vault file; "The vault file can't be read: …" when it can't be
    // read or decoded, or is of a version or shape this app doesn't know.
    static std::optional<VaultFile> read(const std::filesystem::path& folder);
    // The failure for a vault file larger than maxFileBytes, also where a backup declares one.
    static VaultError tooLarge();
    // Replaces the folder's vault file in one step (a temporary file renamed into place), readable
    // by its owner only. File-system errors pass on; the earlier file stays when writing fails.
    void write(const std::filesystem::path& folder) const;

    static SymmetricKey databaseKey(const SymmetricKey& rootKey);
    static SymmetricKey filesKey(const SymmetricKey& rootKey);
    static SymmetricKey custodyKey(const SymmetricKey& rootKey);

    // Characters as the person sees them (grapheme clusters).
    static int passwordLength(std::string_view password);

    bool operator==(const VaultFile&) const = default;
};

} // namespace qor
