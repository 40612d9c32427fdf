// The phone link's figures, each against a reference measured in the same run:
// - TLS 1.3 handshakes per second with client certificates: the link against openssl s_server
//   and s_time doing the same mutual handshake;
// - CPU of the listener while one host floods it after ten failed handshakes (the eleventh and
//   later connections are closed before any TLS work), against the CPU of failed handshakes;
// - 200 MiB sent over loopback as one request body, against openssl s_server and s_client
//   moving the same bytes over TLS 1.3.
// Run by hand: bench_link [MiB]

#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "bench/link/TlsPipe.h"

#include "QorLink/LinkClient/LinkSession.h"
#include "QorLink/link/LinkConnection.h"
#include "QorLink/link/LinkError.h"
#include "QorLink/link/LinkServer.h"
#include "QorLink/link/PinnedTLS.h"
#include "QorLink/link/tests/LinkServerTestSupport.h"

using namespace qor;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// User and system CPU seconds of a process.
double cpuOf(pid_t pid) {
    // Linux gives a process's CPU use as counters in this one line of text. A process that has
    // gone leaves nothing to read, so the callers take their last figure before the child is
    // killed and reaped.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    // The program name stands in parentheses and may itself hold spaces or a ')', so fields are
    // counted from the last ')'. Skipping it and the space after it lands on the third field, the
    // state.
    const auto close = text.rfind(')');
    std::istringstream fields(text.substr(close + 2));
    std::string skip;
    // Eleven fields, the 3rd to the 13th, are passed over; the next two are the user and system
    // time. They come in clock ticks: with 100 ticks a second, 30 and 20 give 0.5 s.
    for (int i = 0; i < 11; ++i) fields >> skip;
    double user = 0, system = 0;
    fields >> user >> system;
    return (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void writePem(const std::string& folder, const test::TestPeer& peer, const std::string& name) {
    FILE* cert = fopen((folder + "/" + name + ".crt").c_str(), "w");
    PEM_write_X509(cert, peer.certificate.get());
    fclose(cert);
    FILE* key = fopen((folder + "/" + name + ".key").c_str(), "w");
    PEM_write_PrivateKey(key, peer.key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    fclose(key);
}

// Port 0 in the zeroed address has the kernel choose an unused loopback port, and getsockname
// reads the choice back. The socket is closed before returning so that openssl can bind the same
// number.
std::uint16_t freePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// Starts a shell command and returns at once with its process id; the caller must kill it and wait
// for it.
pid_t spawn(const std::string& command) {
    const pid_t pid = fork();
    if (pid == 0) {
        // With exec the shell turns into the command itself, so the returned id is that of openssl
        // and a SIGTERM sent to it doesn't stop at the shell.
        execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), nullptr);
        // Reached only if the shell couldn't be started. _exit leaves without flushing the output
        // buffers copied from the parent, which would print their text twice.
        _exit(127);
    }
    return pid;
}

// A spawned server needs a moment before it listens, so this tries a plain TCP connection up to
// 200 times with 20 ms between tries, about 4 s of sleeping, and then returns either way.
void waitForPort(std::uint16_t port) {
    for (int i = 0; i < 200; ++i) {
        test::RawTlsClient probe;
        if (probe.connectTcp(port)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Opens a connection as the given phone, accepting the server by its pin alone. The lambda keeps
// its own copy of the pin because it goes into the TLS parameters and may be called after this
// function's arguments are gone.
std::shared_ptr<LinkConnection> dialPhone(std::uint16_t port, const LinkIdentity& phone, const std::string& pin) {
    auto tls = PinnedTLS::parameters(phone.secIdentity(), false, [pin](const auto& peer) { return peer == pin; });
    auto connection = LinkConnection::toHost("127.0.0.1", port, std::move(tls));
    connection->open(10);
    return connection;
}

void handshakes(const std::string& folder) {
    test::RunningServer running;
    const LinkIdentity phone = LinkIdentity::make(LinkKey::generate(), "Phone", std::chrono::system_clock::now(), 3650);
    // The phone's pin is paired before the first dial, since the server is to accept its
    // certificate in all the timed handshakes.
    running.service->pairPin(phone.pin());
    const int count = 400;
    const auto started = Clock::now();
    // One connection after another, each opened and then cancelled, so the rate is that of a
    // single client in sequence and includes connecting.
    for (int i = 0; i < count; ++i) dialPhone(running.port, phone, running.identity.pin())->cancel();
    const double link = count / seconds(started);

    const auto server = test::TestPeer::make(-3600, 86'400, "Quorrel");
    const auto client = test::TestPeer::make();
    writePem(folder, server, "server");
    writePem(folder, client, "client");
    const std::uint16_t port = freePort();
    // The capital -Verify makes s_server demand a client certificate, which keeps the reference
    // handshake mutual like the link's.
    const pid_t reference =
        spawn("openssl s_server -quiet -tls1_3 -Verify 1 -no_ticket -accept " + std::to_string(port) + " -cert " +
              folder + "/server.crt -key " + folder + "/server.key >/dev/null 2>&1");
    waitForPort(port);
    const std::string timed = test::run("openssl s_time -new -time 5 -connect 127.0.0.1:" + std::to_string(port) +
                                        " -cert " + folder + "/client.crt -key " + folder + "/client.key");
    kill(reference, SIGTERM);
    // Reaps the server, so no zombie is left while the later measurements run.
    waitpid(reference, nullptr, 0);
    double openssl = 0;
    // The count is the number that begins the line with the first " connections in ", and the time
    // is the number just before " real seconds" further on. A count of 1500 and "in 6 real
    // seconds" give 250 per second. If the text isn't found, the rate stays 0 and the ratio prints
    // as 0.00.
    if (const auto at = timed.find(" connections in "); at != std::string::npos) {
        const auto start = timed.rfind('\n', at) + 1;
        const double connections = std::stod(timed.substr(start, at - start));
        const auto realAt = timed.find(" real seconds", at);
        const auto secondsAt = timed.rfind(' ', realAt - 1) + 1;
        const double elapsed = std::stod(timed.substr(secondsAt, realAt - secondsAt));
        openssl = connections / elapsed;
    }
    std::printf("handshakes per second (mutual TLS 1.3, P-256): link %.0f, openssl s_server/s_time %.0f, ratio %.2f\n",
                link, openssl, openssl > 0 ? link / openssl : 0.0);
}

// The listener runs in a forked child so that its CPU can be read apart from that of the
// connecting side, which stays in this process. The child sends its port through a pipe, and that
// also tells the parent that the server exists.
void flood() {
    int ready[2];
    if (pipe(ready) != 0) return;
    const pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        test::RunningServer running;
        [[maybe_unused]] const auto written = write(ready[1], &running.port, sizeof running.port);
        // Keeps the server object alive until the parent's SIGTERM ends the child.
        pause();
        _exit(0);
    }
    // With the parent's copy of the write end closed, a child that dies early ends the read below
    // instead of leaving it blocked.
    close(ready[1]);
    std::uint16_t port = 0;
    [[maybe_unused]] const auto got = read(ready[0], &port, sizeof port);
    const test::TestPeer stranger = test::TestPeer::make();

    const double before = cpuOf(child);
    // These ten have two uses and must come first: they give the cost of a failed handshake, and
    // they bring this host to the count after which the listener closes its connections early.
    for (int i = 0; i < 10; ++i) {
        test::RawTlsClient client;
        client.open(port, {&stranger, TLS1_3_VERSION, "127.0.0.1", 50});
    }
    const double perHandshake = (cpuOf(child) - before) / 10;

    const int connections = 5000;
    const double floodBefore = cpuOf(child);
    const auto started = Clock::now();
    for (int i = 0; i < connections; ++i) {
        test::RawTlsClient client;
        client.connectTcp(port);
    }
    const double elapsed = seconds(started);
    // CPU per connection, not time: 5,000 connections at 20 us each are 0.1 s of CPU, which over
    // 0.5 s elapsed prints as 20% of one core.
    const double perConnection = (cpuOf(child) - floodBefore) / connections;
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    std::printf("flood from one host: %d connections in %.2f s, listener CPU %.1f us each (%.1f%% of one core); "
                "a failed handshake costs %.0f us: ratio %.3f\n",
                connections, elapsed, perConnection * 1e6, 100 * perConnection * connections / elapsed,
                perHandshake * 1e6, perHandshake > 0 ? perConnection / perHandshake : 0.0);
}

void throughput(const std::string& folder, std::size_t mebibytes) {
    const std::size_t size = mebibytes << 20;
    Bytes body(size);
    // Fills the body with a repeatable, varied pattern. The product is shifted before the cast
    // keeps its low eight bits: byte 0 is 0 and byte 1 is 187.
    for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
    test::RunningServer running;
    const LinkIdentity phone = LinkIdentity::make(LinkKey::generate(), "Phone", std::chrono::system_clock::now(), 3650);
    running.service->pairPin(phone.pin());
    LinkSession session(LinkRoute::Kind::home, dialPhone(running.port, phone, running.identity.pin()), 60);
    const LinkRequest send{LinkRequest::Send{*LinkUUID::parse("a0b1c2d3-e4f5-4617-8899-aabbccddeeff"), 1, {}}};
    const auto started = Clock::now();
    session.send(send, body);
    const double link = seconds(started);
    rusage usage{};
    // The peak covers the whole life of the process and never falls, so it is read straight after
    // the send, before the reference transfer can add to it. Linux reports it in KiB, hence the
    // division by 1024 when printing.
    getrusage(RUSAGE_SELF, &usage);

    const std::string file = folder + "/payload";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(body.data()), static_cast<long>(size));
    body = {};
    // Uses the server certificate and key that handshakes() wrote, so that function must have run
    // first with the same folder.
    const bench::TlsPipe openssl = bench::opensslPipe(folder + "/server.crt", folder + "/server.key", file, size);
    std::printf("%zu MiB over loopback: link %.2f s (%.0f MiB/s, peak RSS %ld MiB with the body held twice), "
                "openssl s_server/s_client %.2f s (%.0f MiB/s, %zu bytes arrived): ratio %.2f\n",
                mebibytes, link, mebibytes / link, usage.ru_maxrss / 1024, openssl.seconds, mebibytes / openssl.seconds,
                openssl.received, openssl.seconds / link);
}

} // namespace

int main(int argc, char** argv) {
    // A write to a connection the other side has closed then fails with an error instead of ending
    // the benchmark. Forked children and the programs they start inherit this setting.
    signal(SIGPIPE, SIG_IGN);
    const std::size_t mebibytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
    const std::string folder = test::temporaryFolder();
    handshakes(folder);
    flood();
    throughput(folder, mebibytes);
    std::system(("rm -rf " + folder).c_str());
}
