#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "QorLink/link/PinnedTLS.h"
#include "services/JsonCoding.h"
#include "services/UniqueFd.h"

typedef struct ssl_st SSL;

namespace qor {

// One TLS connection over a TCP socket. Opening runs the handshake within a time limit; a cancel
// from any thread shuts the socket down, so a pending open, read or write fails. One reader and
// one writer at a time, taking turns; each may be given a limit for how long it waits.
class LinkConnection {
public:
    // An accepted socket: the TLS server side.
    static std::shared_ptr<LinkConnection> accepted(UniqueFd socket, std::shared_ptr<const PinnedTLS::Parameters> tls);
    // A host (an address literal or a name) and port to dial: the TLS client side.
    static std::shared_ptr<LinkConnection> toHost(std::string host, std::uint16_t port,
                                                  std::shared_ptr<const PinnedTLS::Parameters> tls);
    // A DNS-SD service instance, resolved when the connection opens.
    static std::shared_ptr<LinkConnection> toService(std::string name, std::string type, std::string domain,
                                                     std::shared_ptr<const PinnedTLS::Parameters> tls);
    ~LinkConnection();
    LinkConnection(const LinkConnection&) = delete;
    LinkConnection& operator=(const LinkConnection&) = delete;

    // Connects when dialling, then runs the handshake. Throws LinkError::timeout when the limit
    // passes first, LinkError::closed when cancelled, LinkNetworkError when the peer or the
    // handshake fails. Leaves the connection as it is on failure.
    void attemptOpen(double timeout);
    // attemptOpen, cancelling the connection when it fails.
    void open(double timeout);
    void cancel();
    bool cancelled() const { return cancelled_.load(); }

    // How long one receive, or one write, may wait for the peer before it fails with
    // LinkError::timeout; 0 waits as long as it takes. Set between operations.
    void setReadLimit(double seconds) { readLimit_ = seconds; }
    void setWriteLimit(double seconds) { writeLimit_ = seconds; }

    void write(const std::uint8_t* data, std::size_t size);
    // One receive of 1 to max bytes; LinkError::closed when the peer has finished.
    Bytes chunk(std::size_t max);
    // The bytes are kept as they arrive: a count the peer announced costs nothing it has not sent.
    Bytes readExactly(std::size_t count);

    // Whether any byte has come from the peer, the handshake's included. Any thread.
    bool heardFrom() const;

    // The peer's address without the port; an IPv4-mapped address is its IPv4 text.
    std::string remoteHost() const;
    SSL* ssl() const { return ssl_; }

private:
    LinkConnection(UniqueFd socket, std::shared_ptr<const PinnedTLS::Parameters> tls, bool server);
    void connectSocket(int timerFd);
    void handshake(int timerFd);
    [[noreturn]] void failure(std::string_view what);
    std::size_t receiveInto(std::uint8_t* into, std::size_t max);
    // Waits for the socket to be ready for the events TLS asked for, within the limit.
    void await(int error, double limit);
    void setSocket(UniqueFd socket);

    std::shared_ptr<const PinnedTLS::Parameters> tls_;
    bool server_;
    std::string host_;
    std::uint16_t port_ = 0;
    struct Service {
        std::string name, type, domain;
    };
    std::optional<Service> service_;
    mutable std::mutex socketMutex_;
    UniqueFd socket_;
    UniqueFd cancelEvent_;
    SSL* ssl_ = nullptr;
    std::unique_ptr<struct LinkSocketBio> bio_;
    std::atomic<bool> cancelled_{false};
    double readLimit_ = 0;
    double writeLimit_ = 0;
};

} // namespace qor
