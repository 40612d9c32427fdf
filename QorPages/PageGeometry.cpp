#include "QorPages/PageGeometry.h"

#include <qpdf/QPDFPageDocumentHelper.hh>

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>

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

// The levels below the root that pageAt descends.
constexpr int mostDepth = 64;

// A kid that pageAt descends into rather than takes for a page.
bool isSubtree(QPDFObjectHandle& kid) { return kid.getKey("/Type").isNameAndEquals("/Pages") || kid.hasKey("/Kids"); }

std::optional<QPDFObjectHandle> descend(QPDFObjectHandle node, std::int64_t index) {
    for (int depth = 0; depth < mostDepth; ++depth) {
        auto kids = node.getKey("/Kids");
        if (!kids.isArray()) return std::nullopt;
        bool found = false;
        for (auto& kid : kids.aitems()) {
            if (!kid.isDictionary()) return std::nullopt;
            const bool tree = isSubtree(kid);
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

// The tree's pages in the order of its kids, or none when it is not listed (see PageIndex). Where
// every subtree holds as many pages as it counts, descending by the counts to an index lands on
// the page listed there; where every kid is an indirect dictionary met once, under a root with no
// parent, qpdf's own listing replaces no kid and moves no root, so the list stays true after it.
std::vector<QPDFObjectHandle> listedInOrder(QPDF& document, std::size_t most) {
    auto root = document.getRoot().getKey("/Pages");
    if (!root.isDictionary() || root.hasKey("/Parent")) return {};
    // A tree that counts more pages than a list holds is not walked for nothing.
    if (auto count = root.getKey("/Count"); count.isInteger() && count.getIntValue() > std::int64_t(most)) return {};
    struct Node {
        QPDFObjectHandle kids;
        int next;
        int size;
        std::int64_t count; // none for the root, whose count pageAt does not read
        std::size_t first;  // the pages listed before it
    };
    std::vector<Node> path;
    std::vector<QPDFObjectHandle> pages;
    std::vector<QPDFObjGen> met;
    if (root.isIndirect()) met.push_back(root.getObjGen());
    auto enter = [&](QPDFObjectHandle node, std::int64_t count) {
        auto kids = node.getKey("/Kids");
        if (!kids.isArray()) return false;
        path.push_back({kids, 0, kids.getArrayNItems(), count, pages.size()});
        return true;
    };
    if (!enter(root, -1)) return {};
    while (!path.empty()) {
        auto& node = path.back();
        if (node.next == node.size) {
            if (node.count >= 0 && std::int64_t(pages.size() - node.first) != node.count) return {};
            path.pop_back();
            continue;
        }
        auto kid = node.kids.getArrayItem(node.next++);
        if (!kid.isDictionary() || !kid.isIndirect() || met.size() > most) return {};
        met.push_back(kid.getObjGen());
        if (!isSubtree(kid)) {
            pages.push_back(kid);
            continue;
        }
        auto count = kid.getKey("/Count");
        if (!count.isInteger() || count.getIntValue() < 0 || path.size() >= std::size_t(mostDepth)) return {};
        if (!enter(kid, count.getIntValue())) return {};
    }
    std::sort(met.begin(), met.end());
    if (std::adjacent_find(met.begin(), met.end()) != met.end()) return {};
    return pages;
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

std::optional<QPDFPageObjectHelper> PageIndex::at(std::int64_t index) {
    if (!walked_) {
        walked_ = true;
        try {
            listed_ = listedInOrder(document_, mostListed);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception&) {
            // A tree qpdf can't walk to its end is left to pageAt, page by page.
        }
    }
    if (index >= 0 && std::size_t(index) < listed_.size())
        if (auto& page = listed_[std::size_t(index)]; page.getKey("/Type").isNameAndEquals("/Page"))
            return QPDFPageObjectHelper(page);
    return pageAt(document_, index);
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
