#pragma once

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

// The cores this process may run on: a run pinned with taskset counts only those.
inline int allowedCores() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    return sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
}

namespace qor::bench {

// Other work on the machine: `count` child processes spinning for as long as this lives, on the
// cores this process may use. Pinned, each takes one of those cores whole, from the last one on.
class BusyLoops {
public:
    explicit BusyLoops(int count, bool pinned = false) {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        std::vector<int> cores;
        if (pinned && sched_getaffinity(0, sizeof allowed, &allowed) == 0)
            for (int core = CPU_SETSIZE - 1; core >= 0; --core)
                if (CPU_ISSET(core, &allowed)) cores.push_back(core);
        for (int i = 0; i < count; ++i) {
            const pid_t child = ::fork();
            if (child == 0) {
                if (std::size_t(i) < cores.size()) {
                    cpu_set_t one;
                    CPU_ZERO(&one);
                    CPU_SET(cores[std::size_t(i)], &one);
                    sched_setaffinity(0, sizeof one, &one);
                }
                spin();
            }
            if (child > 0) children_.push_back(child);
        }
    }
    ~BusyLoops() {
        for (const pid_t child : children_) ::kill(child, SIGKILL);
        for (const pid_t child : children_) ::waitpid(child, nullptr, 0);
    }
    BusyLoops(const BusyLoops&) = delete;
    BusyLoops& operator=(const BusyLoops&) = delete;

private:
    [[noreturn]] static void spin() {
        for (unsigned long n = 0;; ++n) asm volatile("" : "+r"(n));
    }

    std::vector<pid_t> children_;
};

} // namespace qor::bench
