#pragma once

// A fake logind for tests: a dbus-daemon of the test's own on a private bus, and a Manager object
// there that answers "Inhibit" with one end of a pipe, so a test sees the moment the last copy of
// an inhibitor closes. Links with libsystemd.

#include "tests/support/ServedBus.h"

#include <systemd/sd-bus.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace qor::testing {

// Whether the condition comes true within the limit, looking every 10 ms.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

// A bus of the test's own, started with dbus-daemon and stopped with the fixture.
class PrivateBus {
public:
    PrivateBus() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qor-keepawake-XXXXXX").string();
        folder_ = ::mkdtemp(pattern.data());
        std::ofstream(folder_ / "bus.conf")
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:path="
            << (folder_ / "bus").string()
            << "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" "
               "eavesdrop=\"true\"/>"
               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
        const std::string config = "--config-file=" + (folder_ / "bus.conf").string();
        char* argv[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>(config.c_str()),
                        const_cast<char*>("--nofork"), nullptr};
        started_ = ::posix_spawnp(&pid_, "dbus-daemon", nullptr, nullptr, argv, environ) == 0;
        // The socket's file appears at bind, before the daemon listens: wait until it answers.
        if (started_) started_ = eventually([&] { return accepts(folder_ / "bus"); });
    }
    ~PrivateBus() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    bool started() const { return started_; }
    std::string address() const { return "unix:path=" + (folder_ / "bus").string(); }

private:
    static bool accepts(const std::filesystem::path& socketPath) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
        const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return connected;
    }

    std::filesystem::path folder_;
    pid_t pid_ = 0;
    bool started_ = false;
};

// org.freedesktop.login1 as far as "Inhibit" goes, served on a thread of its own.
class FakeLogind {
public:
    struct Call {
        std::string what, who, why, mode;
    };

    FakeLogind(const std::string& address, bool refuse) : refuse_(refuse) {
        sd_bus* bus = nullptr;
        sd_bus_new(&bus);
        sd_bus_set_address(bus, address.c_str());
        sd_bus_set_bus_client(bus, 1);
        sd_bus_negotiate_fds(bus, 1);
        ready_ = sd_bus_start(bus) >= 0 &&
                 sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                          vtable, this) >= 0 &&
                 sd_bus_request_name(bus, "org.freedesktop.login1", 0) >= 0;
        served_.serve(bus);
    }
    ~FakeLogind() {
        served_.stop();
        for (int fd : heldEnds_) ::close(fd);
    }
    bool ready() const { return ready_; }

    std::vector<Call> calls() {
        std::lock_guard guard(lock_);
        return calls_;
    }
    // How many inhibitors handed out are still held by someone.
    int held() {
        std::lock_guard guard(lock_);
        int open = 0;
        for (int fd : heldEnds_) {
            pollfd probe{fd, POLLIN, 0};
            if (::poll(&probe, 1, 0) == 0) ++open;
        }
        return open;
    }

private:
    static int inhibit(sd_bus_message* message, void* self, sd_bus_error* error) {
        auto* logind = static_cast<FakeLogind*>(self);
        const char *what = "", *who = "", *why = "", *mode = "";
        if (sd_bus_message_read(message, "ssss", &what, &who, &why, &mode) < 0) return -EINVAL;
        std::lock_guard guard(logind->lock_);
        logind->calls_.push_back({what, who, why, mode});
        if (logind->refuse_)
            return sd_bus_error_set(error, "org.freedesktop.DBus.Error.AccessDenied", "Permission denied");
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return -errno;
        logind->heldEnds_.push_back(ends[0]);
        const int r = sd_bus_reply_method_return(message, "h", ends[1]);
        ::close(ends[1]);
        return r;
    }
    static constexpr sd_bus_vtable vtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Inhibit", "ssss", "h", inhibit, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };

    const bool refuse_;
    bool ready_ = false;
    std::mutex lock_;
    std::vector<Call> calls_;
    std::vector<int> heldEnds_;
    ServedBus served_;
};

// Points the system and session bus addresses of this process at a private bus, and puts the
// earlier values back.
class BusAddresses {
public:
    explicit BusAddresses(const std::string& address) {
        for (const char* name : {"DBUS_SYSTEM_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS"}) {
            if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
            ::setenv(name, address.c_str(), 1);
        }
    }
    ~BusAddresses() {
        ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
    }
    BusAddresses(const BusAddresses&) = delete;
    BusAddresses& operator=(const BusAddresses&) = delete;

private:
    std::vector<std::pair<std::string, std::string>> saved_;
};

} // namespace qor::testing
