#pragma once

// The outside services of the custody tests, all on 127.0.0.1: an HTTP server that answers by
// route, test certificate authorities whose time-stamping signer answers with `openssl ts -reply`,
// and the world the test settings point at (two authorities, two calendars, two explorers).

#include "custody/CustodySettings.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qor::testing {

struct HttpExchange {
    std::string method;
    std::string path;
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
};

struct HttpAnswer {
    int status = 200;
    std::string body;
    bool hangUp = false; // close the connection without a reply
};

class RouteServer {
public:
    using Handler = std::function<HttpAnswer(const HttpExchange&)>;
    explicit RouteServer(Handler handler);
    ~RouteServer();
    RouteServer(const RouteServer&) = delete;
    RouteServer& operator=(const RouteServer&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<HttpExchange> exchanges() const;
    void clearExchanges();

private:
    void acceptAll();
    void serve(int connection);

    Handler handler_;
    int listener_ = -1;
    int port_ = 0;
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::vector<std::thread> connections_;
    std::vector<HttpExchange> exchanges_;
};

// A root and a time-stamping signer under it, made with the openssl command in a folder of its own.
class TestAuthority {
public:
    TestAuthority(const std::filesystem::path& folder, const std::string& name);
    const std::string& rootPEM() const { return rootPEM_; }
    std::filesystem::path rootFile() const { return folder_ / "root.pem"; }
    // The DER reply to a DER query; an expired signer's certificate ended in 2021.
    std::string reply(const std::string& query, bool expiredSigner = false) const;
    // A query made by openssl itself, for a digest in hexadecimal.
    std::string query(const std::string& digestHex) const;

private:
    std::filesystem::path folder_;
    std::string rootPEM_;
};

// Everything the test settings point at; made on first use and kept for the test binary's life.
struct CustodyWorld {
    std::filesystem::path folder;
    std::unique_ptr<TestAuthority> qualified;
    std::unique_ptr<TestAuthority> free;
    std::unique_ptr<RouteServer> server;
    CustodySettings settings;

    std::mutex mutex;
    // Replaces the answer of any route while set; it receives the exchange.
    RouteServer::Handler override;
    // Calendar answers to "/timestamp/<hex>" by commitment hex, per calendar index.
    std::map<std::string, std::string> completed[2];
    // Explorer answers: "/block-height/N" → hash text, "/block/H/header" → header hex, per explorer.
    std::map<std::string, std::string> explorer[2];

    void reset();
};

CustodyWorld& custodyWorld();

// Runs a command through the shell; throws with its output when it fails.
std::string run(const std::string& command);

} // namespace qor::testing
