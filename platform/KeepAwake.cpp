/*
 * Holds a logind inhibitor on behalf of callers that must not block on the bus. hold and release
 * only record the wanted state under the lock and wake a worker thread through an eventfd. That
 * thread alone touches the bus connection and the inhibitor descriptor, bringing them in line with
 * the wanted state after each wake-up.
 */
#include "platform/KeepAwake.h"

#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

namespace qor {

KeepAwake::KeepAwake(std::string what, std::string who, std::string why)
    : what_(std::move(what)), who_(std::move(who)), why_(std::move(why)) {
    // Without this variable no thread starts, and hold and release do nothing.
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
        return;
    }
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0) {
        return;
    }
    thread_ = std::thread([this] { run(); });
}

KeepAwake::~KeepAwake() {
    if (thread_.joinable()) {
        {
            std::lock_guard guard(lock_);
            stopping_ = true;
        }
        // The flag is set before the wake-up, so the thread finds it when it looks. Joining comes
        // before wake_ is closed because the thread still polls it.
        const uint64_t one = 1;
        (void)write(wake_, &one, sizeof one);
        thread_.join();
    }
    if (wake_ >= 0) {
        close(wake_);
    }
}

void KeepAwake::hold() { post(true); }

void KeepAwake::release() { post(false); }

void KeepAwake::post(bool held) {
    if (!thread_.joinable()) {
        return;
    }
    {
        std::lock_guard guard(lock_);
        // Repeated calls collapse: holds are not counted, and one release ends any number of them.
        if (wanted_ == held) {
            return;
        }
        wanted_ = held;
    }
    const uint64_t one = 1;
    (void)write(wake_, &one, sizeof one);
}

void KeepAwake::run() {
    while (true) {
        bool held = false;
        {
            std::lock_guard guard(lock_);
            if (stopping_) {
                break;
            }
            held = wanted_;
        }
        follow(held);
        wait();
    }
    // Drops an inhibitor still held when the thread stops.
    follow(false);
}

// Brings the bus side in line with the caller: one inhibitor asked for per held spell, dropped
// (or its pending question abandoned) on release.
void KeepAwake::follow(bool held) {
    if (!held) {
        closeBus();
        if (inhibitor_ >= 0) {
            close(inhibitor_);
            inhibitor_ = -1;
        }
        asked_ = false;
        return;
    }
    // Asked once per spell: a failed or refused request is not repeated until a release resets the
    // flag.
    if (!asked_) {
        asked_ = true;
        ask();
    }
    if (bus_ == nullptr) {
        return;
    }
    int r = 0;
    while ((r = sd_bus_process(bus_, nullptr)) > 0) {}
    // The bus is closed only after sd_bus_process has returned, as granted runs inside it. The
    // inhibitor no longer needs the connection then.
    if (r < 0 || answered_) {
        closeBus();
    }
}

void KeepAwake::ask() {
    answered_ = false;
    if (sd_bus_open_system(&bus_) < 0) {
        bus_ = nullptr;
        return;
    }
    const auto answer = [](sd_bus_message* reply, void* self, sd_bus_error*) {
        static_cast<KeepAwake*>(self)->granted(reply);
        return 0;
    };
    if (sd_bus_call_method_async(bus_, nullptr, "org.freedesktop.login1", "/org/freedesktop/login1",
                                 "org.freedesktop.login1.Manager", "Inhibit", answer, this, "ssss", what_.c_str(),
                                 who_.c_str(), why_.c_str(), "block") < 0) {
        closeBus();
    }
}

void KeepAwake::granted(sd_bus_message* reply) {
    answered_ = true;
    int fd = -1;
    if (!sd_bus_message_is_method_error(reply, nullptr) && sd_bus_message_read(reply, "h", &fd) >= 0) {
        // The inhibitor lasts while any copy of the descriptor stays open.
        inhibitor_ = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    }
}

// Sleeps until the caller posts or the bus has something to say (or its call times out).
void KeepAwake::wait() {
    // poll ignores the entry with descriptor -1, which stands while no bus is open.
    pollfd fds[2] = {{wake_, POLLIN, 0}, {-1, 0, 0}};
    int timeout = -1;
    if (bus_ != nullptr) {
        fds[1].fd = sd_bus_get_fd(bus_);
        fds[1].events = static_cast<short>(sd_bus_get_events(bus_));
        uint64_t until = 0;
        if (sd_bus_get_timeout(bus_, &until) >= 0 && until != UINT64_MAX) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            const uint64_t nowUs =
                static_cast<uint64_t>(now.tv_sec) * 1000000 + static_cast<uint64_t>(now.tv_nsec) / 1000;
            // The bus gives an absolute monotonic time in microseconds. Rounding up avoids waking
            // too early: 1500 µs left become 2 ms, and a time already past becomes 0.
            timeout = until > nowUs ? static_cast<int>((until - nowUs + 999) / 1000) : 0;
        }
    }
    poll(fds, 2, timeout);
    // Reading resets the counter, so several posts cost one wake-up. The wanted state is read
    // afterwards, so none is lost.
    uint64_t count = 0;
    (void)read(wake_, &count, sizeof count);
}

// Without a flush: a bus that does not read must not hold the thread either.
void KeepAwake::closeBus() {
    if (bus_ != nullptr) {
        bus_ = sd_bus_close_unref(bus_);
    }
}

} // namespace qor
