#include "QorPages/PageReader+Render.h"

#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <algorithm>
#include <cmath>

namespace qor {
namespace {

PdfRect ordered(const poppler::rectf& r) {
    return {std::min(r.left(), r.right()), std::min(r.top(), r.bottom()), std::max(r.left(), r.right()),
            std::max(r.top(), r.bottom())};
}

} // namespace

PdfRect mediaBox(const poppler::page& page) { return ordered(page.page_rect(poppler::media_box)); }

PdfRect cropBox(const poppler::page& page) { return ordered(page.page_rect(poppler::crop_box)); }

namespace PageReader {

int rotation(const poppler::page& page) {
    switch (page.orientation()) {
    case poppler::page::landscape:
        return 90;
    case poppler::page::upside_down:
        return 180;
    case poppler::page::seascape:
        return 270;
    default:
        return 0;
    }
}

ShownSize shownSize(const poppler::page& page) {
    const auto box = mediaBox(page);
    return rotation(page) % 180 ? ShownSize{box.height(), box.width()} : ShownSize{box.width(), box.height()};
}

std::optional<RenderSize> renderSize(const poppler::page& page, double dpi) {
    if (!(dpi > 0)) return std::nullopt;
    const auto shown = shownSize(page);
    const double longer = std::max(shown.width, shown.height);
    const double s = dpi / 72;
    const double scale = longer > 1 ? std::min(10000 / longer, s) : std::min(s, 10000.0);
    const int width = int(shown.width * scale);
    const int height = int(shown.height * scale);
    if (width < 1 || height < 1) return std::nullopt;
    return RenderSize{width, height, scale};
}

std::optional<Raster> render(const poppler::page& page, double dpi) {
    const auto size = renderSize(page, dpi);
    if (!size) return std::nullopt;
    const auto [width, height, scale] = *size;
    // The picture's memory is claimed before poppler draws, so that a page too large for the
    // memory left fails here with std::bad_alloc, not somewhere inside poppler.
    Raster out{width, height, 3, {}};
    out.pixels.reserve(out.rowBytes() * std::size_t(height));
    // poppler draws the crop box from the image's corner; the slice is moved by the crop box's
    // place on the shown media box, so the whole media box is drawn around it.
    const auto crop = cropBox(page).transformed(drawingTransform(mediaBox(page), rotation(page)));
    const int left = int(std::lround(crop.x0 * scale));
    const int top = int(std::lround((shownSize(page).height - crop.y1) * scale));
    poppler::page_renderer renderer;
    renderer.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing);
    // Red, green and blue bytes as the picture keeps them; only the rows' padding is left out.
    renderer.set_image_format(poppler::image::format_rgb24);
    const auto drawn = renderer.render_page(&page, 72 * scale, 72 * scale, -left, -top, width, height);
    if (!drawn.is_valid() || drawn.format() != poppler::image::format_rgb24 || drawn.width() < width ||
        drawn.height() < height)
        return std::nullopt;
    const auto* data = reinterpret_cast<const std::uint8_t*>(drawn.const_data());
    for (int y = 0; y < height; ++y) {
        const auto* row = data + std::size_t(y) * std::size_t(drawn.bytes_per_row());
        out.pixels.insert(out.pixels.end(), row, row + out.rowBytes());
    }
    return out;
}

} // namespace PageReader
} // namespace qor
