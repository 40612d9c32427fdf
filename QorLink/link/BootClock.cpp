/*
 * Reads, waits on and interrupts waits on the clock that also counts time spent suspended.
 * sleepFor polls a one-shot timer beside an event descriptor that cancel writes to from another
 * thread.
 */
#include "QorLink/link/BootClock.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <time.h>

#include <cerrno>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qor {

double bootSeconds() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

UniqueFd bootTimer(double seconds) {
    UniqueFd timer(timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC));
    const double wait = std::max(seconds, 0.0);
    itimerspec spec{};
    // 2.5 seconds becomes 2 and 500000000 ns; a negative wait counts as zero.
    spec.it_value.tv_sec = static_cast<time_t>(std::floor(wait));
    spec.it_value.tv_nsec = static_cast<long>((wait - std::floor(wait)) * 1e9);
    // A zero value would disarm the timer: the smallest wait stands for "now".
    if (spec.it_value.tv_sec == 0 && spec.it_value.tv_nsec == 0) spec.it_value.tv_nsec = 1;
    timerfd_settime(timer.get(), 0, &spec, nullptr);
    return timer;
}

BootSleeper::BootSleeper() : wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

bool BootSleeper::sleepFor(double seconds) {
    const UniqueFd timer = bootTimer(seconds);
    pollfd fds[2] = {{wake_.get(), POLLIN, 0}, {timer.get(), POLLIN, 0}};
    // The timer is already running, so polling again after a signal does not lengthen the sleep.
    while (poll(fds, 2, -1) < 0 && errno == EINTR) {}
    // The event is never read back, so a cancel is lasting: later sleeps return false at once.
    return fds[0].revents == 0;
}

void BootSleeper::cancel() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = write(wake_.get(), &one, sizeof one);
}

} // namespace qor
