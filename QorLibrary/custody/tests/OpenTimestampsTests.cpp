// The ".ots" proof format, the calendar protocol against a loopback calendar, and the limits of
// the reader.
#include "testing/CustodyServers.h"
#include "custody/OpenTimestamps.h"

#include <base/LowerHex.h>
#include <tests/support/Mutations.h>

#include <gtest/gtest.h>

#include <openssl/sha.h>

namespace qor {
namespace {

namespace OTS = OpenTimestamps;
using Bytes = OTS::Bytes;
using Kind = OTS::Operation::Kind;
using testing::custodyWorld;

// Returns the text of the OpenTimestampsError that the body throws, so a test can compare the
// exact wording. An exception of another type isn't caught here and fails the test, and "no error"
// tells a body that ended normally from one that threw.
std::string message(const std::function<void()>& body) {
    try {
        body();
    } catch (const OpenTimestampsError& error) {
        return error.what();
    }
    return "no error";
}

// The last two fields, left empty here and in bitcoin(), hold the tag and payload of an
// attestation of unknown kind.
OTS::Attestation pending(const std::string& url) { return {OTS::Attestation::Kind::pending, url, 0, {}, {}}; }
OTS::Attestation bitcoin(std::uint64_t height) { return {OTS::Attestation::Kind::bitcoin, {}, height, {}, {}}; }

// The 65 bytes before a proof's first node: 31 of magic, the version 0x01, the hash operation 0x08
// (SHA-256) and a digest of 32 bytes. Other tests cut serialized proofs at byte 65 to get the node
// alone.
Bytes header() {
    Bytes bytes(31);
    // The length is given because the magic holds zero bytes: without it the string would end
    // before its first character.
    const std::string magic("\x00OpenTimestamps\x00\x00Proof\x00\xbf\x89\xe2\xe8\x84\xe8\x92\x94", 31);
    std::copy(magic.begin(), magic.end(), bytes.begin());
    bytes.push_back(0x01);
    bytes.push_back(0x08);
    bytes.insert(bytes.end(), 32, 0x5A);
    return bytes;
}

Bytes with(Bytes bytes, const Bytes& tail) {
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

// Hashes with OpenSSL directly, so an expected message doesn't come from the OTS::apply under
// test.
Bytes sha256(const Bytes& message) {
    Bytes out(32);
    SHA256(message.data(), message.size(), out.data());
    return out;
}

class OpenTimestampsTest : public ::testing::Test {
protected:
    // The world is shared by the tests in the process, and some of them end with an override still
    // set, so each test has to start from a reset.
    void SetUp() override { custodyWorld().reset(); }
};

TEST_F(OpenTimestampsTest, ProofsWriteAndReadBack) {
    // The unknown attestation has a tag of eight bytes and a payload of two. Both must survive the
    // round trip although their meaning isn't known.
    OTS::Node leaf{{bitcoin(840000), {OTS::Attestation::Kind::unknown, {}, 0, {1, 2, 3, 4, 5, 6, 7, 8}, {9, 9}}}, {}};
    // One attestation and two branches make three items in this node, so its serialized form needs
    // fork markers. The é makes the address hold more than ASCII.
    OTS::Node middle{{pending("https://calendar.example/é")},
                     {{{Kind::prepend, Bytes(3, 7)}, {{}, {{{Kind::sha1, {}}, leaf}}}},
                      {{Kind::reverse, {}}, {{}, {{{Kind::hexlify, {}}, {{bitcoin(1)}, {}}}}}}}};
    const OTS::Proof proof{Bytes(32, 0x5A),
                           {{}, {{{Kind::append, Bytes(16, 1)}, {{}, {{{Kind::sha256, {}}, middle}}}}}}};
    const Bytes bytes = OTS::serialize(proof);
    EXPECT_EQ(OTS::parse(bytes), proof);
    // One attestation and no branch: 00, tag, length, payload, and no fork marker.
    const Bytes single = OTS::serialize({Bytes(32, 0x5A), {{bitcoin(5)}, {}}});
    // The tag is the eight bytes from 0x05 to the first 0x01. The two bytes after it are the
    // payload's length, 1, and the height, 5.
    EXPECT_EQ(single, with(header(), {0x00, 0x05, 0x88, 0x96, 0x0D, 0x73, 0xD7, 0x19, 0x01, 0x01, 0x05}));
    // Interleaved items read, and are written back attestations first.
    const Bytes interleaved = with(header(), {0xFF, 0x08, 0x00, 0x05, 0x88, 0x96, 0x0D, 0x73, 0xD7, 0x19, 0x01, 0x01,
                                              0x01, 0x00, 0x05, 0x88, 0x96, 0x0D, 0x73, 0xD7, 0x19, 0x01, 0x01, 0x02});
    // Here the forked SHA-256 branch, which holds height 1, comes before the root's own
    // attestation of height 2.
    const OTS::Proof read = OTS::parse(interleaved);
    EXPECT_EQ(read.root.attestations, std::vector{bitcoin(2)});
    // The bytes may differ from those read, since the order of items changes, so the parsed proofs
    // are compared instead.
    EXPECT_EQ(OTS::parse(OTS::serialize(read)), read);
}

TEST_F(OpenTimestampsTest, OperationsAndTheWalk) {
    EXPECT_EQ(OTS::apply({Kind::hexlify, {}}, {0x0A, 0xFF}), (Bytes{'0', 'a', 'f', 'f'}));
    EXPECT_EQ(OTS::apply({Kind::reverse, {}}, {1, 2, 3}), (Bytes{3, 2, 1}));
    EXPECT_EQ(OTS::apply({Kind::append, {9}}, {1}), (Bytes{1, 9}));
    EXPECT_EQ(OTS::apply({Kind::prepend, {9}}, {1}), (Bytes{9, 1}));
    EXPECT_EQ(OTS::apply({Kind::sha1, {}}, {}).size(), 20u);
    const OTS::Node root{{pending("a")}, {{{Kind::append, {2}}, {{bitcoin(7)}, {}}}}};
    // The walk starts from message {1}. The root's own attestation is paired with it unchanged,
    // then the branch appends 2 and its attestation is paired with {1, 2}.
    const auto found = OTS::attestations(root, {1});
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], std::make_pair(Bytes{1}, pending("a")));
    EXPECT_EQ(found[1], std::make_pair(Bytes{1, 2}, bitcoin(7)));
}

TEST_F(OpenTimestampsTest, ReaderLimits) {
    // Each 0x08 is a SHA-256 operation without an argument, so every byte nests the next node one
    // level deeper. The tail closes the chain with a Bitcoin attestation of height 1. 255
    // operations are read and 256 are refused.
    auto chain = [](int length) {
        Bytes tail(std::size_t(length), 0x08);
        return with(tail, {0x00, 0x05, 0x88, 0x96, 0x0D, 0x73, 0xD7, 0x19, 0x01, 0x01, 0x01});
    };
    EXPECT_NO_THROW(OTS::parse(with(header(), chain(255))));
    EXPECT_EQ(message([&] { OTS::parse(with(header(), chain(256))); }), "The proof is nested too deeply.");
    // Writes an append whose length is a varint of two bytes, the low seven bits first. 4096
    // becomes 0x80 0x20 and 4097 becomes 0x81 0x20. This form holds lengths up to 16383.
    auto append = [](std::size_t length) {
        Bytes bytes{0xF0, std::uint8_t(0x80 | (length & 0x7F)), std::uint8_t(length >> 7)};
        bytes.insert(bytes.end(), length, 0xAB);
        return with(bytes, {0x00, 0x05, 0x88, 0x96, 0x0D, 0x73, 0xD7, 0x19, 0x01, 0x01, 0x01});
    };
    EXPECT_NO_THROW(OTS::parse(with(header(), append(4096))));
    EXPECT_EQ(message([&] { OTS::parse(with(header(), append(4097))); }), "The proof has a field too long.");
    // Wraps a varint as the payload of a Bitcoin attestation. The payload's own length fits one
    // byte because the varints passed in are at most nine bytes long.
    auto height = [](const Bytes& varint) {
        Bytes payload = varint;
        Bytes bytes{0x00, 0x05, 0x88, 0x96, 0x0D, 0x73, 0xD7, 0x19, 0x01, std::uint8_t(payload.size())};
        return with(bytes, payload);
    };
    // Eight bytes of seven bits each give 56 bits, all set, which is the largest height the reader
    // takes.
    const OTS::Proof largest = OTS::parse(with(header(), height({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F})));
    EXPECT_EQ(largest.root.attestations[0].height, (std::uint64_t(1) << 56) - 1);
    // The eighth byte now says that another follows, so the number would need a ninth group of
    // seven bits.
    EXPECT_EQ(message([&] {
                  OTS::parse(with(header(), height({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01})));
              }),
              "The proof has a number too large.");
    // The same eight bytes without the ninth: the payload ends while the varint still asks for
    // more, so this counts as cut short and not as too large.
    EXPECT_EQ(message([&] {
                  OTS::parse(with(header(), height({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})));
              }),
              "The proof is cut short.");
    // A pending attestation with a payload of three bytes: the address's length, 2, then 0xC3
    // 0x28. 0xC3 opens a UTF-8 sequence of two bytes, but 0x28 can't continue it.
    const Bytes badURL{0x00, 0x83, 0xDF, 0xE3, 0x0D, 0x2E, 0xF9, 0x0C, 0x8E, 0x03, 0x02, 0xC3, 0x28};
    EXPECT_EQ(message([&] { OTS::parse(with(header(), badURL)); }), "The proof's calendar address isn't readable.");
    const Bytes proof = OTS::serialize({Bytes(32, 0x5A), {{bitcoin(5)}, {}}});
    EXPECT_EQ(message([&] { OTS::parse(with(proof, {0})); }), "The proof has extra bytes.");
    // A calendar's reply is a node without the header, so the proof's first 65 bytes are dropped
    // before the extra byte is added.
    EXPECT_EQ(message([&] { OTS::parseReply(with(Bytes(proof.begin() + 65, proof.end()), {0})); }),
              "The reply has extra bytes.");
    const Bytes full = header();
    auto first = [&](std::ptrdiff_t count) { return Bytes(full.begin(), full.begin() + count); };
    // The cases move forward through the format: inside the magic, before the version, a wrong
    // version, a wrong hash operation, inside the digest (33 + 7 = 40), and no node at all. The
    // last three have a full header and fail in the node: a fork marker after a fork marker, an
    // unknown operation, and a branch that ends after its operation.
    struct Case {
        Bytes bytes;
        const char* expected;
    } cases[] = {
        {first(30), "The proof is cut short."},
        {first(31), "The proof is cut short."},
        {with(first(31), {0x02}), "This isn't an OpenTimestamps SHA-256 proof."},
        {with(first(32), {0x02}), "This isn't an OpenTimestamps SHA-256 proof."},
        {first(40), "The proof is cut short."},
        {header(), "The proof is cut short."},
        {with(header(), {0xFF, 0xFF}), "The proof uses an operation this app doesn't support."},
        {with(header(), {0x07}), "The proof uses an operation this app doesn't support."},
        {with(header(), {0xFF, 0x08}), "The proof is cut short."},
    };
    for (const Case& c : cases) EXPECT_EQ(message([&] { OTS::parse(c.bytes); }), c.expected) << c.expected;
}

TEST_F(OpenTimestampsTest, SubmitAndUpgradeAgainstTheCalendars) {
    const Bytes digest(32, 0x42);
    const std::string& calendar = OTS::calendars()[0];
    const OTS::Proof proof = OTS::submit(digest, calendar, OTS::defaultNetwork());
    const auto exchanges = custodyWorld().server->exchanges();
    ASSERT_EQ(exchanges.size(), 1u);
    EXPECT_FALSE(exchanges[0].headers.contains("content-type"));
    EXPECT_EQ(exchanges[0].headers.at("accept"), "application/vnd.opentimestamps.v1");
    EXPECT_TRUE(exchanges[0].headers.at("user-agent").starts_with("QuorrelDocs/"));
    // The posted commitment is the message at the end of digest, append nonce, sha256.
    const auto found = OTS::attestations(proof.root, digest);
    ASSERT_EQ(found.size(), 1u);
    // The body is the raw commitment, not hex. The nonce is known only from the proof, so the test
    // walks the proof to find the message and compares it with what was posted.
    const Bytes commitment(exchanges[0].body.begin(), exchanges[0].body.end());
    EXPECT_EQ(found[0].first, commitment);
    EXPECT_EQ(found[0].second, pending(calendar));
    // Not complete yet: the calendar answers 404 and the proof stays as it is.
    EXPECT_EQ(OTS::upgrade(proof, OTS::defaultNetwork()), proof);
    // The calendar's completion: one SHA-256 operation, then a Bitcoin attestation whose payload
    // is two bytes. 0xE8 0x07 is 0x68 + 7 * 128 = 104 + 896 = 1000.
    const Bytes completion{0x08, 0x00, 0x05, 0x88, 0x96, 0x0D, 0x73, 0xD7, 0x19, 0x01, 0x02, 0xE8, 0x07};
    {
        std::lock_guard lock(custodyWorld().mutex);
        // Index 0 goes with calendars()[0], to which the digest was submitted, and the key is the
        // commitment in lowercase hex.
        custodyWorld().completed[0][lowerHex(commitment.data(), commitment.size())] =
            std::string(completion.begin(), completion.end());
    }
    const OTS::Proof upgraded = OTS::upgrade(proof, OTS::defaultNetwork());
    const auto after = OTS::attestations(upgraded.root, digest);
    // Still one attestation: the completed branch takes the place of the pending one and isn't
    // added beside it.
    ASSERT_EQ(after.size(), 1u);
    // The completion begins with SHA-256, so the height belongs to the hash of the commitment, not
    // to the commitment itself.
    EXPECT_EQ(after[0], std::make_pair(sha256(commitment), bitcoin(1000)));
    // A calendar outside the list is never asked.
    custodyWorld().server->clearExchanges();
    // The exchanges were cleared just before, so the empty list below speaks of this upgrade
    // alone.
    const OTS::Proof foreign{digest, {{pending("https://elsewhere.example")}, {}}};
    EXPECT_EQ(OTS::upgrade(foreign, OTS::defaultNetwork()), foreign);
    EXPECT_TRUE(custodyWorld().server->exchanges().empty());
}

TEST_F(OpenTimestampsTest, CalendarFailures) {
    const Bytes digest(32, 0x43);
    EXPECT_EQ(message([&] { OTS::submit(digest, "not a calendar", OTS::defaultNetwork()); }), "Bad address.");
    {
        std::lock_guard lock(custodyWorld().mutex);
        custodyWorld().override = [](const testing::HttpExchange&) { return testing::HttpAnswer{500, "down"}; };
    }
    EXPECT_EQ(message([&] { OTS::submit(digest, OTS::calendars()[0], OTS::defaultNetwork()); }),
              "The calendar didn't take the time-stamp.");
    {
        std::lock_guard lock(custodyWorld().mutex);
        // The status is 200, so the failure has to come from reading the body: 0x07 is not an
        // operation the reader knows.
        custodyWorld().override = [](const testing::HttpExchange&) { return testing::HttpAnswer{200, "\x07garbage"}; };
    }
    EXPECT_EQ(message([&] { OTS::submit(digest, OTS::calendars()[0], OTS::defaultNetwork()); }),
              "The proof uses an operation this app doesn't support.");
    // A proof or an explorer's answer is a few kilobytes: a server that sends more than a mebibyte
    // is cut off there, for a submission and for a fetch alike.
    {
        std::lock_guard lock(custodyWorld().mutex);
        custodyWorld().override = [](const testing::HttpExchange&) {
            // 1048577 bytes, one more than the limit.
            return testing::HttpAnswer{200, std::string((std::size_t{1} << 20) + 1, '\0')};
        };
    }
    const std::string overlong = "The server sent far more than a time-stamp proof.";
    EXPECT_EQ(message([&] { OTS::submit(digest, OTS::calendars()[0], OTS::defaultNetwork()); }), overlong);
    // The override ignores the method and the path, so any path at the calendar gets the overlong
    // answer.
    EXPECT_EQ(message([&] { OTS::defaultGet(OTS::calendars()[0] + "/timestamp/00"); }), overlong);
}

// A calendar's reply whose appends make the message longer at every step, then attestations of a
// kind this app doesn't know on the last message: each attestation found is paired with its
// message, so a mebibyte of such a reply would come to gigabytes.
Bytes growingReply(int appends, int attestations) {
    Bytes reply;
    for (int i = 0; i < appends; ++i) {
        // The length 0x80 0x20 is the varint of 4096, the longest argument the reader takes. No
        // fork marker goes before an append, so the appends form a single chain.
        reply.insert(reply.end(), {0xF0, 0x80, 0x20}); // 4096 bytes
        reply.insert(reply.end(), 4096, 0xAB);
    }
    for (int i = 0; i < attestations; ++i) {
        // Every item of a node but its last has a fork marker before it.
        if (i + 1 < attestations) reply.push_back(0xFF);
        // An attestation with the tag 1 to 8 and an empty payload, ten bytes in all.
        reply.insert(reply.end(), {0x00, 1, 2, 3, 4, 5, 6, 7, 8, 0x00});
    }
    return reply;
}

TEST_F(OpenTimestampsTest, MessagesLongerThanAProofsOperationsMakeAreRefused) {
    // The bound sits where the operations of a proof from a calendar stay: a 4 KiB message reads,
    // and one byte more is refused wherever it comes from.
    EXPECT_EQ(OTS::apply({Kind::append, Bytes(4064, 1)}, Bytes(32, 0)).size(), 4096u);
    const std::string tooLong = "The proof makes a message longer than a time-stamp proof has.";
    // 32 + 4065 = 4097, one byte over.
    EXPECT_EQ(message([&] { OTS::apply({Kind::append, Bytes(4065, 1)}, Bytes(32, 0)); }), tooLong);
    // Hexlify doubles the message, so 2049 bytes would become 4098.
    EXPECT_EQ(message([&] { OTS::apply({Kind::hexlify, {}}, Bytes(2049, 1)); }), tooLong);
    EXPECT_EQ(message([&] { OTS::apply({Kind::prepend, Bytes(4096, 1)}, Bytes(1, 0)); }), tooLong);
    // The reply is 200 * 4099 + 300 * 10 + 299 = 823099 bytes. It passes the limits on size, on
    // depth (200 operations) and on argument length, so only the bound on messages can stop it.
    const Bytes reply = growingReply(200, 300);
    EXPECT_LT(reply.size(), std::size_t{1} << 20);
    const OTS::Node read = OTS::parseReply(reply);
    // Parsing applies no operation, so the refusal comes in the walk, at the first append: 32 +
    // 4096 = 4128.
    EXPECT_EQ(message([&] { OTS::attestations(read, Bytes(32, 0)); }), tooLong);
    // The calendar that sends it is refused as it answers, and the proof is never stored.
    {
        std::lock_guard lock(custodyWorld().mutex);
        custodyWorld().override = [sent = std::string(reply.begin(), reply.end())](const testing::HttpExchange&) {
            return testing::HttpAnswer{200, sent};
        };
    }
    EXPECT_EQ(message([&] { OTS::submit(Bytes(32, 0x46), OTS::calendars()[0], OTS::defaultNetwork()); }), tooLong);
}

// A calendar's reply may name a calendar thousands of times, each at a message of its own: an
// upgrade asks each calendar once, however often the proof names it.
TEST_F(OpenTimestampsTest, AnUpgradeAsksEachCalendarOnceHoweverOftenTheProofNamesIt) {
    const std::string named = OTS::calendars()[1];
    // The root names one calendar at its own message. The 200 branches below prepend a different
    // byte each and name both calendars, which makes 401 namings at 201 different messages.
    OTS::Node namings{{pending(named)}, {}};
    for (std::uint8_t i = 0; i < 200; ++i)
        namings.ops.push_back({{Kind::prepend, {i}}, {{pending(named), pending(OTS::calendars()[0])}, {}}});
    const Bytes reply = OTS::serialize({Bytes(32, 0), namings});
    {
        std::lock_guard lock(custodyWorld().mutex);
        // Cutting off the 65 bytes of header leaves the node a calendar would send. Submissions
        // get it, and any other request gets 404, which means not complete yet.
        custodyWorld().override = [sent = std::string(reply.begin() + 65, reply.end())](
                                      const testing::HttpExchange& exchange) {
            return exchange.method == "POST" ? testing::HttpAnswer{200, sent} : testing::HttpAnswer{404, "Not found"};
        };
    }
    const OTS::Proof proof = OTS::submit(Bytes(32, 0x47), OTS::calendars()[0], OTS::defaultNetwork());
    // Drops the submission's own request, so that the count below holds only the upgrade's.
    custodyWorld().server->clearExchanges();
    EXPECT_EQ(OTS::upgrade(proof, OTS::defaultNetwork()), proof);
    EXPECT_EQ(custodyWorld().server->exchanges().size(), 2u) << "one question to each of the two calendars";
}

TEST_F(OpenTimestampsTest, MutatedProofsEndInTheirErrors) {
    const OTS::Proof submitted = OTS::submit(Bytes(32, 0x44), OTS::calendars()[1], OTS::defaultNetwork());
    // A proof with forks, arguments, nested operations and both kinds of known attestation, so the
    // variants reach more of the reader than a plain submission's would.
    const OTS::Proof rich{
        Bytes(32, 0x45),
        {{pending("https://a.example")},
         {{{Kind::append, Bytes(40, 3)}, {{bitcoin(700000)}, {{{Kind::hexlify, {}}, {{bitcoin(1)}, {}}}}}},
          {{Kind::prepend, Bytes(2, 3)}, {{}, {{{Kind::reverse, {}}, {{pending("b")}, {}}}}}}}}};
    std::vector<std::string> seeds;
    for (const OTS::Proof& proof : {submitted, rich}) {
        const Bytes bytes = OTS::serialize(proof);
        seeds.emplace_back(bytes.begin(), bytes.end());
    }
    const std::size_t ran =
        qor::testing::fuzzLoop(seeds, 4000, std::chrono::seconds(4), 3106, [](const std::string& variant) {
            const Bytes bytes(variant.begin(), variant.end());
            // Only OpenTimestampsError is an accepted end: an exception of another type leaves the
            // callback. A variant that parses is also walked and written again, since the walk has
            // a limit of its own.
            try {
                const OTS::Proof proof = OTS::parse(bytes);
                OTS::attestations(proof.root, proof.digest);
                OTS::serialize(proof);
            } catch (const OpenTimestampsError&) {}
            try {
                // In a block of its own, so the reply reader sees each variant even when the proof
                // reader has refused it.
                OTS::parseReply(bytes);
            } catch (const OpenTimestampsError&) {}
        });
    // A loop that ran few variants would pass without showing much, so the count has a floor.
    EXPECT_GT(ran, 100u);
}

} // namespace
} // namespace qor
