/*
 * Reads calendar days out of text in two ways. A single cell, such as one from a bank file, a
 * typed one or a card's, is split into number and word parts, and most of those paths end in
 * dayOf, which gives one CalendarDay or nothing. A whole page goes through printedDays, where
 * several patterns add "YYYY-MM-DD" strings to one set, and a Reading decides how dates like
 * 03/04/2024 are taken. writtenCard joins the two by keeping the one reading of a card that a
 * page's set also holds. The month tables and patterns are built on first use and not changed
 * after that.
 */
#include "base/DayReading.h"

#include "base/ModelText.h"
#include "base/Regex.h"
#include "base/SearchTerms.h"

#include <unicode/dtfmtsym.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <memory>
#include <set>
#include <sstream>

namespace qor::DayReading {

namespace {

// Covers the tab and the Unicode space separators, the no-break space among them. Line breaks are
// in neither group and stay in the cell.
bool isTrimmed(UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; }

std::string trimmedCell(std::string_view text) {
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    // start and end move by whole code points, so a surrogate pair at either edge is not cut in
    // half. end is exclusive, which is why the second loop looks at the character before it.
    int32_t start = 0, end = u.length();
    while (start < end && isTrimmed(u.char32At(start))) start = u.moveIndex32(start, 1);
    while (end > start && isTrimmed(u.char32At(u.moveIndex32(end, -1)))) end = u.moveIndex32(end, -1);
    std::string out;
    u.tempSubStringBetween(start, end).toUTF8String(out);
    return out;
}

// Splits at slash, hyphen and dot without keeping empty parts: "14.03.2024" gives three parts, and
// "14..03" gives two. Callers that need a full date therefore check for exactly three.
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

// ASCII digits only, and an empty text is not a number.
bool allDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The whole text must be consumed, so "14th" fails, as does a number too large for long long.
// from_chars accepts a leading minus sign, so callers either test for digits first or leave
// negative values to a range check.
std::optional<long long> integer(std::string_view text) {
    long long value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

// The ranges are tested on long long before the casts, so a huge number cannot wrap into a
// plausible int. Month lengths are not considered here: day 31 passes for every month and is left
// to CalendarDay::of.
std::optional<CalendarDay> dayOf(long long year, long long month, long long day) {
    if (year < CalendarDay::firstYear || year > CalendarDay::lastYear || month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;
    return CalendarDay::of(int(year), int(month), int(day));
}

// Expects exactly three parts. A four-digit first part is the year and dayFirst then has no
// effect; otherwise the year comes last. With {"14", "03", "24"} and dayFirst, y, m and d are 2, 1
// and 0, which reads as 14 March 2024.
std::optional<CalendarDay> numericDay(const std::vector<std::string>& parts, bool dayFirst) {
    const std::size_t y = parts[0].size() == 4 ? 0 : 2;
    const std::size_t m = parts[0].size() == 4 ? 1 : (dayFirst ? 1 : 0);
    const std::size_t d = parts[0].size() == 4 ? 2 : (dayFirst ? 0 : 1);
    // A year of one or three digits is refused rather than completed by guesswork.
    if (parts[y].size() != 2 && parts[y].size() != 4) return std::nullopt;
    const auto year = integer(parts[y]), month = integer(parts[m]), day = integer(parts[d]);
    if (!year || !month || !day) return std::nullopt;
    return dayOf(*year < 100 ? *year + 2000 : *year, *month, *day);
}

// Languages bank files are written in, whose month names and short forms a cell may carry.
constexpr const char* bankLanguages[] = {
    "en", "en_GB", "en_AU", "nl", "de", "de_AT", "fr", "it", "es", "pt", "ca", "sv", "da",      "nb", "nn", "is",
    "fi", "lt",    "lv",    "et", "pl", "cs",    "sk", "hu", "ro", "hr", "sl", "sr", "sr_Latn", "bs", "ru", "uk",
    "be", "bg",    "mk",    "el", "tr", "sq",    "ga", "cy", "mt", "id", "ms", "tl", "sw",      "af", "eu", "gl"};

// Short forms banks write that the languages' own tables lack.
constexpr std::pair<const char*, int> bankShortForms[] = {{"sept", 9}, {"mrz", 3}};

// Gives an empty string unless the text folds to exactly one word. The table is built and searched
// through this same function, so both sides must keep using it, and the empty string is never a
// key.
std::string foldedMonthWord(std::string_view word) {
    const std::vector<std::string> words = foldedWords(word);
    return words.size() == 1 ? words.front() : std::string();
}

const std::map<std::string, int>& bankMonths() {
    static const std::map<std::string, int> table = [] {
        // The languages that give each word to each month: a word goes to the month most of them give it.
        std::map<std::string, std::map<int, std::set<std::string>>> votes;
        // Votes are kept as sets of languages, so a language that gives the same word in several
        // widths or contexts counts once. Names made only of digits, which some locales use for
        // months, are skipped, or a bare number could pass for a month's name.
        const auto add = [&](const icu::UnicodeString& name, int month, const std::string& language) {
            std::string text;
            const std::string word = foldedMonthWord(name.toUTF8String(text));
            if (!word.empty() && !std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; }))
                votes[word][month].insert(language);
        };
        for (const char* language : bankLanguages) {
            UErrorCode status = U_ZERO_ERROR;
            const icu::DateFormatSymbols symbols(icu::Locale(language), status);
            // A language whose symbols cannot be loaded just casts no votes; the table is still
            // built from the others.
            if (U_FAILURE(status)) continue;
            // Many languages inflect a month's name inside a date, as Russian does, so the forms
            // for use in a date and those standing alone are both collected.
            for (const auto context : {icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::STANDALONE})
                for (const auto width : {icu::DateFormatSymbols::WIDE, icu::DateFormatSymbols::ABBREVIATED}) {
                    int32_t count = 0;
                    const icu::UnicodeString* names = symbols.getMonths(count, context, width);
                    // The second bound keeps months within 1 to 12 even if a calendar lists more
                    // names.
                    for (int32_t i = 0; i < count && i < 12; ++i) add(names[i], i + 1, language);
                }
        }
        // The extra short forms vote as one more language, named "banks", so they can be outvoted
        // or cause a tie like any other.
        for (const auto& [word, month] : bankShortForms) add(icu::UnicodeString::fromUTF8(word), month, "banks");
        std::map<std::string, int> out;
        for (const auto& [word, months] : votes) {
            // tied counts the months that equal the current highest vote and falls back to zero
            // when a higher one appears. Votes of 2, 5 and 5 end with most 5 and tied 1.
            std::size_t most = 0, tied = 0;
            int chosen = 0;
            for (const auto& [month, languages] : months) {
                if (languages.size() > most)
                    most = languages.size(), chosen = month, tied = 0;
                else if (languages.size() == most)
                    ++tied;
            }
            // A word tied between months is left out, so a lookup finds nothing instead of picking
            // one by chance.
            if (!tied) out.emplace(word, chosen);
        }
        return out;
    }();
    return table;
}

bool isAsciiDigit(UChar32 c) { return c >= '0' && c <= '9'; }

// The parts of a date cell: runs of ASCII digits, runs of letters (with their marks), and the
// marks between them; anything else ends the date.
struct DatePart {
    enum Kind { number, word } kind;
    std::string text;
    bool attached = false; // no mark between it and the part before
};

// Splits "14th March 2024" into 14, th, March and 2024, with only "th" marked as attached. end is
// moved past each finished run, so it excludes trailing marks and keeps the caller's value when no
// part is found.
std::vector<DatePart> dateParts(const UText16& text, int32_t& end) {
    std::vector<DatePart> parts;
    // Starts as true so that the first part does not count as attached to something before it.
    bool gap = true;
    int32_t i = 0;
    while (i < text.length()) {
        const UChar32 c = text.char32At(i);
        const bool digit = isAsciiDigit(c);
        // A combining accent belongs to the letter before it; without this, a name in decomposed
        // form would break in two.
        const bool letter = isLetterChar(c) || u_charType(c) == U_NON_SPACING_MARK;
        if (!digit && !letter) {
            // The colon is not among the accepted marks, so in "14 Mar 2024 10:30" reading stops
            // after the 10. That leaves a fourth part, which namedMonthDay does not look at.
            if (!(isWhite(c) || c == '-' || c == '/' || c == '.' || c == ',' || c == '\'' || c == 0x2019)) break;
            gap = true;
            i = text.moveIndex32(i, 1);
            continue;
        }
        // The character at i already matches its own kind, so a run holds at least one character
        // and the outer loop moves forward.
        int32_t runEnd = i;
        while (runEnd < text.length()) {
            const UChar32 r = text.char32At(runEnd);
            const bool same = digit ? isAsciiDigit(r) : (isLetterChar(r) || u_charType(r) == U_NON_SPACING_MARK);
            if (!same) break;
            runEnd = text.moveIndex32(runEnd, 1);
        }
        parts.push_back({digit ? DatePart::number : DatePart::word, utf8(slice(text, i, runEnd)), !gap});
        gap = false;
        i = runEnd;
        end = i;
    }
    return parts;
}

// A two-digit number passes both this test and the one for years; its position among the parts
// decides which it is.
bool isDayNumber(const DatePart& p) { return p.kind == DatePart::number && p.text.size() <= 2; }
bool isYearNumber(const DatePart& p) {
    return p.kind == DatePart::number && (p.text.size() == 4 || p.text.size() == 2);
}

// A day's number may carry its ordinal ("14th", "1er"); words that join the parts ("3 de mayo de
// 2024", "the 14th of March") and a word for "year" after it ("2024 г.") are passed over.
std::vector<DatePart> withoutFillers(std::vector<DatePart> parts) {
    // These endings are dropped only when they directly follow a number that was kept. A separate
    // "a" or "e" stays a word and later ends the date.
    static const std::set<std::string> ordinals{"st", "nd", "rd", "th", "er", "e", "eme", "o", "a"};
    static const std::set<std::string> fillers{"de", "del", "of", "the", "den", "le", "el", "d"};
    std::vector<DatePart> kept;
    for (DatePart& part : parts) {
        if (part.kind == DatePart::word && part.attached && !kept.empty() && kept.back().kind == DatePart::number &&
            ordinals.count(lowered(part.text)))
            continue;
        if (part.kind == DatePart::word && fillers.count(lowered(part.text))) continue;
        kept.push_back(std::move(part));
    }
    return kept;
}

// The century is added by the printed length, so "15" becomes 2015 while a four-digit year is
// taken as it stands. The month comes from the table and is already between 1 and 12.
std::optional<CalendarDay> namedDay(const std::string& number, int month, const std::string& year) {
    const auto y = integer(year), d = integer(number);
    if (!y || !d) return std::nullopt;
    return dayOf(year.size() == 2 ? *y + 2000 : *y, month, *d);
}

// A day, a month's name and a year at the start of a cell, in the orders banks write them; what
// follows may only be a time or other words after a space.
std::optional<CalendarDay> namedMonthDay(const std::string& cell) {
    // Year, month and day signs in Chinese, Japanese and Korean writing, where the final day sign
    // may be missing. The pattern is tied to the start of the cell.
    static const Regex ideographic("^(\\d{4})\\s*[年년]\\s*(\\d{1,2})\\s*[月월]\\s*(\\d{1,2})\\s*[日일]?");
    const UText16 text = u16(cell);
    if (const auto m = ideographic.first(text)) {
        const auto y = integer(utf8(m->text(text, 1))), mo = integer(utf8(m->text(text, 2))),
                   d = integer(utf8(m->text(text, 3)));
        // Once all three numbers are read, the result of dayOf is final, even when it is empty.
        // Digits of other scripts match \d but fail in integer, and then the search by parts below
        // still runs.
        if (y && mo && d) return dayOf(*y, *mo, *d);
    }
    int32_t end = 0;
    std::vector<DatePart> all = dateParts(text, end);
    // Fillers must go before the cut that follows, because "of" or "de" is no month and would
    // otherwise end the date at that word.
    std::vector<DatePart> parts = withoutFillers(std::move(all));
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (parts[i].kind == DatePart::word && !bankMonth(parts[i].text)) {
            // Everything from the first word that is no month is dropped, so numbers in a
            // description cannot complete a date. "11 Sep 15 Payment 12" keeps 11, Sep and 15.
            parts.resize(i);
            break;
        }
    if (parts.size() < 3) return std::nullopt;
    const auto monthOf = [](const DatePart& p) { return p.kind == DatePart::word ? bankMonth(p.text) : std::nullopt; };
    // Only the first three parts count. A leading year must have four digits in the orders below,
    // so "24 Mar 14" is read as 24 March 2014 and not as a day in 2024.
    const DatePart &a = parts[0], &b = parts[1], &c = parts[2];
    // 11 Sep 15, 14. März 2024
    if (isDayNumber(a) && monthOf(b) && isYearNumber(c)) return namedDay(a.text, *monthOf(b), c.text);
    // Sep 11, 2015
    if (monthOf(a) && isDayNumber(b) && isYearNumber(c)) return namedDay(b.text, *monthOf(a), c.text);
    // 2024 Mar 14
    if (a.kind == DatePart::number && a.text.size() == 4 && monthOf(b) && isDayNumber(c))
        return namedDay(c.text, *monthOf(b), a.text);
    return std::nullopt;
}

// The groups that printed numbers are read from take at most four digits.
std::optional<int> printedNumber(const UText16& digits) {
    // Digits of other scripts match \d in the patterns but give nothing here, and the callers then
    // skip that date.
    const auto value = integer(utf8(digits));
    return value ? std::optional(int(*value)) : std::nullopt;
}

// Zero padding makes the order of the strings the order of the days, and makes equal days equal
// strings in the sets. Callers check that the month is 1 to 12 and the day 1 to 31, but not how
// long the month is.
std::string dateText(int year, int month, int day) {
    char out[48];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d", year, month, day);
    return out;
}

// The year of the local clock plus ten; tm_year counts from 1900. It is worked out afresh for each
// page, so a process that runs over New Year moves along with the calendar.
int latestTwoDigitYear() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900 + 10;
}

struct NumericDate {
    // a and b are the first and second number in printed order, not yet known as day or month. y
    // is the year as printed, possibly with two digits.
    int a, b, y;
    bool dotted;
};

// How a page writes a numeric date whose day and month could each be the other.
enum class OpenDates { monthFirst, dayFirst, bothWays };

// Money, taxes, words and addresses of the countries that write the day first: pounds, euros,
// francs, VAT, German and French labels, a British postcode, and in any language amounts written
// with a decimal comma ("12,35", "1.250,00"), as no country that writes the month first writes them.
bool writesDayFirst(const UText16& text) {
    // The literals join into one pattern. Words need a boundary on both sides, so "eur" inside a
    // longer word does not count, while the currency signs stand outside that group because a word
    // boundary would not hold between a space and a sign.
    static const Regex cue(
        R"([£€]|\b(?:gbp|eur|chf|vat|mwst|ust|tva|ttc|gmbh|sarl|ltd|plc|datum|rechnung|betrag|summe|facture|)"
        R"(montant|kasse|quittung|zwischensumme|rückgeld|rabatt|danke|straße|strasse|sous-total|remise|caisse|)"
        R"(merci|payé|reçu|espèces|siret)\b|\+(?:44|49|33)\b|\.co\.uk\b)",
        UREGEX_CASE_INSENSITIVE);
    // Kept apart from the cues above because it must respect case: "SW1A 1AA" matches and its
    // lower-case form does not.
    static const Regex postcode(R"(\b[A-Z]{1,2}\d[A-Z\d]?\s\d[ABD-HJLNP-UW-Z]{2}\b)");
    // A comma before the cents, never after a run of three digits that a comma groups.
    static const Regex decimalComma(R"((?<![\d,.])\d{1,3}(?:\.\d{3})*,\d{2}(?![\d,.]))");
    // One cue is enough. An amount like "1,234" is none, since a third digit follows the two after
    // the comma.
    return cue.contains(text) || postcode.contains(text) || decimalComma.contains(text);
}

// How the dates whose order is open are read.
enum class Reading {
    // month first, and both ways once any date is day first
    lenient,
    // as the page writes its others, or as its country does
    inPageOrder,
    // Both orders of each open date, whatever the page's other dates show.
    bothWays,
};

// The numeric dates of a text, and whether any of them is written day first or month first.
struct NumericDates {
    std::vector<NumericDate> dates;
    // Both can be true on a page that mixes the two orders, and both stay false when every date is
    // open.
    bool dayFirst = false, monthFirst = false;
};

NumericDates numericDates(const UText16& text) {
    // In this mode plain spaces in a pattern are ignored, hence the escaped ones. The year's first
    // form takes two digits with a time glued on: "14.03.2410:30" has the year 24.
    static const Regex pattern("\\b(\\d{1,2})([\\/.-])\\ ?(\\d{1,2})[\\/.-]\\ ?"
                               "(\\d{2}(?=\\d{2}:\\d{2})|(?:\\d{4}|\\d{2})\\b)",
                               UREGEX_COMMENTS);
    NumericDates found;
    for (const auto& m : pattern.matches(text)) {
        const auto a = printedNumber(m.text(text, 1)), b = printedNumber(m.text(text, 3)),
                   y = printedNumber(m.text(text, 4));
        if (!a || !b || !y) continue;
        const bool dotted = m.text(text, 2) == UText16(u".");
        // A dotted date counts as day first even when its numbers are open, so 03.04.2024 sets
        // this flag while 03/04/2024 sets neither. 03/14/2024 sets the other one.
        if ((dotted || *a > 12) && *b < 13) found.dayFirst = true;
        if (!dotted && *a < 13 && *b > 12) found.monthFirst = true;
        found.dates.push_back({*a, *b, *y, dotted});
    }
    return found;
}

void addNumericDates(const UText16& text, std::set<std::string>& out, Reading reading) {
    auto [dates, dayFirst, monthFirst] = numericDates(text);
    // The starting choice for the lenient and bothWays readings; a day-first date anywhere on the
    // page opens the rest to both orders.
    OpenDates open = dayFirst || reading == Reading::bothWays ? OpenDates::bothWays : OpenDates::monthFirst;
    // If the page's dates show just one order, the open ones follow it. If they show none, the
    // cues of writesDayFirst decide. If they show both, neither branch applies and open stays at
    // bothWays.
    if (reading == Reading::inPageOrder) {
        if (dayFirst != monthFirst)
            open = dayFirst ? OpenDates::dayFirst : OpenDates::monthFirst;
        else if (!dayFirst)
            open = writesDayFirst(text) ? OpenDates::dayFirst : OpenDates::monthFirst;
    }
    const int latest = latestTwoDigitYear();
    for (const auto& [a, b, y, dotted] : dates) {
        const int year = y < 100 ? y + 2000 : y;
        // True when each number could be the month. Dates that can be read in just one way are not
        // held back by the page's order.
        const bool either = a >= 1 && a <= 12 && b >= 1 && b <= 12;
        // The month-first reading. 03/14/2024 is added here under every setting, while 03/04/2024
        // is left out when open dates are day first.
        if (a >= 1 && a <= 12 && b >= 1 && b <= 31 && (!either || open != OpenDates::dayFirst))
            out.insert(dateText(year, a, b));
        // Limits only the day-first reading of two-digit years. If the clock says 2025, the latest
        // is 2035, and 14.03.36 is not added.
        const bool tooLate = y < 100 && y + 2000 > latest;
        // The day-first reading. On a page read both ways, 03/04/2024 adds 2024-03-04 above and
        // 2024-04-03 here; 05/05/2024 gives the same string twice and the set keeps one.
        if ((open != OpenDates::monthFirst || a > 12) && !tooLate && a >= 1 && a <= 31 && b >= 1 && b <= 12)
            out.insert(dateText(year, b, a));
    }
}

// The pattern must capture year, month and day as groups 1, 2 and 3. A match out of range is
// skipped and the search goes on.
void addYearFirstDates(const Regex& pattern, const UText16& text, std::set<std::string>& out) {
    for (const auto& m : pattern.matches(text)) {
        const auto y = printedNumber(m.text(text, 1)), month = printedNumber(m.text(text, 2)),
                   day = printedNumber(m.text(text, 3));
        if (!y || !month || !day || *month < 1 || *month > 12 || *day < 1 || *day > 31) continue;
        out.insert(dateText(*y < 100 ? *y + 2000 : *y, *month, *day));
    }
}

// A row's position is its month, so a table needs its rows in order from January. A word listed in
// two rows keeps the earlier month, as emplace does not replace.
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
    // Set when the date is written so tightly that only English month names are accepted for it.
    bool englishOnly;
};

} // namespace

std::optional<CalendarDay> stored(std::string_view text) { return CalendarDay::fromIso(text); }

std::optional<std::chrono::sys_seconds> storedTimestamp(std::string_view text) {
    // The length is tested first, so the fixed positions read here and below lie inside the text.
    // The hyphens of the day are left to stored.
    if (text.size() != 20 || text[10] != 'T' || text[13] != ':' || text[16] != ':' || text[19] != 'Z')
        return std::nullopt;
    const std::optional<CalendarDay> day = stored(text.substr(0, 10));
    // Digits are checked before the conversion because integer alone would take "-5" as a number.
    const auto two = [&](std::size_t at) -> std::optional<long long> {
        return allDigits(text.substr(at, 2)) ? integer(text.substr(at, 2)) : std::nullopt;
    };
    const auto hour = two(11), minute = two(14), second = two(17);
    // A leap second written as 60 is refused.
    if (!day || !hour || !minute || !second || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
    return day->days() + std::chrono::hours(*hour) + std::chrono::minutes(*minute) + std::chrono::seconds(*second);
}

std::optional<CalendarDay> card(std::string_view text) {
    // The \2 demands the same mark twice, so "2024-03/14" fails. A time may follow, as in
    // "2024-03-14T09:30:00", and what comes after its minutes is not examined.
    static const Regex pattern(R"((\d{4})([-/.])(\d{1,2})\2(\d{1,2})(?:[T ]\d{1,2}:\d{2}.*)?)");
    const UText16 trimmed = u16(trimSpacesAndTabs(text));
    const auto match = pattern.first(trimmed);
    // The search may find a date in the middle of a text, as in "12024-03-14", so the match must
    // span the whole trimmed text.
    if (!match || match->start() != 0 || match->end() != trimmed.length()) return std::nullopt;
    // Digits of other scripts match \d but are no year: they fail here.
    const auto year = integer(utf8(match->text(trimmed, 1)));
    const auto month = integer(utf8(match->text(trimmed, 3)));
    const auto day = integer(utf8(match->text(trimmed, 4)));
    // A narrower range for cards, applied on top of the bounds in dayOf.
    if (!year || !month || !day || *year < 1900 || *year > 2200) return std::nullopt;
    return dayOf(*year, *month, *day);
}

const std::map<std::string, int>& englishMonths() {
    // Keys are in lower case, so the text must be lower-cased before a lookup.
    static const std::map<std::string, int> table =
        wordTable({"january jan", "february feb", "march mar", "april apr", "may", "june jun", "july jul", "august aug",
                   "september sep sept", "october oct", "november nov", "december dec"});
    return table;
}

const std::map<std::string, int>& monthWords() {
    // Words are looked up exactly as spelled, without the folding bankMonths uses, so forms with
    // and without accents are both listed.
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

const std::map<std::string, int>& nordicAndSlavicMonthWords() {
    // A second table, asked only for words that monthWords lacks and not for dates limited to
    // English names.
    static const std::map<std::string, int> table = wordTable({
        "stycznia styczeń styczen ledna leden",
        "lutego luty února unora únor unor",
        "marts marca marzec března brezna březen brezen",
        "kwietnia kwiecień kwiecien dubna duben",
        "maj maja května kvetna květen kveten",
        "czerwca czerwiec června cervna červen cerven",
        "lipca lipiec července cervence červenec cervenec",
        "augusti sierpnia sierpień sierpien srpna srpen",
        "września wrzesnia wrzesień wrzesien září zari",
        "października pazdziernika październik pazdziernik října rijna říjen rijen",
        "listopada listopad listopadu",
        "desember grudnia grudzień grudzien prosince prosinec",
    });
    return table;
}

namespace {

// [year, month, day] of the dates written with a month name in a lower-cased text.
std::vector<std::array<int, 3>> monthNameDates(const UText16& text) {
    // Groups are the word, the gap after it, the day, the marks before the year, and the year. A
    // comma with no space after it is accepted only before four digits, so "mar 14,2024" matches
    // and "mar 14,20" does not.
    static const Regex monthFirst("\\b(\\p{L}{3,})\\.?([\\s-]*)(\\d{1,2})(?:st|nd|rd|th)?"
                                  "(\\s*,\\s*(?=\\d{4}\\b)|\\s*,?[\\s-]+|\\s*['’])(\\d{4}|\\d{2})\\b",
                                  UREGEX_COMMENTS);
    // Group 1 is an optional label such as "lot" or a number sign, written \x23 because a bare one
    // would start a comment in this mode. Then come day, gap, word, gap, apostrophe and year.
    static const Regex dayFirst(
        "((?:\\b(?:lot|batch|sku|bin|serial|ref|model|part|item|code|no|nr)|\\x23)[\\s:.\\x23-]*)?"
        "\\b(\\d{1,2})(?:st|nd|rd|th|er)?\\.?([\\s-]*)(?:(?:de|of)\\s+)?(\\p{L}{3,})\\.?,?([\\s-]*)"
        "(?:del?\\s+|\\s*(['’]))?(\\d{4}|\\d{2})\\b",
        UREGEX_COMMENTS);
    static const Regex apostrophe("['’]");
    // A spaced dash before two digits parts a range ("1 Oct - 31 Oct 2025"): the digits are the
    // next day, not a year.
    static const Regex spacedDash("\\s-|-\\s");
    // before is the text between the first date and the supposed year. Four digits after a spaced
    // dash are still taken as a year.
    const auto rangeDay = [&](const UText16& before, const UText16& year) {
        return year.length() == 2 && spacedDash.contains(before);
    };
    // The matches of a pattern; at a range's day the search starts again from that day.
    const auto each = [&](const Regex& pattern, int before, int year, const auto& keep) {
        // In "1 oct - 31 oct 2025" the first match takes 31 as the year. The search then restarts
        // at the 31 and finds "31 oct 2025". The year's start is an offset within rest, so it is
        // added to from; a day and a word come before it, so from grows and the loop ends.
        int32_t from = 0;
        for (bool again = true; again;) {
            again = false;
            const UText16 rest = slice(text, from);
            for (const auto& m : pattern.matches(rest)) {
                if (rangeDay(m.text(rest, before), m.text(rest, year))) {
                    from += m.start(year);
                    again = true;
                    break;
                }
                // The match's offsets belong to rest, not to the full text, so the slice is passed
                // along for reading the groups.
                keep(m, rest);
            }
        }
    };
    std::vector<NameRecord> records;
    // A day glued to the word, or a year after an apostrophe, limits the lookup to English names.
    each(monthFirst, 4, 5, [&](const RegexMatch& m, const UText16& in) {
        records.push_back({m.text(in, 5), m.text(in, 1), m.text(in, 3),
                           m.text(in, 2).isEmpty() || apostrophe.contains(m.text(in, 4))});
    });
    each(dayFirst, 5, 7, [&](const RegexMatch& m, const UText16& in) {
        // Compact means that the day or the year touches the word, or that an apostrophe precedes
        // the year. "14mar24" is compact and "14 mar 2024" is not.
        const bool compact = m.text(in, 3).isEmpty() || m.text(in, 5).isEmpty() || m.took(6);
        // A label in front of a compact form marks a code, so "lot 14mar24" gives no date, whereas
        // "lot 14 mar 2024" is still read.
        if (m.took(1) && compact) return;
        records.push_back({m.text(in, 7), m.text(in, 4), m.text(in, 2), compact});
    });
    std::vector<std::array<int, 3>> out;
    for (const auto& record : records) {
        const auto year = printedNumber(record.year), day = printedNumber(record.day);
        // The patterns accept any word of three letters or more, and this lookup is what separates
        // months from the rest. "14mai24" is compact, and since "mai" is not in the English table
        // it gives no date.
        const auto& table = record.englishOnly ? englishMonths() : monthWords();
        const std::string word = utf8(record.word);
        std::optional<int> month;
        if (const auto found = table.find(word); found != table.end())
            month = found->second;
        else if (const auto more = nordicAndSlavicMonthWords().find(word);
                 !record.englishOnly && more != nordicAndSlavicMonthWords().end())
            month = more->second;
        if (!year || !day || !month) continue;
        // The year goes out as printed; printedDays adds the century to two-digit ones and checks
        // the ranges.
        out.push_back({*year, *month, *day});
    }
    return out;
}

std::set<std::string> printedDays(std::string_view page, Reading reading) {
    static const Regex yearFirst("\\b(\\d{4})[\\/.-](\\d{1,2})[\\/.-](\\d{1,2})(?!\\d)");
    static const Regex ideographic("(\\d{4})年\\s*(\\d{1,2})月\\s*(\\d{1,2})日");
    const UText16 text = u16(page);
    std::set<std::string> out;
    // The patterns run independently over the same page, and a day found by several of them is
    // held once.
    addNumericDates(text, out, reading);
    addYearFirstDates(yearFirst, text, out);
    for (const auto& [year, month, day] : monthNameDates(lowered(text)))
        if (month >= 1 && month <= 12 && day >= 1 && day <= 31)
            out.insert(dateText(year < 100 ? year + 2000 : year, month, day));
    addYearFirstDates(ideographic, text, out);
    return out;
}

} // namespace

// On a page with just "03/04/2024 €5" this gives 2024-03-04, the reading in page order gives
// 2024-04-03 because of the euro sign, and the reading either way gives both.
std::set<std::string> printed(std::string_view page) { return printedDays(page, Reading::lenient); }

std::set<std::string> printedInPageOrder(std::string_view page) { return printedDays(page, Reading::inPageOrder); }

std::set<std::string> printedEitherWay(std::string_view page) { return printedDays(page, Reading::bothWays); }

// False means that no numeric date and no cue shows an order. printedInPageOrder then reads open
// dates month first merely as its default.
bool settlesDayOrder(std::string_view page) {
    // Dollars, a sales tax or a state before its ZIP code: the country writes the month first.
    static const Regex monthFirstCue(R"(\$|\b(?i:usd|sales\s+tax)\b|\b[A-Z]{2}\s\d{5}(?:-\d{4})?\b)");
    const UText16 text = u16(page);
    const NumericDates found = numericDates(text);
    return found.dayFirst || found.monthFirst || writesDayFirst(text) || monthFirstCue.contains(text);
}

std::optional<CalendarDay> writtenCard(std::string_view text, const std::set<std::string>& printedDays) {
    constexpr const char* dayFirstSample = "13.01.1900";
    constexpr const char* dayFirstDay = "1900-01-13";
    // Both orders of a numeric day and month: a day-first date ahead of it makes the other one read.
    std::set<std::string> days = printed(text);
    // The sample in front makes numericDates see a day-first date, which opens the rest to both
    // orders. For "03/04/2024" the first call gives 2024-03-04 and this one adds 2024-04-03.
    std::set<std::string> dayFirst = printed(std::string(dayFirstSample) + " " + std::string(text));
    // The sample's own day must not become a candidate. If the text itself names that day, it is
    // still in days from the first call.
    dayFirst.erase(dayFirstDay);
    days.merge(dayFirst);
    std::optional<std::string> day;
    for (const std::string& candidate : days) {
        if (!printedDays.contains(candidate)) continue;
        // Two candidates on the page leave the order undecided, so nothing is returned rather than
        // the earlier one.
        if (day) return std::nullopt;
        day = candidate;
    }
    return day ? CalendarDay::fromIso(*day) : std::nullopt;
}

std::optional<int> bankMonth(std::string_view word) {
    // Text that folds to no word or to several looks up the empty string, which is not in the
    // table.
    const auto found = bankMonths().find(foldedMonthWord(word));
    if (found == bankMonths().end()) return std::nullopt;
    return found->second;
}

std::optional<CalendarDay> bankFile(std::string_view text, bool dayFirst) {
    const std::string whole = trimmedCell(text);
    if (whole.empty()) return std::nullopt;
    // Cuts off a time, as in "2024-03-14T10:30". A month's name can contain a T too, so the named
    // forms below are read from whole instead.
    const std::string head = whole.substr(0, whole.find_first_of(" T"));
    const std::vector<std::string> parts = pieces(head);
    // Three numeric parts settle the path: if numericDay refuses them, the cell has no day and the
    // named forms are not tried.
    if (parts.size() == 3 && allDigits(parts[0]) && allDigits(parts[1]) && allDigits(parts[2]))
        return numericDay(parts, dayFirst);
    // "20240314" is cut into 2024, 03 and 14. The four-digit first part makes numericDay take it
    // as year first, so dayFirst does not matter here.
    if (head.size() == 8 && allDigits(head))
        return numericDay({head.substr(0, 4), head.substr(4, 2), head.substr(6, 2)}, dayFirst);
    return namedMonthDay(whole);
}

bool bankFileDayFirst(const std::vector<std::string>& samples, bool fallback) {
    bool dotted = false;
    for (const std::string& sample : samples) {
        const std::string whole = trimmedCell(sample);
        const std::string head = whole.substr(0, whole.find(' '));
        const std::vector<std::string> parts = pieces(head);
        // Dates that begin with a four-digit year say nothing about the order of day and month, so
        // they are passed over.
        if (parts.size() != 3 || parts[0].size() > 2) continue;
        const auto first = integer(parts[0]), second = integer(parts[1]);
        if (!first || !second) continue;
        // The first sample with a number above 12 decides for the whole file. After "03/04/2024",
        // which is open, "03/14/2024" returns false.
        if (*first > 12) return true;
        if (*second > 12) return false;
        // Dots are only remembered, because a later sample can still settle the order by its
        // numbers.
        dotted = dotted || head.find('.') != std::string::npos;
    }
    return dotted || fallback;
}

std::optional<CalendarDay> typed(std::string_view text, DayOrder order) {
    static const Regex numeric(
        R"(^([0-9]{1,4})[\t\n\x0B\f\r ./,-]{1,3}([0-9]{1,4})[\t\n\x0B\f\r ./,-]{1,3}([0-9]{1,4})\.?$)");
    const UText16 whole = trimmed(u16(text));
    if (whole.isEmpty()) return std::nullopt;
    const auto match = numeric.first(whole);
    // Text that is not three separated numbers, such as "14 Mar 2024" or "20240314", takes the
    // bank file's path. Any order other than day first is passed on there as false.
    if (!match) return bankFile(utf8(whole), order == DayOrder::dayMonthYear);
    const std::array<std::string, 3> parts{utf8(match->text(whole, 1)), utf8(match->text(whole, 2)),
                                           utf8(match->text(whole, 3))};
    // A four-digit first number is the year whatever the locale's order.
    if (parts[0].size() == 4) order = DayOrder::yearMonthDay;
    // Indexes into the typed parts: the year is first or last, the month is first only in
    // monthDayYear, and the day takes the place left over. "3/4/2024" typed as monthDayYear is 4
    // March 2024.
    const std::string& year = parts[order == DayOrder::yearMonthDay ? 0 : 2];
    const std::string& month = parts[order == DayOrder::monthDayYear ? 0 : 1];
    const std::string& day = parts[order == DayOrder::dayMonthYear ? 0 : order == DayOrder::monthDayYear ? 1 : 2];
    // The pattern allows up to four digits in each place, so the lengths are checked once the
    // roles are known.
    if (year.size() != 2 && year.size() != 4) return std::nullopt;
    if (month.size() > 2 || day.size() > 2) return std::nullopt;
    const auto y = integer(year), m = integer(month), d = integer(day);
    if (!y || !m || !d) return std::nullopt;
    return dayOf(year.size() == 2 ? 2000 + *y : *y, *m, *d);
}

} // namespace qor::DayReading
