/*
 * Checks against a JavaScript peer that both sides derive the same public keys and can open each
 * other's sealed scans. Each request goes to peer.mjs as JSON through files in a temporary folder,
 * with keys and sealed bytes written as hex, and the JSON answer is compared with the result
 * computed here. Without node the tests are skipped, while missing npm packages make them fail.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "QorLink/sealing/CryptoError.h"
#include "QorLink/sealing/SealedScan.h"
#include "QorLink/sealing/tests/SealingTestSupport.h"

// Scans sealed by an outside HPKE implementation (the npm packages, under node) open here, and
// scans sealed here open there.
namespace qor {
namespace {

using sealing_test::Bytes;
using sealing_test::bytesOf;
using sealing_test::fromHex;
using sealing_test::toHex;
using XWing = XWingMLKEM768X25519;
namespace fs = std::filesystem;

class InteropTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v node >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "node is not installed: no outside peer";
        ASSERT_TRUE(fs::exists(fs::path(QOR_SEALING_INTEROP) / "node_modules/@hpke/hybridkem-x-wing"))
            << "the peer's packages are missing: run scripts/setup";
        // mkdtemp replaces the X's in place, so it needs a writable string. folder_ is set only
        // once the folder exists.
        std::string pattern = (fs::temp_directory_path() / "qor-sealing-interop-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        // TearDown also runs after a skipped or failed SetUp, when folder_ is still empty.
        if (!folder_.empty()) fs::remove_all(folder_);
    }

    nlohmann::json peer(const nlohmann::json& request) const {
        const fs::path in = folder_ / "request.json", out = folder_ / "answer.json";
        // The temporary stream closes at the end of this statement, so the request is fully
        // written before node reads it.
        std::ofstream(in) << request.dump();
        const std::string command = "cd '" + std::string(QOR_SEALING_INTEROP) + "' && node peer.mjs < '" + in.string() +
                                    "' > '" + out.string() + "'";
        // EXPECT, because ASSERT can't be used in a function that returns a value. If the peer
        // left no JSON, parse throws and the test fails there.
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        std::stringstream answer;
        answer << std::ifstream(out).rdbuf();
        return nlohmann::json::parse(answer.str());
    }

    fs::path folder_;
};

TEST_F(InteropTest, ThePeerDerivesTheSamePublicKeyFromASeed) {
    for (const std::string& seed :
         {std::string(64, '0'), std::string("badfd6dfaac359a5efbb7bcc4b59d538df9a04302e10c8bc1cbf1a0b3a5120ea")}) {
        const XWing::PrivateKey key(fromHex(seed));
        EXPECT_EQ(peer({{"op", "publicKey"}, {"seed", seed}}).value("publicKey", ""),
                  toHex(key.publicKey().rawRepresentation()));
    }
}

TEST_F(InteropTest, ScansSealedByThePeerOpenHere) {
    const XWing::PrivateKey key;
    const std::string publicKey = toHex(key.publicKey().rawRepresentation());
    Bytes pdf = bytesOf("%PDF-1.7\n");
    // 31 is odd, so the low byte runs through all 256 values before it repeats; i = 9 gives 279,
    // stored as 23.
    for (int i = 0; i < 5000; ++i) pdf.push_back(static_cast<std::uint8_t>(i * 31));
    struct Case {
        const char* header;
        SealedScan::Header expected;
        Bytes scan;
    };
    // The fraction .125 is exact in binary, so the times can be compared with ==. The second case
    // covers a header without a note and an empty scan.
    const std::vector<Case> cases = {
        {R"({"note":"Zählerstand Küche ✓","pages":2,"scannedAt":787000000.125})",
         {"Zählerstand Küche ✓", 2, {787000000.125}},
         pdf},
        {R"({"pages":1,"scannedAt":0})", {std::nullopt, 1, {0}}, {}},
    };
    for (const auto& c : cases) {
        const nlohmann::json answer =
            peer({{"op", "sealScan"}, {"publicKey", publicKey}, {"header", c.header}, {"scan", toHex(c.scan)}});
        ASSERT_TRUE(answer.contains("sealed")) << answer.dump();
        Bytes sealed = fromHex(answer["sealed"]);
        const auto [header, scan] = SealedScan::open(sealed, key);
        EXPECT_EQ(header, c.expected);
        EXPECT_EQ(scan, c.scan);

        // Flips one bit in the middle. For the PDF that lies in the ciphertext, for the empty scan
        // in the 1120-byte encapsulated key, so damage to either must throw.
        sealed[sealed.size() / 2] ^= 1;
        EXPECT_THROW(SealedScan::open(sealed, key), CryptoError);
    }
}

TEST_F(InteropTest, ScansSealedHereOpenAtThePeer) {
    const XWing::PrivateKey key;
    const Bytes scan = bytesOf("%PDF-1.4 scanned on the phone");
    const SealedScan::Header header{"Brief vom Amt", 1, {788000000.5}};
    const Bytes sealed = SealedScan::seal(scan, header, key.publicKey().rawRepresentation());

    const nlohmann::json opened = peer({{"op", "openScan"}, {"seed", toHex(key.seed())}, {"sealed", toHex(sealed)}});
    ASSERT_TRUE(opened.contains("scan")) << opened.dump();
    EXPECT_EQ(opened["scan"], toHex(scan));
    // Compared after decoding, so the spelling of the JSON doesn't matter.
    EXPECT_EQ(SealedScan::decodeHeader(opened["header"].get<std::string>()), header);

    // The same bytes under another key must be refused, which ties the success above to the right
    // key.
    const XWing::PrivateKey other;
    const nlohmann::json refused = peer({{"op", "openScan"}, {"seed", toHex(other.seed())}, {"sealed", toHex(sealed)}});
    EXPECT_TRUE(refused.contains("error")) << refused.dump();
}

} // namespace
} // namespace qor
