/*
 * Checks a report line by line and by the figure runs ProseCheck finds, and puts what it finds
 * into one note. checkNote gathers the findings on figures, dates, citations and file names, and
 * noteOf joins them on a single line that opens with checkNotePrefix. withCheckNote appends that
 * line to the text, and checkLine and reportNotes later find it again by the same prefix, so
 * writer and reader must agree on it. fixTotals recomputes totals from the amounts above them, and
 * isRecomputedTotal runs it again so that a computed total isn't reported as a figure without a
 * source.
 */
#include "search/ReportCheck.h"

#include "base/DayReading.h"
#include "base/HomeCurrency.h"
#include "base/Money.h"
#include "cards/ProseCheck.h"
#include "base/Regex.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace qor::ReportCheck {

// The result has at least one line: an empty text gives one empty line, and "a\n" gives "a" and an
// empty line. Keeping the empty last piece lets joinedLines restore the text exactly.
std::vector<std::string> textLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', start)) {
        lines.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    lines.push_back(text.substr(start));
    return lines;
}

namespace {

std::string joinedLines(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
    return text;
}

std::vector<std::string> nonEmptyLines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::string& line : textLines(text))
        if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

// A run may be read as more than one amount; the first reading stands for it throughout this code,
// so listed amounts, totals and duplicates are compared on the same basis. None when the run has
// no reading.
std::optional<std::int64_t> firstSpelling(const std::string& run) {
    const auto spellings = ProseCheck::spellings(u16(run));
    if (spellings.empty()) return std::nullopt;
    return spellings.front();
}

// The sum of the amounts listed above a total line; none when nothing is listed or the sum
// leaves 64 bits, and the model's own total then stands.
std::optional<std::int64_t> listedTotal(const std::vector<std::int64_t>& listed) {
    if (listed.empty()) return std::nullopt;
    return Money::ifFits([&] { return Money::sum(listed); });
}

// The word boundaries keep "subtotal" and "totals" from counting as total lines, while "Total" and
// "ALTOGETHER" do count.
bool isTotalLine(const std::string& line) {
    static const Regex totalWord("\\b(?:total|altogether|sum)\\b", UREGEX_CASE_INSENSITIVE);
    return totalWord.contains(line);
}

// An amount in minor units written like "1,234.56", with grouping when the model used it.
std::string amountText(std::int64_t cents, bool grouped) {
    std::string plain = HomeCurrency::plainAmountText(cents, "USD");
    if (!grouped) return plain;
    const bool negative = plain[0] == '-';
    const std::size_t start = negative ? 1 : 0, point = plain.find('.');
    // Commas go in from the right, so the positions still to come don't shift: "1234567.89" has
    // its point at 7, takes commas at 4 and then 1, and becomes "1,234,567.89". The index is
    // signed because it falls below zero for short amounts ("1.00" gives -2), and start keeps a
    // comma from following a minus sign.
    for (std::ptrdiff_t at = static_cast<std::ptrdiff_t>(point) - 3; at > static_cast<std::ptrdiff_t>(start); at -= 3)
        plain.insert(static_cast<std::size_t>(at), ",");
    return plain;
}

} // namespace

std::string spokenList(const std::vector<std::string>& items) {
    if (items.empty()) return "";
    std::string text = items.front();
    for (std::size_t i = 1; i < items.size(); ++i) text += (i + 1 == items.size() ? " or " : ", ") + items[i];
    return text;
}

std::set<std::int64_t> citedNumbers(std::string_view text) {
    static const Regex citation("\\[([0-9]+(?:,\\s*[0-9]+)*)\\]");
    std::set<std::int64_t> numbers;
    const UText16 t = u16(text);
    for (const RegexMatch& match : citation.matches(t)) {
        const std::string list = utf8(match.text(t, 1));
        std::size_t start = 0;
        while (start <= list.size()) {
            // Without a further comma the piece runs to the end of the list, and start then moves
            // past the size, which ends the loop. "1, 3" gives "1" and " 3"; the space must be
            // trimmed because from_chars accepts none. A number too large for 64 bits is skipped.
            const std::size_t comma = std::min(list.find(',', start), list.size());
            std::string piece = utf8(trimmed(u16(list.substr(start, comma - start))));
            std::int64_t value = 0;
            const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
            if (error == std::errc() && end == piece.data() + piece.size()) numbers.insert(value);
            start = comma + 1;
        }
    }
    return numbers;
}

// Walks down the lines with a running list of amounts. With 900.00 and 100.00 listed, "Total
// 950.00" becomes "Total 1,000.00". A line without a figure changes nothing, even if it says
// "total", so a heading such as "Total costs" doesn't end the list.
std::string fixTotals(const std::string& text) {
    std::vector<std::string> lines = textLines(text);
    std::vector<std::int64_t> listed;
    for (std::string& line : lines) {
        const std::vector<UText16> runs = ProseCheck::figureRuns(u16(line));
        if (runs.empty()) continue;
        if (!isTotalLine(line)) {
            // The last figure on a line counts as its amount: "Pens 4.50, now 9.00" adds 9.00.
            if (auto amount = firstSpelling(utf8(runs.back()))) listed.push_back(*amount);
            continue;
        }
        if (const std::optional<std::int64_t> total = listedTotal(listed)) {
            const std::string figure = utf8(runs.back());
            // Searching from the end hits the last figure even when the same digits stand earlier
            // on the line.
            const std::size_t at = line.rfind(figure);
            line.replace(at, figure.size(),
                         amountText(*total, figure.find(',') != std::string::npos || *total >= 100000));
        }
        // The list starts afresh after each total line that has a figure, whether or not it was
        // rewritten. A second total directly below the first therefore has nothing listed and
        // keeps its own number.
        listed.clear();
    }
    return joinedLines(lines);
}

// Tests the figure by blanking it and letting fixTotals fill it in again: if the same amount comes
// back, it follows from the lines above.
bool isRecomputedTotal(const std::string& figure, const std::string& text, const std::vector<std::string>&) {
    std::vector<std::string> lines = textLines(text);
    const auto line = std::find_if(lines.begin(), lines.end(),
                                   [&](const std::string& l) { return l.find(figure) != std::string::npos; });
    const auto own = firstSpelling(figure);
    if (line == lines.end() || !own) return false;
    const std::size_t index = static_cast<std::size_t>(line - lines.begin());
    // The placeholder is itself a figure, so fixTotals still sees an amount to replace on this
    // line. Were the original left in place, an unchanged line couldn't tell a correct total from
    // a line that fixTotals never touched.
    line->replace(line->rfind(figure), figure.size(), "0.00");
    const std::string zeroed = *line;
    const std::vector<std::string> repaired = textLines(fixTotals(joinedLines(lines)));
    if (index >= repaired.size() || repaired[index] == zeroed) return false;
    // The repair rewrites the line's last amount, where the figure stood: the same figure written
    // earlier on the line proves nothing.
    const std::vector<std::string> runs = ProseCheck::figureRuns(repaired[index]);
    return !runs.empty() && firstSpelling(runs.back()) == own;
}

std::vector<std::string> unsupportedFigures(const std::string& text, const std::vector<std::string>& sources) {
    std::string joined;
    // The line break keeps digits at the end of one source from running into those at the start of
    // the next.
    for (std::size_t i = 0; i < sources.size(); ++i) joined += (i ? "\n" : "") + sources[i];
    const std::vector<std::string> missing = ProseCheck::pageFigures(ProseCheck::figureRuns(text), {joined});
    std::set<std::int64_t> named;
    std::vector<std::string> figures;
    for (const std::string& run : missing) {
        const auto spelling = firstSpelling(run);
        // Repeats are recognised by amount, not by writing: if "1,200.00" and "1200.00" read as
        // the same amount, the first one written is reported and the second skipped.
        if (!spelling || !named.insert(*spelling).second) continue;
        if (isRecomputedTotal(run, text, sources)) continue;
        figures.push_back(run);
    }
    return figures;
}

std::vector<std::string> unsupportedDates(const std::string& text, const std::vector<std::string>& sources) {
    std::string joined;
    for (std::size_t i = 0; i < sources.size(); ++i) joined += (i ? "\n" : "") + sources[i];
    const std::set<std::string> printed = DayReading::printed(joined);
    std::vector<std::string> dates;
    for (const std::string& date : DayReading::printed(text))
        if (!printed.count(date)) dates.push_back(date);
    return dates;
}

// Citations count from 1: with three sources, 0 and 4 are invalid and 1 to 3 pass. With no sources
// every cited number is invalid. The result is in ascending order, as it comes from a set.
std::vector<std::int64_t> invalidCitations(const std::string& text, const std::vector<std::string>& sources) {
    std::vector<std::int64_t> bad;
    for (std::int64_t number : citedNumbers(text))
        if (number < 1 || number > static_cast<std::int64_t>(sources.size())) bad.push_back(number);
    return bad;
}

std::vector<std::string> unknownFileNames(const std::string& text, const std::vector<std::string>& documentNames) {
    static const Regex fileName("(?<![\\p{L}\\p{N}_.\\-])[\\p{L}\\p{N}_][\\p{L}\\p{N}_.\\-]*\\.(?:pdf|png|jpe?g|heic|"
                                "heif|tiff?|gif|webp|bmp|txt|rtf|docx?|xlsx?|csv|eml)(?![\\p{L}\\p{N}_])",
                                UREGEX_CASE_INSENSITIVE);
    std::vector<std::string> known;
    for (const std::string& name : documentNames) known.push_back(lowered(name));
    const auto names = [&](const std::string& written) {
        return std::ranges::any_of(known, [&](const std::string& name) {
            // Both sides are lowercased first. For a document "Water Bill March.pdf" the text
            // yields "March.pdf", which matches because a space stands before it; "ch.pdf"
            // doesn't. The equal-size test must come first, since the index of the character
            // before would otherwise wrap below zero.
            if (!name.ends_with(written)) return false;
            return name.size() == written.size() || name[name.size() - written.size() - 1] == ' ';
        });
    };
    std::vector<std::string> unknown;
    const UText16 t = u16(text);
    for (const RegexMatch& match : fileName.matches(t)) {
        std::string written = utf8(match.text(t));
        if (names(lowered(written)) || std::ranges::find(unknown, written) != unknown.end()) continue;
        unknown.push_back(std::move(written));
    }
    return unknown;
}

namespace {

// The findings as sentences after the note's prefix, each after the first starting in capitals.
std::optional<std::string> noteOf(const std::vector<std::string>& findings) {
    if (findings.empty()) return std::nullopt;
    std::string note = checkNotePrefix;
    for (std::size_t i = 0; i < findings.size(); ++i) {
        std::string sentence = findings[i];
        // The first finding follows the prefix's colon and stays in lower case. Findings must not
        // be empty, as their first character is written to.
        if (i) sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
        note += " " + sentence + ".";
    }
    return note;
}

std::optional<std::string> namedNothing(const std::string& text, const std::vector<std::string>& documentNames) {
    const std::vector<std::string> unknown = unknownFileNames(text, documentNames);
    if (unknown.empty()) return std::nullopt;
    return "no document is named " + spokenList(unknown);
}

} // namespace

// Findings are built without a capital or full stop, which noteOf adds. One unsupported figure and
// a citation [4] with three sources give "Check against the documents: no source prints 12.00.
// There's no source [4]; there are 3."
std::optional<std::string> checkNote(const std::string& text, const std::vector<std::string>& sources,
                                     const std::vector<std::string>& documentNames) {
    std::vector<std::string> missing = unsupportedFigures(text, sources);
    for (std::string& date : unsupportedDates(text, sources)) missing.push_back(std::move(date));
    std::vector<std::string> bad;
    for (std::int64_t number : invalidCitations(text, sources)) bad.push_back("[" + std::to_string(number) + "]");
    std::vector<std::string> findings;
    if (!missing.empty()) findings.push_back("no source prints " + spokenList(missing));
    if (!bad.empty())
        findings.push_back("there's no source " + spokenList(bad) + "; there are " + std::to_string(sources.size()));
    if (auto names = namedNothing(text, documentNames)) findings.push_back(std::move(*names));
    return noteOf(findings);
}

std::optional<std::string> nameNote(const std::string& text, const std::vector<std::string>& documentNames) {
    const auto names = namedNothing(text, documentNames);
    return names ? noteOf({*names}) : std::nullopt;
}

std::string withCheckNote(const std::string& text, const std::vector<std::string>& sources,
                          const std::vector<std::string>& documentNames) {
    const auto note = checkNote(text, sources, documentNames);
    // The blank line puts the note on a line of its own, where checkLine can find the prefix at
    // the line's start.
    return note ? text + "\n\n" + *note : text;
}

bool endsWithLengthNote(const std::string& text) {
    const std::vector<std::string> lines = nonEmptyLines(text);
    // The opening words suffice, so a note with a different ending is still recognised;
    // reportNotes shows the current wording of lengthNote in its place.
    return !lines.empty() && lines.back().rfind("This stopped early", 0) == 0;
}

std::optional<std::string> checkLine(const std::string& text) {
    const std::vector<std::string> lines = nonEmptyLines(text);
    // Searches upwards, so the latest check line wins and is found even when a length or repeat
    // note follows it.
    for (auto line = lines.rbegin(); line != lines.rend(); ++line)
        if (line->rfind(checkNotePrefix, 0) == 0) return *line;
    return std::nullopt;
}

std::optional<std::string> reportNotes(const std::string& text) {
    std::vector<std::string> notes;
    if (endsWithLengthNote(text)) notes.push_back(lengthNote);
    if (const std::vector<std::string> lines = nonEmptyLines(text); !lines.empty() && lines.back() == repeatNote)
        notes.push_back(repeatNote);
    if (auto line = checkLine(text)) notes.push_back(*line);
    if (notes.empty()) return std::nullopt;
    // There are at most two notes: the length and repeat notes both need to be the last non-empty
    // line and begin differently, so one excludes the other, and the check line may join either.
    return notes.size() == 1 ? notes[0] : notes[0] + " " + notes[1];
}

} // namespace qor::ReportCheck
