/*
 * Opens a link by trying each given route on its own thread and keeping the first that answers the
 * opening request. A route opens a pinned connection, wraps it in a session and races the request
 * against a deadline. Outcomes pass through a locked queue to the dialling thread, which picks a
 * winner or a refusal, stops the other routes and closes late sessions. Every thread is joined
 * before the call ends, because the threads work on its local variables.
 */
#include "QorLink/LinkClient/LinkDialer.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "QorLink/link/BootClock.h"
#include "QorLink/link/LinkConnection.h"
#include "QorLink/link/LinkError.h"
#include "QorLink/link/PinnedTLS.h"

namespace qor::LinkDialer {
namespace {

constexpr const char* serviceType = "_quorreldocs._tcp";

// The variant has two alternatives, so once Host is ruled out the std::get for Service finds its
// value.
std::shared_ptr<LinkConnection> connectionTo(const LinkEndpoint& endpoint,
                                             std::shared_ptr<const PinnedTLS::Parameters> tls) {
    if (const auto* host = std::get_if<LinkEndpoint::Host>(&endpoint.value)) {
        return LinkConnection::toHost(host->host, host->port, std::move(tls));
    }
    const auto& service = std::get<LinkEndpoint::Service>(endpoint.value);
    return LinkConnection::toService(service.name, service.type, service.domain, std::move(tls));
}

// An exception_ptr can only be inspected by rethrowing it. Rethrowing a null one is undefined, so
// callers check for null first.
bool isRefusal(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const LinkError& error) {
        return error.kind() == LinkError::Kind::refused;
    } catch (...) {
        return false;
    }
}

} // namespace

std::vector<LinkRoute> routes(const std::string& service, std::uint16_t port,
                              const std::optional<std::string>& tailscaleIP,
                              const std::optional<std::string>& tailscaleName, bool homeOnly) {
    std::vector<LinkRoute> found{
        LinkRoute{LinkRoute::Kind::home, LinkEndpoint{LinkEndpoint::Service{service, serviceType, "local."}}}};
    // Port 0 means that no outside port is known, so only the home route remains.
    if (homeOnly || port == 0) return found;
    // Pointers avoid copying the optionals. With a port, an address and a name the result is three
    // routes: home, address, name.
    for (const auto* host : {&tailscaleIP, &tailscaleName}) {
        if (*host) found.push_back(LinkRoute{LinkRoute::Kind::away, LinkEndpoint{LinkEndpoint::Host{**host, port}}});
    }
    return found;
}

std::optional<Dialled> connect(const LinkRoute& route, const LinkIdentity& identity, const std::string& macPin,
                               const LinkRequest& first, double openTimeout, double answer, std::stop_token stop) {
    const TlsIdentity tlsIdentity = identity.secIdentity();
    // A peer that shows no pin is turned down like one with the wrong pin. The expected pin is
    // captured by value, so the check does not depend on the caller's string.
    auto tls = PinnedTLS::parameters(tlsIdentity, false,
                                     [macPin](const std::optional<std::string>& pin) { return pin && *pin == macPin; });
    const auto connection = connectionTo(route.endpoint, std::move(tls));
    {
        // This callback covers the opening only. Once the block ends, a stop no longer cancels the
        // connection but ends the race below.
        const std::stop_callback cancelOpen(stop, [&] { connection->cancel(); });
        connection->open(openTimeout);
    }
    auto session = std::make_shared<LinkSession>(route.kind, connection, answer);

    // The opening exchange races a deadline; a stop ends the race at once, while the exchange,
    // which has no body, still runs to its end before this route finishes.
    BootSleeper deadline;
    // Taken before the exchange thread starts, so the time measured from here is never shorter
    // than the session's own wait.
    const double raceStarted = bootSeconds();
    std::mutex mutex;
    std::optional<LinkReply> reply;
    std::exception_ptr failure;
    std::thread exchange([&] {
        try {
            auto answered = session->send(first);
            std::lock_guard lock(mutex);
            reply = std::move(answered.first);
        } catch (...) {
            // An exception leaving a thread's function would end the program, so it is stored and
            // rethrown by the calling thread.
            std::lock_guard lock(mutex);
            failure = std::current_exception();
        }
        // Cancelled only after the outcome is stored, so that the woken thread finds it.
        deadline.cancel();
    });
    // True when the full wait ran out, false when the exchange or a stop cut it short.
    const bool expired = [&] {
        const std::stop_callback endRace(stop, [&] { deadline.cancel(); });
        return deadline.sleepFor(answer);
    }();
    bool exchangeEnded = false;
    {
        std::lock_guard lock(mutex);
        exchangeEnded = reply.has_value() || failure != nullptr;
    }
    if (!exchangeEnded) {
        // The thread must be joined before throwing: it uses local variables, and destroying a
        // joinable std::thread ends the program.
        exchange.join();
        if (expired) throw LinkError(LinkError::Kind::timeout);
        throw LinkCancelled();
    }
    exchange.join();
    // The deadline began before the request was written, so it comes before the session's own
    // wait for the reply runs out: a failure at the deadline is the deadline's.
    if (failure && !isRefusal(failure) && !stop.stop_requested() && bootSeconds() - raceStarted >= answer) {
        // With an answer limit of 10 seconds, a failure seen after 10.1 is reported as a timeout,
        // while one after 3 is passed on unchanged.
        throw LinkError(LinkError::Kind::timeout);
    }
    if (failure) std::rethrow_exception(failure);
    // The reply came but the route is no longer wanted, so the session is closed here and dial
    // gets neither a session nor a failure.
    if (stop.stop_requested()) {
        session->close();
        return std::nullopt;
    }
    return Dialled{std::move(session), std::move(*reply)};
}

Dialled dial(const std::vector<LinkRoute>& routes, const LinkIdentity& identity, const std::string& macPin,
             const LinkRequest& first, double openTimeout, double answer, std::stop_token stop) {
    if (routes.empty()) throw LinkError(LinkError::Kind::timeout);
    // Both fields stay empty when connect returned nothing.
    struct Attempt {
        std::optional<Dialled> dialled;
        std::exception_ptr failure;
    };
    std::mutex mutex;
    std::condition_variable finished;
    std::deque<Attempt> outcomes;
    // One source per route. The vector keeps its size, so the threads can safely index into it.
    std::vector<std::stop_source> stops(routes.size());
    std::vector<std::thread> children;
    for (std::size_t i = 0; i < routes.size(); ++i) {
        // The index is captured by value because the loop changes it while the threads run.
        children.emplace_back([&, i] {
            Attempt outcome;
            try {
                outcome.dialled =
                    connect(routes[i], identity, macPin, first, openTimeout, answer, stops[i].get_token());
            } catch (...) {
                outcome.failure = std::current_exception();
            }
            std::lock_guard lock(mutex);
            outcomes.push_back(std::move(outcome));
            finished.notify_all();
        });
    }
    const std::stop_callback cancelAll(stop, [&] {
        for (auto& source : stops) source.request_stop();
    });
    // Never null, as rethrowing a null pointer at the end would be undefined.
    std::exception_ptr last = std::make_exception_ptr(LinkError(LinkError::Kind::timeout));
    std::optional<Dialled> winner;
    std::exception_ptr refusal;
    // Each thread posts exactly one outcome, so this loop takes them all and cannot wait for one
    // that never comes.
    for (std::size_t taken = 0; taken < routes.size(); ++taken) {
        Attempt outcome;
        {
            std::unique_lock lock(mutex);
            finished.wait(lock, [&] { return !outcomes.empty(); });
            outcome = std::move(outcomes.front());
            outcomes.pop_front();
        }
        if (winner || refusal) {
            // A late winner's session is given up: closing it ends its connection.
            if (outcome.dialled) outcome.dialled->session->close();
            continue;
        }
        if (outcome.dialled) {
            winner = std::move(outcome.dialled);
        } else if (outcome.failure && isRefusal(outcome.failure)) {
            refusal = outcome.failure;
        } else if (outcome.failure) {
            last = outcome.failure;
            // An ordinary failure leaves the other routes running, since one of them may still
            // answer.
            continue;
        } else {
            continue;
        }
        // Reached only once a winner or a refusal is known. The winner's own source is stopped
        // too, which does nothing because its connect has already returned.
        for (auto& source : stops) source.request_stop();
    }
    for (auto& child : children) child.join();
    if (refusal) std::rethrow_exception(refusal);
    if (winner) return std::move(*winner);
    std::rethrow_exception(last);
}

} // namespace qor::LinkDialer
