#include "vault/BiometricKey.h"

namespace qor {

void BiometricKey::store(const SymmetricKey&, const std::string&) {
    throw Failure::unavailable("Touch ID can't protect a key on this computer.");
}

SymmetricKey BiometricKey::read(const std::string&, const std::string&) {
    throw Failure::unavailable(
        "Touch ID is off for this library (fingerprints may have changed). Unlock with your password, then turn Touch "
        "ID on again in Settings.");
}

} // namespace qor
