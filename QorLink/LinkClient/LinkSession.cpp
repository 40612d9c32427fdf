/*
 * Sends requests over one connection, one at a time, with callers served in the order they came.
 * Each send takes the turn, writes the request, reads the reply under a watchdog and passes the
 * turn on, whatever the outcome. A failure that may leave the connection unusable closes the
 * session for good, and callers still waiting then fail as their turns come.
 */
#include "QorLink/LinkClient/LinkSession.h"

#include <thread>

#include "QorLink/link/BootClock.h"
#include "QorLink/link/LinkConnection.h"
#include "QorLink/link/LinkError.h"

namespace qor {

LinkSession::LinkSession(LinkRoute::Kind route, std::shared_ptr<LinkConnection> connection, double answer)
    : route_(route), connection_(std::move(connection)), answer_(answer) {}

void LinkSession::takeTurn() {
    std::unique_lock lock(mutex_);
    if (!busy_) {
        busy_ = true;
        return;
    }
    const std::uint64_t ticket = nextTicket_++;
    waiting_.push_back(ticket);
    // A wake-up reaches every waiter, but only the one whose ticket was handed the turn goes on.
    turnPassed_.wait(lock, [&] { return handedTo_ == ticket; });
    handedTo_.reset();
}

// The turn passes straight to the oldest waiting caller, so no newcomer takes it in between.
void LinkSession::endTurn() {
    std::lock_guard lock(mutex_);
    if (waiting_.empty()) {
        busy_ = false;
        return;
    }
    handedTo_ = waiting_.front();
    waiting_.pop_front();
    // All are notified because waking a single thread might pick one with another ticket. busy_
    // stays true during the handover.
    turnPassed_.notify_all();
}

bool LinkSession::closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

std::size_t LinkSession::callers() const {
    std::lock_guard lock(mutex_);
    // The caller being handed the turn has left the queue but is still counted through busy_.
    return (busy_ ? 1 : 0) + waiting_.size();
}

void LinkSession::close() {
    {
        std::lock_guard lock(mutex_);
        // Set before the cancel, so that a caller whose turn comes next already sees the session
        // closed.
        closed_ = true;
    }
    connection_->cancel();
}

std::pair<LinkReply, Bytes> LinkSession::send(const LinkRequest& request, const Bytes& body,
                                              std::optional<double> timeout, const LinkProgress& progress,
                                              std::stop_token stop) {
    takeTurn();
    // Checked after the wait, since the session may have been closed in the meantime.
    if (closed()) {
        endTurn();
        throw LinkError(LinkError::Kind::closed);
    }
    const double limit = timeout.value_or(answer_);
    // Only an upload gives way to the caller's stop; a request without a body runs to its end.
    const std::stop_token exchangeStop = body.empty() ? std::stop_token{} : stop;
    try {
        sendRequest(*connection_, request, body, progress, exchangeStop);
        // The watchdog starts once the request is written, so upload time does not count towards
        // the limit.
        BootSleeper watchdog;
        std::thread watching([&] {
            if (watchdog.sleepFor(limit)) connection_->cancel();
        });
        std::pair<LinkReply, Bytes> reply;
        try {
            reply =
                receiveReply(*connection_, static_cast<std::int64_t>(LinkFrame::maxBody), [&] { watchdog.cancel(); });
        } catch (...) {
            watchdog.cancel();
            watching.join();
            throw;
        }
        watchdog.cancel();
        watching.join();
        // A refusal is a complete reply, so the session stays open for the next request.
        if (const Refusal* refusal = reply.first.refusal()) throw LinkError(*refusal);
        if (stop.stop_requested()) throw LinkCancelled();
        endTurn();
        return reply;
    } catch (const LinkError& error) {
        // Closing comes before passing the turn on, or the next caller could write to a broken
        // connection.
        if (error.kind() != LinkError::Kind::refused) close();
        endTurn();
        if (error.kind() == LinkError::Kind::refused || error.kind() == LinkError::Kind::certificate ||
            error.kind() == LinkError::Kind::timeout || error.kind() == LinkError::Kind::malformed ||
            error.kind() == LinkError::Kind::tooLarge) {
            throw;
        }
        throw LinkError(LinkError::Kind::closed);
    } catch (const LinkCancelled&) {
        // A stopped upload may be half written, so the connection cannot be reused. A request
        // without a body has had its whole reply read by then.
        if (exchangeStop.stop_requested()) close();
        endTurn();
        throw;
    } catch (const std::exception&) {
        close();
        endTurn();
        throw LinkError(LinkError::Kind::closed);
    }
}

} // namespace qor
