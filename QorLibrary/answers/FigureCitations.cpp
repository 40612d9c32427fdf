// Figures of an answer that cites nothing, cited where exactly one excerpt prints them.

#include "answers/FigureCitations.h"

#include "answers/AnswerField.h"
#include "answers/AnswerText.h"
#include "answers/PrintedTotal.h"
#include "base/DayReading.h"
#include "base/ModelText.h"
#include "base/Regex.h"
#include "base/SearchTerms.h"
#include "cards/ProseCheck.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>
#include <string_view>

namespace qor::FigureCitations {

namespace {

// The excerpts that name what the question names ("Oakline Plumbing"), all when none does: a
// figure another business's bill prints is no answer about this one.
std::vector<Citation> namingExcerpts(const std::vector<Citation>& excerpts, const std::string& question) {
    std::vector<Citation> naming;
    for (const Citation& excerpt : excerpts) {
        const std::string text = lowered(excerpt.name + "\n" + excerpt.section + "\n" + excerpt.text);
        for (const std::string& name : AnswerText::names(question))
            if (text.find(lowered(name)) != std::string::npos) {
                naming.push_back(excerpt);
                break;
            }
    }
    return naming.empty() ? excerpts : naming;
}

// Where a figure's sentence ends: before its closing punctuation, or at the end of its line.
std::size_t sentenceEnd(const std::string& text, std::size_t from) {
    std::size_t at = from;
    while (at < text.size() && text[at] != '\n') {
        const bool closes = text[at] == '.' || text[at] == '!' || text[at] == '?';
        if (closes && (at + 1 == text.size() || std::isspace(static_cast<unsigned char>(text[at + 1])))) return at;
        ++at;
    }
    while (at > from && std::isspace(static_cast<unsigned char>(text[at - 1]))) --at;
    return at;
}

// The figure that ends with the run at `at`, with the groups of thousands a space parts from it
// before: "2 480,00" of "480,00", as French pages print it.
std::string wholeFigure(const std::string& answer, std::size_t at, std::size_t size) {
    const auto digit = [&](std::size_t i) { return std::isdigit(static_cast<unsigned char>(answer[i])) != 0; };
    std::size_t start = at;
    for (;;) {
        std::size_t gap = 0;
        for (const std::string_view space : {" ", "\u00A0", "\u202F"})
            if (start >= space.size() && answer.compare(start - space.size(), space.size(), space) == 0)
                gap = space.size();
        if (gap == 0) break;
        const std::size_t end = start - gap;
        std::size_t from = end;
        while (from > 0 && end - from < 3 && digit(from - 1)) --from;
        if (from == end || (from > 0 && digit(from - 1))) break;
        start = from;
    }
    return answer.substr(start, at + size - start);
}

// Whether the line prints one of the words, declined or not.
bool saysAny(const std::string& line, const std::vector<std::string>& words) {
    return std::ranges::any_of(PrintedTotal::wordsOf(line), [&](const std::string& printed) {
        return std::ranges::any_of(words,
                                   [&](const std::string& word) { return PrintedTotal::sameWord(word, printed); });
    });
}

// The one excerpt that prints the name the answer is and nothing else ("Mrs. Eleanor Brooks",
// "Willow Park Primary School"): two words or more, on one line with no figure, each word of three
// letters or more capitalised, printed as a run of those words. One word alone may be any word.
std::optional<std::int64_t> nameExcerpt(const std::string& answer, const std::vector<Citation>& excerpts) {
    static constexpr std::size_t mostWords = 6;
    const std::string line(AnswerText::trimmed(answer));
    if (line.find('\n') != std::string::npos ||
        std::ranges::any_of(line, [](unsigned char c) { return std::isdigit(c); }))
        return std::nullopt;
    const std::vector<UText16> runs = letterRuns(u16(line));
    if (runs.size() < 2 || runs.size() > mostWords || std::ranges::any_of(runs, [](const UText16& run) {
            return run.countChar32() >= 3 && !u_isupper(run.char32At(0));
        }))
        return std::nullopt;
    const auto spaced = [](const std::string& text) {
        std::string joined = " ";
        for (const std::string& word : foldedWords(text)) joined += word + " ";
        return joined;
    };
    const std::string name = spaced(line);
    std::optional<std::int64_t> printing;
    for (const Citation& excerpt : excerpts) {
        if (spaced(excerpt.text).find(name) == std::string::npos) continue;
        if (printing) return std::nullopt;
        printing = excerpt.number;
    }
    return printing;
}

} // namespace

std::string cite(const std::string& answer, const std::vector<Citation>& excerpts, const std::string& question) {
    if (excerpts.empty() || answer.starts_with(AnswerText::notFromDocuments)) return answer;
    const std::vector<std::string> asked = ProseCheck::numberRuns(question);
    const std::vector<Citation> eligible = namingExcerpts(excerpts, question);
    std::vector<std::string> said;
    for (std::string& word : PrintedTotal::wordsOf(question))
        if (!PrintedTotal::namesNothing(word)) said.push_back(std::move(word));
    std::map<std::size_t, std::vector<std::int64_t>> marks;
    std::size_t cursor = 0;
    for (const std::string& run : ProseCheck::numberRuns(answer)) {
        const std::size_t at = answer.find(run, cursor);
        if (at == std::string::npos) continue;
        cursor = at + run.size();
        if (std::ranges::find(asked, run) != asked.end()) continue;
        // A money figure as an amount the excerpt prints, in any of its spellings (18.6 GB is no
        // $18.60); a count or a reading with its unit ("412 kWh") as the same run of digits.
        const bool money = ProseCheck::isFigure(u16(run));
        // An amount as German and French pages print it, in whatever way either side writes it:
        // "1761,20" for "1.761,20", "2480,00" for "2 480,00".
        const std::set<std::int64_t> amounts = AnswerField::printedAmounts(wholeFigure(answer, at, run.size()));
        const auto prints = [&](const std::string& text) {
            if (!amounts.empty() && std::ranges::any_of(AnswerField::printedAmounts(text),
                                                        [&](std::int64_t cents) { return amounts.contains(cents); }))
                return true;
            if (money) return ProseCheck::pageFigures({run}, ProseCheck::figureRuns(text)).empty();
            const std::vector<std::string> runs = ProseCheck::numberRuns(text);
            return std::ranges::find(runs, run) != runs.end();
        };
        std::vector<std::int64_t> printing;
        for (const Citation& excerpt : eligible)
            if (prints(excerpt.text)) printing.push_back(excerpt.number);
        // An amount printed twice, as a payslip's net pay stands on the bank statement too, is the
        // one whose line of it says a word of the question; a year every page prints is no amount.
        if (printing.size() > 1 && (money || !amounts.empty())) {
            std::vector<std::int64_t> saying;
            for (const Citation& excerpt : eligible)
                if (std::ranges::find(printing, excerpt.number) != printing.end() &&
                    std::ranges::any_of(AnswerText::lines(excerpt.text),
                                        [&](const std::string& line) { return prints(line) && saysAny(line, said); }))
                    saying.push_back(excerpt.number);
            printing = std::move(saying);
        }
        if (printing.size() != 1) continue;
        std::vector<std::int64_t>& numbers = marks[sentenceEnd(answer, cursor)];
        if (std::ranges::find(numbers, printing[0]) == numbers.end()) numbers.push_back(printing[0]);
    }
    // A day however the answer writes it ("14 october 2025"): its year alone is printed everywhere.
    const std::set<std::string> askedDays = DayReading::printed(question);
    std::map<std::int64_t, std::set<std::string>> daysOf;
    for (const Citation& excerpt : eligible) daysOf[excerpt.number] = DayReading::printed(excerpt.text);
    for (std::size_t start = 0; start < answer.size();) {
        const std::size_t end = sentenceEnd(answer, start);
        for (const std::string& day : DayReading::printed(answer.substr(start, end - start))) {
            if (askedDays.contains(day)) continue;
            std::vector<std::int64_t> printing;
            for (const auto& [number, days] : daysOf)
                if (days.contains(day)) printing.push_back(number);
            if (printing.size() != 1) continue;
            std::vector<std::int64_t>& numbers = marks[end];
            if (std::ranges::find(numbers, printing[0]) == numbers.end()) numbers.push_back(printing[0]);
        }
        start = end + 1;
    }
    if (marks.empty())
        if (const std::optional<std::int64_t> named = nameExcerpt(answer, eligible))
            marks[sentenceEnd(answer, 0)].push_back(*named);
    std::string cited = answer;
    for (auto mark = marks.rbegin(); mark != marks.rend(); ++mark) {
        std::string brackets = " ";
        for (const std::int64_t number : mark->second) brackets += "[" + std::to_string(number) + "]";
        cited.insert(mark->first, brackets);
    }
    return cited;
}

} // namespace qor::FigureCitations
