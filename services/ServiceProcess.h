#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/Connection.h"
#include "services/UniqueFd.h"

namespace qor {

// The descriptor number on which a service program finds its connection to the application.
inline constexpr int kServiceConnectionFd = 3;

// How a service's program is started.
struct ServiceLaunch {
    std::filesystem::path program;
    std::vector<std::string> arguments;   // after the connection option
    std::vector<std::string> environment; // "NAME=value" entries added to the application's own
    // The program's data limit (heap and private mappings), set as its soft limit before it runs
    // its first instruction. Not under the address sanitizer, whose shadow memory counts as data.
    std::optional<std::size_t> dataLimit{};
};

// The program that serves a service name: a name ending in ".inference" is `quorrel-inference`,
// one ending in ".pages" is `quorrel-pages`. Programs are looked for in the folder named by
// QOR_SERVICE_DIR when that is set (development and tests), else beside the running executable.
// None for any other name.
std::optional<ServiceLaunch> launchForService(std::string_view serviceName);

struct StartedService {
    UniqueFd socket;
    pid_t pid = 0;
};

// Starts a service program with one end of a new socket pair as its descriptor 3. The service dies
// with the application (parent-death signal), holds no other descriptor of the application, and
// talks to nobody else. Fails with `invalid` when the program cannot be started.
Result<StartedService> startService(const ServiceLaunch& launch);

// At the application's quit, after its own work: the thread that starts services and the task
// threads are joined. The services, which follow the first, end with it.
void finishServiceThreads();

// What one start of a service's program takes beside its launch.
struct ServiceStart {
    std::vector<std::string> arguments;   // after the launch's own
    std::optional<std::size_t> dataLimit; // in place of the launch's
    // Kept while the program runs, and let go once it has ended and been reaped: what the start
    // lent it (its memory).
    std::shared_ptr<void> held;
    // The object exported on this start's connection, in place of the one set for all.
    Connection::IncomingHandler exported;
};

// The application's side of one service: the connection is made, and the program started, on
// first use, and made again by the first call after it dropped.
class ServiceConnection {
public:
    // Runs before each start of the program, one start at a time; an error fails the call that
    // would have started it, and the program is not started. It may wait (for memory it is lent):
    // runningConnection, invalidate and endGracefully don't wait for it, and an end asked for
    // meanwhile ends the program it starts, its call failing as interrupted.
    using Starting = std::function<Result<ServiceStart>()>;

    explicit ServiceConnection(std::string serviceName);
    ServiceConnection(std::string serviceName, ServiceLaunch launch);
    ~ServiceConnection(); // ends the current connection and so the service
    ServiceConnection(const ServiceConnection&) = delete;
    ServiceConnection& operator=(const ServiceConnection&) = delete;

    const std::string& serviceName() const;
    // The object this side exports on every connection it makes (set before first use).
    void setExportedHandler(Connection::IncomingHandler handler);
    // Runs, on the connection's reader, each time a connection drops; the next call makes a new one.
    void setInvalidationHandler(std::function<void()> handler);
    void setStarting(Starting starting);

    Result<std::shared_ptr<Connection>> connection();
    // The current connection while it is up, without starting the service.
    std::shared_ptr<Connection> runningConnection();
    void invalidate();
    // The same after `Connection::endGracefully`.
    void endGracefully(std::chrono::milliseconds bound);

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace qor
