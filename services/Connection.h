#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "services/Frame.h"
#include "services/InlineFunction.h"
#include "services/UniqueFd.h"
#include "services/Utf8.h"

namespace qor {

// Why a call on a service connection got no reply. A page-service client retries once on either.
struct ConnectionError {
    enum class Kind {
        interrupted, // the connection dropped (the service ended or was never reached mid-call)
        invalid,     // the call was refused or could not be sent or read (no such service, bad message)
    };
    Kind kind = Kind::interrupted;
    std::string message;

    static ConnectionError interrupted() {
        return {Kind::interrupted, "the connection to the service was interrupted"};
    }
    // The reason may quote what a peer sent; it stays valid UTF-8.
    static ConnectionError invalid(std::string_view why) { return {Kind::invalid, validUtf8(why)}; }
};

// A value, or the connection error that took its place.
template <typename T>
class Result {
public:
    Result(T value) : value_(std::move(value)) {}               // NOLINT: a plain value converts
    Result(ConnectionError error) : error_(std::move(error)) {} // NOLINT

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }
    T& value() { return value_; }
    const T& value() const { return value_; }
    const ConnectionError& error() const { return *error_; }

private:
    T value_{};
    std::optional<ConnectionError> error_;
};

namespace detail {
struct ConnectionCore;

// The connections this thread receives on, in `request`, `receiveUntil` or holding a
// Connection::Receiving, innermost first: while it does, their readers keep off the socket.
struct ReceivingHere {
    explicit ReceivingHere(const ConnectionCore* core) : core(core), outer(innermost) { innermost = this; }
    ~ReceivingHere() { innermost = outer; }
    ReceivingHere(const ReceivingHere&) = delete;
    ReceivingHere& operator=(const ReceivingHere&) = delete;

    static bool on(const ConnectionCore* core) {
        for (const ReceivingHere* here = innermost; here; here = here->outer)
            if (here->core == core) return true;
        return false;
    }

    const ConnectionCore* core;
    const ReceivingHere* outer;
    static inline thread_local const ReceivingHere* innermost = nullptr;
};
} // namespace detail

// The way back to one incoming call: answers it on the connection it came from. Answering a call
// whose connection has gone does nothing.
class Responder {
public:
    Responder() = default;
    bool expectsReply() const;
    void reply(std::vector<Arg> values) const;
    void refuse(const std::string& why) const; // the caller sees an `invalid` error with this text

private:
    friend struct detail::ConnectionCore;
    Responder(std::shared_ptr<detail::ConnectionCore> core, std::uint64_t callId, bool expectsReply)
        : core_(std::move(core)), callId_(callId), expectsReply_(expectsReply) {}
    std::shared_ptr<detail::ConnectionCore> core_;
    std::uint64_t callId_ = 0;
    bool expectsReply_ = false;
};

struct IncomingCall {
    std::string selector;
    std::vector<Arg> args;
    Responder responder;
};

// One end of a service connection over a Unix-domain stream socket.
//
// Several calls may be in flight at once and replies come in any order; each call is answered
// exactly once: by its reply, by the peer's refusal (`invalid`), or, when the connection drops,
// by `interrupted`. Frames are received one at a time in arrival order, by the connection's reader
// thread or by a thread waiting in `request` or `receiveUntil`: reply callbacks and the
// incoming-call handler run on whichever of them received the frame, so they must hand long work
// elsewhere, and never wait in `request` on the same connection.
//
// Sending never waits for the socket: `call`, `send` and a responder's `reply` queue the message,
// which goes out in the order queued, with its descriptors, from a writer thread of the connection
// when the socket does not take it at once. A peer that stops reading for good, so that more than
// OutgoingQueue::kMaxQueuedBytes wait, breaks the connection: what waits is dropped, and calls
// still open fail as `interrupted`, once each.
//
// A reply callback never runs on the thread that called `call`, inside it: a call that fails
// before it is sent (the connection is down, the message breaks a limit) is failed from a task
// thread. So a caller may hold a lock around `call` that its callback takes.
class Connection {
public:
    // Held in place, also when it wraps a std::function of the caller's: a call costs no allocation
    // for its callback.
    using ReplyCallback = InlineFunction<void(Result<std::vector<Arg>>)>;
    using IncomingHandler = std::function<void(IncomingCall)>;

    // `process`, when given, is the service at the other end: it is ended and reaped when the
    // connection ends.
    explicit Connection(UniqueFd socket, pid_t process = 0);
    // Invalidates, dropping what waits to be sent; waits for its threads unless on one, or on a
    // caller's thread that waits on it.
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Set these before `resume`.
    // Large payloads travel in shared memory, and the peer's do too: both ends must call it.
    void sharePayloads();
    void setIncomingHandler(IncomingHandler handler);
    void setInvalidationHandler(std::function<void()> handler); // once, after pending calls failed
    void resume();                                              // starts receiving, and writing what was queued

    void call(std::string_view selector, std::vector<Arg> args, ReplyCallback reply);
    // A call whose reply this thread waits for. While no other thread is receiving, the waiting
    // thread receives itself, what comes before its reply included, so the reply reaches it without
    // a hand-off from the reader. While it waits it has short turns on its core (ShortSlicesHere),
    // so that on a busy machine the reply wakes it at once, as it does the connection's own threads.
    Result<std::vector<Arg>> request(std::string_view selector, std::vector<Arg> args);
    // Waits until `done` holds, the connection ends or `deadline` passes; true when `done` holds.
    // As in `request`, this thread receives while it waits, one such thread at a time, and the
    // reader leaves the socket to it meanwhile, so that a reply whose callback settles `done` (a
    // future's promise) wakes this thread alone. Once it stops waiting, answered or not, the reader
    // receives again, the frames after its reply included. It hands on only frames that have
    // wholly arrived, so it never waits for the socket past the deadline, and leaves a frame still
    // arriving, with what it took of it, to the reader.
    // `done` is checked after each frame, also holding the connection's lock: it must be quick and
    // not call into it. The thread has short turns while it waits, as in `request`.
    bool receiveUntil(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline);
    // Taken by a thread before it sends a call whose reply it then waits for in `receiveUntil`, and
    // held to the end of that wait: the reader keeps off the socket from before the call is sent,
    // so a reply that comes before the wait begins is left to this thread rather than taken by the
    // reader and handed over, two wake-ups where one does. Meanwhile frames are received only by
    // waiting callers: hold it across a call and the wait that follows it, no longer.
    class Receiving {
    public:
        explicit Receiving(Connection& connection);
        ~Receiving();
        Receiving(const Receiving&) = delete;
        Receiving& operator=(const Receiving&) = delete;

    private:
        std::shared_ptr<detail::ConnectionCore> core_;
        detail::ReceivingHere here_;
    };
    // A call without reply; false when it could not be queued (the connection is down, the message
    // breaks a limit). A queued message is lost if the connection drops before it is written.
    bool send(std::string_view selector, std::vector<Arg> args);

    void invalidate();
    // Writes what was queued and gives the peer until `bound` to close its end, then invalidates:
    // after a quit, so that the service ends itself rather than being killed before it reads it.
    void endGracefully(std::chrono::milliseconds bound);
    // Invalidates, and waits until the process has been reaped, at most until `bound` (not on the
    // connection's own threads).
    void endNow(std::chrono::milliseconds bound);
    bool isValid() const;
    pid_t processId() const;
    std::optional<int> exitStatus() const; // the service's wait status, once it was reaped

private:
    std::shared_ptr<detail::ConnectionCore> core_;
    std::thread reader_;
    std::thread writer_;
};

} // namespace qor
