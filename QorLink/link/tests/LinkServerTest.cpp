/*
 * Drives a running LinkServer over real loopback sockets with a hand-driven TLS client and checks
 * who is let in, how frames are read and answered, and when connections are closed. The usual path
 * is to make a RunningServer, give TestPeer identities a standing by their pins through
 * running.service, open a RawTlsClient, write framed JSON and compare the reply or the closing. A
 * pin has to be paired, or the pairing window open, before a client connects, or the handshake
 * fails. Tests set a handler to decide the replies and pass a Timing at construction to shorten
 * waits or lengthen them. Limit tests hold their clients in vectors, because a connection keeps
 * its place only while its client lives.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "QorLink/link/LinkFrame.h"
#include "QorLink/link/tests/AvahiNamespace.h"
#include "QorLink/link/tests/LinkServerTestSupport.h"

namespace qor {
namespace {

using test::ClientOptions;
using test::listJson;
using test::RawTlsClient;
using test::RunningServer;
using test::TestPeer;

// Pads the query with x until the whole JSON has exactly the given length. The fixed parts take 18
// and 3 bytes, so a length of 30 gives nine x's. The length must be at least 21, since the
// subtraction is unsigned and would wrap below that.
std::string jsonOfLength(std::size_t length) {
    const std::string head = R"({"list":{"query":")";
    const std::string tail = R"("}})";
    return head + std::string(length - head.size() - tail.size(), 'x') + tail;
}

// The reply to a pin the service has no record of. A removed phone gets the same reason with
// another text, so the two are compared separately.
const char* notPairedReply = R"({"refused":{"_0":{"reason":"notPaired","text":"This phone isn't paired."}}})";

// Upper limit for conditions that depend on the listener's own threads. It bounds a failing run
// and is no expected duration.
constexpr auto generous = std::chrono::seconds(30);

// Whether the listener ends the client's connection, within a generous limit.
bool endedByListener(const RawTlsClient& client) {
    return test::eventually([&] { return test::endedByListener(client.fd()); }, generous);
}

// Whether the listener answers a list request on a new connection of the phone.
bool answers(std::uint16_t port, const TestPeer& phone) {
    // The client is local, so its connection ends on return and takes no lasting place in the
    // limits being tested. Any reply counts as an answer, even a refusal, because only its
    // presence is checked.
    RawTlsClient client;
    return client.open(port, {&phone, TLS1_3_VERSION, "127.0.0.1", 0}) && client.write(test::frame(listJson())) &&
           client.readFrame().has_value();
}

// Each case gets its own server and peer, so a pin's standing or a failed handshake cannot carry
// over to the next one.
TEST(LinkServer, TlsAdmitsPeersByPinAlone) {
    struct Case {
        const char* what;
        // Offsets in seconds from now: the expired certificate ran from 30 days ago until one day
        // ago.
        long validFrom, validTo;
        bool withCertificate;
        int maxVersion;
        // For unknown, the service is told nothing about the pin, which is different from a pin it
        // has been told to remove.
        enum { unknown, paired, removed } standing;
        bool pairingWindow;
        // Tells only whether the connection opens. A removed phone is admitted here and still has
        // its request refused.
        bool admitted;
    };
    // The rejected cases each fail for one reason: the client without a certificate meets an open
    // pairing window, and the TLS 1.2 client has a paired pin as well as an open window.
    const std::vector<Case> cases = {
        {"a paired phone", -3600, 86'400, true, TLS1_3_VERSION, Case::paired, false, true},
        {"an expired certificate with a paired pin", -86'400 * 30, -86'400, true, TLS1_3_VERSION, Case::paired, false,
         true},
        {"a removed phone, to be told so", -3600, 86'400, true, TLS1_3_VERSION, Case::removed, false, true},
        {"an unknown pin in a pairing window", -3600, 86'400, true, TLS1_3_VERSION, Case::unknown, true, true},
        {"an unknown pin outside a pairing window", -3600, 86'400, true, TLS1_3_VERSION, Case::unknown, false, false},
        {"a client without certificate", -3600, 86'400, false, TLS1_3_VERSION, Case::unknown, true, false},
        {"a TLS 1.2-only client", -3600, 86'400, true, TLS1_2_VERSION, Case::paired, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunningServer running;
        const TestPeer peer = TestPeer::make(c.validFrom, c.validTo);
        if (c.standing == Case::paired) running.service->pairPin(peer.pin);
        if (c.standing == Case::removed) running.service->removePin(peer.pin);
        running.service->pairingOpen = c.pairingWindow;
        RawTlsClient client;
        // A null peer makes the client offer no certificate.
        const bool opened = client.open(running.port, {c.withCertificate ? &peer : nullptr, c.maxVersion});
        EXPECT_EQ(opened, c.admitted);
        if (!opened) continue;
        ASSERT_TRUE(client.write(test::frame(listJson())));
        const auto reply = client.readFrame();
        ASSERT_TRUE(reply);
        if (c.standing == Case::paired) {
            EXPECT_EQ(reply->json, R"({"received":{"known":false}})");
        }
        // A removed phone is let through TLS so that it can receive this text. The connection ends
        // after the reply, so the reply has to be read before the closing is checked.
        if (c.standing == Case::removed) {
            EXPECT_EQ(
                reply->json,
                R"({"refused":{"_0":{"reason":"notPaired","text":"This phone was removed from your computer."}}})");
            EXPECT_TRUE(client.closedByServer());
        }
        if (c.standing == Case::unknown) {
            EXPECT_EQ(reply->json, notPairedReply);
            EXPECT_TRUE(client.closedByServer());
        }
    }
}

// Bytes written by hand: the frame header's limits at their edges, for peers paired and not.
TEST(LinkServer, HeaderLimitsAtTheirEdges) {
    struct Case {
        const char* what;
        bool paired;
        // The length announced in the header. From 30 up, that many bytes of JSON are really sent;
        // for 0 the JSON is empty.
        std::uint64_t jsonLength;
        std::uint64_t bodyLength;
        bool answered;
    };
    // Each limit is tried on both sides: 1,048,576 bytes of JSON pass and one more does not, an
    // unpaired peer may announce a body of 0 but not of 1, and a paired one may announce maxBody
    // but not maxBody + 1.
    const std::vector<Case> cases = {
        {"JSON length 0", true, 0, 0, false},
        {"JSON length 1 MiB", true, 1'048'576, 0, true},
        {"JSON length 1 MiB + 1", true, 1'048'577, 0, false},
        {"an unpaired body of 0", false, 30, 0, true},
        {"an unpaired body of 1", false, 30, 1, false},
        {"a paired body of 1000", true, 30, 1000, true},
        {"a paired body one over the limit", true, 30, LinkFrame::maxBody + 1, false},
        {"a paired body at the limit", true, 30, LinkFrame::maxBody, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunningServer running;
        const TestPeer peer = TestPeer::make();
        if (c.paired) {
            running.service->pairPin(peer.pin);
        } else {
            // Without the window the unpaired peer would fail in the handshake and its header
            // would go unread.
            running.service->pairingOpen = true;
        }
        RawTlsClient client;
        ASSERT_TRUE(client.open(running.port, {&peer}));
        // Zero must bypass jsonOfLength, whose subtraction would wrap.
        const std::string json = c.jsonLength >= 30 ? jsonOfLength(c.jsonLength) : std::string();
        // A refused header may close the connection while the rest is still being written.
        const bool written = client.write(test::frame(json, c.bodyLength, c.jsonLength));
        if (c.answered) {
            ASSERT_TRUE(written);
        }
        // Refused bodies are only announced, so the header alone has to bring the refusal.
        // Accepted ones are sent in pieces of 1 MiB with the remainder last, so a body of 1000
        // bytes goes out as one piece of 1000.
        if (c.answered && c.bodyLength > 0) {
            const test::RawBytes piece(1 << 20, 0x5A);
            for (std::uint64_t sent = 0; sent < c.bodyLength;) {
                const std::uint64_t size = std::min<std::uint64_t>(piece.size(), c.bodyLength - sent);
                ASSERT_TRUE(client.write(test::RawBytes(piece.begin(), piece.begin() + static_cast<long>(size))));
                sent += size;
            }
        }
        const auto reply = client.readFrame();
        EXPECT_EQ(reply.has_value(), c.answered);
        if (!reply) continue;
        // The test service's default reply sets known to whether a body came along: true for the
        // body of 1000, false for the 1 MiB JSON without one.
        EXPECT_EQ(reply->json, c.paired
                                   ? R"({"received":{"known":)" + std::string(c.bodyLength ? "true" : "false") + "}}"
                                   : notPairedReply);
    }
}

// The listener has to gather a header from many short reads instead of expecting it in one piece.
TEST(LinkServer, AHeaderInTwelveOneByteWritesReadsLikeOneWhole) {
    RunningServer running;
    const TestPeer peer = TestPeer::make();
    running.service->pairPin(peer.pin);
    RawTlsClient client;
    ASSERT_TRUE(client.open(running.port, {&peer}));
    const auto bytes = test::frame(listJson());
    // The header is the first 12 bytes of the frame, so the loop stops exactly where the JSON
    // begins.
    for (std::size_t i = 0; i < 12; ++i) ASSERT_TRUE(client.write(test::RawBytes(1, bytes[i])));
    ASSERT_TRUE(client.write(test::RawBytes(bytes.begin() + 12, bytes.end())));
    const auto reply = client.readFrame();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->json, R"({"received":{"known":false}})");
}

TEST(LinkServer, MessagesThatDoNotDecodeCloseSilentlyWhileUnknownKeysAreIgnored) {
    struct Case {
        std::string json;
        bool answered;
    };
    // The refused messages are plain text, two requests in one object, an id given as a string, an
    // unknown request and bytes that are not UTF-8. The last one has an unknown key inside the
    // request and another beside it, and is still answered.
    const std::vector<Case> cases = {
        {"this is not JSON", false},
        {R"({"list":{"query":"a"},"document":{"id":1}})", false},
        {R"({"document":{"id":"1"}})", false},
        {R"({"hello":{"phoneName":"P"}})", false},
        {"\xff\xfe{}", false},
        {R"({"list":{"query":"a","colour":"blue"},"later":{"x":[1,2]}})", true},
    };
    RunningServer running;
    const TestPeer peer = TestPeer::make();
    running.service->pairPin(peer.pin);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // Every message needs a new connection, since one that fails to decode ends the connection
        // it came on.
        RawTlsClient client;
        ASSERT_TRUE(client.open(running.port, {&peer}));
        ASSERT_TRUE(client.write(test::frame(c.json)));
        const auto reply = client.readFrame();
        EXPECT_EQ(reply.has_value(), c.answered);
        // Silence takes both checks: no frame arrives, and the connection is closed instead of
        // left waiting.
        if (!c.answered) {
            EXPECT_TRUE(client.closedByServer());
        }
    }
}

// Compares whole frames, header included, so a change in key order, number format or escaping
// shows up as a difference in bytes.
TEST(LinkServer, ReplyBytesAreExact) {
    RunningServer running;
    const TestPeer peer = TestPeer::make();
    running.service->pairPin(peer.pin);
    running.service->handler = [](const LinkRequest& request, const Bytes&) -> std::pair<LinkReply, Bytes> {
        if (std::holds_alternative<LinkRequest::Sent>(request.value)) {
            LinkSentItem item;
            // Parsed from lower case but expected in upper case in the reply, which fixes how ids
            // are written.
            item.id = *LinkUUID::parse("a0b1c2d3-e4f5-4617-8899-aabbccddeeff");
            // The quarter second must survive encoding, while the date of 0 further down is
            // written as a bare 0.
            item.receivedAt = LinkDate{1766146800.25};
            // The ellipsis is outside ASCII and is expected as raw UTF-8, not as an escape.
            item.waitingReason = "Wird gelesen…";
            return {LinkReply{LinkReply::Sent{{item}}}, {}};
        }
        // The handler leaves waiting and facts alone; the expected JSON still has them, as false
        // and an empty list.
        LinkDocument document;
        document.row.id = 12;
        document.row.title = "Rechnung";
        document.row.addedAt = LinkDate{0};
        document.fileName = "Rechnung.pdf";
        return {LinkReply{LinkReply::Document{document}}, Bytes{'%', 'P', 'D', 'F'}};
    };
    RawTlsClient client;
    ASSERT_TRUE(client.open(running.port, {&peer}));
    ASSERT_TRUE(client.write(test::frame(R"({"sent":{}})")));
    const std::string sent =
        R"({"sent":{"_0":[{"id":"A0B1C2D3-E4F5-4617-8899-AABBCCDDEEFF","receivedAt":1766146800.25,"waitingReason":"Wird gelesen…"}]}})";
    const auto expected = test::frame(sent);
    EXPECT_EQ(client.read(expected.size()), expected);

    ASSERT_TRUE(client.write(test::frame(R"({"document":{"id":12}})")));
    const std::string document =
        R"({"document":{"_0":{"row":{"id":12,"title":"Rechnung","addedAt":0,"waiting":false},"facts":[],"fileName":"Rechnung.pdf"}}})";
    // The 4 goes into the header as the body length. The body bytes themselves are appended after
    // the JSON.
    auto withBody = test::frame(document, 4);
    withBody.insert(withBody.end(), {'%', 'P', 'D', 'F'});
    EXPECT_EQ(client.read(withBody.size()), withBody);
}

TEST(LinkServer, RequestsOfOneConnectionAreServedOneAfterAnother) {
    RunningServer running;
    const TestPeer peer = TestPeer::make();
    running.service->pairPin(peer.pin);
    running.service->handler = [](const LinkRequest& request, const Bytes&) -> std::pair<LinkReply, Bytes> {
        // Holding each request for 30 ms gives a second one time to enter the handler if the
        // listener served them in parallel, which maxInHandle would record.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        const auto id = std::get<LinkRequest::Document>(request.value).id;
        // Encodes the id in the reply: 1, 2 and 3 give false, true, false, so a reply to 2 in the
        // wrong place is noticed.
        return {LinkReply{LinkReply::Received{id % 2 == 0}}, {}};
    };
    RawTlsClient client;
    ASSERT_TRUE(client.open(running.port, {&peer}));
    // The three frames go out in one write, so the later requests are already on their way while
    // the first is being handled.
    test::RawBytes three;
    for (int id : {1, 2, 3}) {
        const auto frame = test::frame(R"({"document":{"id":)" + std::to_string(id) + "}}");
        three.insert(three.end(), frame.begin(), frame.end());
    }
    ASSERT_TRUE(client.write(three));
    for (const char* known : {"false", "true", "false"}) {
        const auto reply = client.readFrame();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->json, std::string(R"({"received":{"known":)") + known + "}}");
    }
    EXPECT_EQ(running.service->maxInHandle.load(), 1);
}

TEST(LinkServer, APhoneThatPairsGoesOnOnTheSameConnection) {
    RunningServer running;
    running.service->pairingOpen = true;
    const TestPeer peer = TestPeer::make();
    RawTlsClient client;
    ASSERT_TRUE(client.open(running.port, {&peer}));
    ASSERT_TRUE(client.write(test::frame(R"({"pair":{"token":"AAAAAAAAAAAAAAAAAAAAAA==","phoneName":"Ana"}})")));
    const auto paired = client.readFrame();
    ASSERT_TRUE(paired);
    EXPECT_EQ(
        paired->json,
        R"({"paired":{"vaultSecret":"AQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQE=","sealKey":"AgICAg==","macName":"Desk of Ana"}})");
    // With the window closed, what follows can no longer rest on it. The connection must now count
    // as paired, because an unpaired peer may not send a body at all.
    running.service->pairingOpen = false;
    auto send = test::frame(R"({"send":{"id":"a0b1c2d3-e4f5-4617-8899-aabbccddeeff","pages":1,"scannedAt":3}})", 5);
    send.insert(send.end(), {1, 2, 3, 4, 5});
    ASSERT_TRUE(client.write(send));
    const auto received = client.readFrame();
    ASSERT_TRUE(received);
    EXPECT_EQ(received->json, R"({"received":{"known":true}})");
}

// Covers three ways a handler can refuse. A thrown Refusal keeps its reason and text, another
// exception becomes "failed" with its message as text, and a returned notPaired refusal also ends
// the connection.
TEST(LinkServer, AServiceRefusalOfNotPairedClosesAndOthersKeepTheConnection) {
    RunningServer running;
    const TestPeer peer = TestPeer::make();
    running.service->pairPin(peer.pin);
    running.service->handler = [](const LinkRequest& request, const Bytes&) -> std::pair<LinkReply, Bytes> {
        const auto id = std::get<LinkRequest::Document>(request.value).id;
        if (id == 1) throw Refusal{Refusal::Reason::notFound, "That document is gone."};
        if (id == 2) throw std::runtime_error("The library is locked.");
        return {LinkReply{LinkReply::Refused{{Refusal::Reason::notPaired, "Bye."}}}, Bytes{9, 9}};
    };
    RawTlsClient client;
    ASSERT_TRUE(client.open(running.port, {&peer}));
    const std::vector<std::pair<int, std::string>> steps = {
        {1, R"({"refused":{"_0":{"reason":"notFound","text":"That document is gone."}}})"},
        {2, R"({"refused":{"_0":{"reason":"failed","text":"The library is locked."}}})"},
        {3, R"({"refused":{"_0":{"reason":"notPaired","text":"Bye."}}})"},
    };
    // All steps share one connection, so each reply also proves that the refusal before it left
    // the connection open. Id 3 has to come last because it closes.
    for (const auto& [id, json] : steps) {
        ASSERT_TRUE(client.write(test::frame(R"({"document":{"id":)" + std::to_string(id) + "}}")));
        const auto reply = client.readFrame();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->json, json);
    }
    EXPECT_TRUE(client.closedByServer());
}

TEST(LinkServer, TenFailedHandshakesCloseTheHostsNextConnectionsBeforeTls) {
    // Declared before the server, whose clock reads it by reference, so it outlives the server. It
    // is atomic because the listener's threads read it while the test sets it.
    std::atomic<double> now{1000};
    LinkServer::Timing timing;
    timing.clock = [&] { return now.load(); };
    RunningServer running(timing);
    const TestPeer stranger = TestPeer::make();
    const TestPeer phone = TestPeer::make();
    running.service->pairPin(phone.pin);
    // No pairing window is open, so the unknown pin makes each of these ten handshakes fail, all
    // at time 1000.
    for (int i = 0; i < 10; ++i) {
        RawTlsClient client;
        EXPECT_FALSE(client.open(running.port, {&stranger})) << i;
    }
    // The last failure is counted once its thread has logged it; the host is then refused.
    ASSERT_TRUE(test::eventually([&] {
        RawTlsClient client;
        return client.connectTcp(running.port) && client.closedWithoutTls();
    }));
    // Taken after the host is shut out: connections closed before TLS must not reach the service,
    // so the count has to stay the same.
    const int questionsBefore = running.service->questions.load();
    // The failures are 59.9 seconds old here, just short of the 60 after which they stop counting.
    now = 1059.9;
    // The IPv4-mapped IPv6 form names the same host and must not get around the count.
    for (const char* host : {"127.0.0.1", "::ffff:127.0.0.1"}) {
        RawTlsClient client;
        ASSERT_TRUE(client.connectTcp(running.port, host)) << host;
        EXPECT_TRUE(client.closedWithoutTls()) << host;
    }
    EXPECT_EQ(running.service->questions.load(), questionsBefore);
    // Another host is let in, and this host once its failures are 60 seconds old.
    RawTlsClient fromV6;
    EXPECT_TRUE(fromV6.open(running.port, {&phone, TLS1_3_VERSION, "::1"}));
    now = 1060;
    RawTlsClient again;
    EXPECT_TRUE(again.open(running.port, {&phone}));
}

TEST(LinkServer, EightUnpairedConnectionsOfAHostCloseTheNinthAfterItsHandshake) {
    RunningServer running;
    running.service->pairingOpen = true;
    const TestPeer phone = TestPeer::make();
    running.service->pairPin(phone.pin);
    std::vector<std::unique_ptr<RawTlsClient>> held;
    // Ten paired connections come first, more than the eight unpaired ones allowed, to show that
    // they take none of the unpaired places.
    for (int i = 0; i < 10; ++i) {
        held.push_back(std::make_unique<RawTlsClient>());
        ASSERT_TRUE(held.back()->open(running.port, {&phone})) << "paired " << i;
    }
    const TestPeer stranger = TestPeer::make();
    for (int i = 0; i < 8; ++i) {
        held.push_back(std::make_unique<RawTlsClient>());
        ASSERT_TRUE(held.back()->open(running.port, {&stranger})) << "unpaired " << i;
    }
    // Only TLS tells who is knocking: the ninth is turned away once it shows an unpaired pin.
    RawTlsClient ninth;
    ASSERT_TRUE(ninth.connectTcp(running.port));
    // The result is left unused: in TLS 1.3 a client can finish its side before the server has
    // judged its certificate, so a handshake that succeeds here proves nothing. The closing that
    // follows is what counts.
    ninth.handshake({&stranger});
    EXPECT_TRUE(endedByListener(ninth));
    EXPECT_FALSE(ninth.readFrame());
    EXPECT_TRUE(answers(running.port, phone)) << "the host's paired phone is still let in";
    // One unpaired connection ends: a place is free again.
    held.pop_back();
    // Retried because the listener notices the closed connection in its own time. An attempt
    // succeeds only with a reply, not with the handshake alone.
    EXPECT_TRUE(test::eventually(
        [&] {
            RawTlsClient client;
            return client.open(running.port, {&stranger}) && client.write(test::frame(listJson())) &&
                   client.readFrame();
        },
        generous));
}

// Sockets that never speak, however many, never keep a paired phone of their address out: each
// one past eight closes the oldest, and none counts as a failed handshake.
TEST(LinkServer, IdleSocketsBeforeTlsNeverKeepAPairedPhoneOut) {
    RunningServer running;
    const TestPeer phone = TestPeer::make();
    running.service->pairPin(phone.pin);
    std::vector<std::unique_ptr<RawTlsClient>> idle;
    // Thirty sockets are 22 more than the eight allowed. Had those 22 closings counted as failed
    // handshakes, they would pass the ten that shut a host out, and the phone below would be
    // refused.
    for (int i = 0; i < 30; ++i) {
        idle.push_back(std::make_unique<RawTlsClient>());
        ASSERT_TRUE(idle.back()->connectTcp(running.port)) << i;
    }
    EXPECT_TRUE(idle.front()->closedWithoutTls()) << "the oldest idle socket made room";
    EXPECT_TRUE(answers(running.port, phone));
}

// Sockets of many hosts count toward limits in all, however few each host has: past the limit
// of sockets still opening the oldest closes, past the limit of unpaired connections a new one
// closes after its handshake, and a paired phone is still let in.
TEST(LinkServer, ConnectionsOfManyHostsCountTowardLimitsInAll) {
    LinkServer::Timing timing;
    timing.openTimeout = 600; // idle sockets stay until the limits close them
    RunningServer running(timing);
    running.service->pairingOpen = true;
    const TestPeer phone = TestPeer::make();
    running.service->pairPin(phone.pin);
    // Gives each client its own source address on the loopback network, so that one machine
    // appears to the listener as many hosts.
    const auto host = [](int number) { return "127.0.1." + std::to_string(number); };
    const auto heldOpen = [](const std::vector<std::unique_ptr<RawTlsClient>>& clients) {
        return std::count_if(clients.begin(), clients.end(),
                             [](const auto& client) { return !test::endedByListener(client->fd()); });
    };
    std::vector<std::unique_ptr<RawTlsClient>> idle;
    // Each host stays exactly at its own limit, so only the limit over all hosts can close any of
    // these sockets.
    for (int h = 1; h <= 40; ++h)
        for (std::size_t i = 0; i < LinkServer::maxOpeningPerHost; ++i) {
            idle.push_back(std::make_unique<RawTlsClient>());
            ASSERT_TRUE(idle.back()->connectTcp(running.port, "127.0.0.1", host(h).c_str())) << host(h);
        }
    // Kept outside the lambda so that the failure message can show the last count.
    std::ptrdiff_t held = 0;
    EXPECT_TRUE(
        test::eventually([&] { return (held = heldOpen(idle)) <= std::ptrdiff_t(LinkServer::maxOpening); }, generous))
        << held << " of " << idle.size() << " idle sockets held open";
    EXPECT_TRUE(idle.front()->closedWithoutTls()) << "the oldest idle socket made room";
    EXPECT_TRUE(answers(running.port, phone));
    // Lets go of the idle sockets so that the second half meets only the limit on unpaired
    // connections.
    idle.clear();

    const TestPeer stranger = TestPeer::make();
    std::vector<std::unique_ptr<RawTlsClient>> unpaired;
    // Four per host stays under the eight that one host may have. The total is checked only
    // between hosts, so it lands exactly on maxUnpaired when that is a multiple of four.
    for (int h = 1; std::ssize(unpaired) < LinkServer::maxUnpaired; ++h)
        for (int i = 0; i < 4; ++i) {
            unpaired.push_back(std::make_unique<RawTlsClient>());
            ASSERT_TRUE(unpaired.back()->connectTcp(running.port, "127.0.0.1", host(h).c_str()));
            ASSERT_TRUE(unpaired.back()->handshake({&stranger})) << host(h);
        }
    RawTlsClient past;
    // Comes from a different address, so that its host's own count is no reason to close it.
    ASSERT_TRUE(past.connectTcp(running.port, "127.0.0.1", host(200).c_str()));
    past.handshake({&stranger});
    EXPECT_TRUE(endedByListener(past)) << "one past the unpaired connections in all";
    EXPECT_TRUE(answers(running.port, phone));
}

// Paired phones count too: a phone's seventeenth connection closes its oldest, and with the total
// reached another phone's connection is closed after its handshake until one of them ends.
TEST(LinkServer, PairedConnectionsCountPerPhoneAndInAll) {
    RunningServer running;
    std::vector<TestPeer> phones;
    for (int i = 0; i < 5; ++i) {
        phones.push_back(TestPeer::make());
        running.service->pairPin(phones.back().pin);
    }
    std::vector<std::unique_ptr<RawTlsClient>> held;
    // Keeps the connection in held and waits for a reply, so the listener is already serving it
    // when the next one opens and the age order is certain.
    const auto served = [&](const TestPeer& phone) {
        held.push_back(std::make_unique<RawTlsClient>());
        RawTlsClient& client = *held.back();
        return client.open(running.port, {&phone, TLS1_3_VERSION, "127.0.0.1", 0}) &&
               client.write(test::frame(listJson())) && client.readFrame().has_value();
    };
    // The bound is inclusive, which opens one connection more than a phone may have.
    for (std::size_t i = 0; i <= LinkServer::maxPerPhone; ++i) ASSERT_TRUE(served(phones[0])) << i;
    EXPECT_TRUE(endedByListener(*held.front())) << "the phone's oldest made room";
    // Drops the closed client, leaving exactly maxPerPhone live ones. The loop after it checks
    // that none of those was closed as well.
    held.erase(held.begin());
    for (const auto& client : held) EXPECT_FALSE(test::endedByListener(client->fd()));
    // Three more phones are filled to their own limit, which makes four times maxPerPhone
    // connections and reaches the total.
    for (int phone = 1; phone < 4; ++phone) {
        for (std::size_t i = 0; i < LinkServer::maxPerPhone; ++i) ASSERT_TRUE(served(phones[phone])) << phone;
    }
    RawTlsClient over;
    ASSERT_TRUE(over.connectTcp(running.port));
    // This phone has no other connection, so only the total can turn it away.
    over.handshake({&phones[4]});
    EXPECT_TRUE(endedByListener(over)) << "past the total";
    // Ends one connection of another phone, which frees a place in the total.
    held.pop_back();
    EXPECT_TRUE(test::eventually([&] { return answers(running.port, phones[4]); }, generous));
}

// Every wait on a phone after the handshake ends at its deadline: for the next request, for the
// rest of one, and for a reply to be taken.
TEST(LinkServer, EveryWaitOnAPhoneEndsAtItsDeadline) {
    LinkServer::Timing timing;
    timing.idleTimeout = 0.5;
    timing.stallTimeout = 0.5;
    RunningServer running(timing);
    const TestPeer phone = TestPeer::make();
    running.service->pairPin(phone.pin);
    // A reply of 64 MiB is far more than the socket buffers are expected to hold, so sending it
    // stalls when the client does not read.
    running.service->handler = [](const LinkRequest&, const Bytes&) -> std::pair<LinkReply, Bytes> {
        LinkDocument document;
        document.row.title = "Kontoauszug";
        document.fileName = "Kontoauszug.pdf";
        return {LinkReply{LinkReply::Document{document}}, Bytes(64 << 20, 0x25)};
    };
    const test::RawBytes list = test::frame(listJson());
    struct Case {
        const char* what;
        test::RawBytes bytes;
    };
    // The cuts fall in the header, in the JSON after a whole header, and halfway through a body
    // announced as 1000 bytes with 500 sent. The first case sends nothing and so meets the idle
    // wait.
    const std::vector<Case> cases = {
        {"nothing after the handshake", {}},
        {"a header cut short", test::RawBytes(list.begin(), list.begin() + 6)},
        {"a JSON cut short", test::RawBytes(list.begin(), list.end() - 3)},
        {"a body cut short", test::startedSend(1000, 500)},
        {"a reply of 64 MiB never read", test::frame(R"({"document":{"id":1}})")},
    };
    for (const auto& [what, bytes] : cases) {
        RawTlsClient client;
        ASSERT_TRUE(client.open(running.port, {&phone})) << what;
        ASSERT_TRUE(client.write(bytes)) << what;
        // Watches the descriptor and calls no readFrame, since reading would take the very reply
        // that the last case leaves untaken.
        EXPECT_TRUE(endedByListener(client)) << what;
    }
}

// A body is kept as its bytes arrive, in room held per phone and in all: bodies that announce the
// most a frame carries and stall cost only what they sent, and a body that finds no room waits,
// then its connection closes unread; room comes back when a body's connection goes.
TEST(LinkServer, BodiesHoldOnlyWhatArrivedInRoomPerPhoneAndInAll) {
    LinkServer::Timing timing;
    timing.roomTimeout = 0.5;
    RunningServer running(timing);
    const TestPeer first = TestPeer::make();
    const TestPeer second = TestPeer::make();
    const TestPeer third = TestPeer::make();
    for (const TestPeer* phone : {&first, &second, &third}) running.service->pairPin(phone->pin);

    // The listener runs in this process, so its buffers show in the process's own peak. The reset
    // keeps earlier tests out of the measurement.
    test::resetPeakResident();
    const long before = test::peakResidentKiB();
    // Held by pointer so that its connection can be ended halfway through, while the other one
    // stays.
    auto stalled = std::make_unique<RawTlsClient>();
    RawTlsClient other;
    ASSERT_TRUE(stalled->open(running.port, {&first}));
    ASSERT_TRUE(other.open(running.port, {&second}));
    for (RawTlsClient* client : {stalled.get(), &other}) {
        ASSERT_TRUE(client->write(test::startedSend(LinkFrame::maxBody, 1 << 20)));
    }
    // Memory is measured only once the listener has taken the bytes; earlier, the peak would not
    // yet include them.
    ASSERT_TRUE(test::eventually(
        [&] { return test::takenByListener(stalled->fd()) && test::takenByListener(other.fd()); }, generous));
    // The peak is in KiB, so the bound is 32 MiB, scaled for sanitizer builds. Reserving even one
    // announced body up front would go far beyond it.
    EXPECT_LT(test::peakResidentKiB() - before, 32 * 1024 * test::sanitizedMemory)
        << "two bodies of 210 MiB announced, 1 MiB of each sent";

    // The first phone already has a stalled body of its own. The third has none, so for it only
    // the room in all is missing.
    for (const TestPeer* phone : {&first, &third}) {
        RawTlsClient waiting;
        ASSERT_TRUE(waiting.open(running.port, {phone}));
        // The body is sent complete, so the connection cannot be closing because bytes are
        // missing.
        ASSERT_TRUE(waiting.write(test::startedSend(1000, 1000)));
        EXPECT_TRUE(endedByListener(waiting)) << (phone == &first ? "the same phone" : "a third phone");
        EXPECT_FALSE(waiting.readFrame());
    }
    EXPECT_TRUE(answers(running.port, third)) << "a request without a body needs no room";

    // Only one of the two stalled bodies goes. The other still holds its room, and the third phone
    // must now fit beside it.
    stalled.reset();
    EXPECT_TRUE(test::eventually(
        [&] {
            RawTlsClient client;
            if (!client.open(running.port, {&third}) || !client.write(test::startedSend(1000, 1000))) return false;
            const auto reply = client.readFrame();
            return reply && reply->json == R"({"received":{"known":true}})";
        },
        generous));
}

TEST(LinkServer, TheWatchdogClosesConnectionsStillUnpairedAfterTheirLifetime) {
    LinkServer::Timing timing;
    timing.unpairedLifetime = 0.4;
    RunningServer running(timing);
    running.service->pairingOpen = true;
    const TestPeer stranger = TestPeer::make();
    const TestPeer phone = TestPeer::make();
    const TestPeer pairing = TestPeer::make();
    running.service->pairPin(phone.pin);
    RawTlsClient unpaired, paired, pairs;
    ASSERT_TRUE(unpaired.open(running.port, {&stranger}));
    ASSERT_TRUE(paired.open(running.port, {&phone}));
    ASSERT_TRUE(pairs.open(running.port, {&pairing}));
    ASSERT_TRUE(pairs.write(test::frame(R"({"pair":{"token":"AAAAAAAAAAAAAAAAAAAAAA==","phoneName":"B"}})")));
    // Reading the reply makes sure the pairing was handled before the wait begins.
    ASSERT_TRUE(pairs.readFrame());
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(unpaired.closedByServer());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    // The unpaired connection has just reached its lifetime of 0.4 seconds. Another 0.3 takes the
    // two later connections past theirs as well, so they stay open because they are paired and not
    // because they are younger.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (RawTlsClient* client : {&paired, &pairs}) {
        ASSERT_TRUE(client->write(test::frame(listJson())));
        EXPECT_TRUE(client->readFrame());
    }
}

TEST(LinkServer, DropClosesOnePhonesConnectionsAndStopEndsAll) {
    RunningServer running;
    const TestPeer first = TestPeer::make();
    const TestPeer second = TestPeer::make();
    running.service->pairPin(first.pin);
    running.service->pairPin(second.pin);
    RawTlsClient a1, a2, b;
    ASSERT_TRUE(a1.open(running.port, {&first}));
    ASSERT_TRUE(a2.open(running.port, {&first}));
    ASSERT_TRUE(b.open(running.port, {&second}));
    // A request proves each connection is being served (and so registered) before the drop.
    for (RawTlsClient* client : {&a1, &a2, &b}) {
        ASSERT_TRUE(client->write(test::frame(listJson())));
        ASSERT_TRUE(client->readFrame());
    }
    running.server->drop(first.pin);
    EXPECT_TRUE(a1.closedByServer());
    EXPECT_TRUE(a2.closedByServer());
    // The other phone must be untouched by the drop, which is checked with a whole request and
    // reply.
    ASSERT_TRUE(b.write(test::frame(listJson())));
    EXPECT_TRUE(b.readFrame());

    running.server->stop();
    EXPECT_TRUE(b.closedByServer());
    EXPECT_FALSE(running.server->port());
    // Port 0 lets the system choose, so the port has to be asked for again; running.port belongs
    // to the listener that was stopped.
    running.server->start(running.identity, std::nullopt, 0, {});
    RawTlsClient again;
    ASSERT_TRUE(again.open(*running.server->port(), {&second}));
    ASSERT_TRUE(again.write(test::frame(listJson())));
    EXPECT_TRUE(again.readFrame());
}

TEST(LinkServer, AFailedStartLeavesTheEarlierListenerServing) {
    RunningServer running;
    const TestPeer phone = TestPeer::make();
    running.service->pairPin(phone.pin);
    LinkIdentity broken = running.identity;
    // Ten bytes cannot hold a certificate, so the start has to fail on the identity, and it must
    // do so before it gives up the listener already serving.
    broken.certificateDER.resize(10);
    EXPECT_THROW(running.server->start(broken, std::nullopt, 0, {}), LinkError);
    EXPECT_EQ(running.server->port(), running.port);
    RawTlsClient client;
    ASSERT_TRUE(client.open(running.port, {&phone}));

    // Declared before the second server, whose callback refers to it, so that it is destroyed
    // after that server.
    std::vector<LinkListenerState> states;
    LinkServer second(running.service, 150);
    second.start(running.identity, std::nullopt, running.port,
                 [&](const LinkListenerState& state) { states.push_back(state); });
    // Read without waiting, so the failure must have been reported before start returns. An
    // occupied port arrives through this callback, not as an exception.
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].kind, LinkListenerState::Kind::failed);
    EXPECT_EQ(states[0].error, "Address already in use");
    EXPECT_FALSE(second.port());
}

TEST(LinkServer, AdvertisesItsNameTypeAndPortWithoutTxtOverDnsSd) {
    // Inside its own network namespace the daemon and the names it announces stay apart from the
    // real network. The rest runs only when neither of the two early exits applies.
    const auto run = test::avahiNamespace();
    if (run == test::AvahiRun::unavailable) GTEST_SKIP() << "no network namespace can be made here (unshare refused)";
    if (run == test::AvahiRun::ranInside) return;
    RunningServer running;
    // Starts the server anew, this time with a name to advertise. The port is read afterwards
    // because it may have changed.
    running.server->start(running.identity, std::string("Desk"), 0, {});
    const std::string port = std::to_string(*running.server->port());
    // The semicolon after the domain matters: in avahi-browse's parsable output only resolved
    // lines go on past that field, and they carry the address and port.
    const std::string found = test::browse(LinkServer::serviceType, ";Desk;_quorreldocs._tcp;local;");
    // The TXT data would stand between the last semicolon and the line end, so the newline right
    // after the port shows there is none.
    EXPECT_NE(found.find("=;lo;IPv4;Desk;_quorreldocs._tcp;local;quorrel-test.local;127.0.0.1;" + port + ";\n"),
              std::string::npos)
        << found;

    // A daemon that restarts is found again and the service advertised anew.
    const std::string folder = std::getenv("QOR_AVAHI_FOLDER");
    test::run("avahi-daemon -k; sleep 0.5; avahi-daemon -f " + folder + "/avahi.conf --no-chroot --no-drop-root -D");
    // The server is not started again in between, so the new entry has to come from its own
    // reconnection to the daemon, with the same port.
    const std::string again = test::browse(LinkServer::serviceType, ";Desk;_quorreldocs._tcp;local;quorrel");
    EXPECT_NE(again.find("=;lo;IPv4;Desk;_quorreldocs._tcp;local;quorrel-test.local;127.0.0.1;" + port + ";\n"),
              std::string::npos)
        << again;

    // Without a name nothing is advertised.
    running.server->start(running.identity, std::nullopt, 0, {});
    std::string after;
    // Polled because the withdrawal takes time to reach the daemon. A line starting with "=" is a
    // resolved service, so none may be left.
    EXPECT_TRUE(test::eventually([&] {
        after = test::run(std::string("avahi-browse -r -t -p -k ") + LinkServer::serviceType);
        return after.find("=;") == std::string::npos;
    })) << after;
}

} // namespace
} // namespace qor
