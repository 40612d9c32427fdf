#include "answers/CitationFind.h"

#include "answers/AnswerText.h"
#include "base/ModelText.h"
#include "base/Regex.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace qor::CitationFind {

namespace {

constexpr std::size_t shortest = 6;

// Lower-cased, with every run of blanks and line breaks one space.
std::string folded(std::string_view text) {
    std::string out;
    for (const UText16& word : runsOf(lowered(u16(text)), [](UChar32 c) { return !isWhite(c); }))
        out += (out.empty() ? "" : " ") + utf8(word);
    return out;
}

// A line's words without the Markdown marks around them (a table's bars, bold, a heading's hashes).
std::vector<std::string> words(const std::string& line) {
    constexpr std::string_view marks = "*_`|#";
    std::vector<std::string> found;
    for (const UText16& run : runsOf(u16(line), [](UChar32 c) { return !isWhite(c); })) {
        std::string word = utf8(run);
        const std::size_t start = word.find_first_not_of(marks);
        if (start == std::string::npos) continue;
        found.push_back(word.substr(start, word.find_last_not_of(marks) + 1 - start));
    }
    return found;
}

// Long enough to find this passage rather than a common word: two words or a figure, six
// characters at least.
bool telling(const std::string& run) {
    const bool figure = std::ranges::any_of(run, [](char c) { return c >= '0' && c <= '9'; });
    return characterCount(run) >= shortest && (figure || run.find(' ') != std::string::npos);
}

// The page's text folded, with a mark no run holds where a wide gap sets columns apart: the page
// service may give a table's columns one after another, so that only what one cell prints is
// sure to stand together in what the find bar searches.
std::string foldedCells(const std::string& page) {
    static const Regex gap("\\t|[ \\x{A0}]{2,}");
    std::string cells;
    for (const std::string& line : AnswerText::lines(page)) {
        const UText16 wide = u16(line);
        int32_t start = 0;
        const auto cell = [&](int32_t end) {
            const std::string text = folded(utf8(slice(wide, start, end)));
            if (!text.empty()) cells += (cells.empty() ? "" : " ") + text;
        };
        for (const RegexMatch& match : gap.matches(wide)) {
            cell(match.start());
            cells += "\x1F";
            start = match.end();
        }
        cell(wide.length());
    }
    return cells;
}

} // namespace

std::optional<std::string> onPage(const std::optional<std::string>& preferred, const std::string& passage,
                                  const std::string& page) {
    const std::string printed = foldedCells(page);
    if (folded(page).empty()) return std::nullopt;
    if (preferred) {
        const std::string wanted = folded(*preferred);
        if (!wanted.empty() && printed.find(wanted) != std::string::npos) return preferred;
    }
    std::string best;
    for (const std::string& line : AnswerText::lines(passage)) {
        const std::vector<std::string> list = words(line);
        for (std::size_t from = 0; from < list.size(); ++from) {
            // A run the page does not print grows into none it does: each start is extended only so far.
            std::string run;
            for (std::size_t to = from; to < list.size(); ++to) {
                const std::string longer = run.empty() ? list[to] : run + " " + list[to];
                if (characterCount(longer) > longest || printed.find(folded(longer)) == std::string::npos) break;
                run = longer;
            }
            if (characterCount(run) > characterCount(best) && telling(run)) best = run;
        }
    }
    if (best.empty()) return std::nullopt;
    return best;
}

} // namespace qor::CitationFind
