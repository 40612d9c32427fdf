#pragma once

// When the open library's mailboxes are checked: as soon as it opens, then every 15 minutes, or
// instead at times of day the person sets ("emailCheckTimes": minutes after midnight joined by
// ","; the older "emailCheckMinute" holds one). Set times follow the local clock across time-zone
// and daylight-saving changes: a time the clocks skip runs at the next time that exists, a time
// they repeat runs at its first occurrence, and times missed while the computer slept or the
// library was locked give one check, not one each.

#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qor::IntakeSchedule {

using Clock = std::chrono::system_clock;

inline constexpr std::chrono::seconds cadence{900};
inline constexpr std::chrono::seconds wakeUp{60};

// The text of "emailCheckTimes" when present; else a non-negative "emailCheckMinute" in decimal;
// else the empty text.
std::string storedTimes(const std::optional<std::string>& checkTimes, const std::optional<std::int64_t>& checkMinute);
// The pieces between "," that are whole decimal numbers from 0 to 1439, as written (no trimming),
// in order and with repeats.
std::vector<int> times(std::string_view text);
// The times without repeats, ascending.
std::vector<int> checkTimes(std::string_view text);
// The next check after the start of the latest one, in the zone's local time.
Clock::time_point nextRun(Clock::time_point after, const std::vector<int>& times, const icu::TimeZone& zone);
// That time of day on the day of `now` in the zone (the next existing time when the clocks skip it).
Clock::time_point date(int minutes, Clock::time_point now, const icu::TimeZone& zone);
// "Each mailbox is checked when the library opens, then every 15 minutes. Nothing is checked while
// Quorrel is quit or the library is locked.", or "… then every day at 7:00 AM and 6:00 PM. …".
std::string summary(const std::vector<int>& times, const std::string& appName, const icu::Locale& locale,
                    const icu::TimeZone& zone, Clock::time_point now);
// The machine's time zone as it is now, read afresh.
std::unique_ptr<icu::TimeZone> currentZone();

// Waits `interval` on the clock that goes on counting while the computer sleeps (CLOCK_BOOTTIME);
// false when stopped first.
bool sleepBoottime(std::chrono::milliseconds interval, std::stop_token stop);

// One check loop for an open library, on a thread of its own: a check when it starts, then at the
// first wake-up (once a minute) at or after the next check time. Checks never overlap; stopping
// ends the loop after the running check and interrupts its sleep at once.
class Loop {
public:
    struct Hooks {
        // Reloads the mailboxes and checks each; the stop is the loop's.
        std::function<void(std::stop_token)> check;
        // The stored times text, read on every pass.
        std::function<std::string()> storedTimes;
        std::function<Clock::time_point()> now = [] { return Clock::now(); };
        std::function<std::unique_ptr<icu::TimeZone>()> zone = currentZone;
        // One wake-up's wait; false when stopped.
        std::function<bool(std::stop_token)> sleep = [](std::stop_token stop) { return sleepBoottime(wakeUp, stop); };
    };

    explicit Loop(Hooks hooks);
    ~Loop();
    Loop(const Loop&) = delete;
    Loop& operator=(const Loop&) = delete;

    void stop();
    // The loop itself, on the caller's thread until stopped: for a thread the caller owns.
    static void run(const Hooks& hooks, std::stop_token stop);

private:
    Hooks hooks_;
    std::jthread thread_;
};

} // namespace qor::IntakeSchedule
