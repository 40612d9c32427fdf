/*
 * Checks that a pairing invite survives the trip to text and back, that decoding holds to the
 * exact text form and value ranges, and that the six-digit pairing code matches a second
 * computation. Texts from encoded() and altered copies of them go through PairingInvite::decode,
 * as does JSON built by jsonWith() and wrapped by inviteText(). The code test hands its inputs to
 * python3 through a temporary file and compares the printed lines with pairingCode, so it needs a
 * shell and python3 on the machine.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "QorLink/sealing/PairingInvite.h"
#include "QorLink/sealing/tests/SealingTestSupport.h"
#include "services/JsonCoding.h"

namespace qor {
namespace {

using sealing_test::Bytes;
using sealing_test::fromHex;
using sealing_test::toHex;

const std::string macPin = "65a06975d5553883ba3eaa29c9851628a91693f9a1f2a243a0613aaa54b1a6b5";
const std::string phonePin = "f15bc9e4c3f3475c025b523175632110b8e8228136998d9e8d57c54af67858e7";

// The hex must not give more bytes than the token holds, since the copy runs to the end of the
// bytes. Shorter hex would leave zeros at the token's end.
PairingInvite::Token tokenOf(const std::string& hex) {
    PairingInvite::Token token{};
    const Bytes bytes = fromHex(hex);
    std::copy(bytes.begin(), bytes.end(), token.begin());
    return token;
}

PairingInvite sample() {
    return {macPin,
            tokenOf("00112233445566778899aabbccddeeff"),
            "Jürgen’s computer",
            "Quorrel (Jürgen)",
            47017,
            std::nullopt,
            std::nullopt};
}

// The invite's text with its JSON written by hand.
std::string inviteText(const std::string& json, const std::string& prefix = "QUORRELDOCS1:") {
    return prefix + base64Encode(Bytes(json.begin(), json.end()));
}

// The port goes in as raw JSON, so a case can pass -1 or a quoted "80". Text in more lands just
// before the closing brace and has to bring its own leading comma.
std::string jsonWith(const std::string& pin, const std::string& token, const std::string& port,
                     const std::string& more = "") {
    return R"({"macPin":")" + pin + R"(","token":")" + token + R"(","macName":"Mac","service":"Q","port":)" + port +
           more + "}";
}

// Base64 of 00 11 22 up to ff, the same 16 bytes as the token in sample().
const std::string token16 = "ABEiM0RVZneImaq7zN3u/w==";

TEST(PairingInvite, TextParsesBackToAnEqualInvite) {
    PairingInvite withTailscale = sample();
    withTailscale.tailscaleIP = "100.101.102.103";
    withTailscale.tailscaleName = "studio.tail1234.ts.net";
    // Port 0 is the lowest value and has to survive the round trip like any other; the fresh token
    // adds bytes that no fixed sample holds.
    PairingInvite zeroPort = sample();
    zeroPort.port = 0;
    zeroPort.token = PairingInvite::newToken();
    for (const PairingInvite& invite : {sample(), withTailscale, zeroPort}) {
        const std::string text = invite.encoded();
        ASSERT_TRUE(text.starts_with("QUORRELDOCS1:"));
        // Without padding both searches give npos and agree. A space or newline ahead of the first
        // "=" makes the left result smaller, and one in a text without padding makes it differ
        // from npos.
        EXPECT_EQ(text.find_first_of(" \n="), text.find('=')) << "only padding may follow the base64";
        EXPECT_EQ(PairingInvite::decode(text), invite);
    }
    EXPECT_NE(PairingInvite::newToken(), PairingInvite::newToken());
}

TEST(PairingInvite, OnlyTextsTheEncoderWouldWriteParse) {
    // The prefix with its colon is 13 characters long, so substr(13) below is the bare base64 and
    // a case can change the prefix alone.
    const std::string good = sample().encoded();
    const std::string pin63 = macPin.substr(1), pin65 = macPin + "0";
    const std::string notHex(64, 'z');
    // Limits are tried from both sides: ports 65535 and 65536, tokens of 15 and 17 bytes, pins of
    // 63 and 65. Pin length counts characters, not bytes: 62 letters plus "äé" are 64 characters
    // in 66 bytes of UTF-8, and that parses. What the pin's characters are is not checked, so 64
    // times "z" parses too.
    const struct {
        const char* name;
        std::string text;
        bool parses;
    } cases[] = {
        {"as written", good, true},
        {"lower-case prefix", "quorreldocs1:" + good.substr(13), false},
        {"no colon", "QUORRELDOCS1" + good.substr(13), false},
        {"leading space", " " + good, false},
        {"base64 over two lines", good.substr(0, 40) + "\n" + good.substr(40), false},
        {"trailing space", good + " ", false},
        {"padding left off",
         [&] {
             // If the base64 happens to need no padding, nothing is removed and the text is still
             // the encoder's own, which is why the expected result depends on good.
             std::string t = good;
             while (t.ends_with("=")) t.pop_back();
             return t;
         }(),
         good.ends_with("=") ? false : true},
        {"not base64", "QUORRELDOCS1:*****", false},
        {"not JSON", inviteText("not json"), false},
        {"an array", inviteText("[1,2]"), false},
        {"no port",
         inviteText(R"({"macPin":")" + macPin + R"(","token":")" + token16 + R"(","macName":"M","service":"Q"})"),
         false},
        {"port 65535", inviteText(jsonWith(macPin, token16, "65535")), true},
        {"port 65536", inviteText(jsonWith(macPin, token16, "65536")), false},
        {"port -1", inviteText(jsonWith(macPin, token16, "-1")), false},
        {"port as text", inviteText(jsonWith(macPin, token16, "\"80\"")), false},
        {"token of 15 bytes", inviteText(jsonWith(macPin, "ABEiM0RVZneImaq7zN3u", "1")), false},
        {"token of 17 bytes", inviteText(jsonWith(macPin, "ABEiM0RVZneImaq7zN3u/wA=", "1")), false},
        {"token not base64", inviteText(jsonWith(macPin, "not base64!", "1")), false},
        {"pin of 63", inviteText(jsonWith(pin63, token16, "1")), false},
        {"pin of 65", inviteText(jsonWith(pin65, token16, "1")), false},
        {"pin of 64 that is not hex", inviteText(jsonWith(notHex, token16, "1")), true},
        {"pin of 64 characters in more bytes", inviteText(jsonWith(std::string(62, 'a') + "äé", token16, "1")), true},
        {"unknown members", inviteText(jsonWith(macPin, token16, "1", R"(,"extra":{"a":[1]},"v":2)")), true},
        {"null optionals", inviteText(jsonWith(macPin, token16, "1", R"(,"tailscaleIP":null,"tailscaleName":null)")),
         true},
        {"optional of another type", inviteText(jsonWith(macPin, token16, "1", R"(,"tailscaleIP":5)")), false},
    };
    for (const auto& c : cases) EXPECT_EQ(PairingInvite::decode(c.text).has_value(), c.parses) << c.name;

    // A null member reads as an absent one, and it must not drag the other optional along: the
    // name beside it still arrives.
    const auto withNulls = PairingInvite::decode(
        inviteText(jsonWith(macPin, token16, "443", R"(,"tailscaleIP":null,"tailscaleName":"box")")));
    ASSERT_TRUE(withNulls);
    EXPECT_FALSE(withNulls->tailscaleIP);
    EXPECT_EQ(withNulls->tailscaleName, "box");
    EXPECT_EQ(withNulls->port, 443);
    EXPECT_EQ(toHex(withNulls->token), "00112233445566778899aabbccddeeff");
}

// The codes as an independent reading of their definition computes them, with Python's hashlib:
// one line of hex token, pin and pin in, one code out.
std::vector<std::string> pythonCodes(const std::vector<std::array<std::string, 3>>& inputs) {
    // mkdtemp replaces the X's in place, so it needs a buffer it may write to. On failure the
    // empty result trips the caller's size check.
    std::string pattern = (std::filesystem::temp_directory_path() / "qor-pairing-code-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return {};
    const std::string folder = pattern, input = folder + "/inputs";
    {
        // The inner block closes the file, and so flushes it, before python3 opens it.
        std::ofstream file(input);
        for (const auto& [token, mac, phone] : inputs) file << token << ' ' << mac << ' ' << phone << '\n';
    }
    // The code is SHA-256 over label, token bytes, first pin and second pin, its first four bytes
    // read big-endian, modulo 1000000, padded to six digits. A digest starting 00 0f 42 6a would
    // read 1000042 and print 000042.
    const std::string command =
        "python3 -c \"import hashlib,sys\n"
        "for line in open(sys.argv[1], encoding='utf-8'):\n"
        "  t, m, p = (line.rstrip('\\n').split(' ') + [''])[:3]\n"
        "  d = hashlib.sha256(b'quorrel-pair-v1' + bytes.fromhex(t) + m.encode() + p.encode()).digest()\n"
        "  print('%06d' % (int.from_bytes(d[:4], 'big') % 1000000))\" '" +
        input + "'";
    std::vector<std::string> codes;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        // Each printed line is six digits and a newline; the length minus one drops the newline.
        char line[64];
        while (std::fgets(line, sizeof(line), pipe)) codes.emplace_back(line, std::strlen(line) - 1);
        pclose(pipe);
    }
    std::filesystem::remove_all(folder);
    return codes;
}

TEST(PairingCode, MatchesHashlibAndKeepsLeadingZeros) {
    const struct {
        const char* name;
        PairingInvite::Token token;
        std::string mac;
        std::string phone;
        const char* expected; // pinned where the case is about the digits themselves
    } cases[] = {
        {"a remainder of 42", tokenOf("00000000000000000000000000328787"), macPin, phonePin, "000042"},
        {"pins swapped", tokenOf("00000000000000000000000000328787"), phonePin, macPin, nullptr},
        {"one token byte changed", tokenOf("00000000000000000000000000328788"), macPin, phonePin, nullptr},
        {"sample token", tokenOf("00112233445566778899aabbccddeeff"), macPin, phonePin, nullptr},
        {"non-hex pins", tokenOf("ffffffffffffffffffffffffffffffff"), std::string(64, 'x'), "äöü", nullptr},
        {"empty phone pin", tokenOf("0102030405060708090a0b0c0d0e0f10"), macPin, "", nullptr},
    };
    std::vector<std::array<std::string, 3>> inputs;
    for (const auto& c : cases) inputs.push_back({toHex(c.token), c.mac, c.phone});
    const std::vector<std::string> expected = pythonCodes(inputs);
    // This has to stop the test, since the loop below indexes expected by case.
    ASSERT_EQ(expected.size(), std::size(cases)) << "python3 did not compute the codes";
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const std::string code = pairingCode(c.token, c.mac, c.phone);
        EXPECT_EQ(code.size(), 6u) << c.name;
        EXPECT_EQ(code.find_first_not_of("0123456789"), std::string::npos) << c.name;
        EXPECT_EQ(code, expected[i]) << c.name;
        // The pinned text holds the padding to a fixed value, apart from what either computation
        // says.
        if (c.expected) {
            EXPECT_EQ(code, c.expected) << c.name;
        }
    }
    const auto token = tokenOf("00000000000000000000000000328787");
    // The pins are hashed in order, so both sides must pass them the same way round; swapped pins
    // give another code.
    EXPECT_NE(pairingCode(token, macPin, phonePin), pairingCode(token, phonePin, macPin));
    EXPECT_NE(pairingCode(token, macPin, phonePin),
              pairingCode(tokenOf("00000000000000000000000000328788"), macPin, phonePin));
}

} // namespace
} // namespace qor
