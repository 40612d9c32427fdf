#include "services/Connection.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <syslog.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>

#include "services/OutgoingQueue.h"
#include "services/TaskThreads.h"
#include "services/ThreadSlice.h"

namespace qor {
namespace detail {

// State shared by the connection's owner, its reader and writer threads and the responders of
// incoming calls.
struct ConnectionCore : std::enable_shared_from_this<ConnectionCore> {
    // Room for a whole message of a few MiB where the system allows it (it caps the size at
    // net.core.wmem_max): the thread that sends such a message then writes it at once, where
    // otherwise the writer thread would hand it over a socket's worth at a time, each piece a
    // wake-up on both sides.
    static constexpr int kSocketBufferBytes = 4 << 20;

    ConnectionCore(UniqueFd socket, pid_t process)
        : socket(std::move(socket)), process(process), arrivals(::epoll_create1(EPOLL_CLOEXEC)),
          readerArrivals(::epoll_create1(EPOLL_CLOEXEC)), readerNudge(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        ::setsockopt(this->socket.get(), SOL_SOCKET, SO_SNDBUF, &kSocketBufferBytes, sizeof kSocketBufferBytes);
        watchArrivals(arrivals.get());
        epoll_event forReader = readerEvents(true);
        ::epoll_ctl(readerArrivals.get(), EPOLL_CTL_ADD, this->socket.get(), &forReader);
        epoll_event nudged{};
        nudged.events = EPOLLIN;
        nudged.data.fd = readerNudge.get();
        ::epoll_ctl(readerArrivals.get(), EPOLL_CTL_ADD, readerNudge.get(), &nudged);
    }

    // Edge-triggered, and exclusive where the system allows it, so that an arrival wakes one
    // thread waiting for it. The peer's close wakes them all either way.
    void watchArrivals(int set) {
        epoll_event wanted{};
        wanted.events = EPOLLIN | EPOLLET | EPOLLEXCLUSIVE;
        wanted.data.fd = socket.get();
        if (::epoll_ctl(set, EPOLL_CTL_ADD, socket.get(), &wanted) == 0) return;
        wanted.events = EPOLLIN | EPOLLRDHUP | EPOLLET;
        ::epoll_ctl(set, EPOLL_CTL_ADD, socket.get(), &wanted);
    }

    UniqueFd socket;
    pid_t process = 0;
    // Edge-triggered on the socket: tells a caller receiving in `receiveUntil` of each arrival,
    // where a poll would tell it only that something is there, also when it is part of a frame.
    UniqueFd arrivals;
    // The reader's own look at the socket, which holds the socket only while no caller receives,
    // and is nudged when a caller leaves it something to read.
    UniqueFd readerArrivals;
    UniqueFd readerNudge;
    OutgoingQueue outgoing{socket.get()};
    // Whoever holds `reading` reads and dispatches the next frames: the reader thread, or a caller
    // of `request` waiting for its reply. One at a time, so frames are handled in arrival order.
    FrameReader frames{socket.get()};
    bool reading = false; // under mutex
    std::condition_variable readingChanged;
    // Set by the first `request` (under mutex). Until then nobody but the reader reads, so it blocks
    // in the read itself: a poll first would cost a call per frame and hand nothing to anyone.
    bool callersWait = false;
    // Callers in `request` or `receiveUntil` (under mutex). While there are any, they receive and
    // the reader reads nothing; the last to leave nudges it when something waits to be read.
    int receivingCallers = 0;
    // A caller left the next frame to the reader (under mutex): one too large to wait for whole,
    // one its deadline cut, or the end of the connection. The reader reads it also while callers wait.
    bool leftToReader = false;
    // A caller receiving for itself waits for frames up to this size to arrive whole.
    static constexpr std::size_t kWholeFrameBytes = 64 * 1024;
    Connection::IncomingHandler onCall;
    std::function<void()> onInvalidated;

    mutable std::mutex mutex;
    // Calls waiting for their reply, in the order sent: few at a time, and most often answered in
    // that order, so a flat list finds them at once and, reused, costs no allocation per call.
    using Pending = std::vector<std::pair<std::uint64_t, Connection::ReplyCallback>>;
    Pending pending;
    std::uint64_t nextCallId = 1;
    bool valid = true;
    bool tornDown = false;
    bool callsFailed = false; // torn down, and every call then open answered
    bool finished = false;    // torn down and the process reaped
    std::condition_variable finishedChanged;
    std::optional<int> exitStatus;

    // Large payloads go through this side's ring, which the peer is offered before the first.
    bool sharesPayloads = false;
    // Held from placing payloads in the ring until their frame is queued: the peer takes the ring in
    // the order frames arrive, so they must go out in the order their payloads were placed.
    std::mutex placing;
    SharedPayloadRing ring;
    bool ringOffered = false; // under placing

    // Queues one frame, or throws FrameError when it breaks a limit. A connection that can send no
    // more is broken, so the reader tears it down.
    void queue(FrameKind kind, std::uint64_t callId, std::string_view selector, std::vector<Arg> args) {
        std::unique_lock lock(placing, std::defer_lock);
        if (sharesPayloads && std::any_of(args.begin(), args.end(), sharable)) {
            lock.lock();
            placeShared(args);
        }
        if (!outgoing.push(OutgoingFrame(kind, callId, selector, std::move(args)))) shutdownSocket();
    }

    static bool sharable(const Arg& arg) {
        return (arg.type == ArgType::blob || arg.type == ArgType::text || arg.type == ArgType::bytes) &&
               arg.bytes.size() >= kSharedPayloadMinBytes;
    }

    // Moves the large payloads into the ring where it has room, offering the ring first. A message
    // over the limit is left whole, to be refused as it would be without the ring. Holding `placing`.
    void placeShared(std::vector<Arg>& args) {
        std::size_t total = 0;
        for (const Arg& arg : args) total += arg.bytes.size();
        if (total > kMaxFrameBodyBytes) return;
        if (!ringOffered) {
            if (!ring.ready()) return;
            std::vector<UniqueFd> files = ring.forPeer();
            if (files.empty()) return;
            std::vector<Arg> offer;
            offer.push_back(Arg::files(std::move(files)));
            if (!outgoing.push(OutgoingFrame(FrameKind::region, 0, {}, std::move(offer)))) return;
            ringOffered = true;
        }
        for (Arg& arg : args) {
            if (!sharable(arg)) continue;
            const std::optional<std::uint64_t> position = ring.place(arg.bytes);
            if (!position) continue;
            const SharedPlace place{*position, static_cast<std::uint32_t>(arg.bytes.size()),
                                    static_cast<std::uint8_t>(arg.type)};
            arg = Arg{ArgType::shared, place.encoded(), {}};
        }
    }

    void shutdownSocket() {
        {
            std::lock_guard lock(mutex);
            valid = false;
        }
        ::shutdown(socket.get(), SHUT_RDWR);
    }

    Connection::ReplyCallback takePending(std::uint64_t callId) {
        std::lock_guard lock(mutex);
        auto found =
            std::find_if(pending.begin(), pending.end(), [&](const auto& entry) { return entry.first == callId; });
        if (found == pending.end()) return {};
        Connection::ReplyCallback callback = std::move(found->second);
        pending.erase(found);
        return callback;
    }

    void answer(std::uint64_t callId, Result<std::vector<Arg>> result) {
        if (Connection::ReplyCallback callback = takePending(callId)) guarded([&] { callback(std::move(result)); });
    }

    void reply(std::uint64_t callId, std::vector<Arg> values) {
        try {
            queue(FrameKind::reply, callId, {}, std::move(values));
        } catch (const FrameError& error) {
            refuse(callId, std::string("the reply could not be sent: ") + error.what());
        }
    }

    void refuse(std::uint64_t callId, const std::string& why) {
        std::vector<Arg> args;
        args.push_back(Arg::text(why));
        queue(FrameKind::failure, callId, {}, std::move(args));
    }

    static void guarded(const std::function<void()>& work) { runGuarded("a handler of a service connection", work); }

    void receive(Frame& frame) {
        switch (frame.kind) {
        case FrameKind::reply:
            answer(frame.callId, std::move(frame.args));
            return;
        case FrameKind::failure: {
            const bool explained = !frame.args.empty() && frame.args.front().type == ArgType::text;
            answer(frame.callId,
                   ConnectionError::invalid(explained ? frame.args.front().bytes : "the service refused the call"));
            return;
        }
        case FrameKind::call:
        case FrameKind::oneway: {
            const bool expectsReply = frame.kind == FrameKind::call;
            if (!onCall) {
                if (expectsReply) refuse(frame.callId, "nothing is exported on this connection");
                return;
            }
            IncomingCall call{std::move(frame.selector), std::move(frame.args),
                              Responder(shared_from_this(), frame.callId, expectsReply)};
            guarded([&] { onCall(std::move(call)); });
            return;
        }
        case FrameKind::region: // taken by the frame reader
            return;
        }
    }

    void receiveMalformed(const FrameReader::ReadResult& outcome) {
        const std::string why = "the message could not be read: " + outcome.problem;
        switch (outcome.frame.kind) {
        case FrameKind::call:
            refuse(outcome.frame.callId, why);
            return;
        case FrameKind::reply:
        case FrameKind::failure:
            answer(outcome.frame.callId, ConnectionError::invalid(why));
            return;
        default:
            syslog(LOG_WARNING, "service connection: %s", why.c_str());
        }
    }

    // Reads and dispatches one frame; false once the connection is closed. Called holding `reading`.
    bool readOne() {
        FrameReader::ReadResult outcome = frames.next();
        if (outcome.status == FrameReader::Status::closed) return false;
        if (outcome.status == FrameReader::Status::setUp) return true;
        if (outcome.status == FrameReader::Status::malformed)
            receiveMalformed(outcome);
        else
            receive(outcome.frame);
        return true;
    }

    bool readableNow() {
        pollfd wanted{socket.get(), POLLIN, 0};
        return frames.buffered() || ::poll(&wanted, 1, 0) > 0;
    }

    // The reader's turn: nobody reads, and no caller receives or one left it the next frame.
    bool readersTurn() const { return !reading && (receivingCallers == 0 || leftToReader); }

    // Sleeps until the socket or a caller has something for the reader; false when it cannot, as
    // without its nudge a frame left to it would wait for the next arrival.
    bool awaitArrival() {
        if (readerNudge.get() < 0) return false;
        epoll_event events[2];
        const int woken = ::epoll_wait(readerArrivals.get(), events, 2, -1);
        if (woken < 0) return errno == EINTR;
        for (int i = 0; i < woken; ++i) {
            eventfd_t nudges = 0;
            if (events[i].data.fd == readerNudge.get()) ::eventfd_read(readerNudge.get(), &nudges);
        }
        return true;
    }

    void nudgeReader() { ::eventfd_write(readerNudge.get(), 1); }

    // Reads frame after frame. Once callers wait in `request`, it looks before each frame, and
    // reads only while no caller receives: while one does, an arrival wakes that caller alone.
    void readLoop() {
        // `reading` kept from the last frame: no caller waits for a reply, so none wants it, and the
        // next frame is read at once.
        bool holding = false;
        for (;;) {
            if (!holding) {
                std::unique_lock lock(mutex);
                if (!readersTurn()) {
                    lock.unlock();
                    if (!awaitArrival()) break;
                    continue;
                }
                reading = true;
                // Reading without a look is right while no caller reads: it waits for the next frame.
                const bool ready = leftToReader || !callersWait;
                leftToReader = false;
                lock.unlock();
                if (!ready && !readableNow()) {
                    {
                        std::lock_guard hold(mutex);
                        reading = false;
                    }
                    readingChanged.notify_all();
                    if (!awaitArrival()) break;
                    continue;
                }
            }
            const bool open = readOne();
            {
                std::lock_guard lock(mutex);
                holding = open && !callersWait;
                if (!holding) reading = false;
            }
            if (!holding) readingChanged.notify_all();
            if (!open) break;
        }
        tearDown();
    }

    // The socket in the reader's set, always edge-triggered. Switched off it asks for no events,
    // but the system still reports the peer's hang-up: edge-triggered, that wakes the reader once
    // rather than on every wait while a caller receives. It stays in the set; switching it costs one
    // call where taking it out and putting it back costs two, each dearer. Never exclusive, which
    // could not be switched, and need not be: while it is on, no caller waits in the callers' set.
    epoll_event readerEvents(bool on) const {
        epoll_event events{};
        events.events = EPOLLET | (on ? EPOLLIN | EPOLLRDHUP : 0);
        events.data.fd = socket.get();
        return events;
    }

    // A caller's start of receiving, holding the mutex. The first switches the socket off in the
    // reader's set: an arrival before that caller sleeps for it, such as a quick reply to the call
    // it is about to send, would otherwise wake the reader for nothing, a third thread on cores the
    // caller and the peer already share.
    void callerComes() {
        callersWait = true;
        if (receivingCallers++ != 0) return;
        epoll_event off = readerEvents(false);
        ::epoll_ctl(readerArrivals.get(), EPOLL_CTL_MOD, socket.get(), &off);
    }

    // A caller's end of receiving, holding the mutex: the last to leave switches the socket back on
    // for the reader, which the system wakes at once when something waits there, such as the frame
    // after a reply.
    void callerLeaves() {
        if (--receivingCallers != 0) return;
        epoll_event on = readerEvents(true);
        ::epoll_ctl(readerArrivals.get(), EPOLL_CTL_MOD, socket.get(), &on);
    }

    // A caller that stopped short of a frame leaves it to the reader, holding the mutex.
    void leaveToReader() {
        leftToReader = true;
        nudgeReader();
    }

    // Sends a call and waits for its reply on this thread, reading the socket itself while no other
    // thread does, so that the reply needs no hand-off from the reader.
    Result<std::vector<Arg>> request(std::string_view selector, std::vector<Arg> args) {
        // The answer is set once, by the thread that receives the reply. This thread alone reads it, so
        // when it receives the reply itself it sets it without the mutex; another thread sets it under
        // the mutex and wakes this one. `answered` lets this thread look between frames unlocked.
        struct Waiting {
            std::optional<Result<std::vector<Arg>>> answer;
            std::atomic<bool> answered{false};
            std::thread::id caller = std::this_thread::get_id();
            bool done() const { return answered.load(std::memory_order_acquire); }
        } waiting;
        const ReceivingHere here(this);
        const ShortSlicesHere wakesAtOnce;
        std::uint64_t callId = 0;
        bool reads = false; // `reading` taken with the call, so the reply is read without a second look
        {
            std::lock_guard lock(mutex);
            if (!valid) return ConnectionError::interrupted();
            callerComes();
            callId = nextCallId++;
            pending.emplace_back(callId, [this, &waiting](Result<std::vector<Arg>> result) {
                if (std::this_thread::get_id() == waiting.caller) {
                    waiting.answer.emplace(std::move(result));
                    waiting.answered.store(true, std::memory_order_release);
                    return;
                }
                {
                    std::lock_guard hold(mutex);
                    waiting.answer.emplace(std::move(result));
                    waiting.answered.store(true, std::memory_order_release);
                }
                readingChanged.notify_all();
            });
            if (!reading && !leftToReader && !tornDown) {
                reading = true;
                reads = true;
            }
        }
        std::unique_lock lock(mutex, std::defer_lock);
        try {
            queue(FrameKind::call, callId, selector, std::move(args));
        } catch (const FrameError& error) {
            if (takePending(callId)) {
                lock.lock();
                if (reads) {
                    reading = false;
                    readingChanged.notify_all();
                }
                callerLeaves();
                return ConnectionError::invalid(error.what());
            }
        }
        if (!reads) lock.lock();
        for (;;) {
            if (!reads) {
                if (waiting.done()) break;
                if (reading || leftToReader || tornDown) {
                    readingChanged.wait(lock);
                    continue;
                }
                reading = true;
                lock.unlock();
            }
            reads = false;
            bool open = true;
            while (open && !waiting.done()) open = readOne();
            lock.lock();
            reading = false;
            readingChanged.notify_all();
            // A closed connection is the reader's to tear down; it fails this call with the rest.
            if (!open && !waiting.done()) {
                leaveToReader();
                readingChanged.wait(lock, [&] { return waiting.done(); });
            }
        }
        callerLeaves();
        return std::move(*waiting.answer);
    }

    // Reads frames that have wholly arrived until `done` holds or the deadline passes, waiting for
    // them until then. Called holding `reading`; false when the connection closed, when the
    // deadline passed with a frame begun, or when a large frame has begun, so that the reader reads
    // on: it reads a large frame as it comes, in step with the peer's writing, where waiting for it
    // whole would start copying it only once the peer is done.
    bool receiveArrived(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline) {
        while (!done()) {
            const FrameReader::Arrival arrival = frames.bufferedArrival();
            if (arrival.whole()) {
                if (!readOne()) return false;
                continue;
            }
            if (arrival.frameBytes > kWholeFrameBytes) return false;
            // What came is taken at once; a closed connection is left to the reader to tear down.
            const long took = frames.takeArrived();
            if (took < 0) return false;
            if (took > 0) continue;
            const bool begun = frames.buffered();
            int timeout = -1;
            if (deadline != std::chrono::steady_clock::time_point::max()) {
                const auto left = deadline - std::chrono::steady_clock::now();
                if (left <= std::chrono::steady_clock::duration::zero()) return !begun;
                // Rounded up, so the wait never ends before the deadline.
                timeout = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
            }
            // Woken by each arrival, also of the rest of a frame that has begun.
            epoll_event event{};
            if (::epoll_wait(arrivals.get(), &event, 1, timeout) < 0 && errno != EINTR) return false;
        }
        return true;
    }

    bool receiveUntil(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline) {
        const ReceivingHere here(this);
        const ShortSlicesHere wakesAtOnce;
        std::unique_lock lock(mutex);
        callerComes();
        for (;;) {
            const bool answered = done();
            if (answered || callsFailed || std::chrono::steady_clock::now() >= deadline) {
                callerLeaves();
                return answered;
            }
            // A frame left to the reader is waited for rather than looked at again. Torn down: the
            // calls still open are being failed, this thread's among them.
            if (reading || leftToReader || tornDown) {
                readingChanged.wait_until(lock, deadline);
                continue;
            }
            reading = true;
            lock.unlock();
            const bool read = receiveArrived(done, deadline);
            lock.lock();
            reading = false;
            readingChanged.notify_all();
            if (!read) leaveToReader();
        }
    }

    // Ends the service, fails every call still waiting, and tells the owner; runs once.
    void tearDown() {
        Pending orphans;
        {
            std::lock_guard lock(mutex);
            if (tornDown) return;
            tornDown = true;
            valid = false;
            orphans.swap(pending);
        }
        ::shutdown(socket.get(), SHUT_RDWR);
        outgoing.close();
        reapProcess();
        {
            std::lock_guard lock(mutex);
            finished = true;
        }
        finishedChanged.notify_all();
        for (auto& [callId, callback] : orphans) guarded([&] { callback(ConnectionError::interrupted()); });
        // Wakes callers of `receiveUntil` whose calls were among those just failed.
        {
            const std::lock_guard lock(mutex);
            callsFailed = true;
        }
        readingChanged.notify_all();
        if (onInvalidated) guarded(onInvalidated);
    }

    void reapProcess() {
        if (process <= 0) return;
        // The service lives only for this connection; whatever it is doing now has no reader.
        ::kill(process, SIGKILL);
        int status = 0;
        pid_t reaped;
        do {
            reaped = ::waitpid(process, &status, 0);
        } while (reaped < 0 && errno == EINTR);
        std::lock_guard lock(mutex);
        if (reaped == process) exitStatus = status;
    }
};

} // namespace detail

namespace {

// Fails a call from a task thread, so that its callback never runs inside `call`.
void failLater(Connection::ReplyCallback reply, ConnectionError error) {
    TaskThreads::shared().run([reply = std::move(reply), error = std::move(error)] { reply(error); });
}

// Waits for one of the connection's threads. A connection that ends on that very thread (from one
// of its callbacks) has it joined on a task thread once the callback has returned, and so does one
// that ends on a thread the thread waits for: a caller waiting on the connection, to whom the reader
// leaves the socket until it has left.
void finish(std::thread& thread, bool waitsForThisThread = false) {
    if (!thread.joinable()) return;
    if (waitsForThisThread || thread.get_id() == std::this_thread::get_id())
        return TaskThreads::shared().adopt(std::move(thread));
    thread.join();
}

} // namespace

bool Responder::expectsReply() const { return expectsReply_; }

void Responder::reply(std::vector<Arg> values) const {
    if (core_ && expectsReply_) core_->reply(callId_, std::move(values));
}

void Responder::refuse(const std::string& why) const {
    if (core_ && expectsReply_) core_->refuse(callId_, why);
}

Connection::Connection(UniqueFd socket, pid_t process)
    : core_(std::make_shared<detail::ConnectionCore>(std::move(socket), process)) {}

Connection::~Connection() {
    invalidate();
    // Ends the writer also when the reader, which would close the queue, is the thread ending us.
    core_->outgoing.close();
    if (!reader_.joinable()) {
        core_->tearDown();
        return;
    }
    // Ended from a callback that a caller waiting on the connection received: the reader reads the
    // end of the connection only once that caller has left it.
    finish(reader_, detail::ReceivingHere::on(core_.get()));
    finish(writer_);
}

void Connection::setIncomingHandler(IncomingHandler handler) { core_->onCall = std::move(handler); }

void Connection::sharePayloads() {
    core_->sharesPayloads = true;
    core_->frames.acceptSharedPayloads();
}

void Connection::setInvalidationHandler(std::function<void()> handler) { core_->onInvalidated = std::move(handler); }

void Connection::resume() {
    // The handles are set holding the lock the reader takes before its first frame: a callback may
    // end the connection from the reader, and its destructor must find the handle to pass it on.
    const std::lock_guard lock(core_->mutex);
    if (reader_.joinable()) return;
    writer_ = std::thread([core = core_] {
        useShortSlices();
        core->outgoing.run();
        core->shutdownSocket(); // the queue ended: closed, or a write failed
    });
    reader_ = std::thread([core = core_] {
        useShortSlices();
        { const std::lock_guard started(core->mutex); }
        core->readLoop();
    });
}

Connection::Receiving::Receiving(Connection& connection) : core_(connection.core_), here_(core_.get()) {
    const std::lock_guard lock(core_->mutex);
    core_->callerComes();
}

Connection::Receiving::~Receiving() {
    const std::lock_guard lock(core_->mutex);
    core_->callerLeaves();
}

Result<std::vector<Arg>> Connection::request(std::string_view selector, std::vector<Arg> args) {
    // The wait may outlast this object, when another thread ends the connection meanwhile.
    const std::shared_ptr<detail::ConnectionCore> core = core_;
    return core->request(selector, std::move(args));
}

bool Connection::receiveUntil(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline) {
    const std::shared_ptr<detail::ConnectionCore> core = core_;
    return core->receiveUntil(done, deadline);
}

void Connection::call(std::string_view selector, std::vector<Arg> args, ReplyCallback reply) {
    std::uint64_t callId = 0;
    {
        std::unique_lock lock(core_->mutex);
        if (!core_->valid) {
            lock.unlock();
            failLater(std::move(reply), ConnectionError::interrupted());
            return;
        }
        callId = core_->nextCallId++;
        core_->pending.emplace_back(callId, std::move(reply));
    }
    try {
        core_->queue(FrameKind::call, callId, selector, std::move(args));
    } catch (const FrameError& error) {
        if (ReplyCallback callback = core_->takePending(callId)) {
            failLater(std::move(callback), ConnectionError::invalid(error.what()));
        }
    }
}

bool Connection::send(std::string_view selector, std::vector<Arg> args) {
    if (!isValid()) return false;
    try {
        core_->queue(FrameKind::oneway, 0, selector, std::move(args));
    } catch (const FrameError& error) {
        syslog(LOG_WARNING, "service connection: %s", error.what());
        return false;
    }
    return isValid();
}

void Connection::invalidate() { core_->shutdownSocket(); }

void Connection::endGracefully(std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    // The queue also ends when the peer has already closed its end and the reader is tearing the
    // connection down: the wait for the process is the same then.
    core_->outgoing.waitUntilSent(bound);
    if (std::this_thread::get_id() != reader_.get_id()) {
        // The reader ends the connection when the peer closes its end; the process is reaped then.
        std::unique_lock lock(core_->mutex);
        core_->finishedChanged.wait_until(lock, deadline, [&] { return core_->finished; });
    }
    core_->shutdownSocket();
}

void Connection::endNow(std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    core_->shutdownSocket();
    if (std::this_thread::get_id() == reader_.get_id() || std::this_thread::get_id() == writer_.get_id()) return;
    std::unique_lock lock(core_->mutex);
    core_->finishedChanged.wait_until(lock, deadline, [&] { return core_->finished; });
}

bool Connection::isValid() const {
    std::lock_guard lock(core_->mutex);
    return core_->valid;
}

pid_t Connection::processId() const { return core_->process; }

std::optional<int> Connection::exitStatus() const {
    std::lock_guard lock(core_->mutex);
    return core_->exitStatus;
}

} // namespace qor
