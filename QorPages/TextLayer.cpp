#include "QorPages/TextLayer.h"

#include "QorPages/PageDrawing.h"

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
// the crop box as shown, y growing downwards. Its characters are a run of the page's.
struct Word {
    PdfRect box; // x0, y0 the top-left corner
    int rotation = 0;
    std::size_t first = 0;
    std::size_t length = 0;
    int font = 0; // index into the page's fonts
    bool spaceAfter = false;
};

struct Words {
    std::vector<Word> words;
    std::u32string text;
    std::vector<PdfRect> characters;
    std::vector<TextFont> fonts;
};

// The page's fonts as its words use them: poppler shares one font record among the words set in
// it, so each record and size is named and judged bold once, not once per word.
class FontsSeen {
public:
    explicit FontsSeen(std::vector<TextFont>& fonts) : fonts_(fonts) {}

    int of(const TextWord& word) {
        const TextFontInfo* info = word.getLength() > 0 ? word.getFontInfo(0) : nullptr;
        const double size = word.getFontSize();
        for (const auto& seen : seen_)
            if (seen.info == info && seen.size == size) return seen.index;
        TextFont font;
        if (info)
            if (const GooString* name = info->getFontName()) font.name = name->toStr();
        font.size = size;
        font.bold = isBold(font.name);
        const auto found = std::find(fonts_.begin(), fonts_.end(), font);
        const int index = int(found - fonts_.begin());
        if (found == fonts_.end()) fonts_.push_back(std::move(font));
        seen_.push_back({info, size, index});
        return index;
    }

private:
    struct Seen {
        const TextFontInfo* info;
        double size;
        int index;
    };
    std::vector<TextFont>& fonts_;
    std::vector<Seen> seen_;
};

Words wordsOf(const PdfPage& page, const Deadline& deadline) {
    TextOutputDev layout(nullptr, false, 0, false, false);
    // The document serves one thread at a time, so its cross-reference table is used as it is,
    // with the objects it has parsed already, not copied for every page.
    page.document->displayPageSlice(&layout, page.index + 1, 72, 72, 0, false, false, false, -1, -1, -1, -1,
                                    PageReader::deadlinePassed, const_cast<Deadline*>(&deadline), nullptr, nullptr,
                                    false);
    Words out;
    if (deadline.passed()) return out;
    const auto list = layout.makeWordList();
    if (!list) return out;
    const int count = list->getLength();
    std::size_t characters = 0;
    for (int i = 0; i < count; ++i) characters += std::size_t(std::max(0, list->get(i)->getLength()));
    out.words.reserve(std::size_t(count));
    out.text.reserve(characters);
    out.characters.reserve(characters);
    FontsSeen fonts(out.fonts);
    for (int i = 0; i < count; ++i) {
        const TextWord* found = list->get(i);
        Word word;
        found->getBBox(&word.box.x0, &word.box.y0, &word.box.x1, &word.box.y1);
        word.rotation = found->getRotation();
        const int length = found->getLength();
        word.first = out.text.size();
        for (int k = 0; k < length; ++k) {
            const Unicode ch = *found->getChar(k);
            out.text.push_back(ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF) ? U'\uFFFD' : char32_t(ch));
            PdfRect box;
            found->getCharBBox(k, &box.x0, &box.y0, &box.x1, &box.y1);
            out.characters.push_back(box);
        }
        word.length = out.text.size() - word.first;
        word.font = fonts.of(*found);
        word.spaceAfter = found->hasSpaceAfter();
        out.words.push_back(word);
    }
    return out;
}

// The way most characters run on the page as shown, in poppler's terms: 0 left to right,
// 1 top to bottom, 2 upside down, 3 bottom to top.
int shownDirection(const std::vector<Word>& words) {
    std::array<std::size_t, 4> characters{};
    for (const auto& word : words) characters[std::size_t(word.rotation & 3)] += word.length;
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
    auto found = wordsOf(page, deadline);
    const int rotation = PageReader::rotation(page);
    const auto crop = cropBox(page);
    const double shownHeight = rotation % 180 ? crop.width() : crop.height();
    const auto toPage = drawingTransform(crop, rotation).inverted();
    // A page shown unturned keeps its axes: each character's box then takes two corners to map,
    // not four. Only the sign of a zero can differ from the general way, which nothing reads.
    const bool keepsAxes = toPage.b == 0 && toPage.c == 0;
    auto inPageSpace = [&](const PdfRect& r) {
        const PdfRect shown{r.x0, shownHeight - r.y1, r.x1, shownHeight - r.y0};
        if (!keepsAxes) return shown.transformed(toPage);
        const double xa = toPage.a * shown.x0 + toPage.e, xb = toPage.a * shown.x1 + toPage.e;
        const double ya = toPage.d * shown.y0 + toPage.f, yb = toPage.d * shown.y1 + toPage.f;
        return PdfRect{std::min(xa, xb), std::min(ya, yb), std::max(xa, xb), std::max(ya, yb)};
    };
    AttributedText text;
    text.reserve(found.text.size() + found.words.size());
    text.fonts = std::move(found.fonts);
    text.direction = ((rotation - 90 * shownDirection(found.words)) % 360 + 360) % 360;
    const auto upright = Affine::turned(-text.direction);
    // A box in page space is ordered already, so upright text keeps it as it is.
    const bool turned = text.direction != 0;
    std::optional<PdfRect> previous;
    bool spaceAfter = false;
    for (const auto& word : found.words) {
        const auto box = turned ? inPageSpace(word.box).transformed(upright) : inPageSpace(word.box);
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
        for (std::size_t i = word.first; i < word.first + word.length; ++i) {
            const auto& r = found.characters[i];
            std::optional<PdfRect> charBox;
            if (r.width() > 0 && r.height() > 0) charBox = inPageSpace(r);
            text.append(found.text[i], word.font, charBox);
        }
        previous = box;
        spaceAfter = word.spaceAfter;
    }
    return text;
}

bool isLetterBeyondASCII(char32_t ch) { return u_hasBinaryProperty(UChar32(ch), UCHAR_ALPHABETIC); }

bool isNumberCharBeyondASCII(char32_t ch) {
    return u_getIntPropertyValue(UChar32(ch), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isWhiteSpaceBeyondASCII(char32_t ch) { return u_hasBinaryProperty(UChar32(ch), UCHAR_WHITE_SPACE); }

bool isLowercaseBeyondASCII(char32_t ch) { return u_hasBinaryProperty(UChar32(ch), UCHAR_LOWERCASE); }

bool isNewline(char32_t ch) { return (ch >= 0x0A && ch <= 0x0D) || ch == 0x85 || ch == 0x2028 || ch == 0x2029; }

} // namespace qor
