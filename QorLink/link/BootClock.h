#pragma once

#include <atomic>

#include "services/UniqueFd.h"

// The continuous clock: it keeps counting while the computer sleeps, so a lifetime that began
// before a sleep ends on time after it.
namespace qor {

double bootSeconds();

// A descriptor that becomes readable once the time has passed on the continuous clock.
UniqueFd bootTimer(double seconds);

// One sleep on the continuous clock that another thread may cut short.
class BootSleeper {
public:
    BootSleeper();
    BootSleeper(const BootSleeper&) = delete;
    BootSleeper& operator=(const BootSleeper&) = delete;

    // True when the full time passed; false when cancelled (before or during the sleep).
    bool sleepFor(double seconds);
    void cancel();

    // For waits that watch other descriptors too: readable once cancelled.
    int cancelFd() const { return wake_.get(); }

private:
    UniqueFd wake_;
};

} // namespace qor
