/*
 * Holds a logind idle inhibitor for as long as the object lives. The constructor requests it over
 * the system bus and keeps its own copy of the returned descriptor, which the destructor closes. A
 * failed step is silent: construction still succeeds.
 */
#include "ProcessActivity.h"

#include <systemd/sd-bus.h>

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace qor {

ProcessActivity::ProcessActivity(const char* reason) {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
        return;
    }
    sd_bus* bus = nullptr;
    if (sd_bus_open_system(&bus) < 0) {
        return;
    }
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const int r =
        sd_bus_call_method(bus, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                           "Inhibit", &error, &reply, "ssss", "idle", "quorrel-inference", reason, "block");
    int fd = -1;
    if (r >= 0 && sd_bus_message_read(reply, "h", &fd) >= 0) {
        // The inhibitor lasts while any copy of the descriptor stays open.
        fd_ = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    }
    sd_bus_error_free(&error);
    // The reply owns the descriptor it carried and closes it here, so the duplicate has to be
    // taken before this.
    sd_bus_message_unref(reply);
    sd_bus_flush_close_unref(bus);
}

ProcessActivity::~ProcessActivity() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

} // namespace qor
