#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// X-Wing, the hybrid of ML-KEM-768 and X25519: the private key is a 32-byte seed that SHAKE256
// expands into the ML-KEM seed (d, z) and the X25519 scalar; the shared secret is SHA3-256 over
// both secrets, the X25519 ciphertext and public key, and the combiner's label.
namespace qor {

struct XWingMLKEM768X25519 {
    using Bytes = std::vector<std::uint8_t>;
    using ByteSpan = std::span<const std::uint8_t>;

    static constexpr std::size_t seedSize = 32;
    static constexpr std::size_t publicKeySize = 1216;
    static constexpr std::size_t encapsulationSize = 1120;
    static constexpr std::size_t sharedSecretSize = 32;
    static constexpr std::size_t encapsulationSeedSize = 64;

    using SharedSecret = std::array<std::uint8_t, sharedSecretSize>;

    class PublicKey {
    public:
        // Throws CryptoError::invalidKey for bytes of the wrong length or an ML-KEM part whose
        // coefficients are not reduced.
        explicit PublicKey(ByteSpan rawRepresentation);
        const Bytes& rawRepresentation() const { return raw_; }
        bool operator==(const PublicKey&) const = default;

    private:
        Bytes raw_;
    };

    class PrivateKey {
    public:
        // A new key from the system's secure random source.
        PrivateKey();
        // Throws CryptoError::invalidKey unless the seed is 32 bytes.
        explicit PrivateKey(ByteSpan seed);
        ~PrivateKey();
        PrivateKey(const PrivateKey&) = default;
        PrivateKey& operator=(const PrivateKey&) = default;

        const std::array<std::uint8_t, seedSize>& seed() const { return seed_; }
        PublicKey publicKey() const;

    private:
        std::array<std::uint8_t, seedSize> seed_{};
    };

    struct Encapsulation {
        Bytes encapsulated;
        SharedSecret sharedSecret;
    };

    static Encapsulation encapsulate(const PublicKey& key);
    // With the 64 bytes of randomness given: the ML-KEM message, then the X25519 ephemeral scalar.
    static Encapsulation encapsulate(const PublicKey& key, ByteSpan encapsulationSeed);
    // Throws CryptoError::invalidParameter for an encapsulation that is not 1120 bytes; an altered
    // one of the right size gives a different secret.
    static SharedSecret decapsulate(const PrivateKey& key, ByteSpan encapsulated);
};

} // namespace qor
