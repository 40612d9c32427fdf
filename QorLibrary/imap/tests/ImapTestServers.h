#pragma once

// Mail servers for the IMAP client's tests, all on loopback with a CA of the test's own (which
// the client trusts through SSL_CERT_FILE): dovecot run in the foreground with its own
// configuration, folders and log, and a scripted TLS or plain-text server that plays one
// conversation. Needs the Debian package dovecot-imapd (scripts/setup installs it).

#include <tests/support/LoopbackPort.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace qor::testing {

namespace fs = std::filesystem;

inline void runShell(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

inline std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A folder of the test's own with a CA and one server certificate it signed, for "localhost"
// and 127.0.0.2 (never 127.0.0.1: a name the client checks).
class TestCA {
public:
    TestCA() {
        std::string pattern = (fs::temp_directory_path() / "qor-imap-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("no folder for the IMAP tests");
        folder = pattern;
        fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
        const std::string in = "cd '" + folder.string() + "' && ";
        runShell(in + "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 "
                      "-subj /CN=QuorrelTestCA >/dev/null 2>&1");
        runShell(in + "openssl req -newkey rsa:2048 -nodes -keyout key.pem -out server.csr -subj /CN=localhost "
                      ">/dev/null 2>&1");
        runShell(in + "printf 'subjectAltName=DNS:localhost,IP:127.0.0.2\\n' > ext.cnf && openssl x509 -req -in "
                      "server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out cert.pem -days 2 -extfile ext.cnf "
                      ">/dev/null 2>&1");
        ::setenv("SSL_CERT_FILE", (folder / "ca.pem").c_str(), 1);
    }
    ~TestCA() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    TestCA(const TestCA&) = delete;
    TestCA& operator=(const TestCA&) = delete;

    fs::path cert() const { return folder / "cert.pem"; }
    fs::path key() const { return folder / "key.pem"; }

    fs::path folder;
};

// Reads one greeting line from a plain port; empty when nothing answers.
inline std::string plainGreeting(int port) {
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopbackAddress(port);
    std::string line;
    if (::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        pollfd wait{probe, POLLIN, 0};
        char buffer[512];
        while (line.find("\r\n") == std::string::npos && ::poll(&wait, 1, 2000) > 0) {
            const ssize_t got = ::recv(probe, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            line.append(buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(probe);
    return line;
}

// dovecot with one user, "anna", whose password is in `password`; a plain port (STARTTLS) and an
// implicit-TLS port on 127.0.0.1 and 127.0.0.2. Mail lives in Maildir folders the test fills.
class DovecotServer {
public:
    inline static const std::string password = "Pa55 w\xc3\xb6rd \"quoted\" \\";

    explicit DovecotServer(const TestCA& ca) : folder_(ca.folder / "dovecot") {
        fs::create_directories(folder_ / "run");
        fs::create_directories(maildir());
        for (const char* sub : {"cur", "new", "tmp"}) fs::create_directories(maildir() / sub);
        std::ofstream(folder_ / "passwd") << "anna:{PLAIN}" << password << "::::::\n";
        // As root, mail is kept as nobody: dovecot gives no mail access to root.
        const bool root = ::geteuid() == 0;
        const passwd* me = ::getpwuid(::geteuid());
        mailUID_ = root ? 65534 : ::geteuid();
        mailGID_ = root ? 65534 : ::getegid();
        for (int attempt = 0; attempt < 5 && pid_ <= 0; ++attempt) start(ca, root ? "" : me->pw_name);
        if (pid_ <= 0) throw std::runtime_error("dovecot did not start; is dovecot-imapd installed? " + log());
    }

    ~DovecotServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    DovecotServer(const DovecotServer&) = delete;
    DovecotServer& operator=(const DovecotServer&) = delete;

    int plainPort() const { return plainPort_; }
    int tlsPort() const { return tlsPort_; }

    fs::path maildir(const std::string& folder = "") const {
        return folder_ / "home" / "anna" / "Maildir" / (folder.empty() ? "" : "." + folder);
    }

    // A folder by its name on disk (modified UTF-7, "." between levels), empty or with messages.
    void addFolder(const std::string& encoded) {
        for (const char* sub : {"cur", "new", "tmp"}) fs::create_directories(maildir(encoded) / sub);
        own();
    }

    // One message file in a folder's "new", as a mail client's delivery would leave it.
    void deliver(const std::string& message, const std::string& folder = "") {
        const fs::path path = maildir(folder) / "new" / (std::to_string(1'700'000'000 + delivered_++) + ".M1P1.test");
        std::ofstream(path, std::ios::binary) << message;
    }

    // Files that changed hands must be the mail user's before dovecot reads them.
    void own() const {
        if (::geteuid() == 0)
            runShell("chown -R " + std::to_string(mailUID_) + ":" + std::to_string(mailGID_) + " '" +
                     (folder_ / "home").string() + "'");
    }

    // A new UIDVALIDITY for INBOX: its UID list and indexes go, and the next access renumbers.
    void renumberInbox(std::uint32_t validity) {
        for (const auto& entry : fs::directory_iterator(maildir()))
            if (entry.path().filename().string().starts_with("dovecot")) fs::remove_all(entry.path());
        std::ofstream(maildir() / "dovecot-uidlist") << "3 V" << validity << " N1\n";
        own();
    }

    std::string log() const { return readAll(folder_ / "dovecot.log"); }

    static std::string message(int number, std::size_t bodyBytes = 200) {
        std::string body;
        while (body.size() < bodyBytes)
            body += "Line " + std::to_string(body.size()) + " of message " + std::to_string(number) +
                    ", Gr\xc3\xbc\xc3\x9f"
                    "e.\r\n";
        return "From: Sender <sender@example.com>\r\nTo: anna@example.com\r\nSubject: Message " +
               std::to_string(number) + "\r\nMessage-ID: <m" + std::to_string(number) +
               "@example.com>\r\nDate: Mon, 4 Mar 2024 10:00:00 +0000\r\nContent-Type: text/plain; "
               "charset=utf-8\r\n\r\n" +
               body;
    }

private:
    void start(const TestCA& ca, const std::string& user) {
        plainPort_ = freeLoopbackPort();
        tlsPort_ = freeLoopbackPort();
        const std::string f = folder_.string();
        std::ofstream conf(folder_ / "dovecot.conf");
        conf << "base_dir = " << f << "/run\nstate_dir = " << f << "/run\nlog_path = " << f << "/dovecot.log\n"
             << "protocols = imap\nlisten = 127.0.0.1, 127.0.0.2\nssl = yes\n"
             << "ssl_cert = <" << ca.cert().string() << "\nssl_key = <" << ca.key().string() << "\n"
             << "auth_failure_delay = 0\nauth_mechanisms = plain login\nauth_verbose = yes\n"
             << "disable_plaintext_auth = yes\nlogin_trusted_networks =\nfirst_valid_uid = 1\n"
             << "mail_location = maildir:~/Maildir\n"
             << (user.empty() ? "" : "default_internal_user = " + user + "\ndefault_login_user = " + user + "\n")
             << "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN " << f << "/passwd\n}\n"
             << "userdb {\n  driver = static\n  args = uid=" << mailUID_ << " gid=" << mailGID_ << " home=" << f
             << "/home/%u\n}\n"
             << "service imap-login {\n  chroot =\n  inet_listener imap {\n    port = " << plainPort_
             << "\n  }\n  inet_listener imaps {\n    port = " << tlsPort_ << "\n    ssl = yes\n  }\n}\n"
             << "service anvil {\n  chroot =\n}\n";
        conf.close();
        own();
        std::vector<std::string> arguments{"/usr/sbin/dovecot", "-F", "-c", f + "/dovecot.conf"};
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < deadline) {
            if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
            // Until its sign-in process answers, dovecot greets without its capabilities.
            if (plainGreeting(plainPort_).find("[CAPABILITY") != std::string::npos) {
                pid_ = pid;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }

    fs::path folder_;
    int plainPort_ = 0;
    int tlsPort_ = 0;
    pid_t pid_ = 0;
    uid_t mailUID_ = 0;
    gid_t mailGID_ = 0;
    int delivered_ = 0;
};

// A client that went away while its script waited for a command: no failure of the script.
struct ClientGone : std::runtime_error {
    ClientGone() : std::runtime_error("the client went away") {}
};

// One accepted connection of a scripted server, plain or TLS.
class ScriptedPeer {
public:
    ScriptedPeer(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}

    void send(const std::string& bytes) {
        if (ssl_) {
            SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size()));
            return;
        }
        ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }

    // The next line the client sent (without CR LF), or none when it closed or stayed silent.
    std::optional<std::string> line(int waitMilliseconds = 10000) {
        for (;;) {
            const std::size_t end = buffer_.find("\r\n");
            if (end != std::string::npos) {
                std::string result = buffer_.substr(0, end);
                buffer_.erase(0, end + 2);
                return result;
            }
            if (!(ssl_ && SSL_pending(ssl_) > 0)) {
                pollfd wait{fd_, POLLIN, 0};
                if (::poll(&wait, 1, waitMilliseconds) <= 0) return std::nullopt;
            }
            char bytes[65536];
            const int got =
                ssl_ ? SSL_read(ssl_, bytes, sizeof bytes) : static_cast<int>(::recv(fd_, bytes, sizeof bytes, 0));
            if (got <= 0) return std::nullopt;
            buffer_.append(bytes, static_cast<std::size_t>(got));
        }
    }

    // The next `count` bytes the client sent, or fewer when it closed or stayed silent.
    std::string bytes(std::size_t count) {
        while (buffer_.size() < count) {
            pollfd wait{fd_, POLLIN, 0};
            if (::poll(&wait, 1, 10000) <= 0) break;
            char chunk[65536];
            const int got =
                ssl_ ? SSL_read(ssl_, chunk, sizeof chunk) : static_cast<int>(::recv(fd_, chunk, sizeof chunk, 0));
            if (got <= 0) break;
            buffer_.append(chunk, static_cast<std::size_t>(got));
        }
        std::string result = buffer_.substr(0, count);
        buffer_.erase(0, result.size());
        return result;
    }

    // The tag of the client's next command, after checking the command's words.
    std::string expect(const std::string& words) {
        const std::optional<std::string> got = line();
        if (!got) throw ClientGone();
        const std::size_t space = got->find(' ');
        if (got->substr(space + 1) != words) throw std::runtime_error("got " + *got + "; expected " + words);
        return got->substr(0, space);
    }

    // Switches this connection to TLS as the server side.
    void startTLS(SSL_CTX* context) {
        ssl_ = SSL_new(context);
        SSL_set_fd(ssl_, fd_);
        SSL_accept(ssl_);
    }

    int fd() const { return fd_; }
    SSL* ssl() const { return ssl_; }

private:
    int fd_;
    SSL* ssl_;
    std::string buffer_;
};

// A server on 127.0.0.1 that plays `script` with each connection, in a thread of its own or, with
// `asUser`, in a child process running as that user. TLS from the first byte unless `plain`.
class ScriptedServer {
public:
    using Script = std::function<void(ScriptedPeer&)>;

    ScriptedServer(const TestCA& ca, Script script, bool plain = false, std::optional<uid_t> asUser = std::nullopt)
        : script_(std::move(script)), plain_(plain) {
        // A client that gives up closes its end while the script still writes.
        ::signal(SIGPIPE, SIG_IGN);
        context_ = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_chain_file(context_, ca.cert().c_str());
        SSL_CTX_use_PrivateKey_file(context_, ca.key().c_str(), SSL_FILETYPE_PEM);
        port_ = freeLoopbackPort();
        if (asUser) {
            child_ = ::fork();
            if (child_ == 0) {
                if (*asUser != ::geteuid() && (::setgid(*asUser) != 0 || ::setuid(*asUser) != 0)) ::_exit(2);
                listen();
                serve();
                ::_exit(0);
            }
            waitForListener();
            return;
        }
        listen();
        thread_ = std::thread([this] { serve(); });
    }

    ~ScriptedServer() {
        stopping_ = true;
        if (child_ > 0) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
        }
        if (thread_.joinable()) thread_.join();
        if (listener_ >= 0) ::close(listener_);
        SSL_CTX_free(context_);
    }

    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    int port() const { return port_; }
    SSL_CTX* context() const { return context_; }

    // What the script wrote down, e.g. the commands it saw.
    std::vector<std::string> notes() {
        std::lock_guard lock(lock_);
        return notes_;
    }
    void note(const std::string& text) {
        std::lock_guard lock(lock_);
        notes_.push_back(text);
    }

private:
    void listen() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address = loopbackAddress(port_);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 8) != 0)
            throw std::runtime_error("the scripted server could not listen");
    }

    // The child binds the port number chosen before the fork.
    void waitForListener() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            if (loopbackAnswers(port_)) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        throw std::runtime_error("the scripted server's child did not listen");
    }

    void serve() {
        while (!stopping_) {
            pollfd wait{listener_, POLLIN, 0};
            if (::poll(&wait, 1, 100) <= 0) continue;
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            SSL* ssl = nullptr;
            if (!plain_) {
                ssl = SSL_new(context_);
                SSL_set_fd(ssl, fd);
                if (SSL_accept(ssl) != 1) {
                    SSL_free(ssl);
                    ::close(fd);
                    continue;
                }
            }
            ScriptedPeer peer(fd, ssl);
            try {
                script_(peer);
            } catch (const ClientGone&) {
                // The implicit-TLS attempt on a plain server, for one, ends so.
            } catch (const std::exception& error) {
                note(std::string("script failed: ") + error.what());
            }
            if (peer.ssl()) {
                SSL_shutdown(peer.ssl());
                SSL_free(peer.ssl());
            }
            ::close(fd);
        }
    }

    Script script_;
    bool plain_;
    SSL_CTX* context_ = nullptr;
    int listener_ = -1;
    int port_ = 0;
    pid_t child_ = 0;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::mutex lock_;
    std::vector<std::string> notes_;
};

} // namespace qor::testing
