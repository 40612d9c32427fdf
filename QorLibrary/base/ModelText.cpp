/*
 * Measures and cuts UTF-8 texts by user-perceived characters, so that no cut falls inside an
 * accented letter or a joined emoji. TextCharacters finds the byte offset of each character once,
 * and the splitting functions pick their cuts by character index and take slices through it. It
 * holds a view, not a copy, so the text must outlive it and stay unchanged while it is in use.
 */
#include "base/ModelText.h"

#include "base/Regex.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>
#include <set>

namespace qor {

namespace {

std::unique_ptr<icu::BreakIterator> characterBreaks() {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) return nullptr;
    return breaks;
}

// The tab is named on its own because Unicode classes it as a control character, not a space
// separator; a no-break space is covered by the class.
bool isSpaceOrTab(UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; }

// Compares a whole character: a carriage return and line feed together form one cluster, which is
// not equal to a lone line feed.
bool isLineFeed(std::string_view character) { return character == "\n"; }

} // namespace

TextCharacters::TextCharacters(std::string_view text) : text_(text) {
    // The list holds one offset more than there are characters, so an empty text has the single
    // entry 0 and size() gives 0.
    bounds_.push_back(0);
    if (text.empty()) return;
    // An iterator carries its position and is costly to create, so each thread keeps one and
    // points it at a new text.
    thread_local const std::unique_ptr<icu::BreakIterator> breaks = characterBreaks();
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (!breaks || U_FAILURE(status)) {
        // Without ICU's rules every byte counts; never expected, but nothing is lost.
        for (std::size_t i = 1; i <= text.size(); ++i) bounds_.push_back(i);
        utext_close(utext);
        return;
    }
    breaks->setText(utext, status);
    for (int32_t at = breaks->next(); at != icu::BreakIterator::DONE; at = breaks->next())
        bounds_.push_back(static_cast<std::size_t>(at));
    utext_close(utext);
    // The last offset must be the text's end, or slice() would lose the bytes after it.
    if (bounds_.back() != text.size()) bounds_.push_back(text.size());
}

std::string_view TextCharacters::slice(std::size_t from, std::size_t to) const {
    // The end is clamped first and the start to that end, so a range past the text gives an empty
    // view.
    to = std::min(to, size());
    from = std::min(from, to);
    return text_.substr(bounds_[from], bounds_[to] - bounds_[from]);
}

std::size_t characterCount(std::string_view text) { return TextCharacters(text).size(); }

// A text of 300 characters allows 1324 tokens, unless the cap is lower.
std::int64_t restatingTokens(std::string_view text, std::int64_t cap) {
    return std::min(cap, 1024 + static_cast<std::int64_t>(characterCount(text)));
}

std::string_view trimSpacesAndTabs(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        // Reads a whole code point, so a space of several bytes is removed entirely or not at all.
        U8_NEXT(bytes, next, length, c);
        if (!isSpaceOrTab(c)) break;
        start = next;
    }
    int32_t end = length;
    // Stops at start, so a text of nothing but blanks comes out empty.
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, 0, previous, c);
        if (!isSpaceOrTab(c)) break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

std::vector<std::string> splitAtBlankLines(const std::string& text, std::size_t limit) {
    // With a limit of 0 the cutting loop below would take nothing off and never end.
    limit = std::max<std::size_t>(limit, 1);
    std::vector<std::string> pieces;
    std::string current;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t next = std::min(text.find("\n\n", at), text.size());
        const std::string_view paragraph = std::string_view(text).substr(at, next - at);
        at = next + 2;
        // The 2 stands for the blank line that would join the paragraph to the current piece.
        if (!current.empty() && characterCount(current) + characterCount(paragraph) + 2 > limit) {
            pieces.push_back(std::move(current));
            current.clear();
        }
        current += (current.empty() ? "" : "\n\n") + std::string(paragraph);
        for (TextCharacters characters(current); characters.size() > limit; characters = TextCharacters(current)) {
            std::size_t cut = limit;
            // Looks back for the last line feed within the limit. With limit 10, "abcdef", a line
            // feed and "ghijkl" are cut at 6. Index 0 is left out so that no piece is empty;
            // without a line feed the cut falls at the limit.
            for (std::size_t i = limit - 1; i > 0; --i) {
                if (!isLineFeed(characters.at(i))) continue;
                cut = i;
                break;
            }
            pieces.emplace_back(characters.slice(0, cut));
            // Skips the line feed it cut at. The slice is copied before current is replaced, and
            // the loop then builds new offsets, as the old ones refer to the replaced text.
            current = std::string(characters.slice(cut == limit ? cut : cut + 1, characters.size()));
        }
    }
    if (!current.empty()) pieces.push_back(std::move(current));
    return pieces;
}

std::pair<std::string, std::string> splitNearMiddle(const std::string& text) {
    const TextCharacters characters(text);
    const std::size_t middle = characters.size() / 2;
    std::size_t cut = middle;
    std::optional<std::size_t> before;
    for (std::size_t i = 0; i < middle; ++i)
        if (isLineFeed(characters.at(i))) before = i;
    // The last line feed before the middle wins, then the first one from the middle on, then the
    // middle itself. One at index 0 is passed over because the head would be empty.
    if (before && *before != 0) {
        cut = *before;
    } else {
        for (std::size_t i = middle; i < characters.size(); ++i) {
            if (!isLineFeed(characters.at(i))) continue;
            cut = i;
            break;
        }
    }
    // The line feeds at the cut belong to neither half: "ab", a line feed and "cdefg" give "ab"
    // and "cdefg".
    std::string_view tail = characters.slice(cut, characters.size());
    while (tail.starts_with('\n')) tail.remove_prefix(1);
    return {std::string(characters.slice(0, cut)), std::string(tail)};
}

std::string headAndTail(const std::string& text, std::size_t limit) {
    const TextCharacters characters(text);
    if (characters.size() <= limit) return text;
    // An odd limit rounds down, so 5 keeps two characters at each end. The blank line comes on
    // top: limit 10 gives 12 characters.
    const std::size_t half = limit / 2;
    return std::string(characters.slice(0, half)) + "\n\n" +
           std::string(characters.slice(characters.size() - half, characters.size()));
}

std::vector<std::string> firstDistinct(const std::vector<std::string>& texts, std::size_t limit) {
    std::vector<std::string> kept;
    std::set<std::string> seen;
    for (const auto& text : texts) {
        // Tested before a text is added, so a limit of 0 keeps nothing. The texts stay in order of
        // first appearance, and equal means equal byte for byte.
        if (kept.size() == limit) break;
        if (seen.insert(text).second) kept.push_back(text);
    }
    return kept;
}

} // namespace qor
