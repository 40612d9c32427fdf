// Rules applied to a written answer: totals that no source prints, and sources that disagree.

#include "answers/AnswerText.h"

#include "base/HomeCurrency.h"
#include "base/ModelText.h"
#include "base/Money.h"
#include "cards/ProseCheck.h"
#include "base/Regex.h"
#include "search/ReportCheck.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cctype>
#include <map>

namespace qor::AnswerText {

namespace {

// Counted in characters as TextCharacters sees them, not in bytes, so a cut can't split a
// multi-byte letter.
constexpr std::size_t longestSentence = 140;
// Past this many differing sentences conflictNote writes nothing at all, rather than the first
// few.
constexpr std::size_t mostDisagreeing = 3;

// Matches whole words in either case: "Total: 40.00" counts, "subtotal" and "totals" don't.
const Regex& totalWords() {
    static const Regex regex("\\b(?:total|altogether|sum)\\b", UREGEX_CASE_INSENSITIVE);
    return regex;
}

// The marker needs white space after it, so "- Gas 40.00" and "2) Water" are items while a line
// opening with "-5.00" is not.
bool isListItem(const std::string& line) {
    static const Regex regex("\\s*(?:[*\\-•]|\\d+[.)])\\s.*");
    return regex.wholeMatch(u16(line));
}

// "refund" and "credit" match at the start of a word, so "refunded" and "credits" count as well.
// itemSum subtracts such a line; fixedLine and totalLine use the test to keep from adding up
// amounts whose sign is unclear.
bool isRefund(const std::string& text) {
    static const Regex regex("\\brefund|\\bcredit|[-−]\\s?\\$", UREGEX_CASE_INSENSITIVE);
    return regex.contains(text);
}

// An amount can have several readings in cents; the first is taken. None comes back where it has
// no reading, and callers that need a value must handle that.
std::optional<std::int64_t> valueOf(const std::string& amount) {
    const std::vector<std::int64_t> readings = ProseCheck::spellings(u16(amount));
    if (readings.empty()) return std::nullopt;
    return readings.front();
}

// The sum of an answer's amounts; none past 64 bits, where the answer is left as written.
std::optional<std::int64_t> answerTotal(const std::vector<std::int64_t>& values) {
    return Money::ifFits([&] { return Money::sum(values); });
}

// All source texts in one string. pageFigures hands back the figures it can't find on the page, so
// an empty result means that some source prints the amount.
struct Sources {
    std::string joined;
    bool supports(const std::string& amount) const { return ProseCheck::pageFigures({amount}, {joined}).empty(); }
};

std::vector<std::string> unsupportedAmounts(const std::vector<std::string>& amounts, const Sources& sources) {
    std::vector<std::string> unsupported;
    std::ranges::copy_if(amounts, std::back_inserter(unsupported),
                         [&](const std::string& amount) { return !sources.supports(amount); });
    return unsupported;
}

// A line states a total in one of two ways: it has a total word and an amount, or, when the
// question asks for a total, its single amount is printed by no source and so must be the answer's
// own arithmetic.
bool isTotalLine(const std::string& line, const std::vector<std::string>& amounts, const Sources& sources,
                 bool totalQuestion) {
    if (!amounts.empty() && totalWords().contains(line)) return true;
    return totalQuestion && amounts.size() == 1 && !sources.supports(amounts[0]);
}

// Adds up the answer's items in cents, or gives none where the items can't be told for sure. For a
// total question each line may be an item, otherwise just the list items. "- Gas 40.00" and "-
// Refund 10.00", both printed by a source, give 4000 - 1000 = 3000.
std::optional<std::int64_t> itemSum(const std::vector<std::string>& lines, const Sources& sources, bool totalQuestion) {
    std::vector<std::int64_t> values;
    for (const std::string& line : lines) {
        if (!totalQuestion && !isListItem(line)) continue;
        const std::vector<std::string> amounts = ProseCheck::figureRuns(line);
        // A stated total must not be added to the items it sums up.
        if (!amounts.empty() && totalWords().contains(line)) continue;
        // For a total question, a lone amount that no source prints is taken as the total itself,
        // as in isTotalLine, and not as an item.
        if (totalQuestion && amounts.size() == 1 && !sources.supports(amounts[0])) continue;
        if (amounts.empty()) continue;
        // With two amounts on a line it is unclear which is the item's, and an unprinted one can't
        // be relied on. One such line gives up the whole sum, since a partial sum would put a
        // wrong total into the answer.
        if (amounts.size() > 1 || !sources.supports(amounts[0])) return std::nullopt;
        const std::optional<std::int64_t> value = valueOf(amounts[0]);
        if (!value) return std::nullopt;
        values.push_back(isRefund(line) ? -*value : *value);
    }
    // A single item is no sum to correct a total with.
    if (values.size() < 2) return std::nullopt;
    return answerTotal(values);
}

// Returns the line with its stated total corrected, or unchanged where there is any doubt. "Total:
// 10.00 + 20.00 = 35.00", with the first two printed by a source, has 35.00 as its one unsupported
// amount; the others make 3000 cents, so 35.00 becomes 30.00.
std::string fixedLine(const std::string& line, const Sources& sources, bool totalQuestion,
                      std::optional<std::int64_t> itemTotal) {
    const std::vector<std::string> amounts = ProseCheck::figureRuns(line);
    if (!isTotalLine(line, amounts, sources, totalQuestion)) return line;
    const std::vector<std::string> unsupported = unsupportedAmounts(amounts, sources);
    // With no unsupported amount there is nothing to correct, and with several it is unclear which
    // one is the total.
    if (unsupported.size() != 1) return line;
    const std::string& stated = unsupported[0];
    std::vector<std::int64_t> others;
    for (const std::string& amount : amounts)
        if (amount != stated)
            if (const auto value = valueOf(amount)) others.push_back(*value);
    std::optional<std::int64_t> correct = itemTotal;
    // Two or more other amounts on the line are taken as its own addends and go before the sum of
    // the items. If their sum doesn't fit 64 bits, the line stays as it is.
    if (others.size() >= 2 && !isRefund(line)) correct = answerTotal(others);
    if (!correct || valueOf(stated) == correct) return line;
    std::string fixed = line;
    // The last occurrence is replaced because a total usually follows its addends. This relies on
    // figureRuns giving the amount exactly as the line spells it. plainAmount puts no currency
    // sign in front, so one already standing there isn't doubled.
    fixed.replace(fixed.rfind(stated), stated.size(), plainAmount(*correct));
    return fixed;
}

// The closing line for a total question whose answer lists amounts but states no total: 12.00 and
// 30.00 give a total of 4200 cents. It stays empty for fewer than two amounts, for an amount no
// source prints, and for any refund, because here everything is added.
std::string totalLine(const std::string& answer, const Sources& sources) {
    const std::vector<std::string> amounts = ProseCheck::figureRuns(answer);
    if (amounts.size() < 2 || isRefund(answer) || !unsupportedAmounts(amounts, sources).empty()) return "";
    std::vector<std::int64_t> values;
    for (const std::string& amount : amounts) values.push_back(valueOf(amount).value_or(0));
    const std::optional<std::int64_t> total = answerTotal(values);
    if (!total) return "";
    return "\n\nTotal: " + money(*total);
}

std::string lastCharacters(const std::string& sentence) {
    const TextCharacters characters(sentence);
    if (characters.size() <= longestSentence) return sentence;
    const std::string tail(characters.slice(characters.size() - longestSentence, characters.size()));
    // The cut may fall inside a word, so the text starts again at the first capital after a space;
    // without one the raw tail is kept.
    static const Regex capital(" [A-Z]");
    const std::optional<RegexMatch> found = capital.first(u16(tail));
    if (!found) return tail;
    return utf8(slice(u16(tail), found->start() + 1));
}

// Two or more capitalised words in a row, or a capitalised word and a year.
std::vector<std::string> names(const std::string& text) {
    // A single capitalised word doesn't count, so the first word of a sentence isn't taken for a
    // name.
    static const Regex pattern("\\b[A-Z][a-z]+(?: [A-Z][a-z]+)+\\b|\\b[A-Z][a-z]+ \\d{4}\\b");
    const UText16 written = u16(text);
    std::vector<std::string> found;
    for (const RegexMatch& match : pattern.matches(written)) found.push_back(utf8(match.text(written)));
    return found;
}

// What a sentence tells that an answer can be checked against: its numbers and its names. Names
// the question already holds are left out, since an answer repeating them would seem to agree with
// any source.
std::set<std::string> facts(const std::string& sentence, const std::string& question) {
    std::set<std::string> found;
    for (const std::string& figure : ProseCheck::numberRuns(sentence)) found.insert(figure);
    const std::string loweredQuestion = lowered(question);
    for (const std::string& name : names(sentence))
        if (loweredQuestion.find(lowered(name)) == std::string::npos) found.insert(name);
    return found;
}

// The excerpts that name what the question names ("Oakline Plumbing"), all when none does: a
// figure another business's bill prints is no answer about this one.
std::vector<Citation> namingExcerpts(const std::vector<Citation>& excerpts, const std::string& question) {
    std::vector<Citation> naming;
    for (const Citation& excerpt : excerpts) {
        const std::string text = lowered(excerpt.name + "\n" + excerpt.section + "\n" + excerpt.text);
        for (const std::string& name : names(question))
            if (text.find(lowered(name)) != std::string::npos) {
                // One name found in the file name, section or text is enough; the break keeps an
                // excerpt from being added once for each further name.
                naming.push_back(excerpt);
                break;
            }
    }
    return naming.empty() ? excerpts : naming;
}

} // namespace

// Splits at each kind of line break and drops empty lines, so "\r\n" yields no empty piece between
// its two characters.
std::vector<std::string> lines(const std::string& text) {
    static const Regex breaks("[\\n\\x{0B}\\f\\r\\x{85}\\x{2028}\\x{2029}]");
    std::vector<std::string> found;
    const UText16 whole = u16(text);
    int32_t start = 0;
    for (const RegexMatch& match : breaks.matches(whole)) {
        if (match.start() > start) found.push_back(utf8(slice(whole, start, match.start())));
        start = match.end();
    }
    if (start < whole.length()) found.push_back(utf8(slice(whole, start)));
    return found;
}

std::string money(std::int64_t cents) { return HomeCurrency::currencyText(cents, HomeCurrency::cachedCode()); }

// The amount from its first digit on. The cut also drops a minus sign in front, which is why it is
// put back for negative cents.
std::string plainAmount(std::int64_t cents) {
    const std::string text = money(cents);
    const std::size_t digit = text.find_first_of("0123456789");
    const std::string plain = digit == std::string::npos ? text : text.substr(digit);
    return cents < 0 ? "-" + plain : plain;
}

// Corrects the totals line by line, then adds one if the question asks for a total and no line
// states it. The item sum is taken from the answer as written, before any line changes.
std::string fixTotals(const std::string& answer, const std::vector<std::string>& sources, bool totalQuestion) {
    std::string joined;
    // The line break keeps the last figure of one source from running into the first of the next.
    for (const std::string& source : sources) joined += (joined.empty() ? "" : "\n") + source;
    const Sources printed{joined};
    // This local name hides the lines() above, which would drop the empty lines between
    // paragraphs.
    const std::vector<std::string> lines = ReportCheck::textLines(answer);
    const std::optional<std::int64_t> itemTotal = itemSum(lines, printed, totalQuestion);
    std::string fixed;
    bool hasTotal = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string line = fixedLine(lines[i], printed, totalQuestion, itemTotal);
        hasTotal = hasTotal || isTotalLine(line, ProseCheck::figureRuns(line), printed, totalQuestion);
        fixed += (i ? "\n" : "") + line;
    }
    if (totalQuestion && !hasTotal) fixed += totalLine(answer, printed);
    return fixed;
}

namespace {

// Where a figure's sentence ends: before its closing punctuation, or at the end of its line.
std::size_t sentenceEnd(const std::string& text, std::size_t from) {
    std::size_t at = from;
    while (at < text.size() && text[at] != '\n') {
        // A point inside a figure, as in "12.50", has a digit after it and so ends no sentence.
        const bool closes = text[at] == '.' || text[at] == '!' || text[at] == '?';
        if (closes && (at + 1 == text.size() || std::isspace(static_cast<unsigned char>(text[at + 1])))) return at;
        ++at;
    }
    while (at > from && std::isspace(static_cast<unsigned char>(text[at - 1]))) --at;
    return at;
}

} // namespace

// Marks each figure that exactly one eligible excerpt prints with that excerpt's number, at the
// end of its sentence. If excerpt 2 alone prints both figures of "It cost 62.30 for 412 kWh.", the
// result is "It cost 62.30 for 412 kWh [2]."
std::string citePrintedFigures(const std::string& answer, const std::vector<Citation>& excerpts,
                               const std::string& question) {
    if (excerpts.empty() || answer.starts_with(notFromDocuments)) return answer;
    const std::vector<std::string> asked = ProseCheck::numberRuns(question);
    const std::vector<Citation> eligible = namingExcerpts(excerpts, question);
    // Keyed by byte offset in the unchanged answer, so figures of one sentence share an entry and
    // its numbers stand together.
    std::map<std::size_t, std::vector<std::int64_t>> marks;
    std::size_t cursor = 0;
    for (const std::string& run : ProseCheck::numberRuns(answer)) {
        const std::size_t at = answer.find(run, cursor);
        if (at == std::string::npos) continue;
        // The search goes on behind the figure just found, so a figure written twice is placed at
        // its second occurrence the second time. The cursor moves before the question's own
        // figures are skipped, which keeps the later ones in step.
        cursor = at + run.size();
        if (std::ranges::find(asked, run) != asked.end()) continue;
        // A money figure as an amount the excerpt prints, in any of its spellings (18.6 GB is no
        // $18.60); a count or a reading with its unit ("412 kWh") as the same run of digits.
        const bool money = ProseCheck::isFigure(u16(run));
        const auto prints = [&](const std::string& text) {
            if (money) return ProseCheck::pageFigures({run}, ProseCheck::figureRuns(text)).empty();
            const std::vector<std::string> runs = ProseCheck::numberRuns(text);
            return std::ranges::find(runs, run) != runs.end();
        };
        std::vector<std::int64_t> printing;
        for (const Citation& excerpt : eligible)
            if (prints(excerpt.text)) printing.push_back(excerpt.number);
        // A figure that several excerpts print doesn't tell which one it came from, so it gets no
        // mark.
        if (printing.size() != 1) continue;
        std::vector<std::int64_t>& numbers = marks[sentenceEnd(answer, cursor)];
        if (std::ranges::find(numbers, printing[0]) == numbers.end()) numbers.push_back(printing[0]);
    }
    std::string cited = answer;
    // Goes from the last mark to the first, because each insertion shifts the text behind it and
    // would make later offsets wrong.
    for (auto mark = marks.rbegin(); mark != marks.rend(); ++mark) {
        std::string brackets = " ";
        for (const std::int64_t number : mark->second) brackets += "[" + std::to_string(number) + "]";
        cited.insert(mark->first, brackets);
    }
    return cited;
}

bool isListQuestion(const std::string& question) {
    static const Regex regex("\\b(?:total|every|list|all)\\b", UREGEX_CASE_INSENSITIVE);
    return regex.contains(question);
}

// Holds just words of three letters or more; stems drops shorter ones by itself.
const std::set<std::string>& stopWords() {
    static const std::set<std::string> words{"what", "when", "where", "which", "who",  "whom",  "whose", "does",
                                             "did",  "the",  "how",   "much",  "many", "each",  "are",   "was",
                                             "were", "for",  "and",   "this",  "that", "these", "those", "from",
                                             "with", "per",  "its",   "there", "have", "has",   "had"};
    return words;
}

// Cuts each word to its first five characters so that related forms meet: "plumber" and "plumbing"
// both give "plumb". Stop words are compared whole, before the cut.
std::set<std::string> stems(const std::string& text) {
    const UText16 low = lowered(u16(text));
    std::set<std::string> found;
    UText16 word;
    const auto close = [&] {
        const std::string plain = utf8(word);
        if (word.countChar32() >= 3 && !stopWords().contains(plain))
            found.insert(utf8(slice(word, 0, word.moveIndex32(0, std::min(5, word.countChar32())))));
        word.remove();
    };
    for (int32_t i = 0; i < low.length(); i = low.moveIndex32(i, 1)) {
        const UChar32 c = low.char32At(i);
        if (u_isalpha(c) || isNumberChar(c))
            word.append(c);
        else
            close();
    }
    // The last word has no separator after it to close it.
    close();
    return found;
}

std::vector<std::string> sentences(const std::string& text) {
    // A mark ends a sentence just before white space or the line's end. Text without a closing
    // mark, such as a heading or a table row, yields nothing.
    static const Regex sentence(".*?[.!?](?=\\s|$)");
    std::vector<std::string> found;
    for (const std::string& line : lines(text)) {
        const UText16 whole = u16(line);
        for (const RegexMatch& match : sentence.matches(whole)) {
            const std::string piece(trimSpacesAndTabs(utf8(match.text(whole))));
            found.push_back(lastCharacters(piece));
        }
    }
    return found;
}

// The source's sentences that seem to speak of what the question asks: they must hold the stems of
// all its capitalised words and nearly all of its other stems. A question without both kinds finds
// nothing.
std::vector<std::string> relatedSentences(const std::string& question, const std::string& source) {
    std::vector<std::string> words;
    for (std::size_t at = 0; at <= question.size();) {
        const std::size_t end = std::min(question.find(' ', at), question.size());
        if (end > at) words.push_back(question.substr(at, end - at));
        at = end + 1;
    }
    if (words.size() < 2) return {};
    std::vector<std::set<std::string>> names;
    std::set<std::string> nameStems;
    // Starts at the second word, since the first has its capital from opening the question.
    for (std::size_t i = 1; i < words.size(); ++i) {
        if (!u_isupper(u16(words[i]).char32At(0))) continue;
        std::set<std::string> of = stems(words[i]);
        if (of.empty()) continue;
        nameStems.insert(of.begin(), of.end());
        names.push_back(std::move(of));
    }
    std::set<std::string> others;
    for (const std::string& stem : stems(question))
        if (!nameStems.contains(stem)) others.insert(stem);
    if (names.empty() || others.empty()) return {};
    // One of the other stems may be missing, but at least one must be there: of four, three are
    // needed; of one or two, one. The check above keeps the subtraction from going below zero.
    const std::size_t threshold = std::max<std::size_t>(1, others.size() - 1);
    std::vector<std::string> related;
    for (const std::string& sentence : sentences(source)) {
        const std::set<std::string> of = stems(sentence);
        // includes needs both ranges sorted, which std::set ensures.
        if (!std::ranges::includes(of, nameStems)) continue;
        const auto shared = std::ranges::count_if(others, [&](const std::string& stem) { return of.contains(stem); });
        if (static_cast<std::size_t>(shared) >= threshold) related.push_back(sentence);
    }
    return related;
}

// Quotes the sources' sentences that contradict the answer. A related sentence agrees if the
// answer holds any one of its facts, and disagrees if it holds none.
std::string conflictNote(const std::string& question, const std::string& answer,
                         const std::vector<Citation>& citations) {
    // Such a question expects several differing figures, so a difference is no contradiction.
    if (isListQuestion(question)) return "";
    bool agrees = false;
    std::vector<std::pair<std::int64_t, std::string>> disagreeing;
    for (const Citation& citation : citations)
        for (const std::string& sentence : relatedSentences(question, citation.text)) {
            const std::set<std::string> of = facts(sentence, question);
            if (of.empty()) continue;
            if (std::ranges::any_of(of,
                                    [&](const std::string& fact) { return answer.find(fact) != std::string::npos; }))
                agrees = true;
            else
                disagreeing.emplace_back(citation.number, sentence);
        }
    // Without an agreeing sentence nothing shows that the answer and these sentences are about the
    // same matter; with too many differing ones they are more likely separate entries than a
    // contradiction.
    if (!agrees || disagreeing.empty() || disagreeing.size() > mostDisagreeing) return "";
    std::string note;
    for (const auto& [number, sentence] : disagreeing)
        note += "\n\nAnother source says otherwise: \"" + sentence + "\" [" + std::to_string(number) + "]";
    return note;
}

} // namespace qor::AnswerText
