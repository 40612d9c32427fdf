#include "services/Connection.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <syslog.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <map>
#include <mutex>

#include "services/OutgoingQueue.h"
#include "services/TaskThreads.h"

namespace qor {
namespace detail {

// State shared by the connection's owner, its reader and writer threads and the responders of
// incoming calls.
struct ConnectionCore : std::enable_shared_from_this<ConnectionCore> {
  ConnectionCore(UniqueFd socket, pid_t process) : socket(std::move(socket)), process(process) {}

  UniqueFd socket;
  pid_t process = 0;
  OutgoingQueue outgoing{socket.get()};
  // Whoever holds `reading` reads and dispatches the next frames: the reader thread, or a caller
  // of `request` waiting for its reply. One at a time, so frames are handled in arrival order.
  FrameReader frames{socket.get()};
  bool reading = false; // under mutex
  std::condition_variable readingChanged;
  // Times a waiting caller took `reading` (under mutex): when none did while the reader waited
  // for the socket, what woke it is still there to read.
  std::uint64_t callerReadings = 0;
  // Set by the first `request` (under mutex). Until then nobody but the reader reads, so it blocks
  // in the read itself: a poll first would cost a call per frame and hand nothing to anyone.
  bool callersWait = false;
  // The reader steps aside while callers read: it is not woken when one is done, since back-to-back
  // calls would wake it for every reply, but looks again after at most this long.
  static constexpr std::chrono::milliseconds kReaderAside{1};
  std::condition_variable readerResume;
  Connection::IncomingHandler onCall;
  std::function<void()> onInvalidated;

  mutable std::mutex mutex;
  std::map<std::uint64_t, Connection::ReplyCallback> pending;
  std::uint64_t nextCallId = 1;
  bool valid = true;
  bool tornDown = false;
  bool finished = false; // torn down and the process reaped
  std::condition_variable finishedChanged;
  std::optional<int> exitStatus;

  // Queues one frame, or throws FrameError when it breaks a limit. A connection that can send no
  // more is broken, so the reader tears it down.
  void queue(Frame frame) {
    if (!outgoing.push(std::make_unique<OutgoingFrame>(std::move(frame)))) shutdownSocket();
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
    auto found = pending.find(callId);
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
      queue(Frame{FrameKind::reply, callId, {}, std::move(values)});
    } catch (const FrameError& error) {
      refuse(callId, std::string("the reply could not be sent: ") + error.what());
    }
  }

  void refuse(std::uint64_t callId, const std::string& why) {
    Frame frame{FrameKind::failure, callId, {}, {}};
    frame.args.push_back(Arg::text(why));
    queue(std::move(frame));
  }

  static void guarded(const std::function<void()>& work) { runGuarded("a handler of a service connection", work); }

  void receive(Frame frame) {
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
    }
  }

  void receiveMalformed(const FrameReader::Outcome& outcome) {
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
    FrameReader::Outcome outcome = frames.next();
    if (outcome.status == FrameReader::Status::closed) return false;
    if (outcome.status == FrameReader::Status::malformed)
      receiveMalformed(outcome);
    else
      receive(std::move(outcome.frame));
    return true;
  }

  bool readableNow() {
    pollfd wanted{socket.get(), POLLIN, 0};
    return frames.buffered() || ::poll(&wanted, 1, 0) > 0;
  }

  // Reads frame after frame. Once callers wait in `request`, waits for the socket first and reads
  // what came only when no caller took it.
  void readLoop() {
    std::uint64_t seen = 0; // callers' readings when the reader last held `reading`
    bool buffered = false;
    bool polling = false;
    for (;;) {
      bool ready = buffered;
      if (!buffered && polling) {
        pollfd wanted{socket.get(), POLLIN, 0};
        const int polled = ::poll(&wanted, 1, -1);
        if (polled < 0 && errno != EINTR) break;
        ready = polled > 0;
      }
      {
        std::unique_lock lock(mutex);
        while (reading) readerResume.wait_for(lock, kReaderAside);
        reading = true;
        // Reading without a poll is right while no caller reads: it waits for the next frame.
        const bool direct = !callersWait;
        ready = direct || (ready && callerReadings == seen);
        polling = !direct;
      }
      const bool open = (!ready && !readableNow()) || readOne();
      buffered = frames.buffered();
      {
        std::lock_guard lock(mutex);
        reading = false;
        seen = callerReadings;
      }
      readingChanged.notify_all();
      if (!open) break;
    }
    tearDown();
  }

  // Sends a call and waits for its reply on this thread, reading the socket itself while no other
  // thread does, so that the reply needs no hand-off from the reader.
  Result<std::vector<Arg>> request(Frame frame) {
    struct Waiting {
      std::optional<Result<std::vector<Arg>>> answer;
      std::thread::id caller = std::this_thread::get_id();
    } waiting;
    std::optional<Result<std::vector<Arg>>>& answer = waiting.answer;
    {
      std::unique_lock lock(mutex);
      if (!valid) return ConnectionError::interrupted();
      callersWait = true;
      frame.callId = nextCallId++;
      // Two pointers, so the callback is held without an allocation.
      pending.emplace(frame.callId, [this, &waiting](Result<std::vector<Arg>> result) {
        {
          std::lock_guard hold(mutex);
          waiting.answer.emplace(std::move(result));
        }
        if (std::this_thread::get_id() != waiting.caller) readingChanged.notify_all();
      });
    }
    const std::uint64_t callId = frame.callId;
    try {
      queue(std::move(frame));
    } catch (const FrameError& error) {
      if (takePending(callId)) return ConnectionError::invalid(error.what());
    }
    std::unique_lock lock(mutex);
    while (!answer) {
      if (reading || tornDown) {
        readingChanged.wait(lock);
        continue;
      }
      reading = true;
      ++callerReadings;
      lock.unlock();
      bool open = true;
      while (open) {
        {
          std::lock_guard hold(mutex);
          if (answer) break;
        }
        open = readOne();
      }
      lock.lock();
      reading = false;
      readingChanged.notify_all();
      // A closed connection is the reader's to tear down; it fails this call with the rest.
      if (!open && !answer) {
        readerResume.notify_one();
        readingChanged.wait(lock, [&] { return answer.has_value(); });
      }
    }
    return std::move(*answer);
  }

  // Ends the service, fails every call still waiting, and tells the owner; runs once.
  void tearDown() {
    std::map<std::uint64_t, Connection::ReplyCallback> orphans;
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

// Waits for one of the connection's threads, unless the connection ends on that very thread (from
// one of its callbacks).
void finish(std::thread& thread) {
  if (!thread.joinable()) return;
  if (thread.get_id() == std::this_thread::get_id()) return thread.detach();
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
  finish(reader_);
  finish(writer_);
}

void Connection::setIncomingHandler(IncomingHandler handler) { core_->onCall = std::move(handler); }

void Connection::setInvalidationHandler(std::function<void()> handler) { core_->onInvalidated = std::move(handler); }

void Connection::resume() {
  if (reader_.joinable()) return;
  writer_ = std::thread([core = core_] {
    core->outgoing.run();
    core->shutdownSocket(); // the queue ended: closed, or a write failed
  });
  reader_ = std::thread([core = core_] { core->readLoop(); });
}

Result<std::vector<Arg>> Connection::request(std::string selector, std::vector<Arg> args) {
  // The wait may outlast this object, when another thread ends the connection meanwhile.
  const std::shared_ptr<detail::ConnectionCore> core = core_;
  return core->request(Frame{FrameKind::call, 0, std::move(selector), std::move(args)});
}

void Connection::call(std::string selector, std::vector<Arg> args, ReplyCallback reply) {
  Frame frame{FrameKind::call, 0, std::move(selector), std::move(args)};
  {
    std::unique_lock lock(core_->mutex);
    if (!core_->valid) {
      lock.unlock();
      failLater(std::move(reply), ConnectionError::interrupted());
      return;
    }
    frame.callId = core_->nextCallId++;
    core_->pending.emplace(frame.callId, std::move(reply));
  }
  const std::uint64_t callId = frame.callId;
  try {
    core_->queue(std::move(frame));
  } catch (const FrameError& error) {
    if (ReplyCallback callback = core_->takePending(callId)) {
      failLater(std::move(callback), ConnectionError::invalid(error.what()));
    }
  }
}

bool Connection::send(std::string selector, std::vector<Arg> args) {
  if (!isValid()) return false;
  try {
    core_->queue(Frame{FrameKind::oneway, 0, std::move(selector), std::move(args)});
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
