/*
 * Works out when the mailboxes are next due and runs the thread that checks them. Stored text
 * becomes a sorted list of minutes after midnight, `nextRun` turns that list and the start of the
 * latest check into a moment, and `Loop::run` compares that moment with the clock at each wake-up.
 * The loop remembers only when its latest check started; it asks for the stored times and the zone
 * on each pass, so a change takes effect at the next wake-up.
 */
#include "mail/MailSchedule.h"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/gregocal.h>
#include <unicode/listformatter.h>
#include <unicode/timezone.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <set>

namespace qor::IntakeSchedule {
namespace {

constexpr int minutesPerDay = 1440;

// The wall time on the given local day, a skipped time moved to the first time after the gap
// (not shifted by the gap's length, as a plain calendar would) and a repeated time at its first
// occurrence. None when the calendar can't tell.
std::optional<Clock::time_point> wallTime(icu::Calendar& calendar, int year, int month, int day, int minutes) {
    UErrorCode status = U_ZERO_ERROR;
    // Clearing drops the fields left by an earlier setTime, above all the milliseconds, which the
    // set below doesn't touch. 450 minutes then gives exactly 7:30:00.
    calendar.clear();
    calendar.set(year, month, day, minutes / 60, minutes % 60, 0);
    const UDate at = calendar.getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::milliseconds(std::int64_t(at))));
}

// The calendar is Gregorian whatever the person's locale, so the year, month and day read from it
// can be set on it again. The two options carry the rule for skipped and repeated times: where
// clocks jump from 2:00 to 3:00, 2:30 becomes 3:00.
std::unique_ptr<icu::Calendar> calendarIn(const icu::TimeZone& zone) {
    UErrorCode status = U_ZERO_ERROR;
    auto calendar = std::make_unique<icu::GregorianCalendar>(zone, icu::Locale::getRoot(), status);
    if (U_FAILURE(status)) return nullptr;
    calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    return calendar;
}

UDate udate(Clock::time_point at) {
    return static_cast<UDate>(std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count());
}

} // namespace

// Present text wins even when it is empty, so the older minute can't come back once the newer
// setting exists. A minute past the end of the day is passed on as it is; `times` drops it.
std::string storedTimes(const std::optional<std::string>& checkTimes, const std::optional<std::int64_t>& checkMinute) {
    if (checkTimes) return *checkTimes;
    if (checkMinute && *checkMinute >= 0) return std::to_string(*checkMinute);
    return {};
}

std::vector<int> times(std::string_view text) {
    std::vector<int> list;
    // `<=` lets the last piece be empty too; `at` then moves past the end and the loop finishes.
    for (std::size_t at = 0; at <= text.size();) {
        std::size_t comma = text.find(',', at);
        if (comma == std::string_view::npos) comma = text.size();
        const std::string_view piece = text.substr(at, comma - at);
        at = comma + 1;
        // A sign is part of a number as the settings page reads one: "+420" is 420, "-5" is -5.
        std::string_view number = piece;
        if (number.starts_with('+')) number.remove_prefix(1);
        int value = 0;
        const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
        // The whole piece must be used up, so "7:00" and " 420" are dropped, as is a number too
        // large for an int. "420,1440,+60,x" gives 420 and 60.
        if (number.empty() || error != std::errc() || end != number.data() + number.size()) continue;
        if (value >= 0 && value < minutesPerDay) list.push_back(value);
    }
    return list;
}

std::vector<int> checkTimes(std::string_view text) {
    const std::set<int> unique = [&] {
        const std::vector<int> list = times(text);
        return std::set<int>(list.begin(), list.end());
    }();
    return {unique.begin(), unique.end()};
}

// Finds for each time its first occurrence strictly after `after`, then takes the earliest. With
// times 420 and 1080 and a check begun at 7:00:20, 420 has passed today and moves to tomorrow,
// 1080 is today at 18:00, and 18:00 is returned. Being strict keeps a check begun exactly on a set
// time from being due again at once.
Clock::time_point nextRun(Clock::time_point after, const std::vector<int>& times, const icu::TimeZone& zone) {
    if (times.empty()) return after + cadence;
    const std::unique_ptr<icu::Calendar> calendar = calendarIn(zone);
    std::optional<Clock::time_point> earliest;
    if (calendar) {
        UErrorCode status = U_ZERO_ERROR;
        calendar->setTime(udate(after), status);
        const int year = calendar->get(UCAL_YEAR, status);
        const int month = calendar->get(UCAL_MONTH, status);
        const int day = calendar->get(UCAL_DATE, status);
        if (U_SUCCESS(status)) {
            for (const int t : times) {
                // The local day of `after`, or one of the two after it: a skipped time can fall
                // past midnight no further.
                for (int offset = 0; offset < 3; ++offset) {
                    // The date was read before the loop because wallTime overwrites the calendar's
                    // fields. A day past the end of the month is fine: the lenient calendar
                    // carries it into the next one.
                    const auto at = wallTime(*calendar, year, month, day + offset, t);
                    if (!at || *at <= after) continue;
                    if (!earliest || *at < *earliest) earliest = at;
                    break;
                }
            }
        }
    }
    // Without a usable calendar the next check is a day later, so the loop still goes on.
    return earliest.value_or(after + std::chrono::seconds(86'400));
}

Clock::time_point date(int minutes, Clock::time_point now, const icu::TimeZone& zone) {
    const std::unique_ptr<icu::Calendar> calendar = calendarIn(zone);
    if (!calendar) return now;
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(udate(now), status);
    const int year = calendar->get(UCAL_YEAR, status);
    const int month = calendar->get(UCAL_MONTH, status);
    const int day = calendar->get(UCAL_DATE, status);
    if (U_FAILURE(status)) return now;
    return wallTime(*calendar, year, month, day, minutes).value_or(now);
}

std::string summary(const std::vector<int>& times, const std::string& appName, const icu::Locale& locale,
                    const icu::TimeZone& zone, Clock::time_point now) {
    std::string cadenceText = "every 15 minutes";
    if (!times.empty()) {
        std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::ListFormatter> list(icu::ListFormatter::createInstance(locale, status));
        std::vector<icu::UnicodeString> texts;
        for (const int t : times) {
            icu::UnicodeString text;
            if (format) {
                format->setTimeZone(zone);
                // Each time is formatted as a moment on today's date, so a time the clocks skip
                // today shows as the time it moves to.
                format->format(udate(date(t, now, zone)), text);
            }
            texts.push_back(text);
        }
        icu::UnicodeString joined;
        if (list && U_SUCCESS(status)) list->format(texts.data(), static_cast<int32_t>(texts.size()), joined, status);
        std::string utf8;
        joined.toUTF8String(utf8);
        cadenceText = "every day at " + utf8;
    }
    return "Each mailbox is checked when the library opens, then " + cadenceText + ". Nothing is " + "checked while " +
           appName + " is quit or the library is locked.";
}

std::unique_ptr<icu::TimeZone> currentZone() {
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::detectHostTimeZone());
}

// Polls a timer and an event descriptor together, so that either the elapsed interval or a stop
// request ends the wait.
bool sleepBoottime(std::chrono::milliseconds interval, std::stop_token stop) {
    const int timer = ::timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC);
    const int woken = ::eventfd(0, EFD_CLOEXEC);
    if (timer < 0 || woken < 0) {
        if (timer >= 0) ::close(timer);
        if (woken >= 0) ::close(woken);
        return !stop.stop_requested();
    }
    itimerspec spec{};
    // An all-zero it_value would disarm the timer instead of firing at once, so the wait is at
    // least 1 ms. 1500 ms becomes 1 s and 500,000,000 ns.
    const auto count = std::max<std::int64_t>(interval.count(), 1);
    spec.it_value.tv_sec = static_cast<time_t>(count / 1000);
    spec.it_value.tv_nsec = static_cast<long>(count % 1000) * 1'000'000;
    ::timerfd_settime(timer, 0, &spec, nullptr);
    // Runs on the thread that requests the stop, or right here if the stop was requested already;
    // the write makes `woken` readable and ends the poll.
    std::stop_callback wake(stop, [woken] {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(woken, &one, sizeof one);
    });
    pollfd waits[2] = {{timer, POLLIN, 0}, {woken, POLLIN, 0}};
    while (!stop.stop_requested()) {
        const int ready = ::poll(waits, 2, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || waits[0].revents & POLLIN) break;
        if (waits[1].revents & POLLIN) break;
    }
    // Asks the token, not the descriptor that woke the poll, so a stop arriving together with the
    // timer still gives false.
    const bool stopped = stop.stop_requested();
    ::close(timer);
    ::close(woken);
    return !stopped;
}

// The thread uses `hooks_` from its first moment, so `hooks_` must stay declared before `thread_`
// and thus be built first.
Loop::Loop(Hooks hooks) : hooks_(std::move(hooks)), thread_([this](std::stop_token stop) { run(hooks_, stop); }) {}

Loop::~Loop() { stop(); }

// May be called again, as the destructor does, since a joined thread is no longer joinable. It
// must not be called from a hook on the loop's own thread, which can't join itself.
void Loop::stop() {
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
}

void Loop::run(const Hooks& hooks, std::stop_token stop) {
    // The start of the latest check; none yet, so the first pass checks.
    std::optional<Clock::time_point> last;
    while (!stop.stop_requested()) {
        const Clock::time_point now = hooks.now();
        const std::vector<int> set = checkTimes(hooks.storedTimes ? hooks.storedTimes() : std::string());
        const std::unique_ptr<icu::TimeZone> zone = hooks.zone();
        // The first pass is due at once. Without a zone the set times can't be placed, so the
        // 15-minute cadence applies.
        const Clock::time_point next = !last ? now : zone ? nextRun(*last, set, *zone) : *last + cadence;
        if (now >= next) {
            // Taken before the check, so its length doesn't shift the schedule. Jumping to the
            // present also folds missed times into one check: the next one is sought after now,
            // not after the last missed time.
            last = hooks.now();
            if (hooks.check) hooks.check(stop);
        }
        if (!hooks.sleep(stop)) return;
    }
}

} // namespace qor::IntakeSchedule
