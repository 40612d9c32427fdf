#pragma once

// Everything this computer keeps about phone access, as one JSON record in the Secret Service: the
// key of its TLS identity on the phone link, the key phones seal their scans to, the name the
// listener is advertised under, the paired phones and the pins of removed ones. The library root
// key is held only sealed for each phone, under a vault secret that only the phone keeps.

#include "QorLink/link/LinkIdentity.h"
#include "QorLink/sealing/XWingMLKEM768X25519.h"
#include "vault/SymmetricKey.h"

#include <services/JsonCoding.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace qor {

using PhoneTime = std::chrono::system_clock::time_point;

struct PairedPhone {
    std::string pin;
    std::string name;
    PhoneTime pairedAt;
    std::optional<PhoneTime> lastSeen;
    std::optional<std::string> lastRoute;
    std::optional<PhoneTime> lastOpened;
    Bytes wrappedRootKey;
    bool operator==(const PairedPhone&) const = default;
};

// A failure of the Secret Service while saving the record, in the person's words.
class PhoneStoreError : public std::runtime_error {
public:
    explicit PhoneStoreError(const std::string& systemText);
};

struct PhoneStore {
    static constexpr const char* service = "phone-access";
    static constexpr const char* account = "store";
    static constexpr std::size_t removedKept = 20;

    Bytes linkKey;
    // The X-Wing seed followed by the SHA-256 of its public key, which loading checks.
    Bytes sealKey;
    std::string bonjourName;
    std::vector<PairedPhone> phones;
    std::optional<std::vector<std::string>> removed;
    bool operator==(const PhoneStore&) const = default;

    // None when there is no item or its data is not the record; any other failure of the Secret
    // Service (not running, locked) is thrown as SecretServiceError, so that nothing replaces a
    // record that is only out of reach.
    static std::optional<PhoneStore> load();
    // Throws PhoneStoreError.
    void save() const;
    // Deletes the item, whatever its state.
    static void erase();
    // Throws when the seal key can't be made.
    static PhoneStore fresh();

    // The computer's identity from linkKey, made anew: valid from an hour ago for ten years.
    LinkIdentity identity() const;
    // Throws CryptoError when sealKey is not a seed with its public key's digest.
    XWingMLKEM768X25519::PrivateKey sealPrivateKey() const;
    // Drops every phone with the pin and records the pin last in removed, of which the newest 20 stay.
    void forget(const std::string& pin);
    const PairedPhone* phone(const std::string& pin) const;

    static std::string encode(const PhoneStore& store);
    // Throws DecodingError for anything but the record's exact form.
    static PhoneStore decode(std::string_view json);
};

// The phone's vault secret and the root key sealed under it (nonce, ciphertext, tag: 60 bytes).
std::pair<SymmetricKey, Bytes> wrapRootKey(const SymmetricKey& rootKey);
// Throws CryptoError: invalidParameter for a wrapped key shorter than a nonce and a tag, before any
// decryption; authenticationFailure when it doesn't open under the secret.
SymmetricKey unwrapRootKey(const Bytes& wrappedRootKey, const Bytes& secret);

// Seconds since 2001-01-01 00:00:00 UTC, the record's clock.
double secondsSince2001(PhoneTime time);
PhoneTime phoneTime(double secondsSince2001);

} // namespace qor
