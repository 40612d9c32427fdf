#pragma once

// How the page reader draws a page with poppler, by the page's boxes, turn and shown size. It
// stands in the writers' library, so that the samples draw their own pages as reads draw them.

#include "QorPages/PageGeometry.h"
#include "QorPages/PdfDocument.h"
#include "QorPages/Raster.h"

#include <functional>
#include <optional>

namespace qor {

// The page's boxes as poppler reads them (the crop box within the media box), corners ordered.
PdfRect mediaBox(const PdfPage& page);
PdfRect cropBox(const PdfPage& page);

namespace PageReader {

// The page's /Rotate in 0, 90, 180 or 270.
int rotation(const PdfPage& page);
// The page's size in points as shown: the media box, swapped when turned sideways.
ShownSize shownSize(const PdfPage& page);

// The pixel size of the page drawn at a resolution, its longer side capped at 10000 pixels.
struct RenderSize {
    int width = 0;
    int height = 0;
    double scale = 1;
};

// Nothing for a resolution that is not above 0 or a page without area; a side thinner than a pixel
// is drawn one pixel wide.
std::optional<RenderSize> renderSize(const PdfPage& page, double dpi);
// The page's media box drawn on white at a resolution, its longer side capped at 10000 pixels,
// with what lies outside its crop box cut away as viewers show it. Nothing also when the deadline
// passed before the drawing was done.
std::optional<Raster> render(const PdfPage& page, double dpi, const Deadline& deadline = {});
// Draws the page as render() does and hands its rows to `use` while poppler holds them, so that
// a caller that only encodes them makes no copy. False when nothing was drawn.
bool draw(const PdfPage& page, double dpi, const Deadline& deadline, const std::function<void(const RasterRows&)>& use);

// For poppler's checks of a deadline while it runs a page's content.
bool deadlinePassed(void* deadline);

} // namespace PageReader
} // namespace qor
