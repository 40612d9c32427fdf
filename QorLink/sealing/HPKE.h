#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "QorLink/sealing/XWingMLKEM768X25519.h"

// Hybrid public key encryption in its base mode with X-Wing as the KEM, HKDF-SHA256 and
// AES-256-GCM. A sender encapsulates to the recipient's public key and seals messages in order; the
// recipient opens them in the same order.
namespace qor::HPKE {

using Bytes = std::vector<std::uint8_t>;
using ByteSpan = std::span<const std::uint8_t>;

struct Ciphersuite {
    std::uint16_t kem;
    std::uint16_t kdf;
    std::uint16_t aead;
    std::size_t keySize;   // Nk
    std::size_t nonceSize; // Nn

    static const Ciphersuite XWingMLKEM768X25519_SHA256_AES_GCM_256;
};

struct KeySchedule {
    Bytes key;
    Bytes baseNonce;
    Bytes exporterSecret;
};

// The base mode's key schedule over HKDF-SHA256 (the suite's identifiers enter its labels).
KeySchedule keySchedule(const Ciphersuite& suite, ByteSpan sharedSecret, ByteSpan info);

// base_nonce XOR the sequence number, big-endian in the nonce's last bytes.
Bytes nonce(ByteSpan baseNonce, std::uint64_t sequenceNumber);

class Sender {
public:
    Sender(const XWingMLKEM768X25519::PublicKey& recipientKey, ByteSpan info);
    // With the encapsulation's 64 bytes of randomness given.
    Sender(const XWingMLKEM768X25519::PublicKey& recipientKey, ByteSpan info, ByteSpan encapsulationSeed);
    ~Sender();
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;

    const Bytes& encapsulatedKey() const { return encapsulatedKey_; }
    Bytes seal(ByteSpan plaintext, ByteSpan aad = {});
    // Seals the parts as one message and appends its ciphertext and tag to out, so a large message
    // need not be gathered into one buffer first.
    void seal(std::span<const ByteSpan> parts, ByteSpan aad, Bytes& out);

private:
    void start(const XWingMLKEM768X25519::Encapsulation& encapsulation, ByteSpan info);

    Bytes encapsulatedKey_;
    KeySchedule schedule_;
    std::uint64_t sequenceNumber_ = 0;
};

class Recipient {
public:
    // Throws CryptoError::invalidParameter for an encapsulated key that is not X-Wing's size.
    Recipient(const XWingMLKEM768X25519::PrivateKey& privateKey, ByteSpan info, ByteSpan encapsulatedKey);
    ~Recipient();
    Recipient(const Recipient&) = delete;
    Recipient& operator=(const Recipient&) = delete;

    // Throws CryptoError::authenticationFailure when the ciphertext, its tag, the additional data or
    // the keys behind it don't match; nothing of the plaintext is returned then.
    Bytes open(ByteSpan ciphertext, ByteSpan aad = {});

private:
    KeySchedule schedule_;
    std::uint64_t sequenceNumber_ = 0;
};

} // namespace qor::HPKE
