#include "QorPages/Raster.h"

#include <gtest/gtest.h>

#include <png.h>

using namespace qor;

namespace {

// The PNG's pixels as RGB, read with libpng's own reader.
Raster decodedPNG(const std::string& png) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {};
    image.format = PNG_FORMAT_RGB;
    Raster out{int(image.width), int(image.height), 3, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) return {};
    return out;
}

// The colour type in the PNG's header: 0 gray, 2 RGB.
int colourType(const std::string& png) { return png.size() > 25 ? png[25] : -1; }

} // namespace

TEST(Raster, PNGIsGrayExactlyWhenEveryPixelIsAndKeepsThePixels) {
    Raster page{40, 30, 3, std::vector<std::uint8_t>(40 * 30 * 3, 255)};
    for (std::size_t i = 0; i < page.pixels.size(); i += 7)
        page.pixels[i - i % 3] = page.pixels[i - i % 3 + 1] = page.pixels[i - i % 3 + 2] = std::uint8_t(i % 251);
    auto colour = page;
    colour.pixels[colour.pixels.size() - 2] = 0; // one pixel at the very end is not gray
    for (const auto& [image, type] : {std::pair{page, 0}, std::pair{colour, 2}}) {
        const auto png = encodePNG(image);
        ASSERT_TRUE(png);
        EXPECT_EQ(colourType(*png), type);
        EXPECT_EQ(decodedPNG(*png).pixels, image.pixels);
    }
}
