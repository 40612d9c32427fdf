/*
 * Tests the X-Wing key encapsulation, which joins ML-KEM-768 with X25519, against fixture vectors
 * and against altered or misshapen input. The vector test fixes both seeds, so that keys,
 * encapsulations and secrets come out the same on each run. The others separate two outcomes: an
 * altered encapsulation still yields some secret, while wrong sizes, unreduced coefficients and a
 * zero X25519 exchange raise a CryptoError whose kind is read through cryptoFailure.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "QorLink/sealing/CryptoError.h"
#include "QorLink/sealing/XWingMLKEM768X25519.h"
#include "QorLink/sealing/tests/SealingTestSupport.h"

namespace qor {
namespace {

using sealing_test::Bytes;
using sealing_test::fromHex;
using sealing_test::toHex;
using XWing = XWingMLKEM768X25519;

// A call that throws nothing is recorded as a test failure here, so the returned kind cannot make
// a case pass even where failed is the kind expected. Exceptions of other types go through to the
// test.
template <class Call>
CryptoError::Kind cryptoFailure(Call call) {
    try {
        call();
    } catch (const CryptoError& error) {
        return error.kind;
    }
    ADD_FAILURE() << "no CryptoError";
    return CryptoError::Kind::failed;
}

TEST(XWing, PublishedVectorsGiveTheirKeysCiphertextsAndSecrets) {
    const auto vectors = sealing_test::readVectors(QOR_SEALING_FIXTURES "/xwing-vectors.txt");
    ASSERT_EQ(vectors.size(), 3u);
    for (const auto& vector : vectors) {
        const XWing::PrivateKey key(fromHex(vector.at("seed")));
        const XWing::PublicKey publicKey = key.publicKey();
        // A vector may leave out pk or ct; seed, eseed and ss are required, as at() throws without
        // them.
        if (vector.contains("pk")) {
            EXPECT_EQ(toHex(publicKey.rawRepresentation()), vector.at("pk"));
        }

        // Passing eseed replaces the random input, which is what makes the ciphertext and secret
        // comparable with the fixture.
        const XWing::Encapsulation encapsulation = XWing::encapsulate(publicKey, fromHex(vector.at("eseed")));
        ASSERT_EQ(encapsulation.encapsulated.size(), XWing::encapsulationSize);
        if (vector.contains("ct")) {
            EXPECT_EQ(toHex(encapsulation.encapsulated), vector.at("ct"));
        }
        EXPECT_EQ(toHex(encapsulation.sharedSecret), vector.at("ss")) << vector.at("seed");
        EXPECT_EQ(toHex(XWing::decapsulate(key, encapsulation.encapsulated)), vector.at("ss")) << vector.at("seed");
    }
}

// An altered encapsulation still decapsulates, to a secret of its own: the ML-KEM half rejects
// implicitly and the X25519 half computes with the other point.
TEST(XWing, AlteredEncapsulationsGiveOtherSecrets) {
    const XWing::PrivateKey key;
    const XWing::Encapsulation encapsulation = XWing::encapsulate(key.publicKey());
    // The first 1088 bytes are the ML-KEM ciphertext and the last 32 the X25519 point, so 0, 700
    // and 1087 hit the first half and 1088 and 1110 the second.
    for (const std::size_t at :
         {std::size_t{0}, std::size_t{700}, std::size_t{1087}, std::size_t{1088}, std::size_t{1110}}) {
        Bytes altered = encapsulation.encapsulated;
        altered[at] ^= 0x04;
        EXPECT_NE(XWing::decapsulate(key, altered), encapsulation.sharedSecret) << at;
    }
    EXPECT_NE(XWing::decapsulate(XWing::PrivateKey(), encapsulation.encapsulated), encapsulation.sharedSecret);
}

TEST(XWing, KeysAndEncapsulationsOfTheWrongShapeAreRefused) {
    const Bytes good = XWing::PrivateKey(Bytes(32, 3)).publicKey().rawRepresentation();
    Bytes unreduced = good;
    // Coefficients are packed in 12 bits: the first takes byte 0 and the low four bits of byte 1.
    // 4095 is not below the ML-KEM modulus 3329, so the key is refused.
    unreduced[0] = 0xFF;
    unreduced[1] |= 0x0F; // the first coefficient becomes 4095
    Bytes x25519Changed = good;
    x25519Changed.back() ^= 0x80; // the X25519 half is not checked: any 32 bytes are a point
    struct Case {
        const char* name;
        Bytes raw;
        bool valid;
    };
    const Case cases[] = {{"empty", {}, false},
                          {"one short", Bytes(good.begin(), good.end() - 1), false},
                          {"one long",
                           [&] {
                               Bytes b = good;
                               b.push_back(0);
                               return b;
                           }(),
                           false},
                          {"unreduced coefficient", unreduced, false},
                          {"other X25519 bytes", x25519Changed, true}};
    for (const Case& c : cases) {
        if (c.valid) {
            EXPECT_NO_THROW(XWing::PublicKey{c.raw}) << c.name;
        } else {
            EXPECT_EQ(cryptoFailure([&] { XWing::PublicKey{c.raw}; }), CryptoError::Kind::invalidKey) << c.name;
        }
    }
    // A seed of the wrong length counts as a bad key, an encapsulation of the wrong length (1119,
    // not 1120) as a bad parameter.
    EXPECT_EQ(cryptoFailure([] { XWing::PrivateKey(Bytes(31, 1)); }), CryptoError::Kind::invalidKey);
    EXPECT_EQ(cryptoFailure([] { XWing::decapsulate(XWing::PrivateKey(), Bytes(1119, 0)); }),
              CryptoError::Kind::invalidParameter);
    // An X25519 half of small order makes the exchange give zero, which OpenSSL refuses: such an
    // encapsulation was made up, and it fails rather than opening to a secret an attacker knows more of.
    Bytes smallOrder = XWing::encapsulate(XWing::PrivateKey().publicKey()).encapsulated;
    // Zeroes the X25519 half alone. The new private key below doesn't match the ML-KEM half
    // either, but that half gives a secret without an error, so the failure comes from the
    // exchange.
    std::fill(smallOrder.end() - 32, smallOrder.end(), 0);
    EXPECT_EQ(cryptoFailure([&] { XWing::decapsulate(XWing::PrivateKey(), smallOrder); }), CryptoError::Kind::failed);
}

} // namespace
} // namespace qor
