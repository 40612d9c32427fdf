/*
 * Finds the content of a first page and renders just that part. readPreviewSource takes the
 * elements and the file out of the store, and cropFirstPage then works from those alone, with no
 * store at hand. It tries the boxes, then the ink of a probe, then settles for the whole page, and
 * draws the result at a scale bounded in both width and height. Both ways of finding content end
 * in fromBoxes, so the margin and the clamping are the same for them.
 */
#include "duplicates/PageCrop.h"

#include "documentpage/DrawnPages.h"
#include "documentpage/RecentPDFs.h"

#include <services/JsonCoding.h>
#include <services/Perf.h>
#include <store/ImportStore.h>
#include <store/documents/DocumentStore.h>
#include <store/documents/LibraryRow.h>

#include <QPainter>
#include <cmath>

namespace qor {

std::optional<PageCrop> PageCrop::fromBoxes(const std::vector<Box>& boxes) {
    QRect around;
    for (const Box& b : boxes) {
        // A box is left, top, right, bottom. One with another count of values, or with no area, is
        // skipped so that it can't stretch the union.
        if (b.size() != 4 || b[0] >= b[2] || b[1] >= b[3]) continue;
        // A QRect made from two corners includes both, hence the -1. The box 100, 100, 900, 130
        // covers 100 to 899 by 100 to 129; with the margin it becomes 85 to 914 by 85 to 144, so
        // 830 by 60.
        around |= QRect(QPoint(int(b[0]), int(b[1])), QPoint(int(b[2]) - 1, int(b[3]) - 1));
    }
    if (around.isNull()) return std::nullopt;
    const QRect grown = around.adjusted(-15, -15, 15, 15) & QRect(0, 0, 1000, 1000);
    return PageCrop{grown};
}

std::optional<PageCrop> PageCrop::fromInk(const QImage& page) {
    // The scan below reads lines as arrays of QRgb, which needs 32 bits a pixel, and the
    // conversion to thousandths divides by both sides.
    if (page.depth() != 32 || page.height() == 0 || page.width() == 0) return std::nullopt;
    int left = page.width(), right = -1, top = page.height(), bottom = -1;
    for (int y = 0; y < page.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(page.constScanLine(y));
        for (int x = 0; x < page.width(); ++x) {
            const QRgb p = line[x];
            // The darkest channel decides, so strong colours count as ink too: pure yellow (255,
            // 255, 0) has a blue of 0.
            if (std::min({qRed(p), qGreen(p), qBlue(p)}) > 229) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0) return std::nullopt;
    const double w = page.width(), h = page.height();
    // The +1 turns the last ink pixel into an exclusive edge. Ink from x 20 to 179 on a picture
    // 200 wide gives 100 to 900, which fromBoxes grows to 85 to 915.
    return fromBoxes({{std::lround(left * 1000 / w), std::lround(top * 1000 / h), std::lround((right + 1) * 1000 / w),
                       std::lround((bottom + 1) * 1000 / h)}});
}

QImage renderPageCrop(const QByteArray& pdf, QSizeF shown, const PageCrop& crop, double scale) {
    const QRect& c = crop.rect;
    auto pixels = [](double v) { return std::max(1, int(std::lround(v))); };
    // The whole page is drawn at the scale and cut to the crop.
    const QSize whole(pixels(scale * shown.width()), pixels(scale * shown.height()));
    // Left empty for the whole page, so that no cut is requested at all.
    std::optional<std::vector<std::int64_t>> cut;
    if (c != QRect(0, 0, 1000, 1000)) cut = std::vector<std::int64_t>{c.left(), c.top(), c.right() + 1, c.bottom() + 1};
    const auto drawn = DrawnPages::fitted(pdf, whole, 0, cut);
    if (!drawn || drawn->image.isNull()) return {};
    // The service cuts whole pixels: a crop a pixel short of its size in pixels is stretched to it.
    const QSize size(pixels(scale * shown.width() * c.width() / 1000),
                     pixels(scale * shown.height() * c.height() / 1000));
    // Up to 2 pixels off in both directions is taken as rounding and stretched away; with a larger
    // gap the picture keeps the size it came in, undistorted.
    const QSize off = drawn->image.size() - size;
    const bool near = std::abs(off.width()) <= 2 && std::abs(off.height()) <= 2;
    QImage paper(near ? size : drawn->image.size(), QImage::Format_RGB32);
    paper.fill(Qt::white);
    QPainter painter(&paper);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(paper.rect(), drawn->image);
    return paper;
}

PreviewSource readPreviewSource(ImportStore& store, const LibraryRow& row) {
    PreviewSource source;
    try {
        const auto pages = store.documents().pageElements(row.id);
        if (!pages.empty() && pages.front().first)
            source.elements = fromJson<std::vector<PageElement>>(Json::parse(*pages.front().first));
    } catch (const std::exception&) {
        // Covers a failed lookup as well as damaged JSON. The file is read after the try, so its
        // errors do reach the caller.
        source.elements.reset(); // the crop comes from the ink instead
    }
    source.pdf = RecentPDFs::fileData(store, row.sha256);
    return source;
}

std::optional<CroppedPage> cropFirstPage(const PreviewSource& source, std::int64_t documentID) {
    const auto state = Perf::begin("dup.cardLoad", [documentID] { return "doc:" + std::to_string(documentID); });
    // Ends the measured interval on every way out, early returns included. It refers to state,
    // which is declared first and so outlives it.
    struct End {
        const Perf::State& state;
        ~End() { Perf::end("dup.cardLoad", state); }
    } end{state};
    if (!source.pdf) return std::nullopt;
    const QByteArray pdf(source.pdf->data(), qsizetype(source.pdf->size()));
    const auto measured = DrawnPages::pageSize(pdf, 0);
    if (!measured) return std::nullopt;
    const QSizeF shown = *measured;
    auto render = [&](const PageCrop& crop, double scale) {
        return Perf::interval(
            "dup.crop", [scale] { return "scale " + std::to_string(scale); },
            [&] { return renderPageCrop(pdf, shown, crop, scale); });
    };
    std::vector<Box> boxes;
    if (source.elements)
        for (const PageElement& e : *source.elements)
            if (e.box) boxes.push_back(*e.box);
    std::optional<PageCrop> crop = PageCrop::fromBoxes(boxes);
    if (!crop) {
        // A page 612 points wide is probed at 200 / 612, about 0.33 pixels per point. The floor of
        // 1.0 keeps a page without width from dividing by zero.
        const QImage probe = render(PageCrop{}, inkProbeWidth / std::max(shown.width(), 1.0));
        if (!probe.isNull()) crop = PageCrop::fromInk(probe);
    }
    if (!crop) crop = PageCrop{};
    const QSizeF points(shown.width() * crop->rect.width() / 1000, shown.height() * crop->rect.height() / 1000);
    // The tighter limit wins. A full page of 612 by 792 points gets 1400 / 612, about 2.29; a
    // strip of 200 by 2000 gets 6000 / 2000 = 3 instead of 7, and ends up 600 by 6000 pixels.
    const double scale =
        std::min(previewWidth / std::max(points.width(), 1.0), previewMaxHeight / std::max(points.height(), 1.0));
    QImage image = render(*crop, scale);
    if (image.isNull()) return std::nullopt;
    // Makes the picture's logical width equal the crop's width in points, whatever scale it was
    // drawn at.
    image.setDevicePixelRatio(image.width() / std::max(points.width(), 1.0));
    return CroppedPage{std::move(image), points, *crop};
}

} // namespace qor
