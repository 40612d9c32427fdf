/*
 * Drives a callback from a kernel timerfd through the Qt event loop: start arms the descriptor,
 * and the notifier's slot drains it and calls fired_. If the descriptor can't be made, timer_
 * stays -1, start does nothing and the timer remains inactive.
 */
#include "fetchruns/ContinuousTimer.h"

#include <QSocketNotifier>

#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdint>

namespace qor {

ContinuousTimer::ContinuousTimer(std::function<void()> fired, QObject* parent)
    : QObject(parent), fired_(std::move(fired)) {
    timer_ = timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (timer_ < 0) return;
    ticks_ = new QSocketNotifier(timer_, QSocketNotifier::Read, this);
    ticks_->setEnabled(false);
    connect(ticks_, &QSocketNotifier::activated, this, [this] {
        std::uint64_t expired = 0;
        // Reading clears the readiness, without which the notifier would keep firing. Expirations
        // that piled up collapse into one call.
        if (::read(timer_, &expired, sizeof expired) < 0 || !active_) return;
        fired_();
    });
}

ContinuousTimer::~ContinuousTimer() {
    // The notifier must go before the descriptor it watches is closed.
    delete ticks_;
    if (timer_ >= 0) ::close(timer_);
}

void ContinuousTimer::start(std::chrono::milliseconds interval) {
    if (timer_ < 0) return;
    // A zero it_value would disarm the timer, hence at least 1 ms. 1500 ms becomes 1 s and
    // 500,000,000 ns.
    const auto count = std::max<std::int64_t>(interval.count(), 1);
    itimerspec spec{};
    spec.it_value.tv_sec = count / 1000;
    spec.it_value.tv_nsec = (count % 1000) * 1'000'000;
    spec.it_interval = spec.it_value;
    timerfd_settime(timer_, 0, &spec, nullptr);
    active_ = true;
    ticks_->setEnabled(true);
}

void ContinuousTimer::stop() {
    active_ = false;
    if (timer_ < 0) return;
    itimerspec off{};
    timerfd_settime(timer_, 0, &off, nullptr);
    ticks_->setEnabled(false);
}

} // namespace qor

#include "moc_ContinuousTimer.cpp"
