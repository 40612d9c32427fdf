/*
 * Turns text into comparison words and tests whether a document prints a given name. nameWords
 * folds the text, cuts it into runs and rejoins the parts around apostrophes. documentWords does
 * the same for the document and adds its plain key words, which gives the set and the token list
 * that isPrinted takes. isPrinted first wants the name's words present and close together, then
 * falls back to a name spelled out in separate letters.
 */
#include "reading/NameWords.h"

#include "base/ModelText.h"
#include "base/Regex.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>

#include <algorithm>

namespace qor::NameWords {

namespace {

bool isApostrophe(UChar32 c) {
    const auto& marks = apostrophes();
    return std::find(marks.begin(), marks.end(), static_cast<char32_t>(c)) != marks.end();
}

// Case and diacritics folded without locale rules, then lower-cased.
UText16 folded(const UText16& text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    // When normalization fails the text is used undecomposed, so composed accents survive and only
    // case is folded.
    UText16 decomposed = U_SUCCESS(status) ? nfd->normalize(text, status) : text;
    if (U_FAILURE(status)) decomposed = text;
    UText16 out;
    for (int32_t i = 0; i < decomposed.length(); i = decomposed.moveIndex32(i, 1)) {
        const UChar32 c = decomposed.char32At(i);
        // Decomposition has split accented letters into base and mark, so dropping the marks turns
        // "José" into "jose" once case is folded.
        if (u_charType(c) != U_NON_SPACING_MARK) out.append(c);
    }
    out.foldCase(U_FOLD_CASE_DEFAULT);
    return out.toLower(icu::Locale::getRoot());
}

std::vector<std::string> joinedParts(const std::vector<UText16>& parts) {
    std::vector<std::string> out;
    UText16 accumulator;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // A one-letter first part joins the second and a final "s" joins what precedes it: "o",
        // "brien" gives "obrien" and "ann", "s" gives "anns", while "jean", "paul" stays two
        // words.
        const bool joinsInitial = i == 1 && parts[0].countChar32() == 1;
        const bool possessive = i > 0 && i + 1 == parts.size() && parts[i] == UText16(u"s");
        if (!joinsInitial && !possessive && !accumulator.isEmpty()) {
            out.push_back(utf8(accumulator));
            accumulator.remove();
        }
        accumulator.append(parts[i]);
    }
    if (!accumulator.isEmpty()) out.push_back(utf8(accumulator));
    return out;
}

std::vector<std::string> keyWords(std::string_view text) {
    std::vector<std::string> out;
    for (const UText16& word : letterRuns(lowered(u16(text)), true)) out.push_back(utf8(word));
    return out;
}

bool allIn(const std::vector<std::string>& words, const std::set<std::string>& set) {
    return std::all_of(words.begin(), words.end(), [&](const std::string& word) { return set.contains(word); });
}

// A name of several words is printed where its words stand together: in any order ("Whitfield,
// Dana"), with room for a middle name, never gathered from lines apart ("used" and "to").
bool standTogether(const std::vector<std::string>& words, const std::vector<std::string>& tokens) {
    if (words.size() < 2) return true;
    // Two spare tokens leave room for middle names: "dana whitfield" gets a window of 4, enough
    // for "dana m j whitfield".
    const std::size_t window = words.size() + 2;
    for (std::size_t start = 0; start < tokens.size(); ++start) {
        if (std::find(words.begin(), words.end(), tokens[start]) == words.end()) continue;
        const auto end = tokens.begin() + static_cast<std::ptrdiff_t>(std::min(tokens.size(), start + window));
        std::vector<std::string> near(tokens.begin() + static_cast<std::ptrdiff_t>(start), end);
        const bool all = std::all_of(words.begin(), words.end(), [&](const std::string& word) {
            const auto found = std::find(near.begin(), near.end(), word);
            if (found == near.end()) return false;
            // Each token serves one word only, so a name that repeats a word needs it printed
            // twice. Clearing touches the copied window, not the caller's tokens.
            found->clear();
            return true;
        });
        if (all) return true;
    }
    return false;
}

std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& word : words) out += (out.empty() ? "" : " ") + word;
    return out;
}

} // namespace

const std::vector<char32_t>& apostrophes() {
    static const std::vector<char32_t> marks{U'\'', U'\u2019', U'\u2018', U'`'};
    return marks;
}

std::vector<std::string> nameWords(std::string_view text) {
    const UText16 fold = folded(u16(text));
    std::vector<std::string> out;
    for (const UText16& word :
         runsOf(fold, [](UChar32 c) { return isLetterChar(c) || isNumberChar(c) || isApostrophe(c); })) {
        std::vector<UText16> parts;
        for (const UText16& part : runsOf(word, [](UChar32 c) { return !isApostrophe(c); })) parts.push_back(part);
        for (auto& joined : joinedParts(parts)) out.push_back(std::move(joined));
    }
    return out;
}

bool runsTogether(const std::string& text, const std::vector<std::string>& words) {
    if (text.empty() || words.empty()) return false;
    const std::size_t textLength = characterCount(text);
    for (std::size_t start = 0; start < words.size(); ++start) {
        std::string accumulator;
        int longWords = 0;
        for (std::size_t i = start; i < words.size(); ++i) {
            accumulator += words[i];
            // The second word longer than one character ends this start before the comparison, so
            // "d", "mitri" can make "dmitri" but "dana", "lee" can't make "danalee".
            if (characterCount(words[i]) > 1 && ++longWords > 1) break;
            if (accumulator == text) return true;
            if (characterCount(accumulator) >= textLength || !text.starts_with(accumulator)) break;
        }
    }
    return false;
}

bool runsTogetherIn(std::string_view name, const std::vector<std::string>& tokens) {
    std::string together;
    for (const auto& word : nameWords(name)) together += word;
    // Under five characters, stray single letters could spell a name by chance, so "Max" is not
    // looked for this way.
    return characterCount(together) >= 5 && runsTogether(together, tokens);
}

bool isPrinted(std::string_view name, const std::set<std::string>& words, const std::vector<std::string>& tokens) {
    const std::vector<std::string> keys = keyWords(name);
    const std::vector<std::string> folded = nameWords(name);
    // Key words are lower-cased but not folded, so either form may match the set. The tokens are
    // folded, which is why the key words pass through nameWords again before the nearness test.
    if (allIn(keys, words) || allIn(folded, words))
        if (standTogether(folded, tokens) || standTogether(nameWords(joined(keys)), tokens)) return true;
    return runsTogetherIn(name, tokens);
}

DocumentWords documentWords(std::string_view text) {
    DocumentWords out{{}, nameWords(text)};
    // The tokens are copied into the set, as the list must keep their order and repeats for the
    // nearness tests.
    out.words.insert(out.tokens.begin(), out.tokens.end());
    for (auto& word : keyWords(text)) out.words.insert(std::move(word));
    return out;
}

} // namespace qor::NameWords
