/*
 * Joins ML-KEM-768 and X25519 into one key encapsulation whose shared secret depends on both. A
 * private key is kept only as its seed and expanded again for each public key or decapsulation.
 * Encapsulating makes an ephemeral X25519 key, runs both exchanges and hashes the results with
 * combine; decapsulating does the same from the recipient's side, and the two agree because
 * combine gets equal inputs in the same order. In public keys and encapsulations the ML-KEM part
 * comes first and the last 32 bytes belong to X25519.
 */
#include "QorLink/sealing/XWingMLKEM768X25519.h"

#include <algorithm>
#include <memory>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "QorLink/sealing/CryptoError.h"
#include "QorLink/sealing/MLKEM768.h"
#include "QorLink/sealing/Sha3.h"

namespace qor {
namespace {

using Bytes = XWingMLKEM768X25519::Bytes;
using ByteSpan = XWingMLKEM768X25519::ByteSpan;
using Scalar = std::array<std::uint8_t, 32>;

constexpr std::size_t x25519Size = 32;
// The combiner's label, the six characters \./ and /^\ .
constexpr std::array<std::uint8_t, 6> label = {0x5c, 0x2e, 0x2f, 0x2f, 0x5e, 0x5c};

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyContextFree {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyContext = std::unique_ptr<EVP_PKEY_CTX, PkeyContextFree>;

// Any 32 bytes make a valid scalar, as X25519 clamps it when multiplying. Another length makes
// OpenSSL return null, which throws here.
Pkey x25519PrivateKey(ByteSpan scalar) {
    Pkey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, scalar.data(), scalar.size()));
    if (!key) throw CryptoError::failed("An X25519 key couldn't be made.");
    return key;
}

Scalar x25519PublicKey(ByteSpan scalar) {
    const Pkey key = x25519PrivateKey(scalar);
    Scalar out{};
    std::size_t length = out.size();
    // length goes in as the room in the buffer and comes back as the bytes written.
    if (EVP_PKEY_get_raw_public_key(key.get(), out.data(), &length) != 1 || length != out.size())
        throw CryptoError::failed("An X25519 public key couldn't be made.");
    return out;
}

// OpenSSL refuses a peer point of small order (an all-zero result) here; such a peer can only have
// been made up, and the sealed bytes then fail to open as any altered ones do.
Scalar x25519(ByteSpan scalar, ByteSpan peer) {
    const Pkey key = x25519PrivateKey(scalar);
    const Pkey peerKey(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, peer.data(), peer.size()));
    const PkeyContext context(EVP_PKEY_CTX_new(key.get(), nullptr));
    Scalar out{};
    std::size_t length = out.size();
    // The null checks must stay in front: short-circuiting keeps a missing peer key or context out
    // of the calls after them.
    if (!peerKey || !context || EVP_PKEY_derive_init(context.get()) != 1 ||
        EVP_PKEY_derive_set_peer(context.get(), peerKey.get()) != 1 ||
        EVP_PKEY_derive(context.get(), out.data(), &length) != 1 || length != out.size())
        throw CryptoError::failed("The X25519 exchange failed.");
    return out;
}

// Holds the secrets a seed expands to and wipes them on every way out of a scope, exceptions
// included. The declared destructor rules out an implicit move, so a return that isn't elided
// copies, and each copy wipes its own bytes.
struct ExpandedKey {
    MLKEM768::KeyPair mlkem;
    Scalar x25519Scalar{};
    Scalar x25519Public{};

    ~ExpandedKey() {
        OPENSSL_cleanse(mlkem.decapsulationKey.data(), mlkem.decapsulationKey.size());
        OPENSSL_cleanse(x25519Scalar.data(), x25519Scalar.size());
    }
};

ExpandedKey expand(const Scalar& seed) {
    // Of the 96 bytes, 0 to 63 seed ML-KEM and 64 to 95 are the X25519 scalar. The expansion is
    // deterministic, which is why keeping the 32-byte seed is enough.
    Bytes expanded = sha3::shake256(seed, {}, 96);
    ExpandedKey key;
    key.mlkem = MLKEM768::generateKeyPair(ByteSpan(expanded).first(64));
    std::copy_n(expanded.begin() + 64, 32, key.x25519Scalar.begin());
    key.x25519Public = x25519PublicKey(key.x25519Scalar);
    OPENSSL_cleanse(expanded.data(), expanded.size());
    return key;
}

XWingMLKEM768X25519::SharedSecret combine(ByteSpan mlkemSecret, const Scalar& x25519Secret, ByteSpan x25519Ciphertext,
                                          ByteSpan x25519Public) {
    Bytes input;
    // Room for 4 * 32 + 6 = 134 bytes up front, so the vector never reallocates: growing would
    // leave copies of the secrets in freed memory that the wipe below can't reach.
    input.reserve(32 * 4 + label.size());
    // The order is part of the scheme. Swapping two fields changes the digest, and the two sides
    // no longer agree.
    input.insert(input.end(), mlkemSecret.begin(), mlkemSecret.end());
    input.insert(input.end(), x25519Secret.begin(), x25519Secret.end());
    input.insert(input.end(), x25519Ciphertext.begin(), x25519Ciphertext.end());
    input.insert(input.end(), x25519Public.begin(), x25519Public.end());
    input.insert(input.end(), label.begin(), label.end());
    const Bytes digest = sha3::sha3_256(input);
    OPENSSL_cleanse(input.data(), input.size());
    XWingMLKEM768X25519::SharedSecret secret{};
    std::copy(digest.begin(), digest.end(), secret.begin());
    return secret;
}

} // namespace

XWingMLKEM768X25519::PublicKey::PublicKey(ByteSpan rawRepresentation)
    : raw_(rawRepresentation.begin(), rawRepresentation.end()) {
    // The size test must come first, since first() on a span that is too short is undefined
    // behaviour. The last 32 bytes are not examined here; a small-order X25519 point is only
    // noticed when the exchange fails.
    if (raw_.size() != publicKeySize ||
        !MLKEM768::isValidEncapsulationKey(ByteSpan(raw_).first(MLKEM768::encapsulationKeySize)))
        throw CryptoError::invalidKey();
}

XWingMLKEM768X25519::PrivateKey::PrivateKey() {
    if (RAND_bytes(seed_.data(), static_cast<int>(seed_.size())) != 1)
        throw CryptoError::failed("The secure random source failed.");
}

XWingMLKEM768X25519::PrivateKey::PrivateKey(ByteSpan seed) {
    if (seed.size() != seedSize) throw CryptoError::invalidKey();
    std::copy(seed.begin(), seed.end(), seed_.begin());
}

// OPENSSL_cleanse rather than memset, which the compiler may drop for memory that is about to go
// away.
XWingMLKEM768X25519::PrivateKey::~PrivateKey() { OPENSSL_cleanse(seed_.data(), seed_.size()); }

XWingMLKEM768X25519::PublicKey XWingMLKEM768X25519::PrivateKey::publicKey() const {
    const ExpandedKey key = expand(seed_);
    // 1184 bytes of ML-KEM key and 32 of X25519 make the 1216 that the PublicKey constructor
    // checks.
    Bytes raw = key.mlkem.encapsulationKey;
    raw.insert(raw.end(), key.x25519Public.begin(), key.x25519Public.end());
    return PublicKey(raw);
}

XWingMLKEM768X25519::Encapsulation XWingMLKEM768X25519::encapsulate(const PublicKey& key) {
    std::array<std::uint8_t, encapsulationSeedSize> seed{};
    if (RAND_bytes(seed.data(), static_cast<int>(seed.size())) != 1)
        throw CryptoError::failed("The secure random source failed.");
    // The overload below is deterministic, so all the randomness of an encapsulation is in these
    // 64 bytes.
    Encapsulation result = encapsulate(key, seed);
    OPENSSL_cleanse(seed.data(), seed.size());
    return result;
}

// The same key and seed give the same secret and encapsulation, so outside of tests a seed must be
// random and used once.
XWingMLKEM768X25519::Encapsulation XWingMLKEM768X25519::encapsulate(const PublicKey& key, ByteSpan encapsulationSeed) {
    if (encapsulationSeed.size() != encapsulationSeedSize)
        throw CryptoError::invalidParameter("The encapsulation's randomness must be 64 bytes.");
    const ByteSpan raw(key.rawRepresentation());
    const ByteSpan mlkemPublic = raw.first(MLKEM768::encapsulationKeySize);
    const ByteSpan x25519Public = raw.subspan(MLKEM768::encapsulationKeySize, x25519Size);
    const ByteSpan ephemeral = encapsulationSeed.subspan(32, 32);
    // X25519's ciphertext is simply the ephemeral public key; the recipient combines it with its
    // own scalar to reach the same point.
    const Scalar x25519Ciphertext = x25519PublicKey(ephemeral);
    Scalar x25519Secret = x25519(ephemeral, x25519Public);
    auto mlkem = MLKEM768::encapsulate(mlkemPublic, encapsulationSeed.first(32));
    if (!mlkem) throw CryptoError::invalidKey();

    Encapsulation result;
    result.sharedSecret = combine(mlkem->sharedSecret, x25519Secret, x25519Ciphertext, x25519Public);
    result.encapsulated = std::move(mlkem->ciphertext);
    result.encapsulated.insert(result.encapsulated.end(), x25519Ciphertext.begin(), x25519Ciphertext.end());
    OPENSSL_cleanse(x25519Secret.data(), x25519Secret.size());
    OPENSSL_cleanse(mlkem->sharedSecret.data(), mlkem->sharedSecret.size());
    return result;
}

XWingMLKEM768X25519::SharedSecret XWingMLKEM768X25519::decapsulate(const PrivateKey& key, ByteSpan encapsulated) {
    // Checked before the split because first and subspan don't check their bounds: 1088 bytes of
    // ML-KEM ciphertext and 32 of X25519 make 1120.
    if (encapsulated.size() != encapsulationSize)
        throw CryptoError::invalidParameter("The encapsulated key must be 1120 bytes.");
    const ByteSpan mlkemCiphertext = encapsulated.first(MLKEM768::ciphertextSize);
    const ByteSpan x25519Ciphertext = encapsulated.subspan(MLKEM768::ciphertextSize, x25519Size);
    const ExpandedKey expanded = expand(key.seed());
    auto mlkemSecret = MLKEM768::decapsulate(expanded.mlkem.decapsulationKey, mlkemCiphertext);
    // An altered ciphertext doesn't end here: ML-KEM answers it with an unrelated secret, and the
    // mismatch shows only when the sealed bytes fail to open.
    if (!mlkemSecret) throw CryptoError::failed("The ML-KEM decapsulation failed.");
    Scalar x25519Secret = x25519(expanded.x25519Scalar, x25519Ciphertext);
    // The public key hashed here is the recipient's own, derived from the seed; it equals the one
    // the sender took from the PublicKey.
    const SharedSecret secret = combine(*mlkemSecret, x25519Secret, x25519Ciphertext, expanded.x25519Public);
    OPENSSL_cleanse(x25519Secret.data(), x25519Secret.size());
    OPENSSL_cleanse(mlkemSecret->data(), mlkemSecret->size());
    return secret;
}

} // namespace qor
