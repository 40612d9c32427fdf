// Totals in a written answer: one that no source prints becomes the sum of the amounts listed.

#include "answers/AnswerTotals.h"

#include "answers/AnswerText.h"
#include "base/Money.h"
#include "cards/ProseCheck.h"
#include "base/Regex.h"
#include "search/ReportCheck.h"

#include <algorithm>

namespace qor::AnswerTotals {

namespace {

// Shared by itemSum, which leaves such lines out, and isTotalLine, which picks them for fixing.
// Were the two to differ, a total could be added into its own sum. "Subtotal" doesn't match.
const Regex& totalWords() {
    static const Regex regex("\\b(?:total|altogether|sum)\\b", UREGEX_CASE_INSENSITIVE);
    return regex;
}

// White space must follow the bullet or number, so a line that opens with "12.50" isn't taken for
// item 12.
bool isListItem(const std::string& line) {
    static const Regex regex("\\s*(?:[*\\-•]|\\d+[.)])\\s.*");
    return regex.wholeMatch(u16(line));
}

bool isRefund(const std::string& text) {
    static const Regex regex("\\brefund|\\bcredit|[-−]\\s?\\$", UREGEX_CASE_INSENSITIVE);
    return regex.contains(text);
}

// When an amount can be read in several ways, the first reading counts; one with no reading gives
// no value.
std::optional<std::int64_t> valueOf(const std::string& amount) {
    const std::vector<std::int64_t> readings = ProseCheck::spellings(u16(amount));
    if (readings.empty()) return std::nullopt;
    return readings.front();
}

// The sum of an answer's amounts; none past 64 bits, where the answer is left as written.
std::optional<std::int64_t> answerTotal(const std::vector<std::int64_t>& values) {
    return Money::ifFits([&] { return Money::sum(values); });
}

// All sources are checked as one text, so it doesn't matter which of them prints an amount. An
// empty result from pageFigures is taken as support.
struct Sources {
    std::string joined;
    bool supports(const std::string& amount) const { return ProseCheck::pageFigures({amount}, {joined}).empty(); }
};

// Repeats are kept, so an unsupported figure written twice on a line counts as two, and fixedLine
// then leaves that line alone.
std::vector<std::string> unsupportedAmounts(const std::vector<std::string>& amounts, const Sources& sources) {
    std::vector<std::string> unsupported;
    std::ranges::copy_if(amounts, std::back_inserter(unsupported),
                         [&](const std::string& amount) { return !sources.supports(amount); });
    return unsupported;
}

bool isTotalLine(const std::string& line, const std::vector<std::string>& amounts, const Sources& sources,
                 bool totalQuestion) {
    if (!amounts.empty() && totalWords().contains(line)) return true;
    // An answer to a total question may give its total without a word for it; a lone amount that
    // no source prints is taken for one.
    return totalQuestion && amounts.size() == 1 && !sources.supports(amounts[0]);
}

// Adds up the items an answer lists, or gives nothing if one of them is unclear, since a partial
// sum would then overwrite the written total. For a total question plain lines count as items as
// well as bulleted ones.
std::optional<std::int64_t> itemSum(const std::vector<std::string>& lines, const Sources& sources, bool totalQuestion) {
    std::vector<std::int64_t> values;
    for (const std::string& line : lines) {
        if (!totalQuestion && !isListItem(line)) continue;
        const std::vector<std::string> amounts = ProseCheck::figureRuns(line);
        if (!amounts.empty() && totalWords().contains(line)) continue;
        // The same test as in isTotalLine: this line is the candidate for correction, not an item.
        if (totalQuestion && amounts.size() == 1 && !sources.supports(amounts[0])) continue;
        if (amounts.empty()) continue;
        // With two amounts on an item there is no telling which one belongs in the sum.
        if (amounts.size() > 1 || !sources.supports(amounts[0])) return std::nullopt;
        const std::optional<std::int64_t> value = valueOf(amounts[0]);
        if (!value) return std::nullopt;
        // Items of 40000 and a refund of 5000 come to 35000 cents.
        values.push_back(isRefund(line) ? -*value : *value);
    }
    // A single item is no sum to hold a stated total against.
    if (values.size() < 2) return std::nullopt;
    return answerTotal(values);
}

std::string fixedLine(const std::string& line, const Sources& sources, bool totalQuestion,
                      std::optional<std::int64_t> itemTotal) {
    const std::vector<std::string> amounts = ProseCheck::figureRuns(line);
    if (!isTotalLine(line, amounts, sources, totalQuestion)) return line;
    const std::vector<std::string> unsupported = unsupportedAmounts(amounts, sources);
    // The one unsupported amount is taken as the stated total. With none there is nothing to
    // correct, and with several it isn't clear which to replace.
    if (unsupported.size() != 1) return line;
    const std::string& stated = unsupported[0];
    std::vector<std::int64_t> others;
    for (const std::string& amount : amounts)
        if (amount != stated)
            if (const auto value = valueOf(amount)) others.push_back(*value);
    std::optional<std::int64_t> correct = itemTotal;
    // A line that shows its own addends is judged by them before the list: supported amounts of
    // 2000 and 3000 cents beside a stated 6000 give 5000. On a refund line the signs are unknown,
    // so the list's sum stays.
    if (others.size() >= 2 && !isRefund(line)) correct = answerTotal(others);
    // A sum that is right stays as written, even though no source prints it.
    if (!correct || valueOf(stated) == correct) return line;
    std::string fixed = line;
    // The run must stand in the line exactly as figureRuns gave it, because replace throws when
    // rfind finds nothing.
    fixed.replace(fixed.rfind(stated), stated.size(), AnswerText::plainAmount(*correct));
    return fixed;
}

std::string totalLine(const std::string& answer, const Sources& sources) {
    const std::vector<std::string> amounts = ProseCheck::figureRuns(answer);
    // Refund wording anywhere rules the sum out, as this reads the answer as a whole and can't
    // tell which amount to subtract.
    if (amounts.size() < 2 || isRefund(answer) || !unsupportedAmounts(amounts, sources).empty()) return "";
    std::vector<std::int64_t> values;
    for (const std::string& amount : amounts) values.push_back(valueOf(amount).value_or(0));
    const std::optional<std::int64_t> total = answerTotal(values);
    if (!total) return "";
    return "\n\nTotal: " + AnswerText::money(*total);
}

} // namespace

std::string fixTotals(const std::string& answer, const std::vector<std::string>& sources, bool totalQuestion) {
    std::string joined;
    for (const std::string& source : sources) joined += (joined.empty() ? "" : "\n") + source;
    const Sources printed{joined};
    const std::vector<std::string> lines = ReportCheck::textLines(answer);
    // Taken from the lines as the model wrote them, before any is changed, so each total is
    // compared with the same sum.
    const std::optional<std::int64_t> itemTotal = itemSum(lines, printed, totalQuestion);
    std::string fixed;
    bool hasTotal = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string line = fixedLine(lines[i], printed, totalQuestion, itemTotal);
        hasTotal = hasTotal || isTotalLine(line, ProseCheck::figureRuns(line), printed, totalQuestion);
        fixed += (i ? "\n" : "") + line;
    }
    // totalLine may still return an empty string, and then the answer goes out without a total.
    if (totalQuestion && !hasTotal) fixed += totalLine(answer, printed);
    return fixed;
}

} // namespace qor::AnswerTotals
