#include "QorPages/PageDrawing.h"

#include <PDFDoc.h>
#include <Page.h>
#include <SplashOutputDev.h>
#include <splash/SplashBitmap.h>

#include <algorithm>
#include <cmath>
#include <new>

#include <sys/mman.h>

namespace qor {
namespace {

PdfRect ordered(const PDFRectangle& r) {
    return {std::min(r.x1, r.x2), std::min(r.y1, r.y2), std::max(r.x1, r.x2), std::max(r.y1, r.y2)};
}

// Maps and lets go of as much memory as a drawing takes, so that a page too large for the memory
// left fails here with std::bad_alloc, not somewhere inside poppler.
void claimRoom(std::size_t bytes) {
    void* room = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (room == MAP_FAILED) throw std::bad_alloc();
    ::munmap(room, bytes);
}

} // namespace

PdfRect mediaBox(const PdfPage& page) { return ordered(*page.page->getMediaBox()); }

PdfRect cropBox(const PdfPage& page) { return ordered(*page.page->getCropBox()); }

namespace PageReader {

int rotation(const PdfPage& page) {
    const int turn = page.page->getRotate();
    return turn == 90 || turn == 180 || turn == 270 ? turn : 0;
}

ShownSize shownSize(const PdfPage& page) {
    const auto box = mediaBox(page);
    return rotation(page) % 180 ? ShownSize{box.height(), box.width()} : ShownSize{box.width(), box.height()};
}

std::optional<RenderSize> renderSize(const PdfPage& page, double dpi) {
    if (!(dpi > 0)) return std::nullopt;
    const auto shown = shownSize(page);
    const double longer = std::max(shown.width, shown.height);
    const double s = dpi / 72;
    const double scale = longer > 1 ? std::min(10000 / longer, s) : std::min(s, 10000.0);
    if (!(shown.width > 0 && shown.height > 0)) return std::nullopt;
    // A side thinner than a pixel at this resolution is drawn a pixel wide.
    const int width = std::max(1, int(shown.width * scale));
    const int height = std::max(1, int(shown.height * scale));
    return RenderSize{width, height, scale};
}

bool deadlinePassed(void* deadline) { return static_cast<const Deadline*>(deadline)->passed(); }

bool draw(const PdfPage& page, double dpi, const Deadline& deadline,
          const std::function<void(const RasterRows&)>& use) {
    const auto size = renderSize(page, dpi);
    if (!size) return false;
    const auto [width, height, scale] = *size;
    claimRoom(std::size_t(width) * 3 * std::size_t(height));
    // poppler draws the crop box from the image's corner; the slice is moved by the crop box's
    // place on the shown media box, so the whole media box is drawn around it.
    const auto crop = cropBox(page).transformed(drawingTransform(mediaBox(page), rotation(page)));
    const int left = int(std::lround(crop.x0 * scale));
    const int top = int(std::lround((shownSize(page).height - crop.y1) * scale));
    SplashColor white = {255, 255, 255, 255};
    // Red, green and blue bytes, rows padded to four bytes.
    SplashOutputDev drawing(splashModeRGB8, 4, false, white, true);
    drawing.setFontAntialias(true);
    drawing.setVectorAntialias(true);
    drawing.setFreeTypeHinting(false, false);
    drawing.startDoc(page.document);
    page.document->displayPageSlice(&drawing, page.index + 1, 72 * scale, 72 * scale, 0, false, true, false, -left,
                                    -top, width, height, deadlinePassed, const_cast<Deadline*>(&deadline), nullptr,
                                    nullptr, false);
    const SplashBitmap* drawn = drawing.getBitmap();
    if (deadline.passed() || !drawn || drawn->getMode() != splashModeRGB8 || drawn->getWidth() < width ||
        drawn->getHeight() < height || drawn->getRowSize() < width * 3)
        return false;
    use({drawn->getDataPtr(), width, height, 3, std::size_t(drawn->getRowSize())});
    return true;
}

std::optional<Raster> render(const PdfPage& page, double dpi, const Deadline& deadline) {
    const auto size = renderSize(page, dpi);
    if (!size) return std::nullopt;
    // The picture's memory is claimed before poppler draws, so that it fails first.
    Raster out{size->width, size->height, 3, {}};
    out.pixels.reserve(out.rowBytes() * std::size_t(out.height));
    const bool drawn = draw(page, dpi, deadline, [&](const RasterRows& rows) {
        for (int y = 0; y < rows.height; ++y)
            out.pixels.insert(out.pixels.end(), rows.row(y), rows.row(y) + rows.rowBytes());
    });
    if (!drawn) return std::nullopt;
    return out;
}

} // namespace PageReader
} // namespace qor
