/*
 * Checks the daily check times against fixed UTC instants, then the loop that waits for them. The
 * loop runs on its own thread, so the tests steer it through hooks: FakeTime supplies the clock,
 * the stored times and a sleep that moves the clock by a scripted step. When the steps are used
 * up, the sleep hook returns false and wakes the test, which then compares the recorded checks.
 * The last test uses real time to see that stopping is prompt.
 */
#include "mail/MailSchedule.h"

#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace qor {
namespace {

using namespace std::chrono_literals;
using IntakeSchedule::Clock;

Clock::time_point utc(int year, unsigned month, unsigned day, int hour, int minute) {
    return std::chrono::sys_days(std::chrono::year(year) / std::chrono::month(month) / std::chrono::day(day)) +
           std::chrono::hours(hour) + std::chrono::minutes(minute);
}

// ICU hands over a new object that the caller owns. A name it doesn't know gives a zone that
// behaves like GMT rather than null, so a misspelt name shows up as wrong hours.
std::unique_ptr<icu::TimeZone> zone(const char* name) {
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(name));
}

TEST(IntakeSchedule, StoredTimesAndTheirPieces) {
    EXPECT_EQ(IntakeSchedule::storedTimes(std::nullopt, std::nullopt), "");
    EXPECT_EQ(IntakeSchedule::storedTimes(std::nullopt, 480), "480");
    EXPECT_EQ(IntakeSchedule::storedTimes(std::nullopt, -1), "");
    // A list that is present wins even when it is empty; the single time in the second argument
    // counts just when there is no list at all.
    EXPECT_EQ(IntakeSchedule::storedTimes(std::string(), 480), "");
    EXPECT_EQ(IntakeSchedule::storedTimes(std::string("420,1080"), 480), "420,1080");

    struct Case {
        const char* text;
        std::vector<int> times;
        std::vector<int> checks;
    };
    // Minutes of the day run from 0 to 1439, so 1440 and -5 fall out, as do pieces with a space on
    // either side, such as " 600" and "600 ". times() keeps order and duplicates, giving 420, 420
    // for the first case; checkTimes() sorts them and leaves one.
    for (const Case& c : std::vector<Case>{
             {"420,abc, 600,1440,-5,420", {420, 420}, {420}},
             {"1080,420", {1080, 420}, {420, 1080}},
             {"0,1439,,", {0, 1439}, {0, 1439}},
             {"+30,600 ,0x10,7.5", {30}, {30}},
             {"2000", {}, {}},
             {"", {}, {}},
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IntakeSchedule::times(c.text), c.times);
        EXPECT_EQ(IntakeSchedule::checkTimes(c.text), c.checks);
    }
}

TEST(IntakeSchedule, NextRunFollowsTheLocalClockAcrossDaylightSaving) {
    const auto york = zone("America/New_York");
    struct Case {
        const char* what;
        Clock::time_point after;
        std::vector<int> times;
        Clock::time_point next;
    };
    // New York is 4 hours behind UTC in summer and 5 in winter. So 14:00 UTC in June is 10:00
    // there, and the next 7:00 (420) is 11:00 UTC a day later. On 8 March the gap begins at 7:00
    // UTC, where both 150 and 180 land. On 1 November 1:30 comes at 5:30 and 6:30 UTC; starting
    // from 5:30 the answer is the next day's.
    for (const Case& c : std::vector<Case>{
             {"no set times: 15 minutes on", utc(2026, 6, 1, 14, 0), {}, utc(2026, 6, 1, 14, 15)},
             {"7:00 after 10:00 is tomorrow's", utc(2026, 6, 1, 14, 0), {420}, utc(2026, 6, 2, 11, 0)},
             {"the earliest of several", utc(2026, 6, 1, 14, 0), {1080, 420, 720}, utc(2026, 6, 1, 16, 0)},
             // 8 March 2026: the clocks go from 2:00 to 3:00; 2:30 runs at 3:00, not at 3:30.
             {"a skipped 2:30 runs at 3:00", utc(2026, 3, 7, 17, 0), {150}, utc(2026, 3, 8, 7, 0)},
             {"the night after, 2:30 again", utc(2026, 3, 8, 7, 0), {150}, utc(2026, 3, 9, 6, 30)},
             {"3:00 itself that night", utc(2026, 3, 7, 17, 0), {180}, utc(2026, 3, 8, 7, 0)},
             // 1 November 2026: 1:00 to 2:00 comes twice; 1:30 runs at its first occurrence.
             {"a repeated 1:30 runs first", utc(2026, 10, 31, 16, 0), {90}, utc(2026, 11, 1, 5, 30)},
             {"and not at its second", utc(2026, 11, 1, 5, 30), {90}, utc(2026, 11, 2, 6, 30)},
             {"strictly after", utc(2026, 6, 2, 11, 0), {420}, utc(2026, 6, 3, 11, 0)},
         }) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IntakeSchedule::nextRun(c.after, c.times, *york), c.next);
    }
}

TEST(IntakeSchedule, SummarySaysWhenChecksHappen) {
    const auto york = zone("America/New_York");
    const Clock::time_point now = utc(2026, 6, 1, 14, 0);
    EXPECT_EQ(IntakeSchedule::summary({}, "Quorrel", icu::Locale::getUS(), *york, now),
              "Each mailbox is checked when the library opens, then every 15 minutes. Nothing is checked while "
              "Quorrel is quit or the library is locked.");
    // The times are written by ICU for the locale, with a narrow no-break space before AM and PM;
    // an ordinary space here would not compare equal.
    const std::string set = IntakeSchedule::summary({420, 1080}, "Quorrel", icu::Locale::getUS(), *york, now);
    EXPECT_EQ(set, "Each mailbox is checked when the library opens, then every day at 7:00\u202FAM and 6:00\u202FPM. "
                   "Nothing is checked while Quorrel is quit or the library is locked.");
    // Noon UTC is already 8:00 in New York, yet the result is the earlier 7:00 UTC: date() gives
    // the time on that local day, passed or not.
    EXPECT_EQ(IntakeSchedule::date(150, utc(2026, 3, 8, 12, 0), *york), utc(2026, 3, 8, 7, 0));
}

// A loop on a clock of the test's own: each wake-up moves it on by a minute, or by longer where
// the computer slept.
struct FakeTime {
    // Guards the fields below while the loop runs. The tests fill them before they build the loop
    // and read them after wait().
    std::mutex lock;
    Clock::time_point now;
    std::vector<Clock::time_point> checks;
    std::vector<std::chrono::minutes> sleeps; // what each wake-up moves the clock by, then it stops
    std::size_t slept = 0;
    std::string times;
    std::condition_variable done;
    // Kept beside the condition variable so that a loop that ends before wait() begins isn't
    // missed, and a spurious wake-up isn't taken for the end.
    bool finished = false;

    // The hooks hold this object's address, so it must outlive the loop; the tests declare it
    // first, which destroys it last.
    IntakeSchedule::Loop::Hooks hooks() {
        IntakeSchedule::Loop::Hooks hooks;
        hooks.check = [this](std::stop_token) {
            const std::lock_guard guard(lock);
            checks.push_back(now);
        };
        hooks.storedTimes = [this] {
            const std::lock_guard guard(lock);
            return times;
        };
        hooks.now = [this] {
            const std::lock_guard guard(lock);
            return now;
        };
        hooks.zone = [] { return zone("America/New_York"); };
        hooks.sleep = [this](std::stop_token) {
            const std::lock_guard guard(lock);
            if (slept == sleeps.size()) {
                finished = true;
                done.notify_all();
                return false;
            }
            now += sleeps[slept++];
            return true;
        };
        return hooks;
    }

    void wait() {
        std::unique_lock guard(lock);
        // A failed ASSERT returns from wait() alone; the calling test goes on to its own
        // comparison.
        ASSERT_TRUE(done.wait_for(guard, 10s, [this] { return finished; }));
    }
};

TEST(IntakeScheduleLoop, ChecksAtOpeningThenOnSchedule) {
    {
        SCOPED_TRACE("no set times: every 15 minutes, at the first wake-up at or after");
        FakeTime time;
        time.now = utc(2026, 6, 1, 14, 0);
        // 61 steps take the clock from 14:00 to 15:01, one minute past the last expected check at
        // 15:00.
        time.sleeps.assign(61, 1min);
        IntakeSchedule::Loop loop(time.hooks());
        time.wait();
        std::vector<Clock::time_point> expected;
        for (int m = 0; m <= 60; m += 15) expected.push_back(utc(2026, 6, 1, 14, m));
        EXPECT_EQ(time.checks, expected);
    }
    {
        SCOPED_TRACE("set times slept through give one check at waking");
        FakeTime time;
        time.now = utc(2026, 6, 1, 14, 0); // 10:00 in New York
        time.times = "720,840";            // 12:00 and 14:00
        // The clock goes from 10:01 to 15:01 local time in one step, past both 12:00 and 14:00.
        // One check follows at 19:01 UTC, and the two further minutes show that the second missed
        // time isn't made up for.
        time.sleeps = {1min, 300min, 1min, 1min};
        IntakeSchedule::Loop loop(time.hooks());
        time.wait();
        EXPECT_EQ(time.checks, (std::vector<Clock::time_point>{utc(2026, 6, 1, 14, 0), utc(2026, 6, 1, 19, 1)}));
    }
}

TEST(IntakeScheduleLoop, StoppingInterruptsTheBoottimeSleep) {
    std::atomic<int> checks{0};
    IntakeSchedule::Loop::Hooks hooks;
    hooks.check = [&](std::stop_token) { ++checks; };
    hooks.storedTimes = [] { return std::string(); };
    const auto started = std::chrono::steady_clock::now();
    {
        // Leaving this scope destroys the loop while its next check is 15 minutes away, so the
        // count stays at 1 and the time limit below holds only if the wait is cut short.
        IntakeSchedule::Loop loop(std::move(hooks));
        while (checks == 0 && std::chrono::steady_clock::now() - started < 10s) std::this_thread::yield();
    }
    EXPECT_EQ(checks, 1);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);

    std::stop_source source;
    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(IntakeSchedule::sleepBoottime(50ms, source.get_token()));
    EXPECT_GE(std::chrono::steady_clock::now() - before, 50ms);
    source.request_stop();
    // The stop was requested beforehand, so the call has to return false at once instead of
    // sleeping for a minute.
    EXPECT_FALSE(IntakeSchedule::sleepBoottime(60s, source.get_token()));
}

} // namespace
} // namespace qor
