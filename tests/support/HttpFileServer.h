/*
 * Answers GET and HEAD requests from files held in memory and spoils the replies as the test asks.
 * The constructor binds a port and starts an accepting thread, which gives each client a thread
 * running serve(). That reads one request, records it, takes the file and the faults under the
 * mutex, and sends the reply without holding it. So a test can change files and faults at any
 * time, and a reply already under way keeps what it took. The destructor stops the accepting first
 * and then waits for the connections.
 */
#pragma once

// Files served over HTTP/1.1 on 127.0.0.1 by a small server of the test's own, for the faults a
// real server never makes on request: ignoring Range, leaving out the length, cutting replies
// short. Each connection gets a thread and one reply, then is closed. Files are named by the last
// path component of the request. Header-only; the test's own threads and sockets, nothing else.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace qor::testing {

class HttpFileServer {
public:
    struct Faults {
        bool ignoreRange = false; // every GET gets 200 and the whole file
        bool omitLength = false;  // no Content-Length: the body ends where the connection does
        // Counted down in the server's own copy, by GET requests only; setFaults starts the count
        // anew.
        int cutReplies = 0;       // this many GET replies stop after cutAfter body bytes
        std::size_t cutAfter = 0;
        std::optional<std::uint64_t> headLength{}; // the length HEAD replies claim
        std::chrono::milliseconds trickle{0};      // GET bodies go a byte at a time, this far apart
    };
    struct Request {
        std::string method;
        std::string name;
        std::string range; // the Range header's value, or empty
    };

    HttpFileServer() {
        // The port is left at 0, so the system picks a free one and getsockname reads it back.
        // Servers in parallel tests do not collide.
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(listener_, 64) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            throw std::runtime_error("the test server could not listen");
        }
        port_ = ntohs(address.sin_port);
        // Started last, when the listener and the port are set, as both are read later without the
        // mutex.
        acceptor_ = std::thread([this] { acceptAll(); });
    }

    ~HttpFileServer() {
        ::shutdown(listener_, SHUT_RDWR);
        // The shutdown makes the waiting accept fail, which ends the thread. The listener is
        // closed only after the join, so its number cannot be reused while accept still uses it.
        acceptor_.join();
        ::close(listener_);
        std::vector<std::thread> connections;
        {
            // The threads are taken out under the mutex but joined without it: serve() locks it
            // too, and joining while holding it would deadlock. The joins wait for each reply to
            // end, so a client must have sent its request or hung up by then.
            std::lock_guard lock(mutex_);
            connections.swap(connections_);
        }
        for (auto& connection : connections) connection.join();
    }

    HttpFileServer(const HttpFileServer&) = delete;
    HttpFileServer& operator=(const HttpFileServer&) = delete;

    void put(const std::string& name, std::shared_ptr<const std::string> bytes) {
        std::lock_guard lock(mutex_);
        // Replaces a file of the same name; a reply under way still holds the old bytes. A null
        // pointer is answered like a missing file, with 404.
        files_[name] = std::move(bytes);
    }
    void setFaults(const Faults& faults) {
        std::lock_guard lock(mutex_);
        faults_ = faults;
    }
    std::vector<Request> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    // The folder address, ending in "/".
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/models/"; }

private:
    void acceptAll() {
        for (;;) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            // Any failure of accept ends the loop, and this is how the destructor stops it.
            if (client < 0) return;
            std::lock_guard lock(mutex_);
            // Finished threads stay in the list until the destructor joins them.
            connections_.emplace_back([this, client] {
                serve(client);
                ::close(client);
            });
        }
    }

    static bool sendAll(int client, const char* data, std::size_t size) {
        while (size > 0) {
            // MSG_NOSIGNAL turns a client that hung up into an error here, where SIGPIPE would end
            // the whole test program. A send may take only part of the data, hence the loop.
            const ssize_t sent = ::send(client, data, size, MSG_NOSIGNAL);
            if (sent <= 0) return false;
            data += sent;
            size -= static_cast<std::size_t>(sent);
        }
        return true;
    }

    static std::string header(const std::string& head, const std::string& name) {
        // The name must match in case, with one space after the colon. The 4 covers the line break
        // before the name and the ": " after it: for "Range", the value starts 9 characters after
        // the match.
        const auto at = head.find("\r\n" + name + ": ");
        if (at == std::string::npos) return {};
        const auto start = at + name.size() + 4;
        return head.substr(start, head.find("\r\n", start) - start);
    }

    void serve(int client) {
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            // A client that closes before the blank line gets no reply and is not recorded.
            if (got <= 0) return;
            head.append(buffer, static_cast<std::size_t>(got));
        }
        Request request;
        request.method = head.substr(0, head.find(' '));
        // For "GET /models/a.bin HTTP/1.1" the path starts at 4 and the name is "a.bin".
        const auto pathStart = head.find(' ') + 1;
        const std::string path = head.substr(pathStart, head.find(' ', pathStart) - pathStart);
        request.name = path.substr(path.rfind('/') + 1);
        request.range = header(head, "Range");
        std::shared_ptr<const std::string> file;
        Faults faults;
        bool cut = false;
        {
            std::lock_guard lock(mutex_);
            // Recorded before the file is looked for, so requests answered with 404 are listed
            // too.
            requests_.push_back(request);
            if (const auto found = files_.find(request.name); found != files_.end()) file = found->second;
            faults = faults_;
            if (request.method == "GET" && faults_.cutReplies > 0) {
                // Decided under the mutex, so with cutReplies at 1 and two GETs at once exactly
                // one is cut. A GET for a missing file uses up a cut as well.
                --faults_.cutReplies;
                cut = true;
            }
        }
        if (!file) {
            const std::string reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            sendAll(client, reply.data(), reply.size());
            return;
        }
        std::uint64_t first = 0;
        // Wraps around for an empty file; the length below checks for that case and becomes 0.
        std::uint64_t last = file->size() - 1;
        std::string status = "200 OK";
        std::string extra;
        if (request.method == "GET" && !request.range.empty() && !faults.ignoreRange) {
            // Both ends are required: "bytes=5-" gets 416, as does a start at or past the end of
            // the file.
            if (std::sscanf(request.range.c_str(), "bytes=%lu-%lu", &first, &last) != 2 || first >= file->size()) {
                const std::string reply =
                    "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                sendAll(client, reply.data(), reply.size());
                return;
            }
            // An end past the file is drawn in: "bytes=4-99" of 10 bytes becomes 4-9/10, with a
            // length of 6.
            last = std::min<std::uint64_t>(last, file->size() - 1);
            status = "206 Partial Content";
            extra = "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                    std::to_string(file->size()) + "\r\n";
        }
        const std::uint64_t length = file->empty() ? 0 : last - first + 1;
        std::string reply = "HTTP/1.1 " + status + "\r\nConnection: close\r\n" + extra;
        const std::uint64_t claimed = request.method == "HEAD" ? faults.headLength.value_or(length) : length;
        if (!faults.omitLength) reply += "Content-Length: " + std::to_string(claimed) + "\r\n";
        reply += "\r\n";
        if (!sendAll(client, reply.data(), reply.size()) || request.method != "GET") return;
        // The header has already claimed the full length, so a cut reply shows the client fewer
        // bytes than promised. With omitLength it just looks like a shorter file.
        const std::uint64_t body = cut ? std::min<std::uint64_t>(faults.cutAfter, length) : length;
        if (faults.trickle.count() == 0) {
            sendAll(client, file->data() + first, body);
            return;
        }
        for (std::uint64_t i = 0; i < body; ++i) {
            // Stops at the first failed send, so a client that gives up does not keep the thread
            // for the rest of the body.
            if (!sendAll(client, file->data() + first + i, 1)) return;
            std::this_thread::sleep_for(faults.trickle);
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::thread acceptor_;
    // Guards the connections, files, faults and requests; mutable so that requests() can lock it
    // while const.
    mutable std::mutex mutex_;
    std::vector<std::thread> connections_;
    std::map<std::string, std::shared_ptr<const std::string>> files_;
    Faults faults_;
    std::vector<Request> requests_;
};

} // namespace qor::testing
