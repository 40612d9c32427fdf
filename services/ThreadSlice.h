#pragma once

#include <cstdint>

namespace qor {

// Asks the scheduler to give the calling thread short turns on its core: a thread that runs for
// microseconds after each wake-up, such as a connection's reader, then takes its core at once
// from one that computes there, where with the default turn it would wait for that thread's turn
// to end, milliseconds each time on a busy machine. Its share of the core is unchanged, and threads
// it starts take the default. Where the system has no such setting the thread keeps the default.
void useShortSlices();

namespace detail {
// The calling thread's turns changed while this lives, to short ones or to the default, where it
// has the other kind; then the turns it had.
class TurnsHere {
public:
    TurnsHere(const TurnsHere&) = delete;
    TurnsHere& operator=(const TurnsHere&) = delete;

protected:
    explicit TurnsHere(bool shortOnes);
    ~TurnsHere();

private:
    bool changed_ = false;
    std::uint64_t flags_ = 0;
    std::uint64_t slice_ = 0; // the thread's own turn, 0 for the default
};
} // namespace detail

// Short turns for the calling thread while this lives, as useShortSlices gives, then the turns it
// had: for a thread that waits for a service's reply, which it then takes off the socket itself.
class ShortSlicesHere : detail::TurnsHere {
public:
    ShortSlicesHere() : TurnsHere(true) {}
};

// The default turns for the calling thread while this lives, when it has short ones, then the
// short ones again: for work that computes for milliseconds on a thread that otherwise only wakes
// for a moment, so that it is not cut into short turns by every thread that shares its core.
class DefaultSlicesHere : detail::TurnsHere {
public:
    DefaultSlicesHere() : TurnsHere(false) {}
};

} // namespace qor
