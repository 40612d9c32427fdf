/*
 * Wraps one key under another with AES-256-GCM, derives and authenticates with SHA-256, and
 * supplies random bytes, UUIDs and wiping. wrap and unwrap share one fixed layout and must be
 * given the same associated data. Their failures come back as an empty optional, while hkdf, hmac
 * and randomBytes throw, so wrap can throw too when it draws its nonce.
 */
#include "vault/VaultCrypto.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <sodium.h>

#include <memory>
#include <stdexcept>

namespace qor {

namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext newCipher() { return CipherContext(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free); }

int length(std::size_t size) { return static_cast<int>(size); }

const unsigned char* bytesOf(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

} // namespace

std::optional<std::vector<std::uint8_t>> VaultCrypto::wrap(const SymmetricKey& key, const SymmetricKey& wrappingKey,
                                                           std::string_view associatedData) {
    std::vector<std::uint8_t> box(wrapSize);
    // The box is laid out as bytes 0 to 11 nonce, 12 to 43 sealed key, 44 to 59 tag. The nonce
    // must be new for each wrap, because GCM loses its protection when one repeats under the same
    // key.
    randomBytes(box.data(), nonceSize);
    auto context = newCipher();
    int written = 0;
    int ignored = 0;
    // The order matters to OpenSSL: cipher, nonce length, then key and nonce; associated data,
    // passed with a null output, before the key bytes; the tag only after the final call. The &&
    // chain stops at the first step that fails.
    const bool sealed =
        context && EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, length(nonceSize), nullptr) == 1 &&
        EVP_EncryptInit_ex(context.get(), nullptr, nullptr, wrappingKey.data(), box.data()) == 1 &&
        EVP_EncryptUpdate(context.get(), nullptr, &ignored, bytesOf(associatedData), length(associatedData.size())) ==
            1 &&
        EVP_EncryptUpdate(context.get(), box.data() + nonceSize, &written, key.data(), length(key.size())) == 1 &&
        written == length(key.size()) &&
        EVP_EncryptFinal_ex(context.get(), box.data() + nonceSize + key.size(), &ignored) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, length(tagSize),
                            box.data() + nonceSize + key.size()) == 1;
    if (!sealed) return std::nullopt;
    return box;
}

std::optional<SymmetricKey> VaultCrypto::unwrap(const std::vector<std::uint8_t>& box, const SymmetricKey& wrappingKey,
                                                std::string_view associatedData) {
    // The fixed offsets below rely on this size.
    if (box.size() != wrapSize) return std::nullopt;
    SymmetricKey key{};
    std::vector<std::uint8_t> tag(box.end() - tagSize, box.end());
    auto context = newCipher();
    int written = 0;
    int ignored = 0;
    // The expected tag has to be set before the final call, which is where it is compared. A wrong
    // wrapping key, other associated data or a changed byte all fail there.
    const bool opened =
        context && EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, length(nonceSize), nullptr) == 1 &&
        EVP_DecryptInit_ex(context.get(), nullptr, nullptr, wrappingKey.data(), box.data()) == 1 &&
        EVP_DecryptUpdate(context.get(), nullptr, &ignored, bytesOf(associatedData), length(associatedData.size())) ==
            1 &&
        EVP_DecryptUpdate(context.get(), key.data(), &written, box.data() + nonceSize, length(key.size())) == 1 &&
        written == length(key.size()) &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, length(tagSize), tag.data()) == 1 &&
        EVP_DecryptFinal_ex(context.get(), key.data() + key.size(), &ignored) == 1;
    std::optional<SymmetricKey> unwrapped;
    // GCM writes the plaintext before the tag has been checked, so key is passed on only once the
    // final call has succeeded.
    if (opened) unwrapped = key;
    wipe(key.data(), key.size());
    return unwrapped;
}

SymmetricKey VaultCrypto::hkdf(const std::uint8_t* inputKeyMaterial, std::size_t size, std::string_view info) {
    std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr), &EVP_KDF_free);
    // If the fetch fails, the context stays null and the check before the derivation catches both
    // cases.
    std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> context(kdf ? EVP_KDF_CTX_new(kdf.get()) : nullptr,
                                                                      &EVP_KDF_CTX_free);
    char digest[] = "SHA256";
    // OpenSSL's parameter type takes non-const pointers, hence the casts and the local digest
    // array; these are inputs that are only read. Size 0 for the digest means its length is taken
    // from the terminator.
    const OSSL_PARAM parameters[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<std::uint8_t*>(inputKeyMaterial), size),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(info.data()), info.size()),
        OSSL_PARAM_construct_end()};
    SymmetricKey output{};
    // Deriving with a built-in digest only fails when OpenSSL itself is broken.
    if (!context || EVP_KDF_derive(context.get(), output.data(), output.size(), parameters) != 1)
        throw std::runtime_error("HKDF is not available");
    return output;
}

std::array<std::uint8_t, 32> VaultCrypto::hmac(const SymmetricKey& key, const std::vector<std::uint8_t>& data) {
    std::array<std::uint8_t, 32> mac{};
    unsigned int size = 0;
    if (!HMAC(EVP_sha256(), key.data(), length(key.size()), data.data(), data.size(), mac.data(), &size) ||
        size != mac.size())
        throw std::runtime_error("HMAC-SHA256 is not available");
    return mac;
}

void VaultCrypto::randomBytes(std::uint8_t* bytes, std::size_t size) {
    // sodium_init may be called repeatedly: it returns 1 when already started, so only a negative
    // result is a failure. randombytes_buf itself reports no status.
    if (sodium_init() < 0) throw std::runtime_error("libsodium did not start");
    randombytes_buf(bytes, size);
}

std::string VaultCrypto::randomUUID() {
    std::array<std::uint8_t, 16> bytes{};
    randomBytes(bytes.data(), bytes.size());
    // The masks keep the random low bits: 0xAB becomes 0x4B here, and 0xFF becomes 0xBF below.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4: random
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80); // the RFC 4122 variant
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Hyphens before these bytes give the groups 8-4-4-4-12, the form canonicalID in
        // vault/VaultFile.cpp accepts.
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0xF]);
    }
    return text;
}

// Unlike a plain memset, sodium_memzero is not optimised away when the memory isn't read again.
void VaultCrypto::wipe(void* bytes, std::size_t size) { sodium_memzero(bytes, size); }

} // namespace qor
