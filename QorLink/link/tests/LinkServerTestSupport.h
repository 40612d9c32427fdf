/*
 * Puts a scripted service behind a real LinkServer, for tests that talk to it over sockets.
 * RunningServer creates the FakeService, hands it to the server and keeps the port, and a test
 * then steers the replies through the service's fields and reads its counters. The pin sets share
 * one mutex and the counters and pairing switch are atomic, but handler is a plain function, so
 * set it before requests can arrive.
 */
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "QorLink/link/LinkError.h"
#include "QorLink/link/LinkServer.h"
#include "QorLink/link/tests/TlsTestPeer.h"

namespace qor::test {

// The computer's phone access as the listener sees it: lock-guarded sets of pins, a pairing
// window, and a request handler the tests replace.
class FakeService : public LinkService {
public:
    bool isPaired(const std::string& pin) override {
        ++questions;
        std::lock_guard lock(mutex_);
        return paired_.count(pin) != 0;
    }
    bool pairing() override {
        ++questions;
        return pairingOpen;
    }
    bool isRemoved(const std::string& pin) override {
        ++questions;
        std::lock_guard lock(mutex_);
        return removed_.count(pin) != 0;
    }
    // A closed window throws the refusal, while a token that isn't 16 bytes long gets it as an
    // ordinary reply. Only the token's length is checked, so any 16 bytes pair the pin.
    LinkReply pair(const Bytes& token, const std::string& phoneName, const std::string& pin) override {
        if (!pairingOpen) throw Refusal{Refusal::Reason::notAllowed, "Pairing was declined."};
        if (token.size() != 16) return LinkReply{LinkReply::Refused{{Refusal::Reason::codeExpired, "Old code."}}};
        pairPin(pin);
        return LinkReply{LinkReply::Paired{Bytes(32, 1), Bytes(4, 2), "Desk of " + phoneName}};
    }
    std::pair<LinkReply, Bytes> handle(const LinkRequest& request, const Bytes& body, const std::string&) override {
        const int now = ++inHandle;
        // Raises the maximum without a lock: a failed exchange reloads seen, and the loop ends
        // once another thread has stored a value at least as high.
        for (int seen = maxInHandle; now > seen && !maxInHandle.compare_exchange_weak(seen, now);) {}
        std::pair<LinkReply, Bytes> reply;
        if (handler) {
            reply = handler(request, body);
        } else {
            reply = {LinkReply{LinkReply::Received{body.size() > 0}}, {}};
        }
        --inHandle;
        return reply;
    }

    void pairPin(const std::string& pin) {
        std::lock_guard lock(mutex_);
        paired_.insert(pin);
    }
    void removePin(const std::string& pin) {
        std::lock_guard lock(mutex_);
        paired_.erase(pin);
        // Recorded even for a pin that was never paired.
        removed_.insert(pin);
    }

    std::atomic<bool> pairingOpen{false};
    // Counts calls to isPaired, pairing and isRemoved, but not to pair or handle.
    std::atomic<int> questions{0};
    std::atomic<int> inHandle{0};
    std::atomic<int> maxInHandle{0};
    std::function<std::pair<LinkReply, Bytes>(const LinkRequest&, const Bytes&)> handler;

private:
    std::mutex mutex_;
    std::set<std::string> paired_;
    std::set<std::string> removed_;
};

inline LinkIdentity computerIdentity() {
    return LinkIdentity::make(LinkKey::generate(), "Quorrel", std::chrono::system_clock::now() - std::chrono::hours(1),
                              3650);
}

// A running listener on a free port of 127.0.0.1 and ::1.
struct RunningServer {
    std::shared_ptr<FakeService> service = std::make_shared<FakeService>();
    LinkIdentity identity = computerIdentity();
    // Declared after service and identity, so it is destroyed before them.
    std::unique_ptr<LinkServer> server;
    std::uint16_t port = 0;

    explicit RunningServer(LinkServer::Timing timing = {}) {
        server = std::make_unique<LinkServer>(service, timing);
        server->start(identity, std::nullopt, 0, {});
        // Stays 0 when the server reports no port.
        port = server->port().value_or(0);
    }
};

inline const std::string& listJson() {
    static const std::string json = R"({"list":{"query":"Strom"}})";
    return json;
}

// Waits for a condition, checking every 20 ms, up to ten seconds or the limit given.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::steady_clock::duration limit = std::chrono::seconds(10)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One last look, for a condition that came true during the final sleep; with a limit of zero
    // it is the only one.
    return condition();
}

} // namespace qor::test
