#pragma once

// One browser program driven over its DevTools protocol on the pipe it reads on descriptor 3 and
// writes on descriptor 4: every message is one JSON text ended by a NUL byte. No port is opened,
// so no other user of the machine can reach the browser. Lives on the thread that made it; replies
// and events arrive through its event loop.

#include <nlohmann/json.hpp>

#include <QObject>
#include <QSocketNotifier>

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qor {

class DevToolsPipe : public QObject {
    Q_OBJECT

public:
    // The reply of one command: its "result", or none with the error's message.
    using Reply = std::function<void(const nlohmann::json& result, const std::string& error)>;

    explicit DevToolsPipe(QObject* parent = nullptr);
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

signals:
    void event(const QString& method, const nlohmann::json& params, const QString& session);
    // The browser ended or closed its end of the pipe; pending replies got an error.
    void ended();

private:
    void readAvailable();
    void writePending();
    void dispatch(const std::string& text);
    void finish();
    void reap(int seconds);

    pid_t pid_ = -1;
    int toBrowser_ = -1;
    int fromBrowser_ = -1;
    std::unique_ptr<QSocketNotifier> readable_;
    std::unique_ptr<QSocketNotifier> writable_;
    std::string input_;
    std::string output_;
    std::int64_t nextID_ = 1;
    std::map<std::int64_t, Reply> pending_;
};

} // namespace qor
