/*
 * Computes keyed digests of texts and makes key copies held by a shared_ptr whose deleter wipes
 * the bytes before freeing them, an order that must stay.
 */
#include "custody/KeyedDigest.h"

#include "base/LowerHex.h"

#include <vault/VaultCrypto.h>

#include <vector>

namespace qor {

std::string keyedDigestHex(std::string_view text, const SymmetricKey& key) {
    const auto mac = VaultCrypto::hmac(key, std::vector<std::uint8_t>(text.begin(), text.end()));
    return lowerHex(mac.data(), mac.size());
}

std::shared_ptr<const SymmetricKey> wipedKeyCopy(const SymmetricKey& key) {
    return std::shared_ptr<SymmetricKey>(new SymmetricKey(key), [](SymmetricKey* held) {
        VaultCrypto::wipe(held->data(), held->size());
        delete held;
    });
}

} // namespace qor
