/*
 * Carries an IMAP session's bytes over one non-blocking TCP socket, in plain text or through
 * OpenSSL. makeLink wraps one shared SocketLink in the link's functions, so they all act on the
 * same connection and state. Nothing touches the network until the first send or receive: both go
 * through ready, which connects if there is no socket and then runs a TLS handshake if one is due.
 * When the socket can't proceed, waitFor polls it beside a timer so that the caller's check keeps
 * running. A failure raised through fail marks the connection for good, and cancel also rules out
 * a reconnect.
 */
#include "imap/IntakeIMAPLink.h"

#include "imap/IntakeIMAPText.h"
#include "platform/SystemLog.h"
#include "platform/TLSLibrary.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qor {

namespace {

using Kind = IntakeNetworkError::Kind;

// Sole owner of a file descriptor, with -1 for none. reset closes the held descriptor before it
// takes the new one, and release gives it up without closing, which is how connect moves a
// finished socket into fd_.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// True for a numeric IPv4 or IPv6 address. The handshake depends on the difference: a name is sent
// as SNI and matched as a host name, an address is matched as an IP address.
bool isAddress(const std::string& host) {
    in6_addr address{};
    return ::inet_pton(AF_INET, host.c_str(), &address) == 1 || ::inet_pton(AF_INET6, host.c_str(), &address) == 1;
}

// The listening sockets of one address family as the kernel's socket diagnostics show them.
struct Listener {
    inet_diag_sockid id;
    uid_t uid;
};

// Asks the kernel over netlink for a dump of the listening TCP sockets of one family. Any failure
// ends the search with what was found so far, possibly nothing; listenerOwner then finds no owner
// and the handshake refuses the server.
std::vector<Listener> listeners(int family) {
    std::vector<Listener> found;
    Fd diag(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (diag.get() < 0) return found;
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    message.request.sdiag_family = static_cast<std::uint8_t>(family);
    message.request.sdiag_protocol = IPPROTO_TCP;
    // The field is a bit mask of states, so state 10 is asked for as bit 10, the value 1024.
    message.request.idiag_states = 1u << 10; // TCP_LISTEN
    if (::send(diag.get(), &message, sizeof message, 0) < 0) return found;
    alignas(nlmsghdr) char buffer[16384];
    // A dump may span several datagrams, each holding several messages, so reading goes on until
    // the kernel marks the end.
    for (;;) {
        const ssize_t size = ::recv(diag.get(), buffer, sizeof buffer, 0);
        if (size <= 0) return found;
        auto length = static_cast<unsigned int>(size);
        for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(header, length);
             header = NLMSG_NEXT(header, length)) {
            if (header->nlmsg_type == NLMSG_DONE || header->nlmsg_type == NLMSG_ERROR) return found;
            const auto* socket = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
            found.push_back({socket->id, socket->idiag_uid});
        }
    }
}

// The user whose socket listens where a connection on this computer arrived: a listener bound
// to the very address before one bound to every address, as the kernel chooses. None when no
// listener of this computer matches.
std::optional<uid_t> listenerOwner(int fd) {
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) return std::nullopt;
    // The server's address as 16 bytes of IPv6 (IPv4 mapped) and its port.
    in6_addr address{};
    std::uint16_t port = 0;
    if (peer.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(peer);
        address.s6_addr[10] = address.s6_addr[11] = 0xFF;
        std::memcpy(&address.s6_addr[12], &v4.sin_addr, 4);
        port = v4.sin_port;
    } else {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(peer);
        address = v6.sin6_addr;
        port = v6.sin6_port;
    }
    const bool mapped = IN6_IS_ADDR_V4MAPPED(&address);
    std::optional<uid_t> exact, wildcard;
    for (const int family : {AF_INET, AF_INET6}) {
        for (const Listener& listener : listeners(family)) {
            // Both ports are in network byte order, so they compare without conversion.
            if (listener.id.idiag_sport != port) continue;
            in6_addr bound{};
            if (family == AF_INET) {
                // An IPv4 listener can't have taken a connection to a genuine IPv6 address such as
                // ::1. The reverse isn't skipped, because an IPv6 socket may accept IPv4
                // connections as mapped addresses.
                if (!mapped) continue;
                bound.s6_addr[10] = bound.s6_addr[11] = 0xFF;
                std::memcpy(&bound.s6_addr[12], listener.id.idiag_src, 4);
            } else {
                std::memcpy(&bound, listener.id.idiag_src, 16);
            }
            const bool any =
                IN6_IS_ADDR_UNSPECIFIED(&bound) || (IN6_IS_ADDR_V4MAPPED(&bound) && bound.s6_addr32[3] == 0);
            if (std::memcmp(&bound, &address, 16) == 0)
                exact = listener.uid;
            else if (any && !wildcard)
                wildcard = listener.uid;
        }
    }
    return exact ? exact : wildcard;
}

// OpenSSL writes to its socket without MSG_NOSIGNAL: while it works, SIGPIPE stays blocked in
// this thread, and one that a gone peer raised is taken before the old mask comes back.
class QuietPipe {
public:
    // Notes whether a SIGPIPE was already pending before blocking it. The destructor then leaves
    // that one in place, since it was not raised by the work done under this object.
    QuietPipe() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
    }
    ~QuietPipe() {
        if (!wasPending_) {
            const timespec none{};
            while (sigtimedwait(&pipe_, nullptr, &none) == SIGPIPE) {}
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    QuietPipe(const QuietPipe&) = delete;
    QuietPipe& operator=(const QuietPipe&) = delete;

private:
    sigset_t pipe_{}, old_{};
    bool wasPending_ = false;
};

// Peeks at the error queue instead of popping it, so endedWithoutNotice and metPlainText can still
// read the same entry. The preset text stands when the queue is empty.
std::string tlsReason() {
    const unsigned long error = ERR_peek_last_error();
    char text[256] = "TLS failure";
    if (error != 0) ERR_error_string_n(error, text, sizeof text);
    return text;
}

// One connection to a mail server, shared by the operations of its link.
class SocketLink {
public:
    // A link with TLS from the first byte starts with a handshake due; a STARTTLS link gets one
    // only through secure.
    SocketLink(std::string host, int port, bool startTLS)
        : host_(std::move(host)), port_(port), tlsPending_(!startTLS) {}

    ~SocketLink() { cancel(); }

    void send(std::string_view bytes, const IntakeIMAPTick& tick) {
        const QuietPipe quiet;
        ready(tick);
        while (!bytes.empty()) {
            // Both paths may take just part of the bytes, so the loop drops what was sent and
            // offers the rest.
            const ssize_t sent =
                ssl_ ? write(bytes, tick) : ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(sent));
                continue;
            }
            // With TLS, a result of 0 means write has already waited for the socket; its failures
            // throw. errno has a meaning here only for the plain send.
            if (ssl_) continue;
            if (errno == EAGAIN || errno == EINTR) {
                waitFor(fd_.get(), POLLOUT, tick);
                continue;
            }
            fail(Kind::broken, std::strerror(errno));
        }
    }

    // Collects whatever can be read without blocking, up to the full room, and waits only while it
    // has nothing at all. An end of stream met after some bytes is not reported at once: those
    // bytes are returned, and the next call meets the end again and returns an empty string.
    std::string receive(const IntakeIMAPTick& tick) {
        const QuietPipe quiet;
        ready(tick);
        // One room for every receive; what is already there goes up without waiting for more.
        room_.resize(IntakeIMAPLink::maxReceiveBytes);
        std::size_t got = 0;
        for (;;) {
            const std::optional<std::size_t> more = readSome(room_.data() + got, room_.size() - got);
            if (more && *more > 0) {
                got += *more;
                if (got == room_.size()) break;
                continue;
            }
            if (got > 0) break;
            if (more) {
                closed_ = true;
                return {};
            }
            waitFor(fd_.get(), waitingFor_, tick);
        }
        return std::string(room_.data(), got);
    }

    // Asks without waiting whether the peer has hung up or the socket has an error; poll returns 0
    // when neither is so. Also false before the first send or receive has connected.
    bool isOpen() const {
        if (fd_.get() < 0 || closed_ || failed_) return false;
        pollfd probe{fd_.get(), POLLRDHUP, 0};
        return ::poll(&probe, 1, 0) == 0;
    }

    // Merely notes that TLS is due. The handshake runs inside the next send or receive, where a
    // tick is at hand for its waits.
    void secure() { tlsPending_ = true; }

    // Frees the TLS state before closing the socket it works on. No TLS close notice is sent. With
    // cancelled_ set, a later send or receive fails in ready instead of connecting anew.
    void cancel() {
        cancelled_ = true;
        ssl_.reset();
        fd_.reset();
    }

private:
    [[noreturn]] void fail(Kind kind, const std::string& detail) {
        failed_ = true;
        throw IntakeNetworkError(kind, detail);
    }

    // Recognises a peer that closed the TCP stream without a TLS close notice, which OpenSSL
    // reports as a protocol error. readSome takes it as the end of the stream, while the handshake
    // takes it as a broken connection.
    static bool endedWithoutNotice(int error) {
        return error == SSL_ERROR_SSL && ERR_GET_REASON(ERR_peek_last_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING;
    }

    // Offers at most 1 MiB at a time, which also keeps the length within the int that SSL_write
    // takes. Returns 0 after waiting, so that send tries the same bytes again. TLS may have to
    // read before it can write, hence the choice of event.
    ssize_t write(std::string_view bytes, const IntakeIMAPTick& tick) {
        const int sent =
            tls_->SSL_write(ssl_.get(), bytes.data(), static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20)));
        if (sent > 0) return sent;
        const int error = tls_->SSL_get_error(ssl_.get(), sent);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
            waitFor(fd_.get(), error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, tick);
            return 0;
        }
        fail(Kind::broken, tlsReason());
    }

    // Bytes read without waiting; none when the socket has nothing yet, 0 at the end of the stream.
    std::optional<std::size_t> readSome(char* into, std::size_t room) {
        if (ssl_) {
            const int got = tls_->SSL_read(ssl_.get(), into, static_cast<int>(room));
            if (got > 0) return static_cast<std::size_t>(got);
            const int error = tls_->SSL_get_error(ssl_.get(), got);
            if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
                waitingFor_ = error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT;
                return std::nullopt;
            }
            if (error == SSL_ERROR_ZERO_RETURN || endedWithoutNotice(error)) return 0;
            fail(Kind::broken, tlsReason());
        }
        const ssize_t got = ::recv(fd_.get(), into, room, 0);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno == EAGAIN || errno == EINTR) {
            waitingFor_ = POLLIN;
            return std::nullopt;
        }
        fail(Kind::broken, std::strerror(errno));
    }

    // Waits until the socket is ready for `events`, calling the tick's check every interval of
    // CLOCK_BOOTTIME in between.
    void waitFor(int fd, short events, const IntakeIMAPTick& tick) {
        if (timer_.get() < 0) timer_.reset(::timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC | TFD_NONBLOCK));
        if (timer_.get() < 0) fail(Kind::reach, "no timer");
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(tick.interval);
        itimerspec every{};
        // The interval is split into whole seconds and the rest: 1.5 s gives 1 and 500,000,000 ns,
        // the default 250 ms gives 0 and 250,000,000 ns.
        every.it_interval.tv_sec = seconds.count();
        every.it_interval.tv_nsec = (tick.interval - seconds).count();
        every.it_value = every.it_interval;
        // Setting the timer also forgets expiries left from an earlier wait.
        ::timerfd_settime(timer_.get(), 0, &every, nullptr);
        for (;;) {
            pollfd waits[2] = {{fd, events, 0}, {timer_.get(), POLLIN, 0}};
            if (::poll(waits, 2, -1) < 0) {
                if (errno == EINTR) continue;
                throw IntakeNetworkError(Kind::reach, std::strerror(errno));
            }
            if (waits[0].revents != 0) return;
            std::uint64_t expiries = 0;
            if (::read(timer_.get(), &expiries, sizeof expiries) > 0 && tick.check) tick.check();
        }
    }

    // Brings the connection to the state that send and receive need. The order matters: a failed
    // link is refused first, then a socket is made if there is none, and only then can TLS start
    // on it. After STARTTLS the socket exists already, so just the handshake runs.
    void ready(const IntakeIMAPTick& tick) {
        if (failed_) throw IntakeNetworkError(Kind::reach, "the connection failed before");
        if (fd_.get() < 0) {
            if (cancelled_) fail(Kind::reach, "cancelled");
            connect(tick);
        }
        if (tlsPending_) {
            tlsPending_ = false;
            handshake(tick);
        }
    }

    // Tries the addresses in the order the resolver gives them and keeps the first that connects.
    // fd_ is set only then, so a wait ended by the tick's check leaves no half-made connection
    // behind. If none connects, the last recorded error is reported, or ECONNREFUSED when none was
    // recorded.
    void connect(const IntakeIMAPTick& tick) {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_ADDRCONFIG;
        addrinfo* found = nullptr;
        const int lookup = ::getaddrinfo(host_.c_str(), std::to_string(port_).c_str(), &hints, &found);
        if (lookup == EAI_NONAME || lookup == EAI_NODATA || lookup == EAI_FAIL || lookup == EAI_AGAIN)
            fail(Kind::name, ::gai_strerror(lookup));
        if (lookup != 0) fail(Kind::reach, ::gai_strerror(lookup));
        std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, &::freeaddrinfo);
        int error = ECONNREFUSED;
        for (const addrinfo* address = found; address; address = address->ai_next) {
            Fd socket(::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                               address->ai_protocol));
            if (socket.get() < 0) continue;
            if (::connect(socket.get(), address->ai_addr, address->ai_addrlen) != 0) {
                if (errno != EINPROGRESS) {
                    error = errno;
                    continue;
                }
                // A non-blocking connect becomes writable when it has finished either way;
                // SO_ERROR then tells success, 0, from failure.
                waitFor(socket.get(), POLLOUT, tick);
                socklen_t size = sizeof error;
                ::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &size);
                if (error != 0) continue;
            }
            const int on = 1;
            ::setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            fd_.reset(socket.release());
            return;
        }
        fail(Kind::reach, std::strerror(error));
    }

    void handshake(const IntakeIMAPTick& tick) {
        // The owner check comes before any TLS byte goes out. No owner found counts as another
        // user, because an empty optional differs from every user id.
        const bool loopback = IntakeIMAPLink::isLoopbackHost(host_);
        if (loopback && listenerOwner(fd_.get()) != ::geteuid())
            fail(Kind::otherUser, "the server on this computer belongs to another user");
        std::string unopened;
        tls_ = tlsLibrary(unopened);
        if (!tls_) {
            // It comes with the crypto library the program links, so only a broken install lacks it.
            SystemLog::write(SystemLog::Level::error, "mail", "imap: " + unopened);
            fail(Kind::reach, unopened);
        }
        context_ = {tls_->SSL_CTX_new(tls_->TLS_client_method()), tls_->SSL_CTX_free};
        if (!context_) fail(Kind::tls, tlsReason());
        tls_->SSL_CTX_set_min_proto_version(context_.get(), TLS1_2_VERSION);
        tls_->SSL_CTX_set_default_verify_paths(context_.get());
        ssl_ = {tls_->SSL_new(context_.get()), tls_->SSL_free};
        // OpenSSL doesn't take ownership of a descriptor set this way; fd_ still closes it.
        tls_->SSL_set_fd(ssl_.get(), fd_.get());
        // A repeated SSL_write must normally pass the same buffer address; this mode lifts that
        // for retries whose bytes have moved.
        tls_->SSL_set_mode(ssl_.get(), SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
        // SNI carries host names only, so a numeric address is left out.
        if (!isAddress(host_)) tls_->SSL_set_tlsext_host_name(ssl_.get(), host_.c_str());
        if (loopback) {
            tls_->SSL_set_verify(ssl_.get(), SSL_VERIFY_NONE, nullptr);
        } else {
            tls_->SSL_set_verify(ssl_.get(), SSL_VERIFY_PEER, nullptr);
            X509_VERIFY_PARAM* parameters = tls_->SSL_get0_param(ssl_.get());
            if (isAddress(host_))
                X509_VERIFY_PARAM_set1_ip_asc(parameters, host_.c_str());
            else
                X509_VERIFY_PARAM_set1_host(parameters, host_.c_str(), 0);
        }
        // The causes below are read from the last entry of this thread's error queue, so an entry
        // left from earlier work would be mistaken for this handshake's.
        ERR_clear_error();
        for (;;) {
            const int result = tls_->SSL_connect(ssl_.get());
            if (result == 1) return;
            const int error = tls_->SSL_get_error(ssl_.get(), result);
            if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
                waitFor(fd_.get(), error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, tick);
                continue;
            }
            if (metPlainText()) fail(Kind::plainText, tlsReason());
            // A server that went away in the middle showed no certificate to speak of.
            if (error == SSL_ERROR_SYSCALL || endedWithoutNotice(error)) fail(Kind::broken, tlsReason());
            fail(Kind::tls, tlsReason());
        }
    }

    // The first bytes of a plain-text greeting read as a record of no TLS version.
    static bool metPlainText() {
        const int reason = ERR_GET_REASON(ERR_peek_last_error());
        return reason == SSL_R_WRONG_VERSION_NUMBER || reason == SSL_R_PACKET_LENGTH_TOO_LONG ||
               reason == SSL_R_RECORD_LENGTH_MISMATCH;
    }

    const std::string host_;
    const int port_;
    Fd fd_;
    const TLSLibrary* tls_ = nullptr;
    std::unique_ptr<SSL_CTX, decltype(TLSLibrary::SSL_CTX_free)> context_{nullptr, nullptr};
    std::unique_ptr<SSL, decltype(TLSLibrary::SSL_free)> ssl_{nullptr, nullptr};
    Fd timer_;
    std::string room_;
    // The event receive has to wait for, set by readSome whenever it returns none. A TLS read may
    // need the socket to be writable.
    short waitingFor_ = POLLIN;
    bool tlsPending_;
    // Set once receive has met the end of the stream. failed_ differs in that ready then refuses
    // further use.
    bool closed_ = false;
    bool failed_ = false;
    bool cancelled_ = false;
};

// Each function holds a share of the socket, so copies of the link use the same connection, and it
// closes when the last of them is gone. secure stays empty on a TLS link, where calling it would
// throw std::bad_function_call.
IntakeIMAPLink makeLink(const IntakeIMAPAccount& account, int port, bool startTLS) {
    auto socket = std::make_shared<SocketLink>(account.host, port, startTLS);
    IntakeIMAPLink link;
    link.send = [socket](std::string_view bytes, const IntakeIMAPTick& tick) { socket->send(bytes, tick); };
    link.receive = [socket](const IntakeIMAPTick& tick) { return socket->receive(tick); };
    link.isOpen = [socket] { return socket->isOpen(); };
    if (startTLS) link.secure = [socket] { socket->secure(); };
    link.cancel = [socket] { socket->cancel(); };
    return link;
}

} // namespace

IntakeIMAPLink IntakeIMAPLink::startTLSLink(const IntakeIMAPAccount& account, int port) {
    return makeLink(account, port, true);
}

IntakeIMAPLink IntakeIMAPLink::tlsLink(const IntakeIMAPAccount& account, int port) {
    return makeLink(account, port, false);
}

// Compares text without any lookup, so another name that resolves to this computer goes through
// normal certificate verification.
bool IntakeIMAPLink::isLoopbackHost(std::string_view host) {
    const std::string lower = IntakeIMAPText::lower(host);
    return lower == "127.0.0.1" || lower == "localhost" || lower == "::1";
}

} // namespace qor
