/*
 * Reads and deletes one fixed keyring item: a failed lookup and an absent item become
 * VaultKeyErrors with different texts, while a failed removal is swallowed.
 */
#include "vault/VaultKey.h"

#include <platform/SecretService.h>

namespace qor {

std::vector<std::uint8_t> VaultKey::load() {
    std::optional<std::vector<std::uint8_t>> key;
    try {
        key = SecretService::lookup(service, account);
    } catch (const SecretServiceError& error) {
        throw VaultKeyError("Keyring error reading the library key: " + std::string(error.what()));
    }
    // An absent item comes back as an empty optional, not an exception, so it gets its own error.
    if (!key)
        throw VaultKeyError(
            "The library's key is missing from the keyring, so the library can't be opened. Nothing was changed.");
    return std::move(*key);
}

void VaultKey::remove() noexcept {
    try {
        SecretService::remove(service, account);
    } catch (const SecretServiceError&) {
        // Removing is best effort: nothing reads the item again.
    }
}

} // namespace qor
