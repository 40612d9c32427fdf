// The figures an answer writes checked against the texts it was written from: each as written and
// in a canonical form, found in the evidence, or as a sum or difference of two figures there; and
// the answer cut where the model goes on to write a transcript's next turn.

#include "answers/AnswerChecks.h"

#include "answers/AnswerField.h"

#include "base/ModelText.h"
#include "base/Regex.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace qor::AnswerChecks {

namespace {

// A decimal text in its normal form: no grouping, no leading zeros, no trailing fraction zeros.
std::optional<std::string> normalDecimal(const std::string& digits) {
    // "007.50" becomes "7.5", ".50" becomes "0.5" and "0.00" becomes "0", so texts of equal value
    // compare equal as plain strings.
    const std::size_t point = digits.find('.');
    // No digits, a lone point or a second point is no decimal, so a dotted date such as
    // "03.04.2025" gives none.
    if (digits.empty() || digits == "." ||
        (point != std::string::npos && digits.find('.', point + 1) != std::string::npos))
        return std::nullopt;
    std::string whole = digits.substr(0, point);
    std::string fraction = point == std::string::npos ? "" : digits.substr(point + 1);
    // For a whole part of zeros only, the search finds nothing; the clamp to the size then erases
    // all of it, and the next line puts one zero back.
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    if (whole.empty()) whole = "0";
    // For a fraction that is empty or all zeros, the search gives npos, and npos + 1 wraps to 0,
    // so everything is erased and no point is written.
    fraction.erase(fraction.find_last_not_of('0') + 1);
    return fraction.empty() ? whole : whole + "." + fraction;
}

// None unless the whole text reads as one number; stold throws on text without a number or out of
// range, and both end here as none.
std::optional<long double> decimalValue(const std::string& text) {
    try {
        std::size_t used = 0;
        const long double value = std::stold(text, &used);
        if (used != text.size()) return std::nullopt;
        return value;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// 128 bits hold the 30 digits that combined() lets through, and the sum of two such values,
// without overflow.
__extension__ using Wide = __int128;

// The canonical text of a sum or difference of two canonical texts, exact to their decimals.
std::optional<std::string> combined(const std::string& a, const std::string& b, int sign) {
    const auto scale = [](const std::string& text) {
        const std::size_t point = text.find('.');
        return point == std::string::npos ? std::size_t{0} : text.size() - point - 1;
    };
    // Both figures are counted in units of the finer one's last decimal place, so the arithmetic
    // is on integers and has no rounding: 12.5 and 0.75 become 1250 and 75, whose sum 1325 is
    // written back as "13.25".
    const std::size_t places = std::max(scale(a), scale(b));
    if (places > 6) return std::nullopt;
    const auto units = [&](const std::string& text) -> std::optional<Wide> {
        std::string digits = text;
        const std::size_t point = digits.find('.');
        std::size_t have = 0;
        if (point != std::string::npos) {
            have = digits.size() - point - 1;
            digits.erase(point, 1);
        }
        // Zeros fill the missing places once the point is gone; places is the larger of the two
        // scales, so the count can't go below zero.
        digits.append(places - have, '0');
        if (digits.empty() || digits.size() > 30) return std::nullopt;
        Wide value = 0;
        for (const char c : digits) value = value * 10 + (c - '0');
        return value;
    };
    const auto x = units(a);
    const auto y = units(b);
    if (!x || !y) return std::nullopt;
    // A difference below zero is no figure the answer could have taken from the evidence.
    const Wide value = *x + sign * *y;
    if (value < 0) return std::nullopt;
    std::string digits;
    Wide rest = value;
    // The body runs once even for zero, which gives "0" rather than an empty text.
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(rest % 10)));
        rest /= 10;
    } while (rest > 0);
    // Leaves at least one digit before the point: 5 units at two places become "005", then "0.05".
    if (digits.size() <= places) digits.insert(0, places + 1 - digits.size(), '0');
    if (places) digits.insert(digits.size() - places, ".");
    // Strips the trailing zeros the common scale brought in, so the result can be looked up among
    // other canonical figures.
    return canonicalFigure(digits);
}

// The words must stay in lower case, since startsWithWord lowers only the text it compares with
// them.
constexpr std::array<std::pair<std::string_view, TurnLabel::Turn>, 2> turnWords{
    {{"question", TurnLabel::Turn::question}, {"answer", TurnLabel::Turn::answer}}};

bool isMark(char c) { return c == ' ' || c == '\t' || c == '*' || c == '_' || c == '#'; }

std::size_t marksFrom(std::string_view text, std::size_t at) {
    while (at < text.size() && isMark(text[at])) ++at;
    return at;
}

// Whether the text, past its leading marks, starts with the word in any letter case; partly, when
// the text ends inside it.
bool startsWithWord(std::string_view text, std::string_view word, bool partly) {
    // With partly set, a shorter text passes when all it has so far agrees with the word; an empty
    // one passes too.
    if (text.size() < word.size() && !partly) return false;
    for (std::size_t i = 0; i < std::min(text.size(), word.size()); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != word[i]) return false;
    return true;
}

// The start of a line may still grow into a turn label.
bool mayBecomeTurnLabel(std::string_view start) {
    // True for "**Ans" and for "Answer**", which a colon could still complete; false for
    // "Answered", and for "Answer:", which turnLabel already recognises.
    const std::string_view rest = start.substr(marksFrom(start, 0));
    for (const auto& [word, turn] : turnWords) {
        if (rest.size() < word.size()) {
            if (startsWithWord(rest, word, true)) return true;
            continue;
        }
        if (!startsWithWord(rest, word, false)) continue;
        std::size_t at = word.size();
        while (at < rest.size() && (rest[at] == '*' || rest[at] == '_')) ++at;
        if (at == rest.size()) return true;
    }
    return false;
}

// Keeps a line of marks or punctuation alone, such as "---", from counting as the answer's first
// line.
bool hasWords(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

} // namespace

std::optional<TurnLabel> turnLabel(std::string_view line) {
    const std::size_t start = marksFrom(line, 0);
    // A numbered one of its own making: "**Q1:**", "A2:".
    if (start + 1 < line.size() && std::isdigit(static_cast<unsigned char>(line[start + 1]))) {
        const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(line[start])));
        // At most three digits are taken. In "**Q1:** x" the marks before the letter and after the
        // colon are passed as well, so the length is 8, where the "x" stands.
        std::size_t at = start + 1;
        while (at < line.size() && at - start <= 3 && std::isdigit(static_cast<unsigned char>(line[at]))) ++at;
        while (at < line.size() && (line[at] == '*' || line[at] == '_')) ++at;
        if ((letter == 'q' || letter == 'a') && at < line.size() && line[at] == ':')
            return TurnLabel{letter == 'q' ? TurnLabel::Turn::question : TurnLabel::Turn::answer,
                             marksFrom(line, at + 1)};
    }
    for (const auto& [word, turn] : turnWords) {
        if (!startsWithWord(line.substr(start), word, false)) continue;
        std::size_t at = start + word.size();
        while (at < line.size() && (line[at] == '*' || line[at] == '_')) ++at;
        // The word alone is no label: "Answers vary" is ordinary text. No other word needs trying,
        // as the two begin with different letters.
        if (at == line.size() || line[at] != ':') return std::nullopt;
        return TurnLabel{turn, marksFrom(line, at + 1)};
    }
    return std::nullopt;
}

// Once true it stays true for later lines, because startsTurn answers from ended_ first.
bool TurnCut::endsAt(std::string_view line) {
    ended_ = startsTurn(line);
    return ended_;
}

// Labels count as an invented turn only after a line with words was kept; before that they belong
// to the prompt's form and line() handles them.
bool TurnCut::startsTurn(std::string_view start) const { return ended_ || (answered_ && turnLabel(start)); }

std::optional<std::string> TurnCut::line(const std::string& line) {
    if (endsAt(line)) return std::nullopt;
    const std::optional<TurnLabel> label = turnLabel(line);
    // A question labelled before the answer is the prompt's, in other words or another language
    // ("Question: When was your consultation held?"): what follows its question mark may answer.
    if (label && label->turn == TurnLabel::Turn::question) {
        // The search starts past the label. Without a question mark the line is kept whole, and
        // answered_ stays unset, so an "Answer:" line after it still loses its label.
        const std::size_t asked = line.find('?', label->length);
        if (asked == std::string::npos) return line;
        const std::string after(AnswerText::trimmed(std::string_view(line).substr(asked + 1)));
        // The question alone leaves an empty line and doesn't count as the answer.
        if (after.empty()) return std::string();
        answered_ = answered_ || hasWords(after);
        return after;
    }
    // A bare "Answer:" leaves an empty text and answered_ as it was, so the answer may follow on
    // the next line.
    std::string kept = label ? line.substr(label->length) : line;
    answered_ = answered_ || hasWords(kept);
    return kept;
}

std::string TurnCut::settled(const std::string& start) const {
    // Changes no state, so it can be asked again as the line grows; the finished line must still
    // go through line().
    if (startsTurn(start) || mayBecomeTurnLabel(start)) return {};
    const std::optional<TurnLabel> label = turnLabel(start);
    if (!label) return start;
    return label->turn == TurnLabel::Turn::answer ? start.substr(label->length) : start;
}

std::string withoutInventedTurns(const std::string& reply) {
    TurnCut cut;
    std::string kept;
    std::size_t from = 0;
    // The bound includes the size, so the empty line after a final newline is read too and that
    // newline survives.
    while (from <= reply.size()) {
        const std::size_t end = std::min(reply.find('\n', from), reply.size());
        const std::optional<std::string> line = cut.line(reply.substr(from, end - from));
        if (!line) break;
        kept += (from ? "\n" : "") + *line;
        // After the last line this is one past the size, which ends the loop.
        from = end + 1;
    }
    return kept;
}

// Keeps points and digits and drops the rest, such as currency signs, grouping commas and spaces:
// "$1,250.00" gives "1250". Digits of other scripts become ASCII ones.
std::optional<std::string> canonicalFigure(const std::string& figure) {
    const UText16 text = u16(figure);
    std::string kept;
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
        const UChar32 c = text.char32At(i);
        if (c == '.') {
            kept += '.';
        } else if (isNumberChar(c)) {
            const int digit = u_charDigitValue(c);
            // A number character without a decimal digit value refuses the whole figure, rather
            // than being dropped and leaving a different number.
            if (digit < 0) return std::nullopt;
            kept += static_cast<char>('0' + digit);
        }
    }
    return normalDecimal(kept);
}

std::vector<Figure> answerFigures(const std::string& answer) {
    // Citation markers such as "[12]" are taken out first, or their numbers would be checked as
    // figures.
    static const Regex marker("\\[\\d+\\]");
    static const Regex figure("(\\$\\s?)?\\d[\\d,]*(?:\\.\\d+)?");
    const UText16 text = marker.replacingAll(u16(answer), UText16());
    std::vector<Figure> figures;
    for (const RegexMatch& match : figure.matches(text)) {
        std::string display = utf8(match.text(text));
        display.erase(0, display.find_first_not_of(','));
        // The pattern also takes the comma of a sentence, as in "1,250, and"; it must not show in
        // the notes.
        display.erase(display.find_last_not_of(',') + 1);
        const std::optional<std::string> canonical = canonicalFigure(display);
        if (!canonical) continue;
        // A bare single digit is mostly a count or list number and isn't checked; "$3" and "3.5"
        // are.
        if (display.find('$') == std::string::npos && display.find('.') == std::string::npos && display.size() == 1)
            continue;
        figures.push_back({display, *canonical});
    }
    return figures;
}

std::set<std::string> evidenceFigures(const std::string& evidence) {
    static const Regex figure("\\d[\\d,]*(?:\\.\\d+)?");
    const UText16 text = u16(evidence);
    std::set<std::string> figures;
    for (const RegexMatch& match : figure.matches(text)) {
        const std::string found = utf8(match.text(text));
        const std::optional<std::string> canonical = canonicalFigure(found);
        if (!canonical) continue;
        figures.insert(*canonical);
        // Two digits may be a short year: "25" also enters as "2025", so an answer that writes out
        // the year of "03/04/25" is confirmed.
        if (found.size() == 2 && canonical->find('.') == std::string::npos)
            figures.insert(std::to_string(std::stoll(*canonical) + 2000));
    }
    return figures;
}

bool saysNothingFound(const std::string& text) {
    static const Regex wording("\\b(there (are|is) no|no \\w+ (are|is)|couldn't find|could not find|nothing)\\b",
                               UREGEX_CASE_INSENSITIVE);
    return wording.contains(text);
}

std::vector<std::string> unconfirmedFigures(const std::string& answer, const std::string& evidence) {
    const std::set<std::string> seen = evidenceFigures(evidence);
    // An amount of the evidence is read whole, however either side prints it: "1.761,20" of the
    // answer for "1,761.20", "3118,42" for "3 118,42".
    const std::string unread = AnswerField::withoutAmounts(answer, AnswerField::printedAmounts(evidence));
    std::vector<std::string> unconfirmed;
    for (const Figure& figure : answerFigures(unread)) {
        if (seen.contains(figure.canonical)) continue;
        bool difference = false;
        // Only a figure written with a point is tried as a difference; a whole number must stand
        // in the evidence itself. With 100.00 and 87.50 there, 12.50 passes, since 100 less 12.5
        // gives 87.5. A combination that fails becomes "", which is never in the set, as canonical
        // texts aren't empty.
        if (figure.display.find('.') != std::string::npos && decimalValue(figure.canonical))
            for (const std::string& each : seen)
                if (seen.contains(combined(each, figure.canonical, 1).value_or("")) ||
                    seen.contains(combined(each, figure.canonical, -1).value_or(""))) {
                    difference = true;
                    break;
                }
        if (!difference) unconfirmed.push_back(figure.display);
    }
    return unconfirmed;
}

// Empty when there is nothing to note; with both notes, the figures come first and a space parts
// them.
std::string checkNotes(const std::vector<std::string>& unconfirmed, bool unsourced) {
    std::string notes;
    if (!unconfirmed.empty()) {
        notes = "I couldn't confirm these figures in your documents: ";
        for (std::size_t i = 0; i < unconfirmed.size(); ++i) notes += (i ? ", " : "") + unconfirmed[i];
        notes += ".";
    }
    if (unsourced) notes += (notes.empty() ? "" : " ") + std::string("I couldn't point to a source for this answer.");
    return notes;
}

} // namespace qor::AnswerChecks
