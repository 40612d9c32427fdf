/*
 * Accepts phones over pinned TLS and answers their requests, with one accept thread per listener
 * and one worker thread per connection. A socket passes from acceptLoop to admit, which checks the
 * host's limits and starts a worker; serve then opens TLS, counts the connection in with enter,
 * answers requests in runLoop and counts it out with leave. Stop, drop and the limits only cancel
 * a connection, and its own thread then unwinds and corrects the counts. No two of the server's
 * mutexes are held together, and connections are cancelled and threads joined after the mutex is
 * released.
 */
#include "QorLink/link/LinkServer.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <system_error>

#include "QorLink/link/BootClock.h"
#include "QorLink/link/DnsSdAdvertiser.h"
#include "QorLink/link/LinkConnection.h"
#include "QorLink/link/LinkError.h"
#include "QorLink/link/LinkFrame.h"
#include "QorLink/link/PinnedTLS.h"
#include "platform/SystemLog.h"
#include "services/UniqueFd.h"

namespace qor {

// One run of listening, from start to cancel. The accept thread holds a plain pointer to it, so
// cancel must have joined that thread before the last owner lets go.
struct LinkServer::Listener {
    UniqueFd socket;
    // Written once by cancel and never read, so it stays readable and the accept thread finds it
    // whether it is already in poll or only about to enter it.
    UniqueFd stopEvent{eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
    std::optional<std::uint16_t> port;
    std::shared_ptr<const PinnedTLS::Parameters> tls;
    std::unique_ptr<DnsSdAdvertiser> advertiser;
    StateHandler stateHandler;
    std::thread thread;

    // The accept thread is joined first, so no connection is admitted once the handler hears
    // "cancelled". A listener that failed to bind has no thread and no advertiser, and its handler
    // is still called.
    void cancel() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(stopEvent.get(), &one, sizeof one);
        if (thread.joinable()) thread.join();
        advertiser.reset();
        if (stateHandler) stateHandler(LinkListenerState{LinkListenerState::Kind::cancelled, {}});
    }
};

// Shared by the server's list and by the thread's own lambda, so it outlives whichever lets go
// first. The thread must be joined before the last reference goes, because destroying a joinable
// std::thread ends the process.
struct LinkServer::Worker {
    std::shared_ptr<LinkConnection> connection;
    // Set as the thread's last act, so a join after seeing it true hardly waits.
    std::atomic<bool> done{false};
    std::thread thread;
};

// The body bytes held for phones: what a request's body will take once read, and what a reply's
// body takes until it has been written.
struct LinkServer::Room {
    // Guards the counts below; the sum of the phones' counts equals the total, and a phone holding
    // nothing has no entry.
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, std::uint64_t> held;
    std::uint64_t all = 0;

    // Waits up to `limit` seconds for the bytes to fit beside what is held; false when they did
    // not, or the connection was cancelled meanwhile.
    bool take(const std::string& pin, std::uint64_t bytes, double limit, const LinkConnection& connection) {
        std::unique_lock lock(mutex);
        const auto fits = [&] {
            const auto found = held.find(pin);
            const std::uint64_t phone = found == held.end() ? 0 : found->second;
            // The limit per phone is one largest body and the total is two. A reply that reserves
            // a largest body therefore waits until its phone holds nothing, and two phones can
            // hold such a reservation at once while a third waits.
            return phone + bytes <= maxHeldPerPhone && all + bytes <= maxHeld;
        };
        changed.wait_for(lock, std::chrono::duration<double>(limit), [&] { return connection.cancelled() || fits(); });
        // Checked again because the wait also ends on cancellation or at the limit. A cancelled
        // connection takes nothing even when its bytes would fit.
        if (connection.cancelled() || !fits()) return false;
        held[pin] += bytes;
        all += bytes;
        return true;
    }

    void give(const std::string& pin, std::uint64_t bytes) {
        {
            std::lock_guard lock(mutex);
            const auto found = held.find(pin);
            if (found == held.end()) return;
            // Both subtractions are clamped, since the counts are unsigned and going below zero
            // would wrap to a huge value that blocks every later take.
            found->second -= std::min(found->second, bytes);
            all -= std::min(all, bytes);
            if (found->second == 0) held.erase(found);
        }
        // All waiters are woken because they wait for different phones and sizes; a single one
        // woken might not fit while another would.
        changed.notify_all();
    }

    // For waiters whose connection has just been cancelled.
    void wake() {
        { std::lock_guard lock(mutex); }
        // Cancellation is set outside this mutex. Passing through the mutex first means a waiter
        // has either yet to check for it or is already asleep and gets the notification, so none
        // misses it between the two.
        changed.notify_all();
    }
};

namespace {

// A listening socket on every address family this computer has: IPv6 taking IPv4 peers as mapped
// addresses, or IPv4 alone where there is no IPv6. Bind and listen failures are returned as text.
UniqueFd listeningSocket(std::uint16_t port, std::string& bindError) {
    UniqueFd socket(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int yes = 1;
    const int no = 0;
    if (socket) {
        setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        // Turned off explicitly because the system's default may be IPv6 only, which would shut
        // out IPv4 phones.
        setsockopt(socket.get(), IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof no);
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_any;
        address.sin6_port = htons(port);
        if (bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
            listen(socket.get(), SOMAXCONN) == 0) {
            return socket;
        }
        // A port in use is reported at once; any other failure, such as IPv6 being disabled, falls
        // through to IPv4.
        if (errno == EADDRINUSE) {
            bindError = std::strerror(errno);
            return {};
        }
    }
    UniqueFd v4(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!v4) throw std::system_error(errno, std::generic_category(), "The link's socket couldn't be made");
    setsockopt(v4.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    if (bind(v4.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(v4.get(), SOMAXCONN) != 0) {
        bindError = std::strerror(errno);
        return {};
    }
    return v4;
}

// Asks the socket itself, since a requested port of 0 makes the system choose one. Without an
// answer the listener still runs, but is not advertised.
std::optional<std::uint16_t> boundPort(int socket) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return std::nullopt;
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
}

LinkReply refused(Refusal::Reason reason, std::string text) {
    return LinkReply{LinkReply::Refused{Refusal{reason, std::move(text)}}};
}

// Room taken for one request or reply, given back when it goes.
class HeldRoom {
public:
    HeldRoom() = default;
    HeldRoom(LinkServer::Room& room, std::string pin, std::uint64_t bytes)
        : room_(&room), pin_(std::move(pin)), bytes_(bytes) {}
    HeldRoom(const HeldRoom&) = delete;
    // What this object held is given back before the other's room is taken over. The other is left
    // with a null room, so its destructor returns nothing and the bytes are counted back once.
    HeldRoom& operator=(HeldRoom&& other) noexcept {
        release();
        room_ = std::exchange(other.room_, nullptr);
        pin_ = std::move(other.pin_);
        bytes_ = other.bytes_;
        return *this;
    }
    ~HeldRoom() { release(); }

    // Keeps only `bytes` of what was taken.
    void shrink(std::uint64_t bytes) {
        // Growing is ignored, as extra bytes would have to be waited for in take. With 100 bytes
        // held, shrink(30) gives back 70 and leaves 30 for the destructor.
        if (room_ == nullptr || bytes >= bytes_) return;
        room_->give(pin_, bytes_ - bytes);
        bytes_ = bytes;
    }

private:
    void release() {
        if (room_ != nullptr) room_->give(pin_, bytes_);
        room_ = nullptr;
    }

    LinkServer::Room* room_ = nullptr;
    std::string pin_;
    std::uint64_t bytes_ = 0;
};

// Room for the phone's bytes within the limit; false when none came.
bool takeRoom(HeldRoom& into, LinkServer::Room& room, const std::string& pin, std::uint64_t bytes, double limit,
              const LinkConnection& connection) {
    if (!room.take(pin, bytes, limit, connection)) return false;
    into = HeldRoom(room, pin, bytes);
    return true;
}

} // namespace

LinkServer::LinkServer(std::shared_ptr<LinkService> service, double unpairedLifetime)
    : LinkServer(std::move(service), [&] {
          Timing timing;
          timing.unpairedLifetime = unpairedLifetime;
          return timing;
      }()) {}

LinkServer::LinkServer(std::shared_ptr<LinkService> service, Timing timing)
    : service_(std::move(service)), timing_(std::move(timing)), room_(std::make_unique<Room>()) {
    // Timing is not changed after construction, which lets the threads read it without a lock.
    if (!timing_.clock) timing_.clock = bootSeconds;
}

// stop cancels but does not wait for the connection threads; the join here does, and they use the
// room, the service and the mutexes until they end.
LinkServer::~LinkServer() {
    stop();
    reapWorkers(true);
}

// Runs during the handshake. While pairing is open any pin may enter, since a new phone's pin is
// not known yet. A removed phone is let in so that runLoop can tell it so, instead of leaving it
// with a bare TLS failure.
bool LinkServer::allowsHandshake(const std::optional<std::string>& pin) const {
    if (!pin) return false;
    if (service_->isPaired(*pin)) return true;
    if (service_->pairing()) return true;
    return service_->isRemoved(*pin);
}

void LinkServer::start(const LinkIdentity& identity, const std::optional<std::string>& name, std::uint16_t port,
                       StateHandler stateHandler) {
    // The steps that can throw come before the current listener is touched, so an exception leaves
    // it as it was.
    const TlsIdentity tlsIdentity = identity.secIdentity();
    auto listener = std::make_shared<Listener>();
    listener->tls = PinnedTLS::parameters(tlsIdentity, true, [this](const auto& pin) { return allowsHandshake(pin); });
    listener->stateHandler = std::move(stateHandler);
    std::string bindError;
    listener->socket = listeningSocket(port, bindError);
    if (listener->socket) {
        listener->port = boundPort(listener->socket.get());
        if (name && listener->port) {
            listener->advertiser = std::make_unique<DnsSdAdvertiser>(*name, serviceType, *listener->port);
        }
        listener->thread = std::thread([this, raw = listener.get()] { acceptLoop(*raw); });
    }
    if (listener->stateHandler) {
        listener->stateHandler(listener->socket ? LinkListenerState{LinkListenerState::Kind::ready, {}}
                                                : LinkListenerState{LinkListenerState::Kind::failed, bindError});
    }
    std::shared_ptr<Listener> previous;
    {
        std::lock_guard lock(listenerMutex_);
        // A listener that failed to bind is put in place too, so port() then gives nothing and the
        // earlier one still ends. Its "cancelled" reaches its own handler after the new listener's
        // state has been reported.
        previous = std::exchange(listener_, listener);
    }
    if (previous) previous->cancel();
}

std::optional<std::uint16_t> LinkServer::port() const {
    std::lock_guard lock(listenerMutex_);
    return listener_ ? listener_->port : std::nullopt;
}

void LinkServer::stop() {
    std::shared_ptr<Listener> listener;
    {
        std::lock_guard lock(listenerMutex_);
        listener = std::exchange(listener_, nullptr);
    }
    // The listener goes first: once its thread is joined no admit is running, so the worker list
    // read below already has every accepted connection.
    if (listener) listener->cancel();
    std::vector<std::shared_ptr<LinkConnection>> served;
    {
        std::lock_guard lock(connectionsMutex_);
        for (auto& [pin, list] : connections_) served.insert(served.end(), list.begin(), list.end());
        // The paired count is left alone here; each connection's thread lowers it in leave.
        connections_.clear();
    }
    cancel(served);
    // Connections still opening are closed too: nothing outlives a stop.
    std::vector<std::shared_ptr<LinkConnection>> opening;
    {
        std::lock_guard lock(workersMutex_);
        for (const auto& worker : workers_) opening.push_back(worker->connection);
    }
    cancel(opening);
}

void LinkServer::cancel(const std::vector<std::shared_ptr<LinkConnection>>& connections) {
    for (const auto& connection : connections) connection->cancel();
    // A thread waiting for room sleeps on the room's condition, not on its socket, so without this
    // it would notice the cancellation only when its wait ran out.
    room_->wake();
}

// Also called from a worker for its own phone, which works because connections are only cancelled
// here and no thread is joined. An unknown pin does nothing.
void LinkServer::drop(const std::string& pin) {
    std::vector<std::shared_ptr<LinkConnection>> dropped;
    {
        std::lock_guard lock(connectionsMutex_);
        const auto entry = connections_.find(pin);
        if (entry == connections_.end()) return;
        dropped = std::move(entry->second);
        connections_.erase(entry);
    }
    cancel(dropped);
}

void LinkServer::acceptLoop(Listener& listener) {
    pollfd fds[2] = {{listener.socket.get(), POLLIN, 0}, {listener.stopEvent.get(), POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // Stopping is looked at before the socket, so connections still queued at that moment are
        // not admitted.
        if (fds[1].revents != 0) break;
        const int socket = accept4(listener.socket.get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) continue;
        admit(socket, listener.tls);
    }
}

// The host's limits are checked before any thread or TLS work is spent on the connection.
void LinkServer::admit(int socket, const std::shared_ptr<const PinnedTLS::Parameters>& tls) {
    auto connection = LinkConnection::accepted(UniqueFd(socket), tls);
    const std::string host = connection->remoteHost();
    const double now = timing_.clock();
    bool tooManyRefusals = false;
    {
        std::lock_guard lock(refusalsMutex_);
        const auto entry = refusals_.find(host);
        if (entry != refusals_.end()) {
            auto& times = entry->second;
            // Old entries are cleared as the host comes back. With a window of 60 seconds, a
            // refusal at 100 counts at 159 and is dropped at 160; ten that still count turn the
            // connection away.
            std::erase_if(times, [&](double at) { return now - at >= timing_.refusalWindow; });
            tooManyRefusals = times.size() >= maxRefusalsPerHost;
            if (times.empty()) refusals_.erase(entry);
        }
    }
    if (tooManyRefusals) return;
    std::vector<std::shared_ptr<LinkConnection>> closing;
    {
        std::lock_guard lock(openingMutex_);
        const auto ofHost = [&](const auto& opening) { return opening.first == host; };
        // With 8 of this host opening, the oldest leaves and the new one makes 8 again. If the
        // total was 64 it is then 63, so the check below closes no second connection.
        if (std::size_t(std::count_if(opening_.begin(), opening_.end(), ofHost)) >= maxOpeningPerHost) {
            const auto oldest = std::find_if(opening_.begin(), opening_.end(), ofHost);
            closing.push_back(oldest->second);
            opening_.erase(oldest);
        }
        if (opening_.size() >= maxOpening) {
            closing.push_back(opening_.front().second);
            opening_.pop_front();
        }
        opening_.emplace_back(host, connection);
    }
    for (const auto& oldest : closing) oldest->cancel();
    // Ended threads are collected as new connections arrive, which keeps the list from growing
    // with every connection served.
    reapWorkers(false);
    auto worker = std::make_shared<Worker>();
    worker->connection = connection;
    // Held until the worker is listed, so its thread handle is fully set before reapWorkers or
    // stop can see it.
    std::lock_guard lock(workersMutex_);
    worker->thread = std::thread([this, worker, host] {
        serve(worker->connection, host);
        worker->done = true;
    });
    workers_.push_back(std::move(worker));
}

// With all set, it cancels and joins running workers too; otherwise only those marked done.
// Joining happens outside the mutex so that a slow thread does not hold up others using the list.
void LinkServer::reapWorkers(bool all) {
    std::vector<std::shared_ptr<Worker>> ended;
    {
        std::lock_guard lock(workersMutex_);
        for (auto it = workers_.begin(); it != workers_.end();) {
            if (all || (*it)->done) {
                ended.push_back(*it);
                it = workers_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const auto& worker : ended) {
        if (all) worker->connection->cancel();
        if (worker->thread.joinable()) worker->thread.join();
    }
}

void LinkServer::leaveOpening(const std::string& host, const std::shared_ptr<LinkConnection>& connection) {
    std::lock_guard lock(openingMutex_);
    opening_.remove_if([&](const auto& opening) { return opening.first == host && opening.second == connection; });
}

void LinkServer::serve(const std::shared_ptr<LinkConnection>& connection, const std::string& host) {
    bool opened = true;
    try {
        connection->attemptOpen(timing_.openTimeout);
    } catch (const std::exception&) {
        opened = false;
    }
    // Done on success and failure alike, so a slot is held only during the handshake. If admit
    // already removed the entry to make room, nothing matches.
    leaveOpening(host, connection);
    if (!opened) {
        connection->cancel();
        // A socket that never sent a byte cost no handshake: left idle, or closed for a newer one
        // of its host, it is no refusal.
        if (!connection->heardFrom()) return;
        {
            std::lock_guard lock(refusalsMutex_);
            refusals_[host].push_back(timing_.clock());
        }
        // The host is left out: the system log keeps nothing private apart.
        SystemLog::write(SystemLog::Level::notice, "link", "link: handshake refused");
        return;
    }
    const auto pin = PinnedTLS::peerPin(*connection);
    if (!pin) {
        connection->cancel();
        return;
    }
    // Read once and passed to both enter and leave. A phone that pairs midway is thus still
    // counted out of the unpaired numbers it was counted into.
    const bool pairedAtStart = service_->isPaired(*pin);
    if (!enter(connection, host, *pin, pairedAtStart)) {
        connection->cancel();
        return;
    }
    runLoop(*connection, *pin);
    leave(connection, host, *pin, pairedAtStart);
    connection->cancel();
}

// Counts the connection in: an unpaired one against its host, a paired one against its phone,
// whose oldest then makes room, and against the total.
bool LinkServer::enter(const std::shared_ptr<LinkConnection>& connection, const std::string& host,
                       const std::string& pin, bool pairedAtStart) {
    if (!pairedAtStart) {
        std::lock_guard lock(unpairedMutex_);
        auto& count = unpaired_[host];
        if (count >= maxUnpairedPerHost || unpairedInAll_ >= maxUnpaired) {
            // The lookup above may have just created the entry; a host turned away by the total
            // alone leaves no empty one behind.
            if (count == 0) unpaired_.erase(host);
            return false;
        }
        ++count;
        ++unpairedInAll_;
    }
    std::shared_ptr<LinkConnection> oldest;
    {
        std::lock_guard lock(connectionsMutex_);
        auto& served = connections_[pin];
        // Replacing comes before the check of the total, so a phone at its own limit can still
        // reconnect when the server is full. The replaced connection stays in the paired count
        // until its thread reaches leave.
        if (pairedAtStart && served.size() >= maxPerPhone) {
            oldest = served.front();
            served.erase(served.begin());
        } else if (pairedAtStart && paired_ >= maxPaired) {
            if (served.empty()) connections_.erase(pin);
            // Only a paired connection gets here, and it took no unpaired count, so there is
            // nothing to undo.
            return false;
        }
        served.push_back(connection);
        if (pairedAtStart) ++paired_;
    }
    if (oldest) cancel({oldest});
    return true;
}

void LinkServer::leave(const std::shared_ptr<LinkConnection>& connection, const std::string& host,
                       const std::string& pin, bool pairedAtStart) {
    if (!pairedAtStart) {
        std::lock_guard lock(unpairedMutex_);
        --unpairedInAll_;
        const auto entry = unpaired_.find(host);
        if (entry != unpaired_.end() && --entry->second <= 0) unpaired_.erase(entry);
    }
    std::lock_guard lock(connectionsMutex_);
    // Lowered before the lookup, because drop, stop or a replacement may already have taken the
    // connection out of the table, and it must be counted out all the same.
    if (pairedAtStart) --paired_;
    const auto entry = connections_.find(pin);
    if (entry == connections_.end()) return;
    std::erase(entry->second, connection);
    if (entry->second.empty()) connections_.erase(entry);
}

void LinkServer::runLoop(LinkConnection& connection, const std::string& pin) {
    BootSleeper sleeper;
    // Looks once, when the lifetime ends. With 150 seconds, a phone paired at 40 keeps its
    // connection and one still unpaired at 150 loses it. A phone removed later is caught by the
    // pairing check on its next request.
    std::thread watchdog([&] {
        if (sleeper.sleepFor(timing_.unpairedLifetime) && !service_->isPaired(pin)) connection.cancel();
    });
    connection.setWriteLimit(timing_.stallTimeout);
    for (;;) {
        const bool paired = service_->isPaired(pin);
        // Declared before the request, so the body's room is given back after the body is gone.
        HeldRoom bodyRoom;
        std::optional<std::pair<LinkRequest, Bytes>> received;
        // Set again on each round, since the previous request left the shorter stall limit in
        // place.
        connection.setReadLimit(timing_.idleTimeout);
        try {
            received.emplace(receiveRequest(
                connection, paired ? static_cast<std::int64_t>(LinkFrame::maxBody) : 0,
                [&] { connection.setReadLimit(timing_.stallTimeout); },
                [&](std::uint64_t length) {
                    if (length > 0 && !takeRoom(bodyRoom, *room_, pin, length, timing_.roomTimeout, connection))
                        throw LinkError(LinkError::Kind::timeout);
                }));
        } catch (const std::exception&) {
            break;
        }
        const auto& request = *received;
        std::pair<LinkReply, Bytes> reply;
        HeldRoom replyRoom;
        try {
            if (const auto* pair = std::get_if<LinkRequest::Pair>(&request.first.value)) {
                // The pin comes from the handshake and not from the request, so a phone can pair
                // only the certificate it connected with. Pairing is tried before the paired
                // check, as it is the one request an unpaired phone may make.
                reply.first = service_->pair(pair->token, pair->phoneName, pin);
            } else if (service_->isPaired(pin)) {
                // A document's file is read whole before it is sent: it waits for room as a body does.
                if (std::holds_alternative<LinkRequest::Document>(request.first.value) &&
                    !takeRoom(replyRoom, *room_, pin, LinkFrame::maxBody, timing_.roomTimeout, connection)) {
                    reply.first = refused(Refusal::Reason::busy,
                                          "Your computer is busy with other files. Try again in a moment.");
                } else {
                    reply = service_->handle(request.first, request.second, pin);
                    // The size is unknown until the file is read, so a largest body is reserved
                    // and the surplus returned before sending, when other requests may be waiting
                    // for it.
                    replyRoom.shrink(reply.second.size());
                }
            } else if (service_->isRemoved(pin)) {
                reply.first = refused(Refusal::Reason::notPaired, "This phone was removed from your computer.");
            } else {
                reply.first = refused(Refusal::Reason::notPaired, "This phone isn't paired.");
            }
        } catch (const Refusal& refusal) {
            // The service's own refusal goes to the phone with its reason kept; notPaired then
            // also closes the connection below, while other reasons leave it open for another
            // request.
            reply = {LinkReply{LinkReply::Refused{refusal}}, {}};
        } catch (const std::exception& error) {
            reply = {refused(Refusal::Reason::failed, error.what()), {}};
        }
        if (std::holds_alternative<LinkRequest::Pair>(request.first.value)) reply.second.clear();
        try {
            sendReply(connection, reply.first, reply.second);
        } catch (const std::exception&) {
            break;
        }
        const Refusal* refusal = reply.first.refusal();
        if (refusal != nullptr && refusal->reason == Refusal::Reason::notPaired) break;
        // An unpaired phone hears "done" first; then none of its connections stays open.
        if (std::holds_alternative<LinkRequest::Unpair>(request.first.value) &&
            std::holds_alternative<LinkReply::Done>(reply.first.value)) {
            // Comes after the reply is sent, because this connection is in the phone's list and is
            // cancelled along with the rest.
            drop(pin);
            break;
        }
    }
    // Ends the watchdog's sleep early, or the join could last the rest of the unpaired lifetime.
    // The join must come before returning, since the watchdog refers to this method's locals.
    sleeper.cancel();
    watchdog.join();
}

} // namespace qor
