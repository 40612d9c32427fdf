/*
 * Exercises sealing a scan to a computer's public key and opening it again, from round trips to
 * damaged and random input. A sealed scan is a four-byte big-endian length K, the encapsulated key
 * of K bytes, then the ciphertext with its tag; the decrypted payload is a four-byte length H, a
 * JSON header of H bytes and the scan. The fixture holds the key pair and can seal payloads by
 * hand, and openFailure turns the outcome of opening into a value that tables can compare. Opening
 * fails in stages: layout, then decryption, then the payload's layout and JSON.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "QorLink/link/LinkError.h"
#include "QorLink/sealing/CryptoError.h"
#include "QorLink/sealing/HPKE.h"
#include "QorLink/sealing/SealedScan.h"
#include "QorLink/sealing/tests/SealingTestSupport.h"
#include "services/JsonCoding.h"

namespace qor {
namespace {

using sealing_test::Bytes;
using sealing_test::bytesOf;
using XWing = XWingMLKEM768X25519;
using Header = SealedScan::Header;

// The middle three are the ways in which opening may refuse its input; other stands for an error
// that opening should not let out.
enum class Failure { none, malformed, crypto, decoding, other };

// Catching everything lets a table run on after a failing case, and an unexpected exception type
// shows up as other instead of ending the test.
Failure openFailure(const Bytes& sealed, const XWing::PrivateKey& key) {
    try {
        SealedScan::open(sealed, key);
        return Failure::none;
    } catch (const LinkError& error) {
        return error.kind() == LinkError::Kind::malformed ? Failure::malformed : Failure::other;
    } catch (const CryptoError&) {
        return Failure::crypto;
    } catch (const DecodingError&) {
        return Failure::decoding;
    } catch (...) {
        return Failure::other;
    }
}

class SealedScanTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so no key is shared between tests. publicKey
    // is initialised from key and must stay declared after it.
    const XWing::PrivateKey key;
    const Bytes publicKey = key.publicKey().rawRepresentation();

    // Sealed bytes around any payload, for layouts the sealing itself never writes.
    Bytes sealPayload(const Bytes& payload) const {
        // The info string has to equal the one used for opening, or the derived keys differ and
        // every payload fails as a crypto error before its layout is looked at.
        HPKE::Sender sender(key.publicKey(), bytesOf("quorrel-scan-v1"));
        Bytes sealed{0, 0, 0x04, 0x60}; // 1120
        sealed.insert(sealed.end(), sender.encapsulatedKey().begin(), sender.encapsulatedKey().end());
        const Bytes ciphertext = sender.seal(payload);
        sealed.insert(sealed.end(), ciphertext.begin(), ciphertext.end());
        return sealed;
    }
    // H is the JSON's length plus past.
    static Bytes payloadOf(const std::string& json, const Bytes& scan, std::uint32_t past = 0) {
        // A non-zero past makes H claim bytes that aren't there: {"pages":1} is 11 bytes, so past
        // 1 writes H = 12 while only 11 bytes follow.
        const auto headerLength = static_cast<std::uint32_t>(json.size()) + past;
        Bytes payload{static_cast<std::uint8_t>(headerLength >> 24), static_cast<std::uint8_t>(headerLength >> 16),
                      static_cast<std::uint8_t>(headerLength >> 8), static_cast<std::uint8_t>(headerLength)};
        payload.insert(payload.end(), json.begin(), json.end());
        payload.insert(payload.end(), scan.begin(), scan.end());
        return payload;
    }
};

TEST_F(SealedScanTest, ScansOpenToTheirHeaderAndBytes) {
    // One MiB from a generator with a fixed seed, so a failure comes back the same on the next
    // run.
    Bytes large(1 << 20);
    std::mt19937 random(7);
    for (auto& byte : large) byte = static_cast<std::uint8_t>(random());
    // The edges are an absent note against an empty one, which must stay distinct, an empty scan
    // with zero pages, and times that are negative or have a fraction.
    const struct {
        Header header;
        Bytes scan;
    } cases[] = {
        {{"Quittung für März ✓ — «Büro»", 3, {786'000'000.25}}, bytesOf("%PDF-1.7\n...")},
        {{std::nullopt, 1, {0}}, bytesOf("%PDF")},
        {{"", 0, {-3.5}}, {}},
        {{std::nullopt, 120, {1e9}}, large},
    };
    for (const auto& c : cases) {
        const Bytes sealed = SealedScan::seal(c.scan, c.header, publicKey);
        // In order: K, encapsulated key, H, JSON, scan and the 16-byte tag. Nothing is padded or
        // compressed, so the size follows exactly from the input.
        EXPECT_EQ(sealed.size(),
                  4 + XWing::encapsulationSize + 4 + SealedScan::encodeHeader(c.header).size() + c.scan.size() + 16);
        const auto [header, scan] = SealedScan::open(sealed, key);
        EXPECT_EQ(header, c.header);
        EXPECT_EQ(scan, c.scan);
    }
}

// Decapsulating with the wrong key yields another secret instead of an error, so the mismatch
// first shows when the tag is checked.
TEST_F(SealedScanTest, AnotherComputersKeyDoesNotOpenIt) {
    const Bytes sealed = SealedScan::seal(bytesOf("scan"), {std::nullopt, 1, {5}}, publicKey);
    try {
        SealedScan::open(sealed, XWing::PrivateKey());
        FAIL() << "opened with another key";
    } catch (const CryptoError& error) {
        EXPECT_EQ(error.kind, CryptoError::Kind::authenticationFailure);
    }
}

// JSON has no way to write NaN, so sealing has to refuse such a time up front; a key one byte
// short fails as a CryptoError.
TEST_F(SealedScanTest, SealingRefusesBadKeysAndTimesThatCantBeWritten) {
    Bytes shortKey(publicKey.begin(), publicKey.end() - 1);
    EXPECT_THROW(SealedScan::seal(bytesOf("scan"), {}, shortKey), CryptoError);
    EXPECT_THROW(SealedScan::seal(bytesOf("scan"), {std::nullopt, 1, {std::nan("")}}, publicKey),
                 std::invalid_argument);
}

TEST_F(SealedScanTest, WrongLayoutsAreMalformed) {
    const Bytes good = SealedScan::seal(bytesOf("scan"), {std::nullopt, 1, {5}}, publicKey);
    // Rewrites K alone, big-endian, and leaves the bytes after it as they were.
    auto withLength = [&](std::uint32_t k) {
        Bytes b = good;
        b[0] = static_cast<std::uint8_t>(k >> 24);
        b[1] = static_cast<std::uint8_t>(k >> 16);
        b[2] = static_cast<std::uint8_t>(k >> 8);
        b[3] = static_cast<std::uint8_t>(k);
        return b;
    };
    // K must leave at least one byte of ciphertext. With K = size - 4 none is left and the layout
    // is malformed; with K = size - 5 one is left, so the layout passes and decryption fails. A
    // payload needs five bytes or more, and H may reach its end exactly, which leaves an empty
    // scan.
    const struct {
        const char* name;
        Bytes sealed;
        Failure expected;
    } cases[] = {
        {"empty", {}, Failure::malformed},
        {"four bytes", {0, 0, 0, 1}, Failure::malformed},
        {"five bytes", {0, 0, 0, 0, 1}, Failure::crypto},
        {"K leaves no ciphertext byte", withLength(static_cast<std::uint32_t>(good.size() - 4)), Failure::malformed},
        {"K leaves one byte", withLength(static_cast<std::uint32_t>(good.size() - 5)), Failure::crypto},
        {"K past the end", withLength(0xFFFFFFFF), Failure::malformed},
        {"payload shorter than 5", sealPayload({0, 0, 0, 0}), Failure::malformed},
        {"header one past the payload", sealPayload(payloadOf("{\"pages\":1}", {}, 1)), Failure::malformed},
        {"header to the payload's end", sealPayload(payloadOf("{\"pages\":1,\"scannedAt\":0}", {})), Failure::none},
        {"header not JSON", sealPayload(payloadOf("{pa", bytesOf("x"))), Failure::decoding},
        {"pages missing", sealPayload(payloadOf("{\"scannedAt\":0}", {})), Failure::decoding},
        {"pages not whole", sealPayload(payloadOf("{\"pages\":1.5,\"scannedAt\":0}", {})), Failure::decoding},
        {"note a number", sealPayload(payloadOf("{\"note\":5,\"pages\":1,\"scannedAt\":0}", {})), Failure::decoding},
    };
    for (const auto& c : cases) EXPECT_EQ(openFailure(c.sealed, key), c.expected) << c.name;
}

// A paired phone's header may run as long as the scan it comes with, 210 MiB: one that nests or
// fills past what a header holds is refused before it is read (1 MiB of "[" read took 80 MB).
TEST_F(SealedScanTest, AHeaderNestedOrFilledPastWhatItHoldsIsRefusedBeforeItIsRead) {
    // The pad sits in a member the header doesn't know, so the limits must hold for ignored
    // members as well.
    const auto opened = [&](const std::string& pad) -> std::string {
        const std::string json = R"({"pages":1,"scannedAt":0,"note":"n","pad":)" + pad + "}";
        try {
            SealedScan::open(sealPayload(payloadOf(json, bytesOf("%PDF"))), key);
            return "opened";
        } catch (const DecodingError& error) {
            return error.what();
        }
    };
    // One zero plus 1,100 more makes 1,101 values, past the limit of 1,024. The closing bracket is
    // added where the text is used.
    std::string values = "[0";
    for (int i = 0; i < 1'100; ++i) values += ",0";
    // Thirty arrays inside the header's own object make 31 levels, within the limit of 32.
    EXPECT_EQ(opened(std::string(30, '[') + std::string(30, ']')), "opened");
    EXPECT_EQ(opened(std::string(1'000'000, '[') + std::string(1'000'000, ']')),
              "SealedScan.Header: the header nests deeper than 32 levels");
    EXPECT_EQ(opened(values + "]"), "SealedScan.Header: the header holds more than 1024 values");
    // Brackets inside a string are text and must not count as nesting.
    EXPECT_EQ(opened('"' + std::string(1'000'000, '[') + '"'), "opened");
}

TEST_F(SealedScanTest, ChangingAnySingleByteMakesOpeningFail) {
    const Bytes good = SealedScan::seal(bytesOf("%PDF-1.7 scan body"), {"note", 2, {10}}, publicKey);
    const std::size_t ciphertext = 4 + XWing::encapsulationSize;
    // The ciphertext starts with the four bytes of H, so ten bytes in lies the JSON. The last 16
    // bytes are the tag, which makes size - 17 the scan's last byte.
    const struct {
        const char* name;
        std::size_t at;
    } positions[] = {{"length prefix, high byte", 0},
                     {"length prefix, low byte", 3},
                     {"encapsulated key, first byte", 4},
                     {"encapsulated key, ML-KEM part", 600},
                     {"encapsulated key, X25519 part", 4 + 1100},
                     {"encapsulated key, last byte", ciphertext - 1},
                     {"ciphertext, header length", ciphertext},
                     {"ciphertext, header", ciphertext + 10},
                     {"ciphertext, scan", good.size() - 17},
                     {"tag", good.size() - 1}};
    for (const auto& p : positions) {
        // X25519 ignores the top bit of a point's last byte, so flipping 0x80 there leaves the
        // exchange unchanged; opening fails only because the encapsulated bytes themselves also
        // enter the key derivation.
        for (const std::uint8_t flip : {std::uint8_t{0x01}, std::uint8_t{0x80}}) {
            Bytes changed = good;
            changed[p.at] ^= flip;
            const Failure failure = openFailure(changed, key);
            // Either error will do: 0x01 in K's high byte gives 16778336, past the end and
            // malformed, while in the low byte it gives 1121, which fits and fails in decryption.
            EXPECT_TRUE(failure == Failure::crypto || failure == Failure::malformed) << p.name;
        }
    }
}

TEST(SealedScanHeader, DecodesMembersInAnyOrderAndCountsFrom2001) {
    const Header header = SealedScan::decodeHeader(R"({"scannedAt":0,"extra":[1,2],"note":null,"pages":4})");
    EXPECT_EQ(header, (Header{std::nullopt, 4, {0}}));
    const auto reference = std::chrono::sys_days{std::chrono::year{2001} / 1 / 1};
    EXPECT_EQ(header.scannedAt.timePoint(), reference);
    EXPECT_EQ(ScanTime::from(reference + std::chrono::milliseconds(1500)).secondsSince2001, 1.5);
    // An absent note is left out of the JSON, not written as null, though decoding takes both.
    EXPECT_EQ(SealedScan::encodeHeader({std::nullopt, 2, {0.5}}), R"({"pages":2,"scannedAt":0.5})");
    // Times beyond the clock's range are held at its ends, since converting such a double to an
    // integer would be undefined.
    EXPECT_EQ((ScanTime{1e300}.timePoint()), std::chrono::system_clock::time_point::max());
    EXPECT_EQ((ScanTime{-1e300}.timePoint()), std::chrono::system_clock::time_point::min());
    EXPECT_THROW(SealedScan::decodeHeader(R"({"pages":1,"scannedAt":1e999})"), DecodingError);
    // 9223372036854775808 is one more than INT64_MAX and is refused; its negative is exactly
    // INT64_MIN and fits.
    EXPECT_THROW(SealedScan::decodeHeader(R"({"pages":9223372036854775808,"scannedAt":0})"), DecodingError);
    EXPECT_EQ(SealedScan::decodeHeader(R"({"pages":-9223372036854775808,"scannedAt":-1})").pages, INT64_MIN);
}

// Random damage to sealed scans and random short inputs: every one fails with one of the known
// errors or opens, and nothing crashes.
TEST_F(SealedScanTest, FuzzedInputsFailCleanly) {
    const Bytes good = SealedScan::seal(bytesOf("%PDF fuzz"), {"n", 1, {1}}, publicKey);
    std::mt19937 random(20261219);
    for (int round = 0; round < 300; ++round) {
        Bytes input;
        if (round % 3 == 0) {
            input.resize(random() % 1200);
            for (auto& byte : input) byte = static_cast<std::uint8_t>(random());
            // Clearing the two high bytes keeps K below 65536, so it can fall inside the input and
            // let some rounds get past the length check.
            if (input.size() >= 4 && round % 2 == 0) input[0] = input[1] = 0;
        } else {
            input = good;
            // One to four edits, each XORing with 1 to 255, so no single edit leaves its byte as
            // it was.
            const int edits = 1 + static_cast<int>(random() % 4);
            for (int e = 0; e < edits; ++e)
                input[random() % input.size()] ^= static_cast<std::uint8_t>(1 + random() % 255);
            if (round % 5 == 0) input.resize(random() % input.size());
        }
        const Failure failure = openFailure(input, key);
        EXPECT_NE(failure, Failure::other) << "round " << round;
        // Opening counts as a failure too, so malformed, crypto and decoding are the outcomes that
        // pass.
        EXPECT_NE(failure, Failure::none) << "round " << round;
    }
}

} // namespace
} // namespace qor
