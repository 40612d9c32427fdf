#pragma once

// The primitives of the vault over OpenSSL and libsodium: AES-256-GCM wraps of a key in the
// combined form, HKDF and HMAC over SHA-256, and random bytes.

#include "vault/SymmetricKey.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor::VaultCrypto {

inline constexpr std::size_t nonceSize = 12;
inline constexpr std::size_t tagSize = 16;
// nonce | the sealed 32 key bytes | tag
inline constexpr std::size_t wrapSize = nonceSize + 32 + tagSize;

// Seals key under wrappingKey with a fresh random nonce, bound to associatedData; none when the
// cipher fails.
std::optional<std::vector<std::uint8_t>> wrap(const SymmetricKey& key, const SymmetricKey& wrappingKey,
                                              std::string_view associatedData);
// The key inside a wrap, or none when the wrap can't be parsed or doesn't open under this key
// and associated data.
std::optional<SymmetricKey> unwrap(const std::vector<std::uint8_t>& wrap, const SymmetricKey& wrappingKey,
                                   std::string_view associatedData);

// HKDF (RFC 5869) over SHA-256 with an empty salt and an output of 32 bytes.
SymmetricKey hkdf(const std::uint8_t* inputKeyMaterial, std::size_t size, std::string_view info);

std::array<std::uint8_t, 32> hmac(const SymmetricKey& key, const std::vector<std::uint8_t>& data);

// Bytes from the system's cryptographically secure random source.
void randomBytes(std::uint8_t* bytes, std::size_t size);

// A random (version 4) UUID in its canonical upper-case text form.
std::string randomUUID();

// Overwrites secret bytes before their memory is given back.
void wipe(void* bytes, std::size_t size);

} // namespace qor::VaultCrypto
