#pragma once

#include <services/UserFacingError.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qor {

// One HTTP request.
struct URLRequest {
    enum class Method { get, head, post };

    std::string url{};
    Method method = Method::get;
    std::vector<std::pair<std::string, std::string>> headers{};
    // How long the server may stay silent, while connecting or sending, before the request fails.
    std::chrono::seconds timeout{60};
    // The most body bytes the caller takes: that much room is set aside at once, and a longer body
    // is cut off there and marked overlong, so a server that sends more than asked for cannot
    // fill the memory.
    std::optional<std::size_t> bodyLimit{};
    // What a POST sends. Without a "Content-Type" among the headers none is sent.
    std::string body{};
    // Where the count of body bytes received so far goes as they arrive, for another thread to
    // read while the request waits; a try made again counts from nothing.
    std::atomic<std::size_t>* arrived = nullptr;
    // How long the whole transfer may take, for a reply that is small: a server that keeps sending a
    // byte now and then never stays silent for the timeout.
    std::optional<std::chrono::seconds> deadline{};
    // The slowest a transfer may go: fewer bytes than this a second, over any stretch of `slowSpan`,
    // and it fails as too slow (none when 0). A server that sends a byte now and then never stays
    // silent, and a large body has no deadline it could be held to.
    std::size_t leastBytesPerSecond = 0;
    std::chrono::seconds slowSpan{60};
};

struct URLReply {
    long status = 0;                         // 0 when the reply was not HTTP
    std::int64_t expectedContentLength = -1; // -1 when the server did not say
    std::string body{};
    bool overlong = false;
};

// A request that got no whole reply: no connection, a time-out, a broken transfer or a stop.
class URLError : public std::runtime_error, public UserFacingError {
public:
    URLError(const std::string& description, bool cancelled, bool slow = false);
    bool cancelled() const { return cancelled_; }
    // The transfer went on, but slower than the request's least rate.
    bool slow() const { return slow_; }
    std::optional<std::string> userDescription() const override { return what(); }

    static URLError cancellation();

private:
    bool cancelled_;
    bool slow_;
};

// HTTP and HTTPS over libcurl: redirects are followed (to HTTP and HTTPS only) and server
// certificates checked. Any thread; each request has a connection of its own.
namespace URLSession {

// Sends the request and waits for its whole reply. A stop request ends the transfer with
// URLError::cancellation(). The body is received into `room`'s memory, so a caller that fetches
// one large body after another can hand each one's memory on to the next.
URLReply data(const URLRequest& request, std::stop_token stop = {}, std::string room = {});

// The text when it is an absolute HTTP or HTTPS address, else none.
std::optional<std::string> parsedURL(std::string_view text);
// The host as the address writes it (percent-encoded form), of any scheme; none when the text is
// no address or names no host.
std::optional<std::string> host(std::string_view text);
// The address with one more path component, percent-encoded, after a "/" that is added when the
// path lacks one. The address must be one that parsedURL accepts.
std::string appendingPathComponent(const std::string& url, std::string_view component);

} // namespace URLSession

} // namespace qor
