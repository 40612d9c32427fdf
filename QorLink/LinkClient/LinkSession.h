#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

#include "QorLink/LinkClient/LinkRoute.h"
#include "QorLink/link/LinkFrame.h"

namespace qor {

class LinkConnection;

// The phone's side of one conversation: requests go over the one connection a turn at a time, in
// the order callers arrive. A broken exchange closes the session for good; a refusal does not.
class LinkSession {
public:
    LinkSession(LinkRoute::Kind route, std::shared_ptr<LinkConnection> connection, double answer);

    LinkRoute::Kind route() const { return route_; }

    // Writes the request with its body, waits at most the time limit (the session's answer
    // limit unless given) for the reply to start, and reads it. A refusal throws LinkError::refused;
    // a stop request ends an upload before its next piece and closes the session, while a request
    // without a body runs to its end first. Throws LinkError or LinkCancelled.
    std::pair<LinkReply, Bytes> send(const LinkRequest& request, const Bytes& body = {},
                                     std::optional<double> timeout = std::nullopt, const LinkProgress& progress = {},
                                     std::stop_token stop = {});
    void close();
    bool closed() const;
    // The callers in send: the one whose turn it is and those waiting for theirs.
    std::size_t callers() const;

private:
    void takeTurn();
    void endTurn();

    const LinkRoute::Kind route_;
    const std::shared_ptr<LinkConnection> connection_;
    const double answer_;

    mutable std::mutex mutex_;
    std::condition_variable turnPassed_;
    bool busy_ = false;
    std::deque<std::uint64_t> waiting_;
    std::uint64_t nextTicket_ = 0;
    std::optional<std::uint64_t> handedTo_;
    bool closed_ = false;
};

} // namespace qor
