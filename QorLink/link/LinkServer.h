#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "QorLink/link/LinkFrame.h"
#include "QorLink/link/LinkIdentity.h"
#include "QorLink/link/LinkService.h"
#include "QorLink/link/PinnedTLS.h"

namespace qor {

class LinkConnection;

struct LinkListenerState {
    enum class Kind { ready, failed, cancelled };
    Kind kind = Kind::ready;
    // The system's words for a failure.
    std::string error;
};

// The computer's side of the phone link: a TLS listener on IPv4 and IPv6 that trusts phones by
// their pins, admits connections under limits per remote host before TLS and per phone after it,
// and serves each admitted one on its own thread, one request after another, with a watchdog
// beside it for unpaired phones. Every wait on a phone has a deadline, and the body bytes held for
// phones are bounded per phone and in all.
class LinkServer {
public:
    static constexpr std::uint16_t defaultPort = 47017;
    static constexpr const char* serviceType = "_quorreldocs._tcp";

    struct Timing {
        // How long a connection may stay open while its phone is not paired.
        double unpairedLifetime = 150;
        // How long the TLS handshake of an accepted connection may take.
        double openTimeout = 20;
        // How long a failed open counts against its host.
        double refusalWindow = 60;
        // How long an open connection may wait for its next request to begin.
        double idleTimeout = 120;
        // How long a request being read or a reply being written may go without a byte.
        double stallTimeout = 30;
        // How long a body may wait for room among the bytes held for phones.
        double roomTimeout = 30;
        // The continuous clock in seconds (tests move it by hand).
        std::function<double()> clock;
    };
    // Connections of one host still opening, before TLS shows whose they are: a ninth closes the
    // oldest, so sockets left idle on a phone's address never keep the phone out.
    static constexpr std::size_t maxOpeningPerHost = 8;
    // Connections still opening of all hosts, however many hosts there are: one past them closes
    // the oldest, as a host's own do.
    static constexpr std::size_t maxOpening = 64;
    // Connections of one host served unpaired: a ninth is closed after its handshake.
    static constexpr std::int64_t maxUnpairedPerHost = 8;
    // Connections served unpaired of all hosts: one past them is closed after its handshake.
    static constexpr std::int64_t maxUnpaired = 32;
    // Connections of paired phones: a phone's seventeenth closes its oldest, and past the total
    // a new one is closed.
    static constexpr std::size_t maxPerPhone = 16;
    static constexpr std::int64_t maxPaired = 64;
    // Body bytes of requests and replies held for phones, per phone and in all.
    static constexpr std::uint64_t maxHeldPerPhone = LinkFrame::maxBody;
    static constexpr std::uint64_t maxHeld = 2 * LinkFrame::maxBody;
    // Failed opens of one host within the window.
    static constexpr std::size_t maxRefusalsPerHost = 10;

    using StateHandler = std::function<void(const LinkListenerState&)>;

    LinkServer(std::shared_ptr<LinkService> service, double unpairedLifetime);
    LinkServer(std::shared_ptr<LinkService> service, Timing timing);
    ~LinkServer();
    LinkServer(const LinkServer&) = delete;
    LinkServer& operator=(const LinkServer&) = delete;

    // Listens on the port (0: any free port), advertised under the name when one is given. Throws
    // LinkError::certificate or the system's error of making the socket, leaving an earlier
    // listener running; a port that cannot be bound reaches the state handler.
    void start(const LinkIdentity& identity, const std::optional<std::string>& name, std::uint16_t port,
               StateHandler stateHandler);
    std::optional<std::uint16_t> port() const;
    void stop();
    // Closes every connection of one phone.
    void drop(const std::string& pin);

    struct Listener;
    struct Worker;
    struct Room;

private:
    bool allowsHandshake(const std::optional<std::string>& pin) const;
    void acceptLoop(Listener& listener);
    void admit(int socket, const std::shared_ptr<const PinnedTLS::Parameters>& tls);
    void serve(const std::shared_ptr<LinkConnection>& connection, const std::string& host);
    void leaveOpening(const std::string& host, const std::shared_ptr<LinkConnection>& connection);
    bool enter(const std::shared_ptr<LinkConnection>& connection, const std::string& host, const std::string& pin,
               bool pairedAtStart);
    void leave(const std::shared_ptr<LinkConnection>& connection, const std::string& host, const std::string& pin,
               bool pairedAtStart);
    void runLoop(LinkConnection& connection, const std::string& pin);
    void cancel(const std::vector<std::shared_ptr<LinkConnection>>& connections);
    void reapWorkers(bool all);

    std::shared_ptr<LinkService> service_;
    Timing timing_;

    mutable std::mutex listenerMutex_;
    std::shared_ptr<Listener> listener_;

    // Served connections by pin, and how many of them were paired when admitted.
    std::mutex connectionsMutex_;
    std::map<std::string, std::vector<std::shared_ptr<LinkConnection>>> connections_;
    std::int64_t paired_ = 0;

    std::mutex refusalsMutex_;
    std::map<std::string, std::vector<double>> refusals_;

    // Connections still opening with their hosts, oldest first: at most maxOpening.
    std::mutex openingMutex_;
    std::list<std::pair<std::string, std::shared_ptr<LinkConnection>>> opening_;

    // Connections served unpaired by host, and in all.
    std::mutex unpairedMutex_;
    std::map<std::string, std::int64_t> unpaired_;
    std::int64_t unpairedInAll_ = 0;

    std::unique_ptr<Room> room_;

    // Every connection thread, joined once it has ended.
    std::mutex workersMutex_;
    std::list<std::shared_ptr<Worker>> workers_;
};

} // namespace qor
