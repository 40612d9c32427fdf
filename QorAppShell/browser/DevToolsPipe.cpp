#include "browser/DevToolsPipe.h"

#include "opening/Library.h"

#include <platform/SystemLog.h>
#include <services/JsonCoding.h>
#include <services/JsonScan.h>

#include <QPointer>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace qor {

using nlohmann::json;

namespace {

// A pipe whose ends lie above the descriptors the child is given, so that moving them into
// place always clears close-on-exec.
void highPipe(int ends[2]) {
    int raw[2];
    if (::pipe2(raw, O_CLOEXEC) != 0) throw std::runtime_error(std::string("no pipe: ") + std::strerror(errno));
    for (int i = 0; i < 2; ++i) {
        ends[i] = ::fcntl(raw[i], F_DUPFD_CLOEXEC, 10);
        ::close(raw[i]);
    }
}

// In this user's private runtime folder where there is one, else in the temporary folder: left to
// itself the browser makes a folder in the shared temporary folder at each start and leaves it
// behind whenever it is stopped before it could tidy up.
std::filesystem::path makeScratchFolder() {
    std::filesystem::path base;
    try {
        base = Library::runtimeFolder();
    } catch (const std::exception&) {
        base = std::filesystem::temp_directory_path();
    }
    std::string pattern = (base / "quorrel-browser-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("The browser couldn't be started: " + std::string(std::strerror(errno)));
    return pattern;
}

// A write to a browser that has ended fails with EPIPE instead of raising SIGPIPE, which would end
// the application: the signal stays blocked on this thread for the write, and one it raised is
// taken before the old mask comes back.
ssize_t writeQuietly(int descriptor, const char* data, std::size_t size) {
    sigset_t brokenPipe;
    sigemptyset(&brokenPipe);
    sigaddset(&brokenPipe, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
    sigset_t old;
    pthread_sigmask(SIG_BLOCK, &brokenPipe, &old);
    const ssize_t written = ::write(descriptor, data, size);
    const int writeError = errno;
    if (written < 0 && writeError == EPIPE && !wasPending) {
        const timespec none{};
        while (sigtimedwait(&brokenPipe, nullptr, &none) == SIGPIPE) {}
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = writeError;
    return written;
}

std::string mebibytes(std::size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

} // namespace

namespace devtools {

struct Incoming {
    enum class Kind { reply, event, unreadable, ended };
    Kind kind = Kind::unreadable;
    // The command a reply answers; of an unreadable message, the one it seems to answer (0: none).
    std::int64_t id = 0;
    std::string method;
    std::string session;
    // The reply's result or the event's params: always an object.
    json body = json::object();
    // The reply's error, what was unreadable, or why the pipe stops the browser.
    std::string text;
    std::size_t size = 0;
};

struct Inbox {
    std::mutex lock;
    std::condition_variable room;
    std::deque<Incoming> messages;
    std::size_t bytes = 0;
    bool posted = false;
    bool stopping = false;
};

} // namespace devtools

namespace {

using devtools::Incoming;

Incoming unreadableMessage(const std::string& what, std::size_t size) {
    Incoming in;
    in.kind = Incoming::Kind::unreadable;
    in.text = "The browser sent " + what + ".";
    in.size = size;
    return in;
}

// One that can't be read at all, which may still name the command it answers.
Incoming unreadableAnswer(const std::string& what, std::string_view text) {
    Incoming in = unreadableMessage(what, text.size());
    // Its top-level "id", found on one pass: the command it answers then fails at once instead of
    // waiting out its answer time.
    in.id = jsonTopLevelInteger(text, "id").value_or(0);
    return in;
}

// Everything in a message comes from the browser: its shape is checked before it is read, its
// envelope field by field here, and what its body holds by each receiver.
Incoming parseMessage(const std::string& text, const DevToolsPipe::Limits& limits) {
    // Whether it is an answer or an event is known only once it is read: a message within what an
    // event may hold is read as either, a longer one only as an answer.
    const bool eventSized =
        text.size() <= limits.eventBytes && !jsonShapeProblem(text, limits.depth, limits.eventValues).has_value();
    if (!eventSized)
        if (const auto problem = jsonShapeProblem(text, limits.depth, limits.answerValues))
            return unreadableAnswer("a message that " + *problem, text);
    json message = json::parse(text, nullptr, false);
    if (!message.is_object()) return unreadableAnswer("a message that isn't a JSON object", text);
    Incoming in;
    in.size = text.size();
    if (const auto session = message.find("sessionId"); session != message.end()) {
        if (!session->is_string()) return unreadableMessage("a message whose session isn't a text", text.size());
        in.session = session->get<std::string>();
    }
    if (const auto id = message.find("id"); id != message.end()) {
        if (!id->is_number_integer()) return unreadableMessage("an answer without a command number", text.size());
        in.kind = Incoming::Kind::reply;
        // Non-negative numbers are read as unsigned: one past the range of ours answers nothing.
        in.id = id->is_number_unsigned() && id->get<std::uint64_t>() > std::uint64_t(INT64_MAX)
                    ? -1
                    : id->get<std::int64_t>();
        if (const auto error = message.find("error"); error != message.end()) {
            const auto said = error->is_object() ? error->find("message") : error->end();
            in.text = error->is_object() && said != error->end() && said->is_string() && !said->empty()
                          ? said->get<std::string>()
                          : std::string("The browser refused the command");
            return in;
        }
        const auto result = message.find("result");
        if (result == message.end()) return in;
        if (!result->is_object()) {
            in.text = "The browser's answer couldn't be read";
            return in;
        }
        in.body = std::move(*result);
        return in;
    }
    const auto method = message.find("method");
    if (method == message.end() || !method->is_string())
        return unreadableMessage("a message that is neither an answer nor an event", text.size());
    in.kind = Incoming::Kind::event;
    in.method = method->get<std::string>();
    if (!eventSized) return unreadableMessage("the event " + in.method + " larger than an event may be", text.size());
    if (const auto params = message.find("params"); params != message.end()) {
        if (!params->is_object())
            return unreadableMessage("the event " + in.method + " without its fields", text.size());
        in.body = std::move(*params);
    }
    return in;
}

} // namespace

DevToolsPipe::DevToolsPipe(QObject* parent) : DevToolsPipe(Limits{}, parent) {}

DevToolsPipe::DevToolsPipe(Limits limits, QObject* parent) : QObject(parent), limits_(limits) {
    expiry_.setSingleShot(true);
    connect(&expiry_, &QTimer::timeout, this, &DevToolsPipe::expireAnswers);
}

DevToolsPipe::~DevToolsPipe() { close(); }

void DevToolsPipe::start(const std::string& program, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment) {
    if (reader_.joinable()) throw std::logic_error("the pipe's browser was started before");
    int commands[2];
    int events[2];
    highPipe(commands);
    highPipe(events);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_adddup2(&actions, commands[0], 3);
    posix_spawn_file_actions_adddup2(&actions, events[1], 4);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own process group, so that its helper processes can be ended with it.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);

    std::vector<std::string> argumentTexts{program, "--remote-debugging-pipe"};
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : argumentTexts) argv.push_back(argument.data());
    argv.push_back(nullptr);
    scratch_ = makeScratchFolder();
    std::vector<std::string> variables;
    for (const std::string& variable : environment)
        if (!variable.starts_with("TMPDIR=")) variables.push_back(variable);
    variables.push_back("TMPDIR=" + scratch_.string());
    std::vector<char*> envp;
    for (auto& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(commands[0]);
    ::close(events[1]);
    if (failed != 0) {
        ::close(commands[1]);
        ::close(events[0]);
        removeScratch();
        throw std::runtime_error("The browser couldn't be started: " + std::string(std::strerror(failed)));
    }
    pid_ = pid;
    toBrowser_ = commands[1];
    fromBrowser_ = events[0];
    ::fcntl(toBrowser_, F_SETFL, ::fcntl(toBrowser_, F_GETFL) | O_NONBLOCK);
    writable_ = std::make_unique<QSocketNotifier>(toBrowser_, QSocketNotifier::Write);
    writable_->setEnabled(false);
    connect(writable_.get(), &QSocketNotifier::activated, this, &DevToolsPipe::writePending);
    wake_ = ::eventfd(0, EFD_CLOEXEC);
    inbox_ = std::make_shared<devtools::Inbox>();
    reader_ = std::thread([this] { readLoop(); });
}

// The reading thread: it only reads the pipe and the wake-up descriptor, and hands whole messages
// to the inbox; the descriptors stay open until it has been joined.
void DevToolsPipe::readLoop() {
    const auto push = [this](Incoming in) {
        std::unique_lock lock(inbox_->lock);
        inbox_->room.wait(lock, [&] { return inbox_->stopping || inbox_->bytes <= limits_.waiting; });
        if (inbox_->stopping) return false;
        inbox_->bytes += in.size;
        inbox_->messages.push_back(std::move(in));
        if (!std::exchange(inbox_->posted, true))
            QMetaObject::invokeMethod(this, &DevToolsPipe::deliver, Qt::QueuedConnection);
        return true;
    };
    const auto end = [&](std::string why) {
        Incoming in;
        in.kind = Incoming::Kind::ended;
        in.text = std::move(why);
        push(std::move(in));
    };
    std::string partial;
    std::vector<char> buffer(std::size_t(1) << 16);
    for (;;) {
        pollfd watched[2] = {{fromBrowser_, POLLIN, 0}, {wake_, POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return end({});
        }
        if (watched[1].revents) return;
        const ssize_t got = ::read(fromBrowser_, buffer.data(), buffer.size());
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) return end({});
        std::string_view chunk(buffer.data(), static_cast<std::size_t>(got));
        while (!chunk.empty()) {
            const std::size_t stop = chunk.find('\0');
            const std::string_view piece = chunk.substr(0, stop);
            if (partial.size() + piece.size() > limits_.message)
                return end("The browser sent a message longer than " + mebibytes(limits_.message) +
                           ", so it was stopped.");
            partial.append(piece);
            if (stop == std::string_view::npos) break;
            chunk.remove_prefix(stop + 1);
            if (!push(parseMessage(partial, limits_))) return;
            partial.clear();
            if (partial.capacity() > buffer.size() * 16) partial.shrink_to_fit();
        }
    }
}

void DevToolsPipe::deliver() {
    if (!inbox_) return;
    std::deque<Incoming> batch;
    {
        const std::lock_guard lock(inbox_->lock);
        batch.swap(inbox_->messages);
        inbox_->bytes = 0;
        inbox_->posted = false;
    }
    inbox_->room.notify_all();
    const QPointer<DevToolsPipe> alive(this);
    for (Incoming& message : batch) {
        // A receiver may have closed the pipe, or let it go.
        if (!alive || fromBrowser_ < 0) return;
        handle(message);
    }
}

void DevToolsPipe::handle(Incoming& message) {
    try {
        switch (message.kind) {
        case Incoming::Kind::reply: {
            const Reply reply = takeReply(message.id);
            if (!reply) return;
            if (!message.text.empty()) return reply(nullptr, message.text);
            return reply(message.body, {});
        }
        case Incoming::Kind::event:
            emit event(QString::fromStdString(message.method), message.body, QString::fromStdString(message.session));
            return;
        case Incoming::Kind::unreadable: {
            SystemLog::write(SystemLog::Level::warning, "browser", message.text);
            const QPointer<DevToolsPipe> alive(this);
            emit unreadable(QString::fromStdString(message.text));
            if (!alive || message.id == 0) return;
            if (const Reply reply = takeReply(message.id)) reply(nullptr, "The browser's answer couldn't be read");
            return;
        }
        case Incoming::Kind::ended:
            if (!message.text.empty()) return stopBrowser(message.text);
            return finish();
        }
    } catch (const std::exception& error) {
        // A field of a shape its receiver didn't expect: the message is dropped, never thrown on.
        SystemLog::write(SystemLog::Level::warning, "browser",
                         "A browser message " + message.method + " couldn't be read: " + error.what());
        const std::string what =
            message.kind == Incoming::Kind::event ? "the event " + message.method : std::string("an answer");
        emit unreadable(QString::fromStdString("The browser sent " + what + " with a field of the wrong kind."));
    }
}

DevToolsPipe::Reply DevToolsPipe::takeReply(std::int64_t id) {
    const auto found = pending_.find(id);
    if (found == pending_.end()) return {};
    Reply reply = std::move(found->second.reply);
    pending_.erase(found);
    scheduleExpiry();
    return reply;
}

void DevToolsPipe::send(const std::string& method, const json& params, const std::string& session, Reply reply) {
    if (toBrowser_ < 0) {
        if (reply) reply(nullptr, "The browser isn't running");
        return;
    }
    const std::int64_t id = nextID_++;
    json message{{"id", id}, {"method", method}, {"params", params}};
    if (!session.empty()) message["sessionId"] = session;
    if (reply) {
        pending_[id] = {std::move(reply), std::chrono::steady_clock::now() + limits_.answer};
        if (!expiry_.isActive()) scheduleExpiry();
    }
    output_ += message.dump(-1, ' ', false, json::error_handler_t::replace);
    output_.push_back('\0');
    if (output_.size() > limits_.unsent) {
        // Stopped from the event loop: the sender may not expect the end inside its call.
        QTimer::singleShot(0, this, [this] {
            if (output_.size() > limits_.unsent)
                stopBrowser("The browser stopped reading its commands, so it was stopped.");
        });
        return;
    }
    writePending();
}

void DevToolsPipe::writePending() {
    while (!output_.empty()) {
        const ssize_t written = writeQuietly(toBrowser_, output_.data(), output_.size());
        if (written > 0) {
            output_.erase(0, static_cast<std::size_t>(written));
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && errno == EAGAIN) {
            writable_->setEnabled(true);
            return;
        }
        finish();
        return;
    }
    if (writable_) writable_->setEnabled(false);
}

void DevToolsPipe::scheduleExpiry() {
    if (pending_.empty()) return expiry_.stop();
    // Every command waits as long, so the oldest is due first.
    const auto left = pending_.begin()->second.due - std::chrono::steady_clock::now();
    expiry_.start(std::max<std::chrono::milliseconds>(std::chrono::duration_cast<std::chrono::milliseconds>(left),
                                                      std::chrono::milliseconds(0)));
}

void DevToolsPipe::expireAnswers() {
    const auto now = std::chrono::steady_clock::now();
    std::vector<Reply> late;
    for (auto it = pending_.begin(); it != pending_.end() && it->second.due <= now;) {
        late.push_back(std::move(it->second.reply));
        it = pending_.erase(it);
    }
    scheduleExpiry();
    const QPointer<DevToolsPipe> alive(this);
    for (Reply& reply : late) {
        if (!alive) return;
        reply(nullptr, "The browser didn't answer in time");
    }
}

void DevToolsPipe::stopReading() {
    if (!reader_.joinable()) return;
    {
        const std::lock_guard lock(inbox_->lock);
        inbox_->stopping = true;
    }
    inbox_->room.notify_all();
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t woken = ::write(wake_, &one, sizeof one);
    reader_.join();
}

void DevToolsPipe::stopBrowser(const std::string& why) {
    failure_ = why;
    SystemLog::write(SystemLog::Level::warning, "browser", why);
    if (pid_ > 0) {
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        removeScratch();
    }
    finish();
}

void DevToolsPipe::finish() {
    stopReading();
    if (toBrowser_ < 0 && fromBrowser_ < 0) return;
    writable_.reset();
    expiry_.stop();
    if (toBrowser_ >= 0) ::close(toBrowser_);
    if (fromBrowser_ >= 0) ::close(fromBrowser_);
    if (wake_ >= 0) ::close(wake_);
    toBrowser_ = fromBrowser_ = wake_ = -1;
    output_.clear();
    auto pending = std::move(pending_);
    pending_.clear();
    const QPointer<DevToolsPipe> alive(this);
    for (auto& [id, waiting] : pending) {
        if (!alive) return;
        if (waiting.reply) waiting.reply(nullptr, "The browser ended");
    }
    if (alive) emit ended();
}

void DevToolsPipe::close(int seconds) {
    if (pid_ <= 0) return finish();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    if (toBrowser_ >= 0) {
        json message{{"id", nextID_++}, {"method", "Browser.close"}, {"params", json::object()}};
        output_ += message.dump();
        output_.push_back('\0');
        // What is still unsent goes out as far as the browser reads it before the deadline.
        while (!output_.empty()) {
            const ssize_t written = writeQuietly(toBrowser_, output_.data(), output_.size());
            if (written > 0) {
                output_.erase(0, static_cast<std::size_t>(written));
                continue;
            }
            if (written < 0 && errno == EINTR) continue;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (written >= 0 || errno != EAGAIN || left.count() <= 0) break;
            pollfd out{toBrowser_, POLLOUT, 0};
            ::poll(&out, 1, static_cast<int>(left.count()));
        }
    }
    reap(seconds);
    removeScratch();
    finish();
}

void DevToolsPipe::reap(int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            // Helpers left behind by a browser that ended go with its group.
            ::kill(-pid_, SIGKILL);
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

void DevToolsPipe::removeScratch() {
    if (scratch_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(std::exchange(scratch_, {}), ignored);
}

} // namespace qor

#include "moc_DevToolsPipe.cpp"
