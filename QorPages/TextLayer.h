#pragma once

#include "QorPages/PageGeometry.h"
#include "QorPages/PdfDocument.h"
#include "services/Utf8.h"

#include <optional>
#include <string>
#include <vector>

namespace qor {

struct TextFont {
    std::string name;
    double size = 0;
    bool bold = false;

    bool operator==(const TextFont&) const = default;
};

// A page's text layer: its characters with the font and, where the page gives
// one, the box (points, page space, y growing upwards) of each character.
struct AttributedText {
    std::u32string text;
    std::vector<int> fontOf;                   // index into fonts, -1 for none
    std::vector<std::optional<PdfRect>> boxes; // one per character
    std::vector<TextFont> fonts;
    // The way most of the text runs in page space: 0, 90, 180 or 270 degrees counterclockwise
    // from left to right. A page shown turned usually has its text upright in page space.
    int direction = 0;

    std::size_t size() const { return text.size(); }
    void reserve(std::size_t characters);
    int addFont(const TextFont& font);
    void append(char32_t ch, int font = -1, std::optional<PdfRect> box = std::nullopt);
    void appendRange(const AttributedText& source, std::size_t from, std::size_t to);
    std::string utf8() const;

    bool operator==(const AttributedText&) const = default;
};

// The page's words in reading order, one line of text per line of words, with the box of every
// character in page space. Lines are told apart with the text turned upright. Empty when the
// deadline passed before poppler had laid the text out.
AttributedText attributedText(const PdfPage& page, const Deadline& deadline = {});

bool isLetterBeyondASCII(char32_t ch);
bool isNumberCharBeyondASCII(char32_t ch);
bool isWhiteSpaceBeyondASCII(char32_t ch);
bool isLowercaseBeyondASCII(char32_t ch);

// Unicode's properties of a character. Most of a page's characters are ASCII, answered here as
// ICU answers them, inline: the layout asks about every character several times.
inline bool isLetter(char32_t ch) {
    return ch < 0x80 ? (ch | 0x20) >= U'a' && (ch | 0x20) <= U'z' : isLetterBeyondASCII(ch);
}
inline bool isNumberChar(char32_t ch) { return ch < 0x80 ? ch >= U'0' && ch <= U'9' : isNumberCharBeyondASCII(ch); }
inline bool isWhiteSpace(char32_t ch) {
    return ch < 0x80 ? ch == U' ' || (ch >= 0x09 && ch <= 0x0D) : isWhiteSpaceBeyondASCII(ch);
}
inline bool isLowercase(char32_t ch) { return ch < 0x80 ? ch >= U'a' && ch <= U'z' : isLowercaseBeyondASCII(ch); }
bool isNewline(char32_t ch);

} // namespace qor
