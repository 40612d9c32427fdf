/*
 * Feeds damaged input to the message decoders, the header parser and a running listener. mutate
 * makes small edits to valid messages, so that input can get past the first syntax check and reach
 * deeper code. The first two tests accept a result or the expected error type, and any other
 * exception fails them. The last sends such messages over TLS in frames whose lengths may be
 * false, then checks memory and one ordinary request. Fixed random seeds make the generated input
 * repeatable.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <random>
#include <string>
#include <vector>

#include "QorLink/link/LinkFrame.h"
#include "QorLink/link/tests/LinkServerTestSupport.h"

namespace qor {
namespace {

const std::vector<std::string> seeds = {
    R"({"hello":{"version":2,"phoneName":"Ana","vaultSecret":"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="}})",
    R"({"pair":{"token":"AAAAAAAAAAAAAAAAAAAAAA==","phoneName":"Ana"}})",
    R"({"send":{"id":"a0b1c2d3-e4f5-4617-8899-aabbccddeeff","pages":2,"scannedAt":1766146800.5}})",
    R"({"ask":{"question":"Wann ist die Miete fällig?","history":[{"question":"q","answer":"a"}]}})",
    R"({"rows":{"_0":[{"id":7,"title":"Gas","addedAt":1.5,"waiting":false,"pages":3}]}})",
    R"({"refused":{"_0":{"reason":"busy","text":"Busy."}}})",
    R"({"document":{"_0":{"row":{"id":1,"title":"t","addedAt":0,"waiting":true},"facts":[{"label":"a","value":"b"}],"fileName":"f.pdf"}}})",
};

// Makes one to four edits: overwrite a byte, erase up to eight, copy a piece of up to sixteen to
// another place, or insert one of eleven characters that matter to JSON. It works on bytes, so it
// can also split a UTF-8 character. It stops early once the text is empty, because the position is
// taken modulo its size.
std::string mutate(std::string text, std::mt19937& random) {
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < edits && !text.empty(); ++i) {
        const std::size_t at = random() % text.size();
        switch (random() % 4) {
        case 0:
            text[at] = static_cast<char>(random());
            break;
        case 1:
            text.erase(at, 1 + random() % 8);
            break;
        case 2:
            text.insert(at, text.substr(random() % text.size(), 1 + random() % 16));
            break;
        default:
            text.insert(at, 1, "{}[]\":,0-e\\"[random() % 11]);
            break;
        }
    }
    return text;
}

// Decoding takes anything: it gives a message or DecodingError, and nothing else.
TEST(LinkFuzz, MessagesDecodeOrFailCleanly) {
    std::mt19937 random(20261219);
    for (int round = 0; round < 20000; ++round) {
        const std::string text = mutate(seeds[random() % seeds.size()], random);
        try {
            const LinkRequest request = decodeLinkRequest(text);
            // Whatever was accepted must survive being written and read again, so a value that
            // decodes but is not encoded faithfully shows up here.
            EXPECT_EQ(decodeLinkRequest(encodeLinkRequest(request)), request) << text;
        } catch (const DecodingError&) {}
        try {
            const LinkReply reply = decodeLinkReply(text);
            EXPECT_EQ(decodeLinkReply(encodeLinkReply(reply)), reply) << text;
        } catch (const DecodingError&) {}
    }
}

TEST(LinkFuzz, HeadersParseWithinTheirLimits) {
    std::mt19937_64 random(47017);
    for (int round = 0; round < 100000; ++round) {
        Bytes header(12);
        for (auto& byte : header) byte = static_cast<std::uint8_t>(random());
        // Eight random bytes nearly always announce a body far over the limit. Clearing up to
        // seven of the leading ones leaves lengths that can pass; clearing up to three of the JSON
        // length's four does the same below.
        if (round % 3 == 0) std::fill(header.begin() + 4, header.begin() + 4 + random() % 8, 0);
        if (round % 5 == 0) std::fill(header.begin(), header.begin() + random() % 4, 0);
        // Runs from -1 to maxBody, so a negative limit is covered too.
        const std::int64_t limit = static_cast<std::int64_t>(random() % (LinkFrame::maxBody + 2)) - 1;
        try {
            const auto [json, body] = parseLinkFrameHeader(header, limit);
            EXPECT_GE(json, 1u);
            EXPECT_LE(json, LinkFrame::maxJSON);
            EXPECT_LE(body, static_cast<std::uint64_t>(std::max<std::int64_t>(limit, 0)));
        } catch (const LinkError& error) {
            EXPECT_TRUE(error.kind() == LinkError::Kind::malformed || error.kind() == LinkError::Kind::tooLarge);
        }
    }
}

// On Linux this is the peak so far and not the present use, so it never falls, and even a large
// buffer that was filled and soon freed leaves its mark.
long residentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Frames of random lengths and mutated messages, each on its own connection: the listener never
// crashes, never reserves what a header announces beyond its limits, and answers the next phone.
TEST(LinkFuzz, TheListenerSurvivesRandomFrames) {
    test::RunningServer running;
    const test::TestPeer phone = test::TestPeer::make();
    const test::TestPeer stranger = test::TestPeer::make();
    running.service->pairPin(phone.pin);
    running.service->pairingOpen = true;
    std::mt19937_64 random(7);
    [[maybe_unused]] const long before = residentKiB();
    for (int round = 0; round < 150; ++round) {
        test::RawTlsClient client;
        ASSERT_TRUE(client.open(running.port, {round % 2 ? &phone : &stranger, TLS1_3_VERSION, "127.0.0.1", 0}))
            << round;
        std::mt19937 textRandom(static_cast<unsigned>(round));
        const std::string json = mutate(seeds[random() % seeds.size()], textRandom);
        std::uint64_t jsonLength = json.size();
        std::uint64_t bodyLength = 0;
        switch (random() % 4) {
        case 0:
            jsonLength = random() % (2 * LinkFrame::maxJSON);
            break;
        case 1:
            // These are the largest bodies the limit allows, of which at most 79 bytes are sent,
            // so memory filled to the announced length would break the 64 MiB bound below.
            bodyLength = LinkFrame::maxBody - random() % 16;
            break;
        case 2:
            bodyLength = random();
            break;
        default:
            bodyLength = random() % 64;
            break;
        }
        test::RawBytes bytes = test::frame(json, bodyLength, jsonLength);
        bytes.resize(bytes.size() + random() % 80, 0x41);
        client.write(bytes);
    }
#if !defined(__SANITIZE_ADDRESS__)
    // The address sanitizer holds freed memory in its quarantine, up to 256 MB.
    EXPECT_LT(residentKiB() - before, 64 * 1024);
#endif
    test::RawTlsClient last;
    ASSERT_TRUE(last.open(running.port, {&phone}));
    ASSERT_TRUE(last.write(test::frame(test::listJson())));
    EXPECT_TRUE(last.readFrame());
}

} // namespace
} // namespace qor
