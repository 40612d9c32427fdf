#pragma once
// ICU regular expressions and the few UTF-16 text helpers the card checks share.
// Patterns are compiled once and kept as static constants; matching is safe
// from any thread.
#include <climits>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace qor {

using UText16 = icu::UnicodeString;

UText16 u16(std::string_view utf8);
// A copy of text[start, end).
UText16 slice(const UText16& text, int32_t start, int32_t end = INT32_MAX);
std::string utf8(const UText16& text);

struct RegexMatch {
    // Index 0 is the whole match; a group that took no part has start -1.
    std::vector<std::pair<int32_t, int32_t>> groups;

    int32_t start(int group = 0) const { return groups[static_cast<std::size_t>(group)].first; }
    int32_t end(int group = 0) const { return groups[static_cast<std::size_t>(group)].second; }
    bool took(int group) const { return start(group) >= 0; }
    UText16 text(const UText16& in, int group = 0) const;
};

class Regex {
public:
    // Flags are ICU's URegexpFlag values (UREGEX_CASE_INSENSITIVE, UREGEX_COMMENTS ...).
    explicit Regex(const char* pattern, uint32_t flags = 0);
    // `needsOneOf`: characters of which every match holds at least one; a text
    // without any of them is passed over without running the matcher.
    Regex(const char* pattern, const char16_t* needsOneOf, uint32_t flags = 0);
    // `mayMatch`: a cheap test that every text with a match passes.
    Regex(const char* pattern, bool (*mayMatch)(const UText16&), uint32_t flags = 0);
    // `needsOneOfTexts`: texts of which every match holds at least one.
    Regex(const char* pattern, std::initializer_list<const char16_t*> needsOneOfTexts, uint32_t flags = 0);
    ~Regex();
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;

    bool contains(const UText16& text) const;
    bool wholeMatch(const UText16& text) const;
    std::optional<RegexMatch> first(const UText16& text) const;
    std::vector<RegexMatch> matches(const UText16& text) const;
    // Every match replaced by a fixed text (no group references).
    UText16 replacingAll(const UText16& text, const UText16& with) const;

    bool contains(std::string_view text) const { return contains(u16(text)); }

private:
    icu::RegexMatcher& matcher(const UText16& text) const;
    bool mayMatch(const UText16& text) const;
    icu::RegexPattern* pattern_ = nullptr;
    std::size_t id_ = 0;
    UText16 needsOneOf_;
    std::vector<UText16> needsOneOfTexts_;
    bool (*mayMatch_)(const UText16&) = nullptr;
};

UText16 lowered(const UText16& text);
std::string lowered(std::string_view text);
bool isNumberChar(UChar32 c);
bool isLetterChar(UChar32 c);
bool isWhite(UChar32 c);
// Trimmed of white space and line breaks.
UText16 trimmed(const UText16& text);
bool hasNumberChar(const UText16& text);
bool hasLetter(const UText16& text);
// Maximal runs of the characters that pass `keep`, in text order.
std::vector<UText16> runsOf(const UText16& text, bool (*keep)(UChar32));
// Maximal runs of letters; with `letterOrDigit` runs of letters and number characters.
std::vector<UText16> letterRuns(const UText16& text, bool letterOrDigit = false);
// Letter runs of the lower-cased text with at least `minimum` characters.
std::vector<UText16> wordsOf(const UText16& text, int minimum);
int32_t charCount(const UText16& text);
// Letters, marks, digits and horizontal white space of the text; everything else dropped.
std::string filteredScalars(std::string_view text);

} // namespace qor
