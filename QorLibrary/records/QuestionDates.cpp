/*
 * Reads the period a question speaks of out of its words and returns it as a date filter: a first
 * and last day as yyyy-MM-dd text, or a list of years. One reading function tries its patterns in
 * a fixed order and the first that fits wins; it also notes whether the words leave another
 * reading open. filter returns the result either way, certainFilter only when nothing is open.
 * namedMonths and namesAStart look at month words by themselves, without building a period.
 * Today's date is always passed in, and localDay supplies it for a time zone.
 */
#include "records/QuestionDates.h"

#include "base/CalendarDay.h"
#include "base/DayReading.h"
#include "base/Regex.h"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>
#include <map>
#include <set>

namespace qor {

nlohmann::ordered_json toJson(const DateFilter& filter) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    if (filter.from) json["from"] = *filter.from;
    if (filter.to) json["to"] = *filter.to;
    // Written even when empty, because dateFilterFromJson requires this key, while "from" and "to"
    // may be missing or null.
    json["years"] = filter.years;
    return json;
}

DateFilter dateFilterFromJson(const nlohmann::json& json) {
    DateFilter filter;
    for (const char* key : {"from", "to"})
        if (json.contains(key) && !json.at(key).is_null())
            (std::string_view(key) == "from" ? filter.from : filter.to) = json.at(key).get<std::string>();
    filter.years = json.at("years").get<std::vector<int>>();
    return filter;
}

namespace QuestionDates {

namespace {

using namespace std::chrono;

// Zero padding makes these texts sort in date order. The numbers are not checked against the
// calendar, so a day such as February 31 is printed as given.
std::string text(int year, int month, int day) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year, month, day);
    return buffer;
}

int yearOf(const Day& day) { return static_cast<int>(day.year()); }
int monthOf(const Day& day) { return static_cast<int>(static_cast<unsigned>(day.month())); }

DateFilter bounds(std::optional<std::string> from, std::optional<std::string> to) { return {from, to, {}}; }

// A decimal integer of ASCII digits, none when it does not fit.
template <class Int>
std::optional<Int> integer(std::string_view digits) {
    Int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // All of the text must be used up: "12a" and an empty text give none.
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
    return value;
}

// A group that took no part in the match gives an empty text, which integer() then turns into
// none.
std::string group(const RegexMatch& match, const UText16& in, int number) {
    return match.took(number) ? utf8(match.text(in, number)) : std::string();
}

// Months back from a day, the day kept or moved to the month's last; none outside years 1 to 9999.
std::optional<Day> monthsBack(const Day& day, long long count) {
    // Counts months from year 0, so that borrowing across years is plain division. March 2024 less
    // 5 is 2024 * 12 + 2 - 5 = 24285, which divides into year 2023 and remainder 9, so October
    // 2023.
    const long long total = static_cast<long long>(yearOf(day)) * 12 + monthOf(day) - 1 - count;
    if (count < 0 || total < 12 || total >= 10000LL * 12) return std::nullopt;
    const year_month month{year{static_cast<int>(total / 12)},
                           std::chrono::month{static_cast<unsigned>(total % 12 + 1)}};
    const auto last = year_month_day_last{month.year(), month_day_last{month.month()}}.day();
    // March 31 less one month becomes February 29 in 2024, and February 28 in 2023.
    return Day{month.year(), month.month(), std::min(day.day(), last)};
}

std::optional<Day> daysBack(const Day& day, long long count) {
    // The limit is a little more than ten thousand years of days. It is checked before the
    // subtraction, so a huge number in the question cannot overflow the date arithmetic.
    if (count < 0 || count > 3'700'000) return std::nullopt;
    const Day moved{sys_days{day} - days{count}};
    if (yearOf(moved) < 1) return std::nullopt;
    return moved;
}

// A reading of the question and whether its words leave no other reading open.
struct Reading {
    DateFilter filter;
    bool certain = true;
};

// Tries a full date, then a span of months, then a half year. Where the matched words are not
// month names, as in "room 12 2024", it falls through to the next pattern.
std::optional<Reading> namedPeriod(const UText16& lower, int year) {
    static const Regex fullDate("\\b([a-z]+) ([0-9]{1,2})(?:st|nd|rd|th)?,? ([0-9]{4})\\b");
    static const Regex span("\\b([a-z]+) (?:through|thru|to) ([a-z]+)\\b");
    // "The second half of the property tax" is half of a thing; "of the year", "of 2024" or nothing
    // after it is half of a year.
    static const Regex half("\\b(first|second) half\\b(?! of (?!(?:the |this |last |next )?year\\b|\\d{4}\\b))");
    if (const auto m = fullDate.first(lower)) {
        const auto month = monthNumber(group(*m, lower, 1));
        if (month) {
            // Both can be dereferenced: the pattern guarantees one or two digits for the day and
            // four for the year, which always fit an int.
            const int y = *integer<int>(group(*m, lower, 3)), d = *integer<int>(group(*m, lower, 2));
            const std::string day = text(y, *month, d);
            // An impossible date such as "february 31 2024" still gives a filter, but not a
            // certain one.
            return Reading{bounds(day, day), CalendarDay::of(y, *month, d).has_value()};
        }
    }
    if (const auto m = span.first(lower)) {
        const auto first = monthNumber(group(*m, lower, 1)), last = monthNumber(group(*m, lower, 2));
        // Both months take the same year, so "november to february", which runs over a new year,
        // is not certain.
        if (first && last) return Reading{bounds(text(year, *first, 1), lastDayText(year, *last)), *first <= *last};
    }
    if (const auto m = half.first(lower)) {
        if (group(*m, lower, 1) == "first") return Reading{bounds(text(year, 1, 1), text(year, 6, 30))};
        return Reading{bounds(text(year, 7, 1), text(year, 12, 31))};
    }
    return std::nullopt;
}

// The fixed phrases come before the general pattern, and that gives them another meaning. On
// 2024-05-15, "last month" is the calendar month, 2024-04-01 to 2024-04-30, while "past month"
// reaches the pattern and runs from 2024-04-15 to today. Periods beginning with "this" end today,
// not at the end of the period.
std::optional<DateFilter> relativePeriod(std::string_view question, const std::string& lower, const Day& today) {
    if (auto day = dayWord(question, today)) return day;
    const std::string t = dayText(today);
    const int y = yearOf(today), m = monthOf(today);
    auto has = [&](const char* phrase) { return lower.find(phrase) != std::string::npos; };
    if (has("this month")) return bounds(text(y, m, 1), t);
    if (has("last month")) {
        const int year = m == 1 ? y - 1 : y, month = m == 1 ? 12 : m - 1;
        return bounds(text(year, month, 1), lastDayText(year, month));
    }
    if (has("this year")) return bounds(text(y, 1, 1), t);
    if (has("last year")) return bounds(text(y - 1, 1, 1), text(y - 1, 12, 31));
    // The integer division drops the place within the quarter: May gives (5 - 1) / 3 * 3 + 1 = 4,
    // April.
    const int quarterStart = (m - 1) / 3 * 3 + 1;
    if (has("this quarter")) return bounds(text(y, quarterStart, 1), t);
    if (has("last quarter")) {
        // In the first quarter the previous one starts in October of the year before: in February
        // 2024 the result is 2023-10-01 to 2023-12-31.
        const int year = quarterStart == 1 ? y - 1 : y, first = quarterStart == 1 ? 10 : quarterStart - 3;
        return bounds(text(year, first, 1), lastDayText(year, first + 2));
    }
    if (has("this week")) {
        const weekday wd{sys_days{today}};
        // c_encoding counts Sunday as 0, so adding 6 modulo 7 makes Monday 0 and Sunday 6.
        const unsigned sinceMonday = (wd.c_encoding() + 6) % 7;
        return bounds(dayText(Day{sys_days{today} - days{sinceMonday}}), t);
    }
    static const Regex past("\\b(?:past|last) (?:([0-9]+) )?(day|week|month|year)s?\\b");
    const UText16 lower16 = u16(lower);
    const auto match = past.first(lower16);
    if (!match) return std::nullopt;
    // "past week" has no number and counts as 1, as does a number too large to fit.
    const long long n = integer<long long>(group(*match, lower16, 1)).value_or(1);
    const std::string unit = group(*match, lower16, 2);
    std::optional<Day> from;
    if (unit == "day") from = daysBack(today, n);
    // The bound on n keeps the multiplication from overflowing; daysBack and monthsBack then apply
    // their own limits.
    if (unit == "week" && n <= 1'000'000) from = daysBack(today, n * 7);
    if (unit == "month") from = monthsBack(today, n);
    if (unit == "year" && n <= 100'000) from = monthsBack(today, n * 12);
    return bounds(dayText(from.value_or(today)), t);
}

bool isLetterOrNumber(UChar32 c) { return isLetterChar(c) || isNumberChar(c); }

// The first month name that qualifies decides the period, and the word before it decides the kind:
// "since" and "after" run to today, "before" has no start, and anything else gives the whole
// month.
std::optional<Reading> monthMention(const std::string& lower, std::optional<int> oneYear, const Day& today) {
    static const std::set<std::string> before{"in", "during", "for", "of", "since", "from", "before", "after"};
    std::vector<std::string> pieces;
    for (const UText16& run : runsOf(u16(lower), isLetterOrNumber)) pieces.push_back(utf8(run));
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const auto month = monthNumber(pieces[i]);
        if (!month) continue;
        std::optional<int> yearAfter;
        // Only a number from 1900 to 2099 counts as the month's year, so in "march 15" the 15 is
        // not taken for one.
        if (i + 1 < pieces.size())
            if (auto y = integer<int>(pieces[i + 1]); y && *y >= 1900 && *y <= 2099) yearAfter = y;
        const std::string prev = i > 0 ? pieces[i - 1] : "";
        if (!yearAfter && !before.count(prev) && pieces[i] == "may") continue;
        const std::optional<int> written = yearAfter ? yearAfter : oneYear;
        int year = written.value_or(yearOf(today));
        if (prev == "since" || prev == "after") {
            // The latest such month up to today, when no year is written.
            if (!written && *month > monthOf(today)) --year;
            if (prev == "since") return Reading{bounds(text(year, *month, 1), dayText(today))};
            // "after" starts on the first day of the following month, so December moves on to
            // January 1 of the next year.
            return Reading{bounds(*month == 12 ? text(year + 1, 1, 1) : text(year, *month + 1, 1), dayText(today))};
        }
        if (prev == "before") {
            // January has no earlier month in its year, so the period ends on December 31 of the
            // year before.
            if (*month == 1) return Reading{bounds(std::nullopt, text(year - 1, 12, 31))};
            return Reading{bounds(std::nullopt, lastDayText(year, *month - 1))};
        }
        // A month still to come this year, named without a year, may as well be last year's.
        return Reading{bounds(text(year, *month, 1), lastDayText(year, *month)), written || *month <= monthOf(today)};
    }
    return std::nullopt;
}

std::optional<Reading> quarter(const UText16& lower, int year, bool written, const Day& today) {
    static const Regex pattern("\\bq([1-4])\\b");
    const auto match = pattern.first(lower);
    if (!match) return std::nullopt;
    const int q = *integer<int>(group(*match, lower, 1));
    // Quarter q covers months 3q - 2 to 3q, so q2 is April to June. Without a written year it is
    // certain only once the quarter has begun.
    return Reading{bounds(text(year, 3 * q - 2, 1), lastDayText(year, 3 * q)), written || 3 * q - 2 <= monthOf(today)};
}

DateFilter yearBounds(std::string_view question, const std::string& lower, std::optional<int> found) {
    if (!found) return {};
    const std::string y = std::to_string(*found);
    if (lower.find("since " + y) != std::string::npos || lower.find("after " + y) != std::string::npos)
        return bounds(text(*found, 1, 1), "9999-12-31");
    if (lower.find("before " + y) != std::string::npos) return bounds(std::nullopt, text(*found - 1, 12, 31));
    // Looked up in the question as typed, since the lower-cased text has lost the capitals. A
    // capitalized word straight after the year, as in "2023 Budget", makes the year part of a
    // name, and then no filter is set.
    const UText16 typed = u16(question);
    const int32_t at = typed.indexOf(u16(y));
    if (at >= 0) {
        int32_t next = at + static_cast<int32_t>(y.size());
        while (next < typed.length() && u_isUWhiteSpace(typed.char32At(next))) next = typed.moveIndex32(next, 1);
        if (next < typed.length() && u_isupper(typed.char32At(next))) return {};
    }
    return {std::nullopt, std::nullopt, {*found}};
}

} // namespace

// Gives the calendar day a moment falls on in the named zone, which near midnight can differ from
// the UTC day. The calendar object takes ownership of the zone created for it.
Day localDay(std::chrono::system_clock::time_point moment, const std::string& timeZone) {
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar calendar(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)), status);
    const auto millis = duration_cast<milliseconds>(moment.time_since_epoch()).count();
    calendar.setTime(static_cast<UDate>(millis), status);
    // ICU counts months from 0, hence the 1 added.
    const int y = calendar.get(UCAL_YEAR, status), m = calendar.get(UCAL_MONTH, status) + 1,
              d = calendar.get(UCAL_DATE, status);
    // ICU calls do nothing once status holds an error, so this single check covers all the calls
    // above. The UTC day stands in on failure.
    if (U_FAILURE(status)) return Day{floor<days>(moment)};
    return Day{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}};
}

std::string dayText(const Day& day) {
    return text(yearOf(day), monthOf(day), static_cast<int>(static_cast<unsigned>(day.day())));
}

std::vector<std::string> words(std::string_view text) {
    UText16 lower = lowered(u16(text));
    // Both kinds of apostrophe go before the split, so "what's" becomes the one word "whats" and
    // leaves no stray "s".
    lower.findAndReplace(u"'", u"").findAndReplace(u"\u2019", u"");
    std::vector<std::string> result;
    for (const UText16& run : runsOf(lower, isLetterOrNumber)) result.push_back(utf8(run));
    return result;
}

const std::vector<std::string>& monthNames() {
    static const std::vector<std::string> names{"january", "february", "march",     "april",   "may",      "june",
                                                "july",    "august",   "september", "october", "november", "december"};
    return names;
}

// Expects a full English name in lower case; "March" and "mar" both give none.
std::optional<int> monthNumber(std::string_view word) {
    const auto& names = monthNames();
    const auto it = std::find(names.begin(), names.end(), word);
    if (it == names.end()) return std::nullopt;
    return static_cast<int>(it - names.begin()) + 1;
}

std::string lastDayText(int year, int month) {
    if (month < 1 || month > 12) return text(year, month, 28);
    const auto last =
        year_month_day_last{std::chrono::year{year}, month_day_last{std::chrono::month{static_cast<unsigned>(month)}}};
    return text(year, month, static_cast<int>(static_cast<unsigned>(last.day())));
}

std::optional<DateFilter> dayWord(std::string_view question, const Day& today) {
    const std::vector<std::string> all = words(question);
    auto has = [&](const char* word) { return std::find(all.begin(), all.end(), word) != all.end(); };
    // Tested before "today", so a question with both words is read as yesterday.
    if (has("yesterday"))
        return DateFilter{dayText(Day{sys_days{today} - days{1}}), dayText(Day{sys_days{today} - days{1}}), {}};
    if (has("today")) return DateFilter{dayText(today), dayText(today), {}};
    return std::nullopt;
}

namespace {

Reading reading(std::string_view question, const Day& today) {
    const std::string lower = lowered(question);
    const UText16 lower16 = u16(lower);
    static const Regex yearPattern("\\b(?:19|20)[0-9][0-9]\\b");
    // A set, so a year written twice counts once, and its first and last elements are the earliest
    // and latest year.
    std::set<int> found;
    for (const RegexMatch& match : yearPattern.matches(lower16)) found.insert(*integer<int>(utf8(match.text(lower16))));
    if (found.size() >= 2) {
        // "between 2019 and 2022" gives 2019-01-01 to 2022-12-31; without that word the years are
        // only listed.
        if (lower.find("between") != std::string::npos)
            return {bounds(text(*found.begin(), 1, 1), text(*found.rbegin(), 12, 31))};
        // "from 2021 to 2023" may as well be a span.
        return {{std::nullopt, std::nullopt, std::vector<int>(found.begin(), found.end())}, false};
    }
    const std::optional<int> oneYear = found.empty() ? std::nullopt : std::optional<int>(*found.begin());
    const int y = oneYear.value_or(yearOf(today));
    // The order matters. "march 5 2024" must be tried as a full date before monthMention sees it
    // and widens it to all of March, and a bare year comes last because nearly every other form
    // may contain one.
    if (auto period = namedPeriod(lower16, y)) return *period;
    if (auto period = relativePeriod(question, lower, today)) return {*period};
    if (auto period = monthMention(lower, oneYear, today)) return *period;
    if (auto period = quarter(lower16, y, oneYear.has_value(), today)) return *period;
    return {yearBounds(question, lower, oneYear)};
}

// Words that name a month or a season in a way the fixed patterns above don't read: abbreviations,
// other languages' month words. Words of English that only look like one ("ago", "set", "mar") and
// "may" are left to the patterns.
const std::map<std::string, std::vector<int>>& otherMonthWords() {
    static const std::map<std::string, std::vector<int>> words = [] {
        static const std::set<std::string> english{"ago", "set", "out", "mar", "gen", "mag", "may"};
        std::map<std::string, std::vector<int>> table{
            {"spring", {3, 4, 5}}, {"summer", {6, 7, 8}}, {"autumn", {9, 10, 11}}, {"winter", {12, 1, 2}}};
        // Full English month names are skipped because the patterns already read them; listing
        // them here would make certainFilter refuse every question that names a month.
        for (const auto& [word, month] : DayReading::monthWords())
            if (!english.contains(word) && !monthNumber(word)) table[word] = {month};
        return table;
    }();
    return words;
}

} // namespace

DateFilter filter(std::string_view question, const Day& today) { return reading(question, today).filter; }

std::optional<DateFilter> certainFilter(std::string_view question, const Day& today) {
    const Reading read = reading(question, today);
    if (!read.certain || read.filter.isEmpty()) return std::nullopt;
    // Such a word narrows the period in a way the patterns missed: "summer 2023" is read as all of
    // 2023, so the result cannot be called certain.
    for (const std::string& word : words(question))
        if (otherMonthWords().contains(word)) return std::nullopt;
    return read.filter;
}

// Gathers every month the question names, with no year attached: "winter" adds 12, 1 and 2, and
// "q3" adds 7 to 9. It is empty when no month is named.
std::set<int> namedMonths(std::string_view question) {
    static const std::set<std::string> before{"in", "during", "for", "of", "since", "from", "before", "after"};
    const std::vector<std::string> all = words(question);
    std::set<int> months;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::string& word = all[i];
        // As a month, "may" needs one of the listed words before it or a four-digit number after
        // it.
        const bool mayIsMonth = (i > 0 && before.contains(all[i - 1])) ||
                                (i + 1 < all.size() && all[i + 1].size() == 4 && integer<int>(all[i + 1]));
        if (const auto month = monthNumber(word); month && (word != "may" || mayIsMonth)) months.insert(*month);
        if (const auto row = otherMonthWords().find(word); row != otherMonthWords().end())
            months.insert(row->second.begin(), row->second.end());
        if (word.size() == 2 && word[0] == 'q' && word[1] >= '1' && word[1] <= '4')
            for (int month = 3 * (word[1] - '0') - 2; month <= 3 * (word[1] - '0'); ++month) months.insert(month);
    }
    return months;
}

bool namesAStart(std::string_view question) {
    static const std::set<std::string> starts{"starting", "beginning", "effective", "ab", "partir", "dès"};
    // "from June" is a document's month too ("the letter from June"), unless what is asked is to come.
    static const std::set<std::string> coming{"will", "going", "wird", "soll", "sera", "va"};
    const std::vector<std::string> all = words(question);
    const bool toCome = std::ranges::any_of(all, [](const std::string& word) { return coming.contains(word); });
    for (std::size_t i = 0; i < all.size(); ++i) {
        // "as of June", never "as rent in June"; "beginning in June", never "at the beginning of June".
        const bool asOf = all[i] == "as" && i + 1 < all.size() && all[i + 1] == "of";
        if (all[i] == "beginning" && i > 0 && all[i - 1] == "the") continue;
        if (!starts.contains(all[i]) && !asOf && !(toCome && all[i] == "from")) continue;
        // Read after a word of time, so that "may" counts as the month.
        std::string after = "from";
        // Looks no further than three words past i, so "starting in june" is found, but "starting
        // the 1st of june" is not.
        for (std::size_t j = i + (asOf ? 2 : 1); j < std::min(all.size(), i + 4); ++j) after += " " + all[j];
        // A start word with no month near it does not end the search; a later one can still match.
        if (!namedMonths(after).empty()) return true;
    }
    return false;
}

} // namespace QuestionDates

} // namespace qor
