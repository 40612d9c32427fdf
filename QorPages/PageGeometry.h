#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace qor {

// A PDF affine transform [a b c d e f]: x' = a·x + c·y + e, y' = b·x + d·y + f.
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    // The transform that applies `first` and then this one.
    Affine after(const Affine& first) const;
    // The transform that undoes this one; only for transforms that keep some area.
    Affine inverted() const;
    double areaScale() const { return a * d - b * c; }
    // A turn about the origin by a multiple of 90 degrees, counterclockwise.
    static Affine turned(int degrees);
};

struct PdfRect {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    double width() const { return x1 - x0; }
    double height() const { return y1 - y0; }
    // The axis-aligned bounds of this rectangle under a transform.
    PdfRect transformed(const Affine& m) const;
    PdfRect intersected(const PdfRect& other) const;

    bool operator==(const PdfRect&) const = default;
};

struct ShownSize {
    double width = 0;
    double height = 0;
};

// The page's media box with its corners ordered; empty when it has none.
PdfRect mediaBox(QPDFPageObjectHelper& page);
// The page's /Rotate in 0, 90, 180 or 270.
int rotation(QPDFPageObjectHelper& page);
// The page's size in points as shown: the media box, swapped when turned sideways.
ShownSize shownSize(QPDFPageObjectHelper& page);
// The page at a 0-based index, found by descending the page tree by its counts rather
// than listing every page; a tree whose counts do not add up is listed after all.
std::optional<QPDFPageObjectHelper> pageAt(QPDF& document, std::int64_t index);

// Finds pages as pageAt does, from a list of the document's pages made by one walk of its page tree
// at the first lookup, so that a page after that costs no descent. Left to pageAt page by page: a
// tree whose pages descending by the counts would not find in the order of the kids, or that qpdf
// would mend when pageAt lists it (counts that do not add up, a kid that is no indirect dictionary
// or is met twice, a node without kids or deeper than pageAt descends, a root that names a
// parent), and a tree of more than `mostListed` kids, so that the walk costs a few milliseconds
// and its list a quarter of a megabyte at most.
class PageIndex {
public:
    static constexpr std::size_t mostListed = std::size_t(1) << 14;

    explicit PageIndex(QPDF& document) : document_(document) {}

    std::optional<QPDFPageObjectHelper> at(std::int64_t index);

private:
    QPDF& document_;
    bool walked_ = false;
    std::vector<QPDFObjectHandle> listed_;
};

// Maps the media box onto (0, 0, shown width, shown height) with the page's rotation applied.
Affine drawingTransform(QPDFPageObjectHelper& page);
// The same for a media box with its corners ordered and a rotation in 0, 90, 180 or 270.
Affine drawingTransform(const PdfRect& mediaBox, int rotation);

} // namespace qor
