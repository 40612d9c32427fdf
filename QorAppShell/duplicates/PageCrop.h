#pragma once

// The part of a first page that carries content, and that part rendered: the crop comes from the
// read lines' boxes, else from the ink of a small probe, else it is the whole page. Boxes and
// crops are in thousandths of the page as shown (turned upright), origin at the top left.

#include <services/PageMessages.h>

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSizeF>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qor {

class ImportStore;
struct LibraryRow;

struct PageCrop {
    QRect rect{0, 0, 1000, 1000}; // x, y, width, height in thousandths

    // The smallest rectangle around the usable boxes, grown by 15 and cut to the page.
    static std::optional<PageCrop> fromBoxes(const std::vector<Box>& boxes);
    // Around the pixels of a 32-bit picture of the whole page that are not near-white.
    static std::optional<PageCrop> fromInk(const QImage& page);
    friend bool operator==(const PageCrop&, const PageCrop&) = default;
};

struct CroppedPage {
    QImage image;  // the crop in pixels, white underneath
    QSizeF points; // the crop's size in page points
    PageCrop crop;
};

inline constexpr double previewWidth = 1400;
inline constexpr double previewMaxHeight = 6000;
inline constexpr double inkProbeWidth = 200;

// The crop of the first page, whose size in points is shown, at scale pixels per point, drawn by the
// page service; null when no picture can be made.
QImage renderPageCrop(const QByteArray& pdf, QSizeF shown, const PageCrop& crop, double scale);
// What the preview needs from the library: the first page's elements (none when they can't be
// read) and the file, through the shared cache. The store's errors pass on.
struct PreviewSource {
    std::optional<std::vector<PageElement>> elements;
    std::shared_ptr<const std::string> pdf;
};
PreviewSource readPreviewSource(ImportStore& store, const LibraryRow& row);
// The first page cropped and drawn by the page service, on a thread of the compute pool; none when
// the data is no PDF, has no page or its page can't be drawn.
std::optional<CroppedPage> cropFirstPage(const PreviewSource& source, std::int64_t documentID);

} // namespace qor
