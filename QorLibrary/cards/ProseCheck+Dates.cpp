/*
 * Collects the calendar dates a page prints, in digits, with month names or with the signs 年, 月
 * and 日, as a set of year-month-day strings. pageDates converts the text to UTF-16 and passes it
 * to one reader after another, and the set they share drops repeats. Where day and month could be
 * swapped, both readings may go in, so an entry is a possible reading of the page, not a certain
 * one. monthNameDates hands back raw triples instead, whose ranges and short years its caller must
 * settle.
 */
#include "cards/ProseCheck.h"

#include <charconv>
#include <ctime>
#include <cstdio>
#include <sstream>

namespace qor::ProseCheck {

namespace {

// The regex class \d also matches digits outside ASCII; from_chars refuses those, as it does an
// overflow, and the empty result makes the callers skip that match.
std::optional<int> integer(const UText16& digits) {
    const std::string text = utf8(digits);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Zero padding gives each date one spelling, so "4/5/2026" and "04/05/2026" meet in the set as
// 2026-04-05.
std::string dateText(int year, int month, int day) {
    char out[48];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d", year, month, day);
    return out;
}

int latestTwoDigitYear() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900 + 10;
}

struct NumericDate {
    int a, b, y;
    bool dotted;
};

void addNumericDates(const UText16& text, std::set<std::string>& out) {
    // UREGEX_COMMENTS ignores plain blanks in a pattern, hence the escaped ones. The first year
    // alternative parts a two-digit year from a time printed against it: "03/04/2514:30" gives 25,
    // not 2514.
    static const Regex pattern("\\b(\\d{1,2})([\\/.-])\\ ?(\\d{1,2})[\\/.-]\\ ?"
                               "(\\d{2}(?=\\d{2}:\\d{2})|(?:\\d{4}|\\d{2})\\b)",
                               UREGEX_COMMENTS);
    std::vector<NumericDate> dates;
    bool dayFirst = false;
    for (const auto& m : pattern.matches(text)) {
        const auto a = integer(m.text(text, 1)), b = integer(m.text(text, 3)), y = integer(m.text(text, 4));
        if (!a || !b || !y) continue;
        const bool dotted = m.text(text, 2) == UText16(u".");
        // One dotted date, or one such as 25/03/2026, lets the whole page be read day first as
        // well. That evidence may stand below an ambiguous date, so the matches are gathered
        // before any is entered.
        if ((dotted || *a > 12) && *b < 13) dayFirst = true;
        dates.push_back({*a, *b, *y, dotted});
    }
    const int latest = latestTwoDigitYear();
    for (const auto& [a, b, y, dotted] : dates) {
        const int year = y < 100 ? y + 2000 : y;
        if (a >= 1 && a <= 12 && b >= 1 && b <= 31) out.insert(dateText(year, a, b));
        // Bounds only the day-first reading: with a clock in 2026, "13/05/40" is dropped because
        // 2040 lies past 2036.
        const bool tooLate = y < 100 && y + 2000 > latest;
        if ((dayFirst || a > 12) && !tooLate && a >= 1 && a <= 31 && b >= 1 && b <= 12)
            out.insert(dateText(year, b, a));
    }
}

// The pattern must capture year, month and day as groups 1, 2 and 3.
void addYearFirstDates(const Regex& pattern, const UText16& text, std::set<std::string>& out) {
    for (const auto& m : pattern.matches(text)) {
        const auto y = integer(m.text(text, 1)), month = integer(m.text(text, 2)), day = integer(m.text(text, 3));
        if (!y || !month || !day || *month < 1 || *month > 12 || *day < 1 || *day > 31) continue;
        out.insert(dateText(*y < 100 ? *y + 2000 : *y, *month, *day));
    }
}

std::map<std::string, int> wordTable(const std::vector<const char*>& rows) {
    std::map<std::string, int> out;
    for (std::size_t month = 0; month < rows.size(); ++month) {
        std::istringstream words(rows[month]);
        std::string word;
        while (words >> word) out.emplace(word, static_cast<int>(month) + 1);
    }
    return out;
}

struct NameRecord {
    UText16 year, word, day;
    bool englishOnly;
};

} // namespace

const std::map<std::string, int>& englishMonths() {
    static const std::map<std::string, int> table =
        wordTable({"january jan", "february feb", "march mar", "april apr", "may", "june jun", "july jul", "august aug",
                   "september sep sept", "october oct", "november nov", "december dec"});
    return table;
}

const std::map<std::string, int>& monthWords() {
    static const std::map<std::string, int> table = wordTable({
        "january jan janvier janv januar jänner jän enero ene gennaio gen januari janeiro",
        "february feb février fevrier févr fevr fév fev februar febrero febbraio februari fevereiro",
        "march mar mars märz maerz mär mrz marzo maart mrt março",
        "april apr avril avr abril abr aprile",
        "may mai mayo mag maggio mei maio",
        "june jun juin juni junio giugno giu junho",
        "july jul juillet juil juli julio luglio lug julho",
        "august aug août aout aoû aou agosto ago augustus",
        "september sep sept septembre septiembre setiembre settembre set setembro",
        "october oct octobre oktober okt octubre ottobre ott outubro out",
        "november nov novembre noviembre novembro",
        "december dec décembre decembre déc dezember dez diciembre dic dicembre dezembro",
    });
    return table;
}

// Expects lowercased text, since the table keys are lowercase and the lookup is exact.
std::vector<std::array<int, 3>> monthNameDates(const UText16& text) {
    static const Regex monthFirst("\\b(\\p{L}{3,})\\.?([\\s-]*)(\\d{1,2})(?:st|nd|rd|th)?"
                                  "(\\s*,\\s*(?=\\d{4}\\b)|\\s*,?[\\s-]+|\\s*['’])(\\d{4}|\\d{2})\\b",
                                  UREGEX_COMMENTS);
    // The number sign is written \x23 because a bare one would start a comment in this regex mode.
    static const Regex dayFirst(
        "((?:\\b(?:lot|batch|sku|bin|serial|ref|model|part|item|code|no|nr)|\\x23)[\\s:.\\x23-]*)?"
        "\\b(\\d{1,2})(?:st|nd|rd|th|er)?\\.?([\\s-]*)(?:(?:de|of)\\s+)?(\\p{L}{3,})\\.?,?([\\s-]*)"
        "(?:del?\\s+|\\s*(['’]))?(\\d{4}|\\d{2})\\b",
        UREGEX_COMMENTS);
    static const Regex apostrophe("['’]");
    std::vector<NameRecord> records;
    for (const auto& m : monthFirst.matches(text))
        records.push_back({m.text(text, 5), m.text(text, 1), m.text(text, 3),
                           m.text(text, 2).isEmpty() || apostrophe.contains(m.text(text, 4))});
    for (const auto& m : dayFirst.matches(text)) {
        // After a label such as "lot", a run like "12may26" is taken for a code and skipped, while
        // "lot 12 may 2026" still counts as a date.
        const bool compact = m.text(text, 3).isEmpty() || m.text(text, 5).isEmpty() || m.took(6);
        if (m.took(1) && compact) continue;
        records.push_back({m.text(text, 7), m.text(text, 4), m.text(text, 2), compact});
    }
    std::vector<std::array<int, 3>> out;
    for (const auto& record : records) {
        const auto year = integer(record.year), day = integer(record.day);
        // Tightly written dates are matched against English names alone: "12may2026" is found,
        // "12mai2026" is not, yet "12 mai 2026" is.
        const auto& table = record.englishOnly ? englishMonths() : monthWords();
        const auto month = table.find(utf8(record.word));
        if (!year || !day || month == table.end()) continue;
        out.push_back({*year, month->second, *day});
    }
    return out;
}

std::set<std::string> pageDates(std::string_view page) {
    // The lookahead, unlike a word boundary, lets a letter follow the day, as in
    // "2026-04-17T09:30".
    static const Regex yearFirst("\\b(\\d{4})[\\/.-](\\d{1,2})[\\/.-](\\d{1,2})(?!\\d)");
    // No word boundary here, because ideographs count as word characters and may touch the year's
    // first digit.
    static const Regex ideographic("(\\d{4})年\\s*(\\d{1,2})月\\s*(\\d{1,2})日");
    const UText16 text = u16(page);
    std::set<std::string> out;
    addNumericDates(text, out);
    addYearFirstDates(yearFirst, text, out);
    for (const auto& [year, month, day] : monthNameDates(lowered(text)))
        if (month >= 1 && month <= 12 && day >= 1 && day <= 31)
            out.insert(dateText(year < 100 ? year + 2000 : year, month, day));
    addYearFirstDates(ideographic, text, out);
    return out;
}

} // namespace qor::ProseCheck
