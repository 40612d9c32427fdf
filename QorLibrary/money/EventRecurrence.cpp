/*
 * Steps repeat rules over calendar days and converts between days and their "y-m-d" text.
 * occurrences calls nextDate with k = 1, 2, 3 and so on; nextDate parses the start, and stepped
 * moves it by days or months and writes the result back as text. Each day is reached from the
 * start in one jump rather than from the day before. A step that cannot be represented gives no
 * value, which ends the series.
 */
#include "money/EventRecurrence.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace qor {

using namespace std::chrono;

namespace {

// The same day of the month, or the month's last day when it is shorter.
std::optional<sys_days> addMonths(sys_days date, std::int64_t count) {
    if (count > 120000 || count < -120000) return std::nullopt;
    const year_month_day ymd{date};
    const year_month target = year_month{ymd.year(), ymd.month()} + months{count};
    // The target month's last day caps the day: 2024-01-31 plus one month is 2024-02-29, plus two
    // months 2024-03-31.
    const day last = year_month_day_last{target.year(), month_day_last{target.month()}}.day();
    return sys_days{target / (ymd.day() > last ? last : ymd.day())};
}

std::optional<std::int64_t> product(std::int64_t a, std::int64_t b) {
    std::int64_t result = 0;
    if (__builtin_mul_overflow(a, b, &result)) return std::nullopt;
    return result;
}

// Turns k steps into days or months. A quarterly rule with interval 2 and k = 3 moves 3 * 2 * 3 =
// 18 months. Overflow in either product gives none.
std::optional<std::string> stepped(sys_days from, std::int64_t k, RecurrenceRule rule, std::int64_t interval) {
    const std::int64_t perStep = rule == RecurrenceRule::weekly ? 7 : (rule == RecurrenceRule::quarterly ? 3 : 1);
    const auto amount = product(perStep, interval);
    const auto steps = amount ? product(k, *amount) : std::nullopt;
    if (!steps) return std::nullopt;
    std::optional<sys_days> date;
    switch (rule) {
    case RecurrenceRule::daily:
    case RecurrenceRule::weekly:
        if (*steps > 3650000 || *steps < -3650000) return std::nullopt;
        date = from + days{*steps};
        break;
    case RecurrenceRule::monthly:
    case RecurrenceRule::quarterly:
        date = addMonths(from, *steps);
        break;
    case RecurrenceRule::annually:
        // Here steps still counts years; the product is tested first so that the plain
        // multiplication by 12 cannot overflow.
        date = product(*steps, 12) ? addMonths(from, *steps * 12) : std::nullopt;
        break;
    }
    return date ? dayText(*date) : std::nullopt;
}

} // namespace

// Pieces that are not whole numbers are skipped, and exactly three numbers must remain.
std::optional<sys_days> dayDate(std::string_view text) {
    std::vector<long long> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('-', start), text.size());
        const std::string_view piece = text.substr(start, end - start);
        long long value = 0;
        const auto [ptr, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        if (!piece.empty() && ec == std::errc() && ptr == piece.data() + piece.size()) parts.push_back(value);
        start = end + 1;
    }
    if (parts.size() != 3 || parts[0] < -30000 || parts[0] > 30000 || parts[1] < -120000 || parts[1] > 120000 ||
        parts[2] < -3650000 || parts[2] > 3650000)
        return std::nullopt;
    // Counting on from January and from the first of the month makes excess values roll over:
    // "2024-14-1" is 2025-02-01 and "2024-02-30" is 2024-03-01.
    const year_month first = year{static_cast<int>(parts[0])} / January + months{parts[1] - 1};
    return sys_days{first / 1} + days{parts[2] - 1};
}

std::optional<std::string> dayText(sys_days date) {
    const year_month_day ymd{date};
    // Four-digit years keep the text at a fixed width, so comparing two such texts as strings
    // orders them by day. nextDate and occurrences rely on this.
    if (!ymd.ok() || int(ymd.year()) < 0 || int(ymd.year()) > 9999) return std::nullopt;
    char out[32];
    std::snprintf(out, sizeof out, "%04d-%02u-%02u", int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()));
    return std::string(out);
}

std::string_view rawValue(RecurrenceRule rule) {
    switch (rule) {
    case RecurrenceRule::daily:
        return "daily";
    case RecurrenceRule::weekly:
        return "weekly";
    case RecurrenceRule::monthly:
        return "monthly";
    case RecurrenceRule::quarterly:
        return "quarterly";
    case RecurrenceRule::annually:
        return "annually";
    }
    return "daily";
}

// The inverse of rawValue; the text must match exactly, including case.
std::optional<RecurrenceRule> recurrenceRule(std::string_view text) {
    for (RecurrenceRule rule : allRecurrenceRules)
        if (rawValue(rule) == text) return rule;
    return std::nullopt;
}

EventRecurrence EventRecurrence::clampedStep() const { return {rule, std::max<std::int64_t>(interval, 1), endDate}; }

std::optional<std::string> EventRecurrence::nextDate(std::int64_t k, std::string_view start, RecurrenceRule rule,
                                                     std::int64_t interval, const std::optional<std::string>& end) {
    const auto from = dayDate(start);
    const auto text = from ? stepped(*from, k, rule, interval) : std::nullopt;
    // A string comparison, so the end day must be zero-padded like the output of dayText. A result
    // on the end day itself is kept.
    if (!text || (end && *text > *end)) return std::nullopt;
    return text;
}

// Monthly from the anchor 2024-01-31 with after 2024-03-15 and a count of 2, k = 1 gives
// 2024-02-29, which is passed over, and then 2024-03-31 and 2024-04-30 are returned. A count of 0
// or less gives an empty list.
std::vector<std::string> EventRecurrence::occurrences(const std::string& after, std::int64_t count,
                                                      const std::optional<std::string>& anchor, RecurrenceRule rule,
                                                      std::int64_t interval, const std::optional<std::string>& end) {
    std::vector<std::string> days;
    // Below 1 the steps would never pass the anchor.
    const std::int64_t step = std::max<std::int64_t>(interval, 1);
    for (std::int64_t k = 1; std::int64_t(days.size()) < count; ++k) {
        const auto day = nextDate(k, anchor.value_or(after), rule, step, end);
        // No day means that the end was passed, the start is no day or the step went out of range;
        // larger k would not help, so the series stops.
        if (!day) break;
        // Days up to and including after are walked over without using up the count.
        if (*day > after) days.push_back(*day);
    }
    return days;
}

} // namespace qor
