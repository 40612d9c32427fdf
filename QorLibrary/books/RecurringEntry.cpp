/*
 * Turns a recurring template into run dates and converts its frequency and journal lines to and
 * from text. runDate computes run n straight from the start text, and dueDates walks run numbers
 * upward from the stored runs count until a date passes the wanted day. linesText and
 * linesFromText are a pair: the second reads the form the first writes. Nothing here changes a
 * template; runs is read but not advanced.
 */
#include "books/RecurringEntry.h"

#include <charconv>
#include <chrono>

namespace qor {

namespace {

using namespace std::chrono;

// The whole text has to be consumed, so "12a" and the empty text give nothing rather than 12 or 0.
// A number too large for 64 bits gives nothing as well.
std::optional<std::int64_t> integer(const std::string& text) {
    std::int64_t value = 0;
    const auto [at, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || at != text.data() + text.size()) return std::nullopt;
    return value;
}

// The pieces between separators that read as integers, empty pieces dropped.
std::vector<std::int64_t> integers(const std::string& text, char separator) {
    std::vector<std::int64_t> out;
    for (std::size_t at = 0; at <= text.size();) {
        // A missing separator gives npos, which the min turns into the text's size; at then moves
        // to size + 1 and the loop ends.
        const std::size_t end = std::min(text.find(separator, at), text.size());
        if (auto value = integer(text.substr(at, end - at))) out.push_back(*value);
        at = end + 1;
    }
    return out;
}

std::int64_t stepMonths(RecurringFrequency frequency) {
    switch (frequency) {
    case RecurringFrequency::weekly:
        // Weeks are stepped in days by runDate, which does not ask for months in that case.
        return 0;
    case RecurringFrequency::monthly:
        return 1;
    case RecurringFrequency::quarterly:
        return 3;
    case RecurringFrequency::yearly:
        return 12;
    }
    return 1;
}

} // namespace

std::string rawValue(RecurringFrequency frequency) {
    switch (frequency) {
    case RecurringFrequency::weekly:
        return "weekly";
    case RecurringFrequency::monthly:
        return "monthly";
    case RecurringFrequency::quarterly:
        return "quarterly";
    case RecurringFrequency::yearly:
        return "yearly";
    }
    return "monthly";
}

RecurringFrequency recurringFrequency(const std::string& text) {
    // Matching through rawValue keeps one spelling of each frequency for both directions.
    for (RecurringFrequency f : {RecurringFrequency::weekly, RecurringFrequency::monthly, RecurringFrequency::quarterly,
                                 RecurringFrequency::yearly})
        if (rawValue(f) == text) return f;
    return RecurringFrequency::monthly;
}

std::string title(RecurringFrequency frequency) {
    std::string text = rawValue(frequency);
    // Relies on every raw value starting with a lower-case ASCII letter.
    text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

std::optional<std::string> RecurringEntry::runDate(std::int64_t n) const {
    // The minus sign is the separator, so no part comes out negative, and "2024--01-05" still
    // reads as three parts because the empty piece is dropped.
    const std::vector<std::int64_t> parts = integers(start, '-');
    if (parts.size() != 3 || n < 0 || n > 100000 || parts[0] < 1 || parts[0] > 9999 || parts[1] < -1200 ||
        parts[1] > 1200 || parts[2] < -40000 || parts[2] > 40000)
        return std::nullopt;
    // Out-of-range months and days roll over into the following months, as 30 February is 2 March.
    const year_month_day base{sys_days(year(static_cast<int>(parts[0])) / January / 1 + months(parts[1] - 1)) +
                              days(parts[2] - 1)};
    sys_days day;
    if (frequency == RecurringFrequency::weekly) {
        day = sys_days(base) + days(7 * n);
    } else {
        // The clamp uses the start's own day for every run. A monthly start of 2024-01-31 gives
        // 2024-02-29 for run 1 and 2024-03-31 for run 2, not 2024-03-29.
        const year_month target = year_month(base.year(), base.month()) + months(stepMonths(frequency) * n);
        const unsigned last = static_cast<unsigned>((target / std::chrono::last).day());
        day = sys_days(target / std::chrono::day(std::min(static_cast<unsigned>(base.day()), last)));
    }
    const year_month_day out{day};
    // Years of one to four digits, zero-padded below, are what let dates be compared as plain text
    // here and in dueDates.
    if (!out.ok() || static_cast<int>(out.year()) < 1 || static_cast<int>(out.year()) > 9999) return std::nullopt;
    char text[36]; // wide enough for any int and unsigned, which is what the compiler checks against
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(out.year()), static_cast<unsigned>(out.month()),
                  static_cast<unsigned>(out.day()));
    if (end && std::string(text) > *end) return std::nullopt;
    return std::string(text);
}

std::vector<std::string> RecurringEntry::dueDates(const std::string& through, std::int64_t limit) const {
    std::vector<std::string> dates;
    if (!active) return dates;
    // A limit of zero or less gives no dates. Later runs fall on later days, so the first one past
    // the wanted day, or the first without a date, ends the search.
    for (std::int64_t i = 0; i < limit; ++i) {
        const auto date = runDate(runs + i);
        if (!date || *date > through) break;
        dates.push_back(*date);
    }
    return dates;
}

std::string linesText(const std::vector<JournalLine>& lines) {
    std::string text;
    for (const JournalLine& line : lines)
        text += (text.empty() ? "" : ";") + std::to_string(line.accountID) + ":" + std::to_string(line.debit) + ":" +
                std::to_string(line.credit);
    return text;
}

std::vector<JournalLine> linesFromText(const std::string& text) {
    std::vector<JournalLine> lines;
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t end = std::min(text.find(';', at), text.size());
        const std::vector<std::int64_t> parts = integers(text.substr(at, end - at), ':');
        // A piece such as "12:500" or "12::500" yields two integers, and the whole line is dropped
        // rather than filled up with zero.
        if (parts.size() == 3) lines.push_back({parts[0], parts[1], parts[2]});
        at = end + 1;
    }
    return lines;
}

} // namespace qor
