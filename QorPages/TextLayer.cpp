#include "QorPages/TextLayer.h"

#include "QorPages/PageDrawing.h"

#include <PDFDoc.h>
#include <TextOutputDev.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <utility>

namespace qor {
namespace {

bool isBold(const std::string& fontName) {
    std::string lower = fontName;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
    return lower.find("bold") != std::string::npos || lower.find("black") != std::string::npos ||
           lower.find("heavy") != std::string::npos;
}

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

// The page's words as poppler lays its text out, in reading order, each box in points from the
// top-left corner of the crop box as shown, y growing downwards; none when the deadline passed
// before it had. The words live in `layout`.
std::unique_ptr<TextWordList> wordsOf(TextOutputDev& layout, const PdfPage& page, const Deadline& deadline) {
    // The document serves one thread at a time, so its cross-reference table is used as it is,
    // with the objects it has parsed already, not copied for every page.
    page.document->displayPageSlice(&layout, page.index + 1, 72, 72, 0, false, false, false, -1, -1, -1, -1,
                                    PageReader::deadlinePassed, const_cast<Deadline*>(&deadline), nullptr, nullptr,
                                    false);
    if (deadline.passed()) return nullptr;
    return layout.makeWordList();
}

// The way most characters run on the page as shown, in poppler's terms: 0 left to right,
// 1 top to bottom, 2 upside down, 3 bottom to top; and how many characters the words have.
std::pair<int, std::size_t> shownDirection(TextWordList* words) {
    std::array<std::size_t, 4> characters{};
    const int count = words ? words->getLength() : 0;
    for (int i = 0; i < count; ++i) {
        const TextWord* word = words->get(i);
        characters[std::size_t(word->getRotation() & 3)] += std::size_t(std::max(0, word->getLength()));
    }
    const auto most = std::max_element(characters.begin(), characters.end());
    return {int(most - characters.begin()), characters[0] + characters[1] + characters[2] + characters[3]};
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
    TextOutputDev layout(nullptr, false, 0, false, false);
    const auto words = wordsOf(layout, page, deadline);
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
    const auto [direction, characters] = shownDirection(words.get());
    const int count = words ? words->getLength() : 0;
    AttributedText text;
    text.reserve(characters + std::size_t(count));
    text.direction = ((rotation - 90 * direction) % 360 + 360) % 360;
    const auto upright = Affine::turned(-text.direction);
    // A box in page space is ordered already, so upright text keeps it as it is.
    const bool turned = text.direction != 0;
    FontsSeen fonts(text.fonts);
    std::optional<PdfRect> previous;
    bool spaceAfter = false;
    for (int i = 0; i < count; ++i) {
        const TextWord* word = words->get(i);
        PdfRect shown;
        word->getBBox(&shown.x0, &shown.y0, &shown.x1, &shown.y1);
        const auto box = turned ? inPageSpace(shown).transformed(upright) : inPageSpace(shown);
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
        const int font = fonts.of(*word);
        const int length = word->getLength();
        for (int k = 0; k < length; ++k) {
            const Unicode ch = *word->getChar(k);
            PdfRect r;
            word->getCharBBox(k, &r.x0, &r.y0, &r.x1, &r.y1);
            std::optional<PdfRect> charBox;
            if (r.width() > 0 && r.height() > 0) charBox = inPageSpace(r);
            text.append(ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF) ? U'\uFFFD' : char32_t(ch), font, charBox);
        }
        previous = box;
        spaceAfter = word->hasSpaceAfter();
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
