/*
 * Turns a date cell's text into a "yyyy-MM-dd" day and judges from sample cells whether numeric
 * dates put the day first. parseDay() trims the text, then tries numeric parts, eight digits run
 * together, English month names and last the default locale's own form. A numeric cell's answer is
 * final, even when it is none. The month-name formatters are shared between calls under one lock,
 * while the locale's is made afresh each time.
 */
#include "base/DayText.h"

#include "base/Regex.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <charconv>
#include <cstdio>
#include <memory>
#include <mutex>

namespace qor {

namespace {

// The space separators take in the no-break space but not line breaks, which therefore stay in the
// text.
bool isTrimmed(UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; }

std::string trimmed(std::string_view text) {
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    int32_t start = 0, end = u.length();
    while (start < end && isTrimmed(u.char32At(start))) start = u.moveIndex32(start, 1);
    while (end > start && isTrimmed(u.char32At(u.moveIndex32(end, -1)))) end = u.moveIndex32(end, -1);
    std::string out;
    u.tempSubStringBetween(start, end).toUTF8String(out);
    return out;
}

// Empty pieces are dropped, so "05.03.2024." and "05..03.2024" still give three parts.
std::vector<std::string> pieces(std::string_view head) {
    std::vector<std::string> out;
    std::string current;
    for (char c : head) {
        if (c != '/' && c != '-' && c != '.') {
            current += c;
            continue;
        }
        if (!current.empty()) out.push_back(current);
        current.clear();
    }
    if (!current.empty()) out.push_back(current);
    return out;
}

bool allDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

std::optional<long long> integer(std::string_view text) {
    long long value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

bool isLeap(long long year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

std::string dayTextOf(long long year, long long month, long long day) {
    char out[48];
    std::snprintf(out, sizeof out, "%04lld-%02lld-%02lld", year, month, day);
    return out;
}

// Expects three parts. Unless the first has four digits and so is the year, the year comes last:
// "3", "4", "24" gives 2024-04-03 with dayFirst and 2024-03-04 without.
std::optional<std::string> numericDay(const std::vector<std::string>& parts, bool dayFirst) {
    const std::size_t y = parts[0].size() == 4 ? 0 : 2;
    const std::size_t m = parts[0].size() == 4 ? 1 : (dayFirst ? 1 : 0);
    const std::size_t d = parts[0].size() == 4 ? 2 : (dayFirst ? 0 : 1);
    if (parts[y].size() != 2 && parts[y].size() != 4) return std::nullopt;
    const auto year = integer(parts[y]), month = integer(parts[m]), day = integer(parts[d]);
    if (!year || !month || !day) return std::nullopt;
    // A year below 100 counts from 2000, so "99" is 2099. The leap-day test below needs this full
    // year.
    const long long fullYear = *year < 100 ? *year + 2000 : *year;
    static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (*month < 1 || *month > 12 || *day < 1) return std::nullopt;
    const long long last = lengths[*month - 1] + (*month == 2 && isLeap(fullYear) ? 1 : 0);
    if (*day > last) return std::nullopt;
    return dayTextOf(fullYear, *month, *day);
}

// The shared named-month readers, in the order they are tried, and the day-text writer.
struct Formatters {
    std::vector<std::unique_ptr<icu::SimpleDateFormat>> readers;
    std::unique_ptr<icu::SimpleDateFormat> writer;
};

// Strict parsing refuses 30 February instead of rolling it into March. Readers and writer share
// UTC, so the midnight that one reads is written by the other as the same day. Null when ICU
// cannot build the format.
std::unique_ptr<icu::SimpleDateFormat> posixFormat(const char* pattern) {
    UErrorCode status = U_ZERO_ERROR;
    auto format =
        std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(pattern), icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status)) return nullptr;
    format->adoptTimeZone(icu::TimeZone::createTimeZone("UTC"));
    format->setLenient(false);
    return format;
}

const Formatters& formatters() {
    static const Formatters shared = [] {
        Formatters f;
        for (const char* pattern : {"MMM d, yyyy", "MMMM d, yyyy", "d MMM yyyy", "d-MMM-yyyy", "d-MMM-yy", "MMM d, yy"})
            if (auto format = posixFormat(pattern)) f.readers.push_back(std::move(format));
        f.writer = posixFormat("yyyy-MM-dd");
        return f;
    }();
    return shared;
}

// ICU formatters are not safe to share between threads while they parse.
std::mutex formattersLock;

std::optional<std::string> namedMonthDay(const std::string& text) {
    // Keeps the text up to its first standalone four-digit number, so "Mar 5, 2024 10:30" becomes
    // "Mar 5, 2024". A text without one is read whole.
    static const Regex yearCut(R"(^.*?\b\d{4}\b)");
    // The readers' short form is "Sep"; the word boundaries leave "September" alone.
    static const Regex sept(R"(\bsept\b)", UREGEX_CASE_INSENSITIVE);
    UText16 input = u16(text);
    if (auto found = yearCut.first(input)) input = slice(input, found->start(), found->end());
    input = sept.replacingAll(input, u"Sep");
    std::lock_guard guard(formattersLock);
    const Formatters& f = formatters();
    if (!f.writer) return std::nullopt;
    for (const auto& reader : f.readers) {
        UErrorCode status = U_ZERO_ERROR;
        const UDate date = reader->parse(input, status);
        if (U_FAILURE(status)) continue;
        icu::UnicodeString written;
        f.writer->format(date, written);
        std::string day;
        written.toUTF8String(day);
        // A "yyyy" reader takes "5-Mar-24" as the year 24, written "0024-03-05". Years padded to
        // four digits compare as text in date order, so that reading is passed over and "d-MMM-yy"
        // gets its turn.
        if (day < "1900") continue;
        return day;
    }
    return std::nullopt;
}

// The format and the calendar both use the default time zone, so the fields read back name the day
// that was parsed. The Gregorian calendar gives a Gregorian year even where the locale counts
// years otherwise, as the Thai Buddhist calendar does.
std::optional<std::string> localeDay(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icu::Locale::getDefault(), status));
    if (U_FAILURE(status)) return std::nullopt;
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString("yMMMd"), status);
    icu::SimpleDateFormat format(pattern, icu::Locale::getDefault(), status);
    if (U_FAILURE(status)) return std::nullopt;
    format.setLenient(false);
    const UDate date = format.parse(icu::UnicodeString::fromUTF8(text), status);
    if (U_FAILURE(status)) return std::nullopt;
    icu::GregorianCalendar calendar(status);
    calendar.setTime(date, status);
    const int year = calendar.get(UCAL_EXTENDED_YEAR, status);
    const int month = calendar.get(UCAL_MONTH, status) + 1;
    const int day = calendar.get(UCAL_DATE, status);
    if (U_FAILURE(status)) return std::nullopt;
    return dayTextOf(year, month, day);
}

} // namespace

std::optional<std::string> parseDay(std::string_view text, bool dayFirst) {
    const std::string whole = trimmed(text);
    if (whole.empty()) return std::nullopt;
    // Cuts off a time, so "2024-03-05T10:00" leaves "2024-03-05". It can also cut a month's name
    // ("5-OCT-2024" leaves "5-OC"), which is why the later readers are given the whole text.
    const std::string head = whole.substr(0, whole.find_first_of(" T"));
    const std::vector<std::string> parts = pieces(head);
    if (parts.size() == 3 && allDigits(parts[0]) && allDigits(parts[1]) && allDigits(parts[2]))
        return numericDay(parts, dayFirst);
    if (head.size() == 8 && allDigits(head))
        return numericDay({head.substr(0, 4), head.substr(4, 2), head.substr(6, 2)}, dayFirst);
    if (auto day = namedMonthDay(whole)) return day;
    return localeDay(whole);
}

// The first sample with a number past 12 decides: "13/04/2024" means day first, "04/13/2024" month
// first, and later samples are not looked at. When none decides, one dotted date such as
// "04.05.2024" is enough for day first, whatever the fallback.
bool guessDayFirst(const std::vector<std::string>& samples, bool fallback) {
    bool dotted = false;
    for (const std::string& sample : samples) {
        const std::string whole = trimmed(sample);
        const std::string head = whole.substr(0, whole.find(' '));
        const std::vector<std::string> parts = pieces(head);
        // A date that starts with its year says nothing about the order of day and month.
        if (parts.size() != 3 || parts[0].size() > 2) continue;
        const auto first = integer(parts[0]), second = integer(parts[1]);
        if (!first || !second) continue;
        if (*first > 12) return true;
        if (*second > 12) return false;
        dotted = dotted || head.find('.') != std::string::npos;
    }
    return dotted || fallback;
}

} // namespace qor
