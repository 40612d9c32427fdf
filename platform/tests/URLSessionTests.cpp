// Requests over libcurl against a server of the test's own on 127.0.0.1.
#include "platform/URLSession.h"

#include <tests/support/HttpFileServer.h>

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <atomic>
#include <thread>

namespace qor {
namespace {

using testing::HttpFileServer;

// Wraps the bytes in a shared string that nobody can change through the pointer, which is the form
// the server's `put` is given here.
std::shared_ptr<const std::string> text(std::string bytes) {
    return std::make_shared<const std::string>(std::move(bytes));
}

TEST(URLSession, HeadAndRangedGetReplies) {
    HttpFileServer server;
    server.put("file.bin", text("0123456789"));
    // A HEAD reply carries the length of the file but none of its bytes, so the expected length is
    // 10 while the body stays empty.
    const URLReply head =
        URLSession::data({server.url() + "file.bin", URLRequest::Method::head, {}, std::chrono::seconds(60), {}});
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.expectedContentLength, 10);
    EXPECT_TRUE(head.body.empty());
    // A byte range includes both ends, so 2-5 is 5 - 2 + 1 = 4 bytes. The limit is also 4: a body
    // that exactly fills it is not overlong.
    const URLReply range = URLSession::data(
        {server.url() + "file.bin", URLRequest::Method::get, {{"Range", "bytes=2-5"}}, std::chrono::seconds(60), 4});
    EXPECT_EQ(range.status, 206);
    EXPECT_EQ(range.body, "2345");
    EXPECT_FALSE(range.overlong);
    EXPECT_EQ(server.requests().back().range, "bytes=2-5");
    // An HTTP error status comes back as a reply. URLError is for requests that got no complete
    // reply, as the tests below show.
    const URLReply missing = URLSession::data({server.url() + "none.bin"});
    EXPECT_EQ(missing.status, 404);
    // With no length announced the result is -1, which a caller can tell from an empty file's 0.
    server.setFaults({.omitLength = true});
    EXPECT_EQ(URLSession::data({server.url() + "file.bin", URLRequest::Method::head}).expectedContentLength, -1);
}

// A server that sends more than was asked for is cut off at the limit.
TEST(URLSession, ABodyPastTheLimitIsCutOff) {
    HttpFileServer server;
    server.put("big.bin", text(std::string(4 * 1024 * 1024, 'x')));
    // The server answers with the whole 4 MiB and status 200 instead of 206. The cut does not
    // throw: the first 100 bytes are kept and `overlong` tells that there was more.
    server.setFaults({.ignoreRange = true});
    const URLReply reply = URLSession::data(
        {server.url() + "big.bin", URLRequest::Method::get, {{"Range", "bytes=0-99"}}, std::chrono::seconds(60), 100});
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.overlong);
    EXPECT_EQ(reply.body.size(), 100u);
}

TEST(URLSession, FailedAndStoppedRequestsThrow) {
    HttpFileServer server;
    server.put("file.bin", text(std::string(1024, 'y')));
    // The file has 1024 bytes, so a reply cut after 10 falls short of its length and must throw
    // rather than pass as a short body.
    server.setFaults({.cutReplies = 1, .cutAfter = 10});
    try {
        URLSession::data({server.url() + "file.bin"});
        ADD_FAILURE() << "a cut reply passed";
    } catch (const URLError& error) {
        EXPECT_FALSE(error.cancelled());
        EXPECT_EQ(error.userDescription(), std::string(error.what()));
    }
    // The stop is requested before the request starts, so the result does not depend on timing.
    // `cancelled` is what separates this error from the failed transfer above.
    std::stop_source stop;
    stop.request_stop();
    try {
        URLSession::data({server.url() + "file.bin"}, stop.get_token());
        ADD_FAILURE() << "a stopped request passed";
    } catch (const URLError& error) {
        EXPECT_TRUE(error.cancelled());
    }
    // Nothing listens on port 9 of the loopback.
    EXPECT_THROW(URLSession::data({"http://127.0.0.1:9/file.bin"}), URLError);
}

// A server that sends a byte every 10 ms is never silent for the timeout: 2000 bytes take 20 s,
// however long the timeout. A request with a deadline ends by it, and one with a least rate once
// it goes slower over the span, each with what happened; a body at a good rate keeps to the rate.
TEST(URLSession, ATrickleEndsAtTheDeadlineOrBelowTheLeastRate) {
    HttpFileServer server;
    server.put("slow.bin", text(std::string(2000, 's')));
    server.put("fast.bin", text(std::string(4 << 20, 'f')));
    URLRequest fast{server.url() + "fast.bin"};
    fast.leastBytesPerSecond = 4096;
    fast.slowSpan = std::chrono::seconds(1);
    // Fetched before the trickle is switched on, to show that a least rate alone does not fail a
    // quick transfer.
    EXPECT_EQ(URLSession::data(fast).body.size(), std::size_t(4) << 20);
    server.setFaults({.trickle = std::chrono::milliseconds(10)});
    // A byte every 10 ms keeps the one-second timeout from expiring, so the deadline ends this
    // request after two seconds, with roughly 200 of the 2000 bytes received.
    URLRequest byDeadline{server.url() + "slow.bin"};
    byDeadline.timeout = std::chrono::seconds(1);
    byDeadline.deadline = std::chrono::seconds(2);
    // One byte per 10 ms is about 100 bytes a second, far below 4096, so this request fails on its
    // rate with no deadline set.
    URLRequest byRate{server.url() + "slow.bin"};
    byRate.leastBytesPerSecond = 4096;
    byRate.slowSpan = std::chrono::seconds(1);
    const struct {
        URLRequest request;
        bool slow;
        const char* says;
    } cases[] = {{byDeadline, false, "timed out"}, {byRate, true, "The server sent its reply too slowly."}};
    // Each case is copied because the table is const and the request needs a pointer to this
    // round's counter.
    for (auto c : cases) {
        std::atomic<std::size_t> arrived{0};
        c.request.arrived = &arrived;
        try {
            const URLReply reply = URLSession::data(c.request);
            ADD_FAILURE() << "the whole body came: " << reply.body.size() << " bytes";
        } catch (const URLError& error) {
            EXPECT_FALSE(error.cancelled());
            EXPECT_EQ(error.slow(), c.slow) << error.what();
            EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
        }
        // The reply is lost when the request throws, so the counter is what shows that the body
        // had begun and was not complete.
        EXPECT_GT(arrived.load(), 0u) << c.says;
        EXPECT_LT(arrived.load(), 2000u) << c.says;
    }
}

TEST(URLSession, AddressesAreHTTPAndGainPathComponents) {
    // Refused are an empty string, a relative path, schemes other than HTTP and an address without
    // a host.
    for (const char* text : {"", "models/", "ftp://host/", "file:///etc/passwd", "http://"}) {
        EXPECT_EQ(URLSession::parsedURL(text), std::nullopt) << text;
    }
    // The scheme is matched whatever its case.
    EXPECT_TRUE(URLSession::parsedURL("HTTPS://example.com/a"));
    const struct {
        const char* base;
        const char* component;
        const char* url;
    } cases[] = {
        {"http://host", "a.gguf", "http://host/a.gguf"},
        {"http://host/models", "a.gguf", "http://host/models/a.gguf"},
        {"http://host/models/", "a.gguf", "http://host/models/a.gguf"},
        {"https://host:8443/m/?token=x", "a b/c.gguf", "https://host:8443/m/a%20b%2fc.gguf?token=x"},
    };
    // One slash joins base and component whether or not the base ends in one. A slash inside the
    // component becomes %2f, so it stays a single component, and a query stays behind the path.
    for (const auto& [base, component, url] : cases)
        EXPECT_EQ(URLSession::appendingPathComponent(base, component), url);
}

} // namespace
} // namespace qor
