/*
 * Implements HPKE in base mode with X-Wing, HKDF-SHA256 and AES-256-GCM. Encapsulating or
 * decapsulating yields a shared secret, keySchedule turns it and the caller's info into a key, a
 * base nonce and an exporter secret, and seal and open then run one GCM pass per message. Sender
 * and Recipient each keep a sequence number that is mixed into the nonce and never sent, so
 * messages have to be opened in the order they were sealed, with the same aad. Failures are thrown
 * as CryptoError.
 */
#include "QorLink/sealing/HPKE.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <string_view>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>

#include "QorLink/sealing/CryptoError.h"

namespace qor::HPKE {
namespace {

constexpr std::size_t tagSize = 16;
constexpr std::size_t hashSize = 32;
// OpenSSL's cipher calls take int lengths.
constexpr std::size_t chunkSize = std::size_t{1} << 30;

void append(Bytes& out, ByteSpan bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }
void append(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }
void appendU16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// Ten bytes that tie each derived value to this choice of algorithms; for the suite below they are
// "HPKE" and then 64 7a 00 01 00 02.
Bytes suiteId(const Ciphersuite& suite) {
    Bytes id;
    append(id, std::string_view("HPKE"));
    appendU16(id, suite.kem);
    appendU16(id, suite.kdf);
    appendU16(id, suite.aead);
    return id;
}

struct KdfFree {
    void operator()(EVP_KDF* kdf) const { EVP_KDF_free(kdf); }
};
struct KdfContextFree {
    void operator()(EVP_KDF_CTX* context) const { EVP_KDF_CTX_free(context); }
};

// HKDF-SHA256 in one of its two halves; an empty salt is a zero-length HMAC key.
Bytes hkdf(int mode, ByteSpan keyOrSecret, ByteSpan saltOrInfo, std::size_t length) {
    const std::unique_ptr<EVP_KDF, KdfFree> kdf(EVP_KDF_fetch(nullptr, OSSL_KDF_NAME_HKDF, nullptr));
    const std::unique_ptr<EVP_KDF_CTX, KdfContextFree> context(kdf ? EVP_KDF_CTX_new(kdf.get()) : nullptr);
    if (!context) throw CryptoError::failed("HKDF is not available.");
    // An empty span may have a null data(), so this byte lends it a valid address, passed with
    // length 0.
    static std::uint8_t none = 0;
    auto octets = [](const char* name, ByteSpan bytes) {
        return OSSL_PARAM_construct_octet_string(name, bytes.empty() ? &none : const_cast<std::uint8_t*>(bytes.data()),
                                                 bytes.size());
    };
    char digest[] = "SHA256";
    // The parameters hold pointers, not copies: mode, digest and both spans have to stay alive
    // until EVP_KDF_derive returns.
    OSSL_PARAM params[5];
    params[0] = OSSL_PARAM_construct_int(OSSL_KDF_PARAM_MODE, &mode);
    params[1] = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0);
    params[2] = octets(OSSL_KDF_PARAM_KEY, keyOrSecret);
    // The second span is the salt when extracting and the info when expanding; the first goes in
    // as the key either way.
    params[3] = octets(mode == EVP_KDF_HKDF_MODE_EXTRACT_ONLY ? OSSL_KDF_PARAM_SALT : OSSL_KDF_PARAM_INFO, saltOrInfo);
    params[4] = OSSL_PARAM_construct_end();
    Bytes out(length);
    if (EVP_KDF_derive(context.get(), out.data(), out.size(), params) != 1) throw CryptoError::failed("HKDF failed.");
    return out;
}

Bytes labeledExtract(const Bytes& suite, ByteSpan salt, std::string_view label, ByteSpan ikm) {
    Bytes labeled;
    append(labeled, std::string_view("HPKE-v1"));
    append(labeled, suite);
    append(labeled, label);
    append(labeled, ikm);
    Bytes prk = hkdf(EVP_KDF_HKDF_MODE_EXTRACT_ONLY, labeled, salt, hashSize);
    // The buffer contains a copy of ikm, so it is cleared before its memory is released.
    OPENSSL_cleanse(labeled.data(), labeled.size());
    return prk;
}

Bytes labeledExpand(const Bytes& suite, ByteSpan prk, std::string_view label, ByteSpan info, std::size_t length) {
    Bytes labeled;
    // The output length is part of the input, so asking for another length gives unrelated bytes,
    // not a longer or shorter version of the same ones. It has to fit in 16 bits; 32 is written as
    // 00 20.
    appendU16(labeled, static_cast<std::uint16_t>(length));
    append(labeled, std::string_view("HPKE-v1"));
    append(labeled, suite);
    append(labeled, label);
    append(labeled, info);
    return hkdf(EVP_KDF_HKDF_MODE_EXPAND_ONLY, prk, labeled, length);
}

void wipe(KeySchedule& schedule) {
    OPENSSL_cleanse(schedule.key.data(), schedule.key.size());
    OPENSSL_cleanse(schedule.exporterSecret.data(), schedule.exporterSecret.size());
}

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// Sets up one message: a fresh context with the schedule's key and the nonce for this sequence
// number. The aad has to go in before any message bytes, and the null output pointer is what marks
// it as aad. No nonce length is set because GCM's default of 12 bytes is the suite's nonceSize.
CipherContext startCipher(const KeySchedule& schedule, std::uint64_t sequenceNumber, bool encrypt, ByteSpan aad) {
    CipherContext context(EVP_CIPHER_CTX_new());
    const Bytes iv = nonce(schedule.baseNonce, sequenceNumber);
    int ignored = 0;
    if (!context ||
        EVP_CipherInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, schedule.key.data(), iv.data(), encrypt) != 1 ||
        (!aad.empty() &&
         EVP_CipherUpdate(context.get(), nullptr, &ignored, aad.data(), static_cast<int>(aad.size())) != 1))
        throw CryptoError::failed("AES-GCM couldn't be started.");
    return context;
}

void cipherUpdate(EVP_CIPHER_CTX* context, ByteSpan in, std::uint8_t* out) {
    // GCM works as a stream, so the input can be cut anywhere and each call writes as many bytes
    // as it reads. An input of 2.5 GiB goes through as 1, 1 and 0.5 GiB; an empty one makes no
    // call.
    for (std::size_t offset = 0; offset < in.size(); offset += chunkSize) {
        const int length = static_cast<int>(std::min(chunkSize, in.size() - offset));
        int written = 0;
        if (EVP_CipherUpdate(context, out + offset, &written, in.data() + offset, length) != 1 || written != length)
            throw CryptoError::failed("AES-GCM failed.");
    }
}

// Returns the current number and steps it. At the maximum it throws instead of wrapping to 0,
// because using a nonce twice under one key breaks GCM's secrecy and authentication.
std::uint64_t next(std::uint64_t& sequenceNumber) {
    if (sequenceNumber == std::numeric_limits<std::uint64_t>::max())
        throw CryptoError::failed("The context has sealed all the messages it can.");
    return sequenceNumber++;
}

} // namespace

// The last two values are the key and nonce lengths. startCipher always uses AES-256-GCM, so they
// have to stay 32 and 12 unless the cipher there changes too.
const Ciphersuite Ciphersuite::XWingMLKEM768X25519_SHA256_AES_GCM_256{0x647a, 0x0001, 0x0002, 32, 12};

KeySchedule keySchedule(const Ciphersuite& suite, ByteSpan sharedSecret, ByteSpan info) {
    const Bytes id = suiteId(suite);
    // Base mode has no pre-shared key, so its id is empty here and the ikm of "secret" below is
    // empty too.
    const Bytes pskIdHash = labeledExtract(id, {}, "psk_id_hash", {});
    const Bytes infoHash = labeledExtract(id, {}, "info_hash", info);
    // The mode byte and two 32-byte hashes make 65 bytes, which go into all three expansions; a
    // different info therefore changes the key, the base nonce and the exporter secret.
    Bytes context{0x00}; // base mode
    append(context, pskIdHash);
    append(context, infoHash);
    // The shared secret takes the salt's place, not that of the ikm, as HPKE defines it.
    Bytes secret = labeledExtract(id, sharedSecret, "secret", {});
    KeySchedule schedule{labeledExpand(id, secret, "key", context, suite.keySize),
                         labeledExpand(id, secret, "base_nonce", context, suite.nonceSize),
                         labeledExpand(id, secret, "exp", context, hashSize)};
    OPENSSL_cleanse(secret.data(), secret.size());
    return schedule;
}

Bytes nonce(ByteSpan baseNonce, std::uint64_t sequenceNumber) {
    Bytes out(baseNonce.begin(), baseNonce.end());
    // XORs the number, big-endian, into the last eight bytes. With a 12-byte nonce, number 258
    // (0x0102) changes byte 11 by 02 and byte 10 by 01, and number 0 leaves the base nonce as it
    // is.
    for (std::size_t i = 0; i < 8 && i < out.size(); ++i)
        out[out.size() - 1 - i] ^= static_cast<std::uint8_t>(sequenceNumber >> (8 * i));
    return out;
}

Sender::Sender(const XWingMLKEM768X25519::PublicKey& recipientKey, ByteSpan info) {
    XWingMLKEM768X25519::Encapsulation encapsulation = XWingMLKEM768X25519::encapsulate(recipientKey);
    start(encapsulation, info);
    // The schedule now holds all that sealing needs, so the shared secret can go.
    OPENSSL_cleanse(encapsulation.sharedSecret.data(), encapsulation.sharedSecret.size());
}

// Passes the caller's seed on to the encapsulation. Two senders that end up with the same shared
// secret and info also get the same key and base nonce, so a seed must not be used for a second
// sender.
Sender::Sender(const XWingMLKEM768X25519::PublicKey& recipientKey, ByteSpan info, ByteSpan encapsulationSeed) {
    XWingMLKEM768X25519::Encapsulation encapsulation =
        XWingMLKEM768X25519::encapsulate(recipientKey, encapsulationSeed);
    start(encapsulation, info);
    OPENSSL_cleanse(encapsulation.sharedSecret.data(), encapsulation.sharedSecret.size());
}

Sender::~Sender() { wipe(schedule_); }

void Sender::start(const XWingMLKEM768X25519::Encapsulation& encapsulation, ByteSpan info) {
    encapsulatedKey_ = encapsulation.encapsulated;
    schedule_ = keySchedule(Ciphersuite::XWingMLKEM768X25519_SHA256_AES_GCM_256, encapsulation.sharedSecret, info);
}

Bytes Sender::seal(ByteSpan plaintext, ByteSpan aad) {
    Bytes out;
    const ByteSpan parts[] = {plaintext};
    seal(parts, aad, out);
    return out;
}

// Appends the sealed message to whatever out already holds, and treats the parts as one plaintext,
// so how it was split doesn't matter to open. With 12 bytes in out and parts of 100 and 50, out
// grows to 178 and the tag starts at 162. The parts must not point into out, because the resize
// can move its storage.
void Sender::seal(std::span<const ByteSpan> parts, ByteSpan aad, Bytes& out) {
    const CipherContext context = startCipher(schedule_, sequenceNumber_, true, aad);
    std::size_t total = 0;
    for (const ByteSpan part : parts) total += part.size();
    const std::size_t start = out.size();
    out.resize(start + total + tagSize);
    std::size_t offset = start;
    for (const ByteSpan part : parts) {
        cipherUpdate(context.get(), part, out.data() + offset);
        offset += part.size();
    }
    int written = 0;
    // The tag exists only after the final call, which writes no bytes of its own in GCM.
    if (EVP_CipherFinal_ex(context.get(), out.data() + offset, &written) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, tagSize, out.data() + offset) != 1)
        throw CryptoError::failed("AES-GCM failed.");
    next(sequenceNumber_);
}

// The info has to equal the sender's; otherwise the derived keys differ and open fails to
// authenticate.
Recipient::Recipient(const XWingMLKEM768X25519::PrivateKey& privateKey, ByteSpan info, ByteSpan encapsulatedKey) {
    XWingMLKEM768X25519::SharedSecret secret = XWingMLKEM768X25519::decapsulate(privateKey, encapsulatedKey);
    schedule_ = keySchedule(Ciphersuite::XWingMLKEM768X25519_SHA256_AES_GCM_256, secret, info);
    OPENSSL_cleanse(secret.data(), secret.size());
}

Recipient::~Recipient() { wipe(schedule_); }

Bytes Recipient::open(ByteSpan ciphertext, ByteSpan aad) {
    // Exactly 16 bytes is allowed: that is a sealed empty message, a tag and nothing else.
    if (ciphertext.size() < tagSize) throw CryptoError::authenticationFailure();
    const ByteSpan body = ciphertext.first(ciphertext.size() - tagSize);
    // A copy, because the control call takes a pointer to non-const data.
    Bytes tag(ciphertext.end() - tagSize, ciphertext.end());
    const CipherContext context = startCipher(schedule_, sequenceNumber_, false, aad);
    Bytes plaintext(body.size());
    cipherUpdate(context.get(), body, plaintext.data());
    int written = 0;
    std::uint8_t none[tagSize];
    // The expected tag has to be set before the final call, which compares it with the computed
    // one.
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, tagSize, tag.data()) != 1 ||
        EVP_CipherFinal_ex(context.get(), none, &written) != 1) {
        // The bytes were decrypted before the tag was checked, so they are wiped and don't reach
        // the caller.
        OPENSSL_cleanse(plaintext.data(), plaintext.size());
        throw CryptoError::authenticationFailure();
    }
    // Reached only after a successful open, so a rejected message doesn't use up a number and the
    // genuine one can still be opened.
    next(sequenceNumber_);
    return plaintext;
}

} // namespace qor::HPKE
