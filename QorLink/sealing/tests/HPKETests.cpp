/*
 * Tests HPKE's key schedule, its nonces, and the Sender and Recipient contexts over X-Wing. The
 * schedule and nonces are compared with fixed values; the contexts are tested by round trips and
 * by failures that must arrive as CryptoError. Both contexts step through a message sequence, so a
 * recipient has to open messages in the order they were sealed.
 */
#include <gtest/gtest.h>

#include "QorLink/sealing/CryptoError.h"
#include "QorLink/sealing/HPKE.h"
#include "QorLink/sealing/tests/SealingTestSupport.h"

namespace qor {
namespace {

using sealing_test::Bytes;
using sealing_test::bytesOf;
using sealing_test::fromHex;
using sealing_test::toHex;
using XWing = XWingMLKEM768X25519;

// RFC 9180's base-mode vectors of the two suites over HKDF-SHA256, from the shared secret of their
// KEM on: A.1.1 (AES-128-GCM) and A.2.1 (ChaCha20-Poly1305, a 32-byte key as AES-256-GCM's).
TEST(HPKE, KeyScheduleMatchesTheRfcVectors) {
    // The last two numbers of a suite are the key and nonce lengths in bytes: 16 and 12 give the
    // 32 and 24 hex digits expected of the first vector.
    struct Vector {
        const char* name;
        HPKE::Ciphersuite suite;
        const char* sharedSecret;
        const char* key;
        const char* baseNonce;
        const char* exporterSecret;
    };
    const char* info = "4f6465206f6e2061204772656369616e2055726e";
    const Vector vectors[] = {
        {"A.1.1",
         {0x0020, 0x0001, 0x0001, 16, 12},
         "fe0e18c9f024ce43799ae393c7e8fe8fce9d218875e8227b0187c04e7d2ea1fc",
         "4531685d41d65f03dc48f6b8302c05b0",
         "56d890e5accaaf011cff4b7d",
         "45ff1c2e220db587171952c0592d5f5ebe103f1561a2614e38f2ffd47e99e3f8"},
        {"A.2.1",
         {0x0020, 0x0001, 0x0003, 32, 12},
         "0bbe78490412b4bbea4812666f7916932b828bba79942424abb65244930d69a7",
         "ad2744de8e17f4ebba575b3f5f5a8fa1f69c2a07f6e7500bc60ca6e3e3ec1c91",
         "5c4d98150661b848853b547f",
         nullptr},
    };
    for (const Vector& v : vectors) {
        const HPKE::KeySchedule schedule = HPKE::keySchedule(v.suite, fromHex(v.sharedSecret), fromHex(info));
        EXPECT_EQ(toHex(schedule.key), v.key) << v.name;
        EXPECT_EQ(toHex(schedule.baseNonce), v.baseNonce) << v.name;
        // Null means the vector has no expected value here; comparing with a null C string would
        // be undefined behaviour.
        if (v.exporterSecret) {
            EXPECT_EQ(toHex(schedule.exporterSecret), v.exporterSecret) << v.name;
        }
    }
}

// The sequence number is XORed, big-endian, into the last eight bytes of the base, not added.
// Sequence 1 turns the final 7d into 7c, 256 turns the 4b before it into 4a, and the largest
// number inverts all eight bytes while 56d890e5 in front stays.
TEST(HPKE, NoncesCountUpFromTheBaseNonce) {
    const Bytes base = fromHex("56d890e5accaaf011cff4b7d");
    struct Case {
        std::uint64_t sequence;
        const char* nonce;
    };
    const Case cases[] = {{0, "56d890e5accaaf011cff4b7d"},
                          {1, "56d890e5accaaf011cff4b7c"},
                          {256, "56d890e5accaaf011cff4a7d"},
                          {0xFFFFFFFFFFFFFFFFull, "56d890e5533550fee300b482"}};
    for (const Case& c : cases) EXPECT_EQ(toHex(HPKE::nonce(base, c.sequence)), c.nonce) << c.sequence;
}

TEST(HPKE, MessagesOpenInOrderWithTheirOwnDataAndInfo) {
    const XWing::PrivateKey key;
    const Bytes info = bytesOf("quorrel-scan-v1");
    HPKE::Sender sender(key.publicKey(), info);
    ASSERT_EQ(sender.encapsulatedKey().size(), XWing::encapsulationSize);
    const Bytes first = sender.seal(bytesOf("first"), bytesOf("one"));
    // An empty message still carries a tag and uses up a sequence number, so the next one is
    // sealed as number 2.
    const Bytes empty = sender.seal({});
    const Bytes third = sender.seal(bytesOf("third"));

    HPKE::Recipient recipient(key, info, sender.encapsulatedKey());
    EXPECT_EQ(recipient.open(first, bytesOf("one")), bytesOf("first"));
    EXPECT_TRUE(recipient.open(empty).empty());
    EXPECT_EQ(recipient.open(third), bytesOf("third"));

    // Each call starts a new recipient at sequence 0. If nothing is thrown it returns
    // Kind::failed, which no expectation below accepts, so an unexpected success fails the test.
    auto failure = [&](const Bytes& recipientInfo, const Bytes& ciphertext, const Bytes& aad) {
        try {
            HPKE::Recipient other(key, recipientInfo, sender.encapsulatedKey());
            other.open(ciphertext, aad);
        } catch (const CryptoError& error) {
            return error.kind;
        }
        return CryptoError::Kind::failed;
    };
    EXPECT_EQ(failure(info, first, bytesOf("two")), CryptoError::Kind::authenticationFailure);
    EXPECT_EQ(failure(bytesOf("quorrel-scan-v2"), first, bytesOf("one")), CryptoError::Kind::authenticationFailure);
    EXPECT_EQ(failure(info, third, {}), CryptoError::Kind::authenticationFailure) << "out of order";
    // One byte less than the 16-byte tag: the length has to be refused before the tag is split
    // off.
    EXPECT_EQ(failure(info, Bytes(15, 0), {}), CryptoError::Kind::authenticationFailure) << "shorter than a tag";
}

TEST(HPKE, SealingInPartsGivesTheSameCiphertextAsSealingTheWhole) {
    const XWing::PublicKey key = XWing::PrivateKey(Bytes(32, 1)).publicKey();
    // A fixed seed gives both senders the same shared secret, and so the same key and nonce;
    // random ones would make the ciphertexts differ.
    const Bytes seed(64, 2);
    HPKE::Sender whole(key, bytesOf("info"), seed);
    HPKE::Sender inParts(key, bytesOf("info"), seed);
    const Bytes a = bytesOf("head"), b(100'000, 0xAB), c = bytesOf("tail");
    Bytes joined = a;
    joined.insert(joined.end(), b.begin(), b.end());
    joined.insert(joined.end(), c.begin(), c.end());

    // seal must append to out and leave what is already there. The 4-byte head also puts the part
    // boundaries off the cipher's 16-byte blocks.
    Bytes out = bytesOf("prefix");
    const HPKE::ByteSpan parts[] = {a, b, c};
    inParts.seal(parts, {}, out);
    Bytes expected = bytesOf("prefix");
    const Bytes sealed = whole.seal(joined);
    expected.insert(expected.end(), sealed.begin(), sealed.end());
    EXPECT_EQ(out, expected);
}

} // namespace
} // namespace qor
