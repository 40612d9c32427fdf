#include "QorLink/link/BootClock.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <time.h>

#include <cerrno>
#include <cmath>
#include <cstdint>

namespace qor {

double bootSeconds() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

BootSleeper::BootSleeper()
    : timer_(timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC)), wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

bool BootSleeper::sleepFor(double seconds) {
    if (seconds > 0 && timer_.valid()) {
        itimerspec spec{};
        const double whole = std::floor(seconds);
        spec.it_value.tv_sec = static_cast<time_t>(whole);
        spec.it_value.tv_nsec = static_cast<long>((seconds - whole) * 1e9);
        if (spec.it_value.tv_sec == 0 && spec.it_value.tv_nsec == 0) spec.it_value.tv_nsec = 1;
        timerfd_settime(timer_.get(), 0, &spec, nullptr);
    }
    pollfd fds[2] = {{wake_.get(), POLLIN, 0}, {timer_.get(), POLLIN, 0}};
    const nfds_t count = seconds > 0 ? 2 : 1;
    for (;;) {
        const int ready = poll(fds, count, seconds > 0 ? -1 : 0);
        if (ready < 0 && errno == EINTR) continue;
        if (fds[0].revents != 0) return false;
        return true;
    }
}

void BootSleeper::cancel() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = write(wake_.get(), &one, sizeof one);
}

} // namespace qor
