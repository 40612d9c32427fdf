// Apart from the page reader: Leptonica's header names a Box of its own.
#include "QorPages/PageOrientation.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <cstdio>

namespace qor::PageOrientation {

namespace {

struct PixFree {
    void operator()(Pix* pix) const { pixDestroy(&pix); }
};

} // namespace

std::optional<int> quarterTurns(tesseract::TessBaseAPI& engine, const Raster& picture, double dpi) {
    if (picture.components != 1 || picture.width < 1 || picture.height < 1 ||
        picture.pixels.size() < picture.rowBytes() * std::size_t(picture.height))
        return std::nullopt;
    // Handed over with its resolution: the detection sizes the print by the picture's own, and
    // takes 70 dpi for a picture that states none; the engine's resolution of the call doesn't
    // reach it. The engine keeps a copy of the pixels either way.
    std::unique_ptr<Pix, PixFree> pix(pixCreate(picture.width, picture.height, 8));
    if (!pix) return std::nullopt;
    const auto wpl = std::size_t(pixGetWpl(pix.get()));
    for (int y = 0; y < picture.height; ++y) {
        const std::uint8_t* row = picture.pixels.data() + std::size_t(y) * picture.rowBytes();
        l_uint32* line = pixGetData(pix.get()) + std::size_t(y) * wpl;
        for (int x = 0; x < picture.width; ++x) SET_DATA_BYTE(line, x, row[x]);
    }
    const int resolution = int(std::clamp(dpi, 70.0, 2400.0));
    pixSetResolution(pix.get(), resolution, resolution);
    engine.SetImage(pix.get());
    pix.reset();
    engine.SetSourceResolution(resolution);
    int degrees = 0;
    float confidence = 0;
    const char* script = nullptr;
    float scriptConfidence = 0;
    const bool detected = engine.DetectOrientationScript(&degrees, &confidence, &script, &scriptConfidence);
    engine.Clear();
    if (!detected || degrees % 90 != 0) return std::nullopt;
    // The engine gives the turn the picture has taken, clockwise; setting it upright undoes it.
    return ((360 - degrees) / 90) % 4;
}

Raster turned(const Raster& picture, int quarterTurns) {
    const int turns = ((quarterTurns % 4) + 4) % 4;
    if (turns == 0) return picture;
    const int W = picture.width;
    const int H = picture.height;
    const auto c = std::size_t(picture.components);
    Raster out{turns == 2 ? W : H, turns == 2 ? H : W, picture.components, {}};
    out.pixels.resize(out.rowBytes() * std::size_t(out.height));
    for (int y = 0; y < out.height; ++y) {
        std::uint8_t* row = out.pixels.data() + std::size_t(y) * out.rowBytes();
        for (int x = 0; x < out.width; ++x) {
            // The pixel of the picture that the turn brings to (x, y).
            const int fromX = turns == 1 ? y : turns == 2 ? W - 1 - x : W - 1 - y;
            const int fromY = turns == 1 ? H - 1 - x : turns == 2 ? H - 1 - y : x;
            std::memcpy(row + std::size_t(x) * c,
                        picture.pixels.data() + std::size_t(fromY) * picture.rowBytes() + std::size_t(fromX) * c, c);
        }
    }
    return out;
}

} // namespace qor::PageOrientation
