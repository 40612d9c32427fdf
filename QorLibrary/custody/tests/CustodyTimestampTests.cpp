// RFC 3161 requests and replies against test authorities answering with `openssl ts -reply`.
#include "testing/CustodyServers.h"
#include "custody/CustodyTimestamp.h"

#include <base/LowerHex.h>
#include <tests/support/Mutations.h>
#include <platform/URLSession.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace qor {
namespace {

namespace CT = CustodyTimestamp;
using Bytes = CT::Bytes;
using testing::custodyWorld;

// 32 bytes is the length of a SHA-256 digest; different fill values give digests that can't be
// confused.
Bytes digestOf(std::uint8_t fill) { return Bytes(32, fill); }

Bytes bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The first argument is taken by value, so the caller's reply stays whole for the cases that
// follow.
Bytes with(Bytes bytes, const Bytes& tail) {
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

// Turns the outcome of a call into text that a table can compare. Only CustodyTimestampError is
// caught: an exception of another type leaves this function and fails the test instead of passing
// for a refusal.
std::string message(const std::function<void()>& body) {
    try {
        body();
    } catch (const CustodyTimestampError& error) {
        return error.what();
    }
    return "no error";
}

double now() { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); }

// The tests share one custodyWorld(), so it is reset before each of them. Otherwise an override or
// the exchanges recorded by one test would reach into the next.
class CustodyTimestampTest : public ::testing::Test {
protected:
    void SetUp() override { custodyWorld().reset(); }
    const std::string& qualified() { return CT::qualifiedAuthority(); }
    // Makes a request and posts it to the test server, returning the raw reply unchecked. The path
    // picks the authority that signs, so a test can get a reply from one and check it against
    // another.
    Bytes reply(const Bytes& digest, std::uint64_t nonce, const std::string& path = "/tsa") {
        return CT::post(CT::request(digest, nonce), custodyWorld().server->url() + path);
    }
};

TEST_F(CustodyTimestampTest, RequestLayoutAndNonce) {
    // A DER INTEGER is signed and as short as possible. Zero still takes one byte, and a value
    // whose top bit is set needs a zero byte in front or it would read as negative: 0x80 becomes
    // 00 80, and the largest nonce takes nine bytes.
    EXPECT_EQ(CT::nonceBytes(0), Bytes{0x00});
    EXPECT_EQ(CT::nonceBytes(0x7F), Bytes{0x7F});
    EXPECT_EQ(CT::nonceBytes(0x80), (Bytes{0x00, 0x80}));
    EXPECT_EQ(CT::nonceBytes(UINT64_MAX), (Bytes{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    const Bytes request = CT::request(digestOf(0xAB), 0x0102030405060708);
    // Two bytes of header and 67 of content: version 3, hash with its algorithm 51, nonce 10,
    // certificate flag 3. A nonce with its top bit set needs one byte more, hence 70 below.
    EXPECT_EQ(request.size(), 69u);
    EXPECT_EQ(CT::request(digestOf(0xAB), 0x8102030405060708).size(), 70u);
    const Bytes start{0x30, 67, 0x02, 0x01, 0x01, 0x30, 0x31, 0x30, 0x0D, 0x06, 0x09};
    EXPECT_TRUE(std::equal(start.begin(), start.end(), request.begin()));
    // The nonce is followed by a BOOLEAN that is true. It asks the authority to put its
    // certificate into the reply, where the check can find it.
    const Bytes end{0x02, 0x08, 1, 2, 3, 4, 5, 6, 7, 8, 0x01, 0x01, 0xFF};
    EXPECT_TRUE(std::equal(end.begin(), end.end(), request.end() - static_cast<std::ptrdiff_t>(end.size())));
    // The long form: 0x81 for one length byte, 0x82 for two, no leading zero.
    const Bytes medium = CT::der(0x04, Bytes(200));
    EXPECT_EQ(Bytes(medium.begin(), medium.begin() + 3), (Bytes{0x04, 0x81, 200}));
    // 300 is 0x012C, so the length takes two bytes after 0x82. Reading the element back with nodes
    // must give its tag and the content without the header.
    const Bytes big = CT::der(0x04, Bytes(300));
    EXPECT_EQ(Bytes(big.begin(), big.begin() + 4), (Bytes{0x04, 0x82, 0x01, 0x2C}));
    EXPECT_EQ(CT::nodes(big), (std::vector<CT::Node>{{0x04, Bytes(300)}}));
}

TEST_F(CustodyTimestampTest, AFreshReplyGivesTheStampedTime) {
    const Bytes digest = digestOf(0x11);
    // The stamp may be given in whole seconds and so lie before the moment of the request.
    // Rounding down and taking off one more second allows for that.
    const double before = std::floor(now()) - 1;
    const Bytes answer = reply(digest, 0xDEADBEEFCAFEF00D);
    const double time = CT::stampedTime(answer, digest, 0xDEADBEEFCAFEF00D, qualified());
    EXPECT_GE(time, before);
    EXPECT_LE(time, now() + 1);
    // The overload without a nonce serves a reply whose request is no longer at hand; the digest
    // and the signer are still checked, and the time must be the same.
    EXPECT_EQ(CT::stampedTime(answer, digest, qualified()), time);
    const auto exchanges = custodyWorld().server->exchanges();
    ASSERT_EQ(exchanges.size(), 1u);
    EXPECT_EQ(exchanges[0].method, "POST");
    EXPECT_EQ(exchanges[0].headers.at("content-type"), "application/timestamp-query");
    // A stored reply checks the same against the free authority's own root.
    const Bytes free = reply(digest, 7, "/free-tsa");
    EXPECT_NO_THROW(CT::stampedTime(free, digest, 7, CT::freeAuthority()));
}

TEST_F(CustodyTimestampTest, RepliesThatMustNotBeBelieved) {
    const Bytes digest = digestOf(0x22);
    const Bytes good = reply(digest, 42);
    // An element after it; a single byte is too short to be read as one.
    Bytes trailing = good;
    // 05 00 is a complete DER NULL, so the reply parses as two elements where one is allowed and
    // is called malformed. The lone zero byte in the last case has no length byte and fails
    // earlier, as cut short.
    trailing.insert(trailing.end(), {0x05, 0x00});
    Bytes indefinite = good;
    // Byte 1 is the outer element's length. 0x80 there announces BER's indefinite length, which
    // DER doesn't allow.
    indefinite[1] = 0x80;
    // A reply opens with a status: 0 is granted, 2 is a rejection. Here the status is all there
    // is, and the refusal must be reported ahead of the missing token.
    const Bytes refused = CT::der(0x30, CT::der(0x30, Bytes{0x02, 0x01, 0x02}));
    // Zero written in two bytes isn't the shortest form DER asks for, and it doesn't count as
    // granted.
    const Bytes refusedTwoBytes = CT::der(0x30, CT::der(0x30, Bytes{0x02, 0x02, 0x00, 0x00}));
    // The status is granted but no token follows, so the error is about the missing field and not
    // about a refusal.
    const Bytes statusOnly = CT::der(0x30, CT::der(0x30, Bytes{0x02, 0x01, 0x00}));
    const Bytes freeSigned = reply(digest, 42, "/free-tsa");
    const Bytes expired = reply(digest, 42, "/tsa-expired");
    // This address has no root of its own and no short name, so the message names its host,
    // 127.0.0.1.
    const std::string other = custodyWorld().server->url() + "/other-tsa";
    struct Case {
        const char* name;
        std::function<void()> check;
        std::string expected;
    } cases[] = {
        {"another digest", [&] { CT::stampedTime(good, digestOf(0x23), 42, qualified()); },
         "The time-stamp is for a different hash."},
        {"another nonce", [&] { CT::stampedTime(good, digest, 43, qualified()); },
         "The time-stamp's nonce doesn't match the request."},
        {"a foreign root", [&] { CT::stampedTime(freeSigned, digest, 42, qualified()); },
         "The time-stamp isn't signed by Sectigo."},
        {"the other way round", [&] { CT::stampedTime(good, digest, 42, CT::freeAuthority()); },
         "The time-stamp isn't signed by FreeTSA."},
        {"an expired signer", [&] { CT::stampedTime(expired, digest, 42, qualified()); },
         "The time-stamp isn't signed by Sectigo."},
        {"an authority without a root", [&] { CT::stampedTime(good, digest, 42, other); },
         "The time-stamp isn't signed by 127.0.0.1."},
        {"cut short", [&] { CT::check(Bytes(good.begin(), good.end() - 5), digest, qualified()); },
         "The reply is cut short."},
        {"a byte after it", [&] { CT::check(trailing, digest, qualified()); }, "The reply is malformed."},
        {"an indefinite length", [&] { CT::check(indefinite, digest, qualified()); },
         "The reply has an unsupported length."},
        {"five length bytes",
         [&] {
             // 0x85 announces five length bytes, and all five are present. The number of them is
             // what is refused, though the length they spell is only 1.
             CT::nodes({0x30, 0x85, 0, 0, 0, 0, 1});
         },
         "The reply has an unsupported length."},
        {"missing length bytes",
         [&] {
             // 0x82 announces two length bytes and only one is there; reading on would run past
             // the end.
             CT::nodes({0x30, 0x82, 0});
         },
         "The reply has an unsupported length."},
        {"refused", [&] { CT::check(refused, digest, qualified()); }, "The time-stamp server refused the request."},
        {"status 00 00", [&] { CT::check(refusedTwoBytes, digest, qualified()); },
         "The time-stamp server refused the request."},
        {"no token", [&] { CT::check(statusOnly, digest, qualified()); }, "The reply is missing a field."},
        {"empty", [&] { CT::check({}, digest, qualified()); }, "The reply is malformed."},
        {"garbage", [&] { CT::check(bytes("<html>busy</html>"), digest, qualified()); }, "The reply is cut short."},
        {"a single byte after it", [&] { CT::check(with(good, {0}), digest, qualified()); }, "The reply is cut short."},
    };
    // The HTML case is cut short rather than malformed because its second byte, the letter h,
    // reads as a length of 104 while only 15 bytes follow.
    for (const Case& c : cases) EXPECT_EQ(message(c.check), c.expected) << c.name;
}

TEST_F(CustodyTimestampTest, GenTimeReading) {
    // The time is the fifth field of the stamped data, so four empty nodes stand before it. Tag
    // 0x18 is GeneralizedTime.
    auto fields = [](const std::string& text) {
        std::vector<CT::Node> list(4);
        list.push_back({0x18, bytes(text)});
        return list;
    };
    EXPECT_EQ(CT::time(fields("20250301093000Z")), 1740821400.0);
    // A fraction after a dot is kept. After a comma, as in the next line, it is dropped and the
    // whole seconds still count.
    EXPECT_EQ(CT::time(fields("20250301093000.25Z")), 1740821400.25);
    EXPECT_EQ(CT::time(fields("20250301093000,5Z")), 1740821400.0);
    // In turn: no Z for UTC, one digit too few, dashes among the digits, and nothing at all.
    for (const std::string bad : {"20250301093000", "2025030109300Z", "2025-3-01093000Z", ""})
        EXPECT_EQ(message([&] { CT::time(fields(bad)); }), "The time-stamp has no readable time.") << bad;
    std::vector<CT::Node> wrongTag = fields("20250301093000Z");
    // 0x17 is UTCTime, whose years have two digits. The text is still the readable one from above,
    // so the tag alone causes the refusal.
    wrongTag[4].tag = 0x17;
    EXPECT_EQ(message([&] { CT::time(wrongTag); }), "The time-stamp has no readable time.");
    EXPECT_EQ(message([&] { CT::time(std::vector<CT::Node>(4)); }), "The reply is missing a field.");
}

TEST_F(CustodyTimestampTest, TransportFailures) {
    EXPECT_EQ(message([] { CT::post({1}, "not an address"); }), "Bad server address.");
    auto& world = custodyWorld();
    {
        // The inner block frees the mutex before post runs, so a server thread that needs it for
        // its answer isn't kept waiting by the test.
        std::lock_guard lock(world.mutex);
        world.override = [](const testing::HttpExchange&) { return testing::HttpAnswer{503, "busy"}; };
    }
    EXPECT_EQ(message([&] { CT::post({1}, qualified()); }), "The time-stamp server didn't answer.");
    {
        std::lock_guard lock(world.mutex);
        world.override = [](const testing::HttpExchange&) { return testing::HttpAnswer{200, "", true}; };
    }
    // A broken connection comes through as URLError, which message() doesn't catch, hence the
    // different check. An answer with status 503 is a CustodyTimestampError instead.
    EXPECT_THROW(CT::post({1}, qualified()), URLError);
    // A reply is a few kilobytes: one past a mebibyte is cut off and refused, one of a mebibyte is read.
    for (const std::size_t size : {std::size_t{1} << 20, (std::size_t{1} << 20) + 1}) {
        {
            std::lock_guard lock(world.mutex);
            world.override = [size](const testing::HttpExchange&) {
                return testing::HttpAnswer{200, std::string(size, '\x30')};
            };
        }
        // The size is compared inside the call, so it is reached only if post returns: 1048576
        // bytes arrive whole, and 1048577 throw first. The body isn't a valid reply, which shows
        // that post hands it on without parsing it.
        EXPECT_EQ(message([&] { EXPECT_EQ(CT::post({1}, qualified()).size(), size); }),
                  size > (1u << 20) ? "The time-stamp server sent far more than a time-stamp." : "no error");
    }
}

TEST_F(CustodyTimestampTest, AuthorityNames) {
    EXPECT_EQ(CT::authorityName(qualified()), "Sectigo");
    EXPECT_EQ(CT::authorityName(CT::freeAuthority()), "FreeTSA");
    EXPECT_EQ(CT::defaultAuthority(), qualified());
    // For an unknown authority the name is the host, without port or path. Text that has no host
    // is given back unchanged.
    EXPECT_EQ(CT::authorityName("https://tsa.example.org:8080/x"), "tsa.example.org");
    EXPECT_EQ(CT::authorityName("no address"), "no address");
}

// The signer's certificate inside a reply: the first certificate of the token's SignedData.
Bytes signerCertificate(const Bytes& reply) {
    // The path down is reply, token (second field after the status), the token's content (second
    // field after its type), then SignedData. There tag 0xA0 marks the certificates. The content
    // of a node lacks its header, so der puts the 0x30 header back to give the bytes as they stand
    // in the reply; without certificates the result is empty.
    const CT::Node token = CT::nodes(CT::single(reply).content).at(1);
    const CT::Node signedData = CT::single(CT::nodes(token.content).at(1).content);
    for (const CT::Node& field : CT::nodes(signedData.content))
        if (field.tag == 0xA0) return CT::der(0x30, CT::single(field.content).content);
    return {};
}

// Every reply of an authority carries the same signer's certificate, which is read and chained to
// the root once: a signer found good once still holds only at its own dates and with its own bytes,
// in the first check of a process and in every one after.
TEST_F(CustodyTimestampTest, ASignerFoundGoodHoldsOnlyAsItWasFound) {
    const Bytes digest = digestOf(0x44);
    const Bytes good = reply(digest, 42);
    const Bytes again = reply(digest, 42);
    const Bytes expired = reply(digest, 42, "/tsa-expired");
    const Bytes free = reply(digest, 42, "/free-tsa");
    // The signature over the signer's certificate broken: nothing the reply's own signature covers.
    Bytes forgedSigner = reply(digest, 42);
    const Bytes certificate = signerCertificate(forgedSigner);
    ASSERT_FALSE(certificate.empty());
    // The certificate ends with its signature, so flipping the lowest bit of its last byte changes
    // no length and no other field. The reply still parses, and only the step from the signer to
    // the root can fail.
    const auto at = std::search(forgedSigner.begin(), forgedSigner.end(), certificate.begin(), certificate.end());
    ASSERT_NE(at, forgedSigner.end());
    *(at + static_cast<std::ptrdiff_t>(certificate.size()) - 1) ^= 0x01;
    const std::string notSigned = "The time-stamp isn't signed by Sectigo.";
    // The replies and authorities are held by reference, so they must outlive the table; the
    // replies are locals declared above it.
    const struct Case {
        const char* name;
        const Bytes& reply;
        const std::string& authority;
        std::string expected;
    } cases[] = {
        {"a good reply", good, qualified(), "no error"},
        {"another of the same signer", again, qualified(), "no error"},
        {"an expired signer", expired, qualified(), notSigned},
        {"a signer's certificate whose signature was changed", forgedSigner, qualified(), notSigned},
        {"a signer of another root", free, qualified(), notSigned},
        {"the other authority's own", free, CT::freeAuthority(), "no error"},
    };
    // Forgetting comes once, before both passes: the first starts with nothing remembered, the
    // second with all that the first left behind. The good reply stands at the head of the table,
    // so the expired and the forged signer are tried when a good one is already known.
    CT::forgetCheckedReplies();
    for (const char* pass : {"first of the process", "again"})
        for (const Case& c : cases)
            EXPECT_EQ(message([&] { CT::stampedTime(c.reply, digest, 42, c.authority); }), c.expected)
                << c.name << ", " << pass;
}

TEST_F(CustodyTimestampTest, MutatedRepliesEndInTheirErrors) {
    const Bytes digest = digestOf(0x33);
    std::vector<std::string> seeds;
    for (std::uint64_t nonce : {1u, 2u, 3u}) {
        const Bytes answer = reply(digest, nonce);
        seeds.emplace_back(answer.begin(), answer.end());
    }
    // This seed is signed under the other root, so it must be refused even when unchanged; its
    // variants exercise the reading and the refusal.
    const Bytes free = reply(digest, 4, "/free-tsa");
    seeds.emplace_back(free.begin(), free.end());
    std::size_t accepted = 0;
    const std::size_t ran =
        qor::testing::fuzzLoop(seeds, 3000, std::chrono::seconds(4), 3161, [&](const std::string& variant) {
            // Only CustodyTimestampError is an expected end. Another exception type isn't
            // swallowed here, so damaged input has to be turned into one of the reader's own
            // errors.
            try {
                CT::stampedTime(bytes(variant), digest, qualified());
                ++accepted;
            } catch (const CustodyTimestampError&) {}
        });
    // The count of variants run is checked first, so that the test can't pass after trying next to
    // nothing, and so that the quarter below is taken of a meaningful number.
    EXPECT_GT(ran, 100u);
    // A change the signature covers never passes; what passes changed only unsigned parts.
    EXPECT_LT(accepted, ran / 4);
}

} // namespace
} // namespace qor
