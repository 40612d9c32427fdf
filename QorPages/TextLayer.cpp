#include "QorPages/TextLayer.h"

#include "QorPages/PageReader+Render.h"

#include <poppler-page.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace qor {
namespace {

bool isBold(const std::string& fontName) {
    std::string lower = fontName;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
    return lower.find("bold") != std::string::npos || lower.find("black") != std::string::npos ||
           lower.find("heavy") != std::string::npos;
}

// The way most characters run on the page as shown, in poppler's terms: 0 left to right,
// 1 top to bottom, 2 upside down, 3 bottom to top.
int shownDirection(const std::vector<poppler::text_box>& words) {
    std::array<std::size_t, 4> characters{};
    for (const auto& word : words) characters[std::size_t(word.rotation() & 3)] += word.text().size();
    return int(std::max_element(characters.begin(), characters.end()) - characters.begin());
}

// The scalars of poppler's UTF-16 text, decoded here rather than through its UTF-8 conversion,
// which opens an iconv converter for every word.
std::u32string fromUtf16(const poppler::ustring& text) {
    std::u32string out;
    out.reserve(text.size());
    const auto* units = reinterpret_cast<const UChar*>(text.data());
    const auto length = int32_t(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 ch;
        U16_NEXT(units, i, length, ch);
        out.push_back(U_IS_SURROGATE(ch) ? U'\uFFFD' : char32_t(ch));
    }
    return out;
}

} // namespace

int AttributedText::addFont(const TextFont& font) {
    for (std::size_t i = 0; i < fonts.size(); ++i)
        if (fonts[i] == font) return int(i);
    fonts.push_back(font);
    return int(fonts.size() - 1);
}

void AttributedText::reserve(std::size_t characters) {
    text.reserve(characters);
    fontOf.reserve(characters);
    boxes.reserve(characters);
}

void AttributedText::append(char32_t ch, int font, std::optional<PdfRect> box) {
    text.push_back(ch);
    fontOf.push_back(font);
    boxes.push_back(box);
}

void AttributedText::appendRange(const AttributedText& source, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to && i < source.size(); ++i) {
        const int font = source.fontOf[i];
        append(source.text[i], font < 0 ? -1 : addFont(source.fonts[font]), source.boxes[i]);
    }
}

std::string AttributedText::utf8() const { return toUtf8(text); }

AttributedText attributedText(const poppler::page& page) {
    const auto words = page.text_list(poppler::page::text_list_include_font);
    // poppler measures from the top-left corner of the crop box as shown, y growing downwards.
    const int rotation = PageReader::rotation(page);
    const auto crop = cropBox(page);
    const double shownHeight = rotation % 180 ? crop.width() : crop.height();
    const auto toPage = drawingTransform(crop, rotation).inverted();
    auto inPageSpace = [&](const poppler::rectf& r) {
        return PdfRect{r.x(), shownHeight - r.y() - r.height(), r.x() + r.width(), shownHeight - r.y()}.transformed(
            toPage);
    };
    AttributedText text;
    std::size_t length = 0;
    for (const auto& word : words) length += word.text().size() + 1;
    text.reserve(length);
    text.direction = ((rotation - 90 * shownDirection(words)) % 360 + 360) % 360;
    const auto upright = Affine::turned(-text.direction);
    std::optional<PdfRect> previous;
    bool spaceAfter = false;
    for (const auto& word : words) {
        const auto box = inPageSpace(word.bbox()).transformed(upright);
        if (previous) {
            const double middle = (box.y0 + box.y1) / 2;
            const double gap = box.x0 - previous->x1;
            const bool sameLine = middle >= previous->y0 && middle <= previous->y1 && gap > -0.5;
            // A gap of several times the text's height separates columns, as a tab does.
            if (!sameLine)
                text.append(U'\n');
            else if (gap > 3 * box.height())
                text.append(U'\t');
            else if (spaceAfter || gap > 0.15 * box.height())
                text.append(U' ');
        }
        const int font = text.addFont({word.get_font_name(), word.get_font_size(), isBold(word.get_font_name())});
        const auto characters = fromUtf16(word.text());
        for (std::size_t i = 0; i < characters.size(); ++i) {
            const auto r = word.char_bbox(i);
            std::optional<PdfRect> charBox;
            if (r.width() > 0 && r.height() > 0) charBox = inPageSpace(r);
            text.append(characters[i], font, charBox);
        }
        previous = box;
        spaceAfter = word.has_space_after();
    }
    return text;
}

bool isLetter(char32_t ch) { return u_hasBinaryProperty(UChar32(ch), UCHAR_ALPHABETIC); }

bool isNumberChar(char32_t ch) { return u_getIntPropertyValue(UChar32(ch), UCHAR_NUMERIC_TYPE) != U_NT_NONE; }

bool isWhiteSpace(char32_t ch) { return u_hasBinaryProperty(UChar32(ch), UCHAR_WHITE_SPACE); }

bool isLowercase(char32_t ch) { return u_hasBinaryProperty(UChar32(ch), UCHAR_LOWERCASE); }

bool isNewline(char32_t ch) { return (ch >= 0x0A && ch <= 0x0D) || ch == 0x85 || ch == 0x2028 || ch == 0x2029; }

} // namespace qor
