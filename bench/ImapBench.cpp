// Reading a mailbox of 1,000 e-mails of one megabyte each from dovecot on 127.0.0.1 as a check
// does (20 batches of 50, each through its own TLS session, sign-in and logout), against curl
// fetching the same 1,000 messages over IMAPS on one connection in the same run. Medians of
// three runs of each, with the ratio.

#include "BenchMedian.h"
#include "ImapTestServers.h"
#include "imap/IntakeIMAPConnection.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using qor::testing::DovecotServer;

constexpr int messages = 1000;
constexpr std::size_t messageBytes = 1'048'576;
constexpr int runs = 3;

double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The client as a mailbox check uses it; the bytes it took.
std::size_t readWithTheClient(const DovecotServer& server) {
    const qor::IntakeIMAPAccount account{"127.0.0.1", server.tlsPort(), "anna", DovecotServer::password, "INBOX"};
    std::size_t bytes = 0;
    std::int64_t after = 0;
    for (bool more = true; more;) {
        auto connection = qor::IntakeIMAPConnection::connect(account);
        connection->login(account);
        const qor::IntakeIMAPFetched fetched =
            connection->fetch(connection->examine(account), after, std::nullopt, std::nullopt);
        connection->logout();
        for (const auto& message : fetched.messages) bytes += message.data.size();
        after = fetched.lastUID(std::ssize(fetched.messages), true);
        more = fetched.more;
    }
    return bytes;
}

// curl fetching every message by UID over one IMAPS connection; the bytes it wrote.
std::size_t readWithCurl(const DovecotServer& server, const std::string& ca, const std::string& out) {
    const std::string command = "curl -s --cacert '" + ca + "' -u 'anna:" + DovecotServer::password +
                                "' 'imaps://127.0.0.2:" + std::to_string(server.tlsPort()) + "/INBOX;UID=[1-" +
                                std::to_string(messages) + "]' -o '" + out + "/m#1.eml'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("curl failed");
    std::size_t bytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(out)) bytes += entry.file_size();
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    return bytes;
}

} // namespace

int main() {
    qor::testing::TestCA ca;
    DovecotServer server(ca);
    std::printf("writing %d messages of %zu bytes...\n", messages, messageBytes);
    for (int i = 1; i <= messages; ++i) server.deliver(DovecotServer::message(i, messageBytes));
    server.own();
    const std::string out = (ca.folder / "curl").string();
    std::filesystem::create_directories(out);

    // One read of each first, so that dovecot's indexes and the page cache are warm for both.
    const std::size_t clientBytes = readWithTheClient(server);
    const std::size_t curlBytes = readWithCurl(server, (ca.folder / "ca.pem").string(), out);
    std::vector<double> client, curl;
    for (int run = 0; run < runs; ++run) {
        auto start = Clock::now();
        readWithTheClient(server);
        client.push_back(seconds(start));
        start = Clock::now();
        readWithCurl(server, (ca.folder / "ca.pem").string(), out);
        curl.push_back(seconds(start));
    }
    const double mb = static_cast<double>(clientBytes) / 1'048'576.0;
    std::printf("client: %zu bytes in %.2f s (%.0f MB/s), 20 sessions\n", clientBytes, median(client),
                mb / median(client));
    std::printf("curl:   %zu bytes in %.2f s (%.0f MB/s), one session\n", curlBytes, median(curl),
                static_cast<double>(curlBytes) / 1'048'576.0 / median(curl));
    std::printf("ratio client / curl: %.2f\n", median(client) / median(curl));
    return 0;
}
