/*
 * Wraps ICU regular expressions and UTF-16 strings for searching, lower-casing and splitting text.
 * Each search first runs the cheap test mayMatch and only then takes this thread's matcher for the
 * pattern, set to the text; spans come back as UTF-16 offsets into that text. Compiled patterns
 * are shared between threads and matchers are not, which lets searches run at the same time. The
 * character tests step by code point, so a surrogate pair is judged as one character.
 */
#include "base/Regex.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

namespace qor {

UText16 u16(std::string_view text) {
    return UText16::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

UText16 slice(const UText16& text, int32_t start, int32_t end) {
    // Start is brought into the text first and end is then kept at or after it, so reversed bounds
    // give an empty slice, and 3 to INT32_MAX of a text of 5 units gives the last 2.
    start = std::max<int32_t>(0, std::min(start, text.length()));
    end = std::max(start, std::min(end, text.length()));
    return UText16(text, start, end - start);
}

std::string utf8(const UText16& text) {
    std::string out;
    return text.toUTF8String(out);
}

UText16 RegexMatch::text(const UText16& in, int group) const {
    // The offsets belong to the text that was searched, so the caller must pass that same text.
    if (!took(group)) return {};
    return slice(in, start(group), end(group));
}

Regex::Regex(const char* pattern, uint32_t flags) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    static std::atomic<std::size_t> nextID{1};
    // Each pattern takes its own number, which is its index in every thread's list of matchers.
    id_ = nextID++;
    pattern_ = icu::RegexPattern::compile(u16(pattern), flags, parseError, status);
    // Patterns are constants of this program: a bad one is our own fault.
    if (U_FAILURE(status)) throw std::logic_error(std::string("bad pattern: ") + pattern);
}

Regex::Regex(const char* pattern, const char16_t* needsOneOf, uint32_t flags) : Regex(pattern, flags) {
    needsOneOf_ = UText16(needsOneOf);
}

Regex::Regex(const char* pattern, bool (*mayMatch)(const UText16&), uint32_t flags) : Regex(pattern, flags) {
    mayMatch_ = mayMatch;
}

Regex::Regex(const char* pattern, std::initializer_list<const char16_t*> needsOneOfTexts, uint32_t flags)
    : Regex(pattern, flags) {
    for (const char16_t* text : needsOneOfTexts) needsOneOfTexts_.emplace_back(text);
}

Regex::~Regex() { delete pattern_; }

// This must not refuse a text that has a match, since the search is then skipped. Listed texts and
// characters are compared with case whatever the pattern's flags, so a case-insensitive pattern
// needs every form listed that it can match. With no filter set, the text goes on to the matcher.
bool Regex::mayMatch(const UText16& text) const {
    if (mayMatch_) return mayMatch_(text);
    if (!needsOneOfTexts_.empty())
        return std::any_of(needsOneOfTexts_.begin(), needsOneOfTexts_.end(),
                           [&](const UText16& needed) { return text.indexOf(needed) >= 0; });
    if (needsOneOf_.isEmpty()) return true;
    for (int32_t i = 0; i < needsOneOf_.length(); ++i)
        if (text.indexOf(needsOneOf_.charAt(i)) >= 0) return true;
    return false;
}

icu::RegexMatcher& Regex::matcher(const UText16& text) const {
    // One matcher per pattern and thread: building one is the costly part.
    thread_local std::vector<std::unique_ptr<icu::RegexMatcher>> matchers;
    if (matchers.size() <= id_) matchers.resize(id_ + 1);
    auto& slot = matchers[id_];
    UErrorCode status = U_ZERO_ERROR;
    if (!slot) slot.reset(pattern_->matcher(status));
    // The matcher refers to the text without copying it, so the text must stay alive and unchanged
    // during the search. The next search with this pattern on the same thread resets the matcher.
    // Growing the vector moves only pointers, so other matchers stay where they are.
    slot->reset(text);
    return *slot;
}

bool Regex::contains(const UText16& text) const {
    if (!mayMatch(text)) return false;
    UErrorCode status = U_ZERO_ERROR;
    // An error while matching, such as a full backtracking stack, counts as no match.
    return matcher(text).find(0, status) && U_SUCCESS(status);
}

bool Regex::wholeMatch(const UText16& text) const {
    if (!mayMatch(text)) return false;
    UErrorCode status = U_ZERO_ERROR;
    return matcher(text).matches(status) && U_SUCCESS(status);
}

namespace {
RegexMatch current(icu::RegexMatcher& m) {
    UErrorCode status = U_ZERO_ERROR;
    RegexMatch match;
    for (int32_t g = 0; g <= m.groupCount(); ++g) match.groups.emplace_back(m.start(g, status), m.end(g, status));
    return match;
}
} // namespace

std::optional<RegexMatch> Regex::first(const UText16& text) const {
    if (!mayMatch(text)) return std::nullopt;
    auto& m = matcher(text);
    if (!m.find()) return std::nullopt;
    return current(m);
}

std::vector<RegexMatch> Regex::matches(const UText16& text) const {
    if (!mayMatch(text)) return {};
    auto& m = matcher(text);
    std::vector<RegexMatch> out;
    while (m.find()) out.push_back(current(m));
    return out;
}

UText16 Regex::replacingAll(const UText16& text, const UText16& with) const {
    UText16 out;
    int32_t at = 0;
    // The spans refer to the original text, so they stay right while out grows. Replacing digit
    // runs in "a1b22" with "#" uses the spans 1 to 2 and 3 to 5 and gives "a#b#".
    for (const auto& match : matches(text)) {
        out.append(text, at, match.start() - at);
        out.append(with);
        at = match.end();
    }
    out.append(text, at, text.length() - at);
    return out;
}

namespace {
bool hasOnlyASCII(const UText16& text) {
    const char16_t* chars = text.getBuffer();
    for (int32_t i = 0; i < text.length(); ++i)
        if (chars[i] >= 0x80) return false;
    return true;
}
} // namespace

// The root locale keeps the result the same under any user language. Outside ASCII the length may
// change, so offsets don't always carry over from the original.
UText16 lowered(const UText16& text) {
    UText16 copy(text);
    // Most page text is ASCII, where lower-casing needs no case map.
    if (!hasOnlyASCII(text)) return copy.toLower(icu::Locale::getRoot());
    // getBuffer opens the copy for writing, apart from storage it may share with text; the copy
    // can't be used as a string again until releaseBuffer sets its length.
    char16_t* chars = copy.getBuffer(copy.length());
    for (int32_t i = 0; i < text.length(); ++i)
        if (chars[i] >= u'A' && chars[i] <= u'Z') chars[i] = static_cast<char16_t>(chars[i] + (u'a' - u'A'));
    copy.releaseBuffer(text.length());
    return copy;
}

std::string lowered(std::string_view text) {
    bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) return utf8(lowered(u16(text)));
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    return out;
}

// The ASCII answers are those of the Unicode properties, without the lookup.
bool isNumberChar(UChar32 c) { return c < 0x80 ? c >= '0' && c <= '9' : u_getNumericValue(c) != U_NO_NUMERIC_VALUE; }
// u_isalpha takes letters but not combining marks, so an accent encoded separately ends a letter
// run.
bool isLetterChar(UChar32 c) { return c < 0x80 ? (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') : u_isalpha(c); }
bool isWhite(UChar32 c) { return c < 0x80 ? c == ' ' || (c >= 0x09 && c <= 0x0D) : u_isUWhiteSpace(c); }

// Both ends move by whole code points. In a text of white space alone, start reaches end and the
// result is empty.
UText16 trimmed(const UText16& text) {
    int32_t start = 0, end = text.length();
    while (start < end && isWhite(text.char32At(start))) start = text.moveIndex32(start, 1);
    while (end > start && isWhite(text.char32At(text.moveIndex32(end, -1)))) end = text.moveIndex32(end, -1);
    return slice(text, start, end);
}

bool hasNumberChar(const UText16& text) {
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1))
        if (isNumberChar(text.char32At(i))) return true;
    return false;
}

bool hasLetter(const UText16& text) {
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1))
        if (isLetterChar(text.char32At(i))) return true;
    return false;
}

std::vector<UText16> runsOf(const UText16& text, bool (*keep)(UChar32)) {
    // A run is a stretch of the text itself, taken in one piece.
    std::vector<UText16> runs;
    const char16_t* chars = text.getBuffer();
    int32_t length = text.length(), start = -1;
    for (int32_t i = 0; i < length;) {
        int32_t at = i;
        UChar32 c;
        // U16_NEXT moves i past the character, so at keeps where it began. In "ab-c" the hyphen
        // closes the run from 0 to 2; "c" is still open when the loop ends and is added after it.
        U16_NEXT(chars, i, length, c);
        if (keep(c)) {
            if (start < 0) start = at;
            continue;
        }
        if (start >= 0) runs.emplace_back(text, start, at - start);
        start = -1;
    }
    if (start >= 0) runs.emplace_back(text, start, length - start);
    return runs;
}

std::vector<UText16> letterRuns(const UText16& text, bool letterOrDigit) {
    if (letterOrDigit) return runsOf(text, [](UChar32 c) { return isLetterChar(c) || isNumberChar(c); });
    return runsOf(text, isLetterChar);
}

int32_t charCount(const UText16& text) { return text.countChar32(); }

std::vector<UText16> wordsOf(const UText16& text, int minimum) {
    std::vector<UText16> out;
    // Length is counted in code points after lower-casing: with a minimum of 3, "The PO of Ann"
    // gives "the" and "ann".
    for (auto& run : letterRuns(lowered(text)))
        if (charCount(run) >= minimum) out.push_back(run);
    return out;
}

namespace {

bool keepsScalar(UChar32 c) {
    const std::int32_t mask = U_GET_GC_MASK(c);
    // The space separators include neither tab nor line breaks, so the tab is let through by name.
    // Marks are kept so that separately encoded accents stay with their letters.
    return (mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK | U_GC_ZS_MASK)) != 0 || c == '\t';
}

} // namespace

std::string filteredScalars(std::string_view text) {
    if (text.empty()) return {};
    const UText16 wide = u16(text);
    UText16 kept;
    // Dropped characters leave no gap, so "A-1" becomes "A1".
    for (int32_t i = 0; i < wide.length(); i = wide.moveIndex32(i, 1))
        if (keepsScalar(wide.char32At(i))) kept.append(wide.char32At(i));
    return utf8(kept);
}

} // namespace qor
