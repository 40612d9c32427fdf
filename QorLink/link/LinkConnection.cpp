/*
 * Carries bytes over TLS on a non-blocking socket, so that socket waits happen in poll beside a
 * cancel event and, where one is set, a time limit. The factories store an accepted socket or a
 * destination; attemptOpen then connects on the client side and runs the handshake, which creates
 * the TLS session that reads and writes need. OpenSSL reaches the socket through a custom BIO,
 * whose retry flags come back as want-read or want-write and lead to a poll. Cancelling sets a
 * flag, signals the event and shuts the socket down, which the waiting code reports as closed.
 */
#include "QorLink/link/LinkConnection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "QorLink/link/BootClock.h"
#include "QorLink/link/DnsSdResolver.h"
#include "QorLink/link/LinkError.h"
#include "platform/TLSLibrary.h"

namespace qor {

// What the socket BIO reads and writes through, and whether the peer has sent anything yet.
struct LinkSocketBio {
    int fd = -1;
    // Atomic because the thread doing TLS reads sets it while heardFrom may be called from
    // another.
    std::atomic<bool> heard{false};
};

namespace {

constexpr std::size_t maxReceive = 1'048'576;

// A socket BIO that never raises SIGPIPE: a write to a peer that has gone fails as an error.
int bioWrite(BIO* bio, const char* data, int size) {
    BIO_clear_retry_flags(bio);
    const int fd = static_cast<LinkSocketBio*>(BIO_get_data(bio))->fd;
    const ssize_t sent = send(fd, data, static_cast<std::size_t>(size), MSG_NOSIGNAL);
    // The retry flag is what makes SSL_get_error answer want-write instead of a fatal error, so a
    // full send buffer or an interrupted call leads to a wait and another try.
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) BIO_set_retry_write(bio);
    return static_cast<int>(sent);
}

int bioRead(BIO* bio, char* data, int size) {
    BIO_clear_retry_flags(bio);
    auto* state = static_cast<LinkSocketBio*>(BIO_get_data(bio));
    const ssize_t got = recv(state->fd, data, static_cast<std::size_t>(size), 0);
    // Only real bytes count as hearing from the peer; an end of stream (0) returns without a retry
    // flag and so reaches TLS as final.
    if (got > 0) state->heard = true;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) BIO_set_retry_read(bio);
    return static_cast<int>(got);
}

// TLS flushes its BIO during the handshake and takes a failed flush as an error, so flush reports
// success although nothing is buffered here.
long bioControl(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

int bioCreate(BIO* bio) {
    // OpenSSL refuses reads and writes on a BIO that is not marked as initialised.
    BIO_set_init(bio, 1);
    return 1;
}

BIO_METHOD* socketMethod() {
    // Built once, on first use, and shared by all connections; the initialisation of a local
    // static is thread-safe.
    static BIO_METHOD* method = [] {
        BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "link socket");
        BIO_meth_set_write(made, bioWrite);
        BIO_meth_set_read(made, bioRead);
        BIO_meth_set_ctrl(made, bioControl);
        BIO_meth_set_create(made, bioCreate);
        return made;
    }();
    return method;
}

// The existing flags are read and kept, as F_SETFL replaces the whole set.
void setNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// The first queued TLS error as text, or the system's words for errno.
std::string tlsErrorText(int savedErrno) {
    const unsigned long code = ERR_get_error();
    // The rest of the thread's queue is dropped so that it cannot be mistaken for the cause of a
    // later failure.
    ERR_clear_error();
    if (code != 0) {
        char text[256];
        ERR_error_string_n(code, text, sizeof text);
        return text;
    }
    if (savedErrno != 0) return std::strerror(savedErrno);
    return "The peer ended the connection.";
}

std::string addressText(const sockaddr_storage& address, socklen_t length) {
    if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        // A dual-stack socket reports an IPv4 peer as a mapped IPv6 address, whose last four of
        // sixteen bytes, from index 12, are the IPv4 address.
        if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr)) {
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &v6.sin6_addr.s6_addr[12], text, sizeof text);
            return text;
        }
    }
    char host[NI_MAXHOST] = {};
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host, nullptr, 0,
                    NI_NUMERICHOST) != 0) {
        return {};
    }
    return host;
}

} // namespace

// The cancel event exists from construction, so a cancel is remembered even before there is a
// socket.
LinkConnection::LinkConnection(UniqueFd socket, std::shared_ptr<const PinnedTLS::Parameters> tls, bool server)
    : tls_(std::move(tls)), server_(server), socket_(std::move(socket)),
      cancelEvent_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), bio_(std::make_unique<LinkSocketBio>()) {}

std::shared_ptr<LinkConnection> LinkConnection::accepted(UniqueFd socket,
                                                         std::shared_ptr<const PinnedTLS::Parameters> tls) {
    return std::shared_ptr<LinkConnection>(new LinkConnection(std::move(socket), std::move(tls), true));
}

// Only records the destination; nothing is dialled until the connection is opened.
std::shared_ptr<LinkConnection> LinkConnection::toHost(std::string host, std::uint16_t port,
                                                       std::shared_ptr<const PinnedTLS::Parameters> tls) {
    auto connection = std::shared_ptr<LinkConnection>(new LinkConnection(UniqueFd(), std::move(tls), false));
    connection->host_ = std::move(host);
    connection->port_ = port;
    return connection;
}

std::shared_ptr<LinkConnection> LinkConnection::toService(std::string name, std::string type, std::string domain,
                                                          std::shared_ptr<const PinnedTLS::Parameters> tls) {
    auto connection = std::shared_ptr<LinkConnection>(new LinkConnection(UniqueFd(), std::move(tls), false));
    connection->service_ = Service{std::move(name), std::move(type), std::move(domain)};
    return connection;
}

LinkConnection::~LinkConnection() {
    // Freeing the session also frees its BIO. This runs in the destructor body, while the library
    // in tls_ and the socket state in bio_ are still alive.
    if (ssl_ != nullptr) tls_->library->SSL_free(ssl_);
}

// The event wakes a poll that has no socket to watch, such as a DNS-SD lookup, while the shutdown
// ends traffic on the socket itself. The event is never drained, so a cancelled connection stays
// cancelled.
void LinkConnection::cancel() {
    std::lock_guard lock(socketMutex_);
    cancelled_ = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(cancelEvent_.get(), &one, sizeof one);
    if (socket_.valid()) shutdown(socket_.get(), SHUT_RDWR);
}

void LinkConnection::setSocket(UniqueFd socket) {
    std::lock_guard lock(socketMutex_);
    socket_ = std::move(socket);
    // Flag and socket are guarded by the same lock: either cancel sees this socket and shuts it
    // down, or the flag is already set and it is shut down here.
    if (cancelled_) shutdown(socket_.get(), SHUT_RDWR);
}

void LinkConnection::failure(std::string_view what) {
    // A cancel makes socket and TLS calls fail with errors of their own, so the flag is checked
    // first and the caller gets closed rather than a network error.
    if (cancelled_) throw LinkError(LinkError::Kind::closed);
    throw LinkNetworkError(std::string(what));
}

void LinkConnection::open(double timeout) {
    try {
        attemptOpen(timeout);
    } catch (...) {
        cancel();
        throw;
    }
}

void LinkConnection::attemptOpen(double timeout) {
    if (cancelled_) throw LinkError(LinkError::Kind::closed);
    // One timer spans name resolution through DNS-SD, connecting and the handshake, so time spent
    // in one step is taken from the next.
    const UniqueFd timer = bootTimer(timeout);
    if (!server_) connectSocket(timer.get());
    handshake(timer.get());
}

void LinkConnection::connectSocket(int timerFd) {
    // The service is looked up on every attempt, and the result replaces host_, which remoteHost
    // then returns.
    if (service_) {
        const auto resolved =
            resolveDnsSd(service_->name, service_->type, service_->domain, timerFd, cancelEvent_.get());
        host_ = resolved.host;
        port_ = resolved.port;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port_);
    if (const int status = getaddrinfo(host_.c_str(), service.c_str(), &hints, &found); status != 0) {
        failure(gai_strerror(status));
    }
    const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(found, freeaddrinfo);
    // This limit is shared by all addresses rather than restarted for each: if the first uses
    // eight tenths of it before being refused, the next has two tenths left.
    const UniqueFd tcpTimer = bootTimer(tls_->tcpTimeout);
    std::string lastError = "No address for the host.";
    for (const addrinfo* address = found; address != nullptr; address = address->ai_next) {
        UniqueFd socket(::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!socket) continue;
        // The number is taken before the move empties the local owner; the descriptor itself lives
        // on in socket_, where cancel can reach it.
        const int fd = socket.get();
        setSocket(std::move(socket));
        if (::connect(fd, address->ai_addr, address->ai_addrlen) == 0) return;
        // In progress is the normal answer of a non-blocking connect; other errors rule out this
        // address and the next one is tried.
        if (errno != EINPROGRESS) {
            lastError = std::strerror(errno);
            continue;
        }
        pollfd fds[4] = {
            {fd, POLLOUT, 0}, {timerFd, POLLIN, 0}, {cancelEvent_.get(), POLLIN, 0}, {tcpTimer.get(), POLLIN, 0}};
        while (poll(fds, 4, -1) < 0 && errno == EINTR) {}
        // Several descriptors can be ready at once, so the order decides: cancel, then the overall
        // limit, then the TCP limit, and only then the result of the connect.
        if (fds[2].revents != 0) throw LinkError(LinkError::Kind::closed);
        if (fds[1].revents != 0) throw LinkError(LinkError::Kind::timeout);
        if (fds[3].revents != 0) failure("The connection timed out.");
        // A socket becomes writable when the connect has failed too; SO_ERROR tells which it was,
        // with 0 meaning connected.
        int error = 0;
        socklen_t length = sizeof error;
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
        if (error == 0) return;
        lastError = std::strerror(error);
    }
    failure(lastError);
}

void LinkConnection::handshake(int timerFd) {
    int fd = -1;
    {
        std::lock_guard lock(socketMutex_);
        fd = socket_.get();
    }
    if (fd < 0) failure("No connection.");
    const int noDelay = 1;
    // Small writes go out at once instead of waiting for earlier data to be acknowledged.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    // Non-blocking from here on: every wait is a poll that a cancel or a limit can end.
    setNonBlocking(fd);
    if (ssl_ == nullptr) {
        ssl_ = tls_->library->SSL_new(tls_->context.get());
        BIO* bio = ssl_ ? BIO_new(socketMethod()) : nullptr;
        if (bio == nullptr) failure("The TLS session couldn't be made.");
        bio_->fd = fd;
        BIO_set_data(bio, bio_.get());
        // The session takes over the BIO, here used for both directions, but the BIO only points
        // at the LinkSocketBio, which bio_ keeps owning.
        tls_->library->SSL_set_bio(ssl_, bio, bio);
        if (server_) {
            tls_->library->SSL_set_accept_state(ssl_);
        } else {
            tls_->library->SSL_set_connect_state(ssl_);
        }
    }
    for (;;) {
        // SSL_get_error also looks at the thread's error queue, so an old entry would turn a plain
        // want-read into a failure. The same holds before each read and write.
        ERR_clear_error();
        const int result = tls_->library->SSL_do_handshake(ssl_);
        if (result == 1) break;
        // Saved at once, as later calls may overwrite errno.
        const int savedErrno = errno;
        const int error = tls_->library->SSL_get_error(ssl_, result);
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) failure(tlsErrorText(savedErrno));
        pollfd fds[3] = {{fd, static_cast<short>(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0},
                         {timerFd, POLLIN, 0},
                         {cancelEvent_.get(), POLLIN, 0}};
        while (poll(fds, 3, -1) < 0 && errno == EINTR) {}
        if (fds[2].revents != 0) throw LinkError(LinkError::Kind::closed);
        // When the socket is ready as well, the handshake gets another step before the limit is
        // applied.
        if (fds[1].revents != 0 && fds[0].revents == 0) throw LinkError(LinkError::Kind::timeout);
    }
}

bool LinkConnection::heardFrom() const { return bio_->heard; }

// Also returns when poll reports an error or hang-up on the socket; the repeated TLS call then
// finds out the reason.
void LinkConnection::await(int error, double limit) {
    const short events = error == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN;
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
    for (;;) {
        int wait = -1;
        if (limit > 0) {
            // Worked out anew after an interrupted poll, so signals do not extend the limit.
            // Rounding up matters: 0.4 ms left becomes 1 ms, where rounding down would give 0 and
            // time out early.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            wait = static_cast<int>(std::max<std::int64_t>(left.count(), 0));
        }
        pollfd fds[2] = {{bio_->fd, events, 0}, {cancelEvent_.get(), POLLIN, 0}};
        const int ready = poll(fds, 2, wait);
        if (ready < 0 && errno == EINTR) continue;
        if (fds[1].revents != 0 || cancelled_) throw LinkError(LinkError::Kind::closed);
        if (ready == 0) throw LinkError(LinkError::Kind::timeout);
        return;
    }
}

void LinkConnection::write(const std::uint8_t* data, std::size_t size) {
    if (ssl_ == nullptr) failure("The connection is not open.");
    while (size > 0) {
        ERR_clear_error();
        std::size_t written = 0;
        if (tls_->library->SSL_write_ex(ssl_, data, size, &written) != 1) {
            const int savedErrno = errno;
            const int error = tls_->library->SSL_get_error(ssl_, 0);
            // A write may also need to read, as TLS can have protocol messages to handle first.
            // The retry passes the same data and size, which OpenSSL requires of a repeated write.
            if (error == SSL_ERROR_WANT_WRITE || error == SSL_ERROR_WANT_READ) {
                await(error, writeLimit_);
                continue;
            }
            if (error == SSL_ERROR_ZERO_RETURN) throw LinkError(LinkError::Kind::closed);
            failure(tlsErrorText(savedErrno));
        }
        data += written;
        size -= written;
    }
}

// Returns as soon as some bytes are there, so the result may be less than max. The read limit
// applies to each wait, not to the whole message.
std::size_t LinkConnection::receiveInto(std::uint8_t* into, std::size_t max) {
    if (ssl_ == nullptr) failure("The connection is not open.");
    for (;;) {
        ERR_clear_error();
        std::size_t got = 0;
        if (tls_->library->SSL_read_ex(ssl_, into, max, &got) == 1) {
            if (got == 0) throw LinkError(LinkError::Kind::closed);
            return got;
        }
        const int savedErrno = errno;
        const int error = tls_->library->SSL_get_error(ssl_, 0);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
            await(error, readLimit_);
            continue;
        }
        // The peer's orderly TLS close and a local cancel both become closed; what is left is a
        // network failure.
        if (error == SSL_ERROR_ZERO_RETURN || cancelled_) throw LinkError(LinkError::Kind::closed);
        failure(tlsErrorText(savedErrno));
    }
}

Bytes LinkConnection::chunk(std::size_t max) {
    // The buffer is capped at 1 MiB however much the caller asks for, then cut to what arrived.
    Bytes bytes(std::min(max, maxReceive));
    bytes.resize(receiveInto(bytes.data(), bytes.size()));
    return bytes;
}

// The size is reserved, not filled: the bytes grow a piece of at most 1 MiB at a time, each piece
// received whole (a receive gives one TLS record) before the next is made.
Bytes LinkConnection::readExactly(std::size_t count) {
    Bytes bytes;
    bytes.reserve(count);
    while (bytes.size() < count) {
        const std::size_t held = bytes.size();
        // For a count of 2.5 MiB the pieces are 1, 1 and 0.5 MiB; a count of 0 returns empty
        // without touching the connection.
        const std::size_t piece = std::min(count - held, maxReceive);
        bytes.resize(held + piece);
        for (std::size_t filled = 0; filled < piece;) {
            filled += receiveInto(bytes.data() + held + filled, piece - filled);
        }
    }
    return bytes;
}

std::string LinkConnection::remoteHost() const {
    // A client answers with the host it dials, which is empty for a service not yet resolved. A
    // server asks the socket, and gives an empty text if that fails.
    if (!server_) return host_;
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    std::lock_guard lock(socketMutex_);
    if (getpeername(socket_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) return {};
    return addressText(address, length);
}

} // namespace qor
