#include "QorPages/RecognitionCores.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace qor;
using namespace std::chrono_literals;

namespace {

std::vector<int> threadCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cores;
    if (pthread_getaffinity_np(pthread_self(), sizeof set, &set) != 0) return cores;
    for (int core = 0; core < CPU_SETSIZE; ++core)
        if (CPU_ISSET(core, &set)) cores.push_back(core);
    return cores;
}

void allowOnly(const std::vector<int>& cores) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int core : cores) CPU_SET(core, &set);
    ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof set, &set), 0);
}

// Moves the thread onto `core` and lets it run on `cores` again, where it stays until the
// scheduler has a reason to move it.
void placeOn(int core, const std::vector<int>& cores) {
    allowOnly({core});
    allowOnly(cores);
}

bool has(const std::vector<int>& cores, int core) { return std::find(cores.begin(), cores.end(), core) != cores.end(); }

// Claims of this test alone: other page readers of this user may be recognising beside it.
std::string ownScope() {
    static std::atomic<int> made{0};
    return "test-" + std::to_string(::getpid()) + "-" + std::to_string(made++);
}

} // namespace

class RecognitionCoresTest : public ::testing::Test {
protected:
    void SetUp() override {
        cores = threadCores();
        if (cores.size() < 2) GTEST_SKIP() << "this process may run on one core only";
    }
    void TearDown() override {
        if (!cores.empty()) allowOnly(cores);
    }
    std::vector<int> cores;
    const std::string scope = ownScope();
};

// Two recognitions on one core would each run at half speed while a core they may use goes to
// other work: the second moves off the first one's core, and may use it again once it ends.
TEST_F(RecognitionCoresTest, ASecondRecognitionKeepsOffTheFirstsCoreUntilItEnds) {
    std::promise<void> secondChecked, firstEnded;
    std::optional<int> first, secondCore;
    std::thread second;
    {
        RecognitionCores one(scope, 0ms);
        first = one.claimed();
        ASSERT_TRUE(first.has_value());
        second = std::thread([&, ended = firstEnded.get_future()] {
            placeOn(*first, cores);
            {
                RecognitionCores two(scope, 0ms);
                secondCore = two.claimed();
                EXPECT_TRUE(secondCore.has_value());
                EXPECT_NE(secondCore, first);
                EXPECT_NE(sched_getcpu(), *first);
                EXPECT_FALSE(has(threadCores(), *first)) << "the second may still run on the first one's core";
                secondChecked.set_value();
                ended.wait();
                two.look();
                EXPECT_EQ(threadCores(), cores) << "the first one's core stays closed after it ended";
            }
            EXPECT_EQ(threadCores(), cores) << "the second did not get its cores back";
        });
        secondChecked.get_future().wait();
        // The first may have been moved while it waited: it then claims where it runs now.
        one.look();
        EXPECT_TRUE(one.claimed().has_value());
        EXPECT_NE(one.claimed(), secondCore);
        if (secondCore) {
            EXPECT_FALSE(has(threadCores(), *secondCore)) << "the first may move onto the second's core";
        }
    }
    EXPECT_EQ(threadCores(), cores) << "the first did not get its cores back";
    firstEnded.set_value();
    second.join();
}

// A reader ended at its budget is killed in the middle of a page: its claim must go with it, or
// the core it held would stay closed to every later recognition.
TEST_F(RecognitionCoresTest, AClaimGoesWithItsProcessHoweverItEnds) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        RecognitionCores held(scope, 0ms);
        const int core = held.claimed().value_or(-1);
        if (::write(pipeEnds[1], &core, sizeof core) != sizeof core) ::_exit(1);
        for (;;) ::pause();
    }
    ::close(pipeEnds[1]);
    int held = -1;
    ASSERT_EQ(::read(pipeEnds[0], &held, sizeof held), ssize_t(sizeof held));
    ::close(pipeEnds[0]);
    ASSERT_GE(held, 0);
    {
        RecognitionCores beside(scope, 0ms);
        EXPECT_NE(beside.claimed(), held);
        EXPECT_FALSE(has(threadCores(), held)) << "the child's core " << held << " was open while it recognised";
    }
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    RecognitionCores after(scope, 0ms);
    EXPECT_EQ(threadCores(), cores) << "a core stayed closed after its holder was killed";
}

// Where the thread may run on one core there is nothing to spread: no claim, no change of its cores.
TEST_F(RecognitionCoresTest, OnOneCoreItClaimsNothing) {
    allowOnly({cores.front()});
    RecognitionCores one(scope, 0ms);
    RecognitionCores other(scope, 0ms);
    EXPECT_FALSE(one.claimed().has_value());
    EXPECT_FALSE(other.claimed().has_value());
    EXPECT_EQ(threadCores(), std::vector<int>{cores.front()});
}
