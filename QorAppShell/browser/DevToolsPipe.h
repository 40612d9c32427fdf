#pragma once

// One browser program driven over its DevTools protocol on the pipe it reads on descriptor 3 and
// writes on descriptor 4: every message is one JSON text ended by a NUL byte. No port is opened,
// so no other user of the machine can reach the browser. The browser is outside input: its
// messages are read, bounded and parsed on a reading thread of the pipe's own, and handed to the
// thread that made the pipe through its event loop; a message of the wrong shape is dropped with
// a sentence (unreadable), and the command it names, if any, is answered with an error at once;
// one over the size limit stops the browser, and a command that gets no answer in time is answered
// with an error. The browser's own scratch files (its single-instance
// socket above all) go to a folder of the pipe's, removed once the browser has ended.

#include <nlohmann/json.hpp>

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace qor {

namespace devtools {
struct Incoming;
struct Inbox;
} // namespace devtools

class DevToolsPipe : public QObject {
    Q_OBJECT

public:
    // The reply of one command: its "result", or none with the error's message.
    using Reply = std::function<void(const nlohmann::json& result, const std::string& error)>;

    struct Limits {
        // The longest message the browser may send; a longer one stops the browser.
        std::size_t message = 64u << 20;
        // What one message may hold before it is read into a tree, which costs tens of bytes a
        // value: an answer (a printed page, a page's fields) may be long but holds few values; an
        // event is short. A message past them is dropped with a sentence.
        int depth = 64;
        std::size_t answerValues = 1u << 18;
        std::size_t eventValues = 1u << 14;
        std::size_t eventBytes = 8u << 20;
        // Messages read but not yet handled, in bytes: past it the pipe isn't read until the
        // thread of the pipe has taken them, so a flood waits in the browser.
        std::size_t waiting = 16u << 20;
        // Commands not yet written, in bytes: a browser that stops reading them is stopped.
        std::size_t unsent = 64u << 20;
        // How long a command waits for its answer.
        std::chrono::milliseconds answer{std::chrono::seconds(60)};
    };

    explicit DevToolsPipe(QObject* parent = nullptr);
    explicit DevToolsPipe(Limits limits, QObject* parent = nullptr);
    ~DevToolsPipe() override;

    // Starts program with arguments (without --remote-debugging-pipe, which is added) and the
    // given environment. Throws std::runtime_error when the program can't be started.
    void start(const std::string& program, const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment);

    // Sends one command to the browser (no session) or to an attached target's session.
    void send(const std::string& method, const nlohmann::json& params = nlohmann::json::object(),
              const std::string& session = {}, Reply reply = {});

    // Asks the browser to close and waits up to `seconds` for it to end; kills it after that.
    void close(int seconds = 5);

    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // Why the pipe stopped the browser by itself (a message too long, commands it didn't read);
    // empty while it runs or when it ended by itself.
    const std::string& failure() const { return failure_; }

signals:
    void event(const QString& method, const nlohmann::json& params, const QString& session);
    // The browser ended or closed its end of the pipe; pending replies got an error.
    void ended();
    // A message the pipe or its receiver couldn't read was dropped; says what it was.
    void unreadable(const QString& what);

private:
    using Incoming = devtools::Incoming;

    void readLoop();
    void deliver();
    void handle(Incoming& message);
    // The reply a command waits with, taken off the waiting; none when no command waits as `id`.
    Reply takeReply(std::int64_t id);
    void writePending();
    void stopReading();
    void stopBrowser(const std::string& why);
    void expireAnswers();
    void scheduleExpiry();
    void finish();
    void reap(int seconds);
    void removeScratch();

    Limits limits_;
    pid_t pid_ = -1;
    std::filesystem::path scratch_;
    int toBrowser_ = -1;
    int fromBrowser_ = -1;
    int wake_ = -1;
    std::shared_ptr<devtools::Inbox> inbox_;
    std::thread reader_;
    std::unique_ptr<QSocketNotifier> writable_;
    QTimer expiry_;
    std::string output_;
    std::string failure_;
    std::int64_t nextID_ = 1;
    struct Pending {
        Reply reply;
        std::chrono::steady_clock::time_point due;
    };
    std::map<std::int64_t, Pending> pending_;
};

} // namespace qor
