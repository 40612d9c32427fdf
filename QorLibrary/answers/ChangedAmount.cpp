/*
 * Finds the lines of a text where one amount replaces another, and uses them to correct an answer
 * that gave the replaced amount. Two patterns built from one amount expression find the pairs,
 * each with its own order of new and old. mended ties the steps together: it first tests the
 * question's words, then walks the cited passages' changes and compares amounts by their value in
 * cents, not by spelling. The functions keep no state but compiled patterns and word lists, and an
 * empty result means the answer stays as it was.
 */
#include "answers/ChangedAmount.h"

#include "answers/PrintedTotal.h"
#include "base/Regex.h"
#include "cards/ProseCheck.h"

#include <algorithm>
#include <set>
#include <tuple>

namespace qor::ChangedAmount {

namespace {

// An amount as a letter prints it: its currency's sign or code on either side, two decimals.
std::string amount() {
    // The outer brackets are the one capturing group, the inner ones capture nothing, so a pattern
    // that joins two amounts finds them as groups 1 and 2.
    return "((?:[£$€]\\s?)?\\d{1,3}(?:[.,\\x{00A0}\\x{202F} ]\\d{3})*[.,]\\d{2}(?:\\s?(?:€|EUR|GBP|USD|CHF))?)";
}

// "A instead of B": the new amount first; "from B to A": the old one first.
const Regex& insteadOf() {
    static const Regex pattern(
        (amount() + "\\s+(?:instead of|rather than|statt|anstatt|anstelle von|au lieu de)\\s+" + amount()).c_str(),
        UREGEX_CASE_INSENSITIVE);
    return pattern;
}
const Regex& fromTo() {
    static const Regex pattern(("\\b(?:from|von|de|du)\\s+" + amount() + "\\s+(?:to|auf|à)\\s+" + amount()).c_str(),
                               UREGEX_CASE_INSENSITIVE);
    return pattern;
}

// The readings of an amount, its thousands parted by spaces joined up: "1 153,35 €".
std::vector<std::int64_t> valuesOf(const std::string& amount) {
    static const Regex spaces("[\\s\\x{00A0}\\x{202F}]");
    std::vector<std::int64_t> values;
    for (const UText16& run : ProseCheck::numberRuns(spaces.replacingAll(u16(amount), UText16())))
        for (const std::int64_t cents : ProseCheck::spellings(run)) values.push_back(cents);
    return values;
}

// One matching reading is enough: an amount that can be read in two ways counts as given when the
// answer holds either.
bool gives(const std::string& answer, const std::string& amount) {
    return std::ranges::any_of(valuesOf(amount),
                               [&](std::int64_t cents) { return PrintedTotal::holdsAmount(answer, cents); });
}

} // namespace

std::vector<Change> changes(const std::string& text) {
    std::vector<Change> found;
    // Split by line first, since the patterns' \s+ would otherwise match across a line break and
    // pair amounts from two lines.
    for (const UText16& line : runsOf(u16(text), [](UChar32 c) { return c != '\n'; })) {
        // The numbers say which group holds the newer and which the older amount. "von 780,00 EUR
        // auf 835,00 EUR" matches fromTo, so group 2, 835,00 EUR, is the newer one.
        for (const auto& [pattern, newer, older] : {std::tuple(&insteadOf(), 1, 2), std::tuple(&fromTo(), 2, 1)})
            for (const RegexMatch& match : pattern->matches(line))
                found.push_back({PrintedTotal::lineText(utf8(line)), utf8(trimmed(match.text(line, newer))),
                                 utf8(trimmed(match.text(line, older)))});
    }
    return found;
}

bool asksNew(const std::string& question) {
    static const std::set<std::string> newer{
        "new",  "neu",  "neue", "neuer", "neuen",  "neues",  "nouveau", "nouvelle", "nouvel",   "will",
        "sera", "soll", "ab",   "from",  "partir", "future", "künftig", "künftige", "prochain", "prochaine"};
    static const std::set<std::string> older{"old",        "alte",     "alten",    "bisher",   "bisherige",
                                             "bisherigen", "ancien",   "ancienne", "previous", "current",
                                             "aktuell",    "aktuelle", "actuel",   "actuelle"};
    const std::vector<std::string> words = PrintedTotal::wordsOf(question);
    const auto any = [&](const std::set<std::string>& among) {
        return std::ranges::any_of(words, [&](const std::string& word) { return among.contains(word); });
    };
    // A word for the old amount outweighs one for the new: a question with both "new" and
    // "previous" is not taken as asking the new amount.
    return any(newer) && !any(older);
}

std::optional<std::string> mended(const std::string& question, const std::string& answer,
                                  const std::vector<Citation>& cited) {
    if (!asksNew(question)) return std::nullopt;
    // The first change that fits wins, in the order of the citations and then of changes. An
    // answer that already holds both amounts is left alone, since it doesn't lack the new one.
    for (const Citation& citation : cited)
        for (const Change& change : changes(citation.text))
            if (gives(answer, change.older) && !gives(answer, change.newer))
                return "The new amount is " + change.newer + ": \"" + change.line + "\" [" +
                       std::to_string(citation.number) + "].";
    return std::nullopt;
}

} // namespace qor::ChangedAmount
