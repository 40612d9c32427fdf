#include "QorLlama/StepThreads.h"

#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

namespace qor {

namespace {

// How much faster another count must be before the choice moves, so that two about equal
// counts do not take turns.
constexpr double kMargin = 0.05;
// /proc/stat counts in ticks of a hundredth of a second: shorter looks would be mostly rounding.
constexpr auto kLookEvery = std::chrono::milliseconds(250);
// A look after a longer gap (the service sat idle) gives the gap's mean, which may be far from now:
// the next look comes after a short window (FreeCores::kFreshLook), still a few ticks of every core.
constexpr auto kStaleAfter = std::chrono::seconds(1);

} // namespace

StepThreads::StepThreads(int32_t most, std::function<Clock::time_point()> now)
    : most_(std::max(most, 1)), chosen_(most_), now_(std::move(now)), counts_(static_cast<size_t>(most_) + 1) {}

void StepThreads::Count::add(double seconds) {
    recent[next] = seconds;
    next = (next + 1) % recent.size();
    timed = std::min(timed + 1, static_cast<int32_t>(recent.size()));
}

double StepThreads::Count::fastest() const { return *std::min_element(recent.begin(), recent.begin() + timed); }

int32_t StepThreads::next(int32_t free, bool current) {
    if (now_() - lastStep_ >= kPause) {
        std::fill(counts_.begin(), counts_.end(), Count{});
    }
    const int32_t top = std::clamp(free, 1, most_);
    // The work that ran while the service sat idle has often ended (it asked for this request): the
    // count is cut for the steps until a look at the present, and taken up again after, not chosen
    // again from one thread.
    if (!current) {
        return std::min(chosen_, top);
    }
    // A count that other work left no cores for is chosen no longer: the count run in its place is
    // the one timed, and it decides from here, where a choice held above the cores waited on times
    // of a count that never ran.
    chosen_ = std::min(chosen_, top);
    const int32_t at = chosen_;
    if (top == 1) {
        return at;
    }
    ++steps_;
    // A neighbouring count timed less than twice is tried at once, so that a first reply, or the
    // first after a pause, does not run long on a poor count before the first trial; and so is the
    // most the free cores allow, since a neighbour no faster than the chosen count (two threads
    // often decode no faster than one, where three do) would hold the choice below it for good.
    for (const int32_t other : {at - 1, at + 1, top}) {
        if (other != at && other >= 1 && other <= top && count(other).timed < 2 && steps_ % 2 == 0) {
            return other;
        }
    }
    if (steps_ % kTrialEvery != 0) {
        return at;
    }
    const bool fewer = at == top || (at > 1 && fewerNext_);
    fewerNext_ = !fewer;
    return fewer ? at - 1 : at + 1;
}

void StepThreads::took(int32_t threads, int32_t tokens, double seconds) {
    lastStep_ = now_();
    const bool sameSize = tokens == lastTokens_;
    lastTokens_ = tokens;
    if (!sameSize || threads < 1 || threads > most_ || !(seconds > 0)) {
        return;
    }
    count(threads).add(seconds);
    // The chosen count is timed twice before another replaces it, and a time of its own is held
    // against its neighbours', so that a trial timed before it still counts.
    if (count(chosen_).timed < 2) {
        return;
    }
    const double current = count(chosen_).fastest();
    const auto faster = [&](int32_t other) {
        return other >= 1 && other <= most_ && count(other).timed > 0 &&
               count(other).fastest() < current * (1 - kMargin);
    };
    if (threads != chosen_) {
        if (faster(threads)) {
            chosen_ = threads;
        }
        return;
    }
    const int32_t fewer = chosen_ - 1, more = chosen_ + 1;
    if (faster(fewer) && (!faster(more) || count(fewer).fastest() <= count(more).fastest())) {
        chosen_ = fewer;
    } else if (faster(more)) {
        chosen_ = more;
    }
}

FreeCores::FreeCores() : last_(take()), free_(std::max(last_.cores, 1)), lookAfter_(kLookEvery) {}

int32_t FreeCores::count() {
    if (std::chrono::steady_clock::now() - last_.at < lookAfter_) {
        return free_;
    }
    // A look that began as work resumed spans none of the idle time, however long its window: a
    // step of a large model on one thread may take more than a second.
    current_ = look() <= kStaleAfter || resumed_;
    resumed_ = false;
    lookAfter_ = current_ ? kLookEvery : kFreshLook;
    return free_;
}

void FreeCores::resume() {
    if (std::chrono::steady_clock::now() - last_.at >= kFreshLook) {
        look();
    }
    current_ = false;
    resumed_ = true;
    lookAfter_ = kFreshLook;
}

std::chrono::steady_clock::duration FreeCores::look() {
    const Sample sample = take();
    const auto gap = sample.at - last_.at;
    if (sample.cores > 0) {
        free_ = fromTimes(sample.cores, sample.busy - last_.busy, sample.own - last_.own,
                          std::chrono::duration<double>(gap).count());
    }
    last_ = sample;
    return gap;
}

int32_t FreeCores::fromTimes(int32_t cores, double busy, double own, double seconds) {
    if (cores < 1) {
        return 1;
    }
    if (!(seconds > 0)) {
        return cores;
    }
    const double others = std::max(busy - own, 0.0) / seconds;
    return std::clamp(static_cast<int32_t>(std::lround(cores - others)), 1, cores);
}

FreeCores::Sample FreeCores::take() {
    Sample sample;
    sample.at = std::chrono::steady_clock::now();
    timespec own{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &own) == 0) {
        sample.own = static_cast<double>(own.tv_sec) + static_cast<double>(own.tv_nsec) * 1e-9;
    }
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
        return sample;
    }
    const double tick = 1.0 / static_cast<double>(std::max(sysconf(_SC_CLK_TCK), 1L));
    std::ifstream stat("/proc/stat");
    std::string line;
    while (std::getline(stat, line)) {
        // Per-core lines only: "cpu3 user nice system idle iowait irq softirq steal ...".
        if (line.size() < 4 || line.compare(0, 3, "cpu") != 0 || line[3] < '0' || line[3] > '9') {
            continue;
        }
        std::istringstream fields(line.substr(3));
        int cpu = -1;
        long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
        fields >> cpu >> user >> nice >> system >> idle >> iowait >> irq >> softirq >> steal;
        if (!fields || cpu < 0 || cpu >= CPU_SETSIZE || !CPU_ISSET(cpu, &allowed)) {
            continue;
        }
        ++sample.cores;
        sample.busy += static_cast<double>(user + nice + system + irq + softirq + steal) * tick;
    }
    return sample;
}

} // namespace qor
