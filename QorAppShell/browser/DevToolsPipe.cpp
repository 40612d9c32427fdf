#include "browser/DevToolsPipe.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace qor {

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

} // namespace

DevToolsPipe::DevToolsPipe(QObject* parent) : QObject(parent) {}

DevToolsPipe::~DevToolsPipe() { close(); }

void DevToolsPipe::start(const std::string& program, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment) {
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
    std::vector<std::string> variables = environment;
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
        throw std::runtime_error("The browser couldn't be started: " + std::string(std::strerror(failed)));
    }
    pid_ = pid;
    toBrowser_ = commands[1];
    fromBrowser_ = events[0];
    ::fcntl(toBrowser_, F_SETFL, ::fcntl(toBrowser_, F_GETFL) | O_NONBLOCK);
    ::fcntl(fromBrowser_, F_SETFL, ::fcntl(fromBrowser_, F_GETFL) | O_NONBLOCK);
    readable_ = std::make_unique<QSocketNotifier>(fromBrowser_, QSocketNotifier::Read);
    connect(readable_.get(), &QSocketNotifier::activated, this, &DevToolsPipe::readAvailable);
    writable_ = std::make_unique<QSocketNotifier>(toBrowser_, QSocketNotifier::Write);
    writable_->setEnabled(false);
    connect(writable_.get(), &QSocketNotifier::activated, this, &DevToolsPipe::writePending);
}

void DevToolsPipe::send(const std::string& method, const nlohmann::json& params, const std::string& session,
                        Reply reply) {
    if (toBrowser_ < 0) {
        if (reply) reply(nullptr, "The browser isn't running");
        return;
    }
    const std::int64_t id = nextID_++;
    nlohmann::json message{{"id", id}, {"method", method}, {"params", params}};
    if (!session.empty()) message["sessionId"] = session;
    if (reply) pending_[id] = std::move(reply);
    output_ += message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    output_.push_back('\0');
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

void DevToolsPipe::readAvailable() {
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fromBrowser_, buffer, sizeof buffer);
        if (got > 0) {
            input_.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN) break;
        // The browser closed its end: hand out what came before, then finish.
        std::size_t end;
        while ((end = input_.find('\0')) != std::string::npos) {
            const std::string text = input_.substr(0, end);
            input_.erase(0, end + 1);
            dispatch(text);
        }
        finish();
        return;
    }
    std::size_t end;
    while ((end = input_.find('\0')) != std::string::npos) {
        const std::string text = input_.substr(0, end);
        input_.erase(0, end + 1);
        dispatch(text);
    }
}

void DevToolsPipe::dispatch(const std::string& text) {
    const auto message = nlohmann::json::parse(text, nullptr, false);
    if (!message.is_object()) return;
    const QString session = QString::fromStdString(message.value("sessionId", std::string()));
    if (message.contains("id")) {
        const auto found = pending_.find(message["id"].get<std::int64_t>());
        if (found == pending_.end()) return;
        Reply reply = std::move(found->second);
        pending_.erase(found);
        if (message.contains("error")) {
            reply(nullptr, message["error"].value("message", std::string("The browser refused the command")));
            return;
        }
        reply(message.value("result", nlohmann::json::object()), {});
        return;
    }
    if (!message.contains("method")) return;
    emit event(QString::fromStdString(message["method"].get<std::string>()),
               message.value("params", nlohmann::json::object()), session);
}

void DevToolsPipe::finish() {
    if (toBrowser_ < 0 && fromBrowser_ < 0) return;
    readable_.reset();
    writable_.reset();
    if (toBrowser_ >= 0) ::close(toBrowser_);
    if (fromBrowser_ >= 0) ::close(fromBrowser_);
    toBrowser_ = fromBrowser_ = -1;
    output_.clear();
    auto pending = std::move(pending_);
    pending_.clear();
    for (auto& [id, reply] : pending) reply(nullptr, "The browser ended");
    emit ended();
}

void DevToolsPipe::close(int seconds) {
    if (pid_ <= 0) return;
    if (toBrowser_ >= 0) {
        nlohmann::json message{{"id", nextID_++}, {"method", "Browser.close"}, {"params", nlohmann::json::object()}};
        std::string text = message.dump();
        text.push_back('\0');
        // Blocking for this last message: the browser reads it at once.
        ::fcntl(toBrowser_, F_SETFL, ::fcntl(toBrowser_, F_GETFL) & ~O_NONBLOCK);
        output_ += text;
        while (!output_.empty()) {
            const ssize_t written = writeQuietly(toBrowser_, output_.data(), output_.size());
            if (written <= 0 && errno != EINTR) break;
            if (written > 0) output_.erase(0, static_cast<std::size_t>(written));
        }
    }
    reap(seconds);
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

} // namespace qor
