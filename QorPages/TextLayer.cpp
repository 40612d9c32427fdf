#include "QorPages/TextLayer.h"

#include "QorPages/PageReader+Render.h"

#include <PDFDoc.h>
#include <TextOutputDev.h>
#include <unicode/uchar.h>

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

// One word as poppler lays the page's text out, measured in points from the top-left corner of
// the crop box as shown, y growing downwards.
struct Word {
    PdfRect box; // x0, y0 the top-left corner
    int rotation = 0;
    std::u32string text;
    std::vector<PdfRect> characters;
    std::string fontName;
    double fontSize = 0;
    bool spaceAfter = false;
};

std::vector<Word> wordsOf(const PdfPage& page, const Deadline& deadline) {
    TextOutputDev layout(nullptr, false, 0, false, false);
    // The document serves one thread at a time, so its cross-reference table is used as it is,
    // with the objects it has parsed already, not copied for every page.
    page.document->displayPageSlice(&layout, page.index + 1, 72, 72, 0, false, false, false, -1, -1, -1, -1,
                                    PageReader::deadlinePassed, const_cast<Deadline*>(&deadline), nullptr, nullptr,
                                    false);
    std::vector<Word> words;
    if (deadline.passed()) return words;
    const auto list = layout.makeWordList();
    if (!list) return words;
    words.reserve(std::size_t(list->getLength()));
    for (int i = 0; i < list->getLength(); ++i) {
        const TextWord* found = list->get(i);
        Word word;
        found->getBBox(&word.box.x0, &word.box.y0, &word.box.x1, &word.box.y1);
        word.rotation = found->getRotation();
        const int length = found->getLength();
        word.text.reserve(std::size_t(length));
        word.characters.reserve(std::size_t(length));
        for (int k = 0; k < length; ++k) {
            const Unicode ch = *found->getChar(k);
            word.text.push_back(ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF) ? U'\uFFFD' : char32_t(ch));
            PdfRect box;
            found->getCharBBox(k, &box.x0, &box.y0, &box.x1, &box.y1);
            word.characters.push_back(box);
        }
        if (length > 0)
            if (const GooString* name = found->getFontName(0)) word.fontName = name->toStr();
        word.fontSize = found->getFontSize();
        word.spaceAfter = found->hasSpaceAfter();
        words.push_back(std::move(word));
    }
    return words;
}

// The way most characters run on the page as shown, in poppler's terms: 0 left to right,
// 1 top to bottom, 2 upside down, 3 bottom to top.
int shownDirection(const std::vector<Word>& words) {
    std::array<std::size_t, 4> characters{};
    for (const auto& word : words) characters[std::size_t(word.rotation & 3)] += word.text.size();
    return int(std::max_element(characters.begin(), characters.end()) - characters.begin());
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

AttributedText attributedText(const PdfPage& page, const Deadline& deadline) {
    const auto words = wordsOf(page, deadline);
    const int rotation = PageReader::rotation(page);
    const auto crop = cropBox(page);
    const double shownHeight = rotation % 180 ? crop.width() : crop.height();
    const auto toPage = drawingTransform(crop, rotation).inverted();
    auto inPageSpace = [&](const PdfRect& r) {
        return PdfRect{r.x0, shownHeight - r.y1, r.x1, shownHeight - r.y0}.transformed(toPage);
    };
    AttributedText text;
    std::size_t length = 0;
    for (const auto& word : words) length += word.text.size() + 1;
    text.reserve(length);
    text.direction = ((rotation - 90 * shownDirection(words)) % 360 + 360) % 360;
    const auto upright = Affine::turned(-text.direction);
    std::optional<PdfRect> previous;
    bool spaceAfter = false;
    for (const auto& word : words) {
        const auto box = inPageSpace(word.box).transformed(upright);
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
        const int font = text.addFont({word.fontName, word.fontSize, isBold(word.fontName)});
        for (std::size_t i = 0; i < word.text.size(); ++i) {
            const auto& r = word.characters[i];
            std::optional<PdfRect> charBox;
            if (r.width() > 0 && r.height() > 0) charBox = inPageSpace(r);
            text.append(word.text[i], font, charBox);
        }
        previous = box;
        spaceAfter = word.spaceAfter;
    }
    return text;
}

bool isLetter(char32_t ch) { return u_hasBinaryProperty(UChar32(ch), UCHAR_ALPHABETIC); }

bool isNumberChar(char32_t ch) { return u_getIntPropertyValue(UChar32(ch), UCHAR_NUMERIC_TYPE) != U_NT_NONE; }

bool isWhiteSpace(char32_t ch) { return u_hasBinaryProperty(UChar32(ch), UCHAR_WHITE_SPACE); }

bool isLowercase(char32_t ch) { return u_hasBinaryProperty(UChar32(ch), UCHAR_LOWERCASE); }

bool isNewline(char32_t ch) { return (ch >= 0x0A && ch <= 0x0D) || ch == 0x85 || ch == 0x2028 || ch == 0x2029; }

} // namespace qor
