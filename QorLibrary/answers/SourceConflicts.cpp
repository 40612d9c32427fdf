// Sentences of the cited sources that disagree with an answer, and the words and sentences they
// are matched by.

#include "answers/SourceConflicts.h"

#include "answers/AnswerText.h"
#include "base/ModelText.h"
#include "cards/ProseCheck.h"
#include "base/Regex.h"

#include <unicode/uchar.h>

#include <algorithm>

namespace qor::SourceConflicts {

namespace {

// Writes a remark under an answer when one cited sentence backs it and others on the same matter
// give different figures or names. The question is reduced to short word stems, split into those
// of names and the rest, and a source sentence is related when it holds all the name stems and
// enough of the others. The facts of each related sentence are then looked up in the answer's
// text. Nothing is kept between calls but constant tables and compiled patterns.
constexpr std::size_t longestSentence = 140;
constexpr std::size_t mostDisagreeing = 3;

// A sentence of more than 140 characters loses its beginning, not its end. What is left starts at
// the first capital A to Z after a space, or wherever the cut fell when there is none.
std::string lastCharacters(const std::string& sentence) {
    const TextCharacters characters(sentence);
    if (characters.size() <= longestSentence) return sentence;
    const std::string tail(characters.slice(characters.size() - longestSentence, characters.size()));
    static const Regex capital(" [A-Z]");
    const std::optional<RegexMatch> found = capital.first(u16(tail));
    if (!found) return tail;
    return utf8(slice(u16(tail), found->start() + 1));
}

// Figures count even when the question has them too. A name counts only when the question doesn't
// contain it in any case: an answer tends to repeat the name it was asked about, and that would
// pass for agreement.
std::set<std::string> facts(const std::string& sentence, const std::string& question) {
    std::set<std::string> found;
    for (const std::string& figure : ProseCheck::numberRuns(sentence)) found.insert(figure);
    const std::string loweredQuestion = lowered(question);
    for (const std::string& name : AnswerText::names(sentence))
        if (loweredQuestion.find(lowered(name)) == std::string::npos) found.insert(name);
    return found;
}

} // namespace

const std::set<std::string>& stopWords() {
    static const std::set<std::string> words{"what", "when", "where", "which", "who",  "whom",  "whose", "does",
                                             "did",  "the",  "how",   "much",  "many", "each",  "are",   "was",
                                             "were", "for",  "and",   "this",  "that", "these", "those", "from",
                                             "with", "per",  "its",   "there", "have", "has",   "had"};
    return words;
}

std::set<std::string> stems(const std::string& text) {
    const UText16 low = lowered(u16(text));
    std::set<std::string> found;
    UText16 word;
    const auto close = [&] {
        const std::string plain = utf8(word);
        // The stop words are compared whole, before the cut to five characters. "charge" and
        // "charged" both become "charg", while "bill" and "bills" stay apart. Lengths are in code
        // points, so a character outside the basic plane isn't split.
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
    // A word that runs to the end of the text has no separator after it to close it.
    close();
    return found;
}

std::vector<std::string> sentences(const std::string& text) {
    // A mark ends a sentence only before white space or the line's end, so "1,250.00" stays whole.
    // Text after a line's last such mark is dropped.
    static const Regex sentence(".*?[.!?](?=\\s|$)");
    std::vector<std::string> found;
    for (const std::string& line : AnswerText::lines(text)) {
        const UText16 whole = u16(line);
        for (const RegexMatch& match : sentence.matches(whole)) {
            const std::string piece(trimSpacesAndTabs(utf8(match.text(whole))));
            found.push_back(lastCharacters(piece));
        }
    }
    return found;
}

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
    // The first word is skipped because its capital says nothing about it being a name. Its stem
    // still counts among the other words.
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
    // Both kinds of word are needed for a match, and a non-empty set keeps the subtraction below
    // from wrapping around.
    if (names.empty() || others.empty()) return {};
    // One of the other words may be missing: of "rent", "charg" and "month" two are enough, but a
    // single word must be there.
    const std::size_t threshold = std::max<std::size_t>(1, others.size() - 1);
    std::vector<std::string> related;
    for (const std::string& sentence : sentences(source)) {
        const std::set<std::string> of = stems(sentence);
        // The inclusion test needs both ranges sorted, which the sets guarantee.
        if (!std::ranges::includes(of, nameStems)) continue;
        const auto shared = std::ranges::count_if(others, [&](const std::string& stem) { return of.contains(stem); });
        if (static_cast<std::size_t>(shared) >= threshold) related.push_back(sentence);
    }
    return related;
}

std::string conflictNote(const std::string& question, const std::string& answer,
                         const std::vector<Citation>& citations) {
    if (AnswerText::isListQuestion(question)) return "";
    bool agrees = false;
    std::vector<std::pair<std::int64_t, std::string>> disagreeing;
    for (const Citation& citation : citations)
        for (const std::string& sentence : relatedSentences(question, citation.text)) {
            const std::set<std::string> of = facts(sentence, question);
            // A sentence without facts can neither back the answer nor contradict it.
            if (of.empty()) continue;
            if (std::ranges::any_of(of,
                                    [&](const std::string& fact) { return answer.find(fact) != std::string::npos; }))
                agrees = true;
            else
                disagreeing.emplace_back(citation.number, sentence);
        }
    // Without a sentence that backs the answer, a difference may only mean that the sentences are
    // about something else. More than three disagreeing sentences drop the whole note; it isn't
    // cut to the first three.
    if (!agrees || disagreeing.empty() || disagreeing.size() > mostDisagreeing) return "";
    std::string note;
    for (const auto& [number, sentence] : disagreeing)
        note += "\n\nAnother source says otherwise: \"" + sentence + "\" [" + std::to_string(number) + "]";
    return note;
}

} // namespace qor::SourceConflicts
