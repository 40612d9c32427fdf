#include "QorPages/PageGeometry.h"

#include <qpdf/QPDFPageDocumentHelper.hh>

#include <algorithm>
#include <cmath>

namespace qor {

Affine Affine::after(const Affine& first) const {
    return {first.a * a + first.b * c, first.a * b + first.b * d,     first.c * a + first.d * c,
            first.c * b + first.d * d, first.e * a + first.f * c + e, first.e * b + first.f * d + f};
}

Affine Affine::inverted() const {
    const double det = areaScale();
    return {d / det, -b / det, -c / det, a / det, (c * f - d * e) / det, (b * e - a * f) / det};
}

Affine Affine::turned(int degrees) {
    switch ((degrees % 360 + 360) % 360) {
    case 90:
        return {0, 1, -1, 0, 0, 0};
    case 180:
        return {-1, 0, 0, -1, 0, 0};
    case 270:
        return {0, -1, 1, 0, 0, 0};
    default:
        return {};
    }
}

PdfRect PdfRect::transformed(const Affine& m) const {
    const double xs[4] = {x0, x1, x0, x1};
    const double ys[4] = {y0, y0, y1, y1};
    PdfRect out{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (int i = 0; i < 4; ++i) {
        const double x = m.a * xs[i] + m.c * ys[i] + m.e;
        const double y = m.b * xs[i] + m.d * ys[i] + m.f;
        out.x0 = std::min(out.x0, x);
        out.y0 = std::min(out.y0, y);
        out.x1 = std::max(out.x1, x);
        out.y1 = std::max(out.y1, y);
    }
    return out;
}

PdfRect PdfRect::intersected(const PdfRect& other) const {
    return {std::max(x0, other.x0), std::max(y0, other.y0), std::min(x1, other.x1), std::min(y1, other.y1)};
}

PdfRect mediaBox(QPDFPageObjectHelper& page) {
    auto box = page.getMediaBox();
    if (!box.isRectangle()) return {};
    auto r = box.getArrayAsRectangle();
    return {std::min(r.llx, r.urx), std::min(r.lly, r.ury), std::max(r.llx, r.urx), std::max(r.lly, r.ury)};
}

int rotation(QPDFPageObjectHelper& page) {
    auto value = page.getAttribute("/Rotate", false);
    long long degrees = value.isInteger() ? value.getIntValue() : 0;
    degrees %= 360;
    if (degrees < 0) degrees += 360;
    return int(degrees / 90 * 90);
}

ShownSize shownSize(QPDFPageObjectHelper& page) {
    const auto box = mediaBox(page);
    if (rotation(page) % 180 != 0) return {box.height(), box.width()};
    return {box.width(), box.height()};
}

namespace {

std::optional<QPDFObjectHandle> descend(QPDFObjectHandle node, std::int64_t index) {
    for (int depth = 0; depth < 64; ++depth) {
        auto kids = node.getKey("/Kids");
        if (!kids.isArray()) return std::nullopt;
        bool found = false;
        for (auto& kid : kids.aitems()) {
            if (!kid.isDictionary()) return std::nullopt;
            const bool tree = kid.getKey("/Type").isNameAndEquals("/Pages") || kid.hasKey("/Kids");
            auto count = tree ? kid.getKey("/Count") : QPDFObjectHandle::newInteger(1);
            if (!count.isInteger() || count.getIntValue() < 0) return std::nullopt;
            if (index >= count.getIntValue()) {
                index -= count.getIntValue();
                continue;
            }
            if (!tree) return kid;
            node = kid;
            found = true;
            break;
        }
        if (!found) return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::optional<QPDFPageObjectHelper> pageAt(QPDF& document, std::int64_t index) {
    if (index < 0) return std::nullopt;
    auto pages = document.getRoot().getKey("/Pages");
    if (pages.isDictionary())
        if (auto page = descend(pages, index); page && page->getKey("/Type").isNameAndEquals("/Page"))
            return QPDFPageObjectHelper(*page);
    auto all = QPDFPageDocumentHelper(document).getAllPages();
    if (std::size_t(index) >= all.size()) return std::nullopt;
    return all[std::size_t(index)];
}

Affine drawingTransform(QPDFPageObjectHelper& page) { return drawingTransform(mediaBox(page), rotation(page)); }

Affine drawingTransform(const PdfRect& box, int rotation) {
    switch (rotation) {
    case 90:
        return {0, -1, 1, 0, -box.y0, box.x1};
    case 180:
        return {-1, 0, 0, -1, box.x1, box.y1};
    case 270:
        return {0, 1, -1, 0, box.y1, -box.x0};
    default:
        return {1, 0, 0, 1, -box.x0, -box.y0};
    }
}

} // namespace qor
