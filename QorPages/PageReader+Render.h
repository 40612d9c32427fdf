#pragma once

#include "QorPages/PageGeometry.h"
#include "QorPages/Raster.h"

#include <optional>

namespace poppler {
class page;
}

namespace qor {

// The page's boxes as poppler reads them (the crop box within the media box), corners ordered.
PdfRect mediaBox(const poppler::page& page);
PdfRect cropBox(const poppler::page& page);

namespace PageReader {

// The page's /Rotate in 0, 90, 180 or 270.
int rotation(const poppler::page& page);
// The page's size in points as shown: the media box, swapped when turned sideways.
ShownSize shownSize(const poppler::page& page);

// The pixel size of the page drawn at a resolution, its longer side capped at 10000 pixels.
struct RenderSize {
    int width = 0;
    int height = 0;
    double scale = 1;
};

// Nothing for a resolution that is not above 0 or a page too small to give a pixel.
std::optional<RenderSize> renderSize(const poppler::page& page, double dpi);
// The page's media box drawn on white at a resolution, its longer side capped at 10000 pixels,
// with what lies outside its crop box cut away as viewers show it.
std::optional<Raster> render(const poppler::page& page, double dpi);

} // namespace PageReader
} // namespace qor
