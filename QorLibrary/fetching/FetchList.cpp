/*
 * Works out calendar days in a given time zone and uses them to tell which sites are due and which
 * bills fall due soon; it also matches bills to sites and turns bill links from mail into sites.
 * Moments are seconds since 1970 and stored days are year-month-day texts. Each public date
 * function makes its own calendar and lends it to the helpers, which reset it before use, so
 * nothing carries over between calls. Both monthly dates start from monthlyToday, and isDue builds
 * on the earlier of them.
 */
#include "fetching/FetchList.h"

#include "base/CalendarDay.h"
#include "base/Regex.h"
#include "base/SearchTerms.h"
#include "mail/IntakeLog.h"
#include "store/records/TriggerSiteStore.h"

#include <unicode/gregocal.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>

namespace qor {
namespace {

struct Day {
    int year = 0;
    int month = 0; // 0 for January, as the calendar counts
    int date = 1;
};

// Null when ICU can't build the calendar; callers test for that and fall back to a plain answer.
std::unique_ptr<icu::Calendar> calendarIn(const icu::TimeZone& zone) {
    UErrorCode status = U_ZERO_ERROR;
    auto calendar = std::make_unique<icu::GregorianCalendar>(zone, icu::Locale::getRoot(), status);
    if (U_FAILURE(status)) return nullptr;
    // A day whose midnight the clocks skip starts at the first time that exists.
    calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    // Where the clocks go back across midnight, 00:00 comes twice, and the day starts at the
    // first.
    calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    return calendar;
}

std::optional<Day> dayOf(icu::Calendar& calendar, double moment) {
    UErrorCode status = U_ZERO_ERROR;
    // ICU counts milliseconds, hence the factor. Once a call sets a failure in status the later
    // ones do nothing, so one check at the end covers them all.
    calendar.setTime(moment * 1000, status);
    const Day day{calendar.get(UCAL_YEAR, status), calendar.get(UCAL_MONTH, status), calendar.get(UCAL_DATE, status)};
    if (U_FAILURE(status)) return std::nullopt;
    return day;
}

std::optional<double> startOf(icu::Calendar& calendar, const Day& day) {
    UErrorCode status = U_ZERO_ERROR;
    // Setting the six fields leaves the milliseconds alone, so without the clear a moment ending
    // in .25 seconds would put the day's start 250 ms late.
    calendar.clear();
    calendar.set(day.year, day.month, day.date, 0, 0, 0);
    const UDate at = calendar.getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return at / 1000;
}

// The days of the day's month; 28 when the calendar can't tell.
int monthLength(icu::Calendar& calendar, const Day& day) {
    UErrorCode status = U_ZERO_ERROR;
    calendar.clear();
    // Day 1 exists in every month. With day 31, a lenient calendar would turn April into 1 May and
    // give May's length.
    calendar.set(day.year, day.month, 1);
    const int length = calendar.getActualMaximum(UCAL_DATE, status);
    return U_FAILURE(status) || length < 1 ? 28 : length;
}

// The day a month away from the given one, the calendar's way (31 January and one month: 28 or
// 29 February).
std::optional<Day> monthFrom(icu::Calendar& calendar, const Day& day, int months) {
    UErrorCode status = U_ZERO_ERROR;
    calendar.clear();
    calendar.set(day.year, day.month, day.date);
    calendar.add(UCAL_MONTH, months, status);
    const Day moved{calendar.get(UCAL_YEAR, status), calendar.get(UCAL_MONTH, status), calendar.get(UCAL_DATE, status)};
    if (U_FAILURE(status)) return std::nullopt;
    return moved;
}

// The start of day n of the month of `in` (n clamped to the month), or the month's start.
double occurrence(icu::Calendar& calendar, const Day& in, std::int64_t n) {
    // The smaller of n and the length is taken before the cast, so a huge n still fits an int: 31
    // in February 2024 gives 29. There is no lower limit here, so callers pass at least 1.
    const int length = monthLength(calendar, in);
    const Day monthStart{in.year, in.month, 1};
    const Day wanted{in.year, in.month, static_cast<int>(std::min<std::int64_t>(n, length))};
    if (const auto at = startOf(calendar, wanted)) return *at;
    return startOf(calendar, monthStart).value_or(0);
}

struct Today {
    Day day;
    double start = 0;
    std::int64_t n = 1;
    double candidate = 0;
};

// The first steps of both monthly dates: today, the day's number and this month's occurrence.
std::optional<Today> monthlyToday(icu::Calendar& calendar, std::int64_t day, double now) {
    const auto today = dayOf(calendar, now);
    if (!today) return std::nullopt;
    Today t;
    t.day = *today;
    t.start = startOf(calendar, t.day).value_or(now);
    // Keeps the day within this month: 0 becomes 1, and 31 in April becomes 30.
    t.n = std::min<std::int64_t>(std::max<std::int64_t>(day, 1), monthLength(calendar, t.day));
    t.candidate = occurrence(calendar, t.day, t.n);
    return t;
}

// The Julian day number of a stored day; none for a text that names no real day.
std::optional<std::int32_t> julianDay(const std::string& text) {
    // ICU counts Julian days from 1 January 4713 BC; 1970-01-01 is its day 2440588.
    constexpr std::int32_t unixEpochJulianDay = 2440588;
    const std::optional<CalendarDay> day = CalendarDay::fromIso(text);
    if (!day) return std::nullopt;
    return std::int32_t(day->days().time_since_epoch().count()) + unixEpochJulianDay;
}

// Counts by the local date of the calendar's zone, so neighbouring days differ by one even when
// the clocks change and a day lasts 23 or 25 hours. The number is on the same scale as that of a
// stored day, so the two can be subtracted.
std::optional<std::int32_t> julianDay(icu::Calendar& calendar, double moment) {
    UErrorCode status = U_ZERO_ERROR;
    calendar.setTime(moment * 1000, status);
    const std::int32_t day = calendar.get(UCAL_JULIAN_DAY, status);
    if (U_FAILURE(status)) return std::nullopt;
    return day;
}

// Looks for whole words in a row: "city power" is found in "the city power company" but not in
// "city and power". An empty inner list is refused first, because std::search would find it
// anywhere.
bool hasRun(const std::vector<std::string>& outer, const std::vector<std::string>& inner) {
    return !inner.empty() && std::search(outer.begin(), outer.end(), inner.begin(), inner.end()) != outer.end();
}

} // namespace

std::unique_ptr<icu::TimeZone> fetchTimeZone() {
    // ICU hands over a new object that the caller must delete, so it goes straight into a
    // unique_ptr.
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::detectHostTimeZone());
}

double startOfDay(double moment, const icu::TimeZone& zone) {
    const auto calendar = calendarIn(zone);
    if (!calendar) return moment;
    const auto day = dayOf(*calendar, moment);
    if (!day) return moment;
    return startOf(*calendar, *day).value_or(moment);
}

std::string dayString(double moment, const icu::TimeZone& zone) {
    const auto calendar = calendarIn(zone);
    const auto day = calendar ? dayOf(*calendar, moment) : std::nullopt;
    if (!day) return {};
    char text[40];
    // Padded with zeros, so two such texts compare in date order, which billsDueSoon relies on.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", day->year, day->month + 1, day->date);
    return text;
}

bool sameDay(double a, double b, const icu::TimeZone& zone) {
    const auto calendar = calendarIn(zone);
    if (!calendar) return false;
    const auto first = julianDay(*calendar, a);
    const auto second = julianDay(*calendar, b);
    // When either day can't be worked out the answer is no, not a match of two missing values.
    return first && second && *first == *second;
}

// The latest occurrence that isn't after today. For day 10, 15 March gives 10 March and 5 March
// gives 10 February; on 10 March itself it is that same day, because the comparison is with the
// start of today.
double monthlyDueDate(std::int64_t day, double now, const icu::TimeZone& zone) {
    const auto calendar = calendarIn(zone);
    const auto today = calendar ? monthlyToday(*calendar, day, now) : std::nullopt;
    if (!today) return now;
    if (today->candidate <= today->start) return today->candidate;
    const auto before = monthFrom(*calendar, today->day, -1);
    if (!before) return today->candidate;
    // The day itself, not as this month clamped it: day 31 on 15 February falls on 31 January.
    return occurrence(*calendar, *before, std::max<std::int64_t>(day, 1));
}

// The first occurrence strictly after today: for day 10, 10 March already gives 10 April. Day 31
// asked on 31 January gives the last day of February.
double nextMonthlyDueDate(std::int64_t day, double now, const icu::TimeZone& zone) {
    const auto calendar = calendarIn(zone);
    const auto today = calendar ? monthlyToday(*calendar, day, now) : std::nullopt;
    if (!today) return now;
    if (today->candidate > today->start) return today->candidate;
    const auto after = monthFrom(*calendar, today->day, 1);
    if (!after) return today->candidate;
    return occurrence(*calendar, *after, std::max<std::int64_t>(day, 1));
}

bool isDue(const TriggerSite& site, double now, const icu::TimeZone& zone) {
    // Without a monthly schedule a site is due until it has been done once, and never again after
    // that.
    if (site.source != TriggerSite::Source::schedule || !site.day) return !site.lastDone;
    const double due = monthlyDueDate(*site.day, now, zone);
    // An occurrence from before the site existed isn't owed. A site for day 10 created on 20 March
    // is not due on 25 March but is on 10 April. The start of the creation day is used, so one
    // created on the afternoon of the 10th is due that same day.
    if (due < startOfDay(site.created, zone)) return false;
    return !site.lastDone || *site.lastDone < due;
}

std::optional<TriggerSite> matchingSite(const CalendarEvent& event, const std::vector<TriggerSite>& sites) {
    // Points into the caller's sites, which is enough for the length of this call; what is
    // returned is a copy.
    std::vector<std::pair<const TriggerSite*, std::vector<std::string>>> candidates;
    for (const TriggerSite& site : sites)
        if (site.source != TriggerSite::Source::email) candidates.emplace_back(&site, foldedWords(site.title));
    const std::vector<std::string> bill = foldedWords(event.title);
    if (bill.empty() || candidates.empty()) return std::nullopt;
    // Equal titles are looked for among all sites before partial ones, or an earlier "Power" would
    // win over a later "City Power" for a bill titled "City Power". Within each round the first
    // site in the list wins.
    for (const auto& [site, words] : candidates)
        if (words == bill) return *site;
    for (const auto& [site, words] : candidates)
        if (hasRun(words, bill) || hasRun(bill, words)) return *site;
    return std::nullopt;
}

std::vector<CalendarEvent> billsDueSoon(const std::vector<CalendarEvent>& events, double now,
                                        const icu::TimeZone& zone) {
    // The newest day known for each title, by the printed day if there is one, then the
    // occurrence, then the due date. The second loop uses it to drop bills that a later one of the
    // same title has replaced.
    std::map<std::string, std::string> newest;
    for (const CalendarEvent& event : events) {
        if (event.projected || event.expiry) continue;
        const std::string& date = !event.printed.empty()      ? event.printed
                                  : !event.occurrence.empty() ? event.occurrence
                                                              : event.dueDate;
        auto [entry, added] = newest.try_emplace(event.title, date);
        if (!added && date > entry->second) entry->second = date;
    }
    const std::string today = dayString(now, zone);
    const auto calendar = calendarIn(zone);
    const auto todayNumber = calendar ? julianDay(*calendar, now) : std::nullopt;
    std::vector<CalendarEvent> due;
    for (const CalendarEvent& event : events) {
        if (event.projected || event.id < 0) continue;
        const EventStatus status = event.status();
        if (status != EventStatus::pending && status != EventStatus::acknowledged) continue;
        // The day snoozed until is no longer snoozed: the bill comes back on that day, not the day
        // after.
        if (event.state && event.state->snoozedUntil && today < *event.state->snoozedUntil) continue;
        if (event.occurrence.empty() || event.occurrence == event.printed) continue;
        const auto entry = newest.find(event.title);
        // With two bills titled "Power" printed for 1 March and 1 April, only the April one
        // passes.
        if (entry == newest.end() || entry->second != (event.printed.empty() ? event.occurrence : event.printed))
            continue;
        const auto dueNumber = julianDay(event.dueDate);
        // A bill due in exactly 14 days is in and one due in 15 is out. There is no lower limit,
        // so an overdue bill, with a negative difference, stays in. A due date that can't be read
        // leaves the bill out.
        if (!dueNumber || !todayNumber || *dueNumber - *todayNumber > 14) continue;
        due.push_back(event);
    }
    return due;
}

void addBillLinkSites(const std::vector<IntakeProcessed>& emails, TriggerSiteStore& store, double now) {
    for (const IntakeProcessed& email : emails) {
        if (email.skipped) continue;
        std::optional<double> created;
        // A mail dated in the future counts as created now, and one without a date passes no
        // creation time.
        if (email.date) created = std::min(now, std::chrono::duration<double>(email.date->time_since_epoch()).count());
        for (const IntakeBillLink& link : email.links) {
            const std::string detail = email.from ? link.text + " · from " + *email.from : link.text;
            try {
                store.addTriggerSite(TriggerSite::Source::email, email.subject, detail, link.url.text, std::nullopt,
                                     created);
            } catch (const std::exception&) {
                // One link that can't be added doesn't keep the others out.
            }
        }
    }
}

} // namespace qor
