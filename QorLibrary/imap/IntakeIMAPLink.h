#pragma once

// The transport of one IMAP session: a TCP socket to the mail server with TLS from the first
// byte, or plain text upgraded in place after STARTTLS. Host names are verified against the
// system's trust store. A server on this computer's loopback is trusted whatever certificate it
// shows, but only when the kernel says its socket belongs to this user: on a shared computer
// anyone could listen first on a bridge's port.
//
// Every wait of a link wakes on a CLOCK_BOOTTIME timer (which keeps counting while the computer
// sleeps) and calls the caller's check, which may end the wait by throwing.

#include "imap/IntakeIMAPAccount.h"

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qor {

// A failure of the transport, by the kinds the session turns into sentences.
class IntakeNetworkError : public std::runtime_error {
public:
    // plainText: the TLS handshake met a server that speaks plain text first. otherUser: the
    // server on this computer's loopback belongs to another user; nothing was sent to it.
    // broken: the connection failed once it was made, so whatever was sent may have arrived.
    enum class Kind { plainText, tls, otherUser, name, reach, broken };
    IntakeNetworkError(Kind failure, const std::string& detail) : std::runtime_error(detail), kind(failure) {}
    Kind kind;
};

struct IntakeIMAPTick {
    std::chrono::nanoseconds interval{std::chrono::milliseconds(250)};
    std::function<void()> check;
};

struct IntakeIMAPLink {
    // Hands the bytes over, waiting as long as the socket takes them slowly.
    std::function<void(std::string_view bytes, const IntakeIMAPTick& tick)> send;
    // At least one and at most 1,048,576 bytes; empty at the end of the stream.
    std::function<std::string(const IntakeIMAPTick& tick)> receive;
    std::function<bool()> isOpen;
    // Present on the STARTTLS link only: the next send or receive starts TLS on the same socket.
    std::function<void()> secure;
    std::function<void()> cancel;

    static constexpr std::size_t maxReceiveBytes = 1'048'576;

    static IntakeIMAPLink startTLSLink(const IntakeIMAPAccount& account, int port);
    static IntakeIMAPLink tlsLink(const IntakeIMAPAccount& account, int port);

    // "127.0.0.1", "localhost" or "::1" in any letter case, nothing else.
    static bool isLoopbackHost(std::string_view host);
};

} // namespace qor
