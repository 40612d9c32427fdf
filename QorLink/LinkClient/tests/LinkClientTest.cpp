/*
 * Tests dialling a computer and talking to it over the resulting session, against servers running
 * in the test process. Computer runs the real link server with a replaceable handler,
 * SilentListener never answers, and the raw TLS servers write replies by hand. A test dials first,
 * which sends hello and yields a session, and then sends requests on it. Tests about queued
 * callers hold the server's reply behind a promise until the callers are in line, so the outcome
 * rests on arrival order and not on thread timing.
 */
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "QorLink/LinkClient/LinkDialer.h"
#include "services/UniqueFd.h"
#include "QorLink/link/tests/AvahiNamespace.h"
#include "QorLink/link/tests/LinkServerTestSupport.h"

namespace qor {
namespace {

using namespace std::chrono;
using test::RunningServer;

// Each call generates a new key and so a different phone. A test that needs the paired phone must
// reuse Computer::phone; a second call would give an identity the computer has not paired.
LinkIdentity phoneIdentity() {
    return LinkIdentity::make(LinkKey::generate(), "Phone", system_clock::now() - hours(1), 3650);
}

LinkRoute away(std::uint16_t port, const char* host = "127.0.0.1") {
    return LinkRoute{LinkRoute::Kind::away, LinkEndpoint{LinkEndpoint::Host{host, port}}};
}

// The first request of every dial here. Its answer comes back in Dialled::reply, so a handler set
// before the dial answers hello, and one set after it sees only what the test sends.
const LinkRequest hello{LinkRequest::Hello{LinkVersion::current, "Ana's phone", std::nullopt}};

// A computer whose phone access welcomes a paired phone and answers documents by id.
struct Computer : RunningServer {
    // Set before the constructor body runs, which pairs its pin. dial presents this same identity,
    // and that is why the server lets it in.
    LinkIdentity phone = phoneIdentity();
    explicit Computer(LinkServer::Timing timing = {}) : RunningServer(timing) {
        service->pairPin(phone.pin());
        service->handler = [](const LinkRequest& request, const Bytes& body) -> std::pair<LinkReply, Bytes> {
            if (std::holds_alternative<LinkRequest::Hello>(request.value)) {
                return {LinkReply{LinkReply::Welcome{LinkWelcome{LinkVersion::current, "Desk", true}}}, {}};
            }
            // The id is echoed in the row, so rowId can tell which request a reply belongs to.
            if (const auto* document = std::get_if<LinkRequest::Document>(&request.value)) {
                LinkRow row;
                row.id = document->id;
                return {LinkReply{LinkReply::Rows{{row}}}, {}};
            }
            // Any other request is answered with whether a body arrived: true for an upload, false
            // for a request sent without one.
            return {LinkReply{LinkReply::Received{!body.empty()}}, {}};
        };
    }
    // The 5 limits the opening of the connection; answer limits the wait for the reply to hello
    // and is also the session's default limit for later sends.
    LinkDialer::Dialled dial(double answer = 5) {
        return LinkDialer::dial({away(port)}, phone, identity.pin(), hello, 5, answer);
    }
};

// A TCP listener that accepts and never says anything.
struct SilentListener {
    // No accept call is made. The kernel completes the TCP connection from the listen backlog, so
    // a dial connects and then waits in the TLS opening for bytes that never come.
    UniqueFd socket{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    std::uint16_t port = 0;
    SilentListener() {
        // The port is left at zero, so bind takes a free one. getsockname reads it back below,
        // which lets tests run side by side without clashing.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(socket.get(), 8);
        socklen_t length = sizeof address;
        getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
};

// Runs the call and gives the kind of the LinkError it throws. Exceptions of other types pass
// through to the caller.
LinkError::Kind kindOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const LinkError& error) {
        return error.kind();
    }
    // The test has already failed here, so the value returned next is only a filler: a test that
    // expects refused cannot pass by it.
    ADD_FAILURE() << "no LinkError";
    return LinkError::Kind::refused;
}

// A reply of another case, or one without rows, throws here instead of yielding a made-up id.
std::int64_t rowId(const std::pair<LinkReply, Bytes>& reply) {
    return std::get<LinkReply::Rows>(reply.first.value).rows.at(0).id;
}

// Starts the callers one at a time, each once the one before has its turn or waits for it (or the
// session has closed), so that they arrive in the order they were started however the threads run.
std::vector<std::thread> callInTurn(const LinkSession& session, int count, const std::function<void(int)>& call) {
    std::vector<std::thread> callers;
    for (int i = 0; i < count; ++i) {
        // The thread gets its own copy of call, so the function passed in may be a temporary. What
        // the copied lambda captures by reference must still outlive the join, which is left to
        // the caller.
        callers.emplace_back(call, i);
        // With i = 2 this waits until three callers are inside send. It works only if the earlier
        // ones are still there, so the server must hold its reply until callInTurn returns. The
        // closed check covers a session that ends during the start-up, when the count may never be
        // reached.
        EXPECT_TRUE(test::eventually([&] { return session.callers() > std::size_t(i) || session.closed(); })) << i;
    }
    return callers;
}

TEST(LinkDialer, RoutesAreHomeThenTheTailscaleAddressThenItsName) {
    const LinkRoute home{LinkRoute::Kind::home,
                         LinkEndpoint{LinkEndpoint::Service{"Desk", "_quorreldocs._tcp", "local."}}};
    struct Case {
        std::optional<std::string> ip, name;
        bool homeOnly;
        std::uint16_t port;
        std::vector<LinkRoute> routes;
    };
    // Home comes first in each case. Away routes follow only if homeOnly is false and the port is
    // not 0, the address before the name: the third case gives all three routes, while the fourth
    // has an address but port 0 and gives home alone.
    const std::vector<Case> cases = {
        {"100.64.1.2", "desk.ts.net", true, 47017, {home}},
        {std::nullopt, "desk.ts.net", false, 47017, {home, away(47017, "desk.ts.net")}},
        {"100.64.1.2", "desk.ts.net", false, 47017, {home, away(47017, "100.64.1.2"), away(47017, "desk.ts.net")}},
        {"100.64.1.2", std::nullopt, false, 0, {home}},
        {std::nullopt, std::nullopt, false, 47017, {home}},
    };
    for (const auto& c : cases) EXPECT_EQ(LinkDialer::routes("Desk", c.port, c.ip, c.name, c.homeOnly), c.routes);
    // Names are matched with their letter case: "away" is a kind, "Away" is none.
    EXPECT_EQ(LinkRoute::kindNamed("away"), LinkRoute::Kind::away);
    EXPECT_FALSE(LinkRoute::kindNamed("Away"));
}

TEST(LinkDialer, DialsTheComputerAndKeepsTheSession) {
    Computer computer;
    const auto dialled = computer.dial();
    EXPECT_EQ(dialled.session->route(), LinkRoute::Kind::away);
    // The 2 is written out while the handler answers with LinkVersion::current, so raising the
    // current version makes this line fail until it is changed too.
    EXPECT_EQ(dialled.reply, (LinkReply{LinkReply::Welcome{LinkWelcome{2, "Desk", true}}}));
    EXPECT_EQ(rowId(dialled.session->send(LinkRequest{LinkRequest::Document{41}})), 41);
}

TEST(LinkDialer, FailuresOfEveryRouteAndTheFirstWinner) {
    // With no route to try, the dial reports a timeout.
    EXPECT_EQ(kindOf([] { LinkDialer::dial({}, phoneIdentity(), "", hello, 1, 1); }), LinkError::Kind::timeout);

    Computer first;
    Computer second;
    // Each Computer makes a phone of its own. The dial below presents the first one's phone, so
    // the second must pair that phone as well or it could not win.
    second.service->pairPin(first.phone.pin());
    // The pin of the second computer only: the first refuses in TLS, the second wins.
    const auto dialled =
        LinkDialer::dial({away(first.port), away(second.port)}, first.phone, second.identity.pin(), hello, 5, 5);
    EXPECT_TRUE(std::holds_alternative<LinkReply::Welcome>(dialled.reply.value));

    // A pin differing only in letter case is another pin.
    std::string upper = second.identity.pin();
    // toupper is undefined for negative values, hence the cast through unsigned char.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_THROW(LinkDialer::dial({away(second.port)}, first.phone, upper, hello, 5, 5), LinkNetworkError);

    const SilentListener silent;
    const auto started = steady_clock::now();
    // The answer's deadline is far off, so only the opening's ends this dial soon.
    EXPECT_EQ(
        kindOf([&] { LinkDialer::dial({away(silent.port)}, first.phone, first.identity.pin(), hello, 0.5, 120); }),
        LinkError::Kind::timeout);
    // 60 seconds lies far above the 0.5 of the opening and well below the 120 of the answer, so a
    // slow machine passes and a dial that used the wrong limit does not.
    EXPECT_LT(steady_clock::now() - started, seconds(60));
}

TEST(LinkDialer, ARefusalEndsTheDialAtOnce) {
    Computer computer;
    // Set before the dial, so it is hello itself that gets refused.
    computer.service->handler = [](const LinkRequest&, const Bytes&) -> std::pair<LinkReply, Bytes> {
        return {LinkReply{LinkReply::Refused{{Refusal::Reason::updatePhone, "Update the app on your phone."}}}, {}};
    };
    const SilentListener silent;
    const auto started = steady_clock::now();
    try {
        // The silent route comes first and both limits are 120 seconds. A dial that waited for
        // that route before reporting the refusal would overrun the 60 seconds checked below.
        LinkDialer::dial({away(silent.port), away(computer.port)}, computer.phone, computer.identity.pin(), hello, 120,
                         120);
        ADD_FAILURE();
    } catch (const LinkError& error) {
        // An assertion that leaves the test, since the next line dereferences the refusal, which
        // is expected only for this kind.
        ASSERT_EQ(error.kind(), LinkError::Kind::refused);
        EXPECT_EQ(error.refusal()->reason, Refusal::Reason::updatePhone);
        EXPECT_STREQ(error.what(), "Update the app on your phone.");
    }
    EXPECT_LT(steady_clock::now() - started, seconds(60)) << "the dial waited for the silent route";
}

TEST(LinkDialer, AComputerThatNeverAnswersTimesOut) {
    Computer computer;
    computer.service->handler = [](const LinkRequest&, const Bytes&) -> std::pair<LinkReply, Bytes> {
        // Five times the 0.3 second answer limit of the dial. During a dial a late answer is
        // reported as timeout, whereas on an open session it gives closed.
        std::this_thread::sleep_for(milliseconds(1500));
        return {LinkReply{LinkReply::Done{}}, {}};
    };
    EXPECT_EQ(kindOf([&] { computer.dial(0.3); }), LinkError::Kind::timeout);
}

TEST(LinkDialer, TheHomeRouteFindsTheComputerOverDnsSd) {
    const auto run = test::avahiNamespace();
    if (run == test::AvahiRun::unavailable) GTEST_SKIP() << "no network namespace can be made here (unshare refused)";
    // On this result the body is not run again here; any result other than these two goes on
    // below.
    if (run == test::AvahiRun::ranInside) return;
    Computer computer;
    // Started with a service name this time, so that there is an advertisement to find. Port 0
    // lets the system choose, so the routes below ask the server for its port.
    computer.server->start(computer.identity, std::string("Desk"), 0, {});
    // The advertisement must be visible before the dial, or the home route might be tried too
    // early.
    ASSERT_NE(test::browse("_quorreldocs._tcp", "=;lo;IPv4;Desk;"), "");
    // Names under .invalid are reserved and never resolve, so the away route cannot win and the
    // session must have come through DNS-SD.
    const auto routes = LinkDialer::routes("Desk", *computer.server->port(), std::nullopt, "nowhere.invalid", false);
    const auto dialled = LinkDialer::dial(routes, computer.phone, computer.identity.pin(), hello, 10, 10);
    EXPECT_EQ(dialled.session->route(), LinkRoute::Kind::home);
    const auto missing = LinkDialer::routes("Nobody", *computer.server->port(), std::nullopt, std::nullopt, true);
    EXPECT_ANY_THROW(LinkDialer::dial(missing, computer.phone, computer.identity.pin(), hello, 3, 3));
}

TEST(LinkSession, CallersTakeTurnsInArrivalOrder) {
    Computer computer;
    const auto dialled = computer.dial();
    // The computer answers once all three wait, and notes the order the requests reach it in.
    std::promise<void> allIn;
    std::vector<std::int64_t> order;
    std::mutex mutex;
    // Replaced after the dial, so hello has been answered and std::get below meets only Document
    // requests. The shared future keeps the lambda copyable, and once set it lets the later
    // requests through at once.
    computer.service->handler = [&, answer = allIn.get_future().share()](const LinkRequest& request,
                                                                         const Bytes&) -> std::pair<LinkReply, Bytes> {
        answer.wait();
        LinkRow row;
        row.id = std::get<LinkRequest::Document>(request.value).id;
        std::lock_guard lock(mutex);
        order.push_back(row.id);
        return {LinkReply{LinkReply::Rows{{row}}}, {}};
    };
    // The first caller is held by the handler and the other two queue behind it in send, numbered
    // 1 to 3 in the order they arrived.
    auto callers = callInTurn(*dialled.session, 3, [&](int i) {
        const std::int64_t id = i + 1;
        EXPECT_EQ(rowId(dialled.session->send(LinkRequest{LinkRequest::Document{id}})), id);
    });
    allIn.set_value();
    for (auto& caller : callers) caller.join();
    EXPECT_EQ(order, (std::vector<std::int64_t>{1, 2, 3}));
    // Three callers were in send together, yet the computer never handled two requests at a time.
    EXPECT_EQ(computer.service->maxInHandle.load(), 1);
}

TEST(LinkSession, RefusalsKeepTheSessionAndClosesEndIt) {
    Computer computer;
    const auto dialled = computer.dial();
    computer.service->handler = [](const LinkRequest& request, const Bytes&) -> std::pair<LinkReply, Bytes> {
        if (std::holds_alternative<LinkRequest::List>(request.value)) {
            // The refusal carries a body of one byte. The session has to read that too: left in
            // the stream, it would be taken for the start of the next reply, and the Unpair below
            // would fail.
            return {LinkReply{LinkReply::Refused{{Refusal::Reason::locked, "The library is locked."}}}, Bytes{1}};
        }
        return {LinkReply{LinkReply::Done{}}, {}};
    };
    EXPECT_EQ(kindOf([&] { dialled.session->send(LinkRequest{LinkRequest::List{"x"}}); }), LinkError::Kind::refused);
    EXPECT_TRUE(
        std::holds_alternative<LinkReply::Done>(dialled.session->send(LinkRequest{LinkRequest::Unpair{}}).first.value));
    dialled.session->close();
    // A session closed by its owner gives the same kind as one closed by a broken exchange.
    EXPECT_EQ(kindOf([&] { dialled.session->send(LinkRequest{LinkRequest::Unpair{}}); }), LinkError::Kind::closed);
}

TEST(LinkSession, AReplyStartingLateClosesTheSessionForItsQueuedCallers) {
    Computer computer;
    const auto dialled = computer.dial();
    // The reply starts only after every caller has its answer.
    std::promise<void> callersDone;
    computer.service->handler = [late = callersDone.get_future().share()](const LinkRequest&,
                                                                          const Bytes&) -> std::pair<LinkReply, Bytes> {
        late.wait();
        return {LinkReply{LinkReply::Done{}}, {}};
    };
    // Each thread writes only its own element and the vector is read after the joins, so no lock
    // is needed.
    std::vector<LinkError::Kind> kinds(3);
    auto callers = callInTurn(*dialled.session, 3, [&](int i) {
        // Only the first caller has a short limit. The other two could wait 30 seconds for a reply
        // but are woken by the close, and all three get closed, the one that ran out of time
        // included.
        kinds[i] = kindOf([&] { dialled.session->send(LinkRequest{LinkRequest::Unpair{}}, {}, i == 0 ? 0.2 : 30.0); });
    });
    for (auto& caller : callers) caller.join();
    callersDone.set_value();
    EXPECT_EQ(kinds, std::vector<LinkError::Kind>(3, LinkError::Kind::closed));
    EXPECT_TRUE(dialled.session->closed());
}

TEST(LinkSession, UploadsReportProgressPerPieceAndStopBetweenPieces) {
    Computer computer;
    const auto dialled = computer.dial();
    const LinkRequest send{LinkRequest::Send{*LinkUUID::parse("a0b1c2d3-e4f5-4617-8899-aabbccddeeff"), 1, LinkDate{0}}};
    std::vector<double> progress;
    // Two and a half pieces go out as three writes. The fractions are of the whole body: 1/2.5 =
    // 0.4, 2/2.5 = 0.8, then 1.0 after the last half piece.
    const auto reply = dialled.session->send(send, Bytes(LinkFrame::writePiece * 5 / 2, 7), std::nullopt,
                                             [&](double fraction) { progress.push_back(fraction); });
    EXPECT_EQ(progress, (std::vector<double>{0.4, 0.8, 1.0}));
    EXPECT_EQ(reply.first, (LinkReply{LinkReply::Received{true}}));
    progress.clear();
    // Progress counts body bytes only, so a request without a body never calls it.
    dialled.session->send(LinkRequest{LinkRequest::Sent{}}, {}, std::nullopt, [&](double f) { progress.push_back(f); });
    EXPECT_TRUE(progress.empty());

    // A stop without a body waits for the reply, which is dropped; the session stays open.
    std::stop_source early;
    early.request_stop();
    EXPECT_THROW(dialled.session->send(LinkRequest{LinkRequest::Sent{}}, {}, std::nullopt, {}, early.get_token()),
                 LinkCancelled);
    EXPECT_FALSE(dialled.session->closed());
    // Getting id 5 back shows that the dropped reply was read to its end; otherwise this send
    // would receive the answer to the earlier request.
    EXPECT_EQ(rowId(dialled.session->send(LinkRequest{LinkRequest::Document{5}})), 5);

    // A stopped upload writes no further piece and closes the session.
    std::stop_source stop;
    std::vector<double> stopped;
    EXPECT_THROW(dialled.session->send(
                     send, Bytes(LinkFrame::writePiece * 4, 1), std::nullopt,
                     [&](double fraction) {
                         stopped.push_back(fraction);
                         // Requested from inside the report on the first of four pieces, so the
                         // stop is seen before the second and 0.25 stays the only fraction.
                         stop.request_stop();
                     },
                     stop.get_token()),
                 LinkCancelled);
    EXPECT_EQ(stopped, std::vector<double>{0.25});
    EXPECT_TRUE(dialled.session->closed());
}

TEST(LinkSession, ReplyBodiesUpToTheLimitAreRead) {
    Computer computer;
    // Filling the largest body takes the computer seconds on a busy machine before the reply starts;
    // the limit on that wait is not what is tested here.
    const auto dialled = computer.dial(60);
    computer.service->handler = [](const LinkRequest& request, const Bytes&) -> std::pair<LinkReply, Bytes> {
        const auto id = std::get<LinkRequest::Document>(request.value).id;
        // The id is used as an excess over the limit: 0 gives the largest body allowed, 1 gives
        // one byte too many.
        return {LinkReply{LinkReply::Done{}}, Bytes(static_cast<std::size_t>(LinkFrame::maxBody) + id, 3)};
    };
    EXPECT_EQ(dialled.session->send(LinkRequest{LinkRequest::Document{0}}).second.size(), LinkFrame::maxBody);
    EXPECT_EQ(kindOf([&] { dialled.session->send(LinkRequest{LinkRequest::Document{1}}); }), LinkError::Kind::tooLarge);
    EXPECT_TRUE(dialled.session->closed());
}

// The raw servers' answer to hello, without which the dial would yield no session to test.
const std::string welcomeJson = R"({"welcome":{"_0":{"version":2,"macName":"Desk","libraryOpen":false}}})";

// Pins the raw server's own key and presents a newly made phone, which is paired nowhere.
LinkDialer::Dialled dialRaw(const test::RawTlsServer& computer, double answer) {
    return LinkDialer::dial({away(computer.port)}, phoneIdentity(), test::pinOf(computer.peer.key.get()), hello, 5,
                            answer);
}

// Replies written by hand that the session must not take: each closes the session with its error.
TEST(LinkSession, BrokenRepliesCloseTheSession) {
    struct Case {
        const char* what;
        test::RawBytes reply;
        LinkError::Kind kind;
        // Whether the server ends the connection after its reply. Only the cut-off header needs
        // that, since the client would otherwise go on waiting for the remaining bytes.
        bool thenClose = false;
    };
    const auto five = test::frame(welcomeJson);
    // The frame over the limit only announces its body and no body bytes follow, so tooLarge has
    // to come from the announced length. The last two cases are well-formed JSON that is not a
    // reply.
    const std::vector<Case> cases = {
        {"a JSON length of 0", test::frame("", 0, 0), LinkError::Kind::malformed},
        {"a body over the limit", test::frame(welcomeJson, LinkFrame::maxBody + 1), LinkError::Kind::tooLarge},
        {"five header bytes, then the end", test::RawBytes(five.begin(), five.begin() + 5), LinkError::Kind::closed,
         true},
        {"a reply of no known case", test::frame(R"({"goodbye":{}})"), LinkError::Kind::closed},
        {"a request where a reply belongs", test::frame(R"({"sent":{}})"), LinkError::Kind::closed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The broken reply goes out once all three callers are in.
        std::promise<void> allIn;
        test::RawTlsServer computer([&, answer = allIn.get_future().share()](SSL* ssl) {
            test::RawTlsServer::readRequest(ssl);
            test::RawTlsServer::write(ssl, test::frame(welcomeJson));
            // Nothing read means the client has gone, so there is no one to send the broken reply
            // to.
            if (test::RawTlsServer::readRequest(ssl).empty()) return;
            answer.wait();
            test::RawTlsServer::write(ssl, c.reply);
            // Waiting for another request keeps the connection open, so the client has to fail on
            // the reply's content and not on the connection's end.
            if (!c.thenClose) test::RawTlsServer::readRequest(ssl);
        });
        // A limit far beyond the test's time: the failure must come from the reply itself.
        const auto dialled = dialRaw(computer, 60);
        std::vector<LinkError::Kind> kinds(3);
        auto callers = callInTurn(*dialled.session, 3, [&](int i) {
            kinds[i] = kindOf([&] { dialled.session->send(LinkRequest{LinkRequest::Sent{}}); });
        });
        allIn.set_value();
        for (auto& caller : callers) caller.join();
        // Only the caller whose turn it was learns the particular error; the two behind it get
        // closed in every case.
        EXPECT_EQ(kinds, (std::vector<LinkError::Kind>{c.kind, LinkError::Kind::closed, LinkError::Kind::closed}));
        EXPECT_TRUE(dialled.session->closed());
    }
}

TEST(LinkSession, TheLimitCoversOnlyTheWaitForTheReplyToStart) {
    test::RawTlsServer computer([](SSL* ssl) {
        test::RawTlsServer::readRequest(ssl);
        test::RawTlsServer::write(ssl, test::frame(welcomeJson));
        test::RawTlsServer::readRequest(ssl);
        // Announces 4000 body bytes and sends none yet. This counts as the start of the reply and
        // has to arrive within the 0.15 seconds given to send.
        test::RawTlsServer::write(ssl, test::frame(R"({"done":{}})", 4000));
        for (int piece = 0; piece < 4; ++piece) {
            // Four pauses of 200 ms stretch the body over some 0.8 seconds, more than five times
            // the limit, so a limit that covered the whole reply would fail here.
            std::this_thread::sleep_for(milliseconds(200));
            test::RawTlsServer::write(ssl, test::RawBytes(1000, static_cast<std::uint8_t>(piece)));
        }
        test::RawTlsServer::readRequest(ssl);
    });
    const auto dialled = dialRaw(computer, 30);
    const auto reply = dialled.session->send(LinkRequest{LinkRequest::Unpair{}}, {}, 0.15);
    EXPECT_EQ(reply.second.size(), 4000u);
    // The pieces are filled with 0 to 3, so a last byte of 3 shows that the final one was read.
    EXPECT_EQ(reply.second.back(), 3);
    EXPECT_FALSE(dialled.session->closed());
}

} // namespace
} // namespace qor
