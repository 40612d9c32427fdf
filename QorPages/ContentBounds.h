#pragma once

// What drawing a page costs the engines, bounded before they run it. poppler keeps a copy of the
// graphics state for every `q` not yet restored, the whole of a path until it is painted, a font's
// maps and file as they are, its glyphs and widths as many as it declares, and an inline image's
// predictor row as declared: a page of a few kilobytes can make it take gigabytes. One streaming
// pass over the page's content, and the content of the forms it draws and of its fonts' drawn
// glyphs, counts what it declares; no part of it is kept.

#include "QorPages/PdfDocument.h"

#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace qor {

class PageIndex;

inline constexpr int maxNesting = 1'000;                             // graphics states saved and not restored
inline constexpr std::int64_t maxPathSegments = 2'000'000;           // path operators on a page, its forms' included
inline constexpr std::size_t maxCharacterMap = std::size_t(4) << 20; // a font's ToUnicode or encoding map, decoded
inline constexpr std::size_t maxFontFile = std::size_t(64) << 20;    // an embedded font program, decoded
inline constexpr std::int64_t maxGlyphs = 65'535;                    // glyphs a font declares, as sfnt and CFF may
inline constexpr std::int64_t maxWidths = 3 * (maxGlyphs + 1);       // entries of a font's width tables

// The bounds of one document's pages; what it learns of a form or a font is kept for its other pages.
class ContentBounds {
public:
    explicit ContentBounds(PageIndex& pages) : pageIndex_(pages) {}

    // Why the page (counted from 0) may not be drawn, naming it counted from 1; nothing when it may.
    // A pass that outlives the deadline says so.
    std::optional<std::string> refusal(std::int64_t index, const Deadline& deadline);

    struct Counts {
        std::int64_t segments = 0;
        int nesting = 0;                   // the deepest it goes, counted from where it starts
        std::optional<std::string> beyond; // what it declares past the bounds, as a reason's end
    };

private:
    Counts counted(QPDFObjectHandle content, QPDFObjectHandle resources, int formDepth, const Deadline& deadline);
    Counts form(QPDFObjectHandle object, QPDFObjectHandle inherited, int formDepth, const Deadline& deadline);
    std::optional<std::string> fontsBeyond(QPDFObjectHandle resources, const Deadline& deadline);
    std::optional<std::string> fontBeyond(QPDFObjectHandle font, const Deadline& deadline);
    std::optional<std::string> glyphsBeyond(QPDFObjectHandle font, const Deadline& deadline);

    friend class ContentCounter;

    PageIndex& pageIndex_;
    std::map<std::int64_t, std::optional<std::string>> pages_;
    std::map<QPDFObjGen, Counts> forms_;
    std::set<QPDFObjGen> formsOpen_;
    std::map<QPDFObjGen, std::optional<std::string>> fonts_;
};

} // namespace qor
