/*
 * Both calls throw without using their arguments, so the key handed to store is not kept;
 * description() returns the text given here.
 */
#include "vault/BiometricKey.h"

namespace qor {

void BiometricKey::store(const SymmetricKey&, const std::string&) {
    throw Failure::unavailable("A fingerprint can't protect a key on this computer.");
}

SymmetricKey BiometricKey::read(const std::string&, const std::string&) {
    throw Failure::unavailable(
        "Fingerprint unlock is off for this library (fingerprints may have changed). Unlock with your password, then "
        "turn fingerprint unlock on again in Settings.");
}

} // namespace qor
