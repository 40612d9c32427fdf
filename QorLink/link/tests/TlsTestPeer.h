#pragma once

// A phone for tests written straight on OpenSSL: its own key and certificate made with OpenSSL's
// X509 calls, and a TLS client that writes and reads raw bytes, so that nothing of the link's own
// framing, identity or TLS code stands on both sides of a test.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <array>
#include <chrono>
#include <functional>
#include <thread>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qor::test {

using RawBytes = std::vector<std::uint8_t>;

// A folder of this test program's own, removed when the program ends.
inline std::string temporaryFolder() {
    struct Folder {
        std::string path;
        Folder() {
            std::string pattern = (std::filesystem::temp_directory_path() / "qor-link-XXXXXX").string();
            const char* made = mkdtemp(pattern.data());
            path = made ? made : "";
        }
        ~Folder() {
            std::error_code ignored;
            if (!path.empty()) std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder;
    return folder.path;
}

// The standard output of a shell command.
inline std::string run(const std::string& command) {
    std::string output;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[4096];
    for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
    pclose(pipe);
    return output;
}

inline std::string pinOf(EVP_PKEY* key) {
    unsigned char* encoded = nullptr;
    const std::size_t length = EVP_PKEY_get1_encoded_public_key(key, &encoded);
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(encoded, length, digest);
    OPENSSL_free(encoded);
    std::string hex;
    char two[3];
    for (unsigned char byte : digest) {
        std::snprintf(two, sizeof two, "%02x", byte);
        hex += two;
    }
    return hex;
}

struct TestPeer {
    std::shared_ptr<EVP_PKEY> key;
    std::shared_ptr<X509> certificate;
    std::string pin;

    // A self-signed P-256 certificate valid from validFrom to validTo seconds from now.
    static TestPeer make(long validFrom = -3600, long validTo = 86'400, const char* name = "Test Phone") {
        TestPeer peer;
        peer.key.reset(EVP_EC_gen("P-256"), EVP_PKEY_free);
        peer.certificate.reset(X509_new(), X509_free);
        X509* x = peer.certificate.get();
        X509_set_version(x, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(x), 4242);
        X509_gmtime_adj(X509_getm_notBefore(x), validFrom);
        X509_gmtime_adj(X509_getm_notAfter(x), validTo);
        X509_NAME* subject = X509_get_subject_name(x);
        X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(name), -1, -1,
                                   0);
        X509_set_issuer_name(x, subject);
        X509_set_pubkey(x, peer.key.get());
        X509_sign(x, peer.key.get(), EVP_sha256());
        peer.pin = pinOf(peer.key.get());
        return peer;
    }
};

struct ClientOptions {
    const TestPeer* peer = nullptr;
    int maxVersion = TLS1_3_VERSION;
    const char* host = "127.0.0.1";
    // How long to wait for the server's verdict on our certificate after the handshake.
    int settleMilliseconds = 200;
};

class RawTlsClient {
public:
    // OpenSSL's own socket writes raise SIGPIPE on a peer that has gone; the test sees an error.
    RawTlsClient() { signal(SIGPIPE, SIG_IGN); }
    RawTlsClient(const RawTlsClient&) = delete;
    RawTlsClient& operator=(const RawTlsClient&) = delete;
    ~RawTlsClient() {
        if (ssl_) SSL_free(ssl_);
        if (context_) SSL_CTX_free(context_);
        if (fd_ >= 0) close(fd_);
    }

    // Whether TCP connected, from `source` when one is given (an IPv4 address: any of 127.0.0.0/8
    // stands for a host of its own on the loopback); the handshake is separate.
    bool connectTcp(std::uint16_t port, const char* host = "127.0.0.1", const char* source = nullptr) {
        const bool v6 = std::string_view(host).find(':') != std::string_view::npos;
        fd_ = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_storage address{};
        socklen_t length = 0;
        if (v6) {
            auto& a = reinterpret_cast<sockaddr_in6&>(address);
            a.sin6_family = AF_INET6;
            a.sin6_port = htons(port);
            inet_pton(AF_INET6, host, &a.sin6_addr);
            length = sizeof a;
        } else {
            auto& a = reinterpret_cast<sockaddr_in&>(address);
            a.sin_family = AF_INET;
            a.sin_port = htons(port);
            inet_pton(AF_INET, host, &a.sin_addr);
            length = sizeof a;
        }
        timeval limit{10, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        const int yes = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        if (source) {
            sockaddr_in from{};
            from.sin_family = AF_INET;
            inet_pton(AF_INET, source, &from.sin_addr);
            if (::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) return false;
        }
        return ::connect(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0;
    }

    // Whether the TLS handshake completed and the server did not close right after it (a refused
    // client certificate is only seen by a TLS 1.3 client on its first read).
    bool handshake(const ClientOptions& options) {
        context_ = SSL_CTX_new(TLS_client_method());
        SSL_CTX_set_max_proto_version(context_, options.maxVersion);
        SSL_CTX_set_verify(context_, SSL_VERIFY_NONE, nullptr);
        if (options.peer) {
            SSL_CTX_use_certificate(context_, options.peer->certificate.get());
            SSL_CTX_use_PrivateKey(context_, options.peer->key.get());
        }
        ssl_ = SSL_new(context_);
        SSL_set_fd(ssl_, fd_);
        if (SSL_connect(ssl_) != 1) return false;
        // The server's verdict on our certificate arrives after our Finished: wait briefly for
        // an alert or a close before calling the connection open.
        pollfd waiting{fd_, POLLIN, 0};
        if (poll(&waiting, 1, options.settleMilliseconds) == 1) {
            char probe;
            const int peeked = SSL_peek(ssl_, &probe, 1);
            if (peeked <= 0) return false;
        }
        return true;
    }

    bool open(std::uint16_t port, const ClientOptions& options) {
        return connectTcp(port, options.host) && handshake(options);
    }

    bool write(const RawBytes& bytes) {
        return bytes.empty() || SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size())) > 0;
    }
    bool write(const std::string& text) { return write(RawBytes(text.begin(), text.end())); }

    // Exactly count bytes, or none when the server closes first.
    std::optional<RawBytes> read(std::size_t count) {
        RawBytes bytes(count);
        std::size_t held = 0;
        while (held < count) {
            const int got = SSL_read(ssl_, bytes.data() + held, static_cast<int>(count - held));
            if (got <= 0) return std::nullopt;
            held += static_cast<std::size_t>(got);
        }
        return bytes;
    }

    // One reply frame read by hand: the JSON text and the body length.
    struct Frame {
        RawBytes header;
        std::string json;
        std::uint64_t bodyLength = 0;
    };
    std::optional<Frame> readFrame() {
        auto header = read(12);
        if (!header) return std::nullopt;
        Frame frame;
        frame.header = *header;
        std::uint64_t json = 0;
        for (int i = 0; i < 4; ++i) json = json << 8 | (*header)[i];
        for (int i = 4; i < 12; ++i) frame.bodyLength = frame.bodyLength << 8 | (*header)[i];
        auto text = read(json);
        if (!text) return std::nullopt;
        frame.json.assign(text->begin(), text->end());
        if (frame.bodyLength > 0 && !read(frame.bodyLength)) return std::nullopt;
        return frame;
    }

    // Whether the server ends the connection (within the socket's ten-second limit).
    bool closedByServer() {
        char byte;
        return SSL_read(ssl_, &byte, 1) <= 0;
    }

    // Whether the TCP connection was closed before any TLS byte came back.
    bool closedWithoutTls() {
        char byte;
        const ssize_t got = recv(fd_, &byte, 1, 0);
        return got == 0 || (got < 0 && errno == ECONNRESET);
    }

    int fd() const { return fd_; }
    SSL* ssl() const { return ssl_; }

private:
    int fd_ = -1;
    SSL_CTX* context_ = nullptr;
    SSL* ssl_ = nullptr;
};

// A computer for tests written straight on OpenSSL: accepts one TLS 1.3 connection on 127.0.0.1
// and hands it to a script that reads and writes raw bytes.
class RawTlsServer {
public:
    using Script = std::function<void(SSL* ssl)>;

    explicit RawTlsServer(Script script) : peer(TestPeer::make(-3600, 86'400, "Quorrel")) {
        signal(SIGPIPE, SIG_IGN);
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener_, 4);
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        thread_ = std::thread([this, script = std::move(script)] {
            const int fd = accept(listener_, nullptr, nullptr);
            if (fd < 0) return;
            SSL_CTX* context = SSL_CTX_new(TLS_server_method());
            SSL_CTX_set_min_proto_version(context, TLS1_3_VERSION);
            SSL_CTX_use_certificate(context, peer.certificate.get());
            SSL_CTX_use_PrivateKey(context, peer.key.get());
            SSL_CTX_set_verify(context, SSL_VERIFY_PEER, [](int, X509_STORE_CTX*) { return 1; });
            SSL* ssl = SSL_new(context);
            SSL_set_fd(ssl, fd);
            if (SSL_accept(ssl) == 1) script(ssl);
            SSL_shutdown(ssl);
            SSL_free(ssl);
            SSL_CTX_free(context);
            close(fd);
        });
    }
    ~RawTlsServer() {
        shutdown(listener_, SHUT_RDWR);
        thread_.join();
        close(listener_);
    }

    // Reads one request frame by hand; its JSON, or empty when the phone closed.
    static std::string readRequest(SSL* ssl) {
        unsigned char header[12];
        if (!readAll(ssl, header, 12)) return {};
        std::uint64_t json = 0, body = 0;
        for (int i = 0; i < 4; ++i) json = json << 8 | header[i];
        for (int i = 4; i < 12; ++i) body = body << 8 | header[i];
        std::string text(json, '\0');
        if (!readAll(ssl, reinterpret_cast<unsigned char*>(text.data()), json)) return {};
        std::vector<unsigned char> skipped(body);
        if (!readAll(ssl, skipped.data(), body)) return {};
        return text;
    }
    static bool write(SSL* ssl, const RawBytes& bytes) {
        return bytes.empty() || SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size())) > 0;
    }

    TestPeer peer;
    std::uint16_t port = 0;

private:
    static bool readAll(SSL* ssl, unsigned char* into, std::size_t count) {
        for (std::size_t held = 0; held < count;) {
            const int got = SSL_read(ssl, into + held, static_cast<int>(std::min<std::size_t>(count - held, 1 << 20)));
            if (got <= 0) return false;
            held += static_cast<std::size_t>(got);
        }
        return true;
    }

    int listener_ = -1;
    std::thread thread_;
};

// An address as 16 bytes (IPv4 in its IPv6-mapped form) and a port.
inline std::pair<std::array<std::uint8_t, 16>, std::uint16_t> endpointOf(const sockaddr_storage& address) {
    std::array<std::uint8_t, 16> bytes{};
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        bytes[10] = bytes[11] = 0xFF;
        std::memcpy(&bytes[12], &v4.sin_addr, 4);
        return {bytes, ntohs(v4.sin_port)};
    }
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    std::memcpy(bytes.data(), &v6.sin6_addr, 16);
    return {bytes, ntohs(v6.sin6_port)};
}

// The listener's end of a client's connection, when a listener in this same process holds it.
inline std::optional<int> listenerEnd(int clientFd) {
    sockaddr_storage mine{}, theirs{};
    socklen_t length = sizeof mine;
    if (getsockname(clientFd, reinterpret_cast<sockaddr*>(&mine), &length) != 0) return std::nullopt;
    length = sizeof theirs;
    if (getpeername(clientFd, reinterpret_cast<sockaddr*>(&theirs), &length) != 0) return std::nullopt;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ignored)) {
        const int fd = std::atoi(entry.path().filename().c_str());
        sockaddr_storage local{}, remote{};
        socklen_t size = sizeof local;
        if (fd == clientFd || getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0) continue;
        size = sizeof remote;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &size) != 0) continue;
        if (endpointOf(local) == endpointOf(theirs) && endpointOf(remote) == endpointOf(mine)) return fd;
    }
    return std::nullopt;
}

// Whether the listener has taken every byte the client wrote: none is left unacknowledged on the
// way, and none unread at the listener's end.
inline bool takenByListener(int clientFd) {
    int unsent = 0;
    if (ioctl(clientFd, SIOCOUTQ, &unsent) != 0 || unsent != 0) return false;
    const auto end = listenerEnd(clientFd);
    int unread = 0;
    return end && ioctl(*end, SIOCINQ, &unread) == 0 && unread == 0;
}

// Whether the listener has ended its side of the connection: its end shut down or closed.
inline bool endedByListener(int clientFd) {
    const auto end = listenerEnd(clientFd);
    if (!end) return true;
    tcp_info info{};
    socklen_t size = sizeof info;
    return getsockopt(*end, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 && info.tcpi_state != TCP_ESTABLISHED;
}

// The peak of this process's resident memory in KiB since the last reset, as the kernel counts it.
inline long peakResidentKiB() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
    }
    std::fclose(status);
    return kib;
}

// How many times the memory bounds of a test stretch under the address sanitizer, whose redzones,
// shadow and quarantine come on top of what the code itself holds.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr long sanitizedMemory = 4;
#else
inline constexpr long sanitizedMemory = 1;
#endif

// Starts the peak over from the memory resident now.
inline void resetPeakResident() {
    FILE* refs = std::fopen("/proc/self/clear_refs", "w");
    if (refs == nullptr) return;
    std::fputs("5", refs);
    std::fclose(refs);
}

// A frame written by hand: the header's two lengths, the JSON, a body.
inline RawBytes frame(const std::string& json, std::uint64_t bodyLength = 0, std::uint64_t jsonLength = ~0ull) {
    const std::uint64_t j = jsonLength == ~0ull ? json.size() : jsonLength;
    RawBytes bytes = {static_cast<std::uint8_t>(j >> 24), static_cast<std::uint8_t>(j >> 16),
                      static_cast<std::uint8_t>(j >> 8), static_cast<std::uint8_t>(j)};
    for (int shift = 56; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(bodyLength >> shift));
    bytes.insert(bytes.end(), json.begin(), json.end());
    return bytes;
}

// A send request whose header announces `announced` body bytes, with the first `sent` of them.
inline RawBytes startedSend(std::uint64_t announced, std::size_t sent) {
    RawBytes bytes =
        frame(R"({"send":{"id":"a0b1c2d3-e4f5-4617-8899-aabbccddeeff","pages":1,"scannedAt":3}})", announced);
    bytes.resize(bytes.size() + sent, 0x5A);
    return bytes;
}

} // namespace qor::test
