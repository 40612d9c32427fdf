/*
 * Cuts text into number runs, picks out those written as money, and holds prose against a
 * document's pages with them. The work rests on numberRuns(): figureRuns() filters its result,
 * pageFigures() reads its runs as amounts, and check() compares them by key and sorts the
 * mismatches into a Report. Text is walked in UTF-16 by code point, and the UTF-8 overloads
 * convert on the way in and out. A separate test tells whether a text holds words beyond a date.
 */
#include "cards/ProseCheck.h"

#include "base/DayReading.h"
#include "base/HomeCurrency.h"
#include "base/Money.h"

#include <unicode/uchar.h>

#include <algorithm>

namespace qor::ProseCheck {

namespace {

bool isSeparator(UChar32 c) { return c == ',' || c == '.' || c == '/' || c == '-' || c == ':'; }

void keepRun(const UText16& run, std::vector<UText16>& out) {
    int32_t start = 0, end = run.length();
    while (start < end && isSeparator(run.charAt(start))) ++start;
    while (end > start && isSeparator(run.charAt(end - 1))) --end;
    UText16 kept = slice(run, start, end);
    // Numbers are counted, not characters, so "12.5" stays with three while "1-2" and "10" go.
    int numbers = 0;
    for (int32_t i = 0; i < kept.length(); i = kept.moveIndex32(i, 1))
        if (isNumberChar(kept.char32At(i))) ++numbers;
    if (numbers >= 3) out.push_back(kept);
}

bool onlyNumbers(const UText16& text, bool commas) {
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
        UChar32 c = text.char32At(i);
        if (!isNumberChar(c) && !(commas && c == ',')) return false;
    }
    return true;
}

template <class Out, class In>
std::vector<Out> converted(const std::vector<In>& in) {
    std::vector<Out> out;
    for (const auto& run : in) out.push_back(utf8(run));
    return out;
}

} // namespace

std::vector<UText16> numberRuns(const UText16& text) {
    std::vector<UText16> out;
    UText16 run;
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
        UChar32 c = text.char32At(i);
        // A separator can continue a run but not open one, so ".50" yields "50", which keepRun()
        // then drops as too short. In "12.50, paid" the comma enters the run and is trimmed off
        // again, leaving "12.50".
        if (isNumberChar(c) || (!run.isEmpty() && isSeparator(c))) {
            run.append(c);
            continue;
        }
        if (!run.isEmpty()) keepRun(run, out);
        run.remove();
    }
    // The loop hands a run over only at the character after it, so one that reaches the end of the
    // text is still waiting here.
    if (!run.isEmpty()) keepRun(run, out);
    return out;
}

bool isFigure(const UText16& run) {
    std::vector<UText16> pieces;
    int32_t at = 0;
    while (at <= run.length()) {
        int32_t dot = run.indexOf(u'.', at);
        if (dot < 0) dot = run.length();
        if (dot > at) pieces.push_back(slice(run, at, dot));
        at = dot + 1;
    }
    // "1,234.56" splits into "1,234" and "56" and passes. "12.5" fails on its one decimal,
    // "1.234.56" on its three pieces and "12,50" on having a single piece.
    if (pieces.size() != 2 || charCount(pieces[1]) != 2) return false;
    return onlyNumbers(pieces[1], false) && onlyNumbers(pieces[0], true);
}

std::vector<UText16> figureRuns(const UText16& text) {
    std::vector<UText16> out;
    for (const auto& run : numberRuns(text))
        if (isFigure(run)) out.push_back(run);
    return out;
}

std::vector<std::string> numberRuns(std::string_view text) { return converted<std::string>(numberRuns(u16(text))); }
std::vector<std::string> figureRuns(std::string_view text) { return converted<std::string>(figureRuns(u16(text))); }

namespace {

// Page and prose runs are compared in this form: commas go and a whole amount loses its ".00", so
// "2,400.00" matches "2400".
std::string key(const UText16& run) {
    std::string out = utf8(run);
    out.erase(std::remove(out.begin(), out.end(), ','), out.end());
    if (out.size() >= 3 && out.compare(out.size() - 3, 3, ".00") == 0) out.resize(out.size() - 3);
    return out;
}

std::string joined(const std::vector<std::string>& texts, const char* separator) {
    std::string out;
    for (std::size_t i = 0; i < texts.size(); ++i) out += (i ? separator : "") + texts[i];
    return out;
}

void addOnce(std::vector<std::string>& list, std::string text) {
    if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(std::move(text));
}

UText16 numericPart(const UText16& text) {
    UText16 out;
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1))
        if (isNumberChar(text.char32At(i))) out.append(text.char32At(i));
    return out;
}

} // namespace

std::vector<std::int64_t> spellings(const UText16& run) {
    static const Regex decimalComma("\\d+,\\d{1,2}");
    const std::int64_t scale = HomeCurrency::minorUnitsPerUnit();
    std::vector<std::int64_t> out;
    const std::string written = utf8(run);
    std::string plain = written;
    plain.erase(std::remove(plain.begin(), plain.end(), ','), plain.end());
    if (const auto amount = Money::parse(plain, scale)) out.push_back(*amount);
    if (decimalComma.wholeMatch(run))
        if (const auto amount = Money::parse(written, scale, {',', std::nullopt, true})) out.push_back(*amount);
    return out;
}

std::vector<std::string> pageFigures(const std::vector<std::string>& candidates,
                                     const std::vector<std::string>& pages) {
    // Holding every reading of each page number lets "12.50" match a page's "12,50": where a unit
    // has 100 minor units, 1250 is among the readings of both.
    std::set<std::int64_t> pool;
    for (const auto& run : numberRuns(u16(joined(pages, "\n"))))
        for (const auto amount : spellings(run)) pool.insert(amount);
    std::vector<std::string> out;
    for (const auto& candidate : candidates) {
        const UText16 text = u16(candidate);
        if (figureRuns(text).empty()) continue;
        const auto readings = spellings(text);
        const bool printed = std::any_of(readings.begin(), readings.end(), [&](auto a) { return pool.count(a) > 0; });
        if (!printed) out.push_back(candidate);
    }
    return out;
}

bool saysMoreThanADay(const UText16& text) {
    const auto& months = DayReading::monthWords();
    // The body moves i itself, past one non-letter or past a whole word.
    for (int32_t i = 0; i < text.length();) {
        if (!u_isalpha(text.char32At(i))) {
            i = text.moveIndex32(i, 1);
            continue;
        }
        const int32_t from = i;
        int32_t letters = 0;
        for (; i < text.length() && u_isalpha(text.char32At(i)); i = text.moveIndex32(i, 1)) ++letters;
        if (letters < 3) continue;
        UText16 word = slice(text, from, i);
        // The lookup needs lower case, so "March" is sought as "march". The first word that is no
        // month settles the answer.
        if (!months.contains(utf8(word.toLower()))) return true;
    }
    return false;
}

bool isDigitTail(const UText16& run, const std::set<std::string>& pageKeys) {
    if (run.countChar32() < 4 || numericPart(run) != run) return false;
    return std::any_of(pageKeys.begin(), pageKeys.end(), [&](const std::string& pageKey) {
        const UText16 digits = numericPart(u16(pageKey));
        return digits.length() >= run.length() && digits.endsWith(run);
    });
}

Report check(std::string_view prose, const std::vector<std::string>& pages) {
    const std::string pageText = joined(pages, "\n");
    const UText16 page = u16(pageText);
    std::set<std::string> pageKeys;
    for (const auto& run : numberRuns(page)) pageKeys.insert(key(run));
    // The printed days are added to a copy, so that the pageKeys given to isDigitTail() hold page
    // numbers alone and the digits of a day reading cannot vouch for a tail.
    std::set<std::string> known = pageKeys;
    known.merge(DayReading::printed(pageText));

    Report report;
    std::set<std::string> proseKeys;
    for (const auto& run : numberRuns(u16(prose))) {
        proseKeys.insert(key(run));
        if (known.count(key(run)) || isDigitTail(run, pageKeys)) continue;
        addOnce(report.invented, utf8(run));
    }
    // Figures are compared by key but listed as printed: a page's "1,250.00" counts as mentioned
    // when the prose says "1250".
    for (const auto& figure : figureRuns(page))
        if (!proseKeys.count(key(figure))) addOnce(report.dropped, utf8(figure));
    return report;
}

std::string Report::correction() const {
    std::vector<std::string> lines;
    if (!invented.empty())
        lines.push_back("These numbers are NOT in the document; remove or correct them: " + joined(invented, ", "));
    if (!dropped.empty())
        lines.push_back("These amounts from the document are missing; include each one: " + joined(dropped, ", "));
    return joined(lines, "\n");
}

} // namespace qor::ProseCheck
