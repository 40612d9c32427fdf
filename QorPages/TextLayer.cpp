#include "TextLayer.h"

#include <unicode/uchar.h>

namespace qor {

int AttributedText::addFont(const TextFont& font)
{
    for (std::size_t i = 0; i < fonts.size(); ++i)
        if (fonts[i] == font)
            return int(i);
    fonts.push_back(font);
    return int(fonts.size() - 1);
}

void AttributedText::append(char32_t ch, int font, std::optional<PdfRect> box)
{
    text.push_back(ch);
    fontOf.push_back(font);
    boxes.push_back(box);
}

void AttributedText::appendRange(const AttributedText& source, std::size_t from, std::size_t to)
{
    for (std::size_t i = from; i < to && i < source.size(); ++i) {
        const int font = source.fontOf[i];
        append(source.text[i], font < 0 ? -1 : addFont(source.fonts[font]), source.boxes[i]);
    }
}

std::string AttributedText::utf8() const
{
    return toUtf8(text);
}

bool isLetter(char32_t ch)
{
    return u_hasBinaryProperty(UChar32(ch), UCHAR_ALPHABETIC);
}

bool isNumberChar(char32_t ch)
{
    return u_getIntPropertyValue(UChar32(ch), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isWhiteSpace(char32_t ch)
{
    return u_hasBinaryProperty(UChar32(ch), UCHAR_WHITE_SPACE);
}

bool isLowercase(char32_t ch)
{
    return u_hasBinaryProperty(UChar32(ch), UCHAR_LOWERCASE);
}

bool isNewline(char32_t ch)
{
    return (ch >= 0x0A && ch <= 0x0D) || ch == 0x85 || ch == 0x2028 || ch == 0x2029;
}

} // namespace qor
