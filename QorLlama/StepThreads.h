#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace qor {

// How many threads the engine's steps of a few tokens decode on. Such a step reads every weight
// for little arithmetic, and its threads meet at a barrier after each of its hundreds of
// operations: on a quiet machine a few threads share the reading, but where other work runs on
// the same cores each thread more is one more that may be waiting for a core at every meeting.
// So the count is chosen from what steps take: the count that has been fastest, and every
// `kTrialEvery` steps one fewer or one more in turn (at once where those were timed less than
// twice), so that the choice follows the other work on the machine as it comes and goes. A
// count's time is the fastest of its last `kRecent` steps: a step that lost its core for a moment,
// or whose threads woke late, is only ever slower, and a load that stays shows in every step.
// Times from before a pause of `kPause` or more between steps were taken under whatever ran then:
// after one every count is timed afresh before it decides anything, so a load that came or went
// while the service sat idle between replies is seen within a few steps of the next. The cores
// that work leaves free bound the count, so that a trial never puts a thread where no core is free;
// the most they allow is timed as soon as it may run, so that cores other work gives back are
// taken up within a few steps even where one thread more is no faster than the count chosen.
class StepThreads {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int64_t kTrialEvery = 16;
    static constexpr Clock::duration kPause = std::chrono::seconds(1);
    static constexpr int32_t kRecent = 3;

    // Counts from one to `most`, starting at `most`; `now` tells the time of a step.
    explicit StepThreads(int32_t most, std::function<Clock::time_point()> now = Clock::now);

    // The count for the next step, at most `free` (and at least one). A `free` that may not be of
    // the present (a look that spans an idle time) bounds this step alone, not the choice.
    int32_t next(int32_t free, bool current = true);
    // A step of `tokens` tokens took `seconds` on `threads`. It counts only after a step of as many
    // tokens: the first of another size builds its graph again, and more tokens take longer on
    // any count, so such a time would make the count it ran on look slow for many steps.
    void took(int32_t threads, int32_t tokens, double seconds);
    // A step that is not timed ran: one of many tokens, or one that read a prompt.
    void tookOther() {
        lastTokens_ = 0;
        lastStep_ = now_();
    }

    int32_t chosen() const { return chosen_; }
    // When the last step ended.
    Clock::time_point lastStep() const { return lastStep_; }

private:
    int32_t most_;
    int32_t chosen_;
    int64_t steps_ = 0;
    bool fewerNext_ = true;
    int32_t lastTokens_ = 0;
    std::function<Clock::time_point()> now_;
    Clock::time_point lastStep_{};
    // A count's last few times since the last pause.
    struct Count {
        std::array<double, kRecent> recent{};
        size_t next = 0;
        int32_t timed = 0;

        void add(double seconds);
        double fastest() const;
    };
    Count& count(int32_t threads) { return counts_[static_cast<size_t>(threads)]; }
    std::vector<Count> counts_;
};

// The cores this process may run on that other work left free lately: each allowed core's busy
// time from /proc/stat, less this process's own CPU time, over the last quarter of a second or so.
class FreeCores {
public:
    // The short window of a look after one that spanned an idle gap; a pause between steps this long
    // is the service sitting idle.
    static constexpr std::chrono::steady_clock::duration kFreshLook = std::chrono::milliseconds(60);

    FreeCores();

    // Whole cores free, at least one; looks again once a quarter of a second has passed, or sooner
    // after a look that spanned an idle gap.
    int32_t count();
    // The cores it may run on, at the last look.
    int32_t cores() const { return last_.cores; }
    // This process starts work after sitting idle: the next look spans the idle time, and the mean
    // of whatever ran meanwhile is all `count()` gives until a look a short window later.
    void resume();
    // Whether `count()` tells of the present: not after a resume, or a look that spanned an idle
    // gap, until a look a short window later.
    bool current() const { return current_; }

    // Cores free given `cores` allowed cores that were busy for `busy` core-seconds in `seconds`,
    // `own` of them this process's; at least one.
    static int32_t fromTimes(int32_t cores, double busy, double own, double seconds);

private:
    struct Sample {
        std::chrono::steady_clock::time_point at;
        int32_t cores = 0;
        double busy = 0;
        double own = 0;
    };
    static Sample take();
    // A look now; how long since the last.
    std::chrono::steady_clock::duration look();

    Sample last_;
    int32_t free_;
    std::chrono::steady_clock::duration lookAfter_;
    bool current_ = false;
    // The last look was taken as work resumed.
    bool resumed_ = false;
};

} // namespace qor
