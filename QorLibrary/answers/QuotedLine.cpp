#include "answers/QuotedLine.h"

#include "answers/AnswerField.h"
#include "answers/AnswerText.h"
#include "answers/PrintedTotal.h"
#include "base/DayReading.h"
#include "base/ModelText.h"
#include "base/Regex.h"
#include "cards/ProseCheck.h"
#include "search/QuestionRouter.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <ranges>
#include <set>

namespace qor::QuotedLine {

namespace {

// Words that ask when, ask a rate, name the account or page a document is, or only join a
// question's words ("sein", "werden", "être"), in the languages of the library: they name no thing
// a line prints beside its figure.
bool asksOrPoints(const std::string& word) {
    static const std::set<std::string> words{
        "when",        "wann",        "quand", "date",     "datum",    "jour",    "percent",   "percentage", "prozent",
        "prozentsatz", "pourcentage", "taux",  "zinssatz", "rate",     "account", "konto",     "compte",     "bank",
        "banque",      "page",        "seite", "document", "dokument", "been",    "being",     "does",       "sein",
        "werden",      "wird",        "wurde", "wurden",   "haben",    "hatte",   "être",      "avoir",      "sont",
        "était",       "sera",        "fait",  "number",   "numéro",   "nummer",  "reference", "référence"};
    return words.contains(word);
}

bool printsFigure(const std::string& text, AnswerField::Field field, bool rate) {
    static const Regex percent("\\d\\s?%|\\b(?:percent|prozent|pour\\s?cent)\\b", UREGEX_CASE_INSENSITIVE);
    static const Regex marked("\\d\\s?(?:€|£|\\$|EUR|GBP|USD|CHF)\\b|(?:€|£|\\$)\\s?\\d");
    static const Regex digit("\\d");
    // A count written as a word ("dans un délai de trois ans"); one, which is also an article, is not.
    static const Regex countWord(
        "\\b(?:two|three|four|five|six|seven|eight|nine|ten|eleven|twelve|twenty|thirty|hundred|zwei|drei|vier|"
        "f[üu]nf|sechs|sieben|acht|neun|zehn|elf|zw[öo]lf|zwanzig|drei[ßs]ig|hundert|deux|trois|quatre|cinq|sept|"
        "huit|neuf|dix|onze|douze|vingt|trente|cent)\\b",
        UREGEX_CASE_INSENSITIVE);
    if (rate) return percent.contains(text);
    switch (field) {
    case AnswerField::Field::amount:
        return !AnswerField::printedAmounts(text).empty() || marked.contains(text);
    case AnswerField::Field::date:
        return !DayReading::printed(text).empty();
    case AnswerField::Field::any:
        return digit.contains(text) || countWord.contains(text);
    case AnswerField::Field::identifier:
        // A number of four digits or more, as an account, a customer or an employee is numbered.
        return std::ranges::any_of(ProseCheck::numberRuns(text), [](const std::string& run) {
            return std::ranges::count_if(run, [](unsigned char c) { return std::isdigit(c); }) >= 4;
        });
    }
    return false;
}

constexpr std::int32_t longestQuote = 300;

struct Unit {
    std::string text;
    std::set<std::size_t> named; // of the question's words
    double weight = 0;
};

} // namespace

std::optional<Quoted> find(const std::string& question, const std::vector<Citation>& excerpts,
                           const std::vector<std::string>& namingWords) {
    const AnswerField::Field field = AnswerField::asked(question).field;
    const bool rate = AnswerField::asksRate(question);
    std::vector<std::string> naming;
    for (const std::string& name : namingWords)
        for (std::string& word : PrintedTotal::wordsOf(name)) naming.push_back(std::move(word));
    // The words the question names things by, but those of the excerpt's first line: a passage
    // starts with its sender's or its page's heading, which names the document.
    const auto askedOf = [&](const std::string& heading) {
        std::vector<std::string> own = naming;
        for (std::string& word : PrintedTotal::wordsOf(heading)) own.push_back(std::move(word));
        std::vector<std::string> asked;
        for (std::string word : PrintedTotal::wordsOf(question)) {
            // "Internetrechnung" names the bill by what it is for, which its line prints: "Internet".
            const std::optional<std::string> thing = PrintedTotal::thingOfKind(word);
            if (thing)
                word = *thing;
            else if (u16(word).countChar32() < 4 || PrintedTotal::askingWord(word) || asksOrPoints(word) ||
                     QuestionRouter::nameNoiseWords().contains(word))
                continue;
            if (std::ranges::any_of(own, [&](const std::string& name) { return PrintedTotal::sameWord(word, name); }) ||
                std::ranges::find(asked, word) != asked.end())
                continue;
            asked.push_back(word);
        }
        return asked;
    };

    std::optional<Quoted> best;
    std::size_t bestNamed = 0;
    for (std::size_t e = 0; e < excerpts.size(); ++e) {
        std::vector<std::string> lines;
        for (const std::string& raw : AnswerText::lines(excerpts[e].text)) {
            std::string line = PrintedTotal::lineText(raw);
            if (!line.empty() && !raw.starts_with("#") && line != "The document text is:")
                lines.push_back(std::move(line));
        }
        if (lines.empty()) continue;
        const std::vector<std::string> asked = askedOf(lines.front());
        if (asked.empty()) continue;
        std::vector<std::set<std::size_t>> named;
        for (const std::string& line : lines) {
            std::set<std::size_t> found;
            for (const std::string& printed : PrintedTotal::wordsOf(line))
                for (std::size_t w = 0; w < asked.size(); ++w)
                    if (PrintedTotal::namedBy(asked[w], printed)) found.insert(w);
            named.push_back(std::move(found));
        }
        // A word many lines print tells them apart less than one that a single line prints.
        std::map<std::size_t, int> lineCounts;
        for (const auto& found : named)
            for (const std::size_t w : found) ++lineCounts[w];
        std::vector<Unit> units;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (named[i].size() * 2 <= asked.size()) continue;
            Unit unit{lines[i], named[i]};
            if (!printsFigure(unit.text, field, rate)) {
                if (i + 1 == lines.size() || !printsFigure(lines[i + 1], field, rate)) continue;
                unit.text += " " + lines[i + 1];
            }
            // A paragraph of a text layer is no line to quote as the answer.
            if (u16(unit.text).countChar32() > longestQuote) continue;
            for (const std::size_t w : unit.named) unit.weight += 1.0 / lineCounts[w];
            units.push_back(std::move(unit));
        }
        if (units.empty()) continue;
        std::ranges::sort(units, [](const Unit& a, const Unit& b) { return a.weight > b.weight; });
        if (units.size() > 1 && units[0].weight - units[1].weight < 1e-9 && units[1].text != units[0].text)
            return std::nullopt;
        if (units.front().named.size() > bestNamed) {
            bestNamed = units.front().named.size();
            best = Quoted{e, units.front().text};
        }
    }
    return best;
}

} // namespace qor::QuotedLine
