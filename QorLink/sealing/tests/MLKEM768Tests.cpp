#include <gtest/gtest.h>

#include "QorLink/sealing/MLKEM768.h"
#include "QorLink/sealing/Sha3.h"
#include "QorLink/sealing/tests/SealingTestSupport.h"

namespace qor {
namespace {

using sealing_test::Bytes;
using sealing_test::fromHex;
using sealing_test::toHex;

// NIST's ACVP key generation entries for ML-KEM-768 (test group 2); the keys are pinned by their
// SHA3-256, the encapsulation key's being the hash its decapsulation key carries.
TEST(MLKEM768, KeyGenerationMatchesPublishedEntries) {
    struct Entry {
        const char* z;
        const char* d;
        const char* encapsulationKeyHash;
        const char* decapsulationKeyHash;
    };
    const Entry entries[] = {
        {"A85768F3486BD32A01BF9A8F21EA938E648EAE4E5448C34C3EB88820B159EEDD",
         "E34A701C4C87582F42264EE422D3C684D97611F2523EFE0C998AF05056D693DC",
         "e29020839d052fa372585627f8b59ee312ae414c979d825f06a6929a79625718",
         "a4e8ba80bb7a745e936d47784c07ffa6a314caf5a8deb4648c5c2d6ae930ebcd"},
    };
    for (const Entry& entry : entries) {
        Bytes seed = fromHex(entry.d);
        const Bytes z = fromHex(entry.z);
        seed.insert(seed.end(), z.begin(), z.end());
        const MLKEM768::KeyPair pair = MLKEM768::generateKeyPair(seed);
        ASSERT_EQ(pair.encapsulationKey.size(), MLKEM768::encapsulationKeySize);
        ASSERT_EQ(pair.decapsulationKey.size(), MLKEM768::decapsulationKeySize);
        EXPECT_EQ(toHex(sha3::sha3_256(pair.encapsulationKey)), entry.encapsulationKeyHash);
        EXPECT_EQ(toHex(sha3::sha3_256(pair.decapsulationKey)), entry.decapsulationKeyHash);
    }
}

// The accumulated known answers of 10,000 consecutive key generations, encapsulations and
// decapsulations (one with the right ciphertext, one with a random one that must be rejected
// implicitly), inputs drawn from one SHAKE-128 stream of the empty string and every output hashed
// into another. The expected digest is the published one for ML-KEM-768.
TEST(MLKEM768, TenThousandAccumulatedVectorsMatch) {
    constexpr int count = 10'000;
    constexpr std::size_t perTest = 32 + 32 + 32 + MLKEM768::ciphertextSize;
    const Bytes stream = sha3::shake128({}, count * perTest);
    ASSERT_EQ(toHex(Bytes(stream.begin(), stream.begin() + 16)), "7f9c2ba4e88f827d616045507605853e");
    sha3::Digest accumulated(sha3::Digest::Algorithm::shake128);
    for (int i = 0; i < count; ++i) {
        const sha3::ByteSpan draw(stream.data() + i * perTest, perTest);
        const MLKEM768::KeyPair pair = MLKEM768::generateKeyPair(draw.first(64));
        const auto encapsulation = MLKEM768::encapsulate(pair.encapsulationKey, draw.subspan(64, 32));
        ASSERT_TRUE(encapsulation);
        const auto decapsulated = MLKEM768::decapsulate(pair.decapsulationKey, encapsulation->ciphertext);
        ASSERT_TRUE(decapsulated);
        ASSERT_EQ(*decapsulated, encapsulation->sharedSecret) << "test " << i;
        const auto rejected = MLKEM768::decapsulate(pair.decapsulationKey, draw.subspan(96));
        ASSERT_TRUE(rejected);
        accumulated.absorb(pair.encapsulationKey);
        accumulated.absorb(pair.decapsulationKey);
        accumulated.absorb(encapsulation->ciphertext);
        accumulated.absorb(encapsulation->sharedSecret);
        accumulated.absorb(*rejected);
    }
    EXPECT_EQ(toHex(accumulated.finish(32)), "f959d18d3d1180121433bf0e05f11e7908cf9d03edc150b2b07cb90bef5bc1c1");
}

// A published seed whose matrix needs far more of the SHAKE-128 stream than usual (more than 575
// bytes for one entry, which random seeds reach with a chance of 2^-38): OpenSSL 3.0 reads a stream
// once, so this is the only test of reading it again at a greater length.
TEST(MLKEM768, AnUnluckySeedSamplesItsMatrixFromALongerStream) {
    Bytes seed = fromHex("82c4a361586b9715c2375a45fb85c32d04be7fe6e26acd820ec5d4080093afe1");
    const Bytes z = fromHex("8476013560151d986dc7834dcb57c75f845f8d7ee71558d0955f3f4feb723cf2");
    seed.insert(seed.end(), z.begin(), z.end());
    const MLKEM768::KeyPair pair = MLKEM768::generateKeyPair(seed);
    EXPECT_EQ(toHex(sha3::sha3_256(pair.encapsulationKey)),
              "451f9b6547b8f6e927fbfe7598658160206040fdb57dd39ba8bf1f3a5ff89b9c");
    const auto encapsulation = MLKEM768::encapsulate(
        pair.encapsulationKey, fromHex("e48f74ad416e99631003ded1478aec62a02c245d88ed7f2fae92aedf13ca03b3"));
    ASSERT_TRUE(encapsulation);
    EXPECT_EQ(toHex(sha3::sha3_256(encapsulation->ciphertext)),
              "9eb061a5fb76505eefffdedea62615eab765aa3d89ff7f1f3df7d8142981a30b");
    EXPECT_EQ(toHex(encapsulation->sharedSecret), "4f7cc64c040fc4e335a539691f4638caf8b1bf5da6455754afe699e41813801b");
    const auto decapsulated = MLKEM768::decapsulate(pair.decapsulationKey, encapsulation->ciphertext);
    ASSERT_TRUE(decapsulated);
    EXPECT_EQ(*decapsulated, encapsulation->sharedSecret);
}

// Sets the 12-bit coefficient at index (of 768) in the encoded key.
void setCoefficient(Bytes& key, std::size_t index, std::uint16_t value) {
    const std::size_t byte = index / 2 * 3;
    if (index % 2 == 0) {
        key[byte] = static_cast<std::uint8_t>(value);
        key[byte + 1] = static_cast<std::uint8_t>((key[byte + 1] & 0xF0) | (value >> 8));
    } else {
        key[byte + 1] = static_cast<std::uint8_t>((key[byte + 1] & 0x0F) | ((value & 0x0F) << 4));
        key[byte + 2] = static_cast<std::uint8_t>(value >> 4);
    }
}

TEST(MLKEM768, EncapsulationKeysWithUnreducedCoefficientsAreRefused) {
    const Bytes seed(64, 0x5A);
    const Bytes key = MLKEM768::generateKeyPair(seed).encapsulationKey;
    const Bytes message(32, 0x11);
    struct Case {
        std::size_t index;
        std::uint16_t value;
        bool valid;
    };
    const Case cases[] = {{0, 3328, true},    {0, 3329, false},   {1, 4095, false},  {383, 3329, false},
                          {384, 3330, false}, {767, 3329, false}, {767, 3328, true}, {766, 0, true}};
    for (const Case& c : cases) {
        Bytes changed = key;
        setCoefficient(changed, c.index, c.value);
        EXPECT_EQ(MLKEM768::isValidEncapsulationKey(changed), c.valid) << c.index << " = " << c.value;
        EXPECT_EQ(MLKEM768::encapsulate(changed, message).has_value(), c.valid) << c.index << " = " << c.value;
    }
}

TEST(MLKEM768, InputsOfTheWrongSizeOrAKeyWithAWrongHashGiveNothing) {
    const MLKEM768::KeyPair pair = MLKEM768::generateKeyPair(Bytes(64, 7));
    const auto encapsulation = MLKEM768::encapsulate(pair.encapsulationKey, Bytes(32, 9));
    ASSERT_TRUE(encapsulation);
    EXPECT_FALSE(
        MLKEM768::encapsulate(Bytes(pair.encapsulationKey.begin(), pair.encapsulationKey.end() - 1), Bytes(32, 9)));
    EXPECT_FALSE(MLKEM768::encapsulate(pair.encapsulationKey, Bytes(31, 9)));
    EXPECT_FALSE(MLKEM768::decapsulate(pair.decapsulationKey,
                                       Bytes(encapsulation->ciphertext.begin(), encapsulation->ciphertext.end() - 1)));
    Bytes wrongHash = pair.decapsulationKey;
    wrongHash[2400 - 33] ^= 1;
    EXPECT_FALSE(MLKEM768::decapsulate(wrongHash, encapsulation->ciphertext));
}

} // namespace
} // namespace qor
