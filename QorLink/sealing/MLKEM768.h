#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// ML-KEM-768, the module-lattice key encapsulation of FIPS 203, with keys from the 64-byte seed
// (d, z) that its key generation takes and implicit rejection of altered ciphertexts.
namespace qor {

struct MLKEM768 {
    using Bytes = std::vector<std::uint8_t>;
    using ByteSpan = std::span<const std::uint8_t>;

    static constexpr std::size_t encapsulationKeySize = 1184;
    static constexpr std::size_t decapsulationKeySize = 2400;
    static constexpr std::size_t ciphertextSize = 1088;
    static constexpr std::size_t sharedSecretSize = 32;
    static constexpr std::size_t seedSize = 64;
    static constexpr std::size_t messageSize = 32;

    struct KeyPair {
        Bytes encapsulationKey;
        Bytes decapsulationKey;
    };
    struct Encapsulation {
        Bytes ciphertext;
        std::array<std::uint8_t, sharedSecretSize> sharedSecret;
    };

    // d is the first half of the seed, z the second.
    static KeyPair generateKeyPair(ByteSpan seed);
    // Whether the key has the right length and every coefficient it encodes is below q.
    static bool isValidEncapsulationKey(ByteSpan encapsulationKey);
    // Encapsulation with the message m given; none for a key that is not valid.
    static std::optional<Encapsulation> encapsulate(ByteSpan encapsulationKey, ByteSpan message);
    // An altered ciphertext gives the implicit-rejection secret, never an error; none only for
    // inputs of the wrong size or a decapsulation key whose hash of its public part is wrong.
    static std::optional<std::array<std::uint8_t, sharedSecretSize>> decapsulate(ByteSpan decapsulationKey,
                                                                                 ByteSpan ciphertext);
};

} // namespace qor
