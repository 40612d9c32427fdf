#pragma once

// Text helpers of the mail area. Text is UTF-8 in std::string; a message itself is held as bytes
// with one character per byte, and read through string_views into it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor::MailText {

// Blanks: the space separators (Zs) and the tab; line breaks are not blanks.
bool isBlank(char32_t c);
// Unicode White_Space.
bool isWhite(char32_t c);
std::string_view trimBlanks(std::string_view text);
// Pieces of the text between runs of white space, none empty.
std::vector<std::string_view> whiteSplit(std::string_view text);
// The first `count` characters (code points) of UTF-8 text.
std::string_view prefixChars(std::string_view text, std::size_t count);
std::string asciiLower(std::string_view text);
// Lower case by Unicode's rules.
std::string lower(std::string_view text);
bool startsWithNoCase(std::string_view text, std::string_view prefix);
bool equalsNoCase(std::string_view a, std::string_view b);

bool isValidUTF8(std::string_view bytes);
// Each invalid sequence replaced by U+FFFD.
std::string repairedUTF8(std::string_view bytes);
void appendUTF8(std::string& out, char32_t c);
// Bytes read as ISO 8859-1, one character each.
std::string latin1ToUTF8(std::string_view bytes);

// Calls `each(c, start, end)` for every code point of UTF-8 text (an invalid byte comes as U+FFFD).
template <class Each>
void forEachChar(std::string_view text, Each each);
char32_t decodeAt(std::string_view text, std::size_t& at);

std::string base64(std::string_view bytes);
// Strict base64 of text made of the alphabet with "=" fill to a multiple of four; none otherwise.
std::optional<std::string> decodeBase64(std::string_view text);
// The letters of the base64 alphabet in the text, decoded as if "=" filled their last group (a
// last odd letter dropped); everything else in the text is passed over.
std::string decodeBase64Letters(std::string_view text);

template <class Each>
void forEachChar(std::string_view text, Each each) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = at;
        const char32_t c = decodeAt(text, at);
        each(c, start, at);
    }
}

} // namespace qor::MailText
