#include "QorLlama/StepThreads.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace qor {
namespace {

// Runs `steps` steps whose seconds on n threads are `seconds(n)`, `free` cores free, and gives the
// most threads any step ran on.
int32_t runSteps(StepThreads& threads, int steps, const std::function<double(int32_t)>& seconds, int32_t free = 64) {
    int32_t most = 0;
    for (int i = 0; i < steps; ++i) {
        const int32_t n = threads.next(free);
        most = std::max(most, n);
        threads.took(n, 1, seconds(n));
    }
    return most;
}

double sharedReading(int32_t n) { return 1.0 / n; }   // a quiet machine: threads share the weights
double waitingForCores(int32_t n) { return 0.5 * n; } // busy cores: each thread more waits at every barrier

TEST(StepThreads, SettlesOnTheFastestCountAndFollowsTheLoad) {
    const struct {
        std::string what;
        std::function<double(int32_t)> seconds;
        int32_t expected;
    } cases[] = {
        {"more threads are faster", sharedReading, 4},
        {"fewer threads are faster", waitingForCores, 1},
        {"two threads are fastest", [](int32_t n) { return n == 1 ? 1.0 : 0.2 * n + 0.1; }, 2},
        {"within the margin nothing moves", [](int32_t n) { return 1.0 - 0.01 * n; }, 4},
    };
    for (const auto& c : cases) {
        StepThreads threads(4);
        runSteps(threads, 40 * StepThreads::kTrialEvery, c.seconds);
        EXPECT_EQ(threads.chosen(), c.expected) << c.what;
    }
    StepThreads trialFirst(4);
    runSteps(trialFirst, 3, sharedReading);
    EXPECT_EQ(trialFirst.chosen(), 4) << "a trial timed before the chosen count does not replace it";
    StepThreads slowStart(4);
    for (int i = 0; i < 8; ++i) {
        const int32_t n = slowStart.next(64);
        // The first step timed on four threads waits for the fourth to start.
        slowStart.took(n, 1, sharedReading(n) * (n == 4 && i == 2 ? 10 : 1));
    }
    runSteps(slowStart, 8, sharedReading);
    EXPECT_EQ(slowStart.chosen(), 4) << "one slow first step does not settle a count";
    StepThreads first(4);
    runSteps(first, 8, waitingForCores);
    EXPECT_EQ(first.chosen(), 1) << "the first reply finds a faster count within a few steps";
    StepThreads threads(4);
    runSteps(threads, 40 * StepThreads::kTrialEvery, waitingForCores);
    ASSERT_EQ(threads.chosen(), 1);
    runSteps(threads, 40 * StepThreads::kTrialEvery, sharedReading);
    EXPECT_EQ(threads.chosen(), 4) << "after the load went";
}

// Between replies the service sits idle and the machine's load may change: the times from before
// describe the old load, so the first steps after the pause time the neighbours again.
TEST(StepThreads, ALoadThatChangedWhileIdleIsSeenWithinAFewSteps) {
    StepThreads::Clock::time_point now{};
    const auto steps = [&](StepThreads& threads, int count, const std::function<double(int32_t, int)>& seconds) {
        for (int i = 0; i < count; ++i) {
            const int32_t n = threads.next(2);
            const double took = seconds(n, i);
            now += std::chrono::duration_cast<StepThreads::Clock::duration>(std::chrono::duration<double>(took));
            threads.took(n, 1, took);
        }
    };
    // Two free cores: quiet, two threads share the reading; beside a busy loop on a third core,
    // the second thread waits for a core at every barrier and one is faster.
    const auto quiet = [](int32_t n, int) { return n == 1 ? 0.016 : 0.012; };
    const auto busy = [](int32_t n, int) { return n == 1 ? 0.0117 : 0.0147; };
    StepThreads threads(2, [&] { return now; });
    steps(threads, 40 * StepThreads::kTrialEvery, quiet);
    ASSERT_EQ(threads.chosen(), 2);
    now += std::chrono::seconds(5);
    steps(threads, 8, busy);
    EXPECT_EQ(threads.chosen(), 1) << "within eight steps of the first reply after the pause";

    StepThreads paused(2, [&] { return now; });
    steps(paused, 40 * StepThreads::kTrialEvery, quiet);
    now += std::chrono::seconds(5);
    // The same load, but the first step after the pause waits for the second thread to wake.
    steps(paused, 8, [&](int32_t n, int i) { return quiet(n, i) * (i == 0 ? 10 : 1); });
    EXPECT_EQ(paused.chosen(), 2) << "a slow first step after a pause";
}

// A step whose thread lost its core for a moment takes several times as long; that says nothing
// of the load the next steps meet.
TEST(StepThreads, OnePreemptedStepDoesNotMoveTheRestOfAReply) {
    // Beside a busy loop on a third core two threads are still faster than one, by about a tenth.
    const auto seconds = [](int32_t n) { return n == 1 ? 0.0067 : 0.0058; };
    for (const int preempted : {1, 2}) {
        StepThreads threads(2);
        runSteps(threads, 4 * StepThreads::kTrialEvery, seconds, 2);
        ASSERT_EQ(threads.chosen(), 2);
        for (int i = 0; i < preempted; ++i) {
            threads.took(threads.next(2), 1, 8 * seconds(2));
        }
        int onOne = 0;
        for (int i = 0; i < 4 * StepThreads::kTrialEvery; ++i) {
            const int32_t n = threads.next(2);
            onOne += n == 1;
            threads.took(n, 1, seconds(n));
        }
        EXPECT_LE(onOne, 6) << preempted << " preempted steps: of the next " << 4 * StepThreads::kTrialEvery
                            << " steps, these many ran on the slower count";
    }
}

// Settled on four threads, then other work takes two cores for good and one thread is fastest on
// what is left: the count that runs in the place of the chosen one is the one the choice moves from.
TEST(StepThreads, ACountCutBackByBusyCoresStillFollowsTheStepTimes) {
    StepThreads threads(4);
    runSteps(threads, 40 * StepThreads::kTrialEvery, sharedReading);
    ASSERT_EQ(threads.chosen(), 4);
    runSteps(threads, 8 * StepThreads::kTrialEvery, waitingForCores, 2);
    EXPECT_EQ(threads.chosen(), 1);
}

// Held at one thread while other work took every core, then the cores come back, where two
// threads decode no faster than one and three or four are much faster (on three quiet cores: 6.6,
// 6.6 and 4.5 ms a token): the most the cores allow is tried at once, not only the neighbour.
TEST(StepThreads, TakesUpCoresGivenBackWhereOneThreadMoreIsNoFaster) {
    const auto flat = [](int32_t n) { return n <= 2 ? 1.0 : 2.0 / n; };
    for (const int32_t free : {3, 4}) {
        StepThreads threads(4);
        runSteps(threads, 4 * StepThreads::kTrialEvery, flat, 1);
        ASSERT_EQ(threads.chosen(), 1);
        int steps = 0;
        for (; steps < 40 * StepThreads::kTrialEvery && threads.chosen() != free; ++steps) {
            const int32_t n = threads.next(free);
            threads.took(n, 1, flat(n));
        }
        EXPECT_EQ(threads.chosen(), free) << free << " cores free again";
        EXPECT_LE(steps, 12) << "steps until the " << free << " free cores were taken up";
    }
}

// The first look after the service sat idle spans the idle time, where the work that asked for the
// request may have held the cores: its steps run within that reading, and the choice is kept for
// the look at the present that follows.
TEST(StepThreads, AReadingNotOfThePresentCutsItsStepsButNotTheChoice) {
    StepThreads threads(4);
    runSteps(threads, 4 * StepThreads::kTrialEvery, sharedReading);
    ASSERT_EQ(threads.chosen(), 4);
    for (int i = 0; i < 8; ++i) {
        const int32_t n = threads.next(1, false);
        EXPECT_EQ(n, 1) << "step " << i << " within the one core the idle time's look left";
        threads.took(n, 1, sharedReading(n));
    }
    EXPECT_EQ(threads.next(4), 4) << "the first step after the look at the present";
}

TEST(StepThreads, CountsOnlyStepsOfTheSizeBefore) {
    // Each reply: its prompt read on the threads for many tokens, then a first step that builds its
    // graph again (three times as long), a step of five tokens, and single tokens.
    StepThreads threads(4);
    for (int reply = 0; reply < 40; ++reply) {
        threads.tookOther();
        for (int step = 0; step < 20; ++step) {
            const int32_t tokens = step == 1 ? 5 : 1;
            const int32_t n = threads.next(64);
            threads.took(n, tokens, sharedReading(n) * (step == 0 ? 3 : tokens));
        }
    }
    EXPECT_EQ(threads.chosen(), 4) << "the fastest count for single tokens";
}

TEST(StepThreads, TriesAnotherCountOnlyNowAndThenAndNeverPastTheFreeCores) {
    StepThreads threads(4);
    int trials = 0;
    for (int i = 0; i < 10 * StepThreads::kTrialEvery; ++i) {
        const int32_t n = threads.next(64);
        trials += n != 4;
        threads.took(n, 1, sharedReading(n));
    }
    EXPECT_EQ(trials, 12) << "one every " << StepThreads::kTrialEvery << " steps and the first two at once";
    EXPECT_EQ(runSteps(threads, 10 * StepThreads::kTrialEvery, sharedReading, 2), 2) << "two cores free";
    EXPECT_EQ(runSteps(threads, 10 * StepThreads::kTrialEvery, sharedReading, 1), 1) << "one core free";
    EXPECT_EQ(runSteps(threads, 10 * StepThreads::kTrialEvery, sharedReading, 0), 1) << "at least one thread";
    runSteps(threads, 40 * StepThreads::kTrialEvery, sharedReading);
    EXPECT_EQ(threads.chosen(), 4) << "once the cores are free again";
    StepThreads one(1);
    EXPECT_EQ(runSteps(one, 100, waitingForCores), 1);
    StepThreads none(0);
    EXPECT_EQ(none.next(64), 1) << "a count below one is one";
}

TEST(FreeCores, CountsTheCoresOtherWorkLeaves) {
    const struct {
        std::string what;
        int32_t cores;
        double busy, own, seconds;
        int32_t expected;
    } cases[] = {
        {"a quiet machine", 4, 0.05, 0.0, 1.0, 4},
        {"only this process", 4, 3.0, 3.0, 1.0, 4},
        {"two busy loops beside it", 3, 3.0, 1.0, 1.0, 1},
        {"a loop on every core", 4, 4.0, 0.0, 1.0, 1},
        {"half a core taken rounds", 4, 1.4, 0.0, 1.0, 3},
        {"own time past the cores' is none of others'", 2, 1.0, 1.5, 1.0, 2},
        {"over a quarter second", 4, 0.5, 0.0, 0.25, 2},
        {"no time passed", 4, 1.0, 0.0, 0.0, 4},
        {"no cores known", 0, 1.0, 0.0, 1.0, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FreeCores::fromTimes(c.cores, c.busy, c.own, c.seconds), c.expected) << c.what;
    }
}

// A look that spans a time the service sat idle gives the mean of what ran meanwhile: the count
// tells of the present only once a look has been taken after the service started work again.
TEST(FreeCores, TellsOfThePresentOnlyAfterALookSinceWorkResumed) {
    const auto lookAtThePresent = [](FreeCores& cores) {
        for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
             !cores.current() && std::chrono::steady_clock::now() < until;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            cores.count();
        }
        return cores.current();
    };
    FreeCores cores;
    ASSERT_TRUE(lookAtThePresent(cores)) << "no look at the present within 10 s";
    cores.resume();
    EXPECT_FALSE(cores.current()) << "as work resumes";
    EXPECT_TRUE(lookAtThePresent(cores)) << "no look at the present within 10 s of the resume";
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    cores.count();
    EXPECT_FALSE(cores.current()) << "a look over more than a second without one";
    EXPECT_TRUE(lookAtThePresent(cores)) << "no look at the present within 10 s after the idle second";
    // A step of more than a second right after the resume: the look after it is of that step.
    cores.resume();
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    cores.count();
    EXPECT_TRUE(cores.current()) << "a look over a long step begun as work resumed";
}

TEST(FreeCores, SeesBusyLoopsOnTheCoresItMayRunOn) {
    cpu_set_t before;
    CPU_ZERO(&before);
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    if (CPU_COUNT(&before) < 2) GTEST_SKIP() << "one core";
    // Two cores of this process's, a busy loop on each.
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, kept = 0; cpu < CPU_SETSIZE && kept < 2; ++cpu)
        if (CPU_ISSET(cpu, &before)) CPU_SET(cpu, &two), ++kept;
    ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
    FreeCores cores;
    std::vector<pid_t> loops;
    for (int i = 0; i < 2; ++i) {
        const pid_t child = ::fork();
        if (child == 0)
            for (unsigned long n = 0;; ++n) asm volatile("" : "+r"(n));
        loops.push_back(child);
    }
    EXPECT_EQ(cores.cores(), 2);
    int32_t seen = cores.count();
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         seen != 1 && std::chrono::steady_clock::now() < until;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        seen = cores.count();
    }
    for (const pid_t child : loops) ::kill(child, SIGKILL), ::waitpid(child, nullptr, 0);
    sched_setaffinity(0, sizeof before, &before);
    EXPECT_EQ(seen, 1) << "free cores seen with a busy loop on each of two";
}

} // namespace
} // namespace qor
