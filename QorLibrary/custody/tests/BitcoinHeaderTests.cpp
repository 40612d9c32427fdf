// Proof of work on real Bitcoin block headers, and the fetch from two loopback explorers serving them.
#include "custody/BitcoinHeader.h"
#include "testing/CustodyServers.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

namespace BH = BitcoinHeader;
using Bytes = BH::Bytes;
using testing::custodyWorld;

// Real main-chain headers: the genesis block, block 125552, and a block of March 2022.
const std::string genesisHex =
    "0100000000000000000000000000000000000000000000000000000000000000000000003ba3edfd7a7b12b2"
    "7ac72c3e67768f617fc81bc3888a51323a9fb8aa4b1e5e4a29ab5f49ffff001d1dac2b7c";
// The bits field sits in bytes 72 to 75, low byte first, so f2b9441a near the end of this text
// reads as 0x1A44B9F2.
const std::string block125552Hex = "0100000081cd02ab7e569e8bcd9317e2fe99f2de44d49ab2b8851ba4a308000000000000e320b6c2ff"
                                   "fc8d750423db8b1eb942ae710e951ed797f7affc8892b0f1fc122bc7f5d74df2b9441a42a14695";
const std::string block2022Hex = "040020200a377a6ce7bfbd5efdbe087801fbef9a8a7b6815c3eb08000000000000000000ead1c751f9b4"
                                 "fedd1ff1ab37f7dccec13fc4cdfd6df4406fdd72cd44655fd2fa9389286273370a1739264fbc";
// Written in the order explorers print it, the reverse of the digest's own bytes, which is why its
// zeros stand in front.
const std::string block125552Hash = "00000000000000001e8d6829a8a21adc5d38d0a473b144b6765798e61f98bd1d";

// Dereferences the result unchecked, so the text must be valid hex of even length; it is meant for
// the literals of this file.
Bytes hex(const std::string& text) { return *BH::hexBytes(text); }

// A header with these bits, the rest as in the 2022 block.
Bytes withBits(std::uint32_t bits) {
    // Byte i of the field takes bits 8i and up, so 0x171a0000 is written as 00 00 1a 17. The hash
    // changes with it, so the result should no longer pass the work test.
    Bytes header = hex(block2022Hex);
    for (int i = 0; i < 4; ++i) header[std::size_t(72 + i)] = std::uint8_t(bits >> (8 * i));
    return header;
}

class BitcoinHeaderTest : public ::testing::Test {
protected:
    // The world is shared between tests, so answers served by an earlier one have to go before
    // each test starts.
    void SetUp() override { custodyWorld().reset(); }
    // The path is given without the explorer's prefix. Serving the same path again replaces its
    // answer, which the fetch test uses to change one fact at a time.
    void serve(int explorer, const std::string& path, const std::string& answer) {
        std::lock_guard lock(custodyWorld().mutex);
        custodyWorld().explorer[explorer][path] = answer;
    }
};

TEST_F(BitcoinHeaderTest, RealHeadersAndTheirWork) {
    EXPECT_EQ(BH::check(hex(block2022Hex), 1e13), std::nullopt);
    // The second argument is the least difficulty accepted. The same header passes at 1e5 and
    // fails at 1e13, so the caller's floor decides and not the header alone.
    EXPECT_EQ(BH::check(hex(block125552Hex), 1e5), std::nullopt);
    EXPECT_EQ(BH::check(hex(block125552Hex), 1e13), "The Bitcoin block is too easy to be real.");
    // Difficulty 1 exactly.
    EXPECT_EQ(BH::check(hex(genesisHex), 1), std::nullopt);
    // A floor just above the block's own difficulty fails while an equal one passes, so the
    // comparison includes equality.
    EXPECT_EQ(BH::check(hex(genesisHex), 1.0000001), "The Bitcoin block is too easy to be real.");
    EXPECT_EQ(BH::blockHash(hex(block125552Hex)), block125552Hash);
    // The time is also stored low byte first: 29ab5f49 is 0x495FAB29, which is 1231006505.
    EXPECT_EQ(BH::time(hex(genesisHex)), 1231006505);
    // The Merkle root as it stands in the header, not reversed.
    EXPECT_EQ(BH::merkleRoot(hex(genesisHex)), hex("3ba3edfd7a7b12b27ac72c3e67768f617fc81bc3888a51323a9fb8aa4b1e5e4a"));
    Bytes changed = hex(block2022Hex);
    // Byte 40 lies inside the Merkle root (bytes 36 to 67). The bits stay as they were, so the
    // target is still well formed and hard enough, and only the hash fails.
    changed[40] ^= 1;
    EXPECT_EQ(BH::check(changed, 1e13), "The Bitcoin block header's work doesn't meet its target.");
}

TEST_F(BitcoinHeaderTest, MalformedHeaders) {
    Bytes longer = hex(block2022Hex);
    longer.push_back(0);
    for (const Bytes& header : {Bytes(79), longer, Bytes{}})
        EXPECT_EQ(BH::check(header, 1e13), "The Bitcoin block header isn't 80 bytes.");
    // In turn: an exponent of 2, an exponent of 0x21, a mantissa of zero, and a mantissa with its
    // sign bit set.
    for (std::uint32_t bits : {0x02FFFFFFu, 0x21000001u, 0x1D000000u, 0x1D800001u})
        EXPECT_EQ(BH::check(withBits(bits), 1), "The Bitcoin block header's target is malformed.") << std::hex << bits;
    // 2^(232-8e) * 65535/m around 10^13: exponent 0x17, mantissa 0x1a0000 gives about 1.1e13.
    EXPECT_NE(BH::check(withBits(0x171a0000), 1e13), "The Bitcoin block is too easy to be real.");
    // Here 2^48 * 65535 / 0x1e0000 is about 9.4e12, just under the floor. The case above can only
    // expect a different text, since a header whose bits were changed may still fail on its work.
    EXPECT_EQ(BH::check(withBits(0x171e0000), 1e13), "The Bitcoin block is too easy to be real.");
}

TEST_F(BitcoinHeaderTest, FetchFromTwoExplorers) {
    serve(0, "/block-height/125552", block125552Hash + "\n");
    // Upper case and surrounding white space must not count as a disagreement between the two
    // explorers.
    serve(1, "/block-height/125552", "  00000000000000001E8D6829A8A21ADC5D38D0A473B144B6765798E61F98BD1D\r\n");
    serve(0, "/block/" + block125552Hash + "/header", block125552Hex + "\n");
    const auto header = BH::fetch(125552, OpenTimestamps::defaultNetwork());
    ASSERT_TRUE(header);
    EXPECT_EQ(*header, hex(block125552Hex));
    // The second explorer never serves the header.
    for (const auto& exchange : custodyWorld().server->exchanges())
        EXPECT_FALSE(exchange.path.starts_with("/explorer-b/block/"));

    // The explorers now name different blocks for the height, so fetch gives none. Height 7 after
    // it has no answer from either.
    serve(1, "/block-height/125552", "000000000019d6689c085ae165831e934ff763ae46a2a6c172b3f1b60a8ce26f");
    EXPECT_EQ(BH::fetch(125552, OpenTimestamps::defaultNetwork()), std::nullopt);
    EXPECT_EQ(BH::fetch(7, OpenTimestamps::defaultNetwork()), std::nullopt);
    serve(1, "/block-height/125552", block125552Hash);
    // Both agree on the hash again, but the header served is the genesis block's, which doesn't
    // hash to it. Agreement on the height is not enough without this match.
    serve(0, "/block/" + block125552Hash + "/header", genesisHex);
    EXPECT_EQ(BH::fetch(125552, OpenTimestamps::defaultNetwork()), std::nullopt);
    serve(0, "/block/" + block125552Hash + "/header", "not hex");
    EXPECT_EQ(BH::fetch(125552, OpenTimestamps::defaultNetwork()), std::nullopt);
}

// Empty text is valid and gives no bytes, unlike the failures. An odd length fails, and so does
// "+1", which a number parser would take as signed.
TEST_F(BitcoinHeaderTest, HexReading) {
    EXPECT_EQ(BH::hexBytes(""), Bytes{});
    EXPECT_EQ(BH::hexBytes("0aFf"), (Bytes{0x0A, 0xFF}));
    EXPECT_EQ(BH::hexBytes("abc"), std::nullopt);
    EXPECT_EQ(BH::hexBytes("0g"), std::nullopt);
    EXPECT_EQ(BH::hexBytes("+1"), std::nullopt);
}

} // namespace
} // namespace qor
