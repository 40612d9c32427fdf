#include "answers/AnswerField.h"

#include "base/DayReading.h"
#include "base/HomeCurrency.h"
#include "base/ModelText.h"
#include "base/Regex.h"
#include "base/SearchTerms.h"
#include "cards/ProseCheck.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <set>

#include <unicode/uchar.h>

namespace qor::AnswerField {

namespace {

// A number the question names by what it numbers: "my passport number", "the policy no."
const Regex& identifierPattern() {
    static const Regex pattern(
        "\\b(?:my|the|our|your)\\s+((?:\\p{L}+\\s+){0,2}?\\p{L}+)\\s+(?:number|no|id|reference|code)\\b",
        UREGEX_CASE_INSENSITIVE);
    return pattern;
}

// In English, German and French: "when", "which day", "wann", "bis wann", "quand", "la date".
bool asksDate(const std::string& question) {
    static const Regex when("^\\W*(?:when|wann|quand)\\b|\\b(?:what|which)\\s+(?:date|day)\\b|\\bbis\\s+wann\\b|"
                            "\\b(?:welche[mns]?|das)\\s+(?:datum|tag)\\b|\\bde\\s+quand\\b|\\b(?:la|quelle)\\s+date\\b",
                            UREGEX_CASE_INSENSITIVE);
    return when.contains(question);
}

// "How much did I spend", "what did the plumber charge"; not "how much data" nor "how many".
bool asksAmount(const std::string& question) {
    static const Regex many("\\bhow many\\b", UREGEX_CASE_INSENSITIVE);
    static const Regex money("\\bhow much\\s+(?:did|do|does|is|was|were|will|would|have|has|had|am|are|money|i|it|my|"
                             "the|in|on|for|to)\\b|\\bhow much\\s*\\?*\\s*$|\\b(?:costs?|price|paid|pay|pays|spend|"
                             "spent|owe|owed|owing|charged?|charges|fees?|premium|balance)\\b",
                             UREGEX_CASE_INSENSITIVE);
    return !many.contains(question) && money.contains(question);
}

std::string joined(const std::vector<std::string>& texts) {
    std::string all;
    for (const std::string& text : texts) all += text + "\n";
    return all;
}

UText16 withoutMarks(const std::string& answer) {
    static const Regex marks("\\[\\d+\\]");
    return marks.replacingAll(u16(answer), UText16());
}

// The amounts the answer's numbers may spell: 65.4 is 6540 cents.
std::set<std::int64_t> answerAmounts(const std::string& answer) {
    static const Regex number("\\d[\\d,]*(?:\\.\\d+)?");
    std::set<std::int64_t> amounts;
    const UText16 text = withoutMarks(answer);
    for (const RegexMatch& match : number.matches(text))
        for (const std::int64_t cents : ProseCheck::spellings(match.text(text))) amounts.insert(cents);
    return amounts;
}

bool anyOf(const std::set<std::int64_t>& amounts, const std::set<std::int64_t>& among) {
    return std::ranges::any_of(amounts, [&](std::int64_t cents) { return among.contains(cents); });
}

// The amounts a text prints as money: 65.4 for $65.40, never the 18.6 of "18.6 GB".
std::set<std::int64_t> amountsOf(const UText16& text) {
    std::set<std::int64_t> amounts;
    for (const UText16& figure : ProseCheck::figureRuns(text))
        for (const std::int64_t cents : ProseCheck::spellings(figure)) amounts.insert(cents);
    return amounts;
}

// Some number of the answer is one of the amounts a passage prints.
bool printsAmount(const std::string& answer, const std::vector<std::string>& passages) {
    std::set<std::int64_t> money;
    for (const std::string& passage : passages) money.merge(amountsOf(u16(passage)));
    return anyOf(answerAmounts(answer), money);
}

// "gbp" of "Total due GBP": a currency's code, folded as the words are.
bool isCurrencyCode(const std::string& word) {
    std::string code = word;
    std::ranges::transform(code, code.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return code.size() == 3 && HomeCurrency::knownCodes().contains(code);
}

// Where the question names a passage's line by a label of two words or more ("the total due" for
// "Total due GBP 9,648.00"), an amount of the answer is one that line prints: a small model answers
// with the figure beside it, the subtotal. A single word ("total", "gas") names no line for sure.
bool givesTheNamedLine(const std::string& question, const std::string& answer,
                       const std::vector<std::string>& passages) {
    const std::vector<std::string> asked = foldedWords(question);
    const std::set<std::string> words(asked.begin(), asked.end());
    std::set<std::int64_t> named;
    for (const std::string& passage : passages)
        for (const UText16& line : runsOf(u16(passage), [](UChar32 c) { return c != '\n'; })) {
            int32_t digit = 0;
            while (digit < line.length() && !u_isdigit(line.char32At(digit))) digit = line.moveIndex32(digit, 1);
            std::vector<std::string> label;
            for (const std::string& word : foldedWords(utf8(slice(line, 0, digit))))
                if (!isCurrencyCode(word)) label.push_back(word);
            if (label.size() < 2 ||
                !std::ranges::all_of(label, [&](const std::string& w) { return words.contains(w); }))
                continue;
            named.merge(amountsOf(slice(line, digit)));
        }
    return named.empty() || anyOf(answerAmounts(answer), named);
}

bool namesAMonth(const std::string& text) {
    for (const UText16& word : letterRuns(lowered(u16(text))))
        if (DayReading::monthWords().contains(utf8(word))) return true;
    return false;
}

bool printsDate(const std::string& answer, const std::vector<std::string>& passages) {
    const std::set<std::string> written = DayReading::printed(answer);
    if (written.empty()) return namesAMonth(answer);
    const std::set<std::string> printed = DayReading::printed(joined(passages));
    return std::ranges::any_of(written, [&](const std::string& day) { return printed.contains(day); });
}

bool printsIdentifier(const std::string& answer, const std::vector<std::string>& names,
                      const std::vector<std::string>& passages) {
    const std::vector<std::string> numbers = ProseCheck::numberRuns(answer);
    return std::ranges::any_of(passages, [&](const std::string& passage) {
        const std::string words = lowered(passage);
        if (!std::ranges::all_of(names, [&](const std::string& name) { return words.find(name) != std::string::npos; }))
            return false;
        const std::vector<std::string> printed = ProseCheck::numberRuns(passage);
        return std::ranges::any_of(
            numbers, [&](const std::string& number) { return std::ranges::find(printed, number) != printed.end(); });
    });
}

} // namespace

Asked asked(const std::string& question) {
    // "Did I pay 62.30 for the gas?" asks yes or no, whatever figure it names.
    static const Regex yesOrNo("^\\W*(?:did|do|does|is|was|were|are|am|has|have|had|can|could|will|would|should)\\b",
                               UREGEX_CASE_INSENSITIVE);
    if (yesOrNo.contains(question)) return {};
    if (asksDate(question)) return {Field::date, {}};
    if (asksAmount(question)) return {Field::amount, {}};
    const UText16 wide = u16(question);
    if (const auto match = identifierPattern().first(wide)) {
        Asked identifier{Field::identifier, {}};
        for (const UText16& word : letterRuns(lowered(match->text(wide, 1)))) identifier.names.push_back(utf8(word));
        return identifier;
    }
    return {};
}

bool answers(const std::string& question, const std::string& answer, const std::vector<std::string>& cited) {
    // A figure of two digits or more, outside the citation marks.
    static const Regex figure("\\d\\d");
    if (!figure.contains(withoutMarks(answer))) return true;
    const Asked field = asked(question);
    switch (field.field) {
    case Field::amount:
        return printsAmount(answer, cited) && givesTheNamedLine(question, answer, cited);
    case Field::date:
        return printsDate(answer, cited);
    case Field::identifier:
        return printsIdentifier(answer, field.names, cited);
    case Field::any:
        break;
    }
    // "What is the total due?" asks for an amount by the line that prints it.
    return givesTheNamedLine(question, answer, cited);
}

} // namespace qor::AnswerField
