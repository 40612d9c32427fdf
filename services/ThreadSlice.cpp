#include "services/ThreadSlice.h"

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qor {
namespace {

// The system's scheduling attributes as sched_setattr takes them; the C library has no wrapper.
struct SchedulingAttributes {
    std::uint32_t size = sizeof(SchedulingAttributes);
    std::uint32_t policy = 0;
    std::uint64_t flags = 0;
    std::int32_t nice = 0;
    std::uint32_t priority = 0;
    std::uint64_t runtime = 0; // a time-shared thread's own turn where the system has them, else 0
    std::uint64_t deadline = 0;
    std::uint64_t period = 0;
};

// The shortest turn the system grants.
constexpr std::uint64_t kShortSliceNanos = 100'000;
// Threads this one starts take the default turns: they may compute for long.
constexpr std::uint64_t kResetOnFork = 1;

// The calling thread's attributes, when it is time-shared: a thread given a real-time or idle
// policy keeps it.
bool timeShared(SchedulingAttributes& attributes) {
    if (::syscall(SYS_sched_getattr, 0, &attributes, sizeof attributes, 0) != 0) return false;
    return attributes.policy == SCHED_OTHER || attributes.policy == SCHED_BATCH;
}

void setSlice(SchedulingAttributes attributes, std::uint64_t flags, std::uint64_t slice) {
    attributes.size = sizeof attributes;
    attributes.flags = flags;
    attributes.runtime = slice;
    ::syscall(SYS_sched_setattr, 0, &attributes, 0);
}

} // namespace

void useShortSlices() {
    SchedulingAttributes attributes;
    if (timeShared(attributes)) setSlice(attributes, kResetOnFork, kShortSliceNanos);
}

detail::TurnsHere::TurnsHere(bool shortOnes) {
    SchedulingAttributes attributes;
    if (!timeShared(attributes)) return;
    const bool hasShortOnes = attributes.runtime != 0 && attributes.runtime <= kShortSliceNanos;
    if (hasShortOnes == shortOnes) return;
    changed_ = true;
    flags_ = attributes.flags & kResetOnFork;
    slice_ = attributes.runtime;
    // Short turns are the thread's own: threads it starts take the default.
    if (shortOnes)
        setSlice(attributes, flags_ | kResetOnFork, kShortSliceNanos);
    else
        setSlice(attributes, flags_, 0);
}

detail::TurnsHere::~TurnsHere() {
    SchedulingAttributes attributes;
    if (changed_ && timeShared(attributes)) setSlice(attributes, flags_, slice_);
}

} // namespace qor
