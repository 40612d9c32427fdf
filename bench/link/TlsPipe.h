#pragma once

// The reference for moving bytes over loopback TLS 1.3: openssl s_client reading a file and
// openssl s_server writing what it receives, timed from the client's start until the server has
// written the last byte. Neither side is left to decide when the transfer is over: s_client told
// to stop at its input's end quits before its last records are out, so both are stopped here once
// every byte has arrived.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <tests/support/LoopbackPort.h>

namespace qor::bench {

struct TlsPipe {
    double seconds = 0;
    std::size_t received = 0;
    double serverMiB = 0;
    double clientMiB = 0;
};

// Whether something listens on the port, as the kernel's socket table says: a probe connection
// would be the one connection that `-naccept 1` lets in.
inline bool listening(int port) {
    char wanted[8];
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            // 0A is LISTEN.
            if (local.ends_with(wanted) && state == "0A") return true;
        }
    }
    return false;
}

// Runs `openssl` with the arguments, its standard input and output on the descriptors given.
inline pid_t runOpenssl(const std::vector<std::string>& arguments, int input, int output) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    dup2(input, STDIN_FILENO);
    dup2(output, STDOUT_FILENO);
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, STDERR_FILENO);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>("openssl"));
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execvp("openssl", argv.data());
    _exit(127);
}

inline TlsPipe opensslPipe(const std::string& certificate, const std::string& key, const std::string& file,
                           std::size_t bytes) {
    TlsPipe measured;
    const int port = qor::testing::freeLoopbackPort();
    int input[2], output[2];
    if (pipe(input) != 0 || pipe(output) != 0) return measured;
    // The server's input stays open, so that it never takes an end of input for the end.
    const pid_t server = runOpenssl({"s_server", "-quiet", "-tls1_3", "-naccept", "1", "-accept", std::to_string(port),
                                     "-cert", certificate, "-key", key},
                                    input[0], output[1]);
    close(input[0]);
    close(output[1]);
    for (int i = 0; i < 500 && !listening(port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const int source = open(file.c_str(), O_RDONLY);
    const int discard = open("/dev/null", O_WRONLY);
    const auto started = std::chrono::steady_clock::now();
    const pid_t client =
        runOpenssl({"s_client", "-quiet", "-tls1_3", "-connect", "127.0.0.1:" + std::to_string(port)}, source, discard);
    close(source);
    close(discard);
    std::vector<char> buffer(1 << 20);
    for (ssize_t got; measured.received < bytes && (got = read(output[0], buffer.data(), buffer.size())) > 0;)
        measured.received += static_cast<std::size_t>(got);
    measured.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    rusage usage{};
    kill(client, SIGTERM);
    wait4(client, nullptr, 0, &usage);
    measured.clientMiB = usage.ru_maxrss / 1024.0;
    kill(server, SIGTERM);
    wait4(server, nullptr, 0, &usage);
    measured.serverMiB = usage.ru_maxrss / 1024.0;
    close(input[1]);
    close(output[0]);
    return measured;
}

} // namespace qor::bench
